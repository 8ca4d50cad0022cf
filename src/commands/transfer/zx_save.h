// Save sel.: Vand entries made into PC files in a folder. Each snapshot
// becomes a .z80 file, every other entry a header and a data block on the
// run's one .tap file (named after the first such entry); with `bin` each
// entry becomes a .bin file of its bytes. A PC file that is there is
// replaced only when the replacePcFile callback says so.
#pragma once

#include <string>
#include <vector>

#include "commands/transfer/file_results.h"
#include "commands/transfer/zx_texts.h"
#include "filesystems/vand/vand_file_system.h"

namespace df {

// Why an entry was not saved (FileResult::code).
enum class ZxSaveCode {
    Done = 0,
    Unreadable,    // its sectors leave the side, do not hold it, or cannot be read
    StateOutside,  // a snapshot whose processor state lies outside its memory
    NotReplaced,   // its PC file is there and was not replaced
    CannotWrite,   // its PC file cannot be written
    TooLongForTape,  // longer than a tape block holds
};

// The reasons: the code, the result's reason and the window's Trinfo text
// (none: the window shows nothing). The PC file's name follows the reason
// and the Trinfo text of CannotWrite ("Cannot write GAME.tap.").
struct ZxSaveReason {
    ZxSaveCode code;
    const char* reason;
    const char* windowText;
};
inline constexpr ZxSaveReason kZxSaveReasons[] = {
    {ZxSaveCode::Done, "", nullptr},
    {ZxSaveCode::Unreadable, "Read error. (its sectors cannot be read or do not hold it)", zxtext::ReadError},
    {ZxSaveCode::StateOutside, "Read error. (its processor state lies outside the memory)", zxtext::ReadError},
    {ZxSaveCode::NotReplaced, "its PC file is there and was not replaced", nullptr},
    {ZxSaveCode::CannotWrite, "cannot write ", "Cannot write "},
    {ZxSaveCode::TooLongForTape, "too long for a tape block (at most 65533 bytes; --bin saves it whole)", nullptr},
};

struct ZxSaveOptions {
    bool bin = false;    // every entry as a .bin file of its bytes
    std::string folder;  // where the PC files go ("": the current folder)
    // A failed entry ends the command (the window's way); otherwise the
    // others are still saved.
    bool stopAtFailure = true;
};

// Saves the entries of `slots` (catalogue slots, in order; one may come
// twice) from `side`. One result per entry taken, path its name without
// the padding blanks; the command ends early on an abort, and on a failure
// when the options say so.
std::vector<FileResult> saveZxFiles(VandFileSystem& side, const std::vector<int>& slots, const ZxSaveOptions& options,
                                    const TransferCallbacks& callbacks);

// The window's Trinfo text of a failed or skipped result ("" for none).
std::string zxSaveWindowText(const FileResult& result);

// The Trinfo line of a run that went through: "1 TAP, 2 Z80/bin file
// saved.", the TAP counted when an entry went onto it. `slots` and `bin` as
// the run had them.
std::string zxSavedText(const VandCatalogue& catalogue, const std::vector<int>& slots, bool bin,
                        const std::vector<FileResult>& results);

}  // namespace df
