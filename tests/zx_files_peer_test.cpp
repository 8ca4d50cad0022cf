// ZX files made by other tools: 128K snapshots that Fuse's snapconv turns
// into Z80 files, tape blocks at the edge of a length word (checked with
// tzxlist), and the stack of an SNA at the edges of RAM, where import and
// export must agree.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fileformats/zx_export.h"
#include "fileformats/zx_import.h"
#include "support/fakes.h"
#include "support/zx_fixture.h"

namespace df {
namespace {

using test::Bytes;
using test::vandSlot;

VandEntry entryOf(const test::SlotBytes& s) { return VandEntry::fromBytes(s); }

// Bank n of a 128K machine: banks 5, 2 and 0 to 7 of a test each hold
// their own bytes, so that a wrong bank shows. Mostly a fill of the bank's
// own byte, with some noise, so that the Z80 file stays small.
Bytes bank(int n) {
    Bytes b(16384, static_cast<std::uint8_t>(0x11 * n + 1));
    const Bytes noise = test::randomBytes(1500, 100 + static_cast<std::uint32_t>(n));
    std::copy(noise.begin(), noise.end(), b.begin() + 2000 + 500 * n);
    return b;
}


// A 128K SNA file by its published layout: the 27-byte header (SP not
// lowered: the PC is kept after the 48K), banks 5, 2 and the paged one, the
// PC, the 0x7FFD byte, the TR-DOS byte, then the other banks in order
// (bank 5 or 2 paged at 0xC000 comes twice).
Bytes sna128(const test::ZxRegs& r, std::uint8_t port7ffd) {
    Bytes head = test::snaFile(r, {});
    head.resize(27);
    head[23] = r.sp & 0xFF, head[24] = (r.sp >> 8) & 0xFF;
    const int paged = port7ffd & 7;
    Bytes f = test::concat({head, bank(5), bank(2), bank(paged)});
    f.insert(f.end(), {static_cast<std::uint8_t>(r.pc), static_cast<std::uint8_t>(r.pc >> 8), port7ffd, 0});
    for (int n = 0; n < 8; ++n)
        if (n != 5 && n != 2 && n != paged) f = test::concat({f, bank(n)});
    return f;
}

// The Z80 file snapconv makes of sna128(r, port); empty when it fails.
Bytes snapconv128(const test::ZxRegs& r, std::uint8_t port7ffd) {
    test::TempDir dir;
    test::writeFile(dir.file("in.sna"), sna128(r, port7ffd));
    if (test::run("snapconv " + dir.file("in.sna") + " " + dir.file("out.z80") + " 2>/dev/null") != 0) return {};
    return test::readFile(dir.file("out.z80"));
}

TEST(ZxFilesPeer, Snapconv128kZ80FilesGiveTheir48kView) {
    ASSERT_TRUE(test::haveTool("snapconv")) << "snapconv (fuse-emulator-utils) is needed";
    test::ZxRegs r;
    r.sp = 0xE000;
    r.pc = 0x9ABC;
    // The port byte: the 48K ROM (bit 4) with banks 0, 3, 7; bank 2 and 5
    // paged twice; bank 6 with the 128K ROM and the shadow screen.
    const std::uint8_t ports[] = {0x10, 0x13, 0x17, 0x12, 0x15, 0x0E};
    for (const std::uint8_t port : ports) {
        SCOPED_TRACE(port);
        const Bytes z80 = snapconv128(r, port);
        ASSERT_FALSE(z80.empty());
        ASSERT_LE(z80.size(), 49200u);
        const Bytes view = test::concat({bank(5), bank(2), bank(port & 7)});
        ZxRefusal why;
        const std::optional<Z80Memory> m = z80Memory(z80, why);
        ASSERT_TRUE(m) << why.text << " " << why.detail;
        EXPECT_TRUE(m->memory == view);
        EXPECT_EQ(m->pc, 0x9ABCu);
        // Stored as the 48K SNA of that view and registers would be.
        const ZxImport fromZ80 = importZ80("game.z80", z80);
        const ZxImport fromSna = importSna("game.sna", test::snaFile(r, view));
        ASSERT_TRUE(fromZ80.item && fromSna.item);
        EXPECT_EQ(fromZ80.item->entry, fromSna.item->entry);
        EXPECT_TRUE(fromZ80.item->data == fromSna.item->data);
    }
}

// The pages of a version 3 file: where each block starts.
std::vector<std::size_t> blockStarts(const Bytes& z80) {
    std::vector<std::size_t> at;
    for (std::size_t pos = 32 + z80[30]; pos + 3 <= z80.size(); pos += 3 + (z80[pos] | z80[pos + 1] << 8))
        at.push_back(pos);
    return at;
}

TEST(ZxFilesPeer, A128kZ80FileWithoutItsViewIsRefusedSayingWhy) {
    ASSERT_TRUE(test::haveTool("snapconv")) << "snapconv (fuse-emulator-utils) is needed";
    test::ZxRegs r;
    r.sp = 0xE000;
    const Bytes z80 = snapconv128(r, 0x13);
    ASSERT_FALSE(z80.empty());
    // Without the block of page 6 (bank 3, paged in at 0xC000).
    Bytes noBank3;
    for (const std::size_t at : blockStarts(z80)) {
        if (noBank3.empty()) noBank3.assign(z80.begin(), z80.begin() + static_cast<std::ptrdiff_t>(at));
        const std::size_t n = z80[at] | z80[at + 1] << 8;
        if (z80[at + 2] != 6)
            noBank3.insert(noBank3.end(), z80.begin() + static_cast<std::ptrdiff_t>(at),
                           z80.begin() + static_cast<std::ptrdiff_t>(at + 3 + n));
    }
    ASSERT_LT(noBank3.size(), z80.size());
    Bytes scorpion = z80;
    scorpion[34] = 10;
    Bytes plus3AllRam = z80;
    plus3AllRam[34] = 7;
    plus3AllRam[86] = 0x01;
    Bytes plus3 = z80;
    plus3[34] = 7;
    plus3[86] = 0x04;
    const std::string viewDetail =
        "a 128K snapshot whose 48K view (banks 5 and 2 and the bank paged in at 0xC000) is missing or does not "
        "unpack to 16 KB a bank";
    const std::string pagingDetail = "a snapshot of a machine whose memory paging has no 48K view";
    struct Case {
        const char* what;
        Bytes file;
        ZxRefusal refusal;
    };
    const Case cases[] = {
        {"bank 3 missing", noBank3, {"Incorrect Z80 file!", "File format error", viewDetail}},
        {"Scorpion 256K", scorpion, {"Incorrect/unknown Z80 file!", "Error", pagingDetail}},
        {"+3 with RAM over the ROM", plus3AllRam, {"Incorrect/unknown Z80 file!", "Error", pagingDetail}},
        {"+3 with its usual paging", plus3, {}},
    };
    for (const Case& c : cases) {
        const ZxImport z = importZ80("x.z80", c.file);
        EXPECT_EQ(z.item.has_value(), c.refusal.text.empty()) << c.what;
        EXPECT_EQ(z.refusal, c.refusal) << c.what;
    }
}

std::string readText(const std::string& path) {
    const Bytes b = test::readFile(path);
    return {b.begin(), b.end()};
}

// Entries at the edge of a tape block's 16-bit length word: up to 65533
// data bytes the block is written and tzxlist reads it whole; longer ones
// are not saved as tape at all.
TEST(ZxFilesPeer, TapeBlocksAtTheEdgeOfTheLengthWord) {
    ASSERT_TRUE(test::haveTool("tzxlist")) << "tzxlist (fuse-emulator-utils) is needed";
    const Bytes sectors = test::randomBytes(128 * 512, 9);
    struct Case {
        unsigned length;
        bool saved;
    };
    const Case cases[] = {{65532, true}, {65533, true}, {65534, false}, {65535, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const VandEntry e = entryOf(vandSlot(3, "BIG", c.length, 32768, 0, 10, 128));
        const ZxPcFile f = zxPcFile(e, sectors, false);
        if (!c.saved) {
            EXPECT_EQ(f.problem, ZxPcProblem::TooLongForTape);
            EXPECT_TRUE(f.bytes.empty());
            continue;
        }
        ASSERT_EQ(f.problem, ZxPcProblem::None);
        test::TempDir dir;
        test::writeFile(dir.file("big.tap"), f.bytes);
        ASSERT_EQ(test::run("tzxlist " + dir.file("big.tap") + " > " + dir.file("list.txt") + " 2>&1"), 0);
        const std::string out = readText(dir.file("list.txt"));
        const std::string n = std::to_string(c.length);
        EXPECT_NE(out.find("Bytes: \"BIG       \" CODE  32768, " + n), std::string::npos) << out;
        EXPECT_NE(out.find("Datablock length: " + n), std::string::npos) << out;
        EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
        // The data block's length word: flag, data and checksum.
        const std::size_t word = f.bytes[21] | f.bytes[22] << 8;
        EXPECT_EQ(word, c.length + 2);
    }
}

// A tape header whose length no tape block can hold is refused when it is
// read; one that fits is taken.
TEST(ZxFilesPeer, TapeHeadersTooLongForABlockAreRefused) {
    const std::string detail =
        "a header's length leaves no room in a tape block for its data's flag and checksum (at most 65533 bytes)";
    const std::pair<unsigned, ZxRefusal> cases[] = {
        {65533, {}},
        {65534, {"Invalid tape file!", "Save error", detail}},
        {65535, {"Invalid tape file!", "Save error", detail}},
    };
    for (const auto& [length, refusal] : cases) {
        const Bytes tape = test::concat({test::tapBlock(test::tapHeaderBytes(3, "big", length, 32768, 0)),
                                   test::tapBlock(test::tapDataBytes({1, 2, 3}))});
        TapNaming naming;
        TapWalk walk("t.tap", tape);
        const auto step = walk.next(naming);
        ASSERT_TRUE(step) << length;
        EXPECT_EQ(step->refusal, refusal) << length;
        if (!step->item) continue;
        EXPECT_EQ(step->item->entry.length, length);
        EXPECT_EQ(step->item->data, (Bytes{1, 2, 3}));
    }
}

// An SNA's PC lies on its stack at SP: a 48K file is taken when the block
// below SP starts in RAM (SP 16408 up) and the PC's two bytes lie in RAM
// (SP up to 65534); what is taken is saved back as a Z80 file, and the
// Z80's SP is the SNA's with the PC popped.
TEST(ZxFilesPeer, SnaStackEdgesAgreeBetweenImportAndExport) {
    struct Case {
        unsigned sp;
        bool taken;
    };
    const Case cases[] = {{16407, false}, {16408, true}, {0xC000, true}, {65534, true}, {65535, false}, {0, false}};
    const Bytes mem = test::zxMemoryPattern(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sp);
        test::ZxRegs r;
        r.sp = c.sp + 2;  // snaFile pushes the PC below the SP it is given
        const ZxImport s = importSna("s.sna", test::snaFile(r, mem));
        if (!c.taken) {
            EXPECT_EQ(s.refusal, (ZxRefusal{"Incorrect SNA file!", "Stack in ROM..."}));
            continue;
        }
        ASSERT_TRUE(s.item);
        EXPECT_EQ(s.item->entry.blockAddress, c.sp - 22);
        const ZxPcFile z = zxPcFile(s.item->entry, s.item->data, false);
        ASSERT_EQ(z.problem, ZxPcProblem::None);
        const unsigned popped = (c.sp + 2) & 0xFFFF;
        EXPECT_EQ(z.bytes[8] | z.bytes[9] << 8, popped);
        EXPECT_EQ(z.bytes[6] | z.bytes[7] << 8, r.pc);
    }
}

}  // namespace
}  // namespace df
