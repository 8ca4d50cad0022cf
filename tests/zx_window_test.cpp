// The ZX transfer window against fake ports: opening, the selection, Save
// sel., Erase sel., the side switch and PC > Vand, on a raw Vand image file,
// an MSA image and the virtual floppy.
#include "ui/zx_window/zx_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fileformats/zx_export.h"
#include "support/fakes.h"
#include "support/zx_fixture.h"

namespace df {
namespace {

using test::Bytes;
using test::InFolder;
using test::vandSlot;
using Lines = std::vector<std::string>;

// A Vand image file opened as the current disk, the window over it.
struct ZxRig {
    test::TempDir dir;
    test::TempDir out;  // the current folder: where Save sel. writes
    // Declared after `out`, so the folder exists before cwd is set to it. Save sel. output then
    // lands where saved() and exists() look.
    InFolder cwd{out.path()};
    test::Rig rig;
    // Uses `dir`, declared above, which must already be built when this initialiser runs.
    std::string image = dir.file("vand.dsk");
    std::unique_ptr<ZxTransferDialog> dlg;

    explicit ZxRig(const Bytes& img) {
        test::writeFile(image, img);
        rig.st.diskSource = FromImage;
        rig.st.imageKind = KindRaw;
        rig.st.imagePath = image;
        rig.st.diskSystem = Vand;
        rig.st.vandLayout = 2;
        rig.st.geometry = vandGeometry(2);
        // A non-empty value, so the opening test can see init() reset it to kSeekCacheNone.
        rig.app.floppy.seekCache = 5;
    }
    ZxTransferDialog& open() {
        // A fresh fake window for each opening, so checks, texts, lists and the `ended` count
        // start over.
        rig.win = test::FakeWindow{};
        dlg = std::make_unique<ZxTransferDialog>(rig.app, rig.win);
        dlg->init();
        return *dlg;
    }
    Bytes disk() { return test::readFile(image); }
    Lines lines(int id) { return rig.win.lists[id]; }
    // Selects the line in the fake list box, then sends the SelChange notice the dialog reacts to.
    // Both are needed for a click to count.
    void click(int line) {
        ASSERT_TRUE(rig.win.click(zxid::Catalogue, line));
        dlg->command(zxid::Catalogue, lbn::SelChange);
    }
    std::string trinfo() { return rig.win.texts[zxid::Trinfo]; }
    Bytes saved(const std::string& name) { return test::readFile(out.file(name)); }
    bool exists(const std::string& name) { return std::filesystem::exists(out.file(name)); }
};

// Side A: a code file, a program, a snapshot; side B: one code file.
Bytes sampleImage() {
    // Next free sector 10 + 2 + 1 + 96 = 109: the first data sector plus the sectors of GAME, prog
    // and snap.
    Bytes img = test::vandImage(10 + 2 + 1 + 96, 11);
    test::putSlot(img, 0, 0, vandSlot(3, "GAME", 700, 32768, 0, 10, 2));
    test::putSlot(img, 0, 1, vandSlot(0, "prog", 20, 10, 20, 12, 1));
    // The last argument is the same sp - 24 position where the Save sel. test lays the snapshot's
    // block.
    test::putSlot(img, 0, 2, vandSlot(3, "snap", 49152, 16384, 0, 13, 96, 0xFF00 - 24));
    test::putSlot(img, 1, 0, vandSlot(3, "bside", 5, 25000, 0, 10, 1));
    return img;
}

// Each line is the padded name, B for type 0 or C for type 3, then the address padded to five
// places and the length.
const Lines kSampleLines = {
    "GAME             C 32768,700",
    "prog             B 10   ,20",
    "snap             C 16384,49152",
};

TEST(ZxWindow, OpensOnSideAWithItsCatalogue) {
    ZxRig z(sampleImage());
    z.open();
    EXPECT_TRUE(z.rig.win.checks[zxid::SideA]);
    EXPECT_FALSE(z.rig.win.checks[zxid::SideB]);
    EXPECT_EQ(z.lines(zxid::Catalogue), kSampleLines);
    // Sizes are rounded down to KB. Used is 99 sectors * 512 = 50688 bytes, so 49. Free is (800 -
    // 109) * 512 = 353792 bytes, so 345.
    EXPECT_EQ(z.rig.win.texts[zxid::UFinfo], "Used: 49 KB, Free: 345 KB");
    EXPECT_EQ(z.rig.win.texts[zxid::HeaderlessPrefix], "hl");
    EXPECT_EQ(z.rig.win.texts[zxid::RenamePrefix], "re");
    EXPECT_EQ(z.rig.win.texts.count(zxid::Trinfo), 0u);  // the template's text stays
    EXPECT_EQ(z.rig.app.floppy.seekCache, kSeekCacheNone);
    EXPECT_EQ(z.rig.st.zx.side, 0);

    // Exit and Cancel both end the dialog. The count is 1 each time because open() resets the
    // window.
    z.dlg->command(zxid::Exit, 0);
    EXPECT_EQ(z.rig.win.ended, 1);
    z.open();
    z.dlg->command(zxid::Cancel, 0);
    EXPECT_EQ(z.rig.win.ended, 1);
}

TEST(ZxWindow, SelectionInClickOrderUpTo32) {
    ZxRig z(sampleImage());
    z.open();
    // Clicks are kept in order and the same line may be chosen twice. The Selected list shows each
    // name padded to 15 characters.
    z.click(2);
    z.click(0);
    z.click(2);
    EXPECT_EQ(z.rig.st.zx.selection, (std::vector<int>{2, 0, 2}));
    EXPECT_EQ(z.lines(zxid::Selected), (Lines{"snap           ", "GAME           ", "snap           "}));
    // 3 entries plus 40 clicks, capped at 32.
    for (int k = 0; k < 40; ++k) z.click(1);
    EXPECT_EQ(z.rig.st.zx.selection.size(), 32u);
    EXPECT_EQ(z.lines(zxid::Selected).size(), 32u);
    z.dlg->command(zxid::ClearSel, 0);
    EXPECT_TRUE(z.rig.st.zx.selection.empty());
    EXPECT_TRUE(z.lines(zxid::Selected).empty());

    // After Save sel. the next click starts a new selection.
    z.click(0);
    z.dlg->command(zxid::SaveSel, 0);
    EXPECT_EQ(z.lines(zxid::Selected), (Lines{"GAME           "}));
    z.click(1);
    EXPECT_EQ(z.lines(zxid::Selected), (Lines{"prog           "}));
    EXPECT_EQ(z.rig.st.zx.selection, (std::vector<int>{1}));

    // Another opening starts with nothing selected: Save sel. writes nothing.
    z.open();
    EXPECT_TRUE(z.lines(zxid::Selected).empty());
    z.dlg->command(zxid::SaveSel, 0);
    // Nothing selected gives zero counts, and selectionShown is still set.
    EXPECT_EQ(z.trinfo(), "0 TAP, 0 Z80/bin file saved.");
    EXPECT_TRUE(z.rig.st.zx.selectionShown);
}

TEST(ZxWindow, SaveSelWritesTapAndZ80Files) {
    Bytes img = sampleImage();
    const Bytes game = test::randomBytes(700, 1), prog = test::randomBytes(20, 2);
    test::ZxRegs r;
    // The stack pointer sets where the block below it sits: 0xFF00 - 24.
    r.sp = 0xFF00;
    Bytes snap = test::zxMemoryPattern(3);
    {
        // The block as the import lays it.
        const unsigned b = r.sp - 24;
        const std::uint8_t block[] = {'L', ':', 0xD4, 0xC3, 0xB2, 0xA1, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0xF0,
                                      0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x22, 0x11, 0x00, 0x3F, 0x34, 0x12, 0x23, 0x81};
        // snap holds memory from address 16384, so address b - 2 is at index b - 2 - 16384. The
        // block starts two bytes below b.
        std::copy(std::begin(block), std::end(block), snap.begin() + (b - 2 - 16384));
    }
    test::putSideSectors(img, 0, 10, game);
    test::putSideSectors(img, 0, 12, prog);
    test::putSideSectors(img, 0, 13, snap);
    ZxRig z(img);
    z.open();
    z.click(0);
    z.click(2);
    z.click(1);
    z.click(0);
    // Selected as GAME, snap, prog, GAME. The code files and the program go to one TAP file named
    // after the first of them, in click order with GAME twice. snap goes to its own Z80 file.
    z.dlg->command(zxid::SaveSel, 0);
    EXPECT_EQ(z.trinfo(), "1 TAP, 1 Z80/bin file saved.");
    const Bytes gamePair = test::concat({test::tapBlock(test::tapHeaderBytes(3, "GAME", 700, 32768, 0)),
                                         test::tapBlock(test::tapDataBytes(game))});
    const Bytes progPair = test::concat({test::tapBlock(test::tapHeaderBytes(0, "prog", 20, 10, 20)),
                                         test::tapBlock(test::tapDataBytes(prog))});
    EXPECT_EQ(z.saved("GAME.tap"), test::concat({gamePair, progPair, gamePair}));
    const Bytes z80 = z.saved("snap.z80");
    // A 30-byte header followed by the 48K of memory stored as it is.
    ASSERT_EQ(z80.size(), 30u + 49152u);
    EXPECT_EQ(Bytes(z80.begin() + 30, z80.end()), snap);
    const Bytes header = {0x12, 0x34, 0x78, 0x56, 0xF0, 0xDE, 0x23, 0x81, 0x00, 0xFF, 0x3F, 0x37, 0x0E, 0xBC, 0x9A,
                          0x44, 0x33, 0x66, 0x55, 0x88, 0x77, 0x11, 0x22, 0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x00, 1};
    EXPECT_EQ(Bytes(z80.begin(), z80.begin() + 30), header);
    EXPECT_EQ(z.rig.st.zx.selection, (std::vector<int>{0, 2, 1, 0}));  // the selection stays

    // "Save bin.": every file as its bytes; GAME.bin again replaces itself
    // once the user says Yes.
    z.rig.win.checks[zxid::SaveBin] = true;
    z.rig.host.boxAnswers = {BoxAnswer::Yes};
    z.dlg->command(zxid::SaveSel, 0);
    EXPECT_EQ(z.trinfo(), "0 TAP, 4 Z80/bin file saved.");
    EXPECT_EQ(z.saved("GAME.bin"), game);
    EXPECT_EQ(z.saved("prog.bin"), prog);
    EXPECT_EQ(z.saved("snap.bin"), snap);
    EXPECT_EQ(z.rig.host.boxes.size(), 1u);  // GAME.bin, written by this command, was there the second time
}

TEST(ZxWindow, SaveSelNeverSilentlyReplacesAFile) {
    Bytes img = test::vandImage(11);
    // A name of fifteen spaces. The refusal box below shows it maps to " .tap".
    test::putSlot(img, 0, 0, vandSlot(3, "               ", 3, 0, 0, 10, 1));
    // CON and ../x show below how unsafe PC names are changed: a leading underscore, and /
    // replaced by _.
    test::putSlot(img, 0, 1, vandSlot(3, "CON", 3, 0, 0, 10, 1));
    test::putSlot(img, 0, 2, vandSlot(3, "../x", 3, 0, 0, 10, 1));
    test::putSideSectors(img, 0, 10, Bytes{7, 8, 9});
    ZxRig z(img);
    z.open();
    // The existing file the prompt is about. The No answer must leave its one byte in place.
    test::writeFile(z.out.file(" .tap"), Bytes{1});
    z.click(0);
    z.click(1);
    z.rig.host.boxAnswers = {BoxAnswer::No};
    z.dlg->command(zxid::SaveSel, 0);
    ASSERT_EQ(z.rig.host.boxes.size(), 1u);
    EXPECT_EQ(z.rig.host.boxes[0].text, " .tap exists. Replace it?");
    EXPECT_EQ(z.rig.host.boxes[0].title, "Save sel.");
    EXPECT_EQ(z.rig.host.boxes[0].buttons, BoxButtons::YesNoDefaultNo);
    EXPECT_EQ(z.saved(" .tap"), Bytes{1});
    // CON was to go into the same TAP file, so refusing it also writes nothing for CON, and both
    // counts stay 0.
    EXPECT_FALSE(z.exists("_CON.tap"));  // went to the refused TAP file
    EXPECT_EQ(z.trinfo(), "0 TAP, 0 Z80/bin file saved.");

    // The clicks after Save sel. start a new selection of ../x and CON.
    z.click(2);
    z.click(1);
    z.rig.win.checks[zxid::SaveBin] = true;
    z.dlg->command(zxid::SaveSel, 0);
    // Both slots point at sector 10, so both .bin files hold its bytes.
    EXPECT_EQ(z.saved(".._x.bin"), (Bytes{7, 8, 9}));
    EXPECT_EQ(z.saved("_CON.bin"), (Bytes{7, 8, 9}));
    EXPECT_EQ(z.trinfo(), "0 TAP, 2 Z80/bin file saved.");

    // Yes replaces it.
    z.rig.win.checks[zxid::SaveBin] = false;
    z.click(0);
    z.rig.host.boxAnswers = {BoxAnswer::Yes};
    z.dlg->command(zxid::SaveSel, 0);
    // Yes writes the TAP, whose header carries the blank name.
    EXPECT_EQ(z.saved(" .tap"),
              test::concat({test::tapBlock(test::tapHeaderBytes(3, "", 3, 0, 0)), test::tapBlock(test::tapDataBytes({7, 8, 9}))}));
}

TEST(ZxWindow, SaveSelStopsAtDamagedEntriesAndUnwritableFiles) {
    Bytes img = test::vandImage(20);
    test::putSlot(img, 0, 0, vandSlot(3, "ok", 3, 0, 0, 10, 1));
    test::putSlot(img, 0, 1, vandSlot(3, "past", 3, 0, 0, 799, 2));       // leaves the side
    test::putSlot(img, 0, 2, vandSlot(3, "long", 1000, 0, 0, 11, 1));     // more bytes than sectors
    // The block position 0x3000 is below 16384, the start of the stored memory.
    test::putSlot(img, 0, 3, vandSlot(3, "snapout", 49152, 16384, 0, 11, 96, 0x3000));  // block in ROM
    test::putSlot(img, 0, 4, vandSlot(3, "sub/dir", 3, 0, 0, 10, 1));
    // ok is selected first. With Save bin. on (1 and 2) ok.bin is written before the damaged entry
    // stops the command. Entry 3 is saved as Z80, with Save bin. off, so no ok.bin is expected.
    for (int bad : {1, 2, 3}) {
        ZxRig z(img);
        z.open();
        z.click(0);
        z.click(bad);
        z.rig.win.checks[zxid::SaveBin] = bad != 3;
        z.dlg->command(zxid::SaveSel, 0);
        EXPECT_EQ(z.trinfo(), "Read error.") << bad;
        EXPECT_EQ(z.exists("ok.bin"), bad != 3) << bad;
        EXPECT_FALSE(z.exists("past.bin") || z.exists("long.bin") || z.exists("snapout.z80")) << bad;
    }
    // A PC file that cannot be created ends the command and says so.
    ZxRig z(img);
    z.open();
    // A folder takes the name ok.bin, so the file cannot be created.
    std::filesystem::create_directory(z.out.file("ok.bin"));
    z.rig.win.checks[zxid::SaveBin] = true;
    z.click(4);
    z.click(0);
    z.click(4);
    // The selection is sub/dir, ok, sub/dir. sub_dir.bin is written before ok fails, and the
    // command ends before the second sub/dir. A Yes is queued for any replace prompt.
    z.rig.host.boxAnswers = {BoxAnswer::Yes};
    z.dlg->command(zxid::SaveSel, 0);
    EXPECT_EQ(z.trinfo(), "Cannot write ok.bin.");
    EXPECT_TRUE(z.exists("sub_dir.bin"));
}

TEST(ZxWindow, EraseSelErasesTheLastFiles) {
    ZxRig z(sampleImage());
    z.open();
    z.click(0);
    z.click(2);
    z.click(1);
    // Worked in order: GAME is not last and gets a warning. snap is last and goes. prog is then
    // last and goes too.
    z.dlg->command(zxid::EraseSel, 0);
    // GAME is not last; snap is; then prog is.
    ASSERT_EQ(z.rig.host.boxes.size(), 1u);
    EXPECT_EQ(z.rig.host.boxes[0].text, "Not last file!");
    EXPECT_EQ(z.rig.host.boxes[0].title, "GAME           ");
    EXPECT_EQ(z.rig.host.boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(z.trinfo(), "2 files erased.");
    EXPECT_EQ(z.lines(zxid::Catalogue), (Lines{kSampleLines[0]}));
    // Only GAME's 2 sectors remain, 1024 bytes = 1 KB. Free is (800 - 12) * 512 = 403456 bytes,
    // 394 KB after rounding down.
    EXPECT_EQ(z.rig.win.texts[zxid::UFinfo], "Used: 1 KB, Free: 394 KB");
    EXPECT_EQ(z.lines(zxid::Selected).size(), 3u);  // list 302 keeps its lines
    // The selection itself is emptied even though the Selected list keeps its lines.
    EXPECT_TRUE(z.rig.st.zx.selection.empty());
    const Bytes d = z.disk();
    EXPECT_EQ(test::nextFreeOf(d, 0), 12u);
    // prog's slot is zeroed, its sectors are given back (next free 12), and GAME's slot is
    // unchanged.
    EXPECT_EQ(test::slotAt(d, 0, 1), test::SlotBytes{});
    EXPECT_EQ(test::slotAt(d, 0, 0), vandSlot(3, "GAME", 700, 32768, 0, 10, 2));
}

TEST(ZxWindow, SideSwitch) {
    ZxRig z(sampleImage());
    z.open();
    z.click(0);
    // Switching side empties the selection but leaves the Selected list and sets selectionShown,
    // so the next click starts afresh.
    z.dlg->command(zxid::SideB, 0);
    EXPECT_EQ(z.rig.st.zx.side, 1);
    EXPECT_EQ(z.lines(zxid::Catalogue), (Lines{"bside            C 25000,5"}));
    // bside's one sector is 512 bytes, which rounds down to 0 KB.
    EXPECT_EQ(z.rig.win.texts[zxid::UFinfo], "Used: 0 KB, Free: 394 KB");
    EXPECT_TRUE(z.rig.st.zx.selection.empty());
    EXPECT_EQ(z.lines(zxid::Selected), (Lines{"GAME           "}));
    EXPECT_TRUE(z.rig.st.zx.selectionShown);
    z.click(0);
    EXPECT_EQ(z.lines(zxid::Selected), (Lines{"bside          "}));
    z.dlg->command(zxid::SideA, 0);
    EXPECT_EQ(z.lines(zxid::Catalogue), kSampleLines);
    // Another opening is on side A again.
    z.dlg->command(zxid::SideB, 0);
    z.open();
    EXPECT_EQ(z.rig.st.zx.side, 0);
    EXPECT_EQ(z.lines(zxid::Catalogue), kSampleLines);
}

// PC files for the import, written into `dir`.
struct ImportFiles {
    Bytes scr = test::randomBytes(6912, 21);
    Bytes bin = test::randomBytes(1000, 22);
    Bytes mem = test::zxMemoryPattern(23);
    test::ZxRegs regs;
    Bytes sna, z80, tap;
    Bytes progData = test::randomBytes(100, 24), codeData = test::randomBytes(2000, 25), loose = test::randomBytes(30, 26);
    Bytes odd19 = {0x55, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0};

    explicit ImportFiles(const test::TempDir& dir) {
        // Matches the block position 0xFE00 - 24 in the snapshot slots below.
        regs.sp = 0xFE00;
        sna = test::snaFile(regs, mem);
        z80 = test::z80V23(regs, mem, 54);
        // Header and data for a program, header and data for a code file, then two blocks with no
        // header before them.
        tap = test::concat({
            test::tapBlock(test::tapHeaderBytes(0, "loader", 100, 10, 100)),
            test::tapBlock(test::tapDataBytes(progData)),
            test::tapBlock(test::tapHeaderBytes(3, "code", 2000, 32768, 0)),
            test::tapBlock(test::tapDataBytes(codeData)),
            test::tapBlock(test::tapDataBytes(loose)),
            test::tapBlock(odd19),
        });
        test::writeFile(dir.file("pic.scr"), scr);
        test::writeFile(dir.file("raw.bin"), bin);
        test::writeFile(dir.file("game.sna"), sna);
        test::writeFile(dir.file("other.z80"), z80);
        test::writeFile(dir.file("tape.tap"), tap);
        // A name outside the ZX filter, to be passed over by the import.
        test::writeFile(dir.file("notes.doc"), Bytes{1});
    }
};

TEST(ZxWindow, PcToVandStoresEveryKind) {
    ZxRig z(test::vandImage());
    ImportFiles f(z.dir);
    z.open();
    // Only the first two letters of the prefix show in the stored names (xy1tape).
    z.rig.win.texts[zxid::HeaderlessPrefix] = "xyz";
    z.rig.host.multiAnswers.push_back(std::make_pair(
        z.dir.path(), std::vector<std::string>{"pic.scr", "raw.bin", "notes.doc", "missing.sna", "game.sna", "other.z80",
                                               "tape.tap"}));
    z.dlg->command(zxid::PcToVand, 0);
    ASSERT_EQ(z.rig.host.fileDialogKinds, (std::vector<std::string>{"open-multi"}));
    const FileDialogRequest& asked = z.rig.host.fileDialogs[0];
    ASSERT_EQ(asked.filters.size(), 2u);
    EXPECT_EQ(asked.filters[0].label, "ZX Files (*.scr;*.sna;*.tap;*.z80) *.bin");
    EXPECT_EQ(asked.filters[0].patterns, "*.scr;*.sna;*.tap;*.z80;*.bin");
    EXPECT_EQ(asked.filters[1].label, "All Files (*.*)");
    EXPECT_EQ(asked.filters[1].patterns, "*.*");
    EXPECT_EQ(asked.flags & (ofn::AllowMultiSelect | ofn::FileMustExist | ofn::HideReadOnly),
              ofn::AllowMultiSelect | ofn::FileMustExist | ofn::HideReadOnly);

    ASSERT_EQ(z.rig.host.boxes.size(), 1u);
    EXPECT_EQ(z.rig.host.boxes[0].text, "File load error!");
    EXPECT_EQ(z.rig.host.boxes[0].title, "Problem");
    // One box covers the files that could not be loaded, and the status line ends on the last file
    // handled.
    EXPECT_EQ(z.trinfo(), "tape.tap");
    EXPECT_EQ(z.lines(zxid::Selected), (Lines{"pic            ", "raw            ", "game           ",
                                               "other          ", "loader         ", "code           ",
                                               "xy1tape        ", "xy2tape        "}));
    EXPECT_EQ(z.lines(zxid::Catalogue), (Lines{
                                            "pic              C 16384,6912",
                                            "raw              C 25000,1000",
                                            "game             C 16384,49152",
                                            "other            C 16384,49152",
                                            "loader           B 10   ,100",
                                            "code             C 32768,2000",
                                            "xy1tape          C 16384,30",
                                            "xy2tape          C 32768,17",
                                        }));
    const Bytes d = z.disk();
    // Start sectors follow one after another from 10: pic takes 14 (6912 / 512 rounded up), raw 2,
    // each snapshot 96, loader 1, code 4 (2000 bytes), and each headerless block 1. Next free ends
    // at 225.
    EXPECT_EQ(test::slotAt(d, 0, 0), vandSlot(3, "pic", 6912, 16384, 0, 10, 14));
    EXPECT_EQ(test::slotAt(d, 0, 1), vandSlot(3, "raw", 1000, 25000, 0, 24, 2));
    EXPECT_EQ(test::slotAt(d, 0, 2), vandSlot(3, "game", 49152, 16384, 0, 26, 96, 0xFE00 - 24));
    EXPECT_EQ(test::slotAt(d, 0, 3), vandSlot(3, "other", 49152, 16384, 0, 122, 96, 0xFE00 - 24));
    EXPECT_EQ(test::slotAt(d, 0, 4), vandSlot(0, "loader", 100, 10, 100, 218, 1));
    EXPECT_EQ(test::slotAt(d, 0, 5), vandSlot(3, "code", 2000, 32768, 0, 219, 4));
    EXPECT_EQ(test::slotAt(d, 0, 6), vandSlot(3, "xy1tape", 30, 16384, 0, 223, 1));
    EXPECT_EQ(test::slotAt(d, 0, 7), vandSlot(3, "xy2tape", 17, 32768, 0, 224, 1));
    EXPECT_EQ(test::nextFreeOf(d, 0), 225u);
    Bytes scr = f.scr;
    // The screen fills 14 sectors; the bytes past 6912 are zero.
    scr.resize(7168, 0);
    EXPECT_EQ(test::sideSectors(d, 0, 10, 14), scr);
    EXPECT_EQ(test::bytesAt(test::sideSectors(d, 0, 24, 2), 0, 1000), f.bin);
    // Both snapshots: the same memory with the same block.
    EXPECT_EQ(test::sideSectors(d, 0, 26, 96), test::sideSectors(d, 0, 122, 96));
    // The stored program data ends with an extra 0x80 byte, while its slot keeps the length 100.
    EXPECT_EQ(test::bytesAt(test::sideSectors(d, 0, 218, 1), 0, 101), test::concat({f.progData, {0x80}}));
    EXPECT_EQ(test::bytesAt(test::sideSectors(d, 0, 219, 4), 0, 2000), f.codeData);
    EXPECT_EQ(test::bytesAt(test::sideSectors(d, 0, 224, 1), 0, 17), Bytes(f.odd19.begin() + 1, f.odd19.begin() + 18));
    // 215 sectors used is 110080 bytes, so 107 KB. Free (800 - 225) * 512 = 294400 bytes, so 287
    // KB.
    EXPECT_EQ(z.rig.win.texts[zxid::UFinfo], "Used: 107 KB, Free: 287 KB");
    EXPECT_TRUE(z.rig.st.zx.selectionShown);

    // The same tape again: renamed with the next counter values, the earlier
    // entries stay. The headerless counter runs on.
    z.rig.host.multiAnswers.push_back(std::make_pair(z.dir.path(), std::vector<std::string>{"tape.tap"}));
    z.dlg->command(zxid::PcToVand, 0);
    // loader and code now clash with stored names and get re1 and re2. The headerless blocks take
    // counter values 3 and 4. The catalogue grows from 8 to 12.
    EXPECT_EQ(z.lines(zxid::Selected),
              (Lines{"re1loader      ", "re2code        ", "xy3tape        ", "xy4tape        "}));
    EXPECT_EQ(z.lines(zxid::Catalogue).size(), 12u);
    // A snapshot or any other file that is not on a tape is not renamed.
    z.rig.host.multiAnswers.push_back(std::make_pair(z.dir.path(), std::vector<std::string>{"game.sna"}));
    z.dlg->command(zxid::PcToVand, 0);
    // The repeated snapshot is refused with a box titled with its padded name, and neither counter
    // moves.
    ASSERT_EQ(z.rig.host.boxes.size(), 2u);
    EXPECT_EQ(z.rig.host.boxes[1].text, "Name already exists!");
    EXPECT_EQ(z.rig.host.boxes[1].title, "game           ");
    EXPECT_EQ(z.trinfo(), "game           ");
    EXPECT_EQ(z.rig.st.zx.naming.renameCounter, 2);
    EXPECT_EQ(z.rig.st.zx.naming.headerlessCounter, 4);
}

TEST(ZxWindow, PcToVandRefusals) {
    // With next free 790, ten sectors (5120 bytes) are left before 800.
    ZxRig z(test::vandImage(790));
    z.open();
    // Each file breaks one rule, in the same order as the boxes expected below. g.bin fills the
    // side exactly, so next free reaches 800.
    test::writeFile(z.dir.file("a.scr"), Bytes(6913));
    test::writeFile(z.dir.file("b.bin"), Bytes(49153));
    test::writeFile(z.dir.file("c.z80"), Bytes(49201));
    test::writeFile(z.dir.file("d.sna"), Bytes(100));
    test::writeFile(z.dir.file("e.tap"), Bytes{0, 0});
    test::writeFile(z.dir.file("f.bin"), Bytes(5121));  // 11 sectors: one too many
    test::writeFile(z.dir.file("g.bin"), Bytes(5120));  // 10 fit
    z.rig.host.multiAnswers.push_back(std::make_pair(
        z.dir.path(), std::vector<std::string>{"a.scr", "b.bin", "c.z80", "d.sna", "e.tap", "f.bin", "g.bin"}));
    z.dlg->command(zxid::PcToVand, 0);
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& b : z.rig.host.boxes) {
        shown.emplace_back(b.text, b.title);
        EXPECT_EQ(b.icon, BoxIcon::Warning);
        // Each refusal is a warning box owned by the window.
        EXPECT_TRUE(b.owned);
    }
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                         {"Incorrect SCR file!", "File format error"},
                         {"Too long file!", "Error"},
                         {"Too long Z80 file!", "Error"},
                         {"Incorrect SNA file!", "File format error"},
                         {"Faulty TAP file", "Problem"},
                         {"No place in charea!", "Save error"},
                     }));
    EXPECT_EQ(z.lines(zxid::Catalogue), (Lines{"g                C 25000,5120"}));
    EXPECT_EQ(test::nextFreeOf(z.disk(), 0), 800u);

    // A full catalogue.
    Bytes full = test::vandImage(154);
    // All 144 slots taken, so even a five-byte file gets "No place in CAT!".
    for (int s = 0; s < 144; ++s) test::putSlot(full, 0, s, vandSlot(3, "f" + std::to_string(s), 1, 0, 0, 10 + s, 1));
    ZxRig y(full);
    y.open();
    test::writeFile(y.dir.file("h.bin"), Bytes(5));
    y.rig.host.multiAnswers.push_back(std::make_pair(y.dir.path(), std::vector<std::string>{"h.bin"}));
    y.dlg->command(zxid::PcToVand, 0);
    ASSERT_EQ(y.rig.host.boxes.size(), 1u);
    EXPECT_EQ(y.rig.host.boxes[0].text, "No place in CAT!");
    EXPECT_EQ(y.rig.host.boxes[0].title, "Save error");

    // Cancel ends the command with nothing changed.
    y.dlg->command(zxid::PcToVand, 0);
    EXPECT_EQ(y.rig.host.boxes.size(), 1u);
}

TEST(ZxWindow, TapeBlockPastTheEndKeepsWhatWasStored) {
    ZxRig z(test::vandImage());
    z.open();
    // One good three-byte data block, then a block whose length reaches past the end of the file.
    Bytes tape = test::concat({test::tapBlock(test::tapDataBytes({1, 2, 3})), Bytes{0x40, 0x00, 0xFF, 0x01}});
    test::writeFile(z.dir.file("cut.tap"), tape);
    z.rig.host.multiAnswers.push_back(std::make_pair(z.dir.path(), std::vector<std::string>{"cut.tap"}));
    z.dlg->command(zxid::PcToVand, 0);
    ASSERT_EQ(z.rig.host.boxes.size(), 1u);
    EXPECT_EQ(z.rig.host.boxes[0].text, "Faulty TAP file");
    // The block read before the fault is kept, named with the default prefix hl and counter 1.
    EXPECT_EQ(z.lines(zxid::Catalogue), (Lines{"hl1cut           C 16384,3"}));
}

TEST(ZxWindow, MsaImageIsReadOnly) {
    Bytes img = sampleImage();
    const Bytes bside = {9, 8, 7, 6, 5};
    test::putSideSectors(img, 1, 10, bside);
    ZxRig z(img);
    test::writeFile(z.image + ".msa", test::msaFile({10, 80, 2}, img, true));
    // Kind and path are changed after the raw file is written, so the dialog reads the MSA file.
    z.rig.st.imageKind = KindMsa;
    z.rig.st.imagePath = z.image + ".msa";
    z.open();
    EXPECT_EQ(z.lines(zxid::Catalogue), kSampleLines);
    z.dlg->command(zxid::SideB, 0);
    EXPECT_EQ(z.lines(zxid::Catalogue), (Lines{"bside            C 25000,5"}));
    z.click(0);
    z.rig.win.checks[zxid::SaveBin] = true;
    z.dlg->command(zxid::SaveSel, 0);
    // Reading from an MSA image works on either side.
    EXPECT_EQ(z.saved("bside.bin"), bside);
    z.click(0);
    z.dlg->command(zxid::EraseSel, 0);
    EXPECT_EQ(z.trinfo(), "MSA image is read only.");
    z.dlg->command(zxid::PcToVand, 0);
    EXPECT_EQ(z.trinfo(), "MSA image is read only.");
    // Import is refused before any file dialog opens.
    EXPECT_TRUE(z.rig.host.fileDialogs.empty());
    EXPECT_EQ(z.lines(zxid::Catalogue), (Lines{"bside            C 25000,5"}));
}

// The same window on the virtual floppy.
struct FloppyZx {
    test::TempDir dir, out;
    InFolder cwd{out.path()};
    test::Rig rig;
    std::unique_ptr<ZxTransferDialog> dlg;
    explicit FloppyZx(const Bytes& img) {
        // 80 tracks, 2 sides, 10 sectors per track, filled from the image.
        rig.drive.loadStandard(80, 2, 10, img);
        rig.st.diskSource = FromFloppy;
        rig.st.diskSystem = Vand;
        rig.st.vandLayout = 2;
        rig.st.geometry = vandGeometry(2);
        // Built and initialised at once. Tests here have no open() and click through the window
        // directly.
        dlg = std::make_unique<ZxTransferDialog>(rig.app, rig.win);
        dlg->init();
    }
    Bytes disk() { return rig.drive.standardImage(80, 2, 10); }
};

TEST(ZxWindow, WriteProtectedFloppy) {
    FloppyZx f(sampleImage());
    EXPECT_EQ(f.rig.win.lists[zxid::Catalogue], kSampleLines);
    // Set after the opening, so the catalogue above was read normally.
    f.rig.drive.faults().protect = true;
    test::writeFile(f.dir.file("a.bin"), Bytes(10, 1));
    test::writeFile(f.dir.file("b.bin"), Bytes(10, 2));
    f.rig.host.multiAnswers.push_back(std::make_pair(f.dir.path(), std::vector<std::string>{"a.bin", "b.bin"}));
    f.dlg->command(zxid::PcToVand, 0);
    // Refused with a status line only: no box, no catalogue change, no selection shown and the
    // disk unchanged.
    EXPECT_EQ(f.rig.win.texts[zxid::Trinfo], "Write protected.");
    EXPECT_TRUE(f.rig.host.boxes.empty());
    EXPECT_EQ(f.rig.win.lists[zxid::Catalogue], kSampleLines);
    EXPECT_TRUE(f.rig.win.lists[zxid::Selected].empty());
    EXPECT_EQ(f.disk(), sampleImage());

    ASSERT_TRUE(f.rig.win.click(zxid::Catalogue, 2));
    f.dlg->command(zxid::Catalogue, lbn::SelChange);
    f.dlg->command(zxid::EraseSel, 0);
    EXPECT_EQ(f.rig.win.texts[zxid::Trinfo], "Write protected.");
    EXPECT_EQ(f.rig.win.lists[zxid::Catalogue], kSampleLines);
    EXPECT_EQ(f.rig.st.zx.selection, (std::vector<int>{2}));  // unchanged
    EXPECT_EQ(f.disk(), sampleImage());
}

TEST(ZxWindow, AnyFailedDataWriteIsReported) {
    FloppyZx f(sampleImage());
    // Sector 5 of track 11 (side sector 115), inside the new file's data, is missing.
    f.rig.drive.track(11, 0).sectors.erase(f.rig.drive.track(11, 0).sectors.begin() + 4);
    // 4000 bytes needs 8 sectors from next free 109, so 109 to 116, which covers the missing one.
    test::writeFile(f.dir.file("big.bin"), Bytes(4000, 3));
    f.rig.host.multiAnswers.push_back(std::make_pair(f.dir.path(), std::vector<std::string>{"big.bin"}));
    f.dlg->command(zxid::PcToVand, 0);
    EXPECT_EQ(f.rig.win.texts[zxid::Trinfo], "Write error.");
    // The failed write leaves both the catalogue and the used and free sizes as they were.
    EXPECT_EQ(f.rig.win.lists[zxid::Catalogue], kSampleLines);
    EXPECT_EQ(f.rig.win.texts[zxid::UFinfo], "Used: 49 KB, Free: 345 KB");
}

TEST(ZxWindow, RoundTripOnTheVirtualFloppy) {
    FloppyZx f(test::vandImage());
    ImportFiles files(f.dir);
    f.rig.host.multiAnswers.push_back(std::make_pair(
        f.dir.path(), std::vector<std::string>{"pic.scr", "game.sna", "other.z80", "tape.tap", "raw.bin"}));
    f.dlg->command(zxid::PcToVand, 0);
    // Five files give 8 entries because the tape yields four.
    ASSERT_TRUE(f.rig.host.boxes.empty());
    ASSERT_EQ(f.rig.win.lists[zxid::Catalogue].size(), 8u);
    for (int line = 0; line < 8; ++line) {
        ASSERT_TRUE(f.rig.win.click(zxid::Catalogue, line));
        f.dlg->command(zxid::Catalogue, lbn::SelChange);
    }
    // Every line is selected. The snapshots give game.z80 and other.z80, and the rest go to one
    // TAP file named after pic, in catalogue order.
    f.dlg->command(zxid::SaveSel, 0);
    EXPECT_EQ(f.rig.win.texts[zxid::Trinfo], "1 TAP, 2 Z80/bin file saved.");
    const Bytes tap = test::readFile(f.out.file("pic.tap"));
    const Bytes want = test::concat({
        test::tapBlock(test::tapHeaderBytes(3, "pic", 6912, 16384, 0)), test::tapBlock(test::tapDataBytes(files.scr)),
        test::tapBlock(test::tapHeaderBytes(0, "loader", 100, 10, 100)),
        test::tapBlock(test::tapDataBytes(files.progData)),  // the length's bytes: without the 0x80
        test::tapBlock(test::tapHeaderBytes(3, "code", 2000, 32768, 0)), test::tapBlock(test::tapDataBytes(files.codeData)),
        test::tapBlock(test::tapHeaderBytes(3, "hl1tape", 30, 16384, 0)), test::tapBlock(test::tapDataBytes(files.loose)),
        test::tapBlock(test::tapHeaderBytes(3, "hl2tape", 17, 32768, 0)),
        test::tapBlock(test::tapDataBytes(Bytes(files.odd19.begin() + 1, files.odd19.begin() + 18))),
        test::tapBlock(test::tapHeaderBytes(3, "raw", 1000, 25000, 0)), test::tapBlock(test::tapDataBytes(files.bin)),
    });
    EXPECT_EQ(tap.size(), want.size());
    EXPECT_EQ(tap, want);
    // Reports where the two first differ, which the whole-vector check above does not show.
    for (std::size_t k = 0; k < std::min(tap.size(), want.size()); ++k)
        if (tap[k] != want[k]) {
            ADD_FAILURE() << "first difference at " << k;
            break;
        }
    // Both snapshots come back as the same Z80 file: the registers and the
    // memory of the SNA, with the block below the stack.
    const Bytes game = test::readFile(f.out.file("game.z80"));
    EXPECT_EQ(game, test::readFile(f.out.file("other.z80")));
    test::ZxRegs r = files.regs;
    r.r = 0x37;  // R is not kept
    r.iff = 0xFF;
    const Bytes header = test::z80BaseHeader(r, r.pc, false);
    // Only the first 27 header bytes are compared.
    EXPECT_EQ(Bytes(game.begin(), game.begin() + 27), Bytes(header.begin(), header.begin() + 27));

    // Erase the last file; the others are not last.
    f.rig.win.lists[zxid::Selected].clear();
    f.rig.st.zx.selectionShown = true;
    for (int line : {0, 7}) {
        ASSERT_TRUE(f.rig.win.click(zxid::Catalogue, line));
        f.dlg->command(zxid::Catalogue, lbn::SelChange);
    }
    f.dlg->command(zxid::EraseSel, 0);
    EXPECT_EQ(f.rig.win.texts[zxid::Trinfo], "1 files erased.");
    ASSERT_EQ(f.rig.host.boxes.size(), 1u);
    EXPECT_EQ(f.rig.host.boxes[0].text, "Not last file!");
    EXPECT_EQ(f.rig.host.boxes[0].title, "pic            ");
    EXPECT_EQ(f.rig.win.lists[zxid::Catalogue].size(), 7u);
    // raw goes and pic stays. Next free falls back to the end of the seven files left: 10 + 14 +
    // 96 + 96 + 1 + 4 + 1 + 1 = 223.
    EXPECT_EQ(test::nextFreeOf(f.disk(), 0), 10u + 14 + 96 + 96 + 1 + 4 + 1 + 1);
}

}  // namespace
}  // namespace df

namespace df {
namespace {

TEST(ZxWindow, EraseAfterImportAndSave) {
    Bytes img = test::vandImage(13);
    // An existing file at sectors 10 to 12, so imports start at 13 and land after it.
    test::putSlot(img, 0, 0, vandSlot(3, "old code", 1200, 30000, 0, 10, 3));
    ZxRig z(img);
    ImportFiles f(z.dir);
    z.open();
    z.rig.host.multiAnswers.push_back(std::make_pair(
        z.dir.path(), std::vector<std::string>{"pic.scr", "raw.bin", "game.sna", "tape.tap"}));
    z.dlg->command(zxid::PcToVand, 0);
    // old code, pic, raw, game and the tape's four entries.
    ASSERT_EQ(z.lines(zxid::Catalogue).size(), 8u);
    // loader, code, pic and game: one TAP file for the first three and one Z80 for the snapshot.
    for (int line : {4, 5, 1, 3}) z.click(line);
    z.dlg->command(zxid::SaveSel, 0);
    EXPECT_EQ(z.trinfo(), "1 TAP, 1 Z80/bin file saved.");
    // A new selection of pic and the tape's last entry. Only the last entry is at the end of the
    // used area, so one file is erased.
    z.click(1);
    z.click(7);
    z.dlg->command(zxid::EraseSel, 0);
    EXPECT_EQ(z.trinfo(), "1 files erased.");
    EXPECT_EQ(z.lines(zxid::Catalogue).size(), 7u);
}

}  // namespace
}  // namespace df
