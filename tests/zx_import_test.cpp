// ZX files made into Vand entries (SCR, raw code, SNA, Z80 v1/v2/v3, TAP)
// and Vand files written back as TAP blocks, Z80 headers and PC names.
#include "fileformats/zx_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileformats/zx_export.h"
#include "support/zx_fixture.h"

namespace df {
namespace {

using test::Bytes;
using test::vandSlot;

VandEntry entryOf(const test::SlotBytes& s) { return VandEntry::fromBytes(s); }

// Extensions match in any case, as .SNA and .TaP show. The name is the file name less its last
// four characters, cut to 11. So "abcde" gives "a" and "fifteen_chars.n" gives "fifteen_cha",
// while a name of four characters or fewer gives an empty name.
TEST(ZxImportNames, KindsAndZxNames) {
    struct Case {
        std::string file;
        ZxKind kind;
        std::string name;
    };
    const Case cases[] = {
        {"game.sna", ZxKind::Sna, "game"},
        {"GAME.SNA", ZxKind::Sna, "GAME"},
        {"x.z80", ZxKind::Z80, "x"},
        {"readme.txt", ZxKind::Code, "readme"},
        {"code.bin", ZxKind::Code, "code"},
        {"picture.scr", ZxKind::Scr, "picture"},
        {"tape.TaP", ZxKind::Tap, "tape"},
        {"notes.doc", ZxKind::Skip, "notes"},
        {"t", ZxKind::Code, ""},
        {"abcd", ZxKind::Skip, ""},
        {"abcde", ZxKind::Skip, "a"},
        {"fifteen_chars.n", ZxKind::Code, "fifteen_cha"},
        {"a_much_longer_name.tap", ZxKind::Tap, "a_much_long"},
        {"", ZxKind::Skip, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zxKindOf(c.file), c.kind) << c.file;
        EXPECT_EQ(nameText(zxName(c.file)), nameText(nameOf(c.name))) << c.file;
    }
    // baseName takes the part after the last separator, whether that is a backslash or a slash.
    // prefixOf keeps at most two characters.
    EXPECT_EQ(baseName("C:\\games\\x.tap"), "x.tap");
    EXPECT_EQ(baseName("/tmp/y.sna"), "y.sna");
    EXPECT_EQ(prefixOf("abc"), "ab");
    EXPECT_EQ(prefixOf("q"), "q");
}

// Only exactly 6912 bytes are taken: 6911 and 6913 are both refused. The screen is stored as type
// 3 at 16384 in 14 sectors, with zeros padding it to 14 × 512 = 7168 bytes.
TEST(ZxImportFiles, ScreenAndCode) {
    const Bytes scr = test::randomBytes(6912, 3);
    ZxImport s = importScr("picture.scr", scr);
    ASSERT_TRUE(s.item);
    EXPECT_EQ(s.item->entry, entryOf(vandSlot(3, "picture", 6912, 16384, 0, 0, 14)));
    Bytes want = scr;
    want.resize(7168, 0);
    EXPECT_EQ(s.item->data, want);
    EXPECT_EQ(importScr("picture.scr", test::randomBytes(6913, 3)).refusal,
              (ZxRefusal{"Incorrect SCR file!", "File format error"}));
    EXPECT_EQ(importScr("picture.scr", Bytes(6911)).refusal, zxmsg::BadScr);

    // Raw code is stored at 25000. A name with no extension keeps all its characters.
    ZxImport t = importCode("t", Bytes{1, 2, 3});
    ASSERT_TRUE(t.item);
    EXPECT_EQ(t.item->entry, entryOf(vandSlot(3, "t", 3, 25000, 0, 0, 1)));
    EXPECT_EQ(t.item->data, (Bytes{1, 2, 3}));
    // The first character by the first-character rule, then the other two.
    ZxImport u = importCode("_x\x81.bin", Bytes(513, 7));
    ASSERT_TRUE(u.item);
    EXPECT_EQ(u.item->entry, entryOf(vandSlot(3, "9x?", 513, 25000, 0, 0, 2)));
    // 49152 bytes, which is 96 sectors, is the most code taken. One byte more is refused.
    EXPECT_EQ(importCode("big.bin", Bytes(49152)).item->entry.sectorCount, 96);
    EXPECT_EQ(importCode("big.bin", Bytes(49153)).refusal, (ZxRefusal{"Too long file!", "Error"}));
    // An empty file is still taken, with zero sectors.
    ZxImport empty = importCode("empty.bin", Bytes{});
    ASSERT_TRUE(empty.item);
    EXPECT_EQ(empty.item->entry.sectorCount, 0);
}

// The memory a snapshot of `r` and `memory` gives on the Vand disk: the
// processor-state block laid by hand at B = SP - 24 (SP after the PC is
// popped), the PC in its last two bytes.
Bytes expectedSnapshot(const test::ZxRegs& r, Bytes memory) {
    // For SP 65536, b is 65512, so "L:" lands at 65510 and the PC at 65534 and 65535, just below
    // SP.
    const unsigned b = r.sp - 24;
    // Memory starts at address 16384, so each address is shifted down by it to index the 48 KB
    // array.
    auto put = [&](unsigned addr, std::uint8_t v) { memory[addr - 16384] = v; };
    const std::uint8_t block[] = {
        'L', ':',
        static_cast<std::uint8_t>(r.iy), static_cast<std::uint8_t>(r.iy >> 8),
        static_cast<std::uint8_t>(r.ix), static_cast<std::uint8_t>(r.ix >> 8),
        r.l2, r.h2, r.e2, r.d2, r.c2, r.b2,
        r.l, r.h, r.e, r.d, r.c, r.b,
        r.f2, r.a2,
        static_cast<std::uint8_t>(r.iff ? 0xFF : 0x00), r.i,
        r.f, r.a,
        static_cast<std::uint8_t>(r.pc), static_cast<std::uint8_t>(r.pc >> 8),
    };
    // The 26-byte block runs from b - 2 to b + 23, so its last two bytes, the PC, sit at SP - 2
    // and SP - 1.
    for (std::size_t k = 0; k < sizeof block; ++k) put(b - 2 + static_cast<unsigned>(k), block[k]);
    return memory;
}

TEST(ZxImportFiles, SnaSnapshots) {
    test::ZxRegs r;
    // The block address 65512 in the expected entry is 65536 - 24.
    r.sp = 65536;  // the file's SP is 65534
    const Bytes mem = test::zxMemoryPattern(5);
    ZxImport s = importSna("game.sna", test::snaFile(r, mem));
    ASSERT_TRUE(s.item);
    EXPECT_EQ(s.item->entry, entryOf(vandSlot(3, "game", 49152, 16384, 0, 0, 96, 65512)));
    EXPECT_TRUE(s.item->entry.isSnapshot());
    EXPECT_EQ(s.item->data[65510 - 16384], 'L');
    EXPECT_EQ(s.item->data[65511 - 16384], ':');
    EXPECT_EQ(s.item->data, expectedSnapshot(r, mem));

    r.sp = 0xC000;
    EXPECT_EQ(importSna("x.sna", test::snaFile(r, mem)).item->data, expectedSnapshot(r, mem));
    r.iff = 0;
    EXPECT_EQ(importSna("x.sna", test::snaFile(r, mem)).item->data, expectedSnapshot(r, mem));

    // The block must lie in RAM: SP 16407 is refused, 16408 puts "L:" at 16384.
    r.sp = 16407 + 2;
    EXPECT_EQ(importSna("x.sna", test::snaFile(r, mem)).refusal, (ZxRefusal{"Incorrect SNA file!", "Stack in ROM..."}));
    r.sp = 16408 + 2;
    ZxImport low = importSna("x.sna", test::snaFile(r, mem));
    ASSERT_TRUE(low.item);
    EXPECT_EQ(low.item->entry.blockAddress, 16386);
    EXPECT_EQ(low.item->data[0], 'L');
    EXPECT_EQ(low.item->data[1], ':');
    r.sp = 2;  // SP 0
    EXPECT_EQ(importSna("x.sna", test::snaFile(r, mem)).refusal, zxmsg::SnaStack);

    // A 48K SNA must be exactly 27 + 49152 = 49179 bytes. Both one byte short and one byte over
    // (49180) are refused.
    Bytes shortFile = test::snaFile(r, mem);
    shortFile.pop_back();
    EXPECT_EQ(importSna("x.sna", shortFile).refusal, (ZxRefusal{"Incorrect SNA file!", "File format error"}));
    shortFile.resize(49180, 0);
    EXPECT_EQ(importSna("x.sna", shortFile).refusal, zxmsg::BadSna);
}

TEST(ZxImportFiles, Z80VersionsGiveTheSameSnapshot) {
    test::ZxRegs r;
    r.sp = 0xFE00;
    const Bytes mem = test::zxMemoryPattern(9);
    const Bytes want = expectedSnapshot(r, mem);
    const VandEntry wantEntry = entryOf(vandSlot(3, "snap", 49152, 16384, 0, 0, 96, 0xFE00 - 24));
    // z80V1 is used with both settings of its flag, and z80V23 with extra header lengths 23 and
    // 54. The fifth file is the SNA, and every one must give the same entry and memory.
    const Bytes files[] = {
        test::z80V1(r, mem, false), test::z80V1(r, mem, true), test::z80V23(r, mem, 23), test::z80V23(r, mem, 54),
        test::snaFile(r, mem),
    };
    for (std::size_t k = 0; k < std::size(files); ++k) {
        ZxImport z = k == 4 ? importSna("snap.sna", files[k]) : importZ80("snap.z80", files[k]);
        ASSERT_TRUE(z.item) << k << " " << z.refusal.text;
        EXPECT_EQ(z.item->entry, wantEntry) << k;
        EXPECT_EQ(z.item->data, want) << k;
    }
    // A program counter whose low byte is 0 is still version 1.
    r.pc = 0x8000;
    ZxImport v1 = importZ80("p.z80", test::z80V1(r, mem, true));
    ASSERT_TRUE(v1.item);
    EXPECT_EQ(v1.item->data, expectedSnapshot(r, mem));
}

TEST(ZxImportFiles, Z80Refusals) {
    test::ZxRegs r;
    const Bytes mem = test::zxMemoryPattern(4);
    struct Case {
        std::string what;
        Bytes file;
        ZxRefusal refusal;
    };
    Bytes tooLong = test::z80V1(r, mem, false);
    // 49201 bytes is one past the 49,200 a Z80 file may have.
    tooLong.resize(49201, 0);
    Bytes unknown = test::z80V23(r, mem, 23);
    // Only extra header lengths such as 23 and 54, used above, are known. 56 is refused.
    unknown[30] = 56;
    // A version 3 file with page 5 stored unpacked (length 0xFFFF).
    Bytes raw = test::z80V23(r, Bytes(49152, 0), 54);
    {
        // The first 86 bytes are the 30-byte base header, the 2-byte length word and the 54 extra
        // header bytes.
        Bytes head(raw.begin(), raw.begin() + 86);
        Bytes zero16(16384, 0);
        const Bytes b8 = test::z80Block(8, zero16), b4 = test::z80Block(4, zero16);
        head.insert(head.end(), b8.begin(), b8.end());
        head.insert(head.end(), b4.begin(), b4.end());
        const Bytes b5 = test::z80Block(5, Bytes(16384, 1), true);
        head.insert(head.end(), b5.begin(), b5.begin() + 100);  // as much as 49,200 bytes allow
        raw = head;
    }
    Bytes longBlock = test::z80V23(r, mem, 23);  // packed bytes left over after 16 KB
    {
        // In the version 2 file, the first block's length word is at bytes 55 and 56, its page at
        // 57, and its packed data from 58.
        const unsigned n = longBlock[55] | longBlock[56] << 8;
        longBlock.insert(longBlock.begin() + 58, 0x00);
        longBlock[55] = static_cast<std::uint8_t>(n + 1);
        longBlock[56] = static_cast<std::uint8_t>((n + 1) >> 8);
    }
    Bytes shortBlock = test::z80V23(r, Bytes(49152, 0x20), 23);  // 16 KB made before the block's end is used
    {
        const unsigned n = shortBlock[55] | shortBlock[56] << 8;
        shortBlock[55] = static_cast<std::uint8_t>(n + 1);
        shortBlock[56] = static_cast<std::uint8_t>((n + 1) >> 8);
        // The packed length grows by one and one more 0x20 is placed at the block's end. Its 16 KB
        // are made before that byte is read.
        shortBlock.insert(shortBlock.begin() + 58 + n, 0x20);
    }
    Bytes missingPage = test::z80V23(r, Bytes(49152, 0), 23);
    missingPage[55 + 2] = 7;  // page 8 becomes a page a 48K snapshot does not use
    Bytes truncatedV1 = test::z80V1(r, mem, true);
    // A packed version 1 file loses 200 bytes, and an unpacked one is one byte short of 48 KB.
    // Both are refused.
    truncatedV1.resize(truncatedV1.size() - 200);
    Bytes shortV1 = test::z80V1(r, mem, false);
    shortV1.pop_back();
    test::ZxRegs low = r;
    // In a Z80 file, SP is taken after the PC is popped. 16409 gives b - 2 = 16383 in ROM, while
    // 16410 gives a block at 16386 with "L:" at 16384.
    low.sp = 16409;
    test::ZxRegs ok = r;
    ok.sp = 16410;
    const Case cases[] = {
        {"too long", tooLong, {"Too long Z80 file!", "Error"}},
        {"unknown extra header", unknown, {"Incorrect/unknown Z80 file!", "Error"}},
        {"raw block", raw, {"Incorrect Z80 file!", "File format error"}},
        {"long block", longBlock, zxmsg::BadZ80},
        {"short block", shortBlock, zxmsg::BadZ80},
        {"missing page", missingPage, zxmsg::BadZ80},
        {"truncated v1", truncatedV1, zxmsg::BadZ80},
        {"short v1", shortV1, zxmsg::BadZ80},
        {"header only", Bytes(29, 1), zxmsg::BadZ80},
        {"stack", test::z80V1(low, mem, true), {"Incorrect Z80 file!", "Stack in ROM..."}},
    };
    for (const Case& c : cases) {
        const ZxImport z = importZ80("x.z80", c.file);
        EXPECT_FALSE(z.item) << c.what;
        EXPECT_EQ(z.refusal, c.refusal) << c.what;
    }
    ZxImport fine = importZ80("x.z80", test::z80V1(ok, mem, true));
    ASSERT_TRUE(fine.item);
    EXPECT_EQ(fine.item->data[0], 'L');
    EXPECT_EQ(fine.item->entry.blockAddress, 16386);
    // Other pages are skipped.
    Bytes extraPage = test::z80V23(r, mem, 54);
    const Bytes other = test::z80Block(3, Bytes(16384, 0x99));
    // A page 3 block is placed straight after the version 3 header. It is skipped, and the three
    // 48K pages still give the same memory.
    extraPage.insert(extraPage.begin() + 86, other.begin(), other.end());
    ZxImport skipped = importZ80("x.z80", extraPage);
    ASSERT_TRUE(skipped.item);
    EXPECT_EQ(skipped.item->data, expectedSnapshot(r, mem));
}

TEST(ZxImportFiles, UnpackingStaysInsideItsMemory) {
    struct Case {
        Bytes in;
        std::size_t outSize;
        Bytes out;
        std::size_t used;
    };
    // ED ED n b gives n copies of b, and an ED not followed by ED is copied as it is. A count of 0
    // makes nothing but uses 5 bytes. A run cut at the end of output still counts its four bytes,
    // so 1 + 4 = 5 are used. A run missing its value byte is not read, and output that fills up
    // stops reading at 2 bytes used.
    const Case cases[] = {
        {{0xED, 0xED, 3, 0xAA}, 8, {0xAA, 0xAA, 0xAA}, 4},
        {{0xED, 0x01, 0x02}, 8, {0xED, 0x01, 0x02}, 3},
        {{0xED, 0xED, 0, 5, 7}, 8, {7}, 5},
        {{1, 0xED, 0xED, 200, 9, 2}, 4, {1, 9, 9, 9}, 5},  // the run is cut at the end
        {{1, 0xED, 0xED, 5}, 8, {1}, 1},                   // an incomplete run is not used
        {{0xED}, 8, {0xED}, 1},
        {{1, 2, 3}, 2, {1, 2}, 2},
    };
    for (const Case& c : cases) {
        // Four guard bytes of 0x5A past the span show that nothing is written beyond it.
        Bytes out(c.outSize + 4, 0x5A);
        const Unpacked u = unpackZ80(c.in, std::span(out).first(c.outSize));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(u.made)), c.out);
        EXPECT_EQ(u.used, c.used);
        // Nothing past the end.
        for (std::size_t k = c.outSize; k < out.size(); ++k) EXPECT_EQ(out[k], 0x5A);
    }
    // Version 1 and 2 files whose last run passes the end of the memory.
    test::ZxRegs r;
    Bytes v1 = test::z80BaseHeader(r, r.pc, true);
    for (int k = 0; k < 192; ++k) v1.insert(v1.end(), {0xED, 0xED, 255, 0x11});
    // 193 runs of 255 make 49215 bytes. The first 192 runs fill 48960, so the last run is cut
    // after 192 of its bytes, with 0x22 at 49151.
    v1.insert(v1.end(), {0xED, 0xED, 255, 0x22});  // 49,215 bytes in all
    ZxImport a = importZ80("v1.z80", v1);
    ASSERT_TRUE(a.item);
    EXPECT_EQ(a.item->data.size(), 49152u);
    EXPECT_EQ(a.item->data[49151], 0x22);
    Bytes v2 = test::z80V23(r, Bytes(49152, 0), 23);
    Bytes over = v2;
    const std::size_t n = over[55] | over[56] << 8;
    // The run is clipped at 16 KB, so the file is still taken with exactly 49152 bytes.
    over[58 + n - 2] = 255;  // the last run of page 8 grows past 16 KB
    ZxImport b = importZ80("v2.z80", over);
    ASSERT_TRUE(b.item);
    EXPECT_EQ(b.item->data.size(), 49152u);
}

TEST(ZxImportTape, BlocksBecomeEntries) {
    const Bytes prog = test::randomBytes(300, 1), code = test::randomBytes(700, 2), loose = test::randomBytes(40, 3);
    // With flag 0x44 this is not a header block. Its 17 bytes between flag and checksum become a
    // headerless file.
    const Bytes odd19 = {0x44, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0x99};
    const Bytes tape = test::concat({
        test::tapBlock(test::tapHeaderBytes(0, "myprog", 300, 10, 300)),
        test::tapBlock(test::tapDataBytes(prog)),
        test::tapBlock(test::tapHeaderBytes(3, "_screen\x85xyz", 700, 32768, 0x8000)),
        test::tapBlock(test::tapDataBytes(code)),
        test::tapBlock(test::tapDataBytes(loose)),
        test::tapBlock(odd19),
    });
    TapNaming naming;
    // The counter is raised before use, so the first headerless block is named with 5: the prefix
    // "hl", the counter, and the tape's own name "tape". After two blocks the counter ends at 6.
    naming.headerlessCounter = 4;
    TapWalk walk("tape.tap", tape);
    std::vector<ZxItem> items;
    while (auto step = walk.next(naming)) {
        ASSERT_TRUE(step->item) << step->refusal.text;
        items.push_back(*step->item);
    }
    ASSERT_EQ(items.size(), 4u);
    // The program block keeps its header's param1 10 and param2 300. Its data gains a 0x80 byte,
    // while the length stays 300.
    EXPECT_EQ(items[0].entry, entryOf(vandSlot(0, "myprog", 300, 10, 300, 0, 1)));
    Bytes progData = prog;
    progData.push_back(0x80);
    EXPECT_EQ(items[0].data, progData);
    // The tape name is cut to ten characters. The first-character rule then turns '_' into 9, and
    // 0x85 becomes '?'.
    EXPECT_EQ(items[1].entry, entryOf(vandSlot(3, "9screen?xy", 700, 32768, 0x8000, 0, 2)));
    EXPECT_EQ(items[1].data, code);
    EXPECT_EQ(items[2].entry, entryOf(vandSlot(3, "hl5tape", 40, 16384, 0, 0, 1)));
    EXPECT_EQ(items[2].data, loose);
    EXPECT_EQ(items[3].entry, entryOf(vandSlot(3, "hl6tape", 17, 32768, 0, 0, 1)));
    EXPECT_EQ(items[3].data, Bytes(odd19.begin() + 1, odd19.begin() + 18));
    EXPECT_EQ(naming.headerlessCounter, 6);

    // Renaming: the prefix, the raised counter, the old name, cut to 15.
    naming.renameCounter = 255;
    VandEntry e = items[1].entry;
    // Counter 255 is raised and wraps to 0, giving "re" + "0" + the old ten-character name, padded
    // to 15.
    renameEntry(e, naming);
    EXPECT_EQ(nameText(e.name), "re09screen?xy  ");
    naming.renamePrefix = "_!";
    renameEntry(e, naming);
    // "_!1re09screen?xy" is 16 characters, so it is cut to 15. The leading '_' then becomes 9 by
    // the first-character rule.
    EXPECT_EQ(nameText(e.name), "9!1re09screen?x");
    // The counter wraps after 255 and names the headerless block 0.
    naming.headerlessCounter = 255;
    naming.headerlessPrefix = "";
    const Bytes oneBlock = test::tapBlock(test::tapDataBytes(Bytes{1}));
    TapWalk one("a_long_tape_name.tap", oneBlock);
    // The counter wraps to 0 and the prefix is empty. The tape's name is cut to 11 characters,
    // giving "0a_long_tape".
    EXPECT_EQ(nameText(one.next(naming)->item->entry.name), "0a_long_tape   ");
}

TEST(ZxImportTape, FaultsEndTheFile) {
    const Bytes good = test::concat({test::tapBlock(test::tapHeaderBytes(3, "first", 3, 1, 2)),
                                     test::tapBlock(test::tapDataBytes(Bytes{1, 2, 3}))});
    struct Case {
        std::string what;
        Bytes tail;
        ZxRefusal refusal;
        bool last = false;  // the tail ends the file
    };
    // Less the flag and checksum, this block's data would be 49,153 bytes.
    Bytes huge{0x03, 0xC0};  // 49,155
    huge.resize(2 + 49155, 0);
    // The header claims one byte, but the data block that follows is the huge one.
    Bytes hugeData = test::tapBlock(test::tapHeaderBytes(3, "h", 1, 0, 0));
    hugeData.insert(hugeData.end(), huge.begin(), huge.end());
    const Case cases[] = {
        {"length 0", {0x00, 0x00, 0xFF}, {"Faulty TAP file", "Problem"}},
        {"too long", huge, {"Invalid tape file!", "Save error"}},
        {"data too long", hugeData, zxmsg::InvalidTap},
        {"past the end", {0x10, 0x00, 0xFF, 1, 2}, zxmsg::FaultyTap, true},
        {"half a length", {0x10}, zxmsg::FaultyTap, true},
        {"header without data", test::tapBlock(test::tapHeaderBytes(3, "h", 1, 0, 0)), zxmsg::FaultyTap, true},
        {"flag only", {0x01, 0x00, 0xFF}, zxmsg::FaultyTap},
    };
    for (const Case& c : cases) {
        TapNaming naming;
        // When the tail does not end the tape, a good pair follows it. The walk still ends after
        // the refusal, so nothing past a fault is read.
        const Bytes tape = c.last ? test::concat({good, c.tail}) : test::concat({good, c.tail, good});
        TapWalk walk("t.tap", tape);
        auto first = walk.next(naming);
        ASSERT_TRUE(first && first->item) << c.what;
        auto second = walk.next(naming);
        ASSERT_TRUE(second) << c.what;
        EXPECT_FALSE(second->item) << c.what;
        EXPECT_EQ(second->refusal, c.refusal) << c.what;
        EXPECT_FALSE(walk.next(naming)) << c.what;
    }
    // A 2-byte block is an empty headerless file.
    TapNaming naming;
    // Flag 0xFF with checksum 0xFF makes an empty headerless file with zero sectors. The counter
    // goes from 0 to 1, and the tape's name is "t".
    const Bytes empty = test::tapBlock({0xFF, 0xFF});
    TapWalk walk("t.tap", empty);
    auto e = walk.next(naming);
    ASSERT_TRUE(e && e->item);
    EXPECT_EQ(e->item->entry, entryOf(vandSlot(3, "hl1t", 0, 16384, 0, 0, 0)));
}

TEST(ZxExport, TapBlocksExactly) {
    const VandEntry e = entryOf(vandSlot(3, "GAMENAMEXYZW", 3, 32768, 0x1234, 10, 1));
    const Bytes file = {0x01, 0x80, 0xFF, 0x77};  // the fourth byte is past the length
    // The header block is 19 bytes: flag 0, type 3, the name cut to ten characters, length 3,
    // param1 0x8000 and param2 0x1234, then a checksum that XORs every byte after the length word.
    // The data block is 5 bytes: the flag, three data bytes and their checksum. The file's fourth
    // byte is dropped because the length is 3.
    const Bytes want = {
        19, 0, 0x00, 0x03, 'G', 'A', 'M', 'E', 'N', 'A', 'M', 'E', 'X', 'Y', 0x03, 0x00, 0x00, 0x80, 0x34, 0x12,
        static_cast<std::uint8_t>(0x03 ^ 'G' ^ 'A' ^ 'M' ^ 'E' ^ 'N' ^ 'A' ^ 'M' ^ 'E' ^ 'X' ^ 'Y' ^ 0x03 ^ 0x80 ^ 0x34 ^ 0x12),
        5, 0, 0xFF, 0x01, 0x80, 0xFF, static_cast<std::uint8_t>(0xFF ^ 0x01 ^ 0x80 ^ 0xFF),
    };
    EXPECT_EQ(tapBlocks(e, file), want);
    const VandEntry empty = entryOf(vandSlot(0, "e", 0, 0, 0, 10, 0));
    const Bytes e2 = tapBlocks(empty, {});
    // An empty file still gets a data block of flag 0xFF and checksum 0xFF.
    EXPECT_EQ(Bytes(e2.end() - 4, e2.end()), (Bytes{2, 0, 0xFF, 0xFF}));
}

TEST(ZxExport, Z80HeaderFromTheBlock) {
    test::ZxRegs r;
    r.sp = 0xF000;
    const Bytes mem = expectedSnapshot(r, test::zxMemoryPattern(2));
    const VandEntry e = entryOf(vandSlot(3, "s", 49152, 16384, 0, 10, 96, 0xF000 - 24));
    // The header's registers are read from the block at blockAddress in memory. Bytes 8 and 9 hold
    // SP = 0xF000 - 24 + 24, and byte 10 holds I.
    const Bytes want = {r.a, r.f, r.c, r.b, r.l, r.h, 0x23, 0x81, 0x00, 0xF0, 0x3F, 0x37, 0x0E, r.e, r.d,
                        r.c2, r.b2, r.e2, r.d2, r.l2, r.h2, r.a2, r.f2, 0xD4, 0xC3, 0xB2, 0xA1, 0xFF, 0xFF, 1};
    EXPECT_EQ(z80Header(e, mem), want);
    // Interrupts off and another I: IFF 0, mode 2.
    test::ZxRegs q = r;
    q.iff = 0;
    q.i = 0x80;
    const Bytes h = *z80Header(e, expectedSnapshot(q, test::zxMemoryPattern(2)));
    EXPECT_EQ(Bytes(h.begin() + 27, h.end()), (Bytes{0x00, 0x00, 2}));
    EXPECT_EQ(h[10], 0x80);
    // SP wraps to 0 for a block at the very top.
    VandEntry top = e;
    top.blockAddress = 65512;
    // 65512 + 24 = 65536 wraps to an SP of 0.
    EXPECT_EQ((*z80Header(top, mem))[8], 0);
    EXPECT_EQ((*z80Header(top, mem))[9], 0);
    // A block outside the memory gives no header.
    for (unsigned b : {0u, 16383u, 65513u, 0x4000u - 1}) {
        top.blockAddress = static_cast<std::uint16_t>(b);
        EXPECT_FALSE(z80Header(top, mem)) << b;
    }
}

TEST(ZxExport, PcNamesStayInTheCurrentFolder) {
    // Path separators, ':', the characters <>|?*", tab and bytes 0x7F and 0x80 become '_', so
    // every name stays one file in the current folder while dots are kept. CON, AUX and LPT1 get a
    // leading '_' in either case and even with an extension, while COM0 and CONSOLE do not. An
    // all-space name keeps a single space.
    const std::pair<std::string, std::string> cases[] = {
        {"GAME", "GAME.tap"},
        {"               ", " .tap"},
        {" lead", " lead.tap"},
        {"a b", "a b.tap"},
        {"..", "...tap"},
        {"../../etc", ".._.._etc.tap"},
        {"C:\\x", "C__x.tap"},
        {"a<b>c|d?e*f\"g", "a_b_c_d_e_f_g.tap"},
        {"tab\there", "tab_here.tap"},
        {"hi\x7f\x80", "hi__.tap"},
        {"CON", "_CON.tap"},
        {"con", "_con.tap"},
        {"aux.x", "_aux.x.tap"},
        {"LPT1", "_LPT1.tap"},
        {"COM0", "COM0.tap"},
        {"CONSOLE", "CONSOLE.tap"},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(pcFileName(nameOf(name), ".tap"), file) << name;
}

}  // namespace
}  // namespace df
