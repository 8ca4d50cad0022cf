// The FAT12 volume model against mtools and dosfstools: volumes that mformat,
// mmd and mcopy made are walked and read back as mcopy reads them, raw and
// as MSA; files the model writes are read back by mcopy and checked by
// fsck.fat. Missing tools fail the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/imaging/identify.h"
#include "disk/disk_access.h"
#include "filesystems/fat12/fat12_volume.h"
#include "images/msa.h"
#include "support/disks.h"
#include "support/fakes.h"

namespace df {
namespace {

using test::Bytes;
using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

using test::quote;

int mt(const std::string& cmd) { return test::run("MTOOLS_SKIP_CHECK=1 " + cmd + " >/dev/null 2>&1"); }

void needTools() {
    for (const char* t : {"mformat", "mmd", "mcopy", "mdel", "mtype", "fsck.fat"})
        ASSERT_TRUE(test::haveTool(t)) << t << " is missing (Debian packages mtools, dosfstools)";
}

// What a walk finds: files by path with their bytes, folders, volume labels.
struct Tree {
    std::map<std::string, Bytes> files;
    std::set<std::string> dirs;
    std::vector<std::string> labels;
};

std::string trimmed(const std::uint8_t* p, std::size_t n) {
    std::string s(reinterpret_cast<const char*>(p), n);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string entryName(std::span<const std::uint8_t> e) {
    const std::string name = trimmed(e.data(), 8), ext = trimmed(e.data() + 8, 3);
    return ext.empty() ? name : name + "." + ext;
}

// Walks the loaded directory and every folder below it.
void walk(Fat12Volume& vol, const std::string& prefix, int depth, Tree& t) {
    ASSERT_LE(depth, kMaxDepth);
    // The entries are copied first: loading a folder replaces the buffer.
    const Bytes dir(vol.dir().begin(), vol.dir().begin() + vol.dirBytes());
    for (std::size_t o = 0; o + 32 <= dir.size(); o += 32) {
        const std::span<const std::uint8_t> e(dir.data() + o, 32);
        if (e[0] == 0x00) break;
        if (e[0] == 0xE5 || e[0] == '.') continue;
        const std::string path = prefix + entryName(e);
        if (entryIsDir(e)) {
            t.dirs.insert(path);
            ASSERT_TRUE(vol.loadSubdir(entryStartCluster(e))) << path;
            walk(vol, path + "/", depth + 1, t);
        } else if (entryIsLabel(e)) {
            t.labels.push_back(trimmed(e.data(), 11));
        } else {
            const std::uint32_t size = entrySize(e);
            ASSERT_TRUE(vol.readChainData(entryStartCluster(e), size)) << path;
            t.files[path] = Bytes(vol.fileBuffer().begin(), vol.fileBuffer().begin() + size);
        }
    }
}

Tree walkVolume(DiskAccess& disk) {
    Tree t;
    BootSector boot{};
    EXPECT_TRUE(disk.read(0, 1, boot.data()));
    Fat12Volume vol(disk);
    EXPECT_TRUE(vol.mount(bootSectorInfo(boot)));
    walk(vol, "", 0, t);
    return t;
}

// A folder on the PC as a tree (no labels).
Tree folderTree(const std::string& root) {
    Tree t;
    for (const auto& p : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(p.path(), root).generic_string();
        if (p.is_directory())
            t.dirs.insert(rel);
        else
            t.files[rel] = readFile(p.path().string());
    }
    return t;
}

// Everything on the volume, as mcopy copies it out.
Tree mcopyOut(const TempDir& tmp, const std::string& img, const std::string& name) {
    const std::string out = tmp.file(name);
    fs::create_directories(out);
    EXPECT_EQ(mt("mcopy -s -n -i " + quote(img) + " '::*' " + quote(out)), 0);
    return folderTree(out);
}

void expectSame(const Tree& got, const Tree& want, const std::string& what) {
    EXPECT_EQ(got.dirs, want.dirs) << what;
    ASSERT_EQ(got.files.size(), want.files.size()) << what;
    for (const auto& [path, bytes] : want.files) {
        const auto it = got.files.find(path);
        ASSERT_NE(it, got.files.end()) << what << ": " << path;
        EXPECT_EQ(it->second.size(), bytes.size()) << what << ": " << path;
        EXPECT_TRUE(it->second == bytes) << what << ": " << path;
    }
}

struct Format {
    const char* name;
    const char* args;  // mformat's geometry arguments
    Geometry g;
};

const Format kFormats[] = {
    {"PC 720K", "-f 720", {9, 80, 2}},
    {"PC 1.44M", "-f 1440", {18, 80, 2}},
    {"Atari 720K", "-a -f 720", {9, 80, 2}},
    {"Atari 360K", "-a -t 80 -h 1 -s 9", {9, 80, 1}},
};

// Puts `t`'s folders and files on `img`, creating the source files under `src`.
void putTree(const std::string& img, const std::string& src, const Tree& t) {
    for (const std::string& d : t.dirs) {  // a set: parents come first
        fs::create_directories(src + "/" + d);
        EXPECT_EQ(mt("mmd -i " + quote(img) + " " + quote("::" + d)), 0) << d;
    }
    for (const auto& [path, bytes] : t.files) {
        writeFile(src + "/" + path, bytes);
        const std::string parent = fs::path(path).parent_path().generic_string();
        EXPECT_EQ(mt("mcopy -i " + quote(img) + " " + quote(src + "/" + path) + " " + quote("::" + parent + "/")), 0)
            << path;
    }
}

// A volume made by mtools: a label, nested folders (the deepest 6 levels
// down), files of many sizes (0 bytes included), a folder of 40 files that
// takes several clusters, and a file fragmented around a deleted one.
struct Made {
    std::string img;
    Tree tree;
};

Made makeVolume(const TempDir& tmp, const Format& f, const std::string& tag) {
    Made m;
    m.img = tmp.file(tag + ".img");
    EXPECT_EQ(mt(std::string("mformat -C -i ") + quote(m.img) + " " + f.args + " -v DFERRY ::"), 0) << f.name;
    Tree& t = m.tree;
    t.dirs = {"DIR1", "DIR1/SUB", "DIR1/SUB/DEEP", "DIR1/SUB/DEEP/D4", "DIR1/SUB/DEEP/D4/D5",
              "DIR1/SUB/DEEP/D4/D5/D6", "EMPTYDIR", "MANY"};
    const std::pair<const char*, std::size_t> files[] = {
        {"ZERO.TXT", 0},          {"ONE.BIN", 1},           {"S511.BIN", 511},     {"S512.BIN", 512},
        {"S513.BIN", 513},        {"S1025.DAT", 1025},      {"DIR1/F5000", 5000},  {"DIR1/SUB/ZERO", 0},
        {"DIR1/SUB/B70000.BIN", 70000}, {"DIR1/SUB/DEEP/D4/D5/D6/LEAF.TXT", 777},
    };
    std::uint32_t seed = 1;
    for (auto [path, size] : files) t.files[path] = test::randomBytes(size, seed++);
    for (int i = 0; i < 40; ++i) t.files["MANY/F" + std::to_string(i) + ".X"] = test::randomBytes(100 + 37 * i, seed++);
    const std::string src = tmp.file(tag + "-src");
    putTree(m.img, src, t);

    // A hole in the middle of the data: FRAG.BIN goes into it and beyond.
    const Bytes hole = test::randomBytes(2500, 900), after = test::randomBytes(3000, 901);
    writeFile(src + "/HOLE.BIN", hole);
    writeFile(src + "/AFTER.BIN", after);
    EXPECT_EQ(mt("mcopy -i " + quote(m.img) + " " + quote(src + "/HOLE.BIN") + " " + quote(src + "/AFTER.BIN") + " ::"), 0);
    EXPECT_EQ(mt("mdel -i " + quote(m.img) + " ::HOLE.BIN"), 0);
    t.files["AFTER.BIN"] = after;
    t.files["FRAG.BIN"] = test::randomBytes(9000, 902);
    writeFile(src + "/FRAG.BIN", t.files["FRAG.BIN"]);
    EXPECT_EQ(mt("mcopy -i " + quote(m.img) + " " + quote(src + "/FRAG.BIN") + " ::"), 0);
    return m;
}

// FRAG.BIN's clusters are not all adjacent (the fixture is what it claims).
bool fragmented(const Bytes& img, const std::string& name11) {
    MemoryDisk disk(img);
    BootSector boot{};
    std::copy_n(img.begin(), 512, boot.begin());
    Fat12Volume vol(disk);
    if (!vol.mount(bootSectorInfo(boot))) return false;
    const auto slot = vol.findEntryByName([&] {
        PackedName n{};
        std::copy_n(name11.begin(), 11, n.begin());
        return n;
    }());
    if (!slot) return false;
    for (unsigned c = entryStartCluster(vol.dir().subspan(*slot, 32)); vol.fatEntry(c) <= 0xFF0; c = vol.fatEntry(c))
        if (vol.fatEntry(c) != c + 1) return true;
    return false;
}

TEST(Fat12Peer, ReadsWhatMtoolsWrote) {
    ASSERT_NO_FATAL_FAILURE(needTools());
    TempDir tmp;
    int n = 0;
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        const std::string tag = "v" + std::to_string(n++);
        const Made m = makeVolume(tmp, f, tag);
        const Bytes img = readFile(m.img);
        ASSERT_EQ(img.size(), static_cast<std::size_t>(f.g.spt * f.g.cyls * f.g.sides) * 512);
        ASSERT_TRUE(fragmented(img, "FRAG    BIN"));

        const Tree mtools = mcopyOut(tmp, m.img, tag + "-out");
        expectSame(mtools, m.tree, "mcopy against the files put in");

        MemoryDisk mem(img);
        const Tree raw = walkVolume(mem);
        expectSame(raw, mtools, "raw image");
        EXPECT_EQ(raw.labels, std::vector<std::string>{"DFERRY"});

        for (bool compress : {false, true}) {
            const auto msa = msaFromRaw(img, f.g, compress);
            ASSERT_TRUE(msa.has_value());
            const std::string path = tmp.file(tag + (compress ? "-c.msa" : "-r.msa"));
            writeFile(path, *msa);
            MsaImageDisk msaDisk(path, f.g.spt);
            const Tree t = walkVolume(msaDisk);
            expectSame(t, mtools, compress ? "compressed MSA" : "raw MSA");
            EXPECT_EQ(t.labels, raw.labels);
        }
    }
}

// Adds a file to the loaded directory as the browser does: slot, chain,
// directory part; the FATs are written by the caller.
void addFile(Fat12Volume& vol, const std::string& name11, const Bytes& data) {
    const std::size_t clusterBytes = vol.layout().sectorsPerCluster * 512u;
    ASSERT_GE(vol.countFreeClusters(), std::max<std::size_t>(1, (data.size() + clusterBytes - 1) / clusterBytes));
    ASSERT_FALSE(vol.findEntryByName([&] {
        PackedName n{};
        std::copy_n(name11.begin(), 11, n.begin());
        return n;
    }()));
    const auto slot = vol.findFreeEntry();
    ASSERT_TRUE(slot.has_value());
    const auto first = vol.firstFreeCluster();
    ASSERT_TRUE(first.has_value());
    const std::span<std::uint8_t> e = vol.dir().subspan(*slot, 32);
    std::fill(e.begin(), e.end(), 0);
    std::copy_n(name11.begin(), 11, e.begin());
    e[11] = 0x20;
    const std::uint16_t time = 12 << 11 | 34 << 5 | 28, date = (2024 - 1980) << 9 | 5 << 5 | 6;
    e[22] = time & 0xFF, e[23] = time >> 8, e[24] = date & 0xFF, e[25] = date >> 8;
    e[26] = *first & 0xFF, e[27] = static_cast<std::uint8_t>(*first >> 8);
    e[28] = data.size() & 0xFF, e[29] = (data.size() >> 8) & 0xFF, e[30] = (data.size() >> 16) & 0xFF;
    std::copy(data.begin(), data.end(), vol.fileBuffer(data.size()).begin());
    EXPECT_EQ(vol.writeChainData(static_cast<std::uint32_t>(data.size())), first);
    EXPECT_TRUE(vol.writeDirChunk(*slot));
}

// What fsck.fat -n prints about an image, and whether it found it clean.
struct Fsck {
    bool clean;
    std::string text;
    long lines() const { return std::count(text.begin(), text.end(), '\n'); }
};
Fsck fsck(const std::string& img, const std::string& log) {
    const int rc = test::run("fsck.fat -n " + quote(img) + " > " + quote(log) + " 2>&1");
    const Bytes text = readFile(log);
    return {rc == 0, std::string(text.begin(), text.end())};
}

TEST(Fat12Peer, WritesWhatMtoolsAndFsckAccept) {
    ASSERT_NO_FATAL_FAILURE(needTools());
    TempDir tmp;
    int n = 0;
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        const std::string tag = "w" + std::to_string(n++);
        Made m = makeVolume(tmp, f, tag);
        // Room in the hole FRAG.BIN left: delete it so new files fragment too.
        ASSERT_EQ(mt("mdel -i " + quote(m.img) + " ::FRAG.BIN"), 0);
        m.tree.files.erase("FRAG.BIN");

        MemoryDisk disk(readFile(m.img));
        BootSector boot{};
        std::copy_n(disk.bytes().begin(), 512, boot.begin());
        Fat12Volume vol(disk);
        ASSERT_TRUE(vol.mount(bootSectorInfo(boot)));
        const std::vector<std::pair<std::string, Bytes>> rootFiles = {
            {"NEW1    BIN", test::randomBytes(30000, 1001)},
            {"NEW2    TXT", test::randomBytes(1, 1002)},
        };
        for (const auto& [name, data] : rootFiles) addFile(vol, name, data);
        m.tree.files["NEW1.BIN"] = rootFiles[0].second;
        m.tree.files["NEW2.TXT"] = rootFiles[1].second;
        // MANY holds 42 slots: the new one lies past its first cluster at SPC 2.
        const auto many = vol.findEntryByName({'M', 'A', 'N', 'Y', ' ', ' ', ' ', ' ', ' ', ' ', ' '});
        ASSERT_TRUE(many.has_value());
        ASSERT_TRUE(vol.loadSubdir(entryStartCluster(vol.dir().subspan(*many, 32))));
        ASSERT_GE(vol.current().chunkSectors.size(), 2u);
        const Bytes inMany = test::randomBytes(4097, 1003);
        addFile(vol, "INMANY  DAT", inMany);
        m.tree.files["MANY/INMANY.DAT"] = inMany;
        ASSERT_TRUE(vol.writeFats());

        const std::string out = tmp.file(tag + "-new.img");
        writeFile(out, disk.bytes());
        expectSame(mcopyOut(tmp, out, tag + "-out"), m.tree, "mcopy after the writes");
        const std::string typed = tmp.file(tag + "-typed");
        ASSERT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mtype -i " + quote(out) + " ::NEW1.BIN > " + quote(typed)), 0);
        EXPECT_TRUE(readFile(typed) == rootFiles[0].second);
        // A clean check prints its version and the summary line only.
        const Fsck clean = fsck(out, tmp.file(tag + "-fsck.txt"));
        EXPECT_TRUE(clean.clean) << clean.text;
        EXPECT_EQ(clean.lines(), 2) << clean.text;

        // A file of 0 bytes still takes one cluster: mcopy reads it empty,
        // and fsck.fat reports that one cluster and nothing else.
        ASSERT_TRUE(vol.loadRootDir());
        addFile(vol, "NEWZERO    ", {});
        ASSERT_TRUE(vol.writeFats());
        m.tree.files["NEWZERO"] = {};
        writeFile(out, disk.bytes());
        expectSame(mcopyOut(tmp, out, tag + "-out0"), m.tree, "mcopy after the empty file");
        const Fsck zero = fsck(out, tmp.file(tag + "-fsck0.txt"));
        EXPECT_EQ(zero.lines(), 7) << zero.text;
        EXPECT_NE(zero.text.find("/NEWZERO\n  File size is 0 bytes, cluster chain length is > 0 bytes.\n"),
                  std::string::npos)
            << zero.text;
    }
}

}  // namespace
}  // namespace df
