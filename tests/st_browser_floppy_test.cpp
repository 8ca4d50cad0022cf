// The ST browser on the virtual floppy and on images of it: what Extract
// costs in driver commands, and that the floppy, the raw image and the MSA
// image give the files mcopy gives, byte for byte. The costs are worked out
// here from the image bytes with a small FAT12 reader of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/imaging/identify.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "support/fat12_fixture.h"
#include "ui/st_browser/st_browser.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::readFile;
using test::TempDir;
using test::writeFile;

using test::quote;
int mt(const std::string& cmd) { return test::run("MTOOLS_SKIP_CHECK=1 " + cmd + " >/dev/null 2>&1"); }

// ---- the test's own FAT12 reader ---------------------------------------------

unsigned le16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
unsigned be16(const Bytes& b, std::size_t at) { return b[at] << 8 | b[at + 1]; }

struct Bpb {
    unsigned spc, reserved, fats, spf, rootSectors, total, spt, heads;
    unsigned rootStart() const { return reserved + fats * spf; }
    unsigned dataStart() const { return rootStart() + rootSectors; }
    unsigned sectorOf(unsigned cluster) const { return dataStart() + (cluster - 2) * spc; }
};

Bpb bpbOf(const Bytes& img) {
    return {img[13],          le16(img, 14), img[16],       le16(img, 22), le16(img, 17) * 32 / 512,
            le16(img, 19),    le16(img, 24), le16(img, 26)};
}

// Entry c of FAT copy 1.
unsigned fatAt(const Bytes& img, const Bpb& b, unsigned c) {
    const std::size_t at = b.reserved * 512 + c + c / 2;
    const unsigned word = le16(img, at);
    return c & 1 ? word >> 4 : word & 0xFFF;
}

// The first `n` clusters of the chain from `start`.
std::vector<unsigned> chainOf(const Bytes& img, const Bpb& b, unsigned start, std::size_t n) {
    std::vector<unsigned> v;
    for (unsigned c = start; v.size() < n && c >= 2 && c < 0xFF0; c = fatAt(img, b, c)) v.push_back(c);
    return v;
}
std::vector<unsigned> wholeChain(const Bytes& img, const Bpb& b, unsigned start) {
    return chainOf(img, b, start, 4096);
}

// Driver commands for sectors [first, first + count): one per track touched.
int tracksTouched(const Bpb& b, unsigned first, unsigned count) {
    return static_cast<int>((first + count - 1) / b.spt - first / b.spt + 1);
}

// Runs of adjacent clusters, each split at track ends.
int runCommands(const Bpb& b, const std::vector<unsigned>& clusters) {
    int n = 0;
    for (std::size_t i = 0; i < clusters.size();) {
        std::size_t j = i + 1;
        while (j < clusters.size() && clusters[j] == clusters[j - 1] + 1) ++j;
        n += tracksTouched(b, b.sectorOf(clusters[i]), static_cast<unsigned>(j - i) * b.spc);
        i = j;
    }
    return n;
}

struct Slot {
    std::string name;  // 8.3 as the PC shows it
    std::uint8_t attr;
    unsigned cluster;
    std::uint32_t size;
};

std::vector<Slot> slotsOf(const Bytes& dir) {
    std::vector<Slot> v;
    for (std::size_t o = 0; o + 32 <= dir.size(); o += 32) {
        if (dir[o] == 0) break;
        if (dir[o] == 0xE5 || dir[o] == '.') continue;
        std::string base(dir.begin() + o, dir.begin() + o + 8), ext(dir.begin() + o + 8, dir.begin() + o + 11);
        base.erase(base.find_last_not_of(' ') + 1);
        ext.erase(ext.find_last_not_of(' ') + 1);
        v.push_back({ext.empty() ? base : base + "." + ext, dir[o + 11], le16(dir, o + 26),
                     static_cast<std::uint32_t>(dir[o + 28] | dir[o + 29] << 8 | dir[o + 30] << 16)});
    }
    return v;
}

Bytes clusterBytes(const Bytes& img, const Bpb& b, const std::vector<unsigned>& clusters) {
    Bytes out;
    for (unsigned c : clusters) {
        const std::size_t at = b.sectorOf(c) * 512u;
        out.insert(out.end(), img.begin() + at, img.begin() + at + b.spc * 512);
    }
    return out;
}

// The least an extraction of everything in the root can cost: every file's
// runs; every folder loaded once and its parent loaded again after it.
struct Cost {
    int files = 0, dirs = 0;
    bool fragmented = false;  // some file's clusters are not all adjacent
};

void walkCost(const Bytes& img, const Bpb& b, const Bytes& dir, int parentLoad, Cost& cost) {
    for (const Slot& s : slotsOf(dir)) {
        if (s.attr & 0x10) {
            const std::vector<unsigned> chain = wholeChain(img, b, s.cluster);
            cost.dirs += runCommands(b, chain) + parentLoad;
            walkCost(img, b, clusterBytes(img, b, chain), runCommands(b, chain), cost);
        } else if (!(s.attr & 0x08) && s.size > 0) {
            const auto chain = chainOf(img, b, s.cluster, (s.size + b.spc * 512 - 1) / (b.spc * 512));
            cost.files += runCommands(b, chain);
            for (std::size_t i = 1; i < chain.size(); ++i) cost.fragmented |= chain[i] != chain[i - 1] + 1;
        }
    }
}

Cost extractionCost(const Bytes& img) {
    const Bpb b = bpbOf(img);
    const Bytes root(img.begin() + b.rootStart() * 512, img.begin() + b.dataStart() * 512);
    Cost c;
    walkCost(img, b, root, tracksTouched(b, b.rootStart(), b.rootSectors), c);
    return c;
}

// ---- driver records ------------------------------------------------------------

// The logical sectors [first, end) that a READ_DATA line of the trace names.
struct ReadRecord {
    unsigned first, end;
};
std::vector<ReadRecord> readRecords(const std::vector<std::string>& trace, std::size_t from, const Bpb& b) {
    std::vector<ReadRecord> v;
    const std::string tag = "IOCTL_FDCMD_READ_DATA ";
    for (std::size_t i = from; i < trace.size(); ++i) {
        if (trace[i].rfind(tag, 0) != 0) continue;
        std::istringstream in(trace[i].substr(tag.size()));
        unsigned f[9];
        for (unsigned& x : f) in >> std::hex >> x;
        // flags, physical head, C, H, R, N, eot, gap, data length
        const unsigned track = f[2] * b.heads + f[1];
        v.push_back({track * b.spt + f[4] - 1, track * b.spt + f[6] - 1});
    }
    return v;
}

int fatReads(const std::vector<ReadRecord>& reads, const Bpb& b) {
    const unsigned from = b.reserved, to = b.reserved + b.fats * b.spf;
    return static_cast<int>(std::count_if(reads.begin(), reads.end(),
                                          [&](const ReadRecord& r) { return r.first < to && r.end > from; }));
}

// ---- the volume and the browser ------------------------------------------------

using Tree = std::map<std::string, Bytes>;  // "DIR/" for a folder

Tree folderTree(const std::string& root) {
    Tree t;
    for (const auto& p : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(p.path(), root).generic_string();
        if (p.is_directory())
            t[rel + "/"] = {};
        else
            t[rel] = readFile(p.path().string());
    }
    return t;
}

// A 720K volume made by mtools: a label, files of several sizes (one empty,
// one over several tracks), FRAG.BIN fragmented around a deleted file, and
// GAMES holding a file and the folder SUB with two files.
struct Volume {
    std::string img;
    Bytes bytes;
    Tree mcopy;  // what `mcopy -s` extracts
};

Volume makeVolume(const TempDir& tmp) {
    Volume v;
    v.img = tmp.file("made.img");
    const std::string src = tmp.file("src");
    fs::create_directories(src + "/GAMES/SUB");
    EXPECT_EQ(mt("mformat -f 720 -C -v FERRY -i " + quote(v.img) + " ::"), 0);
    const auto put = [&](const std::string& path, std::size_t size, std::uint32_t seed) {
        writeFile(src + "/" + path, test::randomBytes(size, seed));
        const std::string parent = fs::path(path).parent_path().generic_string();
        EXPECT_EQ(mt("mcopy -i " + quote(v.img) + " " + quote(src + "/" + path) + " " + quote("::/" + parent)), 0)
            << path;
    };
    put("HELLO.TXT", 14, 1);
    put("HOLE.BIN", 6000, 2);
    EXPECT_EQ(mt("mmd -i " + quote(v.img) + " ::/GAMES ::/GAMES/SUB"), 0);
    put("GAMES/PACMAN.PRG", 3000, 3);
    put("AFTER.BIN", 3000, 4);
    EXPECT_EQ(mt("mdel -i " + quote(v.img) + " ::/HOLE.BIN"), 0);
    put("FRAG.BIN", 15000, 5);
    put("GAMES/SUB/DEEP.DAT", 1500, 6);
    put("GAMES/SUB/ZERO", 0, 7);
    put("BIG.BIN", 40000, 8);
    put("ZERO.TXT", 0, 9);
    v.bytes = readFile(v.img);
    const std::string out = tmp.file("mcopy");
    fs::create_directories(out);
    EXPECT_EQ(mt("mcopy -s -n -i " + quote(v.img) + " '::*' " + quote(out)), 0);
    v.mcopy = folderTree(out);
    return v;
}

BootSectorInfo bootOf(const Bytes& img) {
    BootSector s{};
    std::copy_n(img.begin(), 512, s.begin());
    return bootSectorInfo(s);
}

// The state after Identify floppy found a 720K disk on the virtual drive.
void onFloppy(test::Rig& rig, const Bytes& img) {
    rig.drive.loadStandard(80, 2, 9, img);
    rig.st.diskSource = FromFloppy;
    rig.st.diskSystem = Pc720K;
    rig.st.geometry = {9, 80, 2};
    rig.st.bootInfo = bootOf(img);
}

// The state after an image of `kind` was opened; an MSA image's geometry
// from its header.
void onImage(test::Rig& rig, const std::string& path, ImageKind kind, const Bytes& raw) {
    rig.st.diskSource = FromImage;
    rig.st.imageKind = kind;
    rig.st.imagePath = path;
    rig.st.geometry = {9, 80, 2};
    if (kind == KindMsa) {
        const Bytes f = readFile(path);
        // Big-endian words: sectors per track, sides - 1, first and last track.
        rig.st.geometry = {static_cast<int>(be16(f, 2)), static_cast<int>(be16(f, 8) - be16(f, 6) + 1),
                           static_cast<int>(be16(f, 4) + 1)};
    }
    rig.st.bootInfo = bootOf(raw);
}

// A browser window over the rig's disk.
struct Browser {
    test::FakeWindow w;
    std::unique_ptr<StBrowserDialog> dlg;
    Browser(test::Rig& rig, const std::string& dest) {
        rig.st.extractDir = dest + "/";
        dlg = std::make_unique<StBrowserDialog>(rig.app, w);
        dlg->init();
    }
    void extractAll() {
        w.listSetSelected(stid::List, -1, true);
        EXPECT_EQ(dlg->command(stid::Extract, 0), 1);
    }
};

void expectSameTree(const Tree& got, const Tree& want) {
    std::set<std::string> gotNames, wantNames;
    for (const auto& [k, _] : got) gotNames.insert(k);
    for (const auto& [k, _] : want) wantNames.insert(k);
    ASSERT_EQ(gotNames, wantNames);
    for (const auto& [k, bytes] : want) EXPECT_TRUE(got.at(k) == bytes) << k;
}

TEST(StBrowserFloppy, ExtractReadsTheFatOnceAndFilesInRuns) {
    for (const char* t : {"mformat", "mmd", "mcopy", "mdel"})
        ASSERT_TRUE(test::haveTool(t)) << t << " is missing (Debian package mtools)";
    TempDir tmp;
    const Volume v = makeVolume(tmp);
    ASSERT_EQ(v.bytes.size(), 1440u * 512);
    const Bpb b = bpbOf(v.bytes);
    ASSERT_EQ(b.spt, 9u);
    const Cost cost = extractionCost(v.bytes);
    ASSERT_TRUE(cost.fragmented);  // the fixture is what it claims
    ASSERT_EQ(v.mcopy.size(), 10u);

    test::Rig rig;
    onFloppy(rig, v.bytes);
    const std::string dest = tmp.file("dest");
    fs::create_directories(dest);
    const auto& trace = rig.drive.trace();

    // Window 1: the listing, then Extract of every line.
    Browser one(rig, dest);
    const auto opened = readRecords(trace, 0, b);
    EXPECT_EQ(fatReads(opened, b), 1);
    // That one command reads FAT copy 1 whole.
    const auto fat = std::find_if(opened.begin(), opened.end(), [&](const ReadRecord& r) {
        return r.first < b.reserved + b.fats * b.spf && r.end > b.reserved;
    });
    ASSERT_NE(fat, opened.end());
    EXPECT_EQ(fat->first, b.reserved);
    EXPECT_EQ(fat->end, b.reserved + b.spf);
    EXPECT_EQ(one.w.listCount(stid::List), 7);  // label, 5 files and GAMES
    const std::size_t mark = trace.size();
    rig.drive.resetCounters();
    one.extractAll();
    const auto extraction = readRecords(trace, mark, b);
    EXPECT_EQ(static_cast<int>(extraction.size()), rig.drive.counters().reads);
    EXPECT_EQ(fatReads(extraction, b), 0);
    EXPECT_LE(rig.drive.counters().reads, cost.files + cost.dirs)
        << "files " << cost.files << ", directory loads " << cost.dirs;
    EXPECT_EQ(std::count_if(trace.begin() + static_cast<std::ptrdiff_t>(mark), trace.end(),
                            [](const std::string& l) { return l.find(" err ") != std::string::npos; }),
              0);
    expectSameTree(folderTree(dest), v.mcopy);

    // Window 2: again one FAT read, also through Open Dir and Dir Up.
    const std::size_t second = trace.size();
    Browser two(rig, tmp.file("dest2"));
    const auto& lines = two.w.lists[stid::List];
    const auto games = std::find(lines.begin(), lines.end(), "GAMES   .     DIR");
    ASSERT_NE(games, lines.end());
    ASSERT_TRUE(two.w.click(stid::List, static_cast<int>(games - lines.begin())));
    two.dlg->command(stid::OpenDir, 0);
    EXPECT_EQ(two.w.texts[stid::Path], "/GAMES/");
    two.dlg->command(stid::DirUp, 0);
    EXPECT_EQ(two.w.texts[stid::Path], "ROOT");
    EXPECT_EQ(fatReads(readRecords(trace, second, b), b), 1);
}

// A hand-laid file: the READ_DATA records its extraction sends, worked out
// by hand (cluster c starts at logical sector 14 + 2 (c - 2); 9 sectors a
// track, head 0 before head 1).
TEST(StBrowserFloppy, AFileCostsOneCommandPerRunAndTrack) {
    struct Case {
        std::vector<unsigned> clusters;
        std::uint32_t size;
        std::vector<std::string> reads;  // physical head, C, H, R, N, eot
    };
    const Case cases[] = {
        // 20-25 on cylinder 1 head 0, 30-31 on cylinder 1 head 1.
        {{5, 6, 7, 10}, 3500, {"00 01 00 03 02 09", "01 01 01 04 02 06"}},
        // Only the clusters the size needs.
        {{5, 6, 7, 10}, 2048, {"00 01 00 03 02 07"}},
        // Cluster 8 is sectors 26 and 27: the last of one track, the first of the next.
        {{8}, 1000, {"00 01 00 09 02 0a", "01 01 01 01 02 02"}},
        // Backwards: no two in a row.
        {{10, 7, 6, 5}, 3500, {"01 01 01 04 02 06", "00 01 00 07 02 09", "00 01 00 05 02 07", "00 01 00 03 02 05"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reads.size());
        test::Fat12Image img;
        const Bytes data = test::randomBytes(c.size, 31);
        img.root(0, test::fileSlot("HAND    BIN", c.clusters[0], c.size));
        img.file(c.clusters, data);
        TempDir tmp;
        test::Rig rig;
        onFloppy(rig, img.bytes());
        Browser br(rig, tmp.path());
        ASSERT_EQ(br.w.lists[stid::List], std::vector<std::string>{"HAND    .BIN  " + std::to_string(c.size)});
        const std::size_t mark = rig.drive.trace().size();
        rig.drive.resetCounters();
        br.extractAll();
        std::vector<std::string> reads;
        for (std::size_t i = mark; i < rig.drive.trace().size(); ++i) {
            const std::string& l = rig.drive.trace()[i];
            if (l.rfind("IOCTL_FDCMD_READ_DATA ", 0) == 0) reads.push_back(l);
        }
        std::vector<std::string> want;
        for (const std::string& r : c.reads) want.push_back("IOCTL_FDCMD_READ_DATA 40 " + r + " 0a ff ok");
        EXPECT_EQ(reads, want);
        EXPECT_EQ(rig.drive.counters().reads, static_cast<int>(c.reads.size()));
        EXPECT_EQ(readFile(tmp.file("HAND.BIN")), data);
    }
}

// The same volume as the floppy, as a raw image and as MSA files (stored
// and compressed, by the test's own writer): the same files, byte for byte.
TEST(StBrowserFloppy, FloppyRawAndMsaExtractTheSameFiles) {
    for (const char* t : {"mformat", "mmd", "mcopy", "mdel"})
        ASSERT_TRUE(test::haveTool(t)) << t << " is missing (Debian package mtools)";
    TempDir tmp;
    const Volume v = makeVolume(tmp);
    const Geometry g{9, 80, 2};
    writeFile(tmp.file("disk.msa"), test::msaFile(g, v.bytes, false));
    writeFile(tmp.file("packed.msa"), test::msaFile(g, v.bytes, true));
    ASSERT_LT(readFile(tmp.file("packed.msa")).size(), v.bytes.size() / 2);  // really compressed
    struct Case {
        const char* what;
        std::string path;
        ImageKind kind;
    };
    const Case cases[] = {{"floppy", "", KindNone},
                          {"raw image", v.img, KindRaw},
                          {"MSA", tmp.file("disk.msa"), KindMsa},
                          {"compressed MSA", tmp.file("packed.msa"), KindMsa}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Rig rig;
        if (c.kind == KindNone)
            onFloppy(rig, v.bytes);
        else
            onImage(rig, c.path, c.kind, v.bytes);
        if (c.kind == KindMsa) {
            EXPECT_EQ(rig.st.geometry, g);
        }
        const std::string dest = tmp.file("out" + std::to_string(n++));
        fs::create_directories(dest);
        Browser br(rig, dest);
        EXPECT_EQ(br.w.listCount(stid::List), 7);
        br.extractAll();
        expectSameTree(folderTree(dest), v.mcopy);
        EXPECT_EQ(br.w.texts[stid::Path], "ROOT");
        EXPECT_TRUE(rig.host.sleeps.empty());  // no step failed
        EXPECT_TRUE(rig.host.modals.empty());
    }
}

}  // namespace
}  // namespace df
