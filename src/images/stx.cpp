/*
 * Decodes STX images into a VirtualDisk of tracks and sectors. readStx walks the track records
 * that follow the header one after another. recordAt frames each record, readTrack steps through
 * its descriptors, fuzzy mask, optional track image and sector data, and place() stores the
 * sectors on the disk. Protection the disk cannot carry is dropped, with a note when a notes list
 * is given. Any damage ends the whole read with an error naming the track.
 */
#include "images/stx.h"

#include <algorithm>
#include <array>
#include <utility>

#include "util/bytes.h"

namespace df {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kTrackHeaderSize = 16, kDescriptorSize = 16, kPlainSectorSize = 512;
constexpr unsigned kVersion = 3;
// Header offsets.
constexpr std::size_t kHdrVersion = 4, kHdrTrackCount = 10;
// Track flags.
constexpr unsigned kHasDescriptors = 0x01, kHasTrackImage = 0x40, kImageHasSyncOffset = 0x80;
// FDC flags of a sector descriptor.
constexpr unsigned kBitWidth = 0x01, kCrcError = 0x08, kNoDataField = 0x10, kDeletedData = 0x20, kFuzzyBits = 0x80;
// The largest size code whose data a sector can hold (8192 bytes).
constexpr unsigned kMaxSizeCode = 6;
// Sector data may overlap (a sector inside another), but never adds up to
// more than this many times the record that holds it.
constexpr std::size_t kMaxDataPerRecordByte = 4;

struct TrackHeader {
    std::uint32_t recordSize = 0;
    std::uint32_t fuzzySize = 0;
    unsigned count = 0;
    unsigned flags = 0;
    int cyl = 0, side = 0;
};

// One track record: its header and its bytes (the header included).
struct Record {
    TrackHeader head;
    Bytes bytes;
    std::string name;  // "track 3 side 1", to name its damage
};

// What a track record gives.
struct TrackRead {
    std::vector<VirtualSector> sectors;
    bool copyProtected = false;
};

bool fits(Bytes b, std::size_t at, std::size_t n) { return at <= b.size() && n <= b.size() - at; }

std::string trackName(const TrackHeader& h) {
    return "track " + std::to_string(h.cyl) + " side " + std::to_string(h.side);
}

// Byte 14 packs both values: the low seven bits are the cylinder and the top bit is the side, so
// 0x85 is cylinder 5, side 1.
TrackHeader parseTrackHeader(Bytes h) {
    TrackHeader t;
    t.recordSize = le32(h, 0);
    t.fuzzySize = le32(h, 4);
    t.count = le16(h, 8);
    t.flags = le16(h, 10);
    t.cyl = u8(h, 14) & 0x7F;
    t.side = u8(h, 14) >> 7;
    return t;
}

// The record that starts at `pos`, the `index`th of the file (from 1).
std::optional<Record> recordAt(Bytes file, std::size_t pos, int index, std::string& error) {
    // Only the first problem found is reported. The cylinder limit keeps place()'s indexes in
    // range.
    if (!fits(file, pos, kTrackHeaderSize)) {
        error = "the file ends inside track record " + std::to_string(index) + "'s header";
        return std::nullopt;
    }
    Record r;
    r.head = parseTrackHeader(file.subspan(pos, kTrackHeaderSize));
    r.name = trackName(r.head);
    if (r.head.recordSize < kTrackHeaderSize)
        error = r.name + ": its record size " + std::to_string(r.head.recordSize) +
                " is smaller than its 16-byte header";
    else if (!fits(file, pos, r.head.recordSize))
        error = r.name + ": its record reaches past the end of the file";
    else if (r.head.cyl >= kMaxCylinders)
        error = r.name + ": it lies past the " + std::to_string(kMaxCylinders) + " tracks a drive reaches";
    if (!error.empty()) return std::nullopt;
    r.bytes = file.subspan(pos, r.head.recordSize);
    return r;
}

// Where the track image that starts at `at` ends; nothing when the record
// cuts it.
std::optional<std::size_t> trackImageEnd(const Record& r, std::size_t at) {
    // The image size is always the last word of its head, so at offset 100 with a sync offset it
    // is read at 102, and the image starts at 104.
    const std::size_t headSize = (r.head.flags & kImageHasSyncOffset) ? 4 : 2;
    if (!fits(r.bytes, at, headSize)) return std::nullopt;
    const std::size_t imageSize = le16(r.bytes, at + headSize - 2);
    if (!fits(r.bytes, at + headSize, imageSize)) return std::nullopt;
    return at + headSize + imageSize;
}

// Whether the sector a descriptor tells carries protection the disk cannot
// keep: fuzzy bits, its own timing, or a size no sector holds.
bool descriptorProtected(Bytes d) {
    // Byte 14 holds the FDC flags, and a nonzero word at 6 gives the sector its own timing. An
    // oversized size code counts only for a sector that has a data field.
    const unsigned fdc = u8(d, 14);
    return (fdc & (kFuzzyBits | kBitWidth)) || le16(d, 6) != 0 ||
           (!(fdc & kNoDataField) && u8(d, 11) > kMaxSizeCode);
}

// The sector a descriptor tells, its data found from `trackData`; `total`
// counts the data bytes the track's sectors take so far.
bool describedSector(const Record& r, Bytes d, std::size_t trackData, std::size_t& total, VirtualSector& s,
                     std::string& error) {
    s.id = {u8(d, 8), u8(d, 9), u8(d, 10), u8(d, 11)};
    // Such a sector keeps only its ID: no data, and no deleted or CRC marks.
    if ((u8(d, 14) & kNoDataField) || s.id.size > kMaxSizeCode) return true;
    s.deleted = u8(d, 14) & kDeletedData;
    s.dataError = u8(d, 14) & kCrcError;
    const std::size_t length = std::size_t{128} << s.id.size;
    total += length;
    // Overlapping descriptors can name the same bytes many times; this cap keeps a 10000-byte
    // record to at most 40000 data bytes in total.
    if (total > kMaxDataPerRecordByte * r.bytes.size()) {
        error = r.name + ": its sectors' data adds up to more than four times its record";
        return false;
    }
    // Offsets count from the start of track data, which lies past the fuzzy mask and before any
    // track image.
    const std::size_t at = trackData + le32(d, 0);
    if (!fits(r.bytes, at, length)) {
        error = r.name + ": sector " + std::to_string(s.id.sector) + "'s data reaches past the track record";
        return false;
    }
    s.data.assign(r.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  r.bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    return true;
}

bool readDescribed(const Record& r, Bytes descriptors, std::size_t trackData, TrackRead& out,
                   std::string& error) {
    std::size_t total = 0;
    // readTrack has already checked that all the descriptors lie inside the record, so each
    // subspan is in range.
    out.sectors.resize(r.head.count);
    for (std::size_t k = 0; k < r.head.count; ++k) {
        const Bytes d = descriptors.subspan(k * kDescriptorSize, kDescriptorSize);
        out.copyProtected = out.copyProtected || descriptorProtected(d);
        if (!describedSector(r, d, trackData, total, out.sectors[k], error)) return false;
    }
    return true;
}

// Plain sectors are numbered R = 1..count, with size code 2 and the record's own cylinder and
// side.
bool readPlain(const Record& r, std::size_t at, TrackRead& out, std::string& error) {
    const std::string count = std::to_string(r.head.count);
    if (r.head.count > 255) {
        error = r.name + ": it tells " + count + " sectors, more than sector numbers reach";
        return false;
    }
    if (!fits(r.bytes, at, r.head.count * kPlainSectorSize)) {
        error = r.name + ": its " + count + " sectors reach past the track record";
        return false;
    }
    for (unsigned k = 0; k < r.head.count; ++k) {
        const auto first = r.bytes.begin() + static_cast<std::ptrdiff_t>(at + k * kPlainSectorSize);
        const IdHeader id{static_cast<std::uint8_t>(r.head.cyl), static_cast<std::uint8_t>(r.head.side),
                          static_cast<std::uint8_t>(k + 1), 2};
        out.sectors.push_back({id, std::vector<std::uint8_t>(first, first + kPlainSectorSize)});
    }
    return true;
}

// The sectors of one record, walking descriptors, fuzzy mask, track image
// and sector data in turn.
std::optional<TrackRead> readTrack(const Record& r, std::string& error) {
    // The parts follow the header in a fixed order, and each is checked to fit before `at` moves
    // past it. Descriptors take count × 16 bytes, but only when the flag is set.
    const bool described = r.head.flags & kHasDescriptors;
    const std::size_t descriptorBytes = described ? r.head.count * kDescriptorSize : 0;
    std::size_t at = kTrackHeaderSize;
    if (!fits(r.bytes, at, descriptorBytes)) {
        error = r.name + ": its " + std::to_string(r.head.count) + " sector descriptors reach past the track record";
        return std::nullopt;
    }
    const Bytes descriptors = r.bytes.subspan(at, descriptorBytes);
    at += descriptorBytes;
    if (!fits(r.bytes, at, r.head.fuzzySize)) {
        error = r.name + ": its fuzzy mask reaches past the track record";
        return std::nullopt;
    }
    at += r.head.fuzzySize;
    // Described sectors find their data from here, while plain sectors start after the track
    // image.
    const std::size_t trackData = at;
    TrackRead out;
    // A fuzzy mask or a track image alone marks the track, since neither is kept on the disk.
    out.copyProtected = r.head.fuzzySize != 0 || (r.head.flags & kHasTrackImage);
    if (r.head.flags & kHasTrackImage) {
        const auto end = trackImageEnd(r, at);
        if (!end) {
            error = r.name + ": its track image reaches past the track record";
            return std::nullopt;
        }
        at = *end;
    }
    const bool ok = described ? readDescribed(r, descriptors, trackData, out, error) : readPlain(r, at, out, error);
    if (!ok) return std::nullopt;
    return out;
}

std::string protectionNote(const TrackHeader& h) {
    return trackName(h) + " is copy-protected: its sectors are read, its protection is not kept";
}

// Puts a track read into the disk; false when the disk holds it already.
bool place(VirtualDisk& disk, std::array<bool, 2 * kMaxCylinders>& seen, const TrackHeader& h, TrackRead&& t) {
    // A second record for the same cylinder and side is refused, and the first one's sectors stay.
    bool& was = seen[static_cast<std::size_t>(2 * h.cyl + h.side)];
    if (was) return false;
    was = true;
    VirtualTrack& track = disk.tracks[static_cast<std::size_t>(h.cyl)][static_cast<std::size_t>(h.side)];
    const int count = static_cast<int>(t.sectors.size());
    track.sectors = std::move(t.sectors);
    track.rate = rateForSpt(count);
    track.gap3 = standardGap3(count);
    // The disk grows to cover the highest cylinder and side seen, in whatever order the records
    // arrive.
    disk.cyls = std::max(disk.cyls, h.cyl + 1);
    disk.sides = std::max(disk.sides, h.side + 1);
    return true;
}

}  // namespace

Recognition stxRecognise(std::span<const std::uint8_t> file) {
    static constexpr std::uint8_t kMagic[] = {'R', 'S', 'Y', 0};
    // Once the magic matches, every later problem counts as damage rather than as a foreign file.
    if (file.size() < sizeof kMagic || !std::equal(kMagic, kMagic + sizeof kMagic, file.begin())) return {};
    if (file.size() < kStxHeaderSize) return {Verdict::Damaged, "its 16-byte header is cut short"};
    const unsigned version = le16(file, kHdrVersion);
    if (version != kVersion) return {Verdict::Damaged, "it is version " + std::to_string(version) + ", not 3"};
    if (u8(file, kHdrTrackCount) == 0) return {Verdict::Damaged, "its header tells no tracks"};
    return {Verdict::Mine, ""};
}

std::optional<VirtualDisk> readStx(std::span<const std::uint8_t> file, std::string& error,
                                   std::vector<std::string>* notes) {
    const Recognition recognition = stxRecognise(file);
    if (recognition.verdict != Verdict::Mine) {
        error = recognition.verdict == Verdict::NotMine ? "it does not start with \"RSY\"" : recognition.damage;
        return std::nullopt;
    }
    VirtualDisk disk = blankDisk(0, 1);
    std::array<bool, 2 * kMaxCylinders> seen{};
    std::size_t pos = kStxHeaderSize;
    // Records lie back to back, and each recordSize moves pos on to the next one.
    for (int index = 1; index <= u8(file, kHdrTrackCount); ++index) {
        const auto record = recordAt(file, pos, index, error);
        if (!record) return std::nullopt;
        auto track = readTrack(*record, error);
        if (!track) return std::nullopt;
        if (track->copyProtected && notes) notes->push_back(protectionNote(record->head));
        if (!place(disk, seen, record->head, std::move(*track))) {
            error = record->name + " appears twice";
            return std::nullopt;
        }
        pos += record->head.recordSize;
    }
    return disk;
}

}  // namespace df
