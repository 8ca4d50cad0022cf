/*
 * Turns Vand catalogue entries into PC files. zxPcFile picks the form: the raw bytes for bin, a
 * TAP header and data block pair from tapBlocks, or a Z80 snapshot. For the snapshot, z80Header
 * rebuilds the 30-byte header from the processor-state frame inside the 48 KB memory image, and
 * that memory follows it. pcFileName names each result from the entry's 15 name bytes. The frame
 * offsets read here match what putLoaderFrame writes: IY at B, the other pairs up to F A at B +
 * 20, and the PC at B + 22.
 */
#include "fileformats/zx_export.h"

#include <algorithm>

#include "fileformats/zx_import.h"
#include "util/bytes.h"
#include "util/pc_names.h"

namespace df {

std::vector<std::uint8_t> tapBlocks(const VandEntry& e, std::span<const std::uint8_t> file) {
    std::vector<std::uint8_t> out;
    // 19 counts the header block from flag to checksum: 1 + 1 + 10 + 6 + 1 bytes.
    putLe16(out, 19);
    const std::size_t header = out.size();
    out.push_back(0x00);
    out.push_back(e.type);
    for (std::size_t i = 0; i < 10; ++i) out.push_back(e.name[i]);  // a tape name has 10 of the 15
    putLe16(out, e.length);
    putLe16(out, e.param1);
    putLe16(out, e.param2);
    // The checksum XORs every header byte from the flag on, leaving out the length word.
    std::uint8_t x = 0;
    for (std::size_t i = header; i < out.size(); ++i) x ^= out[i];
    out.push_back(x);

    // The length word adds the flag and checksum to the file bytes.
    putLe16(out, e.length + 2u);
    out.push_back(0xFF);
    // Starting from 0xFF folds the flag into the data checksum.
    x = 0xFF;
    for (std::size_t i = 0; i < e.length; ++i) {
        // Bytes past the end of file are written as zeros, so the block always carries e.length
        // data bytes.
        const std::uint8_t c = i < file.size() ? file[i] : 0;
        out.push_back(c);
        x ^= c;
    }
    out.push_back(x);
    return out;
}

std::optional<std::vector<std::uint8_t>> z80Header(const VandEntry& e, std::span<const std::uint8_t> memory) {
    const unsigned b = e.blockAddress;
    // The 24 frame bytes at offsets 0 to 23 must lie inside memory; with 49152 bytes from 16384,
    // the highest block address is 65512.
    if (b < kZxMemoryStart || b + 24 - kZxMemoryStart > memory.size()) return std::nullopt;
    auto at = [&](unsigned off) { return memory[b + off - kZxMemoryStart]; };
    // SP stands where the stack is once the 24-byte frame is popped; the mask wraps 65512 + 24 to
    // 0.
    const unsigned sp = (b + 24) & 0xFFFF;
    // The frame's flag byte is 0xFF or 0x00 as putLoaderFrame writes it, so bit 2 decides IFF1.
    const std::uint8_t iff = at(18);
    const std::uint8_t i = at(19);
    return std::vector<std::uint8_t>{
        at(21), at(20),                                            // A, F
        at(14), at(15),                                            // C, B
        at(10), at(11),                                            // L, H
        at(22), at(23),                                            // PC
        static_cast<std::uint8_t>(sp), static_cast<std::uint8_t>(sp >> 8),
        i,                                                         // I
        0x37,                                                      // R
        0x0E,                                                      // border 7, not compressed
        at(12), at(13),                                            // E, D
        at(8), at(9),                                              // C', B'
        at(6), at(7),                                              // E', D'
        at(4), at(5),                                              // L', H'
        at(17), at(16),                                            // A', F'
        at(0), at(1),                                              // IY
        at(2), at(3),                                              // IX
        static_cast<std::uint8_t>((iff & 0x04) ? 0xFF : 0x00),     // IFF1
        iff,                                                       // IFF2
        static_cast<std::uint8_t>(i == 0x3F ? 1 : 2),              // interrupt mode
    };
}

std::string pcFileName(const VandName& name, const std::string& ext) {
    std::size_t n = name.size();
    while (n > 1 && name[n - 1] == ' ') --n;
    std::string base;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint8_t c = name[k];
        // Bytes of 0x80 and above have no one character on the PC.
        base.push_back(c < 0x80 && pcNameCharAllowed(c) ? static_cast<char>(c) : '_');
    }
    // The check runs after substitution, so it tests the name that will actually be created.
    if (reservedDeviceName(base)) base.insert(base.begin(), '_');
    return base + ext;
}

bool onTape(const VandEntry& e, bool bin) { return !bin && !e.isSnapshot(); }

ZxPcFile zxPcFile(const VandEntry& e, std::span<const std::uint8_t> sectors, bool bin) {
    // bin is tested first, so a snapshot saved with bin becomes a plain .bin; sectors must hold at
    // least e.length bytes.
    if (bin) return {pcFileName(e.name, ".bin"), {sectors.begin(), sectors.begin() + e.length}};
    if (onTape(e, bin)) {
        // The length is checked before any block is built; the refusal carries no name and no
        // bytes.
        if (e.length > kMaxTapData) return {"", {}, true, ZxPcProblem::TooLongForTape};
        return {pcFileName(e.name, ".tap"), tapBlocks(e, sectors), true};
    }
    // sectors must hold at least the 48 KB memory; the result is the 30-byte header followed by
    // that memory, 49182 bytes in all.
    const std::span<const std::uint8_t> memory = sectors.first(kZxMemoryBytes);
    auto header = z80Header(e, memory);
    if (!header) return {"", {}, false, ZxPcProblem::StateOutside};
    header->insert(header->end(), memory.begin(), memory.end());
    return {pcFileName(e.name, ".z80"), std::move(*header)};
}

}  // namespace df
