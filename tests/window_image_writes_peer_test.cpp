// The windows write an image file as diskferry-cli does: locked against
// other processes for the whole command, the changed sectors held and the
// file replaced at once at the end. Volumes are made by mformat and checked
// with mcopy and fsck.fat -n; the lock of another process is taken here with
// flock on the lock file beside the image (flock locks of two open files
// exclude each other as those of two processes do).
#include <gtest/gtest.h>


#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_run.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "support/image_lock.h"
#include "support/zx_fixture.h"
#include "ui/st_browser/st_browser.h"
#include "ui/zx_window/zx_window.h"

namespace df {
namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;
using test::Bytes;
using test::HeldLock;
using test::quote;
using test::readFile;
using test::TempDir;
using test::textOf;
using test::writeFile;
using Lines = std::vector<std::string>;

void needTools() {
    for (const char* t : {"mformat", "mcopy", "mmd", "fsck.fat"})
        ASSERT_TRUE(test::haveTool(t)) << t << " is missing (Debian packages mtools, dosfstools)";
}

void expectClean(const std::string& img, const TempDir& tmp) {
    const std::string log = tmp.file("fsck.txt");
    EXPECT_EQ(test::run("fsck.fat -n " + quote(img) + " >" + quote(log) + " 2>&1"), 0) << textOf(log);
}

// The bytes mcopy reads back from the volume; nothing when it finds no file.
std::optional<Bytes> mcopyBack(const std::string& img, const std::string& diskPath, const TempDir& tmp) {
    const std::string out = tmp.file("back.bin");
    fs::remove(out);
    if (test::runPeer("mcopy -n -i " + quote(img) + " " + quote("::" + diskPath) + " " + quote(out)) != 0)
        return std::nullopt;
    return readFile(out);
}

std::set<std::string> folderNames(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Every short name a new image beside `img` could take is taken: its save fails.
void takeTempNames(const TempDir& tmp) {
    for (int i = 0; i < 1000; ++i) writeFile(tmp.file("~df" + std::to_string(i) + ".tmp"), {});
}

// 2003-04-05 06:07:08 UTC: the PC files' time, as the file system and the
// fake host both give it.
constexpr SystemTime kPcTime{2003, 4, 5, 6, 7, 8, 0};
void stampPcFile(const std::string& path) {
    const auto t = chr::sys_days{chr::year{2003} / 4 / 5} + chr::hours{6} + chr::minutes{7} + chr::seconds{8};
    fs::last_write_time(path, chr::file_clock::from_sys(t));
}

// The ST browser on a 720K volume that mformat made, at its root.
struct StWindow {
    TempDir tmp;
    std::string img = tmp.file("disk.st");
    test::Rig rig;
    std::unique_ptr<StBrowserDialog> dlg;

    StWindow() {
        EXPECT_EQ(test::runPeer("mformat -C -f 720 -i " + quote(img) + " ::"), 0);
        rig.st.diskSource = FromImage;
        rig.st.imageKind = KindRaw;
        rig.st.imagePath = img;
        rig.st.geometry = {9, 80, 2};
        BootSector s{};
        const Bytes bytes = readFile(img);
        std::copy_n(bytes.begin(), 512, s.begin());
        rig.st.bootInfo = bootSectorInfo(s);
    }
    void open() {
        dlg = std::make_unique<StBrowserDialog>(rig.app, rig.win);
        dlg->init();
    }
    // A PC file of `bytes` stamped kPcTime, chosen in Add files' Open dialog.
    std::string pcFile(const std::string& name, const Bytes& bytes) {
        fs::create_directories(tmp.file("pc"));
        const std::string path = tmp.file("pc/" + name);
        writeFile(path, bytes);
        stampPcFile(path);
        rig.host.creationTimes[path] = kPcTime;
        return path;
    }
    void add(const std::string& name) {
        rig.host.multiAnswers.push_back(std::make_pair(tmp.file("pc"), Lines{name}));
        dlg->command(stid::AddFiles, 0);
    }
    void newFolder(const std::string& name) {
        rig.win.texts[stid::FolderName] = name;
        dlg->command(stid::NewFolder, 0);
    }
    Lines lines() { return rig.win.lists[stid::List]; }
};

// Add files with the file times of the PC files gives the image that put
// gives (the same file into the same folder of the same volume), byte for
// byte; mcopy reads the file back and fsck.fat finds nothing to mend.
TEST(WindowImageWrites, AddGivesTheImageThatPutGives) {
    needTools();
    struct Case {
        const char* name;
        std::size_t size;
        const char* folder;  // made by mmd before the window opens; "" the root
    };
    const Case cases[] = {
        {"GAME.PRG", 20000, ""},
        {"ONE.DAT", 1, ""},
        {"DEEP.TOS", 3000, "SUB"},
    };
    for (const Case& c : cases) {
        StWindow w;
        const std::string folder = c.folder;
        if (!folder.empty()) {
            ASSERT_EQ(test::runPeer("mmd -i " + quote(w.img) + " ::/" + folder), 0);
        }
        const std::string put = w.tmp.file("put.st");
        fs::copy_file(w.img, put);
        const Bytes data = test::randomBytes(c.size, 40);
        const std::string pc = w.pcFile(c.name, data);
        w.open();
        if (!folder.empty()) {
            ASSERT_TRUE(w.rig.win.click(stid::List, 0));
            w.dlg->command(stid::OpenDir, 0);
        }
        w.add(c.name);
        EXPECT_TRUE(w.rig.host.boxes.empty()) << c.name;

        std::vector<std::string> args = {"put", put, pc};
        if (!folder.empty()) args.insert(args.end(), {"--to", folder});
        const test::Ran ran = test::cli(args);
        ASSERT_EQ(ran.code, 0) << ran.err;
        EXPECT_TRUE(readFile(w.img) == readFile(put)) << c.name;
        EXPECT_EQ(mcopyBack(w.img, (folder.empty() ? "/" : "/" + folder + "/") + c.name, w.tmp), data) << c.name;
        expectClean(w.img, w.tmp);
    }
}

// A file another process added after the window listed the volume: the
// window's add reads the FAT and the folder again under its lock, so both
// files keep their bytes, the list shows both, and the volume is clean.
TEST(WindowImageWrites, AddAfterAnotherProcessWroteKeepsItsFile) {
    needTools();
    struct Case {
        const char* what;
        std::function<void(StWindow&)> windowWrite;
        Lines lines;
    };
    const Case cases[] = {
        {"add", [](StWindow& w) { w.add("MINE.PRG"); }, {"OTHER   .DAT  7000", "MINE    .PRG  9000"}},
        {"new folder", [](StWindow& w) { w.newFolder("NEWDIR"); }, {"OTHER   .DAT  7000", "NEWDIR  .     DIR"}},
    };
    for (const Case& c : cases) {
        StWindow w;
        const Bytes mine = test::randomBytes(9000, 41), other = test::randomBytes(7000, 42);
        w.pcFile("MINE.PRG", mine);
        const std::string otherPc = w.pcFile("OTHER.DAT", other);
        w.open();
        ASSERT_EQ(w.lines(), Lines{}) << c.what;
        const test::Ran ran = test::cli({"put", w.img, otherPc});
        ASSERT_EQ(ran.code, 0) << ran.err;
        c.windowWrite(w);
        EXPECT_TRUE(w.rig.host.boxes.empty()) << c.what;
        EXPECT_EQ(w.lines(), c.lines) << c.what;
        EXPECT_EQ(mcopyBack(w.img, "/OTHER.DAT", w.tmp), other) << c.what;
        if (std::string(c.what) == "add") {
            EXPECT_EQ(mcopyBack(w.img, "/MINE.PRG", w.tmp), mine);
        }
        expectClean(w.img, w.tmp);
    }
}

// A window write whose new image cannot be made (every temporary name
// beside it taken): the image stays byte for byte as it was, nothing new
// is left beside it, the list shows the volume as the file holds it, and
// the step shows "Error!" as a failed write does.
TEST(WindowImageWrites, AFailedSaveLeavesTheImageAsItWas) {
    needTools();
    struct Case {
        const char* what;
        std::function<void(StWindow&)> windowWrite;
    };
    const Case cases[] = {
        {"add", [](StWindow& w) { w.add("F.PRG"); }},
        {"new folder", [](StWindow& w) { w.newFolder("NEWDIR"); }},
    };
    for (const Case& c : cases) {
        StWindow w;
        ASSERT_EQ(test::runPeer("mmd -i " + quote(w.img) + " ::/KEEP"), 0);
        w.pcFile("F.PRG", test::randomBytes(5000, 43));
        w.open();
        ASSERT_EQ(w.lines(), Lines{"KEEP    .     DIR"});
        takeTempNames(w.tmp);
        const Bytes before = readFile(w.img);
        std::set<std::string> names = folderNames(w.tmp.path());
        c.windowWrite(w);
        EXPECT_TRUE(readFile(w.img) == before) << c.what;
        names.insert("disk.st.dflock");
        EXPECT_EQ(folderNames(w.tmp.path()), names) << c.what;
        EXPECT_EQ(w.lines(), Lines{"KEEP    .     DIR"}) << c.what;
        EXPECT_EQ(w.rig.win.texts[stid::Status], "Error!") << c.what;
        EXPECT_EQ(w.rig.win.texts[stid::Usage], "Used: 1 KB  Free: 712 KB") << c.what;
        EXPECT_TRUE(w.rig.host.boxes.empty()) << c.what;
    }
}

// Another process holds the image: a window write waits 5 s for it (a
// reader's lock too), then tells so in a box and leaves the image alone.
// A window read shares a reader's lock at once, and a write whose wait
// ends in time writes.
TEST(WindowImageWrites, AnotherProcessHoldingTheImage) {
    needTools();
    struct Case {
        const char* what;
        int how;  // the other process's lock
    };
    const Case cases[] = {{"writer", LOCK_EX}, {"reader", LOCK_SH}};
    for (const Case& c : cases) {
        StWindow w;
        ASSERT_EQ(test::runPeer("mmd -i " + quote(w.img) + " ::/KEEP"), 0);
        w.pcFile("F.PRG", test::randomBytes(5000, 44));
        w.open();
        const Bytes before = readFile(w.img);
        HeldLock held(w.img, c.how);
        const auto start = chr::steady_clock::now();
        w.add("F.PRG");
        const auto waited = chr::steady_clock::now() - start;
        EXPECT_GE(waited, chr::seconds(5)) << c.what;
        EXPECT_LT(waited, chr::seconds(6)) << c.what;
        ASSERT_EQ(w.rig.host.boxes.size(), 1u) << c.what;
        EXPECT_EQ(w.rig.host.boxes[0].text, w.img + " is in use by another process");
        EXPECT_EQ(w.rig.host.boxes[0].title, "Error");
        EXPECT_EQ(w.rig.host.boxes[0].icon, BoxIcon::Error);
        EXPECT_TRUE(readFile(w.img) == before) << c.what;
        EXPECT_EQ(w.lines(), Lines{"KEEP    .     DIR"}) << c.what;
    }

    StWindow w;
    ASSERT_EQ(test::runPeer("mmd -i " + quote(w.img) + " ::/KEEP"), 0);
    const Bytes data = test::randomBytes(5000, 45);
    w.pcFile("F.PRG", data);
    w.open();
    HeldLock held(w.img, LOCK_SH);
    const auto start = chr::steady_clock::now();
    ASSERT_TRUE(w.rig.win.click(stid::List, 0));
    w.dlg->command(stid::OpenDir, 0);
    EXPECT_LT(chr::steady_clock::now() - start, chr::seconds(1));
    EXPECT_EQ(w.rig.win.texts[stid::Path], "/KEEP/");
    std::thread letGo([&] {
        std::this_thread::sleep_for(chr::seconds(1));
        held.release();
    });
    w.add("F.PRG");
    letGo.join();
    EXPECT_TRUE(w.rig.host.boxes.empty());
    EXPECT_EQ(w.lines(), Lines{"F       .PRG  5000"});
    EXPECT_EQ(mcopyBack(w.img, "/KEEP/F.PRG", w.tmp), data);
    expectClean(w.img, w.tmp);
}

// The ZX window on a Vand image: a PC > Vand or an erase whose save fails
// leaves the image as it was and tells "Write error." as a failed write
// does, the catalogue as the file holds it.
TEST(WindowImageWrites, AZxWriteWhoseSaveFailsLeavesTheImageAsItWas) {
    struct Case {
        const char* what;
        std::function<void(test::Rig&, ZxTransferDialog&, const TempDir&)> write;
    };
    const Case cases[] = {
        {"PC > Vand",
         [](test::Rig& rig, ZxTransferDialog& dlg, const TempDir& tmp) {
             writeFile(tmp.file("raw.bin"), test::randomBytes(1000, 46));
             rig.host.multiAnswers.push_back(std::make_pair(tmp.path(), Lines{"raw.bin"}));
             dlg.command(zxid::PcToVand, 0);
         }},
        {"erase",
         [](test::Rig& rig, ZxTransferDialog& dlg, const TempDir&) {
             ASSERT_TRUE(rig.win.click(zxid::Catalogue, 1));
             dlg.command(zxid::Catalogue, lbn::SelChange);
             dlg.command(zxid::EraseSel, 0);
         }},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        const std::string img = tmp.file("vand.dsk");
        Bytes bytes = test::vandImage(10 + 2 + 1, 10);
        test::putSlot(bytes, 0, 0, test::vandSlot(3, "GAME", 700, 32768, 0, 10, 2));
        test::putSlot(bytes, 0, 1, test::vandSlot(3, "tail", 20, 40000, 0, 12, 1));
        writeFile(img, bytes);
        test::Rig rig;
        rig.st.diskSource = FromImage;
        rig.st.imageKind = KindRaw;
        rig.st.imagePath = img;
        rig.st.diskSystem = Vand;
        rig.st.vandLayout = 2;
        rig.st.geometry = vandGeometry(2);
        ZxTransferDialog dlg(rig.app, rig.win);
        dlg.init();
        const Lines listed = rig.win.lists[zxid::Catalogue];
        ASSERT_EQ(listed, (Lines{"GAME             C 32768,700", "tail             C 40000,20"}));
        takeTempNames(tmp);
        c.write(rig, dlg, tmp);
        EXPECT_TRUE(readFile(img) == bytes) << c.what;
        EXPECT_EQ(rig.win.texts[zxid::Trinfo], "Write error.") << c.what;
        EXPECT_EQ(rig.win.lists[zxid::Catalogue], listed) << c.what;
        EXPECT_FALSE(fs::exists(tmp.file("~df1000.tmp"))) << c.what;
    }
}

}  // namespace
}  // namespace df
