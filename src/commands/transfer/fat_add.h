// Add files and New folder on a FAT12 volume: PC files copied into the
// current directory, and folders made there. Each new entry writes its
// clusters, then both FAT copies, then the directory (writeFileClusters,
// writeEntryAt): wherever the writes stop, no entry names free clusters.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/transfer/file_results.h"
#include "filesystems/fat12/fat12_dir.h"
#include "filesystems/fat12/fat12_names.h"
#include "filesystems/fat12/fat12_volume.h"

namespace df {

// The codes of Add files' and New folder's results.
enum FatAddCode : int {
    kAddDone = 0,
    kAddCannotOpen,    // the PC file cannot be opened
    kAddTooLong,       // larger than kMaxAddedFile
    kAddNoPlace,       // too few free clusters for the file
    kAddNameExists,    // the name is in the folder already
    kAddDirFull,       // no free slot in the folder
    kAddDiskFull,      // New folder: no free cluster at all
    kAddNameEmpty,     // New folder: nothing typed
    kAddNameBlank,     // New folder: only blanks before the extension
    kAddNameTooLong,   // New folder: more than 8 characters before the dot
    kAddNotWritten,    // a read or write failed; nothing of it stays taken
    kAddFatsNotWritten,  // the FAT copies could not be written after its clusters; no entry was written
    kAddNameInvalid,   // no entry can take the name (only dots and blanks; a folder: see makeFolderNamed)
    kAddTooDeep,       // a folder tree: the folder would lie deeper than the disk's path holds
    kAddFileInTheWay,  // a folder tree: a file has the folder's name on the disk
    kAddNotAFile,      // a folder tree: neither a file nor a folder
};

// A code, its result reason (the command line's text), and the box a window
// shows for it (a title of nullptr: the batch's title); no box text: the
// window shows "Error!".
struct FatAddReason {
    int code;
    const char* reason;
    const char* boxText;
    const char* boxTitle;
};
inline constexpr FatAddReason kFatAddReasons[] = {
    {kAddDone, "", nullptr, nullptr},
    {kAddCannotOpen, "cannot be opened", "File open error ", nullptr},
    {kAddTooLong, "is larger than 1800000 bytes, the most a file may have", "Too long file!", nullptr},
    {kAddNoPlace, "does not fit: too few free clusters", "No place for file", nullptr},
    {kAddNameExists, "a file or folder of that name is already in the folder", "Name exists!", "Name already in Dir."},
    {kAddDirFull, "the folder is full", "DIR full!", "Error"},
    {kAddDiskFull, "the disk is full", "Partition full!", "No place"},
    {kAddNameEmpty, "invalid folder name: Enter something", "Invalid filename!", "Enter something"},
    {kAddNameBlank, "invalid folder name: All the spaces...", "Invalid filename!", "All the spaces..."},
    {kAddNameTooLong, "invalid folder name: Must have dot before ext.", "Invalid filename!", "Must have dot before ext."},
    {kAddNotWritten, "could not be written", nullptr, nullptr},
    {kAddFatsNotWritten, "could not be written", nullptr, nullptr},
    {kAddNameInvalid,
     "invalid name: no file or folder may be named \".\", \"..\" or dots and blanks only, nor a folder hold "
     "\" * / : < > ? \\ | or control characters",
     nullptr, nullptr},
    {kAddTooDeep, "lies deeper than 8 folders, the most the disk's folders hold", nullptr, nullptr},
    {kAddFileInTheWay, "a file of that name is in the way", nullptr, nullptr},
    {kAddNotAFile, "is not a regular file", nullptr, nullptr},
};
const FatAddReason& fatAddReason(int code);

// A PC file to add: its path, and its name as the PC shows it.
struct PcFileToAdd {
    std::string path, name;
};

// How a PC name becomes the entry's name. Browser: pcNameToPacked, or the
// Short name where that would make a name volume checkers refuse. Short: the
// 8.3 name other FAT tools make (shortNameBasis, with a ~n tail where it
// changed or is taken). Long: the same, with a long name beside it when the
// PC name is not that 8.3 name. With Short and Long, a name already in the
// folder as an 8.3 or a long name (any case) is refused as there.
enum class FatNaming { Browser, Short, Long };

struct AddFilesOptions {
    // The time of a PC file's entry (nothing, or no callback: `now`).
    std::function<std::optional<SystemTime>(const std::string& path)> fileTime;
    std::function<SystemTime()> now;
    // Every file a batch of its own, and a refused file does not stop the
    // others. Otherwise the first refusal ends the batch.
    bool eachFileAlone = false;
    // One batch in which a refused file does not stop the others.
    bool goOnAfterRefusal = false;
    // A full subdirectory: "the folder is full", or one cluster longer.
    FullFolder fullFolder = FullFolder::Refuse;
    FatNaming naming = FatNaming::Browser;
    // A file of the same name in the folder is replaced: the new chain and
    // entry (in the old one's slot, its name kept) go to the disk first, the
    // old chain is freed after them. A folder of that name is still refused.
    bool replaceFiles = false;
};

// A new entry's name: its 8.3 name as made (`packed`), its long name when
// one is written, and the PC name looked for among the long names.
struct EntryName {
    PackedName packed{};
    std::string longName, pcName;
};
// The entry name of the PC name `pcName` in the current directory, named as
// `naming` says; nothing when no entry can take it.
std::optional<EntryName> entryName(const Fat12Volume& vol, const std::string& pcName, FatNaming naming);
// Where a new entry of `name` begins (its long name's slots first): as
// placeOrGrow, and Exists for a name the folder shows already.
FsResult<std::size_t> placeNamed(Fat12Volume& vol, const EntryName& name, std::size_t clusters, FullFolder full);
// `entry` into its slot from `place` on, after its long name's slots; false
// when a write fails (then the slots are as they were).
bool writeNamedEntry(Fat12Volume& vol, std::size_t place, const EntryName& name, const DirEntry& entry);

// At the end of a batch: whether the disk's FAT copies hold the FAT image.
struct FatBatchEvents {
    std::function<void(bool fatsWritten)> batchEnd;
};

// Adds the PC files to the current directory, named as `options.naming`
// says. `line` gets each packed name (11 characters) as its file
// starts; `abort` is asked before each file. One result per file tried,
// its path the PC file's; a file whose FATs could not be written ends as
// kAddFatsNotWritten. At a batch's end (`batchEnd`) the FAT copies are
// written again when a failed write may have left them other than the
// FAT image.
std::vector<FileResult> addFiles(Fat12Volume& vol, const std::vector<PcFileToAdd>& files,
                                 const AddFilesOptions& options, const TransferCallbacks& cb,
                                 const FatBatchEvents& events = {});

// The longest folder name taken from the typed text.
constexpr std::size_t kMaxFolderName = 63;

// Makes a folder of the typed name (its first 63 characters, packed as
// packName83 packs them, or, where FAT checkers reject that, as other FAT
// tools shorten the text; `line` gets the packed name) in the current
// directory, stamped `now`; `batchEnd` is told only when the folder was
// made or its FATs were tried. A full subdirectory refuses or grows as
// `fullFolder` says. One result, its path the typed text.
std::vector<FileResult> newFolder(Fat12Volume& vol, const std::string& typed,
                                  const std::function<SystemTime()>& now, const TransferCallbacks& cb,
                                  const FatBatchEvents& events = {}, FullFolder fullFolder = FullFolder::Refuse);

// Makes the folder `name` (a PC name, named as `naming` says, which must
// not be Browser) in the current directory, stamped `now`. "." and "..",
// names of dots and blanks only, and names with " * / : < > ? \ | or control
// characters are refused (kAddNameInvalid). `batchEnd` is told only when
// the folder was made or its FATs were tried; a full subdirectory
// refuses or grows as `fullFolder` says. One result, its path `name`.
std::vector<FileResult> makeFolderNamed(Fat12Volume& vol, const std::string& name, FatNaming naming,
                                        const std::function<SystemTime()>& now, const TransferCallbacks& cb,
                                        const FatBatchEvents& events = {}, FullFolder fullFolder = FullFolder::Refuse);

// Copies the PC folder `pcFolder` with everything in it into the current
// directory: the folder made as makeFolderNamed makes it (or entered when
// a folder of that name is there), its files added as addFiles adds them
// (in name order, each batch going on past a refused file), its subfolders
// the same way. A result for each folder made or refused and each file
// tried, its path the PC path; a folder that cannot be made or entered is
// not gone into. `abort` is asked before each file and folder. The
// volume is left in the directory it was in.
std::vector<FileResult> addFolderTree(Fat12Volume& vol, const std::string& pcFolder, const AddFilesOptions& options,
                                      const TransferCallbacks& cb);

}  // namespace df
