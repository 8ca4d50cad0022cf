// Arbitrary bytes as a ZX file for PC > Vand: the first byte picks the kind
// (SCR, raw code, SNA, Z80, TAP, or the Z80 unpacker alone), the rest is the
// file. Nothing may read or write outside a buffer; a snapshot is always the
// 48 KB memory, an entry's data never needs more than its sectors, and a
// tape walk ends.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fileformats/zx_import.h"

namespace {

void require(bool ok) {
    if (!ok) __builtin_trap();
}

void check(const df::ZxImport& z) {
    if (!z.item) {
        require(!z.refusal.text.empty() && !z.refusal.caption.empty());
        return;
    }
    const df::VandEntry& e = z.item->entry;
    require(e.name[0] != 0);
    for (std::uint8_t c : e.name) require(c >= 0x20 && c < 0x80);
    if (e.isSnapshot()) {
        require(z.item->data.size() == df::kZxMemoryBytes && e.sectorCount == df::kVandSnapshotSectors);
        // The block and the stack top above it lie in the memory.
        require(e.blockAddress >= df::kZxMemoryStart + 2 && e.blockAddress + 22u <= 65535u);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    switch (data[0] % 6) {
    case 0: check(df::importScr("f.scr", file)); break;
    case 1: check(df::importCode("f.bin", file)); break;
    case 2: check(df::importSna("f.sna", file)); break;
    case 3: check(df::importZ80("f.z80", file)); break;
    case 4: {
        df::TapNaming naming;
        df::TapWalk walk("f.tap", file);
        std::size_t steps = 0;
        while (auto step = walk.next(naming)) {
            check(*step);
            if (step->item) {
                df::VandEntry e = step->item->entry;
                // A tape entry's data: at most its block, and a program's 0x80.
                require(step->item->data.size() <= df::kMaxTapBlock + 1);
                df::renameEntry(e, naming);
            }
            require(++steps <= size);
        }
        break;
    }
    default: {
        std::vector<std::uint8_t> out(data[0] * 97u + 1, 0);
        const df::Unpacked u = df::unpackZ80(file, out);
        require(u.made <= out.size() && u.used <= file.size());
        break;
    }
    }
    return 0;
}
