/*
 * Drives the main window through a Rig of fakes. Each test sets the Rig's window texts,
 * checkboxes, state and host, then calls init() or command(id). It then reads back what the fakes
 * recorded: texts, checks, bitmaps, message boxes, modal dialogs, opened paths and exit code.
 * Tests that run several cases build a fresh Rig and MainWindow for each, since command() changes
 * the state the next case would start from. pollAbort is checked against the fake message pump's
 * queue, and progressBarPlace as a function of client size alone.
 */
#include <gtest/gtest.h>

#include "support/disks.h"
#include "support/fakes.h"
#include "ui/main_window/fields.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/main_window.h"

namespace df {
namespace {

using test::Rig;

// mw is declared after rig so that rig.app exists when mw is built; members are initialised in
// declaration order.
struct MainWindowTest : ::testing::Test {
    Rig rig;
    MainWindow mw{rig.app};
    std::string field(int id) { return rig.win.texts[id]; }
};

// Every value set before init() is one init() must overwrite: log box off, format box on, retries
// back to 0, busy cleared. Paths join the working directory with backslashes, e.g. "C:\games"
// gives "C:\games\VIEW\".
TEST_F(MainWindowTest, StartUpSetsTheDefaults) {
    rig.host.cwd = "C:\\games";
    rig.win.checks[id::LogBox] = true;
    rig.win.checks[id::FormatBox] = false;
    rig.win.texts[id::Retries] = "7";
    rig.st.busy = true;
    rig.app.floppy.rw.gap = 20;
    mw.init();
    EXPECT_TRUE(rig.host.boxes.empty());
    EXPECT_FALSE(rig.win.checks[id::LogBox]);
    EXPECT_TRUE(rig.win.checks[id::FormatBox]);
    EXPECT_EQ(field(id::Retries), "0");
    EXPECT_EQ(field(id::ImagePath), "");
    EXPECT_EQ(rig.win.progressLow, 0);
    EXPECT_EQ(rig.win.progressHigh, 80);
    EXPECT_EQ(rig.win.progressStepSize, 1);
    EXPECT_FALSE(rig.st.busy);
    // The preset gap of 20 appears nowhere in the expected nine-byte block, so init() rebuilds the
    // whole block rather than keeping fields already set.
    const auto rw = rig.app.floppy.rw.bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(rw.begin(), rw.end()),
              (std::vector<std::uint8_t>{0x40, 0, 0, 0, 1, 2, 2, 10, 0xFF}));
    EXPECT_EQ(rig.st.startDir, "C:\\games");
    EXPECT_EQ(rig.st.viewDir, "C:\\games\\VIEW\\");
    EXPECT_EQ(rig.st.extractDir, "C:\\games\\EXTRACT\\");
}

// Only the top 16 bits of the version word must equal 0x0100; the low half is ignored. So
// 0x0100FFFF passes, while 0x01010000 and 0x00010000 both fail on the upper half.
TEST_F(MainWindowTest, DriverCheckWarnsUnlessTheMajorVersionIs0100) {
    const struct {
        std::uint32_t version;
        bool warns;
    } cases[] = {
        {0x01000000, false}, {0x0100FFFF, false}, {0x01000A0B, false},
        {0x00000000, true},  {0x02000000, true},  {0x01010000, true},
        {0x00010000, true},
    };
    for (const auto& c : cases) {
        // A fresh Rig per case, so each init() sees only its own driver version and an empty box
        // list.
        Rig r;
        r.drive.setDriverVersion(c.version);
        MainWindow(r.app).init();
        if (!c.warns) {
            EXPECT_TRUE(r.host.boxes.empty()) << std::hex << c.version;
            continue;
        }
        ASSERT_EQ(r.host.boxes.size(), 1u) << std::hex << c.version;
        EXPECT_EQ(r.host.boxes[0].text, "Incompatible or missing fdrawcmd driver!");
        EXPECT_EQ(r.host.boxes[0].title, "Will not work with floppy...");
        EXPECT_EQ(r.host.boxes[0].icon, BoxIcon::Warning);
        EXPECT_TRUE(r.host.boxes[0].owned);
    }
}

// Steps clamp rather than wrap: 0 down stays 0 and 9 up stays 9. Text that is not a number counts
// as 0, so "abc" up gives "1".
TEST_F(MainWindowTest, SkewStaysWithin0And9) {
    const struct {
        const char* before;
        int command;
        const char* after;
    } cases[] = {
        {"2", id::SkewDown, "1"}, {"2", id::SkewUp, "3"}, {"0", id::SkewDown, "0"},
        {"9", id::SkewUp, "9"},   {"1", id::SkewDown, "0"}, {"8", id::SkewUp, "9"},
        {"abc", id::SkewUp, "1"},
    };
    for (const auto& c : cases) {
        rig.win.texts[id::SkewValue] = c.before;
        mw.command(c.command);
        EXPECT_EQ(field(id::SkewValue), c.after) << c.before;
    }
}

struct BadgeCase {
    std::uint8_t before;
    int vandLayout;
    std::uint8_t after;
    // 0 means the click must set no badge bitmap at all.
    int bitmap;  // 0: unchanged
};

// Either badge cycles the disk system: AtariSt, Pc720K and Pc1440K go to SamCoupe, SamCoupe to
// Vand, and Vand to AtariSt. The raw values 3, 4 and 5 stay as they are and set no bitmap. Only
// the clicked badge's bitmap changes, and the disk source is left at floppy.
TEST_F(MainWindowTest, BadgeClickCyclesTheDiskSystem) {
    const BadgeCase cases[] = {
        {AtariSt, 0, SamCoupe, bmp::BadgeSam}, {Pc720K, 0, SamCoupe, bmp::BadgeSam},
        {Pc1440K, 0, SamCoupe, bmp::BadgeSam}, {SamCoupe, 1, Vand, bmp::BadgeZx},
        {SamCoupe, 2, Vand, bmp::BadgeZx},     {Vand, 0, AtariSt, bmp::BadgeSt},
        {3, 0, 3, 0},                          {4, 0, 4, 0},
        {5, 0, 5, 0},
    };
    for (int badge : {id::BadgeFloppy, id::BadgeImage}) {
        for (const BadgeCase& c : cases) {
            Rig r;
            MainWindow m(r.app);
            r.st.diskSystem = c.before;
            r.st.vandLayout = c.vandLayout;
            const Geometry g{9, 80, 2};
            // All three geometries start equal, so a change to any one of them shows against g.
            r.st.floppyGeometry = r.st.imageGeometry = r.st.geometry = g;
            m.command(badge);
            EXPECT_EQ(r.st.diskSystem, c.after) << int(c.before);
            const int other = badge == id::BadgeFloppy ? id::BadgeImage : id::BadgeFloppy;
            EXPECT_EQ(r.win.bitmaps.count(other), 0u);
            if (c.bitmap)
                EXPECT_EQ(r.win.bitmaps[badge], c.bitmap);
            else
                EXPECT_TRUE(r.win.bitmaps.empty());
            EXPECT_EQ(r.st.diskSource, FromFloppy);
            EXPECT_EQ(r.st.vandLayout, c.vandLayout);
            // Only the move to Vand rewrites geometry: 10 sectors, 80 cylinders, and one side for
            // vandLayout 1 or two otherwise. It writes the clicked side's geometry and fields and
            // leaves the other side's untouched.
            if (c.after == Vand) {
                const Geometry v{10, 80, c.vandLayout == 1 ? 1 : 2};
                EXPECT_EQ(r.st.geometry, v);
                const bool fl = badge == id::BadgeFloppy;
                EXPECT_EQ(fl ? r.st.floppyGeometry : r.st.imageGeometry, v);
                EXPECT_EQ(fl ? r.st.imageGeometry : r.st.floppyGeometry, g);
                const GeometryFields& f = fl ? kFloppyFields : kImageFields;
                EXPECT_EQ(r.win.texts[f.spt], "10");
                EXPECT_EQ(r.win.texts[f.cyls], "80");
                EXPECT_EQ(r.win.texts[f.sides], v.sides == 1 ? "1" : "2");
                const GeometryFields& o = fl ? kImageFields : kFloppyFields;
                EXPECT_EQ(r.win.texts.count(o.spt), 0u);
            } else {
                EXPECT_EQ(r.st.geometry, g);
                EXPECT_EQ(r.win.texts.count(kFloppyFields.spt) + r.win.texts.count(kImageFields.spt), 0u);
            }
        }
    }
}

// The Rig starts at AtariSt, so four clicks show Sam, Zx, St and then Sam again.
TEST_F(MainWindowTest, FourBadgeClicksGoRoundTheCycle) {
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        mw.command(id::BadgeFloppy);
        seen.push_back(rig.win.bitmaps[id::BadgeFloppy]);
    }
    EXPECT_EQ(seen, (std::vector<int>{bmp::BadgeSam, bmp::BadgeZx, bmp::BadgeSt, bmp::BadgeSam}));
}

// Only SamCoupe and Vand open dialogs of their own; every other value, raw 3..5 included, opens
// the ST browser. The floppy fields are read leniently (" 80" gives 80, "2x" gives 2), and the
// result becomes both the floppy and the current geometry.
TEST_F(MainWindowTest, FileTransferOpensTheDialogOfTheDiskSystem) {
    const struct {
        std::uint8_t system;
        int dialog;
    } cases[] = {{AtariSt, id::DialogStBrowser}, {Pc720K, id::DialogStBrowser},
                 {Pc1440K, id::DialogStBrowser}, {3, id::DialogStBrowser},
                 {4, id::DialogStBrowser},       {5, id::DialogStBrowser},
                 {SamCoupe, id::DialogSam},      {Vand, id::DialogZx}};
    for (const auto& c : cases) {
        Rig r;
        r.st.diskSystem = c.system;
        r.win.texts[id::FloppySpt] = "9";
        r.win.texts[id::FloppyCyl] = " 80";
        r.win.texts[id::FloppySides] = "2x";
        MainWindow(r.app).command(id::FileTransfer);
        EXPECT_EQ(r.host.modals, std::vector<int>{c.dialog}) << int(c.system);
        EXPECT_EQ(r.st.floppyGeometry, (Geometry{9, 80, 2}));
        EXPECT_EQ(r.st.geometry, (Geometry{9, 80, 2}));
        EXPECT_FALSE(r.st.busy);
    }
}

// An image path that cannot be opened stops the command with no dialog and no message box, and the
// geometry stays unchanged.
TEST_F(MainWindowTest, FileTransferOnAVanishedImageDoesNothing) {
    rig.st.diskSource = FromImage;
    rig.st.imageKind = KindRaw;
    rig.st.imagePath = "/nonexistent/dir/GAME.ST";
    rig.st.geometry = {9, 80, 2};
    mw.command(id::FileTransfer);
    EXPECT_TRUE(rig.host.modals.empty());
    EXPECT_TRUE(rig.host.boxes.empty());
    EXPECT_EQ(rig.st.geometry, (Geometry{9, 80, 2}));
}

// The file's boot sector says 9 sectors, while the state holds 10 and the floppy field 18. The
// file wins for both image and current geometry, and sectorsPerFat 3 comes from it too. The floppy
// geometry stays at its default.
TEST_F(MainWindowTest, FileTransferOnAnImageReadsItsBootSectorAgain) {
    test::TempDir dir;
    const std::string path = dir.file("PC.ST");
    test::writeFile(path, test::rawDisk({9, 80, 2}, 3, test::fatBootSector(test::pc720kBoot())));
    rig.st.diskSource = FromImage;
    rig.st.imageKind = KindRaw;
    rig.st.imagePath = path;
    rig.st.diskSystem = Pc720K;
    rig.st.imageGeometry = rig.st.geometry = {10, 80, 2};
    rig.win.texts[id::FloppySpt] = "18";
    mw.command(id::FileTransfer);
    EXPECT_EQ(rig.host.modals, std::vector<int>{id::DialogStBrowser});
    EXPECT_EQ(rig.st.imageGeometry, (Geometry{9, 80, 2}));
    EXPECT_EQ(rig.st.geometry, (Geometry{9, 80, 2}));
    EXPECT_EQ(rig.st.floppyGeometry, Geometry{});
    EXPECT_EQ(rig.st.bootInfo.sectorsPerFat, 3);
    EXPECT_EQ(rig.st.diskSource, FromImage);
}

// Quit and Cancel end the process with code 0; the fake host throws ProcessEnded, so the call
// never returns. Help returns 1 and opens a relative path, and an unknown id returns 0.
TEST_F(MainWindowTest, QuitEscapeAndHelp) {
    for (int cmd : {id::Quit, id::Cancel}) {
        Rig r;
        EXPECT_THROW(MainWindow(r.app).command(cmd), test::ProcessEnded);
        EXPECT_EQ(r.host.exitCode, 0);
    }
    EXPECT_EQ(mw.command(id::Help), 1);
    EXPECT_EQ(rig.host.opened, std::vector<std::string>{"help\\help.html"});
    EXPECT_EQ(mw.command(4242), 0);
    EXPECT_FALSE(rig.host.exitCode);
}

// While busy, every command returns 0 and changes nothing: the skew field keeps the Rig's starting
// "2" and the system stays AtariSt.
TEST_F(MainWindowTest, EveryCommandIsIgnoredWhileBusy) {
    rig.st.busy = true;
    for (int cmd : {id::Quit, id::Cancel, id::Help, id::SkewUp, id::BadgeFloppy, id::FileTransfer,
                    id::OpenImage, id::FloppyButton}) {
        EXPECT_EQ(mw.command(cmd), 0);
    }
    EXPECT_FALSE(rig.host.exitCode);
    EXPECT_TRUE(rig.host.opened.empty());
    EXPECT_TRUE(rig.host.modals.empty());
    EXPECT_TRUE(rig.host.fileDialogs.empty());
    EXPECT_EQ(field(id::SkewValue), "2");
    EXPECT_EQ(rig.st.diskSystem, AtariSt);
}

// The opaque id lets a test see which messages were dispatched and in what order.
PendingMessage msg(std::uintptr_t id, bool right = false) {
    PendingMessage m;
    m.opaque = id;
    m.rightButtonDown = right;
    return m;
}

// Messages are dispatched in order until one has the right button down. That one is removed
// without being dispatched and true is returned, while later messages stay queued. The flag passed
// to pollAbort goes with each dispatch.
TEST(PollAbort, DispatchesUntilARightClickWhichItConsumes) {
    Rig rig;
    rig.pump.queue = {msg(1), msg(2), msg(3, true), msg(4)};
    EXPECT_TRUE(pollAbort(rig.app, false));
    EXPECT_EQ(rig.pump.dispatched, (std::vector<std::pair<std::uintptr_t, bool>>{{1, false}, {2, false}}));
    ASSERT_EQ(rig.pump.queue.size(), 1u);  // later messages stay queued
    EXPECT_EQ(rig.pump.queue.front().opaque, 4u);
    EXPECT_EQ(rig.win.cursor, Cursor::Wait);
}

// An empty queue returns false at once. A queue without a right click is dispatched to its end,
// and the result is still false.
TEST(PollAbort, GoesOnWhenTheQueueRunsDry) {
    Rig rig;
    EXPECT_FALSE(pollAbort(rig.app, true));
    EXPECT_TRUE(rig.pump.dispatched.empty());
    EXPECT_EQ(rig.win.cursor, Cursor::Arrow);
    rig.pump.queue = {msg(7), msg(8)};
    EXPECT_FALSE(pollAbort(rig.app, true));
    EXPECT_EQ(rig.pump.dispatched, (std::vector<std::pair<std::uintptr_t, bool>>{{7, true}, {8, true}}));
    EXPECT_TRUE(rig.pump.queue.empty());
}

}  // namespace
}  // namespace df

namespace df {
namespace {

// The progress bar keeps its pixel place (24,296, 560 x 14) where the client
// area holds it whole, and otherwise takes its place from dialog units.
TEST(ProgressBarPlace, PixelsWhereTheyFitElseDialogUnits) {
    // The pixel rect fits when w >= 24 + 560 = 584 and h >= 296 + 14 = 310, so 583 wide or 309
    // high falls back to the units rect.
    const PixelRect units{20, 230, 480, 10};
    const PixelRect pixels{24, 296, 560, 14};
    struct Case {
        int w, h;
        PixelRect want;
    } cases[] = {
        {709, 315, pixels},  // Tahoma-sized window under Wine
        {584, 310, pixels},  // exactly enough
        {583, 400, units},   // one pixel too narrow
        {709, 309, units},   // one pixel too low
        {506, 242, units},   // a small dialog font
    };
    // Only the client size decides the place; the units rect passed in is returned unchanged when
    // the pixels do not fit.
    for (const Case& c : cases) EXPECT_EQ(progressBarPlace(c.w, c.h, units), c.want) << c.w << "x" << c.h;
    // The dialog-unit place lies below every control of the 405 x 194 template
    // (the lowest ends at 175) and inside it.
    EXPECT_GT(kProgressUnits.y, 175);
    EXPECT_LE(kProgressUnits.y + kProgressUnits.h, 194);
    EXPECT_GE(kProgressUnits.x, 0);
    EXPECT_LE(kProgressUnits.x + kProgressUnits.w, 405);
}

}  // namespace
}  // namespace df
