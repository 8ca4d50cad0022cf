// Extract from a FAT12 volume: the chosen files and folders of the current
// directory copied to a PC folder, walking into folders (eight levels deep
// at most), with the disk's date and time on the PC files when asked.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "commands/transfer/file_results.h"
#include "filesystems/fat12/fat12_names.h"
#include "filesystems/fat12/fat12_volume.h"

namespace df {

// The codes of Extract's results.
enum FatExtractCode : int {
    kExtractDone = 0,
    kExtractUnreadable,        // the file's clusters cannot be read
    kExtractNameRefused,       // the PC takes no name for it
    kExtractNotWritten,        // the PC file could not be written whole
    kExtractFolderRefused,     // a ninth level, or a folder name the PC refuses
    kExtractFolderUnreadable,  // a folder cannot be read or left: Extract ends
    kExtractBadTime,           // done, but the disk's date names no moment (chosen files only)
    kExtractChainShort,        // written, but its chain ends before its size: zeros after it
    kExtractFolderPassedOver,  // a folder cannot be read or left: the walk goes on without it
    kExtractExists,            // a PC file of that name is there and is not to be replaced
    kExtractSizeBeyondDisk,    // its size is larger than the data area: written as far as its chain goes
};

// A code, its result reason and, where a window tells it in a box, the
// box's text (its title is the file's name). A window shows "Error!" for
// the other failures but kExtractFolderUnreadable.
struct FatExtractReason {
    int code;
    const char* reason;
    const char* boxText;
};
inline constexpr FatExtractReason kFatExtractReasons[] = {
    {kExtractDone, "", nullptr},
    {kExtractUnreadable, "not extracted: its clusters cannot be read", nullptr},
    {kExtractNameRefused, "not extracted: the PC refuses its name", nullptr},
    {kExtractNotWritten, "not extracted: the PC file cannot be written", nullptr},
    {kExtractFolderRefused, "not extracted: too deep, or a folder name the PC refuses", nullptr},
    {kExtractFolderUnreadable, "cannot be read: Extract ends here", nullptr},
    {kExtractBadTime, "Bad timestamp of file (its time is not set)", "Bad timestamp of file"},
    {kExtractChainShort, "written with zeros after the bytes its cluster chain holds: the chain ends before its size",
     nullptr},
    {kExtractFolderPassedOver, "cannot be read: passed over, the rest goes on", nullptr},
    {kExtractExists, "not extracted: a PC file of that name is there", nullptr},
    {kExtractSizeBeyondDisk,
     "damaged: its size is larger than the disk; written as far as its cluster chain goes", nullptr},
};
const FatExtractReason& fatExtractReason(int code);

struct ExtractOptions {
    // The PC folder, ending in its separator ("/" or "\"; none gives "\"
    // between the names of folders made in it).
    std::string destination;
    // The disk's date and time (taken as UTC) onto each PC file.
    bool useDiskTimes = false;
    std::function<void(const std::string& pcPath, const SystemTime& time)> setFileTimes;
    // The PC names: an entry's long name where it has one the PC takes
    // (else its 8.3 name in the case its byte 12 tells), and a first byte
    // 0x05 of an 8.3 name read as the 0xE5 it stands for. Without them the
    // 8.3 names as displayName gives them.
    bool longNames = false;
    bool firstByteE5 = false;
    // A file whose cluster chain ends before its size is written with zeros
    // after what the chain holds; with this it is also a failed result
    // (kExtractChainShort) rather than a done one.
    bool reportShortChains = false;
    // Folders below the eighth level are extracted too (the window stops
    // there), and a folder that cannot be read is told and passed over
    // rather than ending the command.
    bool anyDepth = false;
    bool goOnAfterUnreadableFolder = false;
    // A PC file already there is replaced (through a temporary file renamed
    // over it once whole); without this it stays and the entry is
    // kExtractExists. A new PC file is created where nothing has its name.
    bool replaceFiles = true;
    // Each file read run by run as it is written, in bounded memory, rather
    // than read whole before its PC file is created.
    bool stream = false;
};

// The walk as a window shows it while it goes; each may be left empty.
struct ExtractView {
    // The folder walked: its 11 name bytes, or "ROOT".
    std::function<void(const std::string& text)> path;
    // A folder was entered: its lines follow.
    std::function<void()> clearList;
    // An entry of the walked folder: its list line, the index-th since the
    // walk of that folder began or resumed.
    std::function<void(const std::string& line, int index)> walkLine;
    // Back in the directory where Extract started: list it again.
    std::function<void()> relist;
    std::function<void()> repaint;
};

// Copies the entries at `slots` (offsets in the current directory) and
// leaves the volume in the directory where it started. `line` names each
// entry as it starts; `abort` is asked before each chosen entry;
// `renameRefused` gives another name for a PC name refused, or for a PC
// file that cannot be created. One result per file, per folder refused and
// per folder that ends the command, with the path below the start.
std::vector<FileResult> extractEntries(Fat12Volume& vol, const std::vector<std::size_t>& slots,
                                       const ExtractOptions& options, const TransferCallbacks& cb,
                                       const ExtractView& view = {});

}  // namespace df
