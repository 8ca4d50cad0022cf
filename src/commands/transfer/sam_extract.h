// Extract of the SAM Coupe extractor: the chosen directory entries copied
// into a PC folder, each under its 10 name bytes without the trailing blanks
// and dots (as Windows stores them, on every system), with a log of its file
// header beside it on request (the 10 bytes and ".log"). A name the PC refuses is refused
// (never renamed), and a second entry of a name this run has written does
// not replace the first. Reads in the order the extractor window always
// has: per file, every run of its map, then the file is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/transfer/file_results.h"
#include "disk/disk_access.h"
#include "filesystems/sam/sam_directory.h"

namespace df {

// The codes of SAM extract results (FileResult::code).
enum SamExtractCode : int {
    kSamExtracted = 0,
    kSamNotWhole,         // the file's sectors cannot be read or do not hold it
    kSamNameRefused,      // the PC refuses the name
    kSamNameTwice,        // this run has already written a file of that name
    kSamFileNotCreated,   // the PC file cannot be created
    kSamLogNameRefused,   // the same three for NAME.log
    kSamLogNameTwice,
    kSamLogNotCreated,
    kSamNotWritten,       // the PC file or its log could not be written whole
    kSamNotOnDisk,        // a name asked for that no entry has (for callers that choose by name)
};

// What each code means: the result's reason, and the box the extractor
// window shows for it (nothing: only "Error!") with the file's name and
// `titleSuffix` as its title.
struct SamExtractReason {
    SamExtractCode code;
    const char* reason;
    const char* box;
    const char* titleSuffix;
};

inline constexpr const char* kSamFileOpenError = "File open error.";
inline constexpr const char* kSamLogOpenError = "Log File open error.";

inline constexpr SamExtractReason kSamExtractReasons[] = {
    {kSamExtracted, "", nullptr, ""},
    {kSamNotWhole, "not extracted whole (its sectors cannot be read or do not hold it)", nullptr, ""},
    {kSamNameRefused, "the PC refuses its name", kSamFileOpenError, ""},
    {kSamNameTwice, "a file of that name was extracted before it", kSamFileOpenError, ""},
    {kSamFileNotCreated, "its PC file cannot be created", kSamFileOpenError, ""},
    {kSamLogNameRefused, "the PC refuses the name of its header log", kSamLogOpenError, ".log"},
    {kSamLogNameTwice, "a file of the name of its header log was extracted before it", kSamLogOpenError, ".log"},
    {kSamLogNotCreated, "its header log cannot be created", kSamLogOpenError, ".log"},
    {kSamNotWritten, "its PC file or header log could not be written whole", nullptr, ""},
    {kSamNotOnDisk, "not on the disk", nullptr, ""},
};

// The row of a code.
const SamExtractReason& samExtractReason(int code);

struct SamExtractOptions {
    std::string destination;  // the folder the files go to
    bool headerLogs = false;  // NAME.log beside each file: its header's type, length and start
};

// Extracts the entries at `entryOffsets` of `directory` (offsets of whole
// entries; others are passed over) in that order from `disk`. Reports each
// name as it starts (line) and each result (fileDone); abort is asked
// before each file. A failed file may leave a PC file: the bytes read before
// a bad link, an empty file when its log cannot be made.
std::vector<FileResult> extractSamFiles(DiskAccess& disk, const SamDirectory& directory,
                                        const std::vector<std::size_t>& entryOffsets,
                                        const SamExtractOptions& options, const TransferCallbacks& callbacks);

}  // namespace df
