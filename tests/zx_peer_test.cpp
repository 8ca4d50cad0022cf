// The ZX files against Fuse's own tools (Debian fuse-emulator-utils): the
// TAP files Save sel. writes as tzxlist lists them, and snapshots converted
// by snapconv between SNA and Z80.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fileformats/zx_import.h"
#include "support/fakes.h"
#include "support/zx_fixture.h"
#include "ui/zx_window/zx_window.h"

namespace df {
namespace {

using test::Bytes;
using test::InFolder;
using test::vandSlot;

// Copies the file's bytes one for one into a string, so tool output can be searched as text.
std::string readText(const std::string& path) {
    const Bytes b = test::readFile(path);
    return {b.begin(), b.end()};
}

// The lines of `text` that start (after blanks) with one of `prefixes`.
std::vector<std::string> linesStarting(const std::string& text, const std::vector<std::string>& prefixes) {
    // Leading spaces are stripped (tabs are not) and blank lines dropped; a line is pushed once
    // for each prefix it starts with, in file order.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        line = line.substr(first);
        for (const std::string& p : prefixes)
            if (line.rfind(p, 0) == 0) out.push_back(line);
    }
    return out;
}

// A window over a raw Vand image file in `dir`, saving into `dir`.
struct Window {
    test::Rig rig;
    std::unique_ptr<ZxTransferDialog> dlg;
    // The rig's settings are filled in before the dialog is made and init() is called, so the
    // dialog starts over this raw image with the two-sided Vand geometry.
    Window(const std::string& image) {
        rig.st.diskSource = FromImage;
        rig.st.imageKind = KindRaw;
        rig.st.imagePath = image;
        rig.st.diskSystem = Vand;
        rig.st.geometry = vandGeometry(2);
        dlg = std::make_unique<ZxTransferDialog>(rig.app, rig.win);
        dlg->init();
    }
    // Each line is clicked in the catalogue and then sent to the dialog as a selection change. If
    // a click fails, the ASSERT returns from select at once, so any later lines are not clicked.
    void select(std::initializer_list<int> lines) {
        rig.st.zx.selectionShown = true;
        for (int l : lines) {
            ASSERT_TRUE(rig.win.click(zxid::Catalogue, l));
            dlg->command(zxid::Catalogue, lbn::SelChange);
        }
    }
};

// Five files go into one TAP named after the first, screen.tap. They are a screen, a program, a
// number array, a zero-length file and one with a fifteen-letter name.
TEST(ZxPeer, TzxlistReadsTheSavedTapFile) {
    ASSERT_TRUE(test::haveTool("tzxlist")) << "tzxlist (fuse-emulator-utils) is needed";
    test::TempDir dir;
    InFolder cwd(dir.path());
    Bytes img = test::vandImage(30);
    test::putSlot(img, 0, 0, vandSlot(3, "screen", 6912, 16384, 0, 10, 14));
    test::putSlot(img, 0, 1, vandSlot(0, "basic prog", 300, 10, 250, 24, 1));
    // 0x8000 | 0x4100 is 0xC100, which tzxlist shows as parameter1 49408 for the number array.
    test::putSlot(img, 0, 2, vandSlot(1, "nums", 21, 0x8000 | 0x4100, 0, 25, 1));
    // A zero-length file still gets a header block and an empty data block.
    test::putSlot(img, 0, 3, vandSlot(3, "empty", 0, 40000, 7, 26, 0));
    test::putSlot(img, 0, 4, vandSlot(3, "FIFTEEN-LETTERS", 2000, 60000, 32768, 26, 4));
    test::writeFile(dir.file("v.dsk"), img);
    Window w(dir.file("v.dsk"));
    w.select({0, 1, 2, 3, 4});
    w.dlg->command(zxid::SaveSel, 0);
    ASSERT_EQ(w.rig.win.texts[zxid::Trinfo], "1 TAP, 0 Z80/bin file saved.");
    // tzxlist runs in the temporary folder, which InFolder made the working directory, and its
    // output and errors go to list.txt.
    ASSERT_EQ(test::run("tzxlist screen.tap > list.txt 2>&1"), 0);
    const std::string out = readText(dir.file("list.txt"));
    // TAP names are ten characters: short ones are padded with spaces, and "FIFTEEN-LETTERS" comes
    // out as "FIFTEEN-LE".
    EXPECT_EQ(linesStarting(out, {"Block header", "Bytes:", "Program:", "Number Array:", "Datablock length"}),
              (std::vector<std::string>{
                  "Block header, zxlength: 6912, parameter1: 16384, parameter2: 0",
                  "Bytes: \"screen    \" SCREEN$  16384, 6912",
                  "Datablock length: 6912",
                  "Block header, zxlength: 300, parameter1: 10, parameter2: 250",
                  "Program: \"basic prog\" LINE 10",
                  "Datablock length: 300",
                  "Block header, zxlength: 21, parameter1: 49408, parameter2: 0",
                  "Number Array: \"nums      \" DATA A() ",
                  "Datablock length: 21",
                  "Block header, zxlength: 0, parameter1: 40000, parameter2: 7",
                  "Bytes: \"empty     \" CODE  40000, 0",
                  "Datablock length: 0",
                  "Block header, zxlength: 2000, parameter1: 60000, parameter2: 32768",
                  "Bytes: \"FIFTEEN-LE\" CODE  60000, 2000",
                  "Datablock length: 2000",
              }))
        << out;
    // Each of the five files has a header block and a data block, so ten checksum lines are
    // expected.
    EXPECT_EQ(linesStarting(out, {"Checksum"}).size(), 10u);
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
}

// Memory that Z80 packing shrinks well, with runs, 0xED bytes and noise.
Bytes oracleMemory() {
    // The 48K of RAM starts as zeros, so long zero runs pack well.
    Bytes m(49152, 0);
    const Bytes noise = test::randomBytes(6000, 77);
    std::copy(noise.begin(), noise.end(), m.begin() + 1000);
    // The first 3000 noise bytes are repeated at 30000, so this memory is not all random and not
    // all runs.
    std::copy(noise.begin(), noise.begin() + 3000, m.begin() + 30000);
    // Nine 0xED bytes make a run, 21000-21001 hold a lone ED ED pair, and 22000 holds a single
    // 0xED. These are the cases Z80 packing must escape, since ED ED starts its run code.
    std::fill_n(m.begin() + 20000, 9, 0xED);
    m[21000] = 0xED;
    m[21001] = 0xED;
    m[22000] = 0xED;
    std::fill_n(m.begin() + 40000, 2000, 0x47);
    return m;
}

// SNA is the reference. Each Z80 form, whether made by snapconv or built here, must import to the
// same entry and data as the SNA.
TEST(ZxPeer, SnapconvZ80FilesImportAsTheirSna) {
    ASSERT_TRUE(test::haveTool("snapconv")) << "snapconv (fuse-emulator-utils) is needed";
    test::TempDir dir;
    test::ZxRegs r;
    r.sp = 0xFE00;
    r.i = 0x3F;
    const Bytes sna = test::snaFile(r, oracleMemory());
    test::writeFile(dir.file("in.sna"), sna);
    const ZxImport fromSna = importSna("snap.sna", sna);
    ASSERT_TRUE(fromSna.item);

    ASSERT_EQ(test::run("snapconv " + dir.file("in.sna") + " " + dir.file("v3.z80") + " 2>/dev/null"), 0);
    ASSERT_EQ(test::run("snapconv -c " + dir.file("in.sna") + " " + dir.file("v3c.z80") + " 2>/dev/null"), 0);
    ASSERT_EQ(test::run("snapconv -n " + dir.file("in.sna") + " " + dir.file("v3n.z80") + " 2>/dev/null"), 0);
    const Bytes v3 = test::readFile(dir.file("v3.z80"));
    const Bytes v3c = test::readFile(dir.file("v3c.z80"));
    const Bytes v3n = test::readFile(dir.file("v3n.z80"));
    // Byte 30 is the extra-header length, and 54 marks version 3. The size bound shows this
    // default output came out packed.
    ASSERT_EQ(v3[30], 54);
    ASSERT_LE(v3.size(), 49200u);
    // Version 2: the first 23 bytes of the extra header, the same blocks.
    Bytes v2(v3.begin(), v3.begin() + 55);
    v2[30] = 23;
    v2.insert(v2.end(), v3.begin() + 86, v3.end());
    // Version 1: snapconv's 30 bytes with its program counter in bytes 6-7,
    // then the memory, packed or not.
    Bytes head(v3.begin(), v3.begin() + 30);
    // Version 3 leaves bytes 6-7 zero and keeps the program counter in the extra header at 32-33.
    head[6] = v3[32];
    head[7] = v3[33];
    // Bit 5 of byte 12 is the packed flag. It is cleared for the plain version 1 body and set
    // again for v1c.
    head[12] &= static_cast<std::uint8_t>(~0x20);
    Bytes v1 = head;
    // The SNA header is 27 bytes, so the memory starts at byte 27.
    v1.insert(v1.end(), sna.begin() + 27, sna.end());
    Bytes v1c = head;
    v1c[12] |= 0x20;
    const Bytes packed = test::z80Pack(Bytes(sna.begin() + 27, sna.end()));
    v1c.insert(v1c.end(), packed.begin(), packed.end());
    // A packed version 1 body ends with the 00 ED ED 00 marker.
    v1c.insert(v1c.end(), {0x00, 0xED, 0xED, 0x00});

    const std::pair<const char*, const Bytes*> files[] = {
        {"v3", &v3}, {"v3 -c", &v3c}, {"v2", &v2}, {"v1", &v1}, {"v1 packed", &v1c}};
    for (const auto& [what, f] : files) {
        const ZxImport z = importZ80("snap.z80", *f);
        ASSERT_TRUE(z.item) << what << ": " << z.refusal.text;
        EXPECT_EQ(z.item->entry, fromSna.item->entry) << what;
        EXPECT_EQ(z.item->data, fromSna.item->data) << what;
    }
    // Stored unpacked, a version 3 file passes 49,200 bytes.
    EXPECT_EQ(importZ80("snap.z80", v3n).refusal, zxmsg::TooLongZ80);
}

TEST(ZxPeer, SavedZ80ConvertsBackToTheSnapshot) {
    ASSERT_TRUE(test::haveTool("snapconv")) << "snapconv (fuse-emulator-utils) is needed";
    test::TempDir dir;
    InFolder cwd(dir.path());
    test::ZxRegs r;
    r.sp = 0xC100;
    r.i = 0x3F;
    const Bytes sna = test::snaFile(r, test::zxMemoryPattern(31));
    test::writeFile(dir.file("orig.sna"), sna);
    test::writeFile(dir.file("v.dsk"), test::vandImage());
    Window w(dir.file("v.dsk"));
    // This answers the file request that PC > Vand makes: the folder and the one name orig.sna.
    w.rig.host.multiAnswers.push_back(std::make_pair(dir.path(), std::vector<std::string>{"orig.sna"}));
    w.dlg->command(zxid::PcToVand, 0);
    ASSERT_EQ(w.rig.win.lists[zxid::Catalogue].size(), 1u);
    w.select({0});
    w.dlg->command(zxid::SaveSel, 0);
    // The saved file takes the snapshot's name, orig.z80. snapconv reads it from the working
    // folder.
    ASSERT_EQ(w.rig.win.texts[zxid::Trinfo], "0 TAP, 1 Z80/bin file saved.");
    ASSERT_EQ(test::run("snapconv orig.z80 back.sna 2>/dev/null"), 0);
    const Bytes back = test::readFile(dir.file("back.sna"));
    // 27 header bytes plus 49152 bytes of memory.
    ASSERT_EQ(back.size(), 49179u);
    // The memory is what the disk holds: the snapshot with its block.
    const Bytes disk = test::sideSectors(test::readFile(dir.file("v.dsk")), 0, 10, 96);
    EXPECT_EQ(Bytes(back.begin() + 27, back.end()), disk);
    // The registers are the original's; R is not kept.
    Bytes want(sna.begin(), sna.begin() + 27);
    // Byte 20 of the SNA header is R. It comes back as 0x37, not as the original's value.
    want[20] = 0x37;
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 27), want);
}

}  // namespace
}  // namespace df
