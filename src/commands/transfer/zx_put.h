// PC > Vand: PC files stored on a Vand side. The kind comes from the last
// letter of a file's name (SCR, SNA, Z80, TAP, raw code; any other is
// skipped); a tape is stored block by block, and a block whose name is
// taken is renamed once with the rename prefix and counter before it is
// refused. A failed write ends the whole command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/transfer/file_results.h"
#include "commands/transfer/zx_texts.h"
#include "fileformats/zx_import.h"
#include "filesystems/vand/vand_file_system.h"

namespace df {

// Why a file or an entry was not stored (FileResult::code).
enum class ZxPutCode {
    Done = 0,
    NotZx,  // no ZX kind by its name: skipped
    LoadError,
    TooLong,
    BadScr,
    BadSna,
    SnaStack,
    TooLongZ80,
    UnknownZ80,
    BadZ80,
    Z80Stack,
    FaultyTap,
    InvalidTap,
    NothingStored,  // a tape without a block
    NoPlace,
    NoSlot,
    Duplicate,
    WriteFailed,
    TapHeaderTooLong,  // a tape header's length that no tape block holds
    No48kView,         // a snapshot of a machine whose paging has no 48K view
    Bad128kView,       // a 128K snapshot without its 48K view's banks whole
};

// The reasons: the code, the result's reason (none: the box's "TEXT
// (CAPTION)", and ": DETAIL" when the refusal has one) and the window's warning box (no text: no box; no caption:
// the entry's 15-character name). WriteFailed shows no box: the window
// puts "Write error." or "Write protected." into its Trinfo line.
struct ZxPutReason {
    ZxPutCode code;
    const char* reason;
    ZxRefusal box;
};
inline const ZxPutReason kZxPutReasons[] = {
    {ZxPutCode::Done, "", {}},
    {ZxPutCode::NotZx, "not a ZX file by its name (.scr, .sna, .z80, .tap, or code: .bin, .cod, ...)", {}},
    {ZxPutCode::LoadError, nullptr, zxmsg::LoadError},
    {ZxPutCode::TooLong, nullptr, zxmsg::TooLong},
    {ZxPutCode::BadScr, nullptr, zxmsg::BadScr},
    {ZxPutCode::BadSna, nullptr, zxmsg::BadSna},
    {ZxPutCode::SnaStack, nullptr, zxmsg::SnaStack},
    {ZxPutCode::TooLongZ80, nullptr, zxmsg::TooLongZ80},
    {ZxPutCode::UnknownZ80, nullptr, zxmsg::UnknownZ80},
    {ZxPutCode::BadZ80, nullptr, zxmsg::BadZ80},
    {ZxPutCode::Z80Stack, nullptr, zxmsg::Z80Stack},
    {ZxPutCode::FaultyTap, nullptr, zxmsg::FaultyTap},
    {ZxPutCode::InvalidTap, nullptr, zxmsg::InvalidTap},
    {ZxPutCode::NothingStored, "nothing stored", {}},
    {ZxPutCode::NoPlace, nullptr, {zxtext::NoPlace, zxtext::SaveError}},
    {ZxPutCode::NoSlot, nullptr, {zxtext::NoSlot, zxtext::SaveError}},
    {ZxPutCode::Duplicate, nullptr, {zxtext::Duplicate, ""}},
    {ZxPutCode::WriteFailed, zxtext::WriteError, {}},
    {ZxPutCode::TapHeaderTooLong, nullptr, zxmsg::TapHeaderTooLong},
    {ZxPutCode::No48kView, nullptr, zxmsg::No48kView},
    {ZxPutCode::Bad128kView, nullptr, zxmsg::Bad128kView},
};

// Stores the PC files of `pcPaths` in order on `side`; `naming` gives the
// prefixes and keeps the counters running. Each file is reported (its name
// without folder) as it starts. One result per entry that reached the
// catalogue, path its name without the padding blanks; one per file
// refused before that, path the PC file. A code file's start address is
// `codeStart` when given (the catalogue's param1), else the default.
std::vector<FileResult> putZxFiles(VandFileSystem& side, const std::vector<std::string>& pcPaths, TapNaming& naming,
                                   const TransferCallbacks& callbacks,
                                   std::optional<std::uint16_t> codeStart = std::nullopt);

// The window's box for a result (no text: none).
ZxRefusal zxPutBox(const FileResult& result);

}  // namespace df
