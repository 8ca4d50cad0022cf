// Remove, rename and read on a FAT12 volume: entries removed (a folder
// with everything it holds), moved or renamed between folders, and a
// file's bytes read out. A removal writes the entry, then the FAT copies;
// a move writes the new entry before the old one goes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "commands/transfer/fat_add.h"
#include "commands/transfer/file_results.h"
#include "filesystems/fat12/fat12_volume.h"

namespace df {

// The codes of remove's, move's and read's results.
enum FatChangeCode : int {
    kChangeDone = 0,
    kChangeIsFolder,      // a folder where only files are taken
    kChangeNotFound,      // no entry of that name
    kChangeNoFolder,      // a folder on the path is missing (a move: on TO's path)
    kChangeUnreadable,    // its clusters (or a folder inside it) cannot be read
    kChangeNotWritten,    // a write failed; the entry is as it was
    kChangeExists,        // the new name is taken
    kChangeIntoItself,    // a folder moved into itself or a folder inside it
    kChangeFolderFull,    // no free slot in the folder
    kChangeNameInvalid,   // no entry can take the name
    kChangeDiskFull,      // no free cluster to grow the folder
    kChangeNotAFile,      // a folder where a file's bytes are asked for
};

struct FatChangeReason {
    int code;
    const char* reason;
};
inline constexpr FatChangeReason kFatChangeReasons[] = {
    {kChangeDone, ""},
    {kChangeIsFolder, "is a folder (use -r)"},
    {kChangeNotFound, "not on the disk"},
    {kChangeNoFolder, "its folder is not on the disk"},
    {kChangeUnreadable, "cannot be read"},
    {kChangeNotWritten, "could not be written"},
    {kChangeExists, "exists (use --force to replace it)"},
    {kChangeIntoItself, "a folder cannot move into itself"},
    {kChangeFolderFull, "the folder is full"},
    {kChangeNameInvalid, "invalid name"},
    {kChangeDiskFull, "the disk is full"},
    {kChangeNotAFile, "is a folder"},
};
const FatChangeReason& fatChangeReason(int code);

// Removes the entry at `slot` of the current directory, which is the folder
// `folder` (names from the root): a file, or with `folders` a folder and
// everything in it (its chains found first: a folder inside that cannot be
// read leaves everything as it was). The entry and its long name's slots
// are marked deleted and written, then the FAT copies. The volume is left
// in `folder`. One result, its path `path`, its bytes the files' removed.
FileResult removeEntry(Fat12Volume& vol, const std::vector<std::string>& folder, std::size_t slot, bool folders,
                       const std::string& path, const TransferCallbacks& cb);

struct MoveOptions {
    FatNaming naming = FatNaming::Short;
    // An existing file at the new path is replaced (never a folder).
    bool replaceFiles = false;
};

// Moves the entry `from` (names from the root) to `to`: into the folder
// `to` names when there is one (keeping its name), else into `to`'s parent
// under its last name. The new entry is written first (its chain and
// everything else kept), then the old one is marked deleted; a folder
// moved to another folder gets that folder in its "..". A replaced file's
// chain is freed after that, and the FAT copies written last.
FileResult moveEntry(Fat12Volume& vol, const std::vector<std::string>& from, const std::vector<std::string>& to,
                     const MoveOptions& options, const TransferCallbacks& cb);

// The bytes of the file at `slot` of the current directory handed to `sink`
// piece by piece (bounded memory); a folder is refused. One result, its path
// `path`.
FileResult readEntry(Fat12Volume& vol, std::size_t slot, const std::string& path,
                     const std::function<bool(const std::uint8_t* bytes, std::size_t n)>& sink);

}  // namespace df
