// Vand files written to the PC: TAP header and data blocks, a Z80 version 1
// snapshot from a snapshot file's processor-state block, and the PC file
// names they are written under.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "filesystems/vand/vand_catalogue.h"

namespace df {

// A header block (19 bytes: flag 0, type, 10 name bytes, length, param1,
// param2, checksum) and a data block (flag 0xFF, the `length` file bytes,
// checksum), each after its length word. `file` holds at least e.length bytes,
// and e.length is at most kMaxTapData.
std::vector<std::uint8_t> tapBlocks(const VandEntry& e, std::span<const std::uint8_t> file);

// The 30-byte Z80 version 1 header from the processor-state block at
// e.blockAddress in `memory` (49152 bytes from 16384); nothing when the
// block does not lie inside that memory.
std::optional<std::vector<std::uint8_t>> z80Header(const VandEntry& e, std::span<const std::uint8_t> memory);

// The PC file name of an entry: the 15 name bytes without trailing spaces
// (the first character stays), then `ext`. Made safe to create in the
// current folder: control characters, bytes of 0x7F and above and the
// characters Windows refuses in names (< > : " / \ | ? *) become "_", and a
// reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9) gets a "_" in
// front.
std::string pcFileName(const VandName& name, const std::string& ext);

// Whether Save sel. puts an entry on its TAP file: not with `bin`, and
// never a snapshot.
bool onTape(const VandEntry& e, bool bin);

// The PC file Save sel. makes of an entry's sectors: its .bin
// (`bin`), the .z80 of a snapshot, or else its TAP blocks, which go on the
// selection's one .tap named after its first entry (`tap`). None, and why,
// for a snapshot whose processor state lies outside the memory and for an
// entry longer than a tape block holds (its length word would wrap).
enum class ZxPcProblem { None, StateOutside, TooLongForTape };
struct ZxPcFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool tap = false;
    ZxPcProblem problem = ZxPcProblem::None;
};
ZxPcFile zxPcFile(const VandEntry& e, std::span<const std::uint8_t> sectors, bool bin);

}  // namespace df
