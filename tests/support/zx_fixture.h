// Fixtures of the ZX transfer tests, laid by hand from the published
// layouts: Vand images (header word, 32-byte slots), SNA and Z80 snapshot
// files, TAP blocks. Written here, not with the program's own writers, so
// that readers and writers are checked against an independent source.
#pragma once

#include <filesystem>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "disk/disk_access.h"
#include "support/disks.h"
#include "support/fakes.h"

namespace df::test {

constexpr std::size_t kVandImageBytes = 1600 * 512;

inline void le16Put(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The byte offset of side sector n of `side` in a raw Vand image.
inline std::size_t sideOffset(int side, int n) { return mgtByteOffset(side * 800 + n); }

// A raw 800 KB Vand image: both sides' headers with their next free sector,
// empty catalogues, and a data area of bytes that tell sectors apart.
inline Bytes vandImage(int nextFreeA = 10, int nextFreeB = 10) {
    Bytes img = rawDisk({10, 80, 2}, 11);
    for (int side = 0; side < 2; ++side)
        for (int n = 0; n < 10; ++n) std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(sideOffset(side, n)), 512, 0);
    le16Put(img, sideOffset(0, 0), static_cast<unsigned>(nextFreeA));
    le16Put(img, sideOffset(1, 0), static_cast<unsigned>(nextFreeB));
    std::memcpy(&img[sideOffset(0, 0) + 2], "VANDDISK", 8);
    std::memcpy(&img[sideOffset(1, 0) + 2], "VANDDISK", 8);
    return img;
}

// `count` sectors of a side from side sector `first`.
inline Bytes sideSectors(const Bytes& img, int side, int first, int count) {
    Bytes out;
    for (int n = first; n < first + count; ++n) {
        const std::size_t at = sideOffset(side, n);
        out.insert(out.end(), img.begin() + static_cast<std::ptrdiff_t>(at),
                   img.begin() + static_cast<std::ptrdiff_t>(at + 512));
    }
    return out;
}

inline void putSideSectors(Bytes& img, int side, int first, const Bytes& data) {
    for (std::size_t k = 0; k < data.size(); k += 512) {
        const std::size_t at = sideOffset(side, first + static_cast<int>(k / 512));
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(k), std::min<std::size_t>(512, data.size() - k),
                    img.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

using SlotBytes = std::array<std::uint8_t, 32>;

// A catalogue slot as it stands on the disk.
inline SlotBytes vandSlot(std::uint8_t type, const std::string& name, unsigned length, unsigned param1,
                          unsigned param2, unsigned first, unsigned count, unsigned block = 0) {
    SlotBytes s{};
    s[0] = type;
    std::string n = name;
    n.resize(15, ' ');
    std::memcpy(&s[1], n.data(), 15);
    s[16] = length & 0xFF, s[17] = (length >> 8) & 0xFF;
    s[18] = param1 & 0xFF, s[19] = (param1 >> 8) & 0xFF;
    s[20] = param2 & 0xFF, s[21] = (param2 >> 8) & 0xFF;
    s[22] = first & 0xFF, s[23] = (first >> 8) & 0xFF;
    s[24] = static_cast<std::uint8_t>(count);
    s[25] = block & 0xFF, s[26] = (block >> 8) & 0xFF;
    return s;
}

inline std::size_t slotOffsetIn(int side, int slot) {
    const std::size_t p = 512 + 32 * static_cast<std::size_t>(slot);
    return sideOffset(side, static_cast<int>(p / 512)) + p % 512;
}

inline void putSlot(Bytes& img, int side, int slot, const SlotBytes& s) {
    std::copy(s.begin(), s.end(), img.begin() + static_cast<std::ptrdiff_t>(slotOffsetIn(side, slot)));
}

inline SlotBytes slotAt(const Bytes& img, int side, int slot) {
    SlotBytes s{};
    std::copy_n(img.begin() + static_cast<std::ptrdiff_t>(slotOffsetIn(side, slot)), 32, s.begin());
    return s;
}

inline unsigned nextFreeOf(const Bytes& img, int side) {
    const std::size_t at = sideOffset(side, 0);
    return img[at] | img[at + 1] << 8;
}

// Z80 registers as a snapshot file holds them.
struct ZxRegs {
    std::uint8_t a = 0x12, f = 0x34, b = 0x56, c = 0x78, d = 0x9A, e = 0xBC, h = 0xDE, l = 0xF0;
    std::uint8_t a2 = 0x11, f2 = 0x22, b2 = 0x33, c2 = 0x44, d2 = 0x55, e2 = 0x66, h2 = 0x77, l2 = 0x88;
    unsigned ix = 0xA1B2, iy = 0xC3D4, sp = 0xFF00, pc = 0x8123;
    std::uint8_t i = 0x3F, r = 0x05, iff = 1, im = 1, border = 7;
};

// A 48K SNA file: 27-byte header, then memory 16384 to 65535. The PC is
// pushed on the stack below `r.sp`, as SNA files keep it.
inline Bytes snaFile(const ZxRegs& r, Bytes memory) {
    Bytes h(27, 0);
    h[0] = r.i;
    h[1] = r.l2, h[2] = r.h2, h[3] = r.e2, h[4] = r.d2, h[5] = r.c2, h[6] = r.b2, h[7] = r.f2, h[8] = r.a2;
    h[9] = r.l, h[10] = r.h, h[11] = r.e, h[12] = r.d, h[13] = r.c, h[14] = r.b;
    h[15] = r.iy & 0xFF, h[16] = r.iy >> 8, h[17] = r.ix & 0xFF, h[18] = r.ix >> 8;
    h[19] = r.iff ? 0x04 : 0x00;
    h[20] = r.r;
    h[21] = r.f, h[22] = r.a;
    const unsigned sp = r.sp - 2;
    h[23] = sp & 0xFF, h[24] = (sp >> 8) & 0xFF;
    h[25] = r.im;
    h[26] = r.border;
    memory.resize(49152);
    if (sp >= 16384 && sp + 1 <= 65535) {
        memory[sp - 16384] = r.pc & 0xFF;
        memory[sp + 1 - 16384] = r.pc >> 8;
    }
    h.insert(h.end(), memory.begin(), memory.end());
    return h;
}

// Z80 packing as the format describes it: runs of five or more equal bytes,
// and of two or more 0xED bytes, become ED ED count value; a single 0xED is
// followed by one literal byte.
inline Bytes z80Pack(const Bytes& in) {
    Bytes out;
    std::size_t i = 0;
    while (i < in.size()) {
        const std::uint8_t v = in[i];
        std::size_t r = 1;
        while (i + r < in.size() && in[i + r] == v && r < 255) ++r;
        if (r >= 5 || (v == 0xED && r >= 2)) {
            out.insert(out.end(), {0xED, 0xED, static_cast<std::uint8_t>(r), v});
            i += r;
        } else if (v == 0xED) {
            out.push_back(0xED);
            ++i;
            if (i < in.size()) out.push_back(in[i++]);
        } else {
            out.push_back(v);
            ++i;
        }
    }
    return out;
}

// The 30-byte Z80 header of `r`; `pcField` goes into bytes 6-7 (0 for
// versions 2 and 3).
inline Bytes z80BaseHeader(const ZxRegs& r, unsigned pcField, bool compressed) {
    Bytes h(30, 0);
    h[0] = r.a, h[1] = r.f, h[2] = r.c, h[3] = r.b, h[4] = r.l, h[5] = r.h;
    h[6] = pcField & 0xFF, h[7] = pcField >> 8;
    h[8] = r.sp & 0xFF, h[9] = r.sp >> 8;
    h[10] = r.i, h[11] = r.r & 0x7F;
    h[12] = static_cast<std::uint8_t>((r.r >> 7) | (r.border << 1) | (compressed ? 0x20 : 0));
    h[13] = r.e, h[14] = r.d, h[15] = r.c2, h[16] = r.b2, h[17] = r.e2, h[18] = r.d2, h[19] = r.l2, h[20] = r.h2;
    h[21] = r.a2, h[22] = r.f2;
    h[23] = r.iy & 0xFF, h[24] = r.iy >> 8, h[25] = r.ix & 0xFF, h[26] = r.ix >> 8;
    h[27] = r.iff, h[28] = r.iff, h[29] = r.im;
    return h;
}

inline Bytes z80V1(const ZxRegs& r, const Bytes& memory, bool compressed) {
    Bytes f = z80BaseHeader(r, r.pc, compressed);
    if (compressed) {
        const Bytes p = z80Pack(memory);
        f.insert(f.end(), p.begin(), p.end());
        f.insert(f.end(), {0x00, 0xED, 0xED, 0x00});
    } else {
        f.insert(f.end(), memory.begin(), memory.end());
    }
    return f;
}

// One memory block of a version 2 / 3 file; `raw` stores it unpacked with
// the length 0xFFFF.
inline Bytes z80Block(std::uint8_t page, const Bytes& bytes16k, bool raw = false) {
    const Bytes body = raw ? bytes16k : z80Pack(bytes16k);
    Bytes b;
    const unsigned n = raw ? 0xFFFF : static_cast<unsigned>(body.size());
    b.push_back(n & 0xFF);
    b.push_back(n >> 8);
    b.push_back(page);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A version 2 (extra header 23) or 3 (54) file with pages 8, 4, 5.
inline Bytes z80V23(const ZxRegs& r, const Bytes& memory, int extra) {
    Bytes f = z80BaseHeader(r, 0, false);
    Bytes x(2 + static_cast<std::size_t>(extra), 0);
    x[0] = static_cast<std::uint8_t>(extra);
    x[2] = r.pc & 0xFF, x[3] = r.pc >> 8;
    f.insert(f.end(), x.begin(), x.end());
    const std::uint8_t pages[] = {8, 4, 5};
    for (int k = 0; k < 3; ++k) {
        const Bytes part(memory.begin() + k * 16384, memory.begin() + (k + 1) * 16384);
        const Bytes blk = z80Block(pages[k], part);
        f.insert(f.end(), blk.begin(), blk.end());
    }
    return f;
}

// A TAP block: its length word and its bytes.
inline Bytes tapBlock(const Bytes& content) {
    Bytes b{static_cast<std::uint8_t>(content.size()), static_cast<std::uint8_t>(content.size() >> 8)};
    b.insert(b.end(), content.begin(), content.end());
    return b;
}

inline std::uint8_t xorOf(const Bytes& b) {
    std::uint8_t x = 0;
    for (std::uint8_t c : b) x ^= c;
    return x;
}

// A standard header block's 19 bytes (flag 0, ..., checksum).
inline Bytes tapHeaderBytes(std::uint8_t type, const std::string& name10, unsigned length, unsigned p1, unsigned p2) {
    Bytes h{0x00, type};
    std::string n = name10;
    n.resize(10, ' ');
    h.insert(h.end(), n.begin(), n.end());
    for (unsigned w : {length, p1, p2}) {
        h.push_back(w & 0xFF);
        h.push_back((w >> 8) & 0xFF);
    }
    h.push_back(xorOf(h));
    return h;
}

// A data block's bytes: flag 0xFF, the data, the checksum.
inline Bytes tapDataBytes(const Bytes& data) {
    Bytes d{0xFF};
    d.insert(d.end(), data.begin(), data.end());
    d.push_back(xorOf(d));
    return d;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Memory that packs and tells addresses apart: runs, 0xED pairs, noise.
inline Bytes zxMemoryPattern(std::uint32_t seed) {
    Bytes m = randomBytes(49152, seed);
    std::fill_n(m.begin() + 100, 300, 0x00);
    std::fill_n(m.begin() + 20000, 7, 0xED);
    m[30000] = 0xED;
    std::fill_n(m.begin() + 30001, 6, 0x44);
    std::fill_n(m.begin() + 40000, 1000, 0xAA);
    return m;
}

// A disk that fails chosen MGT writes (counted from 0) and records the rest.
class FlakyDisk : public MemoryDisk {
public:
    using MemoryDisk::MemoryDisk;
    std::function<bool(int call, int first, int count)> failWrite;
    std::vector<std::pair<int, int>> writes;  // (first, count) of writes that went through
    bool writeMgt(int first, int count, const std::uint8_t* b) override {
        const int call = calls_++;
        if (failWrite && failWrite(call, first, count)) return false;
        writes.emplace_back(first, count);
        return MemoryDisk::writeMgt(first, count, b);
    }

private:
    int calls_ = 0;
};

// Side A: GAME (code, 700 bytes in sectors 10-11), prog (a program of 20
// bytes in 12), snap (a snapshot in 13-108 with its processor-state block
// below 0xFF00); side B: bside (5 bytes in 10). Next free: 109 and 11.
struct VandSample {
    Bytes img = vandImage(10 + 2 + 1 + 96, 11);
    Bytes game = randomBytes(700, 1), prog = randomBytes(20, 2), snap = zxMemoryPattern(3), bside = {9, 8, 7, 6, 5};
    VandSample() {
        putSlot(img, 0, 0, vandSlot(3, "GAME", 700, 32768, 0, 10, 2));
        putSlot(img, 0, 1, vandSlot(0, "prog", 20, 10, 20, 12, 1));
        putSlot(img, 0, 2, vandSlot(3, "snap", 49152, 16384, 0, 13, 96, 0xFF00 - 24));
        putSlot(img, 1, 0, vandSlot(3, "bside", 5, 25000, 0, 10, 1));
        const unsigned b = 0xFF00 - 24;
        const std::uint8_t block[] = {'L', ':', 0xD4, 0xC3, 0xB2, 0xA1, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0xF0,
                                      0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x22, 0x11, 0x00, 0x3F, 0x34, 0x12, 0x23, 0x81};
        std::copy(std::begin(block), std::end(block), snap.begin() + (b - 2 - 16384));
        putSideSectors(img, 0, 10, game);
        putSideSectors(img, 0, 12, prog);
        putSideSectors(img, 0, 13, snap);
        putSideSectors(img, 1, 10, bside);
    }
};

// The process's current folder for one test: Save sel. writes there.
class InFolder {
public:
    explicit InFolder(const std::string& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InFolder() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

}  // namespace df::test
