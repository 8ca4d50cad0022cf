// Add files and New folder against dosfstools and mtools: after every write
// scenario on a volume that mformat made, `fsck.fat -n` finds nothing to
// mend and `mcopy -m` reads back exactly the bytes added, with the disk times
// that were set. Missing tools fail the tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "commands/imaging/identify.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "ui/st_browser/st_browser.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::readFile;
using test::TempDir;
using test::writeFile;
using Lines = std::vector<std::string>;

using test::quote;
int mt(const std::string& cmd) { return test::run("TZ=UTC MTOOLS_SKIP_CHECK=1 " + cmd + " >/dev/null 2>&1"); }

void needTools() {
    for (const char* t : {"mformat", "mcopy", "mdir", "fsck.fat"})
        ASSERT_TRUE(test::haveTool(t)) << t << " is missing (Debian packages mtools, dosfstools)";
}

// fsck.fat -n: exit 0 and nothing it would change.
void expectClean(const std::string& img) {
    const std::string log = img + ".fsck";
    const int rc = test::run("fsck.fat -n " + quote(img) + " >" + quote(log) + " 2>&1");
    const Bytes out = readFile(log);
    const std::string text(out.begin(), out.end());
    EXPECT_EQ(rc, 0) << text;
    EXPECT_EQ(text.find("Free cluster summary wrong"), std::string::npos) << text;
    EXPECT_EQ(text.find("Leaving filesystem unchanged"), std::string::npos) << text;
}

// The file's bytes and modification time (UTC seconds) as mcopy -m gives them.
struct Copied {
    Bytes bytes;
    long long mtime = -1;
};
Copied mcopyOne(const std::string& img, const std::string& diskPath, const std::string& out) {
    Copied c;
    fs::remove(out);
    if (mt("mcopy -m -n -i " + quote(img) + " " + quote("::" + diskPath) + " " + quote(out)) != 0) return c;
    c.bytes = readFile(out);
    struct stat s{};
    if (stat(out.c_str(), &s) == 0) c.mtime = s.st_mtime;
    return c;
}

// 2003-04-05 06:07:08 UTC, the fake clock.
constexpr long long kFakeNow = 1049522828;

BootSectorInfo bootOf(const Bytes& img) {
    BootSector s{};
    std::copy_n(img.begin(), 512, s.begin());
    return bootSectorInfo(s);
}

class PeerWriting : public ::testing::Test {
protected:
    void SetUp() override {
        needTools();
        fs::create_directory(pc());
    }
    std::string pc() const { return tmp.path() + "/pc/"; }
    std::string img() const { return tmp.file("disk.st"); }

    // A blank volume from mformat (`args`), opened as a raw image.
    void format(const std::string& args, Geometry g) {
        ASSERT_EQ(mt("mformat -C -i " + quote(img()) + " " + args + " ::"), 0);
        rig.st.diskSource = FromImage;
        rig.st.imageKind = KindRaw;
        rig.st.imagePath = img();
        rig.st.geometry = g;
        rig.st.bootInfo = bootOf(readFile(img()));
        openBrowser();
    }
    void openBrowser() {
        dlg = std::make_unique<StBrowserDialog>(rig.app, rig.win);
        dlg->init();
        rig.win.checks[stid::CurrentTime] = true;
    }
    void add(const std::map<std::string, Bytes>& files) {
        Lines names;
        for (const auto& [name, bytes] : files) {
            writeFile(pc() + name, bytes);
            names.push_back(name);
        }
        rig.host.multiAnswers.push_back(std::make_pair(std::string(pc()), Lines(names)));
        dlg->command(stid::AddFiles, 0);
    }
    void expectOnDisk(const std::string& image, const std::string& diskPath, const Bytes& want) {
        const Copied c = mcopyOne(image, diskPath, tmp.file("out.bin"));
        EXPECT_TRUE(c.bytes == want) << diskPath << ": " << c.bytes.size() << " bytes";
        EXPECT_EQ(c.mtime, kFakeNow) << diskPath;
    }

    TempDir tmp;
    test::Rig rig;
    std::unique_ptr<StBrowserDialog> dlg;
};

TEST_F(PeerWriting, OneFileAndABatch) {
    format("-f 720", {9, 80, 2});
    add({{"ONE.PRG", test::randomBytes(12345, 1)}});
    std::map<std::string, Bytes> batch;
    for (int i = 0; i < 6; ++i) batch["F" + std::to_string(i) + ".DAT"] = test::randomBytes(700 * i + 1, 10 + i);
    add(batch);
    EXPECT_TRUE(rig.host.boxes.empty());
    expectClean(img());
    expectOnDisk(img(), "ONE.PRG", test::randomBytes(12345, 1));
    for (const auto& [name, bytes] : batch) expectOnDisk(img(), name, bytes);
}

TEST_F(PeerWriting, TheLargestFileOnA288MVolume) {
    format("-f 2880", {36, 80, 2});
    const Bytes big = test::randomBytes(1800000, 3);
    add({{"BIG.BIN", big}});
    EXPECT_TRUE(rig.host.boxes.empty());
    expectClean(img());
    expectOnDisk(img(), "BIG.BIN", big);
}

TEST_F(PeerWriting, FoldersInTheRootAndBelow) {
    format("-f 720", {9, 80, 2});
    rig.win.texts[stid::FolderName] = "GAMES";
    dlg->command(stid::NewFolder, 0);
    rig.win.listSetSelected(stid::List, 0, true);
    dlg->command(stid::OpenDir, 0);
    rig.win.texts[stid::FolderName] = "SUB.X";
    dlg->command(stid::NewFolder, 0);
    add({{"IN.TXT", test::randomBytes(3000, 4)}});
    EXPECT_TRUE(rig.host.boxes.empty());
    expectClean(img());
    expectOnDisk(img(), "GAMES/IN.TXT", test::randomBytes(3000, 4));
    // mdir sees the subfolder with the folder's time.
    const std::string listing = tmp.file("mdir.txt");
    test::run("TZ=UTC MTOOLS_SKIP_CHECK=1 mdir -i " + quote(img()) + " ::GAMES >" + quote(listing) + " 2>&1");
    const Bytes l = readFile(listing);
    const std::string text(l.begin(), l.end());
    EXPECT_NE(text.find("SUB      X   <DIR>     2003-04-05   6:07"), std::string::npos) << text;
}

TEST_F(PeerWriting, DiskFullAndDirectoryFull) {
    // Disk full: a 360K single-sided volume takes three 100 KB files, the
    // fourth is refused and the batch ends there.
    format("-t 80 -h 1 -s 9", {9, 80, 1});
    std::map<std::string, Bytes> files;
    for (int i = 0; i < 5; ++i) files["P" + std::to_string(i) + ".BIN"] = test::randomBytes(100000, 20 + i);
    add(files);
    ASSERT_EQ(rig.host.boxes.size(), 1u);
    EXPECT_EQ(rig.host.boxes[0].text, "No place for file");
    expectClean(img());
    for (int i = 0; i < 3; ++i) expectOnDisk(img(), "P" + std::to_string(i) + ".BIN", files["P" + std::to_string(i) + ".BIN"]);
    EXPECT_NE(mt("mdir -i " + quote(img()) + " ::P3.BIN"), 0);

}

TEST_F(PeerWriting, DirectoryFull) {
    // 112 root slots on a 720K volume.
    format("-f 720", {9, 80, 2});
    std::map<std::string, Bytes> many;
    for (int i = 0; i < 113; ++i) many["N" + std::to_string(1000 + i) + ".X"] = Bytes(1, static_cast<std::uint8_t>(i));
    add(many);
    ASSERT_EQ(rig.host.boxes.size(), 1u);
    EXPECT_EQ(rig.host.boxes[0].text, "DIR full!");
    expectClean(img());
    expectOnDisk(img(), "N1111.X", Bytes(1, 111));
    EXPECT_NE(mt("mdir -i " + quote(img()) + " ::N1112.X"), 0);
}

TEST_F(PeerWriting, AFullMmdFolderStaysFullInTheWindow) {
    // A folder mmd made on a 720K volume: one cluster, "." and ".." and 30
    // entries, all taken by mcopy.
    format("-f 720", {9, 80, 2});
    ASSERT_EQ(mt("mmd -i " + quote(img()) + " ::/GAMES"), 0);
    std::string names;
    for (int i = 0; i < 30; ++i) {
        writeFile(pc() + "G" + std::to_string(10 + i) + ".BIN", Bytes(5, static_cast<std::uint8_t>(i)));
        names += " G" + std::to_string(10 + i) + ".BIN";
    }
    ASSERT_EQ(mt("cd " + quote(pc()) + " && mcopy -i " + quote(img()) + names + " ::/GAMES"), 0);
    openBrowser();
    rig.win.listSetSelected(stid::List, 0, true);
    dlg->command(stid::OpenDir, 0);
    ASSERT_EQ(rig.win.texts[stid::Path], "/GAMES/");
    const Bytes before = readFile(img());
    add({{"MORE.BIN", Bytes(10, 1)}});
    rig.win.texts[stid::FolderName] = "SUB";
    dlg->command(stid::NewFolder, 0);
    ASSERT_EQ(rig.host.boxes.size(), 2u);
    for (const auto& box : rig.host.boxes) {
        EXPECT_EQ(box.text, "DIR full!");
        EXPECT_EQ(box.title, "Error");
    }
    // The FATs are written again after the batch, unchanged.
    EXPECT_TRUE(readFile(img()) == before);
    expectClean(img());
}

// Volumes the window does not take: a box that says why, then the window as
// without a disk (an empty list, "uf" kept), and nothing written.
TEST_F(PeerWriting, VolumesNotTakenAreToldInABox) {
    const struct {
        const char* make;
        Geometry g;
        std::size_t patchAt;
        std::uint8_t patch;
        const char* box;
    } cases[] = {
        {"mkfs.fat -C -S 1024 IMG 1440", {9, 80, 2}, 0, 0, "Sector size not supported"},
        {"mkfs.fat -C -F 16 -s 1 IMG 3000", {32, 93, 2}, 0, 0, "FAT16 not supported"},
        // 1.44M with 0xF000 root entries: the root runs past the image.
        {"mkfs.fat -C IMG 1440", {18, 80, 2}, 18, 0xF0, "Bad FAT figures"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.make);
        fs::remove(img());
        std::string make = c.make;
        make.replace(make.find("IMG"), 3, quote(img()));
        ASSERT_EQ(test::run(make + " >/dev/null 2>&1"), 0);
        Bytes bytes = readFile(img());
        if (c.patchAt) bytes[c.patchAt] = c.patch;
        writeFile(img(), bytes);
        rig.host.boxes.clear();
        rig.win.texts.clear();
        rig.win.texts[stid::Usage] = "uf";
        rig.st.diskSource = FromImage;
        rig.st.imageKind = KindRaw;
        rig.st.imagePath = img();
        rig.st.geometry = c.g;
        rig.st.bootInfo = bootOf(bytes);
        openBrowser();
        ASSERT_EQ(rig.host.boxes.size(), 1u);
        EXPECT_EQ(rig.host.boxes[0].text, c.box);
        EXPECT_EQ(rig.host.boxes[0].title, "Error");
        EXPECT_EQ(rig.host.boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(dlg->volume(), nullptr);
        EXPECT_TRUE(rig.win.lists[stid::List].empty());
        EXPECT_EQ(rig.win.texts[stid::Usage], "uf");
        EXPECT_EQ(rig.win.texts.count(stid::Path), 0u);
        EXPECT_TRUE(readFile(img()) == bytes);
    }
}

TEST_F(PeerWriting, AWriteFaultInTheMiddleOfABatchOnTheFloppy) {
    ASSERT_EQ(mt("mformat -C -i " + quote(img()) + " -f 720 ::"), 0);
    const Bytes blank = readFile(img());
    rig.drive.loadStandard(80, 2, 9, blank);
    rig.st.diskSource = FromFloppy;
    rig.st.diskSystem = Pc720K;
    rig.st.geometry = {9, 80, 2};
    rig.st.bootInfo = bootOf(blank);
    // Data starts at sector 14; A takes clusters 2-3, B clusters 4-5 =
    // sectors 18-21, cylinder 1 side 0 sectors 1-4. Sector 3's ID is
    // missing, so B's write fails; C then takes cluster 4 (sectors 1-2).
    writeFile(tmp.file("faults.txt"), Bytes{'m','i','s','s','i','n','g',' ','1',' ','0',' ','3','\n'});
    ASSERT_TRUE(rig.drive.loadFaults(tmp.file("faults.txt")));
    openBrowser();
    add({{"A.BIN", test::randomBytes(2000, 31)}, {"B.BIN", test::randomBytes(1500, 32)},
         {"C.BIN", test::randomBytes(900, 33)}});
    EXPECT_TRUE(rig.host.boxes.empty());
    EXPECT_EQ(rig.host.sleeps, std::vector<int>{1000});
    EXPECT_EQ(rig.win.lists[stid::List], (Lines{"A       .BIN  2000", "C       .BIN  900"}));

    const auto after = rig.drive.fileImage("x.st");
    ASSERT_TRUE(after);
    const std::string out = tmp.file("after.st");
    writeFile(out, *after);
    expectClean(out);
    expectOnDisk(out, "A.BIN", test::randomBytes(2000, 31));
    expectOnDisk(out, "C.BIN", test::randomBytes(900, 33));
    EXPECT_NE(mt("mdir -i " + quote(out) + " ::B.BIN"), 0);
}

}  // namespace
}  // namespace df
