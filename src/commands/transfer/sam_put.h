// PC files stored on a SAM Coupe disk as CODE files, the inverse of the
// extract: each under its PC name (without folders; 1 to 10 characters as
// samNameAllowed takes them, refused, never renamed, when another file has
// it), loaded at one address, with no execution address. A failed write
// ends the command: the files after it are not tried.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/transfer/file_results.h"
#include "disk/disk_access.h"
#include "filesystems/sam/sam_directory.h"

namespace df {

// The codes of SAM put results (FileResult::code).
enum SamPutCode : int {
    kSamPut = 0,
    kSamPutUnreadable,    // the PC file cannot be read
    kSamPutNameTooLong,   // more than 10 characters
    kSamPutNameRefused,   // characters a new SAM name does not take
    kSamPutNameTaken,     // a file on the disk has that name
    kSamPutTooLarge,      // larger than the disk, or past the end of memory from the load address
    kSamPutNoEntry,       // the directory is full
    kSamPutNoSpace,       // not enough free sectors
    kSamPutWriteFailed,   // a sector of the disk could not be written
    kSamPutNotTried,      // after a failed write
};

struct SamPutReason {
    SamPutCode code;
    const char* reason;
};
inline constexpr SamPutReason kSamPutReasons[] = {
    {kSamPut, ""},
    {kSamPutUnreadable, "cannot be read"},
    {kSamPutNameTooLong, "its name is longer than 10 characters"},
    {kSamPutNameRefused, "its name is not a SAM name (printable ASCII, no blank first or last)"},
    {kSamPutNameTaken, "a file of that name is on the disk"},
    {kSamPutTooLarge, "too large for the disk or for the memory above its load address"},
    {kSamPutNoEntry, "the directory is full (80 files)"},
    {kSamPutNoSpace, "not enough free space on the disk"},
    {kSamPutWriteFailed, "write error"},
    {kSamPutNotTried, "not stored (an earlier write to the image failed)"},
};

// The row of a code.
const SamPutReason& samPutReason(int code);

struct SamPutOptions {
    std::uint32_t load = 32768;  // the start address of every file (kSamLowestAddress to kSamMemoryEnd - 1)
};

// Stores the PC files of `pcPaths` in order on `disk`, whose whole
// directory is `directory` (it gets each new entry). Reports each PC
// name as it starts (line) and each result (fileDone), path the PC path
// and bytes the file's length; abort is asked before each file.
std::vector<FileResult> putSamFiles(DiskAccess& disk, SamDirectory& directory, const std::vector<std::string>& pcPaths,
                                    const SamPutOptions& options, const TransferCallbacks& callbacks);

}  // namespace df
