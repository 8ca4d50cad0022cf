// Writes that stop part way: a put, a mkdir and a removal replayed onto a
// FAT12 volume (made by mformat, mmd and mcopy as the test runs) through a
// disk that takes only its first N writes, for every N from none to all.
// After each N, fsck.fat -n may find at most clusters no entry names (and
// FAT 1 ahead of FAT 2), and mdir and mtype read every file listed as it
// was put. The same for a Vand side, read back with the Vand model.
// Missing tools fail the tests.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <climits>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commands/transfer/fat_add.h"
#include "disk/boot_sector.h"
#include "disk/disk_access.h"
#include "filesystems/fat12/fat12_dir.h"
#include "filesystems/fat12/fat12_file_system.h"
#include "filesystems/fat12/fat12_volume.h"
#include "filesystems/vand/vand_catalogue.h"
#include "filesystems/vand/vand_file_system.h"
#include "support/disks.h"
#include "support/fakes.h"

namespace df {
namespace {

using test::Bytes;
using test::quote;
using test::readFile;
using test::TempDir;
using test::writeFile;
using Files = std::map<std::string, Bytes>;  // path -> bytes; a folder ends in "/"

// A memory disk that takes only its first `limit` write calls, as a disk
// whose writing stopped there (the power gone, the program killed): the
// later ones change nothing. They still answer true, as a write does that
// the program saw succeed just before the end.
class StoppingDisk : public MemoryDisk {
public:
    using MemoryDisk::MemoryDisk;
    int limit = INT_MAX;
    int writes = 0;
    bool write(int first, int count, const std::uint8_t* buffer) override {
        return ++writes > limit || MemoryDisk::write(first, count, buffer);
    }
    bool writeMgt(int first, int count, const std::uint8_t* buffer) override {
        return ++writes > limit || MemoryDisk::writeMgt(first, count, buffer);
    }
};

int mtools(const std::string& cmd) { return test::run("MTOOLS_SKIP_CHECK=1 " + cmd + " >/dev/null 2>&1"); }

void needTools() {
    for (const char* t : {"mformat", "mcopy", "mmd", "mdir", "mtype", "fsck.fat"})
        ASSERT_TRUE(test::haveTool(t)) << t << " is missing (Debian packages mtools, dosfstools)";
}

std::string textOf(const std::string& path) {
    const Bytes b = readFile(path);
    return {b.begin(), b.end()};
}

// ---- FAT12 ------------------------------------------------------------------

const Bytes kOld = test::randomBytes(1500, 1);
const Bytes kA = test::randomBytes(3000, 2);
const Bytes kB = test::randomBytes(5000, 3);

// A 720K volume: OLD.TXT (1500 bytes) in the root, FULL holding F01..F30
// (empty), which fills its one cluster. Made by mtools.
Bytes baseVolume(const TempDir& tmp) {
    const std::string img = tmp.file("base.img");
    EXPECT_EQ(mtools("mformat -C -i " + quote(img) + " -f 720 ::"), 0);
    writeFile(tmp.file("OLD.TXT"), kOld);
    EXPECT_EQ(mtools("mcopy -i " + quote(img) + " " + quote(tmp.file("OLD.TXT")) + " ::"), 0);
    EXPECT_EQ(mtools("mmd -i " + quote(img) + " ::FULL"), 0);
    std::string empties;
    for (int i = 1; i <= 30; ++i) {
        const std::string name = tmp.file((i < 10 ? "F0" : "F") + std::to_string(i));
        writeFile(name, {});
        empties += " " + quote(name);
    }
    EXPECT_EQ(mtools("mcopy -i " + quote(img) + empties + " ::FULL"), 0);
    return readFile(img);
}

Files baseFiles() {
    Files f{{"OLD.TXT", kOld}, {"FULL/", {}}};
    for (int i = 1; i <= 30; ++i) f[std::string("FULL/") + (i < 10 ? "F0" : "F") + std::to_string(i)] = {};
    return f;
}

bool mountOn(Fat12Volume& vol, const Bytes& image) {
    BootSector boot{};
    std::copy_n(image.begin(), boot.size(), boot.begin());
    return vol.mount(bootSectorInfo(boot));
}

// What fsck.fat -n may say of a volume whose writes stopped: its version,
// unused clusters reclaimed, FAT 1 taken over a FAT 2 it is ahead of, that
// it changed nothing, and its summary. Anything else is damage.
bool onlyLostClusters(const std::string& report) {
    static const std::regex allowed(
        "fsck\\.fat [0-9.]+ \\(.*\\)|Reclaimed [0-9]+ unused clusters? \\([0-9]+ bytes\\)\\.|"
        "FATs differ but appear to be intact\\.|  Using first FAT\\.|Leaving filesystem unchanged\\.|"
        ".*: [0-9]+ files, [0-9]+/[0-9]+ clusters|");
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
        if (!std::regex_match(line, allowed)) return false;
    return true;
}

// The paths mdir lists, every folder of the volume walked ("." and ".."
// left out), or nothing when mdir fails.
std::optional<std::vector<std::string>> mdirPaths(const std::string& img, const std::string& out) {
    if (test::run("TZ=UTC LC_ALL=C MTOOLS_SKIP_CHECK=1 mdir -/ -b -i " + quote(img) + " :: > " + quote(out) + " 2>&1"))
        return std::nullopt;
    std::vector<std::string> paths;
    std::istringstream in(textOf(out));
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("::/")) line = line.substr(3);
        const std::string name = line.substr(line.find_last_of('/', line.size() - 2) + 1);
        if (name != "./" && name != "../" && name != "." && name != "..") paths.push_back(line);
    }
    return paths;
}

// The volume after `stop` writes: fsck.fat finds nothing worse than lost
// clusters, and every path mdir lists is one of `known` with its bytes.
void checkStopped(const TempDir& tmp, const Bytes& image, const Files& known, int stop) {
    SCOPED_TRACE("after " + std::to_string(stop) + " writes");
    const std::string img = tmp.file("stopped.img");
    writeFile(img, image);
    const int status = test::run("fsck.fat -n " + quote(img) + " > " + quote(img + ".fsck") + " 2>&1");
    const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string report = textOf(img + ".fsck");
    EXPECT_TRUE(rc == 0 || (rc == 1 && onlyLostClusters(report))) << "fsck.fat -n exit " << rc << ":\n" << report;
    const auto paths = mdirPaths(img, img + ".dir");
    ASSERT_TRUE(paths.has_value()) << textOf(img + ".dir");
    for (const std::string& p : *paths) {
        const auto file = known.find(p);
        ASSERT_NE(file, known.end()) << "mdir lists " << p;
        if (p.ends_with("/") || file->second.empty()) continue;
        const std::string typed = img + ".typed";
        EXPECT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mtype -i " + quote(img) + " " + quote("::/" + p) + " > " + quote(typed)), 0);
        EXPECT_TRUE(readFile(typed) == file->second) << p;
    }
}

// The paths of `f`, in order.
std::vector<std::string> keysOf(const Files& f) {
    std::vector<std::string> k;
    for (const auto& [path, bytes] : f) k.push_back(path);
    return k;
}

struct FatCase {
    const char* what;
    std::function<void(Fat12Volume&, const TempDir&)> run;
    Files added;                        // what the whole run adds
    std::vector<std::string> removed;   // what it removes
    int writes;                         // write calls of the whole run
};

void putFiles(Fat12Volume& vol, const TempDir& tmp, const std::vector<std::string>& folder, const Files& pc) {
    ASSERT_FALSE(enterFolders(vol, folder).has_value());
    std::vector<PcFileToAdd> files;
    for (const auto& [name, bytes] : pc) {
        writeFile(tmp.file(name), bytes);
        files.push_back({tmp.file(name), name});
    }
    AddFilesOptions o;
    o.now = [] { return SystemTime{2020, 1, 2, 3, 4, 5, 0}; };
    o.goOnAfterRefusal = true;
    o.fullFolder = FullFolder::Grow;
    o.naming = FatNaming::Short;
    for (const FileResult& r : addFiles(vol, files, o, {})) EXPECT_EQ(r.status, FileStatus::Done) << r.path;
}

void makeFolder(Fat12Volume& vol, const std::vector<std::string>& folder, const std::string& name) {
    ASSERT_FALSE(enterFolders(vol, folder).has_value());
    const auto made = makeFolderNamed(vol, name, FatNaming::Short, [] { return SystemTime{2020, 1, 2, 3, 4, 5, 0}; },
                                      {}, {}, FullFolder::Grow);
    EXPECT_EQ(made.front().status, FileStatus::Done);
}

TEST(WriteOrderPeer, FatVolumeStoppedAfterAnyWrite) {
    ASSERT_NO_FATAL_FAILURE(needTools());
    TempDir tmp;
    const Bytes base = baseVolume(tmp);
    // The write calls, counted by hand: a file is its clusters (one run
    // here), FAT 1, FAT 2 and its directory part; a folder its 8 clusters
    // (16 sectors at 2 a cluster) one by one, FAT 1, FAT 2 and its entry; a
    // folder that grows first zeroes its new cluster; a removal is the
    // entry, FAT 1 and FAT 2.
    const FatCase cases[] = {
        {"put into the root",
         [](Fat12Volume& v, const TempDir& t) { putFiles(v, t, {}, {{"A.BIN", kA}, {"B.BIN", kB}}); },
         {{"A.BIN", kA}, {"B.BIN", kB}}, {}, 8},
        {"put into a full folder, which grows",
         [](Fat12Volume& v, const TempDir& t) { putFiles(v, t, {"FULL"}, {{"A.BIN", kA}}); },
         {{"FULL/A.BIN", kA}}, {}, 5},
        {"mkdir in the root", [](Fat12Volume& v, const TempDir&) { makeFolder(v, {}, "NEWDIR"); },
         {{"NEWDIR/", {}}}, {}, 11},
        {"mkdir in a full folder, which grows", [](Fat12Volume& v, const TempDir&) { makeFolder(v, {"FULL"}, "SUB"); },
         {{"FULL/SUB/", {}}}, {}, 12},
        {"remove",
         [](Fat12Volume& v, const TempDir&) {
             Fat12FileSystem fs(v);
             EXPECT_TRUE(fs.remove("OLD.TXT").ok());
         },
         {}, {"OLD.TXT"}, 3},
    };
    for (const FatCase& c : cases) {
        SCOPED_TRACE(c.what);
        Files known = baseFiles();
        known.insert(c.added.begin(), c.added.end());
        Files after = known;
        for (const std::string& r : c.removed) after.erase(r);
        for (int stop = 0; stop <= c.writes; ++stop) {
            StoppingDisk disk(base);
            disk.limit = stop;
            Fat12Volume vol(disk);
            ASSERT_TRUE(mountOn(vol, base));
            c.run(vol, tmp);
            ASSERT_EQ(disk.writes, c.writes);
            ASSERT_NO_FATAL_FAILURE(checkStopped(tmp, disk.bytes(), known, stop));
            if (stop != 0 && stop != c.writes) continue;
            // Nothing written: the volume as mtools made it; all: every change.
            const auto paths = mdirPaths(tmp.file("stopped.img"), tmp.file("ends.dir"));
            ASSERT_TRUE(paths.has_value());
            std::vector<std::string> sorted = *paths;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, keysOf(stop == 0 ? baseFiles() : after)) << stop;
        }
    }
}

// ---- Vand -------------------------------------------------------------------

// An empty Vand side A: its header names sector 10 free, the catalogue zero.
Bytes emptyVandDisk() {
    Bytes img(80 * 2 * 10 * 512, 0);
    test::putSector(img, 0, test::vandHeaderSector(10));
    return img;
}

// The side after `stop` writes, read back with the Vand model: every file
// listed is one of `known` with its bytes, and the next free sector lies
// past every listed file, so that no later file can land on one.
void checkVandStopped(const Bytes& image, const Files& known, int stop) {
    SCOPED_TRACE("after " + std::to_string(stop) + " writes");
    MemoryDisk disk(image);
    VandCatalogue cat;
    ASSERT_TRUE(cat.load(disk, 0));
    VandFileSystem fs(disk, 0, cat);
    const auto listed = fs.list("");
    ASSERT_TRUE(listed.ok());
    for (const FsEntry& e : listed.value) {
        const auto file = known.find(e.name);
        ASSERT_NE(file, known.end()) << "listed: " << e.name;
        const auto read = fs.readFile(e.name);
        ASSERT_TRUE(read.ok()) << e.name;
        EXPECT_TRUE(read.value == file->second) << e.name;
    }
    for (const VandEntry& e : cat.entries()) EXPECT_GE(cat.nextFreeSector(), e.firstSector + e.sectorCount);
}

TEST(WriteOrderPeer, VandSideStoppedAfterAnyWrite) {
    const Bytes code1 = test::randomBytes(2000, 4), code2 = test::randomBytes(700, 5);
    // Each file: its data, the header, its catalogue sector; an erase: the
    // catalogue sector, then the header.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> put;
        std::string erase;
        Files after;
        int writes;
    };
    const Case cases[] = {
        {"two files", {{"ONE", code1}, {"TWO", code2}}, "", {{"ONE", code1}, {"TWO", code2}}, 6},
        {"two files, the last erased", {{"ONE", code1}, {"TWO", code2}}, "TWO", {{"ONE", code1}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Files known{{"ONE", code1}, {"TWO", code2}};
        for (int stop = 0; stop <= c.writes; ++stop) {
            StoppingDisk disk(emptyVandDisk());
            disk.limit = stop;
            VandCatalogue cat;
            ASSERT_TRUE(cat.load(disk, 0));
            VandFileSystem fs(disk, 0, cat);
            for (const auto& [name, bytes] : c.put) EXPECT_TRUE(fs.writeFile(name, bytes, {}).ok()) << name;
            if (!c.erase.empty()) {
                EXPECT_TRUE(fs.remove(c.erase).ok());
            }
            ASSERT_EQ(disk.writes, c.writes);
            ASSERT_NO_FATAL_FAILURE(checkVandStopped(disk.bytes(), known, stop));
            if (stop != c.writes) continue;
            MemoryDisk end(disk.bytes());
            VandCatalogue endCat;
            ASSERT_TRUE(endCat.load(end, 0));
            VandFileSystem endFs(end, 0, endCat);
            std::vector<std::string> names;
            for (const FsEntry& e : endFs.list("").value) names.push_back(e.name);
            EXPECT_EQ(names, keysOf(c.after));
        }
    }
}

}  // namespace
}  // namespace df
