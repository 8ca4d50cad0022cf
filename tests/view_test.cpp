// View of the ST browser: which copy lands in viewDir under which name, what
// is opened, and what is written but never opened.
#include "ui/st_browser/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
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
using test::fileSlot;
using test::readFile;
using test::slot;
using Lines = std::vector<std::string>;

// Checks runnableName on the last extension in any letter case: a trailing dot or space after EXE
// still counts, and "X.TAR.EXE" matches on its final part. A bare "EXE" with no dot and
// "A.EXE.TXT" do not match.
TEST(RunnableNames, ByExtensionInAnyCase) {
    for (const char* yes : {"GAME.EXE", "a.com", "X.Bat", "RUN.CMD", "S.SCR", "L.LNK", "U.URL", "V.VBS", "J.JS",
                            "W.WSF", "I.MSI", "P.PS1", "H.HTA", "C.CPL", "R.REG", "S.INF", "J.JAR", "X.TAR.EXE",
                            "PIF.PIF", "GAME.EXE.", "GAME.EXE ", "A.SCF"})
        EXPECT_TRUE(runnableName(yes)) << yes;
    for (const char* no : {"README.TXT", "PIC.BMP", "GAME.PRG", "DESKTOP", "EXE", "A.EXE.TXT", "X.TOS", "X.JSON",
                           "NOTES.DOC"})
        EXPECT_FALSE(runnableName(no)) << no;
}

// A PCH picture: both screens all colour 0, every palette word `colour`.
Bytes pchOf(std::uint16_t colour, std::uint8_t flags) {
    // The size is exactly 6 + 2 x (32000 + 19232). Flags go at byte 4, and each of the two
    // 19232-byte regions after a 32000-byte screen is filled with `colour` high byte first. The
    // screens stay zero.
    Bytes f(102470, 0);
    f[4] = flags;
    for (std::size_t at : {std::size_t{6 + 32000}, std::size_t{6 + 32000 + 19232 + 32000}})
        for (std::size_t i = 0; i < 19232; i += 2) {
            f[at + i] = static_cast<std::uint8_t>(colour >> 8);
            f[at + i + 1] = static_cast<std::uint8_t>(colour);
        }
    return f;
}

// Each test gets an existing, empty viewDir, and rig.st.viewDir ends in a slash so that file names
// can be appended directly.
class View : public ::testing::Test {
protected:
    View() {
        fs::create_directory(viewDir());
        rig.st.viewDir = viewDir();
    }
    std::string viewDir() const { return tmp.path() + "/VIEW/"; }
    // The disk: each file on its own clusters from 2 on, in root order.
    void open(const std::vector<std::pair<std::string, Bytes>>& files, const std::vector<test::Slot>& extra = {}) {
        // Files are laid out one after another, each taking ceil(size / 1024) clusters and never
        // fewer than one. For example, 2500 bytes takes clusters 2, 3 and 4, and the next file
        // starts at 5.
        unsigned c = 2;
        int s = 0;
        for (const auto& [name11, data] : files) {
            const unsigned n = std::max<unsigned>(1, static_cast<unsigned>((data.size() + 1023) / 1024));
            std::vector<unsigned> clusters;
            for (unsigned i = 0; i < n; ++i) clusters.push_back(c + i);
            img.root(s++, fileSlot(name11, c, static_cast<std::uint32_t>(data.size())));
            img.file(clusters, data);
            c += n;
        }
        // Extra slots such as labels and folders follow the files in root order, so their list
        // lines come after every file's.
        for (const auto& e : extra) img.root(s++, e);
        img.useIn(rig, tmp.file("disk.st"));
        // The dialog is built and initialised only after the image has been put into the rig.
        dlg = std::make_unique<StBrowserDialog>(app, w);
        dlg->init();
    }
    void view(std::initializer_list<int> lines) {
        // Selecting adds to any earlier selection, which is why the tests clear it with -1 before
        // the next view.
        for (int l : lines) w.listSetSelected(stid::List, l, true);
        dlg->command(stid::View, 0);
    }
    Lines written() const {
        Lines v;
        // Only the file names are kept, sorted, so the comparison does not depend on directory
        // iteration order.
        for (const auto& e : fs::directory_iterator(viewDir())) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }

    test::TempDir tmp;
    test::Rig rig;
    // Answers dialog 455 with Cancel, as the user who gives up.
    struct CancelHost : test::FakeHost {
        int modalDialog(int templateId) override {
            modals.push_back(templateId);
            return kNameRefused;
        }
    } host;
    // The declaration order matters: app takes rig and host by their members, so both must be
    // declared before it.
    App app{rig.st, rig.win, host, rig.drive, rig.pump};
    test::FakeWindow& w = rig.win;
    test::Fat12Image img;
    std::unique_ptr<StBrowserDialog> dlg;
};

TEST_F(View, TextFilesAreCopiedAsTxtAndOpened) {
    const Bytes notes = test::randomBytes(2500, 5), info = test::randomBytes(10, 6), prg = test::randomBytes(77, 7);
    open({{"NOTES   DOC", notes}, {"DESKTOP INF", info}, {"GAME    PRG", prg}});
    view({0, 1});  // only the first selected line is viewed
    EXPECT_EQ(w.texts[stid::Name], "NOTES.DOC");
    EXPECT_EQ(w.texts[stid::Status], " ");
    w.listSetSelected(stid::List, -1, false);
    view({1});
    w.listSetSelected(stid::List, -1, false);
    view({2});
    // DOC and INF copies are renamed to .TXT, while PRG keeps its own extension.
    EXPECT_EQ(written(), (Lines{"DESKTOP.TXT", "GAME.PRG", "NOTES.TXT"}));
    EXPECT_TRUE(readFile(viewDir() + "NOTES.TXT") == notes);
    EXPECT_TRUE(readFile(viewDir() + "DESKTOP.TXT") == info);
    EXPECT_TRUE(readFile(viewDir() + "GAME.PRG") == prg);
    EXPECT_EQ(host.opened, (Lines{viewDir() + "NOTES.TXT", viewDir() + "DESKTOP.TXT", viewDir() + "GAME.PRG"}));
    // Viewing only reads the disk image; nothing is written back to the drive.
    EXPECT_EQ(rig.drive.counters().writes, 0);
}

TEST_F(View, PicturesBecomeABmp) {
    // 0x0FFF in both screens adds up to 240 in every component; 0x0888 to 16.
    const std::pair<std::uint16_t, std::uint8_t> cases[] = {{0x0FFF, 0x03}, {0x0888, 0x03}};
    // Each case builds its own TempDir, Rig and image instead of the fixture's. The 102470-byte
    // file needs ceil(102470 / 1024) = 101 clusters, numbered 2 to 102.
    for (auto [colour, flags] : cases) {
        SCOPED_TRACE(colour);
        test::TempDir t;
        test::Rig r;
        test::Fat12Image i;
        const Bytes pch = pchOf(colour, flags);
        std::vector<unsigned> clusters;
        for (unsigned c = 2; c < 2 + 101; ++c) clusters.push_back(c);
        i.root(0, fileSlot("PIC     PCH", 2, static_cast<std::uint32_t>(pch.size())));
        i.file(clusters, pch);
        i.useIn(r, t.file("disk.st"));
        fs::create_directory(t.file("VIEW"));
        r.st.viewDir = t.file("VIEW") + "/";
        StBrowserDialog b(r.app, r.win);
        b.init();
        r.win.listSetSelected(stid::List, 0, true);
        b.command(stid::View, 0);
        const Bytes bmp = readFile(t.file("VIEW/PIC.BMP"));
        // 192054 = a 54-byte header plus 200 rows of 960 bytes each.
        ASSERT_EQ(bmp.size(), 192054u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        const std::uint8_t v = colour == 0x0FFF ? 240 : 16;
        // Row 0 of the file is the bottom line (screen line 199); the top
        // row (the file's last) is black.
        for (std::size_t at = 54; at < 54 + 199 * 960; ++at) ASSERT_EQ(bmp[at], v) << at;
        for (std::size_t at = 54 + 199 * 960; at < bmp.size(); ++at) ASSERT_EQ(bmp[at], 0) << at;
        EXPECT_EQ(r.host.opened, Lines{t.file("VIEW") + "/PIC.BMP"});
    }
}

TEST_F(View, ProgramsAreWrittenButNotOpened) {
    const Bytes exe = test::randomBytes(600, 8);
    // EXE and BAT are both runnable extensions, so each is written under its own name but never
    // handed to the host.
    open({{"SETUP   EXE", exe}, {"RUN     BAT", Bytes(5, 'b')}});
    view({0});
    EXPECT_TRUE(readFile(viewDir() + "SETUP.EXE") == exe);
    EXPECT_EQ(w.texts[stid::Status], kNotOpened);
    w.listSetSelected(stid::List, -1, false);
    view({1});
    EXPECT_EQ(written(), (Lines{"RUN.BAT", "SETUP.EXE"}));
    EXPECT_TRUE(host.opened.empty());
}

TEST_F(View, NothingForLabelsAndFolders) {
    open({}, {slot("MYDISK     ", 0x08, 0), dirSlot("GAMES      ", 9)});
    view({0});
    EXPECT_EQ(w.texts[stid::Name], "");
    w.listSetSelected(stid::List, -1, false);
    view({1});
    EXPECT_EQ(w.texts[stid::Name], "GAMES");
    view({});
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(host.opened.empty());
}

TEST_F(View, NamesThatWouldLeaveViewDirGoThroughTheNameDialog) {
    // CON is a reserved name and "A/B" contains a slash. Each one brings up the name dialog, and
    // the host's Cancel stops the copy.
    open({{"CON     DOC", Bytes(4, 'c')}, {"A/B     TXT", Bytes(4, 'a')}});
    view({0});
    w.listSetSelected(stid::List, -1, false);
    view({1});
    EXPECT_EQ(host.modals, (std::vector<int>{kDialogInvalidName, kDialogInvalidName}));
    EXPECT_EQ(w.texts[stid::Status], "Error!");
    // Each refusal shows "Error!" and then waits 1000 ms.
    EXPECT_EQ(host.sleeps, (std::vector<int>{1000, 1000}));
    EXPECT_TRUE(written().empty());
    // The slash must not create a subdirectory A inside the view folder.
    EXPECT_FALSE(fs::exists(tmp.path() + "/VIEW/A"));
    EXPECT_TRUE(host.opened.empty());
}

TEST_F(View, MissingViewDirAsksForAName) {
    open({{"NOTES   DOC", Bytes(4, 'n')}});
    // viewDir is removed only after the dialog has been set up, so the failure happens at view
    // time. The dialog asks for a name once, and the folder is not created again.
    fs::remove_all(viewDir());
    view({0});
    EXPECT_EQ(host.modals, std::vector<int>{kDialogInvalidName});
    EXPECT_EQ(w.texts[stid::Status], "Error!");
    EXPECT_FALSE(fs::exists(viewDir()));  // never created
    EXPECT_TRUE(host.opened.empty());
}

}  // namespace
}  // namespace df
