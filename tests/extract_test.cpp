// Extract and Dest Dir of the ST browser, and the invalid-name dialog: PC
// files and folders written from a hand-laid FAT12 image, byte for byte.
#include "filesystems/fat12/fat12_names.h"
#include "ui/st_browser/extract.h"
#include "util/pc_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/fat12_fixture.h"
#include "ui/st_browser/invalid_name.h"
#include "ui/st_browser/st_browser.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::dirSlot;
using test::dosDate;
using test::dosTime;
using test::fileSlot;
using test::slot;
using Lines = std::vector<std::string>;

// dosDateTimeToSystemTime gives a moment only when the FAT date and time words name a real
// calendar day and clock time; anything else yields nullopt rather than a clamped value.
TEST(DosDateTime, ConvertsRealMomentsOnly) {
    struct Case {
        std::uint16_t date, time;
        std::optional<SystemTime> moment;
    };
    // FAT packs the date as year-1980, month and day, and the time as hour, minute and seconds/2.
    // So a time of 29 means 58 seconds, and 30 would mean 60. 24 << 11 and 60 << 5 put 24 and 60
    // straight into the hour and minute fields.
    const Case cases[] = {
        {dosDate(2003, 4, 5), dosTime(6, 7, 8), SystemTime{2003, 4, 5, 6, 7, 8, 0}},
        {dosDate(1980, 1, 1), 0, SystemTime{1980, 1, 1, 0, 0, 0, 0}},
        {0xFF9F, 0xBF7D, SystemTime{2107, 12, 31, 23, 59, 58, 0}},  // the last moment the fields hold
        {dosDate(1984, 2, 29), dosTime(12, 0, 0), SystemTime{1984, 2, 29, 12, 0, 0, 0}},
        {dosDate(2000, 2, 29), 0, SystemTime{2000, 2, 29, 0, 0, 0, 0}},
        {dosDate(1981, 2, 29), 0, std::nullopt},       // not a leap year
        {dosDate(1990, 4, 31), 0, std::nullopt},       // April has 30 days
        {dosDate(1990, 0, 1), 0, std::nullopt},        // month 0
        {dosDate(1990, 13, 1), 0, std::nullopt},       // month 13
        {dosDate(1990, 1, 0), 0, std::nullopt},        // day 0
        {0, 0, std::nullopt},                          // an unset date
        {dosDate(1990, 1, 1), 24 << 11, std::nullopt},  // hour 24
        {dosDate(1990, 1, 1), 60 << 5, std::nullopt},   // minute 60
        {dosDate(1990, 1, 1), 30, std::nullopt},        // second 60
        {dosDate(1990, 1, 1), 29, SystemTime{1990, 1, 1, 0, 0, 58, 0}},
    };
    for (const Case& c : cases) {
        // Prints the raw date and time words, so a failing row can be found among the cases.
        SCOPED_TRACE(std::to_string(c.date) + " " + std::to_string(c.time));
        // Comparing optionals checks both sides: a valid pair must give exactly that moment, and
        // an invalid one must give nullopt.
        EXPECT_EQ(dosDateTimeToSystemTime(c.date, c.time), c.moment);
    }
}

// pcNameAllowed refuses device names in any letter case, even with one or more extensions or a
// space before the dot. It also refuses path separators, drive colons, dot folders, a trailing dot
// or space, wildcard and redirection characters, control bytes and an embedded NUL. Near misses
// such as COM0, LPT10, CONSOLE.TXT or a bare extension pass.
TEST(PcNames, OnlyNamesThatStayInsideTheFolder) {
    for (const char* ok : {"README.TXT", "MY.TXT", "A.B", "CONS", "CONSOLE.TXT", "COM0", "LPT10", "AUXX.TXT",
                           ".TXT", "X Y", "\xE4PFEL.PI1", "ABCDEFGH.IJK"})
        EXPECT_TRUE(pcNameAllowed(ok)) << ok;
    // The last entry is built with an explicit length so the NUL byte stays inside the name
    // instead of ending the literal.
    for (const std::string& bad : Lines{"", ".", "..", "CON", "con", "AUX.TXT", "Nul.x", "PRN", "COM1", "com9.A",
                                  "LPT1", "lpt9.DOC", "CONIN$", "conout$.txt", "CON .TXT", "AUX.TXT.BAK", "A/B", "A\\B", "C:X", "..\\X",
                                  "A.", "A ", "A*B", "A?B", "A<B", "A>B", "A|B", "A\"B", "A\x01", "A\x1F",
                                  "A\x7F", std::string("A\0B", 3)})
        EXPECT_FALSE(pcNameAllowed(bad)) << bad;
}

// The dialog shows the shared name buffer in field 403. OK (command 1) ends it with 1 and copies
// the field back. Cancel (command 2) ends it with 0 and leaves the buffer alone.
TEST(InvalidName, EditsTheNameBuffer) {
    test::Rig rig;
    rig.st.nameBuffer = "CON.TXT";
    {
        test::FakeWindow w;
        InvalidNameDialog d(rig.app, w);
        d.init();
        EXPECT_EQ(w.texts[403], "CON.TXT");
        // A command the dialog does not handle returns 0 and must not end it.
        EXPECT_EQ(d.command(1000, 0), 0);  // other commands do nothing
        EXPECT_FALSE(w.ended);
        w.texts[403] = std::string(70, 'N');
        EXPECT_EQ(d.command(1, 0), 1);
        EXPECT_EQ(w.ended, 1);
        // 70 characters were typed but only 63 are kept, so the buffer is cut rather than overrun.
        EXPECT_EQ(rig.st.nameBuffer, std::string(63, 'N'));
    }
    {
        // A fresh dialog over the same rig: the buffer still holds the 63 N from the first block,
        // which proves Cancel wrote nothing back.
        test::FakeWindow w;
        InvalidNameDialog d(rig.app, w);
        d.init();
        w.texts[403] = "OTHER.TXT";
        EXPECT_EQ(d.command(2, 0), 1);
        EXPECT_EQ(w.ended, 0);
        EXPECT_EQ(rig.st.nameBuffer, std::string(63, 'N'));
    }
}

// The user in dialog 455: for each dialog in turn, the text typed before OK,
// or nothing for Cancel (also when the script has run out).
class NameHost : public test::FakeHost {
public:
    App* app = nullptr;
    std::deque<std::optional<std::string>> typed;
    Lines shown;  // what field 403 held as each dialog opened

    // Records every template asked for, but runs only the invalid-name dialog, and returns 0 for
    // any other. It drives the real InvalidNameDialog on a throwaway window and answers with the
    // next scripted entry.
    int modalDialog(int templateId) override {
        modals.push_back(templateId);
        if (templateId != kDialogInvalidName) return 0;
        test::FakeWindow w;
        InvalidNameDialog d(*app, w);
        d.init();
        shown.push_back(w.texts[403]);
        std::optional<std::string> answer;
        if (!typed.empty()) {
            answer = typed.front();
            typed.pop_front();
        }
        if (answer) {
            w.texts[403] = *answer;
            d.command(1, 0);
        } else {
            d.command(2, 0);
        }
        // Both OK and Cancel end the dialog, so ended is set by now; its value is what the extract
        // code sees as the modal result.
        return *w.ended;
    }
};

// Records the list calls that the final listing would hide.
class WalkWindow : public test::FakeWindow {
public:
    // Each top index and added line is kept before the base window handles the call, because later
    // listings overwrite the base window's list.
    std::vector<int> tops;
    Lines added;
    void listSetTopIndex(int id, int i) override {
        tops.push_back(i);
        FakeWindow::listSetTopIndex(id, i);
    }
    void listAdd(int id, const std::string& l) override {
        added.push_back(l);
        FakeWindow::listAdd(id, l);
    }
};

// The App is built from the rig's state, window, drive and pump but with NameHost. That way the
// invalid-name dialogs answer from host.typed. Members are declared so that rig exists before st
// refers to it, and host before app takes it.
class Extract : public ::testing::Test {
protected:
    Extract() {
        host.app = &app;
        // Every test starts with an empty out/ folder as the extract destination; tests that loop
        // recreate it themselves.
        fs::create_directory(out());
        st.extractDir = out();
    }

    std::string out() const { return tmp.path() + "/out/"; }
    // Writes the image to disk.st in the temporary folder, puts it in the rig's drive, and opens a
    // fresh browser whose init lists the root.
    void open(test::Fat12Image img) {
        img.useIn(rig, tmp.file("disk.st"));
        dlg = std::make_unique<StBrowserDialog>(app, w);
        dlg->init();
    }
    void select(std::initializer_list<int> lines) {
        for (int l : lines) w.listSetSelected(stid::List, l, true);
    }
    // Clears the walk records so the checks see only this command's list calls and repaints; the
    // command reports 1 as handled.
    void extract() {
        w.added.clear();
        w.tops.clear();
        w.repaints = 0;
        EXPECT_EQ(dlg->command(stid::Extract, 0), 1);
    }
    // Everything below the temporary folder but the image, folders with "/".
    Lines tree() const {
        Lines v;
        for (const auto& e : fs::recursive_directory_iterator(tmp.path())) {
            // generic_string uses '/' on every platform, so the expected paths can be written one
            // way.
            const std::string rel = fs::relative(e.path(), tmp.path()).generic_string();
            // Everything but the image and the lock file the window takes beside it.
            if (rel != "disk.st" && rel != "disk.st.dflock") v.push_back(rel + (e.is_directory() ? "/" : ""));
        }
        std::sort(v.begin(), v.end());
        return v;
    }

    test::TempDir tmp;
    test::Rig rig;
    AppState& st = rig.st;
    NameHost host;
    App app{rig.st, rig.win, host, rig.drive, rig.pump};
    WalkWindow w;
    std::unique_ptr<StBrowserDialog> dlg;
};

// The browser is never init'ed here: Dest Dir needs no disk. The first answer's folder part, with
// its trailing backslash, becomes extractDir. The second answer is a cancel and leaves it as it
// was.
TEST_F(Extract, DestDirTakesTheChosenFolder) {
    dlg = std::make_unique<StBrowserDialog>(app, w);
    host.fileAnswers = {"C:\\OUT\\d", std::nullopt};
    dlg->command(stid::DestDir, 0);
    EXPECT_EQ(st.extractDir, "C:\\OUT\\");
    ASSERT_EQ(host.fileDialogKinds, Lines{"open"});
    const FileDialogRequest& d = host.fileDialogs[0];
    EXPECT_TRUE(d.filters.empty());
    EXPECT_EQ(d.initialName, "d");
    EXPECT_EQ(d.initialDir, "C:\\work");
    EXPECT_EQ(d.defaultExtension, "");
    EXPECT_EQ(d.flags, 0x00080004u);  // Explorer, read-only box hidden
    dlg->command(stid::DestDir, 0);  // cancelled
    EXPECT_EQ(st.extractDir, "C:\\OUT\\");
}

// Root: a volume label, 'MY FILE TXT' in clusters 2, 3 and 5 (2500 bytes,
// 2003-04-05 06:07:08), OTHER.BIN.
test::Fat12Image myFileImage(const Bytes& data) {
    test::Fat12Image img;
    img.root(0, slot("VOLUME     ", 0x08, 0, 4));
    img.root(1, fileSlot("MY FILE TXT", 2, 2500, dosTime(6, 7, 8), dosDate(2003, 4, 5)));
    img.root(2, fileSlot("OTHER   BIN", 6, 3));
    img.file({2, 3, 5}, data);
    img.file({6}, {1, 2, 3});
    return img;
}

// The name is cut at its first space, so 'MY FILE TXT' becomes MY.TXT. The disk time goes into the
// creation and write times and the access time is left unset, unless the current-time box is
// checked; then no times are set at all.
TEST_F(Extract, MyFileTxtBecomesMyTxtWithTheDiskTimesUnless115IsChecked) {
    const Bytes data = test::randomBytes(2500, 5);
    for (bool currentTime : {false, true}) {
        SCOPED_TRACE(currentTime);
        // Replacing the window and recreating out/ gives each pass a clean start; open then builds
        // a new browser on it.
        w = WalkWindow{};
        host.timesCalls.clear();
        fs::remove_all(out());
        fs::create_directory(out());
        open(myFileImage(data));
        w.checks[stid::CurrentTime] = currentTime;
        // Any cylinder other than none; the command must forget it before reading.
        app.floppy.seekCache = 3;
        select({0, 1});
        extract();
        EXPECT_EQ(app.floppy.seekCache, kSeekCacheNone);
        EXPECT_EQ(tree(), (Lines{"out/", "out/MY.TXT"}));
        EXPECT_EQ(test::readFile(out() + "MY.TXT"), data);
        EXPECT_EQ(w.history(stid::Name), Lines{"MY.TXT"});  // the label passed over
        EXPECT_EQ(w.texts[stid::Status], " ");
        EXPECT_EQ(w.cursor, Cursor::Wait);
        // Only files: the list and its selection stay.
        EXPECT_EQ(w.lists[stid::List], (Lines{"VOLUME  .     VOL", "MY FILE .TXT  2500", "OTHER   .BIN  3"}));
        EXPECT_EQ(w.listSelection(stid::List), (std::vector<int>{0, 1}));
        EXPECT_EQ(w.history(stid::Path), Lines{"ROOT"});
        const SystemTime t{2003, 4, 5, 6, 7, 8, 0};
        if (currentTime) {
            EXPECT_TRUE(host.timesCalls.empty());
        } else {
            ASSERT_EQ(host.timesCalls.size(), 1u);
            EXPECT_EQ(host.timesCalls[0].path, out() + "MY.TXT");
            EXPECT_EQ(host.timesCalls[0].times, (FileTimes{t, std::nullopt, t}));
            EXPECT_TRUE(host.timesCalls[0].ok);
        }
        EXPECT_TRUE(host.boxes.empty());
    }
}

// An empty selection still clears the seek cylinder but writes nothing, shows no name and leaves
// the arrow cursor.
TEST_F(Extract, NothingSelectedOnlyForgetsTheSeekCylinder) {
    open(myFileImage(test::randomBytes(2500, 5)));
    app.floppy.seekCache = 3;
    extract();
    EXPECT_EQ(app.floppy.seekCache, kSeekCacheNone);
    EXPECT_EQ(tree(), Lines{"out/"});
    EXPECT_EQ(w.history(stid::Name), Lines{});
    EXPECT_EQ(w.cursor, Cursor::Arrow);
}

// Root: AUTO and README.TXT. AUTO holds X.PRG, the folder `sub` and Z.TXT;
// the folder holds Y.PRG.
TEST_F(Extract, FoldersAreWalkedAndExtractDirComesBack) {
    struct Case {
        std::string sub11, pcName;
    };
    const Bytes x = test::randomBytes(1500, 11), y = test::randomBytes(700, 12), z = {'Z', 'Z', 'Z', 'Z', '\n'},
                readme = test::randomBytes(300, 13);
    for (const Case& c : {Case{"SUB        ", "SUB"}, Case{"LONGNAMEDIR", "LONGNAME.DIR"}}) {
        SCOPED_TRACE(c.pcName);
        w = WalkWindow{};
        fs::remove_all(out());
        fs::create_directory(out());
        test::Fat12Image img;
        img.root(0, dirSlot("AUTO       ", 2));
        img.root(1, fileSlot("README  TXT", 10, 300));
        // subdir(cluster, parent, ...) gives the folder its parent link, which the walk uses to
        // climb back.
        img.subdir(2, 0, {fileSlot("X       PRG", 3, 1500), dirSlot(c.sub11, 5), fileSlot("Z       TXT", 7, 5)});
        img.subdir(5, 2, {fileSlot("Y       PRG", 6, 700)});
        img.file({3, 4}, x);
        img.file({6}, y);
        img.file({7}, z);
        img.file({10}, readme);
        open(img);
        select({0, 1});
        extract();

        const std::string sub = "out/AUTO/" + c.pcName + "/";
        Lines expected{"out/", "out/AUTO/", "out/AUTO/X.PRG", sub, sub + "Y.PRG", "out/AUTO/Z.TXT", "out/README.TXT"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tree(), expected);
        EXPECT_EQ(test::readFile(out() + "AUTO/X.PRG"), x);
        EXPECT_EQ(test::readFile(out() + "AUTO/" + c.pcName + "/Y.PRG"), y);
        EXPECT_EQ(test::readFile(out() + "AUTO/Z.TXT"), z);
        EXPECT_EQ(test::readFile(out() + "README.TXT"), readme);
        EXPECT_EQ(st.extractDir, out());

        EXPECT_EQ(w.history(stid::Name), (Lines{"AUTO", "X.PRG", c.pcName, "Y.PRG", "Z.TXT", "README.TXT"}));
        EXPECT_EQ(w.history(stid::Path), (Lines{"ROOT", "AUTO       ", c.sub11, "AUTO       ", "ROOT"}));
        const std::string subLine = c.sub11.substr(0, 8) + "." + c.sub11.substr(8) + "  DIR";
        EXPECT_EQ(w.added, (Lines{"X       .PRG  1500", subLine, "Y       .PRG  700", "Z       .TXT  5",
                                  "AUTO    .     DIR", "README  .TXT  300"}));
        // Top indices for AUTO, sub, AUTO again and the root. The 1 matches the sub folder's line
        // in AUTO, where the listing returns after leaving it.
        EXPECT_EQ(w.tops, (std::vector<int>{0, 1, 0, 0}));
        EXPECT_EQ(w.repaints, 5);  // one per walked line, one back in the root
        // The fresh root listing, nothing selected.
        EXPECT_EQ(w.lists[stid::List], (Lines{"AUTO    .     DIR", "README  .TXT  300"}));
        EXPECT_TRUE(w.listSelection(stid::List).empty());
        EXPECT_TRUE(host.modals.empty());
        EXPECT_TRUE(host.sleeps.empty());
    }
}

// Both TXT files share cluster 2. Every file is still written. Only the selected BAD.TXT, with
// month 13, gets a warning box; C.TXT inside the folder has a zero date and gets neither a box nor
// a time call. With the current-time box checked, neither happens.
TEST_F(Extract, BadTimestampIsToldForSelectedFilesOnly) {
    for (bool currentTime : {false, true}) {
        SCOPED_TRACE(currentTime);
        w = WalkWindow{};
        host.boxes.clear();
        host.timesCalls.clear();
        test::Fat12Image img;
        img.root(0, fileSlot("GOOD    TXT", 2, 1, dosTime(23, 59, 58), dosDate(1999, 12, 31)));
        img.root(1, fileSlot("BAD     TXT", 2, 1, 0, dosDate(1999, 13, 1)));
        img.root(2, dirSlot("FOLD       ", 3));
        img.subdir(3, 0, {fileSlot("C       TXT", 2, 1, 0, 0), fileSlot("D       TXT", 2, 1, 0, dosDate(2020, 6, 1))});
        img.file({2}, {'x'});
        open(img);
        w.checks[stid::CurrentTime] = currentTime;
        select({0, 1, 2});
        extract();
        EXPECT_EQ(tree(), (Lines{"out/", "out/BAD.TXT", "out/FOLD/", "out/FOLD/C.TXT", "out/FOLD/D.TXT",
                                 "out/GOOD.TXT"}));
        if (currentTime) {
            EXPECT_TRUE(host.boxes.empty());
            EXPECT_TRUE(host.timesCalls.empty());
            continue;
        }
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, "Bad timestamp of file");
        EXPECT_EQ(host.boxes[0].title, "BAD.TXT");
        EXPECT_EQ(host.boxes[0].icon, BoxIcon::Warning);
        EXPECT_FALSE(host.boxes[0].owned);
        const SystemTime good{1999, 12, 31, 23, 59, 58, 0}, d{2020, 6, 1, 0, 0, 0, 0};
        ASSERT_EQ(host.timesCalls.size(), 2u);
        EXPECT_EQ(host.timesCalls[0].path, out() + "GOOD.TXT");
        EXPECT_EQ(host.timesCalls[0].times, (FileTimes{good, std::nullopt, good}));
        EXPECT_EQ(host.timesCalls[1].path, out() + "FOLD/D.TXT");
        EXPECT_EQ(host.timesCalls[1].times, (FileTimes{d, std::nullopt, d}));
    }
}

// With the destination missing, ONE and TWO fail to be created and open the name dialog, which
// cancels because the script is empty. BROKEN fails when read, before any dialog. Each failure
// shows Error! and waits 1000.
TEST_F(Extract, CancelInTheNameDialogAndUnreadableFilesGoOnWithTheNext) {
    st.extractDir = tmp.path() + "/missing/";  // every create fails
    test::Fat12Image img;
    img.root(0, fileSlot("ONE     TXT", 2, 1));
    img.root(1, fileSlot("BROKEN  TXT", 800, 10));  // past the volume's clusters
    img.root(2, fileSlot("TWO     TXT", 2, 1));
    img.file({2}, {'1'});
    open(img);
    select({0, 1, 2});
    extract();
    EXPECT_EQ(host.modals, (std::vector<int>{455, 455}));
    EXPECT_EQ(host.shown, (Lines{"ONE.TXT", "TWO.TXT"}));
    EXPECT_EQ(host.sleeps, (std::vector<int>{1000, 1000, 1000}));
    EXPECT_EQ(w.history(stid::Name), (Lines{"ONE.TXT", "BROKEN.TXT", "TWO.TXT"}));
    EXPECT_EQ(w.history(stid::Status), (Lines{" ", "Error!", " ", "Error!", " ", "Error!"}));
    EXPECT_EQ(tree(), Lines{"out/"});
}

// CON.TXT is refused and the dialog opens on it. The typed AUX is still a device name, so it opens
// again on AUX, and CONSOLE.TXT is accepted. MY TXT clashes with the MY.TXT just written from 'MY
// FILE TXT', so it is asked for and saved as MY2.TXT instead of replacing it.
TEST_F(Extract, EditedNamesAreCheckedAgainAndNoFileOfThisRunIsReplaced) {
    const Bytes first = test::randomBytes(40, 21), second = test::randomBytes(50, 22), con = {'c'};
    test::Fat12Image img;
    img.root(0, fileSlot("CON     TXT", 2, 1));
    img.root(1, fileSlot("MY FILE TXT", 3, 40));
    img.root(2, fileSlot("MY      TXT", 4, 50));
    img.file({2}, con);
    img.file({3}, first);
    img.file({4}, second);
    open(img);
    host.typed = {"AUX", "CONSOLE.TXT", "MY2.TXT"};
    select({0, 1, 2});
    extract();
    EXPECT_EQ(host.shown, (Lines{"CON.TXT", "AUX", "MY.TXT"}));
    EXPECT_EQ(tree(), (Lines{"out/", "out/CONSOLE.TXT", "out/MY.TXT", "out/MY2.TXT"}));
    EXPECT_EQ(test::readFile(out() + "CONSOLE.TXT"), con);
    EXPECT_EQ(test::readFile(out() + "MY.TXT"), first);
    EXPECT_EQ(test::readFile(out() + "MY2.TXT"), second);
    EXPECT_TRUE(host.sleeps.empty());
}

// Every file opens the name dialog once and is cancelled. Every folder fails without one. Each
// gives one 1000 wait, nothing is written, and the browser never leaves the root.
TEST_F(Extract, HostileNamesNeverLeaveTheDestination) {
    // Files and folders named to climb out of, or around, the destination;
    // each folder holds EVIL.TXT.
    const std::vector<std::string> files = {".          ", "..         ", "CON        ", "AUX     TXT",
                                            "A/B        ", "A\\B        ", "C:X        ", "A\x01" "B        ",
                                            std::string("A\0B        ", 11), "LPT1    DOC", "EVIL.      "};
    const std::vector<std::string> folders = {"..         ", ".          ", "A/B        ", "CON        ",
                                              "C:X        ", "..\\..      "};
    test::Fat12Image img;
    int slotIndex = 0;
    for (const std::string& f : files) img.root(slotIndex++, fileSlot(f, 2, 4));
    for (const std::string& f : folders) img.root(slotIndex++, dirSlot(f, 3));
    img.file({2}, {'e', 'v', 'i', 'l'});
    img.subdir(3, 0, {fileSlot("EVIL    TXT", 2, 4)});
    open(img);
    ASSERT_EQ(w.listCount(stid::List), slotIndex);
    // Index -1 selects every line at once.
    w.listSetSelected(stid::List, -1, true);
    extract();
    EXPECT_EQ(host.modals, std::vector<int>(files.size(), 455));
    EXPECT_EQ(host.sleeps, std::vector<int>(files.size() + folders.size(), 1000));
    EXPECT_EQ(tree(), Lines{"out/"});
    EXPECT_EQ(st.extractDir, out());
    EXPECT_EQ(w.history(stid::Path), Lines{"ROOT"});
}

// Levels one to eight are created and filled. Entering D9 is refused with a single Error!, and the
// browser ends back at the root listing.
TEST_F(Extract, ANinthFolderLevelIsNotEntered) {
    // D1 in the root holds D2 and F.TXT, ... D8 holds D9 and F.TXT; D9 holds F.TXT.
    test::Fat12Image img;
    test::nineNestedFolders(img, fileSlot("F       TXT", 20, 3));
    img.file({20}, {'f', 'f', 'f'});
    open(img);
    select({0});
    extract();
    Lines expected{"out/"};
    std::string folder = "out/";
    for (int d = 1; d <= 8; ++d) {
        folder += "D" + std::to_string(d) + "/";
        expected.push_back(folder);
        expected.push_back(folder + "F.TXT");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree(), expected);
    EXPECT_EQ(test::readFile(out() + "D1/D2/D3/D4/D5/D6/D7/D8/F.TXT"), (Bytes{'f', 'f', 'f'}));
    EXPECT_EQ(host.sleeps, std::vector<int>{1000});
    EXPECT_EQ(std::count(w.textHistory.begin(), w.textHistory.end(), std::pair<int, std::string>{stid::Status, "Error!"}),
              1);
    EXPECT_EQ(st.extractDir, out());
    EXPECT_EQ(w.texts[stid::Path], "ROOT");
    EXPECT_EQ(w.lists[stid::List], Lines{"D1      .     DIR"});
}

// Started inside GAMES (root: GAMES; GAMES: AUTO, AFTER.TXT). AUTO holds
// X.PRG, then a folder that cannot be read, then Z.TXT; or AUTO has no "."
// and ".." entries, so the walk finds no way back.
TEST_F(Extract, AFolderThatCannotBeReadEndsTheCommandBackWhereItStarted) {
    struct Case {
        const char* what;
        bool withDots;
        Lines files;
    };
    const Case cases[] = {
        {"unreadable folder", true, {"out/", "out/AUTO/", "out/AUTO/X.PRG"}},
        {"no way back", false, {"out/", "out/AUTO/", "out/AUTO/X.PRG", "out/AUTO/Z.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w = WalkWindow{};
        fs::remove_all(out());
        fs::create_directory(out());
        test::Fat12Image img;
        img.root(0, dirSlot("GAMES      ", 2));
        img.subdir(2, 0, {dirSlot("AUTO       ", 3), fileSlot("AFTER   TXT", 6, 3)});
        const std::vector<test::Slot> autoEntries = {fileSlot("X       PRG", 4, 5), dirSlot("BAD        ", 900),
                                                     fileSlot("Z       TXT", 5, 3)};
        // rawDir writes the entries without "." and "..", and also without BAD, so Z.TXT is
        // reached before the walk fails to climb back.
        if (c.withDots)
            img.subdir(3, 2, autoEntries);
        else
            img.rawDir(3, {autoEntries[0], autoEntries[2]});
        img.file({4}, {'x', 'x', 'x', 'x', 'x'});
        img.file({5}, {'z', 'z', 'z'});
        img.file({6}, {'a', 'a', 'a'});
        open(img);
        ASSERT_TRUE(w.click(stid::List, 0));
        dlg->command(stid::OpenDir, 0);
        select({0, 1});
        extract();
        EXPECT_EQ(tree(), c.files);  // AFTER.TXT not: the command ended
        EXPECT_EQ(st.extractDir, out());
        EXPECT_EQ(w.texts[stid::Path], "GAMES      ");
        EXPECT_EQ(w.lists[stid::List], (Lines{"AUTO    .     DIR", "AFTER   .TXT  3"}));
        // The browser is in GAMES at depth 1: Dir Up reaches the root.
        dlg->command(stid::DirUp, 0);
        EXPECT_EQ(w.texts[stid::Path], "ROOT");
        EXPECT_EQ(w.lists[stid::List], Lines{"GAMES   .     DIR"});
    }
}

}  // namespace
}  // namespace df
