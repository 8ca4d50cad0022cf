// The ST browser window: line, name, path and usage texts, the listings of a
// hand-laid FAT12 image, Open Dir, Dir Up and Exit.
#include "ui/st_browser/st_browser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/fat12_fixture.h"

namespace df {
namespace {

using test::dirSlot;
using test::fileSlot;
using test::slot;
using Lines = std::vector<std::string>;

TEST(StBrowserTexts, ListLinesAndDisplayNames) {
    struct Case {
        test::Slot entry;
        std::string line, name;
    };
    test::Slot big = fileSlot("BIG     DAT", 2, 0x123456);
    big[31] = 0xFF;  // byte 31 is not part of the size
    const Case cases[] = {
        {fileSlot("README  TXT", 2, 1234), "README  .TXT  1234", "README.TXT"},
        {dirSlot("GAMES      ", 4), "GAMES   .     DIR", "GAMES"},
        {slot("DISK1      ", 0x08, 0), "DISK1   .     VOL", "DISK1"},
        {slot("BOTH       ", 0x18, 3), "BOTH    .     DIR", "BOTH"},  // directory bit first
        {fileSlot("MY FILE TXT", 2, 0), "MY FILE .TXT  0", "MY.TXT"},
        {fileSlot("ABCDEFGHIJK", 2, 7), "ABCDEFGH.IJK  7", "ABCDEFGH.IJK"},
        {fileSlot("A       B C", 2, 7), "A       .B C  7", "A.B"},
        {big, "BIG     .DAT  1193046", "BIG.DAT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listLine(c.entry), c.line);
        EXPECT_EQ(displayName(c.entry), c.name);
    }
}

TEST(StBrowserTexts, PathAndUsageLines) {
    auto level = [](const char (&name)[12]) {
        std::array<std::uint8_t, 11> a{};
        std::copy_n(name, 11, a.begin());
        return a;
    };
    CurrentDir dir;
    EXPECT_EQ(pathText(dir), "/");
    dir.depth = 2;
    dir.pathStack[1] = level("GAMES      ");
    dir.pathStack[2] = level("PICS    PI1");
    EXPECT_EQ(pathText(dir), "/GAMES/PICS.PI1/");
    dir.depth = 1;
    dir.pathStack[1] = level("MY FILE TXT");  // one dot per level
    EXPECT_EQ(pathText(dir), "/MY.FILETXT/");
    dir.pathStack[1] = level("AB\0\0\0\0\0\0C  ");  // 0 bytes left out, no dot for them
    EXPECT_EQ(pathText(dir), "/ABC/");

    EXPECT_EQ(usageLine(713, 700, 2), "Used: 13 KB  Free: 700 KB");
    EXPECT_EQ(usageLine(713, 713, 2), "Used: 0 KB  Free: 713 KB");
    EXPECT_EQ(usageLine(2847, 2800, 1), "Used: 23 KB  Free: 1400 KB");
}

// Root: README.TXT, a deleted slot, GAMES, a label, .CONFIG, BAD (a folder
// whose cluster lies past the volume), then a never-used slot and GHOST.TXT
// after it. GAMES holds PICS.PI1 (a folder) and TETRIS.PRG; PICS.PI1 holds
// A.PI1; .CONFIG lies in cluster 8. Clusters 2-8 are used: 7 KB used, 706 KB
// free.
test::Fat12Image browsingImage() {
    test::Fat12Image img;
    img.root(0, fileSlot("README  TXT", 2, 1234));
    img.file({2, 3}, test::randomBytes(1234, 1));
    test::Slot deleted = fileSlot("OLD     TXT", 9, 10);
    deleted[0] = 0xE5;
    img.root(1, deleted);
    img.root(2, dirSlot("GAMES      ", 4));
    img.root(3, slot("DISK LABEL ", 0x08, 0));
    img.root(4, fileSlot(".CONFIG    ", 8, 5));
    img.root(5, dirSlot("BAD        ", 900));
    img.root(7, fileSlot("GHOST   TXT", 2, 1));
    test::Slot gone = fileSlot("GONE    PRG", 0, 0);
    gone[0] = 0xE5;
    img.subdir(4, 0, {dirSlot("PICS    PI1", 5), gone, fileSlot("TETRIS  PRG", 6, 100)});
    img.subdir(5, 4, {fileSlot("A       PI1", 7, 10)});
    img.file({6}, test::randomBytes(100, 2));
    img.file({7}, test::randomBytes(10, 3));
    img.chain({8});
    return img;
}

const Lines kRootLines = {"README  .TXT  1234", "GAMES   .     DIR", "DISK LAB.EL   VOL", ".CONFIG .     5",
                          "BAD     .     DIR"};
const Lines kGamesLines = {"PICS    .PI1  DIR", "TETRIS  .PRG  100"};
const Lines kPicsLines = {"A       .PI1  10"};
const std::string kUsage = "Used: 7 KB  Free: 706 KB";

class StBrowser : public ::testing::Test {
protected:
    void open(test::Fat12Image img) {
        img.useIn(rig, tmp.file("disk.st"));
        w.texts[stid::Usage] = "uf";  // the template's text
        dlg = std::make_unique<StBrowserDialog>(rig.app, w);
        dlg->init();
    }
    Lines lines() { return w.lists[stid::List]; }
    void click(int line) { ASSERT_TRUE(w.click(stid::List, line)); }

    test::TempDir tmp;
    test::Rig rig;
    test::FakeWindow w;
    std::unique_ptr<StBrowserDialog> dlg;
};

TEST_F(StBrowser, OpensOnTheRootWithItsUsage) {
    open(browsingImage());
    EXPECT_EQ(lines(), kRootLines);
    EXPECT_EQ(w.history(stid::Path), Lines{"ROOT"});
    EXPECT_EQ(w.texts[stid::Usage], kUsage);
    // The root entries' slots, as laid out.
    EXPECT_EQ(dlg->listEntryOffsets(), (std::vector<std::size_t>{0, 64, 96, 128, 160}));
}

TEST_F(StBrowser, OpenDirAndDirUpWalkThePath) {
    open(browsingImage());
    click(1);
    EXPECT_EQ(dlg->command(stid::OpenDir, 0), 1);
    EXPECT_EQ(w.texts[stid::Path], "/GAMES/");
    EXPECT_EQ(lines(), kGamesLines);
    EXPECT_EQ(w.cursor, Cursor::Wait);

    click(0);
    dlg->command(stid::List, lbn::DblClk);
    EXPECT_EQ(w.texts[stid::Path], "/GAMES/PICS.PI1/");
    EXPECT_EQ(lines(), kPicsLines);

    dlg->command(stid::DirUp, 0);
    EXPECT_EQ(w.texts[stid::Path], "/GAMES/");
    EXPECT_EQ(lines(), kGamesLines);

    // GAMES's ".." names cluster 0: the root, with the usage line again.
    dlg->command(stid::DirUp, 0);
    EXPECT_EQ(w.texts[stid::Path], "ROOT");
    EXPECT_EQ(lines(), kRootLines);
    EXPECT_EQ(w.history(stid::Usage), (Lines{kUsage, kUsage}));

    // In the root Dir Up does nothing.
    const std::size_t texts = w.textHistory.size();
    dlg->command(stid::DirUp, 0);
    EXPECT_EQ(w.textHistory.size(), texts);
    EXPECT_EQ(lines(), kRootLines);
}

TEST_F(StBrowser, ClicksThatChangeNothing) {
    struct Case {
        const char* what;
        int line;  // -1: nothing selected
        int id, code;
    };
    const Case cases[] = {
        {"Open Dir with nothing selected", -1, stid::OpenDir, 0},
        {"double click on a file", 0, stid::List, lbn::DblClk},
        {"Open Dir on a file", 0, stid::OpenDir, 0},
        {"Open Dir on the label", 2, stid::OpenDir, 0},
        {"a plain click in the list", 1, stid::List, lbn::SelChange},
        {"Dir Up in the root", 1, stid::DirUp, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w = test::FakeWindow{};
        open(browsingImage());
        if (c.line >= 0) click(c.line);
        EXPECT_EQ(dlg->command(c.id, c.code), 1);
        EXPECT_EQ(lines(), kRootLines);
        EXPECT_EQ(w.history(stid::Path), Lines{"ROOT"});
        EXPECT_EQ(w.cursor, Cursor::Arrow);
        EXPECT_FALSE(w.ended);
    }
}

TEST_F(StBrowser, AFolderThatCannotBeReadLeavesTheBrowserWhereItWas) {
    open(browsingImage());
    click(4);  // BAD
    dlg->command(stid::OpenDir, 0);
    EXPECT_EQ(lines(), kRootLines);
    EXPECT_EQ(w.history(stid::Path), Lines{"ROOT"});
    // Still in the root at depth 0: GAMES opens and Dir Up comes back.
    click(1);
    dlg->command(stid::OpenDir, 0);
    EXPECT_EQ(w.texts[stid::Path], "/GAMES/");
    EXPECT_EQ(lines(), kGamesLines);
    dlg->command(stid::DirUp, 0);
    EXPECT_EQ(w.texts[stid::Path], "ROOT");
    EXPECT_EQ(lines(), kRootLines);
}

TEST_F(StBrowser, ExitAndCancelEndTheDialogWithOne) {
    for (int id : {stid::Exit, stid::Cancel}) {
        w = test::FakeWindow{};
        open(browsingImage());
        EXPECT_EQ(dlg->command(id, 0), 1);
        EXPECT_EQ(w.ended, 1);
    }
}

TEST_F(StBrowser, WithoutAKnownDiskTheWindowStaysEmpty) {
    // The main window starts with 0 sectors per track.
    w.texts[stid::Usage] = "uf";
    dlg = std::make_unique<StBrowserDialog>(rig.app, w);
    dlg->init();
    for (int id : {stid::OpenDir, stid::DirUp, stid::Extract}) dlg->command(id, 0);
    EXPECT_EQ(lines(), Lines{});
    EXPECT_EQ(w.texts[stid::Usage], "uf");
    EXPECT_EQ(w.history(stid::Path), Lines{});
    EXPECT_EQ(w.cursor, Cursor::Arrow);
    EXPECT_EQ(dlg->volume(), nullptr);
    dlg->command(stid::Exit, 0);
    EXPECT_EQ(w.ended, 1);
}

TEST_F(StBrowser, ThePathHoldsEightLevels) {
    // D1 in the root holds D2, ... D8 holds D9, which holds nothing.
    test::Fat12Image img;
    test::nineNestedFolders(img);
    open(img);
    for (int i = 0; i < 8; ++i) {
        click(0);
        dlg->command(stid::OpenDir, 0);
    }
    EXPECT_EQ(w.texts[stid::Path], "/D1/D2/D3/D4/D5/D6/D7/D8/");
    EXPECT_EQ(lines(), Lines{"D9      .     DIR"});
    click(0);
    dlg->command(stid::OpenDir, 0);
    EXPECT_EQ(w.texts[stid::Path], "/D1/D2/D3/D4/D5/D6/D7/D8/");
    EXPECT_EQ(lines(), Lines{"D9      .     DIR"});
    dlg->command(stid::DirUp, 0);
    EXPECT_EQ(w.texts[stid::Path], "/D1/D2/D3/D4/D5/D6/D7/");
    EXPECT_EQ(lines(), Lines{"D8      .     DIR"});
}

}  // namespace
}  // namespace df
