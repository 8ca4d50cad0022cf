// A SAM Coupe disk as a file system: the directory on the first four tracks
// of side 0 and the files it names, read in MGT order. Only the root, and
// only reading: writes answer NotSupported.
//
// A directory entry, 256 bytes (two to a sector, 80 in all; multi-byte
// values least significant byte first):
//   0        type: 0 marks a free entry; bits 0-5 the file type; a value
//            above 63 is listed with "*" instead of its number
//   1-10     name, padded with blanks (a 0 byte ends it early)
//   13, 14   track (bit 7 set: side 1) and sector (1-10) of the first sector
//   15-209   sector map: bit b of byte m stands for MGT sector 40 + 8m + b
//   236-238  start page (bits 0-4) and start offset
//   239-241  length: whole 16 KB pages, then the length modulo 16384
//   242-244  execution page (bits 0-4; 0xFF: none) and execution offset
// Every sector of a file holds 510 data bytes, then the track and sector of
// the next one. The first starts with a 9-byte header (type, length modulo
// 16384, start offset, two unused bytes, pages, start page), so it holds 501.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/disk_access.h"
#include "filesystems/file_system.h"
#include "filesystems/sam/sam_directory.h"

namespace df {

class SamFileSystem : public FileSystem {
public:
    // Reads the directory from `disk`, one track a read (four reads); the
    // disk must outlive this.
    explicit SamFileSystem(DiskAccess& disk);

    const SamDirectory& directory() const { return dir_; }
    // Whether all four directory tracks were read; the entries of a track
    // that was not stay free.
    bool directoryWhole() const { return tracksRead_ == kSamDirSectors / kMgtSpt; }
    // The list line and directory offset of every used entry.
    const SamListing& listing() const { return listing_; }
    // The entry of list line `line` (below listing().offsets.size()).
    std::span<const std::uint8_t> entry(std::size_t line) const;
    // The list line of the first entry that `name` names (exactly, or
    // without its trailing blanks); nothing when none does.
    std::optional<std::size_t> find(const std::string& name) const;

    // The root ("" or "/") only; each used entry as its samPathName and
    // length. ReadFailed when a directory track could not be read.
    FsResult<std::vector<FsEntry>> list(const std::string& folder) override;
    // The file's bytes; ReadFailed when they are not all there (a sector
    // not read, a bad link, a loop).
    FsResult<std::vector<std::uint8_t>> readFile(const std::string& path) override;
    FsStatus writeFile(const std::string& path, std::span<const std::uint8_t> data, const FsTime& time) override;
    FsStatus makeFolder(const std::string& path, const FsTime& time) override;
    FsStatus remove(const std::string& path) override;
    // Counted: the directory keeps no free figure. Every data sector that no
    // used entry's map holds, at 512 bytes a sector. ReadFailed when a
    // directory track could not be read (its files' sectors would count).
    FsResult<std::uint64_t> freeBytes() override;

private:
    DiskAccess& disk_;
    SamDirectory dir_{};
    int tracksRead_ = 0;
    SamListing listing_;
    SamFileReader reader_;
};

}  // namespace df
