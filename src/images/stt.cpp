/*
 * Encodes and decodes STT track records. SttImageWriter builds each track's complete record in
 * memory, and build() lays out the header, the offset table and those records in one buffer,
 * mapping table slots to records through `order`. SttReader works in reverse on borrowed spans:
 * record() finds a track through the table, and the static helpers pick sectors out of it,
 * checking each offset against the span they read.
 */
#include "images/stt.h"

#include <algorithm>

#include "disk/geometry.h"
#include "util/bytes.h"

namespace df {

namespace {

// Each 512-byte sector adds its 10-byte entry plus its data to a record.
constexpr std::size_t kSectorRecordBytes = kSttSectorEntrySize + kSectorBytes;  // 522
// Header offsets the readers use.
constexpr std::size_t kHdrCyls = 10, kHdrSides = 12;
// Record offsets.
constexpr std::size_t kRecLength = 6, kRecCount = 10;
// Sector entry offsets.
constexpr std::size_t kEntDataOffset = 6, kEntDataLength = 8;
constexpr std::uint32_t kMaxOffset = 0xFFFFFF;
constexpr std::size_t kMaxRecord = 0xFFFF;

// Together these prove that 125 is the largest count that fits: 12 + 522 × 125 = 65262, while 126
// sectors would need 65784 bytes.
static_assert(kSttRecordHead + kSectorRecordBytes * kSttMaxSectors <= kMaxRecord);
static_assert(kSttRecordHead + kSectorRecordBytes * (kSttMaxSectors + 1) > kMaxRecord);

void putTag(std::vector<std::uint8_t>& v, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(tag[i]));
}

// A sector-less track is 12 bytes: tag, version 1, length 12, count 0. build() uses it for table
// slots that have no record.
std::vector<std::uint8_t> emptyRecord() {
    std::vector<std::uint8_t> r;
    putTag(r, "TRCK");
    putLe16(r, 1);
    putLe32(r, kSttRecordHead);
    putLe16(r, 0);
    return r;
}

// The data block of ID k: data[k], or nothing past the end of `data`.
std::span<const std::uint8_t> blockOf(const std::vector<std::vector<std::uint8_t>>& data, std::size_t k) {
    return k < data.size() ? std::span<const std::uint8_t>(data[k]) : std::span<const std::uint8_t>{};
}

// The record of the first `count` IDs, each with its data block as given.
// The caller has made sure that it fits the format.
std::vector<std::uint8_t> trackRecord(const std::vector<IdHeader>& ids, std::size_t count,
                                      const std::vector<std::vector<std::uint8_t>>& data) {
    // Data offsets count from the record's start, and the blocks follow the entries in entry
    // order. With 9 sectors of 512 bytes the entries end at 12 + 90 = 102, sector 0's data starts
    // at 102, sector 1's at 614, and the record is 4710 bytes long.
    std::size_t length = kSttRecordHead + kSttSectorEntrySize * count;
    for (std::size_t k = 0; k < count; ++k) length += blockOf(data, k).size();
    std::vector<std::uint8_t> r;
    r.reserve(length);
    putTag(r, "TRCK");
    putLe16(r, 1);
    putLe32(r, static_cast<std::uint32_t>(length));
    putLe16(r, static_cast<unsigned>(count));
    std::size_t dataOffset = kSttRecordHead + kSttSectorEntrySize * count;
    for (std::size_t k = 0; k < count; ++k) {
        const IdHeader& id = ids[k];
        const std::size_t n = blockOf(data, k).size();
        // Each entry holds C, H, R and N, a zero word, then the data offset and length as 16-bit
        // words.
        r.insert(r.end(), {id.cyl, id.head, id.sector, id.size});
        putLe16(r, 0);
        putLe16(r, static_cast<unsigned>(dataOffset));
        putLe16(r, static_cast<unsigned>(n));
        dataOffset += n;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const auto block = blockOf(data, k);
        r.insert(r.end(), block.begin(), block.end());
    }
    return r;
}

}  // namespace

bool sttHasMagic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, kSttMagic);
}

Recognition sttRecognise(std::span<const std::uint8_t> file) {
    if (!sttHasMagic(file)) return {};
    if (file.size() < kSttHeaderSize)
        return {Verdict::Damaged, std::to_string(file.size()) + " bytes, shorter than its " +
                                      std::to_string(kSttHeaderSize) + "-byte header"};
    return {Verdict::Mine, ""};
}

std::string sttNotMineText() { return std::string("not an STT image (it does not start with \"") + kSttMagic + "\")"; }

void SttImageWriter::addTrack(const std::vector<IdHeader>& ids,
                              const std::vector<std::vector<std::uint8_t>>& data) {
    // IDs past kSttMaxSectors are dropped together with their data.
    const std::size_t count = std::min(ids.size(), kSttMaxSectors);
    // Every sector 512 bytes: cut, or padded with zeros.
    constexpr std::size_t each = kSectorBytes;
    std::vector<std::vector<std::uint8_t>> sectors(count, std::vector<std::uint8_t>(each, 0));
    for (std::size_t k = 0; k < count && k < data.size(); ++k)
        std::copy_n(data[k].begin(), std::min(each, data[k].size()), sectors[k].begin());
    records_.push_back(trackRecord(ids, count, sectors));
}

bool SttImageWriter::addTrackAsIs(const std::vector<IdHeader>& ids,
                                  const std::vector<std::vector<std::uint8_t>>& data) {
    // Both limits are checked before anything is appended. The length counts only the blocks that
    // `data` actually has.
    if (ids.size() > kSttMaxCount) return false;
    std::size_t length = kSttRecordHead + kSttSectorEntrySize * ids.size();
    for (std::size_t k = 0; k < ids.size(); ++k) length += blockOf(data, k).size();
    if (length > kMaxRecord) return false;
    records_.push_back(trackRecord(ids, ids.size(), data));
    return true;
}
// Record i goes to slot i, and a slot is side × cyls + cyl, so the records must hold all of side 0
// before side 1.
std::vector<std::uint8_t> SttImageWriter::build(int cyls, int sides) const {
    std::vector<std::size_t> order(records_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    return build(cyls, sides, order);
}

std::vector<std::uint8_t> SttImageWriter::build(int cyls, int sides,
                                                const std::vector<std::size_t>& order) const {
    // SttReader takes only the low byte of each header word, which is why both counts are limited
    // to 0..255.
    if (cyls < 0 || cyls > 255 || sides < 0 || sides > 255) return {};
    const std::size_t entries = static_cast<std::size_t>(cyls) * static_cast<std::size_t>(sides);
    static const std::vector<std::uint8_t> kEmpty = emptyRecord();
    // A record can fill several slots; slots with nothing valid share the one static empty record.
    std::vector<const std::vector<std::uint8_t>*> recs(entries);
    for (std::size_t i = 0; i < entries; ++i)
        recs[i] = i < order.size() && order[i] < records_.size() ? &records_[order[i]] : &kEmpty;

    std::vector<std::uint8_t> out;
    putTag(out, kSttMagic);
    putLe16(out, 1);
    putLe16(out, 0);
    putLe16(out, 1);
    putLe16(out, static_cast<unsigned>(cyls));
    putLe16(out, static_cast<unsigned>(sides));
    // Records start after the header and one 6-byte entry per slot: 80 cylinders × 2 sides put the
    // first one at 14 + 960 = 974. The offset is checked before each entry is written, so any
    // record past 24 bits empties the whole result.
    std::size_t offset = kSttHeaderSize + kSttEntrySize * entries;
    for (const auto* r : recs) {
        if (offset > kMaxOffset) return {};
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

int SttReader::cylinderWord() const { return le16(head_, kHdrCyls); }

int SttReader::sideWord() const { return le16(head_, kHdrSides); }

// With 80 cylinders, cylinder 3 side 1 is slot 83, whose entry sits at 14 + 6 × 83 = 512.
// Comparing len with size - off avoids overflowing their sum.
std::span<const std::uint8_t> SttReader::record(int c, int s) const {
    const int cyls = cylinders();
    if (c < 0 || s < 0 || c >= cyls || s >= sides()) return {};
    const std::size_t at =
        kSttHeaderSize + kSttEntrySize * (static_cast<std::size_t>(s) * cyls + static_cast<std::size_t>(c));
    if (at + kSttEntrySize > head_.size()) return {};
    const std::size_t off = le24(head_, at);
    const std::size_t len = le16(head_, at + 4);
    if (off > file_.size() || len > file_.size() - off) return {};
    return file_.subspan(off, len);
}

int SttReader::sectorCount(std::span<const std::uint8_t> record) { return u8(record, kRecCount); }

bool SttReader::sectorEntry(std::span<const std::uint8_t> record, int k, IdHeader& id,
                            unsigned& dataOffset) {
    unsigned dataLength = 0;
    return sectorEntry(record, k, id, dataOffset, dataLength);
}

bool SttReader::sectorEntry(std::span<const std::uint8_t> record, int k, IdHeader& id,
                            unsigned& dataOffset, unsigned& dataLength) {
    if (k < 0 || k >= sectorCount(record)) return false;
    const std::size_t at = kSttRecordHead + kSttSectorEntrySize * static_cast<std::size_t>(k);
    if (at + kSttSectorEntrySize > record.size()) return false;
    id = IdHeader{record[at], record[at + 1], record[at + 2], record[at + 3]};
    dataOffset = le16(record, at + kEntDataOffset);
    dataLength = le16(record, at + kEntDataLength);
    return true;
}

std::optional<SttSector> SttReader::sector(std::span<const std::uint8_t> record, int k) {
    SttSector s;
    unsigned offset = 0, length = 0;
    if (!sectorEntry(record, k, s.id, offset, length)) return std::nullopt;
    // The offset and length are each at most 65535, so their sum cannot overflow.
    if (std::size_t{offset} + length > record.size()) return std::nullopt;
    const auto data = record.subspan(offset, length);
    s.data.assign(data.begin(), data.end());
    return s;
}

std::span<const std::uint8_t> SttReader::sectorData(std::span<const std::uint8_t> record,
                                                    unsigned dataOffset, std::size_t length) {
    // Unlike sector(), a block cut off by the record's end gives the part inside the record rather
    // than nothing.
    if (dataOffset >= record.size()) return {};
    return record.subspan(dataOffset, std::min(length, record.size() - dataOffset));
}

}  // namespace df
