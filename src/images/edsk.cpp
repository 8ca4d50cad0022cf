#include "images/edsk.h"

#include <algorithm>
#include <cstring>

#include "util/bytes.h"

namespace df {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

constexpr char kExtendedSignature[] = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
constexpr char kOlderSignature[] = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
constexpr char kTrackSignature[] = "Track-Info\r\n";
constexpr char kCreator[] = "Disk Ferry";

constexpr std::size_t kBlockHeader = 0x100;  // the disk header and each track header
constexpr std::size_t kCreatorAt = 0x22, kTracksAt = 0x30, kSidesAt = 0x31, kTrackSizeAt = 0x32,
                      kSizeTableAt = 0x34;
constexpr std::size_t kRateAt = 0x12, kModeAt = 0x13, kTrackNAt = 0x14, kCountAt = 0x15, kGap3At = 0x16,
                      kFillerAt = 0x17, kListAt = 0x18, kEntrySize = 8;
constexpr std::size_t kMaxSectors = (kBlockHeader - kListAt) / kEntrySize;  // 29
constexpr std::size_t kSixKSlot = 0x1800;
constexpr std::size_t kMaxExtendedTrack = 0xFF00;
constexpr std::uint8_t kStMissingMark = 0x01;  // ST1 MA / ST2 MD: the sector has no data field
constexpr std::uint8_t kStDataError = 0x20;    // ST1 DE / ST2 DD: the data field's CRC failed
constexpr std::uint8_t kSt2ControlMark = 0x40; // ST2 CM: a deleted-data mark
constexpr std::uint8_t kRateByteDouble = 1, kRateByteHigh = 2, kModeMfm = 2, kFiller = 0xE5;

bool startsWith(Span file, const char* text, std::size_t n) {
    return file.size() >= n && std::memcmp(file.data(), text, n) == 0;
}

bool isOlder(Span file) { return startsWith(file, kOlderSignature, 8); }

// 128 << n, or 0 for an N no controller has.
std::size_t sectorBytes(unsigned n) { return n <= 8 ? std::size_t{128} << n : 0; }

// The room the older kind gives a sector on a track of size N.
std::size_t olderSlot(unsigned n) { return n >= 6 ? kSixKSlot : sectorBytes(n); }

std::string trackName(int c, int h) { return "track " + std::to_string(c) + " side " + std::to_string(h); }

// What is wrong with the disk header, or "" when it tells a disk.
std::string headerDamage(Span file) {
    if (file.size() < kBlockHeader) return "the file ends inside its 256-byte header";
    const int tracks = file[kTracksAt], sides = file[kSidesAt];
    if (tracks > kMaxCylinders)
        return "it tells " + std::to_string(tracks) + " tracks, more than the " + std::to_string(kMaxCylinders) +
               " a drive reaches";
    if (sides < 1 || sides > 2) return "it tells " + std::to_string(sides) + " sides; a disk has 1 or 2";
    const std::size_t size = le16(file, kTrackSizeAt);
    if (isOlder(file) && tracks > 0 && size < kBlockHeader)
        return "it tells tracks of " + std::to_string(size) + " bytes, less than their 256-byte header";
    return "";
}

// The size of the block of the index-th track in file order (0: none).
std::size_t blockSize(Span file, std::size_t index) {
    return isOlder(file) ? le16(file, kTrackSizeAt) : std::size_t{u8(file, kSizeTableAt + index)} << 8;
}

// The bytes a sector's stored data keeps: a weak sector's first reading, the
// older kind's sector inside its slot.
std::size_t keptLength(std::size_t stored, unsigned n, bool extended) {
    const std::size_t one = sectorBytes(n);
    if (!extended) return std::min(stored, olderSlot(n));
    return one > 0 && stored > one && stored % one == 0 ? one : stored;
}

std::uint8_t rateOf(std::uint8_t rateByte, int count) {
    if (rateByte == kRateByteDouble) return kRate250;
    if (rateByte == kRateByteHigh) return kRate500;
    return rateForSpt(count);
}

// Reads one track block into `t`; false with `error` set when it is damaged.
bool readTrack(Span block, bool extended, VirtualTrack& t, std::string& error) {
    if (!startsWith(block, kTrackSignature, 10)) {
        error = "no track header where the table puts it";
        return false;
    }
    const std::size_t count = block[kCountAt];
    if (count > kMaxSectors) {
        error = "it tells " + std::to_string(count) + " sectors, more than the 29 its header holds";
        return false;
    }
    std::size_t at = kBlockHeader;
    for (std::size_t i = 0; i < count; ++i) {
        const Span e = block.subspan(kListAt + i * kEntrySize, kEntrySize);
        const IdHeader id{e[0], e[1], e[2], e[3]};
        const std::size_t stored = extended ? le16(e, 6) : olderSlot(block[kTrackNAt]);
        if (block.size() - at < stored) {
            error = "its sectors' data reach past the track's " + std::to_string(block.size()) + " bytes";
            return false;
        }
        const Span data = block.subspan(at, keptLength(stored, id.size, extended));
        VirtualSector& s = t.sectors.emplace_back(VirtualSector{id, Bytes(data.begin(), data.end())});
        s.deleted = e[5] & kSt2ControlMark;
        s.dataError = e[5] & kStDataError;
        at += stored;
    }
    t.rate = rateOf(block[kRateAt], static_cast<int>(count));
    t.gap3 = block[kGap3At] ? block[kGap3At] : standardGap3(static_cast<int>(count));
    return true;
}

}  // namespace

bool dskIsExtended(Span file) { return startsWith(file, kExtendedSignature, 16); }

Recognition edskRecognise(Span file) {
    if (!dskIsExtended(file) && !isOlder(file)) return {};
    std::string damage = headerDamage(file);
    if (!damage.empty()) return {Verdict::Damaged, damage};
    return {Verdict::Mine, ""};
}

std::optional<VirtualDisk> readEdsk(Span file, std::string& error) {
    if (!dskIsExtended(file) && !isOlder(file)) {
        error = "it does not start with a disk image signature";
        return std::nullopt;
    }
    error = headerDamage(file);
    if (!error.empty()) return std::nullopt;
    VirtualDisk disk = blankDisk(file[kTracksAt], file[kSidesAt]);
    std::size_t at = kBlockHeader, index = 0;
    for (int c = 0; c < disk.cyls; ++c)
        for (int h = 0; h < disk.sides; ++h, ++index) {
            const std::size_t size = blockSize(file, index);
            if (size == 0) continue;
            if (file.size() - at < size) {
                error = "the file ends inside " + trackName(c, h);
                return std::nullopt;
            }
            if (!readTrack(file.subspan(at, size), dskIsExtended(file), disk.tracks[c][h], error)) {
                error = trackName(c, h) + ": " + error;
                return std::nullopt;
            }
            at += size;
        }
    return disk;
}

namespace {

// The 256-byte disk header, the size field and table left zero.
Bytes diskHeader(const char* signature, const VirtualDisk& disk) {
    Bytes h(kBlockHeader, 0);
    std::memcpy(h.data(), signature, 34);
    std::memcpy(h.data() + kCreatorAt, kCreator, sizeof kCreator - 1);
    h[kTracksAt] = static_cast<std::uint8_t>(disk.cyls);
    h[kSidesAt] = static_cast<std::uint8_t>(disk.sides);
    return h;
}

// The 256-byte header of a track; the extended kind's list also holds each
// sector's data length, and marks a sector without data as missing its
// data field.
Bytes trackHeader(const VirtualTrack& t, int c, int h, unsigned trackN, bool extended) {
    Bytes b(kBlockHeader, 0);
    std::memcpy(b.data(), kTrackSignature, 12);
    b[0x10] = static_cast<std::uint8_t>(c);
    b[0x11] = static_cast<std::uint8_t>(h);
    b[kRateAt] = t.rate == kRate500 ? kRateByteHigh : kRateByteDouble;
    b[kModeAt] = kModeMfm;
    b[kTrackNAt] = static_cast<std::uint8_t>(trackN);
    b[kCountAt] = static_cast<std::uint8_t>(t.sectors.size());
    b[kGap3At] = t.gap3;
    b[kFillerAt] = kFiller;
    for (std::size_t i = 0; i < t.sectors.size(); ++i) {
        const VirtualSector& s = t.sectors[i];
        const std::size_t e = kListAt + i * kEntrySize;
        b[e] = s.id.cyl, b[e + 1] = s.id.head, b[e + 2] = s.id.sector, b[e + 3] = s.id.size;
        if (s.data.empty()) b[e + 4] = b[e + 5] = kStMissingMark;
        if (s.dataError) b[e + 4] |= kStDataError, b[e + 5] |= kStDataError;
        if (s.deleted) b[e + 5] |= kSt2ControlMark;
        if (extended) setLe16(b, e + 6, static_cast<unsigned>(s.data.size()));
    }
    return b;
}

bool diskFits(const VirtualDisk& disk) {
    return disk.cyls >= 0 && disk.cyls <= kMaxCylinders && disk.sides >= 1 && disk.sides <= 2;
}

unsigned largestN(const VirtualTrack& t) {
    unsigned n = 0;
    for (const VirtualSector& s : t.sectors) n = std::max<unsigned>(n, s.id.size);
    return n;
}

// One extended track block (empty for an unformatted track), or nothing
// when the track does not fit one.
std::optional<Bytes> extendedBlock(const VirtualTrack& t, int c, int h) {
    if (t.sectors.empty()) return Bytes{};
    if (t.sectors.size() > kMaxSectors) return std::nullopt;
    Bytes b = trackHeader(t, c, h, largestN(t), true);
    for (const VirtualSector& s : t.sectors) b.insert(b.end(), s.data.begin(), s.data.end());
    b.resize((b.size() + 0xFF) & ~std::size_t{0xFF}, 0);
    if (b.size() > kMaxExtendedTrack) return std::nullopt;
    return b;
}

// The one N every sector of the disk has (2 when it has none), or nothing
// when they differ or a sector's data does not fill its slot.
std::optional<unsigned> olderN(const VirtualDisk& disk) {
    std::optional<unsigned> n;
    for (int c = 0; c < disk.cyls; ++c)
        for (int h = 0; h < disk.sides; ++h)
            for (const VirtualSector& s : disk.tracks[c][h].sectors) {
                if (n && *n != s.id.size) return std::nullopt;
                if (s.data.size() != olderSlot(s.id.size)) return std::nullopt;
                n = s.id.size;
            }
    return n.value_or(2);
}

std::size_t mostSectors(const VirtualDisk& disk) {
    std::size_t most = 0;
    for (int c = 0; c < disk.cyls; ++c)
        for (int h = 0; h < disk.sides; ++h) most = std::max(most, disk.tracks[c][h].sectors.size());
    return most;
}

}  // namespace

std::optional<Bytes> writeEdsk(const VirtualDisk& disk) {
    if (!diskFits(disk)) return std::nullopt;
    Bytes out = diskHeader(kExtendedSignature, disk);
    std::size_t index = 0;
    for (int c = 0; c < disk.cyls; ++c)
        for (int h = 0; h < disk.sides; ++h, ++index) {
            const auto block = extendedBlock(disk.tracks[c][h], c, h);
            if (!block) return std::nullopt;
            out[kSizeTableAt + index] = static_cast<std::uint8_t>(block->size() >> 8);
            out.insert(out.end(), block->begin(), block->end());
        }
    return out;
}

std::optional<Bytes> writeDsk(const VirtualDisk& disk) {
    if (!diskFits(disk)) return std::nullopt;
    const std::optional<unsigned> common = olderN(disk);
    const std::size_t most = mostSectors(disk);
    if (!common.has_value() || most > kMaxSectors) return std::nullopt;
    const unsigned n = common.value();
    const std::size_t size = kBlockHeader + most * olderSlot(n);
    if (size > 0xFFFF) return std::nullopt;
    Bytes out = diskHeader(kOlderSignature, disk);
    setLe16(out, kTrackSizeAt, static_cast<unsigned>(size));
    for (int c = 0; c < disk.cyls; ++c)
        for (int h = 0; h < disk.sides; ++h) {
            const VirtualTrack& t = disk.tracks[c][h];
            Bytes b = trackHeader(t, c, h, n, false);
            for (const VirtualSector& s : t.sectors) b.insert(b.end(), s.data.begin(), s.data.end());
            b.resize(size, 0);
            out.insert(out.end(), b.begin(), b.end());
        }
    return out;
}

}  // namespace df
