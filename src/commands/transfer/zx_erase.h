// Erase sel.: files erased from a Vand side, each only when it is the last
// one of the side. A failed write ends the command.
#pragma once

#include <vector>

#include "commands/transfer/file_results.h"
#include "commands/transfer/zx_texts.h"
#include "filesystems/vand/vand_file_system.h"

namespace df {

// Why a file was not erased (FileResult::code).
enum class ZxEraseCode { Done = 0, NotLast, WriteFailed };

// The reasons: the code, the result's reason and the window's warning box
// text (none: no box), whose caption is the file's 15-character name.
// WriteFailed shows no box: the window puts "Write error." or "Write
// protected." into its Trinfo line.
struct ZxEraseReason {
    ZxEraseCode code;
    const char* reason;
    const char* boxText;
};
inline constexpr ZxEraseReason kZxEraseReasons[] = {
    {ZxEraseCode::Done, "", nullptr},
    {ZxEraseCode::NotLast, zxtext::NotLast, zxtext::NotLast},
    {ZxEraseCode::WriteFailed, zxtext::WriteError, nullptr},
};

// Erases the files of `slots` (catalogue slots, in order) on `side`. One
// result per file, path its name without the padding blanks, bytes its
// length; a slot emptied earlier in the run has no file and no result.
std::vector<FileResult> eraseZxFiles(VandFileSystem& side, const std::vector<int>& slots,
                                     const TransferCallbacks& callbacks);

}  // namespace df
