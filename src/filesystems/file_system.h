// The one small face that the FAT12 volume, the Vand catalogue and the SAM
// directory share: list a folder, read a file, write a file, make a folder,
// remove, free space. Paths are names joined by "/" ("" is the root; Vand
// and SAM have only the root). Every operation says what happened; one a
// system does not have answers NotSupported.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace df {

enum class FsError {
    None,
    NotFound,      // no entry of that name
    NotAFolder,    // a file where a folder was named
    IsAFolder,     // a folder where a file was named
    Exists,        // the name is taken
    NameInvalid,   // the system cannot hold that name
    TooLarge,      // larger than the system holds in one file
    DiskFull,      // too little free space
    FolderFull,    // no free entry in the folder
    NotEmpty,      // a folder that still holds entries
    NotLast,       // not the last file of a Vand side, the only one that can be erased
    ReadFailed,    // a sector could not be read, or the structures are damaged
    WriteFailed,   // a sector could not be written
    ReadOnly,      // the disk or image takes no writes
    NotSupported,  // the system has no such operation
};

// A short text of an error for result lines: "not on the disk", "the disk
// is full", ...
const char* fsErrorText(FsError e);

struct FsStatus {
    FsError error = FsError::None;
    bool ok() const { return error == FsError::None; }
};

template <class T>
struct FsResult {
    T value{};
    FsError error = FsError::None;
    bool ok() const { return error == FsError::None; }
};

// A moment as the file systems store it (no time zone).
struct FsTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const FsTime&) const = default;
};

struct FsEntry {
    std::string name;  // as a path names it ("README.TXT", "GAMES")
    bool folder = false;
    std::uint64_t size = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual FsResult<std::vector<FsEntry>> list(const std::string& folder) = 0;
    virtual FsResult<std::vector<std::uint8_t>> readFile(const std::string& path) = 0;
    // A new file; an existing name is refused (Exists).
    virtual FsStatus writeFile(const std::string& path, std::span<const std::uint8_t> data, const FsTime& time) = 0;
    virtual FsStatus makeFolder(const std::string& path, const FsTime& time) = 0;
    virtual FsStatus remove(const std::string& path) = 0;
    virtual FsResult<std::uint64_t> freeBytes() = 0;
};

}  // namespace df
