// Arbitrary bytes as a Vand catalogue entry and its sectors, saved to the PC
// as Save sel. does: byte 0 bit 0 asks for .bin, bytes 1-32 are the entry's
// catalogue slot, the rest its sectors (zeros past the input's end; an entry
// whose sectors cannot hold it is passed over, as the file system does).
//
// Checks: the PC name is one a PC folder takes, with the right extension.
// .bin: the entry's bytes, read back whole by the code import. TAP: refused
// above 65533 bytes; else a header block and a data block, each length word
// right and each block's bytes XOR to 0; our tape walk reads it back as one
// entry with the same type, words and bytes (0x80 added after a program),
// the name as the name rules make it, and then the end of the tape, where
// the walk takes a block of that size. Z80: refused when the processor
// state lies outside the memory; else a 30-byte header and the 48 KB; when
// its PC is not 0 (which would mark a later version) it reads back as the
// same memory, and the import restores the same memory but for the loader
// frame's marker "L:" and its interrupt byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fileformats/zx_export.h"
#include "fileformats/zx_import.h"
#include "util/pc_names.h"

namespace {

using namespace df;
using Bytes = std::vector<std::uint8_t>;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

unsigned word(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// A block from `at`: its length word and bytes, which XOR to 0.
std::size_t checkedBlock(const Bytes& b, std::size_t at) {
    require(at + 2 <= b.size());
    const std::size_t len = word(b, at);
    require(at + 2 + len <= b.size());
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < len; ++i) x ^= b[at + 2 + i];
    require(x == 0);
    return at + 2 + len;
}

// The name rules: first character a letter or digit else '9'; bytes below
// 0x20 and from 0x80 '?'; the tape header's 10 characters padded with blanks.
VandName tapeName(const VandName& n) {
    VandName out;
    out.fill(' ');
    std::copy_n(n.begin(), 10, out.begin());
    const std::uint8_t c = out[0];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) out[0] = '9';
    for (std::uint8_t& b : out)
        if (b < 0x20 || b >= 0x80) b = '?';
    return out;
}

void checkBin(const VandEntry& e, const Bytes& sectors, const ZxPcFile& f) {
    require(endsWith(f.name, ".bin") && !f.tap && f.problem == ZxPcProblem::None);
    require(f.bytes == Bytes(sectors.begin(), sectors.begin() + e.length));
    const ZxImport back = importCode(f.name, f.bytes);
    require(back.item.has_value() == (e.length <= kMaxCodeBytes));
    if (back.item) require(back.item->data == f.bytes && back.item->entry.length == e.length);
}

void checkTap(const VandEntry& e, const Bytes& sectors, const ZxPcFile& f) {
    if (e.length > 65533) {
        require(f.problem == ZxPcProblem::TooLongForTape && f.bytes.empty());
        return;
    }
    require(endsWith(f.name, ".tap") && f.tap && f.problem == ZxPcProblem::None);
    require(f.bytes.size() == 2 + 19 + 2 + e.length + 2u && word(f.bytes, 0) == 19 && word(f.bytes, 21) == e.length + 2u);
    require(checkedBlock(f.bytes, checkedBlock(f.bytes, 0)) == f.bytes.size());
    TapNaming naming;
    TapWalk walk(f.name, f.bytes);
    const auto first = walk.next(naming);
    require(first.has_value());
    if (e.length + 2u > kMaxTapBlock) {
        require(!first->item && first->refusal == zxmsg::InvalidTap);
        return;
    }
    require(first->item.has_value());
    const VandEntry& got = first->item->entry;
    require(got.type == e.type && got.length == e.length && got.param1 == e.param1 && got.param2 == e.param2);
    require(got.name == tapeName(e.name));
    Bytes want(sectors.begin(), sectors.begin() + e.length);
    if (e.type == 0) want.push_back(0x80);
    require(first->item->data == want);
    require(!walk.next(naming).has_value());
}

void checkZ80(const VandEntry& e, const Bytes& sectors, const ZxPcFile& f) {
    const unsigned b = e.blockAddress;
    if (b < kZxMemoryStart || b + 24 > 0x10000) {
        require(f.problem == ZxPcProblem::StateOutside && f.bytes.empty());
        return;
    }
    require(endsWith(f.name, ".z80") && !f.tap && f.problem == ZxPcProblem::None);
    require(f.bytes.size() == 30 + kZxMemoryBytes && f.bytes[12] == 0x0E && word(f.bytes, 8) == ((b + 24) & 0xFFFF));
    const Bytes memory(sectors.begin(), sectors.begin() + kZxMemoryBytes);
    require(std::equal(memory.begin(), memory.end(), f.bytes.begin() + 30));
    const auto at = [&](unsigned addr) { return memory[addr - kZxMemoryStart]; };
    const unsigned pc = at(b + 22) | at(b + 23) << 8;
    if (pc == 0) return;
    ZxRefusal why;
    const auto z = z80Memory(f.bytes, why);
    require(z && z->memory == memory && z->pc == pc);
    const ZxImport back = importZ80(f.name, f.bytes);
    require(back.item.has_value() == (((b + 24) & 0xFFFF) > kZxMemoryStart + 25));
    if (!back.item) return;
    Bytes want = memory;
    want[b - 2 - kZxMemoryStart] = 'L';
    want[b - 1 - kZxMemoryStart] = ':';
    want[b + 18 - kZxMemoryStart] = (at(b + 18) & 0x04) ? 0xFF : 0x00;
    require(back.item->data == want && back.item->entry.blockAddress == b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 + kVandEntryBytes) return 0;
    const bool bin = data[0] & 1;
    const VandEntry e = VandEntry::fromBytes(std::span(data + 1, kVandEntryBytes));
    // What the file system reads for it: its sectors, when they hold it.
    const std::size_t held = std::size_t{e.sectorCount} * 512;
    const bool wholeMemory = !bin && e.isSnapshot();
    if (held < (wholeMemory ? kZxMemoryBytes : std::size_t{e.length})) return 0;
    Bytes sectors(data + 1 + kVandEntryBytes, data + std::min(size, 1 + kVandEntryBytes + held));
    sectors.resize(held, 0);

    const ZxPcFile f = zxPcFile(e, sectors, bin);
    if (f.problem == ZxPcProblem::None) require(pcNameAllowed(f.name));
    if (bin) checkBin(e, sectors, f);
    else if (!e.isSnapshot()) checkTap(e, sectors, f);
    else checkZ80(e, sectors, f);
    return 0;
}
