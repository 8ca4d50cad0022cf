// SAM Coupe disks: the directory of 80 entries on the first four tracks of
// side 0, and the files it names. An entry's sector map tells which sectors
// hold the file; its first sector starts with a 9-byte header, and every
// sector ends with the track and sector of the next one.
//
// Sectors are numbered in MGT order (0 to 1599: the 800 of side 0, then the
// 800 of side 1). A track byte with bit 7 set names a track of side 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disk/disk_access.h"

namespace df {

constexpr std::size_t kSamEntryBytes = 256;
constexpr int kSamEntries = 80;
constexpr std::size_t kSamDirBytes = kSamEntries * kSamEntryBytes;
// The directory tracks: cylinders 0 to 3 of side 0, MGT sectors 0 to 39.
constexpr int kSamDirSectors = 40;
// Map bit b of map byte m stands for sector kSamFirstDataSector + 8m + b.
constexpr std::size_t kSamMapOffset = 15;
constexpr std::size_t kSamMapBytes = 195;
constexpr int kSamFirstDataSector = kSamDirSectors;
constexpr int kSamDataSectors = static_cast<int>(kSamMapBytes) * 8;
// The file header at the start of a file's first sector, and the data bytes
// of the first sector and of every other one (the last two bytes link).
constexpr std::size_t kSamHeaderBytes = 9;
constexpr std::size_t kSamFirstSectorData = 501;
constexpr std::size_t kSamSectorData = 510;

using SamDirectory = std::array<std::uint8_t, kSamDirBytes>;
using SamHeader = std::array<std::uint8_t, kSamHeaderBytes>;

// Reads the directory, one track per call so that a track that cannot be
// read leaves the others; the bytes of such a track stay zero (no entries).
// The number of tracks read.
int readSamDirectory(DiskAccess& disk, SamDirectory& dir);

// The text of a file type (type byte AND 0x3F); empty for types without one.
std::string_view samTypeText(std::uint8_t type);

// Figures of a 256-byte entry.
std::uint32_t samLength(std::span<const std::uint8_t> entry);
// Nothing when the entry has no execution address (execution page 0xFF).
std::optional<std::uint32_t> samExecAddress(std::span<const std::uint8_t> entry);
std::int32_t samStartAddress(std::span<const std::uint8_t> entry);
// The 10 name bytes up to the first 0 byte, if any.
std::string samName(std::span<const std::uint8_t> entry);
// The name as a path names it: samName without its trailing blanks.
std::string samPathName(std::span<const std::uint8_t> entry);

// The list line of an entry: `number` (or "*" for a type above 63) and four
// blanks, the name from column 5, three blanks and the type text, then the
// length, the execution address (or "-") and the start address from
// columns 33, 43 and 55.
std::string samListLine(std::span<const std::uint8_t> entry, int number);

// The line of every used entry in directory order, with the offset of its
// entry in the directory.
struct SamListing {
    std::vector<std::string> lines;
    std::vector<std::size_t> offsets;
};
SamListing samListing(const SamDirectory& dir);

// The MGT sector a track byte and a sector byte name, or nothing when they
// name no data sector (a track beyond 79 on its side, a sector outside 1 to
// 10, or the directory tracks).
std::optional<int> samSectorOf(std::uint8_t track, std::uint8_t sector);

// The three lines of a header log: file type, length, start address (the
// last without a line feed).
std::string samHeaderLog(const SamHeader& header);

// A run of consecutive sectors of a file's map.
struct SamRun {
    int first;
    int count;
    bool operator==(const SamRun&) const = default;
};
// Whether the map of an entry holds MGT sector n.
bool samMapHas(std::span<const std::uint8_t> entry, int n);
// The runs of set bits of an entry's map, in map order.
std::vector<SamRun> samMapRuns(std::span<const std::uint8_t> entry);

// How reading a file ended.
enum class SamFileEnd {
    Whole,           // every byte of its length
    BadFirstSector,  // the entry names no sector of the file (or one not read): nothing
    BadLink,         // a link names no sector of the file (or one not read): the bytes before it
    Loop,            // a link leads back to a sector already used: the bytes before it
};

struct SamFileContents {
    SamFileEnd end = SamFileEnd::BadFirstSector;
    SamHeader header{};  // the header of the first sector
    std::vector<std::uint8_t> data;
};

// Reads files: all sectors of the map first, one read per run, then the
// chain from the first sector. A sector counts as the file's only when its
// map bit is set and its run was read; a link to any other sector ends the
// file. An entry whose first sector is not in its map reads nothing.
class SamFileReader {
public:
    SamFileReader();
    SamFileContents read(DiskAccess& disk, std::span<const std::uint8_t> entry);

private:
    // Reads the runs of the map into buffer_ and fills sectorTable_; the
    // number of slots.
    int gather(DiskAccess& disk, std::span<const std::uint8_t> entry);
    // The slot of the sector a link names, -1 when it is not the file's.
    int slotOf(std::uint8_t track, std::uint8_t sector) const;
    // The header and `length` bytes from the first sector's slot on, link
    // by link, until a bad link or a loop.
    void follow(SamFileContents& out, int slot, int slots, std::size_t length);

    // The sectors gathered, in map order, 512 bytes each; it grows to the
    // largest file read (at most kSamDataSectors sectors).
    std::vector<std::uint8_t> buffer_;
    // For each MGT sector its slot in buffer_, -1 when not gathered for the
    // file in work.
    std::array<std::int16_t, kMgtSectors> sectorTable_{};
};

}  // namespace df
