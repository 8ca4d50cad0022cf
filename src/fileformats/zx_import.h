// ZX Spectrum files from the PC made into Vand catalogue entries with their
// data: SCR screens, raw code, SNA and Z80 snapshots (48 KB memory from 16384
// up with the processor state written in below the stack) and TAP tapes,
// block by block. Pure functions over the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "filesystems/vand/vand_catalogue.h"

namespace df {

enum class ZxKind { Z80, Sna, Code, Tap, Scr, Skip };

// By the last character of the file name, upper-cased: 0 Z80, A SNA, N or T
// raw code, P TAP, R SCR; anything else is skipped.
ZxKind zxKindOf(const std::string& fileName);

// The file name (without folder) as a 15-character ZX name: its first
// min(length, 15) - 4 characters, padded with spaces.
VandName zxName(const std::string& fileName);

// The file name without its folder (after the last "\" or "/").
std::string baseName(const std::string& path);

// A refusal shown in a warning box: text and caption; `detail` says more
// for the command line (the box shows only its text and caption).
struct ZxRefusal {
    ZxRefusal() = default;
    ZxRefusal(std::string t, std::string c, std::string d = "")
        : text(std::move(t)), caption(std::move(c)), detail(std::move(d)) {}
    std::string text, caption;
    std::string detail;
    bool operator==(const ZxRefusal&) const = default;
};

// Texts of the refusals.
namespace zxmsg {
inline const ZxRefusal LoadError{"File load error!", "Problem"};
inline const ZxRefusal TooLong{"Too long file!", "Error"};
inline const ZxRefusal BadScr{"Incorrect SCR file!", "File format error"};
inline const ZxRefusal BadSna{"Incorrect SNA file!", "File format error"};
inline const ZxRefusal SnaStack{"Incorrect SNA file!", "Stack in ROM..."};
inline const ZxRefusal TooLongZ80{"Too long Z80 file!", "Error"};
inline const ZxRefusal UnknownZ80{"Incorrect/unknown Z80 file!", "Error"};
inline const ZxRefusal BadZ80{"Incorrect Z80 file!", "File format error"};
inline const ZxRefusal Z80Stack{"Incorrect Z80 file!", "Stack in ROM..."};
inline const ZxRefusal FaultyTap{"Faulty TAP file", "Problem"};
inline const ZxRefusal InvalidTap{"Invalid tape file!", "Save error"};
inline const ZxRefusal TapHeaderTooLong{"Invalid tape file!", "Save error",
                                        "a header's length leaves no room in a tape block for its data's flag and "
                                        "checksum (at most 65533 bytes)"};
inline const ZxRefusal No48kView{"Incorrect/unknown Z80 file!", "Error",
                                 "a snapshot of a machine whose memory paging has no 48K view"};
inline const ZxRefusal Bad128kView{"Incorrect Z80 file!", "File format error",
                                   "a 128K snapshot whose 48K view (banks 5 and 2 and the bank paged in at 0xC000) "
                                   "is missing or does not unpack to 16 KB a bank"};
}  // namespace zxmsg

// Size limits of the kinds.
constexpr std::size_t kScrBytes = 6912;
constexpr std::size_t kSnaBytes = 49179;
constexpr std::size_t kMaxZ80Bytes = 49200;
constexpr std::size_t kMaxCodeBytes = 49152;
constexpr std::size_t kMaxTapBlock = 49154;
// The most data bytes a tape block holds: its length word counts its flag
// and its checksum too.
constexpr std::size_t kMaxTapData = 0xFFFF - 2;

// One entry to store and its data (at least its sectors' worth is not
// needed: storeFile pads with zeros).
struct ZxItem {
    VandEntry entry;
    std::vector<std::uint8_t> data;
};

struct ZxImport {
    std::optional<ZxItem> item;  // set when the file makes an entry
    ZxRefusal refusal;           // otherwise why not
};

// The size check of a kind before its file is read; nothing when it passes.
std::optional<ZxRefusal> sizeRefusal(ZxKind kind, std::uint64_t size);

// The non-tape kinds, from the whole file (`fileName` without folder names
// the entry).
ZxImport importScr(const std::string& fileName, std::span<const std::uint8_t> file);
ZxImport importCode(const std::string& fileName, std::span<const std::uint8_t> file);
ZxImport importSna(const std::string& fileName, std::span<const std::uint8_t> file);
ZxImport importZ80(const std::string& fileName, std::span<const std::uint8_t> file);

// Z80 unpacking: ED ED k v stands for k copies of v, any other byte for
// itself. Stops when `out` is full or `in` is used up; a run that passes the
// end of `out` is cut there. `used`: packed bytes taken, `made`: bytes made.
struct Unpacked {
    std::size_t used = 0, made = 0;
};
Unpacked unpackZ80(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

// The 48 KB memory of a Z80 file and the processor state in its header, or
// the refusal. A 128K snapshot (version 2 or 3, a 128K machine's hardware
// mode) gives its 48K view: bank 5 at 16384, bank 2 at 32768 and the bank
// that its port 0x7FFD byte pages in at 49152. Shared by the import and the
// tests.
struct Z80Memory {
    std::vector<std::uint8_t> memory;  // 49152 bytes from 16384
    unsigned pc = 0;
};
std::optional<Z80Memory> z80Memory(std::span<const std::uint8_t> file, ZxRefusal& refusal);

// The counters and prefixes that name tape blocks; the counters run on
// through the whole program run (8-bit, raised before each use).
struct TapNaming {
    std::string headerlessPrefix = "hl";
    std::string renamePrefix = "re";
    std::uint8_t headerlessCounter = 0;
    std::uint8_t renameCounter = 0;
};

// A walk through a TAP file, one entry at a time.
class TapWalk {
public:
    TapWalk(const std::string& fileName, std::span<const std::uint8_t> file) : zxName_(zxName(fileName)), file_(file) {}
    // The next entry, a refusal (the rest of the file is dropped), or nothing
    // at the end of the file.
    std::optional<ZxImport> next(TapNaming& naming);

private:
    // The next block (its length word's bytes), or why not.
    std::optional<ZxRefusal> block(std::span<const std::uint8_t>& out);
    ZxImport fail(const ZxRefusal& r);
    ZxImport headerAndData(std::span<const std::uint8_t> header);
    ZxImport headerless(std::span<const std::uint8_t> b, TapNaming& naming);

    VandName zxName_;
    std::span<const std::uint8_t> file_;
    std::size_t pos_ = 0;
    bool stopped_ = false;
};

// The entry renamed after a duplicate: renamePrefix + the raised counter in
// decimal + its own name, cut to 15, the name rules applied again.
void renameEntry(VandEntry& e, TapNaming& naming);

// The first two characters of an edit's text.
std::string prefixOf(const std::string& text);

}  // namespace df
