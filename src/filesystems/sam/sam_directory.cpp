/*
 * Reads a SAM Coupe directory and the files it names from MGT-numbered sectors, and formats
 * entries as list lines. readSamDirectory fills a SamDirectory track by track. samListing keeps
 * the offsets of its used 256-byte entries, and the field readers decode those entries.
 * SamFileReader::read checks the entry's first sector against its map. gather then loads every map
 * run into buffer_ and records each sector's slot in sectorTable_, and follow walks the link chain
 * through that table. gather must therefore run for an entry before slotOf is asked about it.
 */
#include "filesystems/sam/sam_directory.h"

#include <algorithm>
#include <cstring>

#include "util/text.h"

namespace df {

namespace {

// Entry fields.
constexpr std::size_t kType = 0, kName = 1, kNameBytes = 10, kFirstTrack = 13, kFirstSector = 14;
// A length is pages times 16384 plus a 16-bit remainder: pages 2 and remainder 100 give 32868.
constexpr std::size_t kStartPage = 236, kStartOffset = 237, kLengthPages = 239, kLengthMod = 240;
constexpr std::size_t kExecPage = 242, kExecOffset = 243;
constexpr std::uint8_t kNoExec = 0xFF;
// Type bytes up to this value get their number in a list line; higher ones show "*" but still use
// up a number.
constexpr std::uint8_t kHighestNumbered = 63;
constexpr std::uint32_t kPage = 16384;

// Little-endian: bytes 0x34 then 0x12 give 0x1234.
unsigned le16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | static_cast<unsigned>(b[at + 1]) << 8; }

// Only pads. A longer string is left as it is, so the next field follows it directly instead of
// being cut.
void padTo(std::string& s, std::size_t column) {
    if (s.size() < column) s.append(column - s.size(), ' ');
}

}  // namespace

int readSamDirectory(DiskAccess& disk, SamDirectory& dir) {
    // Zeroing first makes every entry of an unread track read as type 0, which samListing skips as
    // unused.
    dir.fill(0);
    int read = 0;
    // One pass per track of kMgtSpt sectors. With 10 sectors a track that is four passes over the
    // 40 directory sectors.
    for (int first = 0; first < kSamDirSectors; first += kMgtSpt) {
        std::array<std::uint8_t, kMgtSpt * kSectorBytes> track{};
        // A failed track is not counted and its bytes keep the zeros from the fill.
        if (!disk.readMgt(first, kMgtSpt, track.data())) continue;
        std::copy(track.begin(), track.end(), dir.begin() + static_cast<std::ptrdiff_t>(sectorBytes(first)));
        ++read;
    }
    return read;
}

std::string_view samTypeText(std::uint8_t type) {
    // Only the low six bits choose the text: 0x50 masks to 16, SAM Basic.
    switch (type & 0x3F) {
    case 5: return "ZX 48K Snapshot";
    case 16: return "SAM Basic";
    case 17: return "Numeric array";
    case 18: return "String array";
    case 19: return "CODE file";
    case 20: return "Screen file";
    default: return {};
    }
}

std::uint32_t samLength(std::span<const std::uint8_t> e) {
    return e[kLengthPages] * kPage + le16(e, kLengthMod);
}

std::optional<std::uint32_t> samExecAddress(std::span<const std::uint8_t> e) {
    // The raw page byte is tested before masking, so only exactly 0xFF means no address.
    if (e[kExecPage] == kNoExec) return std::nullopt;
    // The low five bits are the page: page byte 0x22 gives 2 times 16384 plus the offset.
    return (e[kExecPage] & 0x1Fu) * kPage + le16(e, kExecOffset);
}

std::int32_t samStartAddress(std::span<const std::uint8_t> e) {
    // One page is taken off, so page 1 at offset 0 is address 0 and page 0 gives a negative
    // address, hence the signed result.
    return static_cast<std::int32_t>((e[kStartPage] & 0x1Fu) * kPage + le16(e, kStartOffset)) -
           static_cast<std::int32_t>(kPage);
}

std::string samName(std::span<const std::uint8_t> e) {
    const auto name = e.subspan(kName, kNameBytes);
    const auto end = std::find(name.begin(), name.end(), 0);
    return {name.begin(), end};
}

std::string samPathName(std::span<const std::uint8_t> e) {
    return withoutTrailingBlanks(samName(e));
}

std::string samListLine(std::span<const std::uint8_t> e, int number) {
    // The number is the entry's place among used entries, given by the caller; it is not the
    // directory slot.
    std::string line = e[kType] <= kHighestNumbered ? std::to_string(number) : "*";
    line += "    ";
    // The name starts at column 5 whatever the number's width.
    line.resize(5);
    line += samName(e);
    line += "   ";
    line += samTypeText(e[kType]);
    // Columns are minimums: a name and type text reaching past column 33 push the length further
    // right.
    padTo(line, 33);
    line += std::to_string(samLength(e));
    padTo(line, 43);
    const auto exec = samExecAddress(e);
    line += exec ? std::to_string(*exec) : "-";
    padTo(line, 55);
    line += std::to_string(samStartAddress(e));
    return line;
}

SamListing samListing(const SamDirectory& dir) {
    SamListing l;
    for (std::size_t off = 0; off < kSamDirBytes; off += kSamEntryBytes) {
        const std::span<const std::uint8_t> e(dir.data() + off, kSamEntryBytes);
        // A type byte of 0 marks an unused entry. Numbers therefore run 1, 2, 3 over used entries
        // without gaps.
        if (e[kType] == 0) continue;
        l.offsets.push_back(off);
        l.lines.push_back(samListLine(e, static_cast<int>(l.offsets.size())));
    }
    return l;
}

std::optional<int> samSectorOf(std::uint8_t track, std::uint8_t sector) {
    // Track 0x81, sector 3 gives side 1, cylinder 1: 800 + 10 + 2 = 812 with 800 sectors a side
    // and 10 a track.
    const int side = track >> 7, cyl = track & 0x7F;
    if (cyl >= kMgtTracks || sector < 1 || sector > kMgtSpt) return std::nullopt;
    const int n = side * kMgtSideSectors + cyl * kMgtSpt + sector - 1;
    // Only side 0's directory sectors 0 to 39 fall below this bound; side 1 starts at 800.
    if (n < kSamFirstDataSector) return std::nullopt;
    return n;
}

std::string samHeaderLog(const SamHeader& h) {
    // The header uses the entry's formulas: length from byte 7 and bytes 1 to 2, start from the
    // page in byte 8 and bytes 3 to 4.
    const std::uint32_t length = h[7] * kPage + le16(h, 1);
    const std::int32_t start =
        static_cast<std::int32_t>((h[8] & 0x1Fu) * kPage + le16(h, 3)) - static_cast<std::int32_t>(kPage);
    return "File type: " + std::string(samTypeText(h[0])) + "\n" + "Length: " + std::to_string(length) + "\n" +
           "Start address: " + std::to_string(start);
}

bool samMapHas(std::span<const std::uint8_t> e, int n) {
    // The range check keeps the byte index inside the map. The 195 map bytes cover sectors 40 to
    // 1599.
    if (n < kSamFirstDataSector || n >= kMgtSectors) return false;
    const int bit = n - kSamFirstDataSector;
    return (e[kSamMapOffset + static_cast<std::size_t>(bit / 8)] >> (bit % 8)) & 1;
}

std::vector<SamRun> samMapRuns(std::span<const std::uint8_t> e) {
    std::vector<SamRun> runs;
    const auto map = e.subspan(kSamMapOffset, kSamMapBytes);
    // open is the first bit of the run in progress, -1 between runs.
    int open = -1;
    for (int bit = 0; bit < kSamDataSectors; ++bit) {
        const bool set = (map[static_cast<std::size_t>(bit / 8)] >> (bit % 8)) & 1;
        if (set && open < 0) open = bit;
        if (!set && open >= 0) {
            runs.push_back({kSamFirstDataSector + open, bit - open});
            open = -1;
        }
    }
    // A run reaching the last map bit has no clear bit after it and is closed here. Bits 3 to 5
    // set give {43, 3}.
    if (open >= 0) runs.push_back({kSamFirstDataSector + open, kSamDataSectors - open});
    return runs;
}

SamFileReader::SamFileReader() = default;

int SamFileReader::gather(DiskAccess& disk, std::span<const std::uint8_t> e) {
    // Every run in one read into the next free slots; a run that cannot be
    // read leaves its sectors out of the file.
    sectorTable_.fill(-1);
    const std::vector<SamRun> runs = samMapRuns(e);
    int total = 0;
    for (const SamRun& r : runs) total += r.count;
    // The buffer only grows, so one reader reuses it across files.
    if (buffer_.size() < sectorBytes(total)) buffer_.resize(sectorBytes(total));
    int slots = 0;
    for (const SamRun& r : runs) {
        std::uint8_t* at = buffer_.data() + sectorBytes(slots);
        // A run whose read fails keeps zeroed slots, and its table entries stay -1, so follow
        // never takes data from them.
        std::memset(at, 0, sectorBytes(r.count));
        if (disk.readMgt(r.first, r.count, at))
            for (int i = 0; i < r.count; ++i)
                sectorTable_[static_cast<std::size_t>(r.first + i)] = static_cast<std::int16_t>(slots + i);
        // Slots advance even for a failed run, so every run's slots stay where the map order puts
        // them.
        slots += r.count;
    }
    return slots;
}

int SamFileReader::slotOf(std::uint8_t track, std::uint8_t sector) const {
    const std::optional<int> n = samSectorOf(track, sector);
    // Invalid track or sector bytes and sectors not gathered both give -1.
    return n ? sectorTable_[static_cast<std::size_t>(*n)] : -1;
}

void SamFileReader::follow(SamFileContents& out, int slot, int slots, std::size_t length) {
    // Marks the slots already taken so that a link back to one is caught as a loop.
    std::vector<bool> used(static_cast<std::size_t>(slots), false);
    used[static_cast<std::size_t>(slot)] = true;
    const std::uint8_t* sector = buffer_.data() + sectorBytes(slot);
    std::copy_n(sector, kSamHeaderBytes, out.header.begin());
    // Every sector used at most once bounds the bytes to what was gathered.
    const std::size_t most = kSamFirstSectorData + (static_cast<std::size_t>(slots) - 1) * kSamSectorData;
    out.data.reserve(std::min(length, most));
    // The first sector gives at most 501 bytes, after its 9-byte header.
    std::size_t n = std::min(length, kSamFirstSectorData);
    out.data.insert(out.data.end(), sector + kSamHeaderBytes, sector + kSamHeaderBytes + n);
    std::size_t remaining = length - n;
    while (remaining > 0) {
        // Each sector's last two bytes name the next one: track byte, then sector byte.
        slot = slotOf(sector[kSectorBytes - 2], sector[kSectorBytes - 1]);
        if (slot < 0 || used[static_cast<std::size_t>(slot)]) {
            // Ends early with the bytes gathered so far left in out.data.
            out.end = slot < 0 ? SamFileEnd::BadLink : SamFileEnd::Loop;
            return;
        }
        used[static_cast<std::size_t>(slot)] = true;
        sector = buffer_.data() + sectorBytes(slot);
        n = std::min(remaining, kSamSectorData);
        out.data.insert(out.data.end(), sector, sector + n);
        remaining -= n;
    }
    out.end = SamFileEnd::Whole;
}

SamFileContents SamFileReader::read(DiskAccess& disk, std::span<const std::uint8_t> e) {
    SamFileContents out;
    // A first sector outside the map: nothing to read.
    const std::optional<int> first = samSectorOf(e[kFirstTrack], e[kFirstSector]);
    // Returns the default contents: BadFirstSector and no data.
    if (!first || !samMapHas(e, *first)) return out;
    const int slots = gather(disk, e);
    const int slot = sectorTable_[static_cast<std::size_t>(*first)];
    // The first sector's run could not be read, so nothing is returned, as above.
    if (slot < 0) return out;
    follow(out, slot, slots, samLength(e));
    return out;
}

}  // namespace df
