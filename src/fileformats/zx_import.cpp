#include "fileformats/zx_import.h"

#include <array>
#include <algorithm>

#include "util/bytes.h"
#include "util/text.h"

namespace df {

namespace {

// A name for a non-tape file: the ZX name of the file name, its first
// character taken from the file name's, then the name rules.
VandName fileEntryName(const std::string& fileName) {
    VandName n = zxName(fileName);
    if (!fileName.empty()) n[0] = static_cast<std::uint8_t>(fileName[0]);
    normaliseName(n);
    return n;
}

ZxImport refused(const ZxRefusal& r) { return {std::nullopt, r}; }

ZxImport made(VandEntry e, std::vector<std::uint8_t> data) { return {ZxItem{e, std::move(data)}, {}}; }

// The memory image of a snapshot with its processor-state block at B.
class SnapshotMemory {
public:
    explicit SnapshotMemory(std::vector<std::uint8_t>& m) : m_(m) {}
    void byte(unsigned addr, std::uint8_t v) {
        if (addr >= kZxMemoryStart && addr - kZxMemoryStart < m_.size()) m_[addr - kZxMemoryStart] = v;
    }
    // A register pair from two file bytes, low byte first.
    void pair(unsigned addr, std::uint8_t low, std::uint8_t high) {
        byte(addr, low);
        byte(addr + 1, high);
    }

private:
    std::vector<std::uint8_t>& m_;
};

// The registers of a snapshot, each pair low byte first.
struct SnapshotRegisters {
    std::array<std::uint8_t, 2> iy, ix, hl2, de2, bc2, hl, de, bc, af2, af;
    bool interrupts = false;
    std::uint8_t i = 0;
};

// The frame the loader restores from, below the snapshot's stack at b:
// "L:" at b - 2, then IY, IX, HL', DE', BC', HL, DE, BC, F' A', the
// interrupt flag, I and F A.
void putLoaderFrame(SnapshotMemory& m, unsigned b, const SnapshotRegisters& r) {
    m.pair(b - 2, 'L', ':');
    const std::array<std::uint8_t, 2>* pairs[] = {&r.iy, &r.ix, &r.hl2, &r.de2, &r.bc2, &r.hl, &r.de, &r.bc, &r.af2};
    for (std::size_t k = 0; k < std::size(pairs); ++k) m.pair(b + 2 * static_cast<unsigned>(k), (*pairs[k])[0], (*pairs[k])[1]);
    m.byte(b + 18, r.interrupts ? 0xFF : 0x00);
    m.byte(b + 19, r.i);
    m.pair(b + 20, r.af[0], r.af[1]);
}

VandEntry snapshotEntry(const std::string& fileName, unsigned blockAddress) {
    VandEntry e;
    e.type = 3;
    e.name = fileEntryName(fileName);
    e.length = static_cast<std::uint16_t>(kZxMemoryBytes);
    e.param1 = static_cast<std::uint16_t>(kZxMemoryStart);
    e.sectorCount = kVandSnapshotSectors;
    e.blockAddress = static_cast<std::uint16_t>(blockAddress);
    return e;
}

}  // namespace

ZxKind zxKindOf(const std::string& fileName) {
    if (fileName.empty()) return ZxKind::Skip;
    switch (upperAscii(fileName.back())) {
    case '0': return ZxKind::Z80;
    case 'A': return ZxKind::Sna;
    case 'N':
    case 'T': return ZxKind::Code;
    case 'P': return ZxKind::Tap;
    case 'R': return ZxKind::Scr;
    default: return ZxKind::Skip;
    }
}

std::string baseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

VandName zxName(const std::string& fileName) {
    const int n = static_cast<int>(std::min<std::size_t>(fileName.size(), kVandNameBytes)) - 4;
    return nameOf(n > 0 ? fileName.substr(0, static_cast<std::size_t>(n)) : std::string());
}

std::optional<ZxRefusal> sizeRefusal(ZxKind kind, std::uint64_t size) {
    switch (kind) {
    case ZxKind::Z80:
        if (size > kMaxZ80Bytes) return zxmsg::TooLongZ80;
        break;
    case ZxKind::Sna:
        if (size != kSnaBytes) return zxmsg::BadSna;
        break;
    case ZxKind::Code:
        if (size > kMaxCodeBytes) return zxmsg::TooLong;
        break;
    case ZxKind::Scr:
        if (size != kScrBytes) return zxmsg::BadScr;
        break;
    case ZxKind::Tap:
    case ZxKind::Skip: break;
    }
    return std::nullopt;
}

ZxImport importScr(const std::string& fileName, std::span<const std::uint8_t> file) {
    if (auto r = sizeRefusal(ZxKind::Scr, file.size())) return refused(*r);
    VandEntry e;
    e.type = 3;
    e.name = fileEntryName(fileName);
    e.length = static_cast<std::uint16_t>(kScrBytes);
    e.param1 = static_cast<std::uint16_t>(kZxMemoryStart);
    e.sectorCount = kVandScreenSectors;
    // 14 whole sectors: the screen and 256 zero bytes.
    std::vector<std::uint8_t> data(kVandScreenSectors * 512, 0);
    std::copy(file.begin(), file.end(), data.begin());
    return made(e, std::move(data));
}

ZxImport importCode(const std::string& fileName, std::span<const std::uint8_t> file) {
    if (auto r = sizeRefusal(ZxKind::Code, file.size())) return refused(*r);
    return made(codeEntry(fileEntryName(fileName), file.size()), {file.begin(), file.end()});
}

ZxImport importSna(const std::string& fileName, std::span<const std::uint8_t> file) {
    if (auto r = sizeRefusal(ZxKind::Sna, file.size())) return refused(*r);
    std::vector<std::uint8_t> memory(file.begin() + 27, file.end());
    const unsigned sp = le16(file, 23);
    // The block lies in RAM below SP, and the PC the file keeps at SP and
    // SP + 1 too: SP 0xFFFF would take its high byte from the ROM at 0.
    if (static_cast<int>(sp) - static_cast<int>(kZxMemoryStart) <= 23 || sp > 0xFFFE) return refused(zxmsg::SnaStack);
    const unsigned b = sp - 22;
    SnapshotMemory m(memory);
    putLoaderFrame(m, b,
                   {{file[15], file[16]}, {file[17], file[18]}, {file[1], file[2]}, {file[3], file[4]},
                    {file[5], file[6]}, {file[9], file[10]}, {file[11], file[12]}, {file[13], file[14]},
                    {file[7], file[8]}, {file[21], file[22]}, file[19] != 0, file[0]});
    // B + 22 and B + 23 already hold the top of the stack: the SNA's PC.
    return made(snapshotEntry(fileName, b), std::move(memory));
}

Unpacked unpackZ80(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    Unpacked u;
    while (u.made < out.size() && u.used < in.size()) {
        const std::uint8_t c = in[u.used];
        if (c == 0xED && u.used + 1 < in.size() && in[u.used + 1] == 0xED) {
            // An incomplete run at the end of the input is left unused.
            if (u.used + 3 >= in.size()) break;
            const std::size_t k = in[u.used + 2];
            const std::uint8_t v = in[u.used + 3];
            const std::size_t n = std::min(k, out.size() - u.made);
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(u.made), n, v);
            u.made += n;
            u.used += 4;
        } else {
            out[u.made++] = c;
            ++u.used;
        }
    }
    return u;
}

namespace {

// The pages of a version 2 or 3 file that make the memory from 16384, in
// address order.
using ViewPages = std::array<std::uint8_t, 3>;

// Hardware modes whose memory pages as a 128K Spectrum's (port 0x7FFD):
// version 2 numbers them 3 and 4; version 3 (extra header of 54 or 55
// bytes) 4 to 9 (128K, +3, Pentagon), 12 and 13 (+2, +2A).
bool pages128k(std::size_t extra, std::uint8_t mode) {
    if (extra == 23) return mode == 3 || mode == 4;
    return (mode >= 4 && mode <= 9) || mode == 12 || mode == 13;
}

// The pages of the 48K view by the hardware mode (byte 34): 8, 4 and 5 on a
// 48K machine; on a 128K one banks 5 and 2 (pages 8 and 5) and the bank of
// the 0x7FFD byte (byte 35), bank n being page n + 3. A Scorpion's 256K
// (mode 10 of version 3) has no such view, nor a +3 or +2A whose port
// 0x1FFD byte (byte 86, in a 55-byte extra header) pages RAM over the ROM.
std::optional<ViewPages> viewPages(std::span<const std::uint8_t> file, std::size_t extra, ZxRefusal& refusal) {
    const std::uint8_t mode = u8(file, 34);
    const bool plus3 = mode == 7 || mode == 8 || mode == 13;
    if ((extra != 23 && mode == 10) || (extra == 55 && plus3 && (u8(file, 86) & 1))) {
        refusal = zxmsg::No48kView;
        return std::nullopt;
    }
    if (!pages128k(extra, mode)) return ViewPages{8, 4, 5};
    return ViewPages{8, 5, static_cast<std::uint8_t>((u8(file, 35) & 7) + 3)};
}

// The memory blocks of a version 2 or 3 file from `pos`, each a length n, a
// page and n packed bytes, unpacked into the 16 KB parts whose page it is
// (a bank paged in at 49152 that is also bank 5 or 2 fills two). Other
// pages are skipped. False when a block does not unpack to 16 KB from
// exactly its bytes or a part stays empty.
bool unpackPages(std::span<const std::uint8_t> file, std::size_t pos, const ViewPages& pages,
                 std::vector<std::uint8_t>& memory) {
    unsigned loaded = 0;  // bit k: the part at 16384 + k * 16384
    // A block whose length and page pass the end ends the walk.
    while (pos + 3 <= file.size()) {
        const std::size_t n = le16(file, pos);
        const std::size_t start = pos + 3;
        for (std::size_t k = 0; k < pages.size(); ++k) {
            if (file[pos + 2] != pages[k]) continue;
            if (start + n > file.size()) return false;
            const Unpacked u = unpackZ80(file.subspan(start, n), std::span(memory).subspan(k * 16384, 16384));
            if (u.made != 16384 || u.used != n) return false;
            loaded |= 1u << k;
        }
        pos = start + n;
    }
    // Without all three parts of the 48 KB there is no snapshot to resume.
    return loaded == 7;
}

// Version 1: 48 KB from byte 30, packed when bit 5 of byte 12 is set
// (unpacking stops at 48 KB, before the end marker).
bool version1Memory(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& memory) {
    const auto body = file.subspan(30);
    if (file[12] & 0x20) return unpackZ80(body, memory).made == kZxMemoryBytes;
    if (body.size() < kZxMemoryBytes) return false;
    std::copy_n(body.begin(), kZxMemoryBytes, memory.begin());
    return true;
}

}  // namespace

std::optional<Z80Memory> z80Memory(std::span<const std::uint8_t> file, ZxRefusal& refusal) {
    Z80Memory z;
    z.memory.assign(kZxMemoryBytes, 0);
    refusal = zxmsg::BadZ80;
    if (file.size() < 30) return std::nullopt;
    if (const unsigned pc1 = le16(file, 6); pc1 != 0) {
        z.pc = pc1;
        return version1Memory(file, z.memory) ? std::optional(std::move(z)) : std::nullopt;
    }
    const std::size_t extra = u8(file, 30);
    if (extra != 23 && extra != 54 && extra != 55) {
        refusal = zxmsg::UnknownZ80;
        return std::nullopt;
    }
    z.pc = le16(file, 32);
    const std::optional<ViewPages> pages = viewPages(file, extra, refusal);
    if (!pages) return std::nullopt;
    if (unpackPages(file, 32 + extra, *pages, z.memory)) return z;
    if (*pages != ViewPages{8, 4, 5}) refusal = zxmsg::Bad128kView;
    return std::nullopt;
}

ZxImport importZ80(const std::string& fileName, std::span<const std::uint8_t> file) {
    if (auto r = sizeRefusal(ZxKind::Z80, file.size())) return refused(*r);
    ZxRefusal why;
    std::optional<Z80Memory> z = z80Memory(file, why);
    if (!z) return refused(why);
    const unsigned sp = le16(file, 8);
    if (static_cast<int>(sp) - static_cast<int>(kZxMemoryStart) <= 25) return refused(zxmsg::Z80Stack);
    const unsigned b = sp - 24;
    SnapshotMemory m(z->memory);
    // The Z80 header stores A before F.
    putLoaderFrame(m, b,
                   {{file[23], file[24]}, {file[25], file[26]}, {file[19], file[20]}, {file[17], file[18]},
                    {file[15], file[16]}, {file[4], file[5]}, {file[13], file[14]}, {file[2], file[3]},
                    {file[22], file[21]}, {file[1], file[0]}, file[27] != 0, file[10]});
    m.pair(b + 22, static_cast<std::uint8_t>(z->pc), static_cast<std::uint8_t>(z->pc >> 8));
    return made(snapshotEntry(fileName, b), std::move(z->memory));
}

namespace {

// prefix + counter in decimal + name, cut to 15, the name rules applied.
VandName counterName(const std::string& prefix, std::uint8_t counter, const VandName& name) {
    VandName n = nameOf(prefix + std::to_string(counter) + nameText(name));
    normaliseName(n);
    return n;
}

}  // namespace

std::optional<ZxRefusal> TapWalk::block(std::span<const std::uint8_t>& out) {
    if (pos_ + 2 > file_.size()) return zxmsg::FaultyTap;
    const std::size_t len = le16(file_, pos_);
    if (len == 0) return zxmsg::FaultyTap;
    if (len > kMaxTapBlock) return zxmsg::InvalidTap;
    if (pos_ + 2 + len > file_.size()) return zxmsg::FaultyTap;
    out = file_.subspan(pos_ + 2, len);
    pos_ += 2 + len;
    return std::nullopt;
}

ZxImport TapWalk::fail(const ZxRefusal& r) {
    stopped_ = true;
    return refused(r);
}

// A header block and the data block after it: the entry takes the header's
// type, name and words, the data its bytes without flag and checksum (and
// 0x80 after a program). A header whose length could not be saved again as
// one tape block (its flag and checksum counted) is refused.
ZxImport TapWalk::headerAndData(std::span<const std::uint8_t> b) {
    VandEntry e;
    e.type = b[1];
    std::copy_n(b.begin() + 2, 10, e.name.begin());
    std::fill(e.name.begin() + 10, e.name.end(), ' ');
    e.length = le16(b, 12);
    e.param1 = le16(b, 14);
    e.param2 = le16(b, 16);
    if (e.length > kMaxTapData) return fail(zxmsg::TapHeaderTooLong);
    e.sectorCount = static_cast<std::uint8_t>(sectorsFor(e.length));
    e.name[0] = firstCharacter(e.name[0]);
    normaliseName(e.name);
    std::span<const std::uint8_t> d;
    if (auto r = block(d)) return fail(*r);
    // A data block holds at least its flag and its checksum.
    if (d.size() < 2) return fail(zxmsg::FaultyTap);
    std::vector<std::uint8_t> data(d.begin() + 1, d.end() - 1);
    if (e.type == 0) data.push_back(0x80);
    return made(e, std::move(data));
}

// A block without a header, named with the headerless prefix and counter:
// a 19-byte one (whose flag is not 0) as its 17 bytes after the flag, at
// 32768; any other as its bytes between flag and checksum, at 16384.
ZxImport TapWalk::headerless(std::span<const std::uint8_t> b, TapNaming& naming) {
    if (b.size() < 2) return fail(zxmsg::FaultyTap);
    ++naming.headerlessCounter;
    VandEntry e;
    e.type = 3;
    e.name = counterName(naming.headerlessPrefix, naming.headerlessCounter, zxName_);
    const bool short19 = b.size() == 19;
    const std::span<const std::uint8_t> data = short19 ? b.subspan(1, 17) : b.subspan(1, b.size() - 2);
    e.length = static_cast<std::uint16_t>(data.size());
    e.param1 = static_cast<std::uint16_t>(short19 ? 32768 : kZxMemoryStart);
    e.sectorCount = static_cast<std::uint8_t>(sectorsFor(e.length));
    return made(e, {data.begin(), data.end()});
}

std::optional<ZxImport> TapWalk::next(TapNaming& naming) {
    if (stopped_ || pos_ >= file_.size()) return std::nullopt;
    std::span<const std::uint8_t> b;
    if (auto r = block(b)) return fail(*r);
    if (b.size() == 19 && b[0] == 0) return headerAndData(b);
    return headerless(b, naming);
}

void renameEntry(VandEntry& e, TapNaming& naming) {
    ++naming.renameCounter;
    e.name = counterName(naming.renamePrefix, naming.renameCounter, e.name);
}

std::string prefixOf(const std::string& text) { return text.substr(0, std::min<std::size_t>(2, text.size())); }

}  // namespace df
