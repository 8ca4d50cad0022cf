// One side of a Vand disk (ZX Spectrum) seen through the shared file-system
// face: its catalogue and the files it lists, over a DiskAccess.
//
// Layout of a side (800 sectors of 512 bytes; side sector n is MGT sector
// side x 800 + n):
//   sector 0       header: bytes 0-1 the next free sector (little-endian),
//                  10 on an empty side; the rest is kept as read
//   sectors 1-9    catalogue: 144 slots of 32 bytes, slot k at byte
//                  512 + 32k of the ten sectors; used slots run from slot 0
//                  up to the first whose byte 1 is 0
//   sectors 10-799 data: files one after another in slot order
// A slot (words little-endian):
//   0      type: 0 program (shown B), anything else code (shown C)
//   1-15   name, padded with blanks
//   16-17  length in bytes       18-19  param1 (start or autostart line)
//   20-21  param2                22-23  first sector
//   24     sector count          25-26  a snapshot's processor-state block
//                                       address (byte 26 not 0: a snapshot)
//   27-31  zero
// Only the last file of a side can be erased: its sectors go back by
// lowering the next free sector. There are no folders; a path is a name.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/disk_access.h"
#include "filesystems/file_system.h"
#include "filesystems/vand/vand_catalogue.h"

namespace df {

class VandFileSystem : public FileSystem {
public:
    // The side `side` (0 A, 1 B) of `disk` with its catalogue as loaded
    // (VandCatalogue::load); both must outlive this.
    VandFileSystem(DiskAccess& disk, int side, VandCatalogue& catalogue)
        : disk_(disk), side_(side), catalogue_(catalogue) {}

    // The root's files: each name without its padding blanks, size its length.
    FsResult<std::vector<FsEntry>> list(const std::string& folder) override;
    // A file's `length` bytes.
    FsResult<std::vector<std::uint8_t>> readFile(const std::string& path) override;
    // A code file (type 3, param1 25000) of at most 49152 bytes, named by
    // `path` as the catalogue holds it (a name the name rules would change
    // is refused). The time is not kept.
    FsStatus writeFile(const std::string& path, std::span<const std::uint8_t> data, const FsTime& time) override;
    FsStatus makeFolder(const std::string& path, const FsTime& time) override;
    // Erases a file if it is the last one of the side (NotLast otherwise).
    FsStatus remove(const std::string& path) override;
    // The data sectors after the last file.
    FsResult<std::uint64_t> freeBytes() override;

    int side() const { return side_; }
    VandCatalogue& catalogue() { return catalogue_; }

    // The slot of the file named `name` (with or without its padding
    // blanks), or -1.
    int slotOf(const std::string& name) const;
    // An entry's sectors (sectorCount x 512 bytes): nothing when they leave
    // the side, do not hold its bytes (the 49152-byte memory of a snapshot
    // when `wholeMemory`), or cannot be read.
    std::optional<std::vector<std::uint8_t>> entrySectors(const VandEntry& e, bool wholeMemory);
    // Adds a file (VandCatalogue::storeFile) on this side.
    StoreResult store(const VandEntry& e, std::span<const std::uint8_t> data);
    // Erases the file in `slot` if it is the last (VandCatalogue::eraseEntry).
    EraseResult erase(int slot);

private:
    DiskAccess& disk_;
    int side_;
    VandCatalogue& catalogue_;
};

// A name as the catalogue holds it, without the blanks that pad it.
std::string shownName(const VandName& n);

}  // namespace df
