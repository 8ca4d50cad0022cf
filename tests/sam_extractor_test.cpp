// The SAM Coupe extractor window against fakes of the ports, over hand-laid
// raw and MSA images and the virtual floppy: the listing, Extract with and
// without header logs, the error paths, Dest Dir, Exit, and what Extract
// costs in driver commands.
#include "ui/sam_window/sam_extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/disks.h"
#include "support/fakes.h"
#include "support/sam_fixture.h"
#include "support/trace.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::readFile;
using test::SamFile;
using test::SamImage;
using test::TempDir;
using test::folderFiles;

Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

// The state after a SAM disk image was opened: raw or MSA, startDir the
// folder `dest`.
struct SamWindow {
    TempDir tmp;
    test::Rig rig;
    test::FakeWindow w;
    std::string dest = tmp.file("dest");
    std::unique_ptr<SamExtractorDialog> dlg;

    explicit SamWindow(const Bytes& file, ImageKind kind = KindRaw) {
        fs::create_directories(dest);
        const std::string image = tmp.file(kind == KindMsa ? "disk.msa" : "disk.mgt");
        test::writeFile(image, file);
        test::openSamImage(rig, image, dest, kind);
        dlg = std::make_unique<SamExtractorDialog>(rig.app, w);
        dlg->init();
    }
    const std::vector<std::string>& lines() { return w.lists[samid::List]; }
    void select(std::vector<int> lines) {
        w.listSetSelected(samid::List, -1, false);
        for (int i : lines) w.listSetSelected(samid::List, i, true);
    }
    void extract() { EXPECT_EQ(dlg->command(samid::Extract, 0), 1); }
};

using FourFiles = test::SamFourFiles;

const std::vector<std::string> kFourLines = {
    "1    HELLO        CODE file      700       -           32768",
    "*    SNAP         ZX 48K Snapshot1500      -           16384",
    "3    EMPTY        CODE file      0         -           32768",
    "4    PROG         SAM Basic      3000      32784       32768",
};

TEST(SamExtractor, OpensWithTheDirectoryListed) {
    FourFiles disk;
    SamWindow s(disk.img.bytes());
    EXPECT_EQ(s.lines(), kFourLines);
    EXPECT_EQ(s.dlg->entryOffsets(), (std::vector<std::size_t>{0, 768, 1536, 2304}));
    EXPECT_TRUE(s.rig.host.boxes.empty());
}

TEST(SamExtractor, ExtractWritesTheSelectedFilesWithoutTheirTrailingBlanks) {
    FourFiles disk;
    SamWindow s(disk.img.bytes());
    s.rig.app.floppy.seekCache = 3;
    s.select({0, 2, 3});
    s.extract();
    EXPECT_EQ(folderFiles(s.dest), (std::map<std::string, Bytes>{
                                       {"HELLO", disk.files[0].body},
                                       {"EMPTY", {}},
                                       {"PROG", disk.files[3].body},
                                   }));
    EXPECT_EQ(s.w.history(samid::Name), (std::vector<std::string>{"HELLO     ", "EMPTY     ", "PROG      "}));
    EXPECT_TRUE(s.w.history(samid::Status).empty());
    EXPECT_TRUE(s.rig.host.boxes.empty());
    EXPECT_TRUE(s.rig.host.sleeps.empty());
    EXPECT_EQ(s.w.cursor, Cursor::Wait);
    EXPECT_EQ(s.rig.app.floppy.seekCache, kSeekCacheNone);
}

TEST(SamExtractor, LogHeaderWritesThreeLinesBesideEachFile) {
    FourFiles disk;
    SamWindow s(disk.img.bytes());
    s.w.checks[samid::LogHeader] = true;
    s.select({1, 3});
    s.extract();
    EXPECT_EQ(folderFiles(s.dest),
              (std::map<std::string, Bytes>{
                  {"SNAP", disk.files[1].body},
                  {"SNAP      .log", text("File type: ZX 48K Snapshot\nLength: 1500\nStart address: 16384")},
                  {"PROG", disk.files[3].body},
                  {"PROG      .log", text("File type: SAM Basic\nLength: 3000\nStart address: 32768")},
              }));
    EXPECT_TRUE(s.rig.host.boxes.empty());
}

TEST(SamExtractor, NoSelectionDoesNothing) {
    FourFiles disk;
    SamWindow s(disk.img.bytes());
    s.rig.app.floppy.seekCache = 5;
    s.extract();
    EXPECT_TRUE(folderFiles(s.dest).empty());
    EXPECT_TRUE(s.w.textHistory.empty());
    EXPECT_EQ(s.w.cursor, Cursor::Arrow);
    // The seek cache is forgotten all the same.
    EXPECT_EQ(s.rig.app.floppy.seekCache, kSeekCacheNone);
}

// Names that would leave the folder, or that Windows refuses, take "File
// open error."; so do a name a folder already has and a name this command
// has already written. The next file is extracted all the same, and nothing
// is written outside the destination.
TEST(SamExtractor, NamesThatCannotBeCreatedTakeFileOpenError) {
    const std::vector<std::string> bad = {
        std::string("..        "), std::string(".         "), std::string("../UP     "), std::string("A\\B       "),
        std::string("C:X       "),  std::string("CON       "), std::string("aux.txt   "), std::string("A\x01""B       "),
        std::string("A?        "),  std::string("TAKEN     "), std::string("TWICE     "), std::string("twice.    "),
        std::string("COM1 .BAS "),  std::string("\0ZERO     ", 10)};
    SamImage img;
    const Bytes body = test::randomBytes(600, 4);
    int k = 0;
    for (const std::string& n : bad) {
        img.file(k, {.name = n, .body = body, .sectors = {100 + 2 * k, 101 + 2 * k}});
        ++k;
    }
    img.file(k, {.name = "GOOD", .body = body, .sectors = {300, 301}});
    img.file(k + 1, {.name = std::string(10, '\xFF'), .body = body, .sectors = {302, 303}});
    SamWindow s(img.bytes());
    fs::create_directories(s.dest + "/TAKEN");
    ASSERT_EQ(s.lines().size(), bad.size() + 2);
    std::vector<int> all(bad.size() + 2);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    s.select(all);
    s.extract();

    // TWICE is written once; twice. is the same name on Windows.
    EXPECT_EQ(folderFiles(s.dest), (std::map<std::string, Bytes>{
                                       {"TAKEN/", {}},
                                       {"TWICE", body},
                                       {"GOOD", body},
                                       {std::string(10, '\xFF'), body},
                                   }));
    // The temporary folder holds the image, its lock file and the
    // destination only.
    std::vector<std::string> top;
    for (const auto& p : fs::directory_iterator(s.tmp.path())) top.push_back(p.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"dest", "disk.mgt", "disk.mgt.dflock"}));

    std::vector<std::string> titles;
    for (const test::ShownBox& b : s.rig.host.boxes) {
        EXPECT_EQ(b.text, "File open error.");
        EXPECT_EQ(b.icon, BoxIcon::Error);
        EXPECT_EQ(b.buttons, BoxButtons::Ok);
        EXPECT_FALSE(b.owned);
        titles.push_back(b.title);
    }
    // The title is the name up to its first 0 byte.
    EXPECT_EQ(titles, (std::vector<std::string>{"..        ", ".         ", "../UP     ", "A\\B       ",
                                                "C:X       ", "CON       ", "aux.txt   ", "A\x01""B       ",
                                                "A?        ", "TAKEN     ", "twice.    ", "COM1 .BAS ", ""}));
    EXPECT_EQ(s.rig.host.sleeps, std::vector<int>(titles.size(), 1000));
    EXPECT_EQ(s.w.history(samid::Status), std::vector<std::string>(titles.size(), "Error!"));
}

TEST(SamExtractor, LogThatCannotBeCreatedLeavesTheFileEmpty) {
    SamImage img;
    const Bytes a = test::randomBytes(900, 5), b = test::randomBytes(20, 6);
    img.file(0, {.name = "X", .body = a, .sectors = {100, 101}});
    img.file(1, {.name = "Y", .body = b, .sectors = {102}});
    SamWindow s(img.bytes());
    fs::create_directories(s.dest + "/X         .log");
    s.w.checks[samid::LogHeader] = true;
    s.select({0, 1});
    s.extract();
    ASSERT_EQ(s.rig.host.boxes.size(), 1u);
    EXPECT_EQ(s.rig.host.boxes[0].text, "Log File open error.");
    EXPECT_EQ(s.rig.host.boxes[0].title, "X         .log");
    EXPECT_EQ(s.rig.host.boxes[0].icon, BoxIcon::Error);
    EXPECT_FALSE(s.rig.host.boxes[0].owned);
    EXPECT_EQ(s.rig.host.sleeps, std::vector<int>{1000});
    EXPECT_EQ(folderFiles(s.dest), (std::map<std::string, Bytes>{
                                       {"X", {}},
                                       {"X         .log/", {}},
                                       {"Y", b},
                                       {"Y         .log", text("File type: CODE file\nLength: 20\nStart address: 32768")},
                                   }));
}

// A bad first-sector key creates nothing; a bad link or a loop leaves the
// bytes before it; each shows "Error!" with its pause and no box.
TEST(SamExtractor, BrokenFilesShowError) {
    SamImage img;
    const Bytes body = test::randomBytes(1500, 7);
    img.file(0, {.name = "NOFIRST", .body = body, .sectors = {100, 101, 102}});
    img.entry(0)[13] = 1;  // a directory track
    img.file(1, {.name = "BADLINK", .body = body, .sectors = {110, 111, 112}});
    img.link(111, 0, 0);
    img.file(2, {.name = "LOOP", .body = body, .sectors = {120, 121, 122}});
    img.link(121, SamImage::trackByte(120), SamImage::sectorByte(120));
    img.file(3, {.name = "FINE", .body = body, .sectors = {130, 131, 132}});
    SamWindow s(img.bytes());
    s.w.checks[samid::LogHeader] = true;
    s.select({0, 1, 2, 3});
    s.extract();
    const std::string log = "File type: CODE file\nLength: 1500\nStart address: 32768";
    EXPECT_EQ(folderFiles(s.dest), (std::map<std::string, Bytes>{
                                       {"BADLINK", Bytes(body.begin(), body.begin() + 1011)},
                                       {"BADLINK   .log", text(log)},
                                       {"LOOP", Bytes(body.begin(), body.begin() + 1011)},
                                       {"LOOP      .log", text(log)},
                                       {"FINE", body},
                                       {"FINE      .log", text(log)},
                                   }));
    EXPECT_TRUE(s.rig.host.boxes.empty());
    EXPECT_EQ(s.rig.host.sleeps, (std::vector<int>{1000, 1000, 1000}));
    EXPECT_EQ(s.w.history(samid::Status), (std::vector<std::string>{"Error!", "Error!", "Error!"}));
}

// Without Dest Dir the files go to startDir (the start-up folder), not to
// wherever a file dialog has left the current directory.
TEST(SamExtractor, DestDirChoosesTheFolder) {
    FourFiles disk;
    SamWindow s(disk.img.bytes());
    s.rig.host.cwd = s.tmp.path();
    s.select({2});
    s.extract();
    EXPECT_EQ(folderFiles(s.dest).count("EMPTY"), 1u);

    const std::string other = s.tmp.file("other");
    fs::create_directories(other);
    s.rig.host.fileAnswers.push_back(other + "/d");
    EXPECT_EQ(s.dlg->command(samid::DestDir, 0), 1);
    ASSERT_EQ(s.rig.host.fileDialogs.size(), 1u);
    const FileDialogRequest& shown = s.rig.host.fileDialogs[0];
    EXPECT_EQ(s.rig.host.fileDialogKinds[0], "open");
    EXPECT_TRUE(shown.filters.empty());
    EXPECT_EQ(shown.initialName, "d");
    EXPECT_EQ(shown.initialDir, s.dest);
    EXPECT_EQ(shown.flags, 0x80004u);
    EXPECT_EQ(s.rig.st.startDir, other + "/");
    EXPECT_EQ(s.rig.host.cwd, other + "/");
    EXPECT_EQ(s.w.texts[samid::Status], other + "/");
    s.select({0});
    s.extract();
    EXPECT_EQ(folderFiles(other), (std::map<std::string, Bytes>{{"HELLO", disk.files[0].body}}));

    // Cancel changes nothing; neither does a folder that does not exist,
    // which shows "Error!".
    s.rig.host.fileAnswers.push_back(std::nullopt);
    s.dlg->command(samid::DestDir, 0);
    EXPECT_EQ(s.rig.st.startDir, other + "/");
    EXPECT_EQ(s.rig.host.fileDialogs[1].initialDir, other + "/");
    s.rig.host.fileAnswers.push_back(s.tmp.file("missing") + "/d");
    s.dlg->command(samid::DestDir, 0);
    EXPECT_EQ(s.rig.st.startDir, other + "/");
    EXPECT_EQ(s.rig.host.cwd, other + "/");
    EXPECT_EQ(s.w.texts[samid::Status], "Error!");
    EXPECT_EQ(s.rig.host.sleeps, std::vector<int>{1000});
}

TEST(SamExtractor, ExitAndCloseEndWithOne) {
    for (int id : {samid::Exit, samid::Cancel}) {
        FourFiles disk;
        SamWindow s(disk.img.bytes());
        EXPECT_EQ(s.dlg->command(id, 0), 1);
        EXPECT_EQ(s.w.ended, std::optional<int>(1));
    }
    FourFiles disk;
    SamWindow s(disk.img.bytes());
    s.dlg->command(samid::List, lbn::DblClk);
    EXPECT_FALSE(s.w.ended);
}

// An MSA image of the disk, stored and compressed by the test's own writer,
// gives the same list and files as the raw image.
TEST(SamExtractor, MsaImagesExtractLikeRawOnes) {
    FourFiles disk;
    const Geometry g{10, 80, 2};
    for (bool compress : {false, true}) {
        SamWindow s(test::msaFile(g, disk.img.bytes(), compress), KindMsa);
        EXPECT_EQ(s.lines(), kFourLines);
        s.w.checks[samid::LogHeader] = true;
        s.select({0, 1, 2, 3});
        s.extract();
        const auto got = folderFiles(s.dest);
        ASSERT_EQ(got.size(), 8u);
        for (const SamFile& f : disk.files) {
            EXPECT_TRUE(got.at(f.name) == f.body) << f.name;
        }
        EXPECT_TRUE(s.rig.host.boxes.empty());
        EXPECT_TRUE(s.rig.host.sleeps.empty());
    }
}

// An MSA image of another layout would give other sectors than the ones
// asked for: the window says so and lists nothing.
TEST(SamExtractor, MsaImagesOfAnotherLayoutAreRefused) {
    FourFiles disk;
    for (const Geometry g : {Geometry{10, 80, 1}, Geometry{9, 80, 2}, Geometry{11, 80, 2}}) {
        Bytes raw = disk.img.bytes();
        SamWindow s(test::msaFile(g, raw, false), KindMsa);
        ASSERT_EQ(s.rig.host.boxes.size(), 1u);
        EXPECT_EQ(s.rig.host.boxes[0].text,
                  "This MSA image is not laid out as a SAM Coupe disk (10 sectors a track, 2 sides), so its files "
                  "cannot be read.");
        EXPECT_EQ(s.rig.host.boxes[0].title, " SamCoupe file extractor");
        EXPECT_EQ(s.rig.host.boxes[0].icon, BoxIcon::Error);
        EXPECT_TRUE(s.lines().empty());
        s.w.listAdd(samid::List, "stale");
        s.select({0});
        s.extract();
        EXPECT_TRUE(folderFiles(s.dest).empty());
    }
}

// A hostile disk: bad first-sector keys, links into the directory tracks,
// loops, a map of every sector, names that would leave the folder, and
// entries all of 0xFF. Nothing is written but the sound parts of the files
// whose names stay in the folder.
TEST(SamExtractor, HostileImageStaysInsideTheDestination) {
    SamImage img;
    const Bytes b1 = test::randomBytes(900, 21), b3 = test::randomBytes(2000, 23), b5 = test::randomBytes(1500, 25),
                b6 = test::randomBytes(700, 26);
    img.file(0, {.name = "..", .body = Bytes(100, 1), .sectors = {40}});
    img.file(1, {.type = 0xFF, .name = std::string(10, '\xFF'), .body = b1, .sectors = {41, 42}});
    img.link(41, SamImage::trackByte(41), SamImage::sectorByte(41));  // to itself
    img.file(2, {.name = "CON", .body = Bytes(100, 2), .sectors = {50}});
    img.entry(2)[13] = 2;  // first sector on a directory track
    img.file(3, {.name = "LOOP", .body = b3, .sectors = {43, 44, 45, 46}});
    img.link(44, SamImage::trackByte(43), SamImage::sectorByte(43));
    std::memset(img.entry(3) + 15, 0xFF, 195);
    img.entry(3)[239] = 255;
    img.file(4, {.name = "/etc/x", .body = Bytes(10, 4), .sectors = {51}});
    img.file(5, {.name = "TODIR", .body = b5, .sectors = {47, 48, 49}});
    img.link(48, 1, 5);
    // The first tracks of side 1 are data, not directory.
    img.file(6, {.name = "SIDE1", .body = b6, .sectors = {800, 801}});
    std::memset(img.entry(6) + 15, 0xFF, 195);
    for (int k = 7; k < 80; ++k) std::memset(img.entry(k), 0xFF, 256);
    SamWindow s(img.bytes());
    ASSERT_EQ(s.lines().size(), 80u);
    s.w.listSetSelected(samid::List, -1, true);
    s.extract();
    EXPECT_EQ(folderFiles(s.dest), (std::map<std::string, Bytes>{
                                       {std::string(10, '\xFF'), Bytes(b1.begin(), b1.begin() + 501)},
                                       {"LOOP", Bytes(b3.begin(), b3.begin() + 1011)},
                                       {"TODIR", Bytes(b5.begin(), b5.begin() + 1011)},
                                       {"SIDE1", b6},
                                   }));
    std::vector<std::string> top;
    for (const auto& p : fs::directory_iterator(s.tmp.path())) top.push_back(p.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"dest", "disk.mgt", "disk.mgt.dflock"}));
    ASSERT_EQ(s.rig.host.boxes.size(), 2u);
    EXPECT_EQ(s.rig.host.boxes[0].title, "..        ");
    EXPECT_EQ(s.rig.host.boxes[1].title, "/etc/x    ");
    // "Error!" for every entry but SIDE1: 2 names, CON, 3 broken chains, 73 entries of 0xFF.
    EXPECT_EQ(s.rig.host.sleeps.size(), 79u);
}

// ---- the virtual floppy ------------------------------------------------------

// The READ_DATA lines of the trace from `from` on.
std::vector<std::string> readLines(const std::vector<std::string>& trace, std::size_t from) {
    std::vector<std::string> v;
    for (std::size_t i = from; i < trace.size(); ++i)
        if (trace[i].rfind("IOCTL_FDCMD_READ_DATA ", 0) == 0) v.push_back(trace[i]);
    return v;
}

// The commands a run of MGT sectors costs: one per track it touches.
void expectRun(std::vector<std::string>& want, int first, int count) {
    while (count > 0) {
        const int side = first / 800, cyl = (first % 800) / 10, index = first % 10;
        const int n = std::min(10 - index, count);
        want.push_back(test::rwLine("READ", side, cyl, side, index + 1, index + 1 + n));
        first += n;
        count -= n;
    }
}

// One read command per run of consecutive map bits, split at track ends:
// worked out here from the sectors each file was laid in.
TEST(SamExtractorFloppy, OneCommandPerRunAndTrack) {
    FourFiles disk;
    test::Rig rig;
    rig.drive.loadStandard(80, 2, 10, disk.img.bytes());
    rig.st.diskSource = FromFloppy;
    rig.st.diskSystem = SamCoupe;
    rig.st.geometry = {10, 80, 2};
    TempDir tmp;
    rig.st.startDir = tmp.path();
    test::FakeWindow w;
    const auto& trace = rig.drive.trace();
    SamExtractorDialog dlg(rig.app, w);
    dlg.init();
    EXPECT_EQ(w.lists[samid::List], kFourLines);
    std::vector<std::string> want;
    for (int cyl = 0; cyl < 4; ++cyl) want.push_back(test::rwLine("READ", 0, cyl, 0, 1, 11));
    EXPECT_EQ(readLines(trace, 0), want);

    const std::size_t mark = trace.size();
    w.listSetSelected(samid::List, -1, true);
    dlg.command(samid::Extract, 0);
    want.clear();
    // HELLO: 41 | 1000. SNAP: 60-62. EMPTY: 50. PROG: 70-72 | 805-806 | 1599.
    expectRun(want, 41, 1);
    expectRun(want, 1000, 1);
    expectRun(want, 60, 3);
    expectRun(want, 50, 1);
    expectRun(want, 70, 3);
    expectRun(want, 805, 2);
    expectRun(want, 1599, 1);
    EXPECT_EQ(readLines(trace, mark), want);
    EXPECT_EQ(folderFiles(tmp.path()), (std::map<std::string, Bytes>{
                                           {"HELLO", disk.files[0].body},
                                           {"SNAP", disk.files[1].body},
                                           {"EMPTY", {}},
                                           {"PROG", disk.files[3].body},
                                       }));

    // Every Extract seeks before its first read, also to the cylinder the
    // head is on: EMPTY twice.
    w.listSetSelected(samid::List, -1, false);
    w.listSetSelected(samid::List, 2, true);
    dlg.command(samid::Extract, 0);
    const std::size_t again = trace.size();
    dlg.command(samid::Extract, 0);
    EXPECT_EQ(std::vector<std::string>(trace.begin() + static_cast<std::ptrdiff_t>(again), trace.end()),
              (std::vector<std::string>{test::rateLine(kRate250), test::seekLine(5, 0),
                                        test::rwLine("READ", 0, 5, 0, 1, 2)}));
}

// A file whose sectors run over a track end and over the end of side 0.
TEST(SamExtractorFloppy, RunsSplitAtTrackEnds) {
    SamImage img;
    const Bytes body = test::randomBytes(501 + 510 * 24, 8);  // 25 sectors
    img.file(0, {.name = "LONG", .body = body, .sectors = test::sectorRange(787, 25)});
    test::Rig rig;
    rig.drive.loadStandard(80, 2, 10, img.bytes());
    rig.st.diskSystem = SamCoupe;
    rig.st.geometry = {10, 80, 2};
    TempDir tmp;
    rig.st.startDir = tmp.path();
    test::FakeWindow w;
    SamExtractorDialog dlg(rig.app, w);
    dlg.init();
    const std::size_t mark = rig.drive.trace().size();
    w.listSetSelected(samid::List, 0, true);
    dlg.command(samid::Extract, 0);
    // 787-789 | 790-799 | 800-809 | 810-811.
    EXPECT_EQ(readLines(rig.drive.trace(), mark),
              (std::vector<std::string>{test::rwLine("READ", 0, 78, 0, 8, 11), test::rwLine("READ", 0, 79, 0, 1, 11),
                                        test::rwLine("READ", 1, 0, 1, 1, 11), test::rwLine("READ", 1, 1, 1, 1, 3)}));
    EXPECT_TRUE(readFile(tmp.file("LONG")) == body);
}

}  // namespace
}  // namespace df
