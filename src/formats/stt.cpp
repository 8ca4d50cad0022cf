/*
 * Builds and reads STT images. SttImageWriter::addTrack turns one track's IDs and sector data into
 * a self-contained record kept in records_. build then lays out a header, a table of offset and
 * length entries, and the records in table order, giving entries without a record a shared empty
 * one. SttReader finds a track's record through the table in head_ and takes its sector entries
 * and data from file_, bounding every offset by the bytes held.
 */
#include "formats/stt.h"

#include <algorithm>

#include "util/bytes.h"

namespace df {

namespace {

constexpr std::size_t kSectorBytes = 512;
constexpr std::size_t kSectorRecordBytes = kSttSectorEntrySize + kSectorBytes;  // 522
// Header offsets the readers use.
constexpr std::size_t kHdrCyls = 10, kHdrSides = 12;
// Record offsets.
constexpr std::size_t kRecLength = 6, kRecCount = 10;
constexpr std::uint32_t kMaxOffset = 0xFFFFFF;

// Together the two asserts make kSttMaxSectors the largest count whose record length still fits
// the 16-bit length of a table entry.
static_assert(kSttRecordHead + kSectorRecordBytes * kSttMaxSectors <= 0xFFFF);
static_assert(kSttRecordHead + kSectorRecordBytes * (kSttMaxSectors + 1) > 0xFFFF);

void putTag(std::vector<std::uint8_t>& v, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(tag[i]));
}

// A record with no sectors: its length is the record head alone and its count is 0.
std::vector<std::uint8_t> emptyRecord() {
    std::vector<std::uint8_t> r;
    putTag(r, "TRCK");
    putLe16(r, 1);
    putLe32(r, kSttRecordHead);
    putLe16(r, 0);
    return r;
}

}  // namespace

void SttImageWriter::addTrack(const std::vector<IdHeader>& ids,
                              const std::vector<std::vector<std::uint8_t>>& data) {
    // Sectors past kSttMaxSectors are dropped, so the record length stays within 16 bits.
    const std::size_t count = std::min(ids.size(), kSttMaxSectors);
    const std::size_t dataStart = kSttRecordHead + kSttSectorEntrySize * count;
    std::vector<std::uint8_t> r;
    r.reserve(kSttRecordHead + kSectorRecordBytes * count);
    putTag(r, "TRCK");
    putLe16(r, 1);
    putLe32(r, static_cast<std::uint32_t>(kSttRecordHead + kSectorRecordBytes * count));
    putLe16(r, static_cast<unsigned>(count));
    for (std::size_t k = 0; k < count; ++k) {
        const IdHeader& id = ids[k];
        r.insert(r.end(), {id.cyl, id.head, id.sector, id.size});
        // Each entry holds the four ID bytes, a zero word, the data's offset from the record's
        // start and the length 512; sector k's data sits at dataStart + 512 x k.
        putLe16(r, 0);
        putLe16(r, static_cast<unsigned>(dataStart + kSectorBytes * k));
        putLe16(r, kSectorBytes);
    }
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = r.size();
        r.resize(at + kSectorBytes, 0);
        // A sector with no data stays all zeros; longer data is cut at 512 bytes.
        if (k < data.size())
            std::copy_n(data[k].begin(), std::min(kSectorBytes, data[k].size()), r.begin() + at);
    }
    records_.push_back(std::move(r));
}

std::vector<std::uint8_t> SttImageWriter::build(int cyls, int sides) const {
    // The identity order: record i goes to table entry i.
    std::vector<std::size_t> order(records_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    return build(cyls, sides, order);
}

std::vector<std::uint8_t> SttImageWriter::build(int cyls, int sides,
                                                const std::vector<std::size_t>& order) const {
    if (cyls < 0 || cyls > 255 || sides < 0 || sides > 255) return {};
    const std::size_t entries = static_cast<std::size_t>(cyls) * static_cast<std::size_t>(sides);
    static const std::vector<std::uint8_t> kEmpty = emptyRecord();
    std::vector<const std::vector<std::uint8_t>*> recs(entries);
    for (std::size_t i = 0; i < entries; ++i)
        recs[i] = i < order.size() && order[i] < records_.size() ? &records_[order[i]] : &kEmpty;

    std::vector<std::uint8_t> out;
    putTag(out, "STEM");
    putLe16(out, 1);
    putLe16(out, 0);
    putLe16(out, 1);
    putLe16(out, static_cast<unsigned>(cyls));
    putLe16(out, static_cast<unsigned>(sides));
    // The first record sits right after the header and the table: 80 x 2 tracks start at
    // kSttHeaderSize + 160 x kSttEntrySize.
    std::size_t offset = kSttHeaderSize + kSttEntrySize * entries;
    for (const auto* r : recs) {
        // Checked before each entry, since readers take the offset from 24 bits.
        if (offset > kMaxOffset) return {};
        // The table's length is the record's own length field.
        const unsigned len = le16(*r, kRecLength);
        putLe32(out, static_cast<std::uint32_t>(offset));  // byte 3 is 0 below 16 MiB
        putLe16(out, len);
        offset += r->size();
    }
    out.reserve(offset);
    for (const auto* r : recs) out.insert(out.end(), r->begin(), r->end());
    return out;
}

int SttReader::cylinders() const { return u8(head_, kHdrCyls); }

int SttReader::sides() const { return u8(head_, kHdrSides); }

std::span<const std::uint8_t> SttReader::record(int c, int s) const {
    const int cyls = cylinders();
    if (c < 0 || s < 0 || c >= cyls || s >= sides()) return {};
    // The table is side-major, entry s x cyls + c, matching the order build is given.
    const std::size_t at =
        kSttHeaderSize + kSttEntrySize * (static_cast<std::size_t>(s) * cyls + static_cast<std::size_t>(c));
    if (at + kSttEntrySize > head_.size()) return {};
    const std::size_t off = le24(head_, at);
    const std::size_t len = le16(head_, at + 4);
    // Written as two comparisons so that off + len can never overflow.
    if (off > file_.size() || len > file_.size() - off) return {};
    return file_.subspan(off, len);
}

// Only the low byte of the count word is read.
int SttReader::sectorCount(std::span<const std::uint8_t> record) { return u8(record, kRecCount); }

bool SttReader::sectorEntry(std::span<const std::uint8_t> record, int k, IdHeader& id,
                            unsigned& dataOffset) {
    if (k < 0 || k >= sectorCount(record)) return false;
    const std::size_t at = kSttRecordHead + kSttSectorEntrySize * static_cast<std::size_t>(k);
    if (at + kSttSectorEntrySize > record.size()) return false;
    id = IdHeader{record[at], record[at + 1], record[at + 2], record[at + 3]};
    // The word at offset 4 of the entry is skipped.
    dataOffset = le16(record, at + 6);
    return true;
}

std::span<const std::uint8_t> SttReader::sectorData(std::span<const std::uint8_t> record,
                                                    unsigned dataOffset, std::size_t length) {
    // The data is clamped to the record, so a bad offset or length never reads past it.
    if (dataOffset >= record.size()) return {};
    return record.subspan(dataOffset, std::min(length, record.size() - dataOffset));
}

}  // namespace df
