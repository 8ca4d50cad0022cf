// New files on a SAM Coupe disk: the sectors the directory leaves free, a
// free entry, the chain of sectors with the file header in the first, and
// the entry. The entry's sector map is the only record of which sectors a
// file takes, so the file's sectors are written first and the directory
// sector last: a write that never happens leaves at most sectors no entry
// names, never an entry over sectors that do not hold its file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk/disk_access.h"
#include "filesystems/sam/sam_directory.h"

namespace df {

// The type byte of a CODE file.
constexpr std::uint8_t kSamCodeType = 19;
constexpr std::size_t kSamNameMax = 10;
// The addresses a file may take: 32 pages of 16 KB from 16384 on (start
// page 0 to 31). A file must end by kSamMemoryEnd.
constexpr std::uint32_t kSamLowestAddress = 16384;
constexpr std::uint32_t kSamMemoryEnd = 16384 + 32 * 16384;
// The largest file: every data sector, less the header.
constexpr std::size_t kSamLargestFile = kSamDataSectors * kSamSectorData - kSamHeaderBytes;

// Whether `name` may name a new file: 1 to 10 characters of printable
// ASCII (32 to 126), neither starting nor ending with a blank (blanks pad
// the name on the disk, so a trailing one would be lost).
bool samNameAllowed(const std::string& name);

// The sectors a file of `length` bytes takes: its header and bytes at 510
// a sector (at least one).
int samSectorsFor(std::size_t length);

// A file to store.
struct SamNewFile {
    std::string name;  // samNameAllowed
    std::uint8_t type = kSamCodeType;
    std::uint32_t start = 32768;  // from kSamLowestAddress; start + size <= kSamMemoryEnd
    std::span<const std::uint8_t> data;
};

enum class SamStoreResult {
    Stored,
    NameTaken,    // a used entry has that name (ASCII case ignored)
    NoEntry,      // all 80 entries are used
    NoSpace,      // fewer free sectors than the file takes
    WriteFailed,  // a sector could not be written; the directory is as before
};

// The directory entry of `f` over `sectors` (chain order, at least one):
// no execution address (242-244 all 0xFF).
std::array<std::uint8_t, kSamEntryBytes> samNewEntry(const SamNewFile& f, const std::vector<int>& sectors);

// Stores `f` on `disk` in the first free entry of `dir` (the directory as
// read, all four tracks) and the lowest free sectors; `dir` gets the entry
// when stored. The sectors are written run by run, then the sector of the
// entry.
SamStoreResult storeSamFile(DiskAccess& disk, SamDirectory& dir, const SamNewFile& f);

}  // namespace df
