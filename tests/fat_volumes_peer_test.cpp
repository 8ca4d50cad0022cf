// FAT volumes as other tools make them (mkfs.fat, mformat, mmd, mcopy),
// made as the tests run: the command line writes into every FAT12 shape it
// takes so that fsck.fat -n finds nothing to mend and mtools reads back what
// was written, and refuses the volumes it does not take with a text that
// names why, leaving the image byte for byte as it was. Missing tools fail.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/disks.h"
#include "support/fakes.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::quote;
using test::readFile;
using test::TempDir;
using test::writeFile;
using Names = std::vector<std::string>;

using test::cli;
using test::Ran;
int sh(const std::string& cmd) { return test::runPeer(cmd); }

void needTools() {
    for (const char* t : {"mkfs.fat", "fsck.fat", "mformat", "mcopy", "mdir", "mmd", "mdel"})
        ASSERT_TRUE(test::haveTool(t)) << t << " is missing (Debian packages mtools, dosfstools)";
}

// fsck.fat -n on the image: its exit code and what it said.
std::pair<int, std::string> fsck(const std::string& img) {
    const std::string log = img + ".fsck";
    const int rc = test::run("fsck.fat -n " + quote(img) + " >" + quote(log) + " 2>&1");
    const Bytes out = readFile(log);
    return {rc, std::string(out.begin(), out.end())};
}

void expectClean(const std::string& img, const std::string& what) {
    const auto [rc, text] = fsck(img);
    EXPECT_EQ(rc, 0) << what << "\n" << text;
    for (const char* damage : {"Leaving filesystem unchanged", "differ", "Free cluster summary wrong"})
        EXPECT_EQ(text.find(damage), std::string::npos) << what << "\n" << text;
}

// A file's bytes as mcopy reads them from the image (empty when it cannot).
Bytes mcopyBack(const std::string& img, const std::string& diskPath, const std::string& out) {
    fs::remove(out);
    if (sh("mcopy -n -i " + quote(img) + " " + quote("::" + diskPath) + " " + quote(out)) != 0) return {};
    return readFile(out);
}

// The names mdir -b lists in a folder of the image.
std::set<std::string> mdirNames(const std::string& img, const std::string& folder, const std::string& list) {
    std::set<std::string> names;
    if (test::run("MTOOLS_SKIP_CHECK=1 mdir -b -i " + quote(img) + " " + quote("::/" + folder) + " > " + quote(list)) != 0)
        return names;
    const Bytes raw = readFile(list);
    std::istringstream in(std::string(raw.begin(), raw.end()));
    for (std::string l; std::getline(in, l);) {
        if (l.ends_with("/")) l.pop_back();
        names.insert(l.substr(l.find_last_of('/') + 1));
    }
    return names;
}

// The names ls --json lists in a folder of the image.
std::set<std::string> lsNames(const std::string& img, const std::string& folder) {
    const Ran r = cli({"ls", "--json", img, folder});
    EXPECT_EQ(r.code, 0) << r.err;
    std::set<std::string> names;
    for (std::size_t at = 0; (at = r.out.find("\"name\":\"", at)) != std::string::npos;) {
        at += 8;
        names.insert(r.out.substr(at, r.out.find('"', at) - at));
    }
    return names;
}

// `count` small files F0000.BIN ... in the PC folder `dir`, their names.
Names smallFiles(const std::string& dir, int count, std::uint32_t seed) {
    fs::create_directories(dir);
    Names names;
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        names.push_back("F" + std::string(4 - n.size(), '0') + n + ".BIN");
        writeFile(dir + "/" + names.back(), test::randomBytes(static_cast<std::size_t>(i % 7) * 50 + 1, seed + i));
    }
    return names;
}

// The files of `names` in `dir` copied by mcopy into `diskFolder`.
void mcopyInto(const std::string& img, const std::string& dir, const Names& names, const std::string& diskFolder) {
    std::string cmd = "cd " + quote(dir) + " && mcopy -i " + quote(img);
    for (const std::string& n : names) cmd += " " + n;
    ASSERT_EQ(sh(cmd + " " + quote("::/" + diskFolder)), 0);
}

// Runs the peer command `make` with IMG standing for `img`: its exit code.
int makeImage(std::string make, const std::string& img) {
    make.replace(make.find("IMG"), 3, quote(img));
    return sh(make);
}

TEST(FatVolumesPeer, PutAndMkdirOnEveryFat12ShapeAreCleanAndReadBack) {
    needTools();
    struct Case {
        const char* what;
        std::string make;  // IMG stands for the image
        int filled;        // root entries taken by mcopy first
    } cases[] = {
        {"mkfs.fat 1.44M", "mkfs.fat -C IMG 1440", 0},
        {"mkfs.fat one FAT", "mkfs.fat -C -f 1 IMG 1440", 0},
        {"mkfs.fat 512 root entries", "mkfs.fat -C -r 512 IMG 1440", 300},
        {"mkfs.fat 1024 root entries", "mkfs.fat -C -r 1024 IMG 1440", 700},
        {"mformat 1.44M", "mformat -C -f 1440 -i IMG ::", 0},
        {"mformat Atari 720K", "mformat -C -a -f 720 -i IMG ::", 0},
        {"mformat Atari 10 sectors", "mformat -C -a -t 80 -h 2 -n 10 -i IMG ::", 0},
        {"mformat Atari 82 cylinders", "mformat -C -a -t 82 -h 2 -n 9 -i IMG ::", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string img = tmp.file("d.img");
        ASSERT_EQ(makeImage(c.make, img), 0);
        const Names filled = smallFiles(tmp.file("fill"), c.filled, 1);
        if (c.filled) mcopyInto(img, tmp.file("fill"), filled, "");
        ASSERT_EQ(cli({"mkdir", img, "GAMES"}).code, 0);
        std::vector<std::pair<std::string, Bytes>> put;
        for (int i = 0; i < 4; ++i) {
            put.emplace_back(tmp.file("new" + std::to_string(i) + ".dat"), test::randomBytes(i * 7000 + 3, 90 + i));
            writeFile(put.back().first, put.back().second);
        }
        const Ran root = cli({"put", img, put[0].first, put[1].first});
        ASSERT_EQ(root.code, 0) << root.err;
        const Ran games = cli({"put", img, put[2].first, put[3].first, "--to", "GAMES"});
        ASSERT_EQ(games.code, 0) << games.err;
        expectClean(img, c.what);
        EXPECT_EQ(mcopyBack(img, "/NEW0.DAT", tmp.file("b")), put[0].second);
        EXPECT_EQ(mcopyBack(img, "/NEW1.DAT", tmp.file("b")), put[1].second);
        EXPECT_EQ(mcopyBack(img, "/GAMES/NEW2.DAT", tmp.file("b")), put[2].second);
        EXPECT_EQ(mcopyBack(img, "/GAMES/NEW3.DAT", tmp.file("b")), put[3].second);
        EXPECT_EQ(mdirNames(img, "", tmp.file("l")).size(), static_cast<std::size_t>(c.filled) + 3);
        if (c.filled) {
            // A name past the first 255 entries is seen, and not taken twice.
            const std::string last = tmp.file("fill") + "/" + filled.back();
            const Bytes before = readFile(img);
            const Ran again = cli({"put", img, last, "-q"});
            EXPECT_EQ(again.code, 2);
            EXPECT_EQ(again.err, "diskferry-cli: " + last + ": a file or folder of that name is already in the folder\n");
            EXPECT_TRUE(readFile(img) == before);
        }
    }
}

// The volume the image holds after `make`, with bytes of its boot sector
// patched (offset, value) to set figures mkfs.fat would not.
struct Refused {
    const char* what;
    std::string make;
    std::vector<std::pair<std::size_t, std::uint8_t>> patch;
    std::string readText, writeText;
};

TEST(FatVolumesPeer, VolumesNotTakenAreRefusedByNameAndLeftUntouched) {
    needTools();
    const std::string fat16Read = "FAT16 volume: reading is not supported";
    const std::string fat16Write = "FAT16 volume: writing is not supported";
    const Refused cases[] = {
        {"1024-byte sectors", "mkfs.fat -C -S 1024 IMG 1440", {}, "1024-byte sectors: reading is not supported",
         "1024-byte sectors: writing is not supported"},
        {"FAT16 by mkfs.fat", "mkfs.fat -C -F 16 -s 1 IMG 3000", {}, fat16Read, fat16Write},
        // 8 sectors a cluster would make 4K clusters FAT12; 1 makes 5000+.
        {"FAT16 by mformat", "mformat -C -t 94 -h 2 -n 32 -c 1 -i IMG ::", {}, fat16Read, fat16Write},
        // 1.44M: 1 reserved, 2 FATs of 9, 224 root entries, 2880 sectors.
        {"FATs past the end", "mkfs.fat -C IMG 1440", {{22, 0x40}, {23, 0x06}},  // 1600 a FAT
         "the FATs lie outside the image", "the FATs lie outside the image"},
        {"root past the end", "mkfs.fat -C IMG 1440", {{17, 0xF0}, {18, 0xFF}},  // 65520 entries
         "the root directory lies outside the image", "the root directory lies outside the image"},
        {"data past the end", "mkfs.fat -C IMG 1440", {{19, 0x51}, {20, 0x0B}},  // 2897 sectors
         "the data area lies outside the image", "the data area lies outside the image"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string img = tmp.file("d.img");
        ASSERT_EQ(makeImage(c.make, img), 0);
        Bytes bytes = readFile(img);
        for (const auto& [at, v] : c.patch) bytes[at] = v;
        writeFile(img, bytes);
        writeFile(tmp.file("a.bin"), Bytes(100, 7));
        fs::create_directories(tmp.file("out"));
        const std::string prefix = "diskferry-cli: " + img + ": ";
        const struct {
            std::vector<std::string> args;
            std::string text;
        } verbs[] = {
            {{"ls", img}, c.readText},
            {{"get", img, "-d", tmp.file("out")}, c.readText},
            {{"put", img, tmp.file("a.bin")}, c.writeText},
            {{"mkdir", img, "NEW"}, c.writeText},
        };
        for (const auto& v : verbs) {
            const Ran r = cli(v.args);
            EXPECT_EQ(r.code, 2) << v.args[0];
            EXPECT_EQ(r.err, prefix + v.text + "\n") << v.args[0];
            EXPECT_EQ(r.out, "") << v.args[0];
            EXPECT_TRUE(readFile(img) == bytes) << v.args[0];
        }
        EXPECT_TRUE(fs::is_empty(tmp.file("out")));
    }
}

// A 720K volume by mformat with a folder GAMES by mmd, filled by mcopy:
// 2 sectors a cluster, so its one cluster holds "." and ".." and the 30
// files F0000.BIN to F0029.BIN. Their names.
Names fullMmdFolder(const TempDir& tmp, const std::string& img) {
    EXPECT_EQ(sh("mformat -C -f 720 -i " + quote(img) + " ::"), 0);
    EXPECT_EQ(sh("mmd -i " + quote(img) + " ::/GAMES"), 0);
    const Names thirty = smallFiles(tmp.file("fill"), 30, 5);
    mcopyInto(img, tmp.file("fill"), thirty, "GAMES");
    return thirty;
}

TEST(FatVolumesPeer, AFullMmdFolderGrowsByACluster) {
    needTools();
    TempDir tmp;
    const std::string img = tmp.file("d.st");
    const Names thirty = fullMmdFolder(tmp, img);
    std::vector<std::string> args{"put", img};
    std::vector<Bytes> added;
    for (int i = 0; i < 3; ++i) {
        args.push_back(tmp.file("more" + std::to_string(i) + ".bin"));
        added.push_back(test::randomBytes(3000 + i, 40 + i));
        writeFile(args.back(), added.back());
    }
    args.insert(args.end(), {"--to", "GAMES"});
    const Ran r = cli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const Ran m = cli({"mkdir", img, "GAMES/SAVES"});
    ASSERT_EQ(m.code, 0) << m.err;
    expectClean(img, "grown folder");
    std::set<std::string> want(thirty.begin(), thirty.end());
    want.insert({"MORE0.BIN", "MORE1.BIN", "MORE2.BIN", "SAVES"});
    EXPECT_EQ(mdirNames(img, "GAMES", tmp.file("l")), want);
    EXPECT_EQ(lsNames(img, "GAMES"), want);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mcopyBack(img, "/GAMES/MORE" + std::to_string(i) + ".BIN", tmp.file("b")), added[static_cast<std::size_t>(i)]);
}

TEST(FatVolumesPeer, LongFoldersMadeByMcopyAreReadWhole) {
    needTools();
    TempDir tmp;
    const std::string img = tmp.file("d.img");
    ASSERT_EQ(sh("mformat -C -f 1440 -i " + quote(img) + " ::"), 0);
    ASSERT_EQ(sh("mmd -i " + quote(img) + " ::/MANY"), 0);
    const Names many = smallFiles(tmp.file("fill"), 520, 9);
    mcopyInto(img, tmp.file("fill"), many, "MANY");
    EXPECT_EQ(lsNames(img, "MANY"), std::set<std::string>(many.begin(), many.end()));
    // The last file, far past 446 entries, is found and read.
    fs::create_directories(tmp.file("out"));
    const Ran got = cli({"get", img, "MANY/" + many.back(), "-d", tmp.file("out")});
    ASSERT_EQ(got.code, 0) << got.err;
    EXPECT_EQ(readFile(tmp.file("out/" + many.back())), readFile(tmp.file("fill/" + many.back())));
    // Its name is taken: put refuses it and changes nothing.
    const Bytes before = readFile(img);
    const std::string again = tmp.file("fill/" + many.back());
    const Ran twice = cli({"put", img, again, "--to", "MANY", "-q"});
    EXPECT_EQ(twice.code, 2);
    EXPECT_EQ(twice.err, "diskferry-cli: " + again + ": a file or folder of that name is already in the folder\n");
    EXPECT_TRUE(readFile(img) == before);
    writeFile(tmp.file("late.bin"), test::randomBytes(777, 3));
    ASSERT_EQ(cli({"put", img, tmp.file("late.bin"), "--to", "MANY"}).code, 0);
    expectClean(img, "long folder");
    EXPECT_EQ(mcopyBack(img, "/MANY/LATE.BIN", tmp.file("b")), test::randomBytes(777, 3));
}

TEST(FatVolumesPeer, AReusedDeletedSlotIsWrittenWhole) {
    needTools();
    TempDir tmp;
    const std::string img = tmp.file("d.st");
    fullMmdFolder(tmp, img);
    ASSERT_EQ(sh("mdel -i " + quote(img) + " ::/GAMES/F0005.BIN"), 0);
    // mformat's 720K: FATs in sectors 1-6, the root 7-13, cluster 2 (GAMES,
    // made first) at sector 14; F0005.BIN was the 8th slot.
    const std::size_t slot = 14 * 512 + 7 * 32;
    Bytes bytes = readFile(img);
    ASSERT_EQ(bytes[slot], 0xE5);
    // mtools left creation and access times in bytes 13-19.
    bytes[slot + 13] = bytes[slot + 14] = bytes[slot + 16] = bytes[slot + 18] = 0x5A;
    writeFile(img, bytes);
    writeFile(tmp.file("NEW.BIN"), test::randomBytes(10, 1));
    const Ran r = cli({"put", img, tmp.file("NEW.BIN"), "--to", "GAMES"});
    ASSERT_EQ(r.code, 0) << r.err;
    bytes = readFile(img);
    EXPECT_EQ(std::string(bytes.begin() + slot, bytes.begin() + slot + 11), "NEW     BIN");
    EXPECT_EQ(Bytes(bytes.begin() + slot + 12, bytes.begin() + slot + 22), Bytes(10, 0));
    EXPECT_EQ(bytes[slot + 31], 0);
    expectClean(img, "reused slot");
    EXPECT_EQ(mcopyBack(img, "/GAMES/NEW.BIN", tmp.file("b")), test::randomBytes(10, 1));
}

// A 720K volume made by mformat at `img` with the PC files of `files`
// (name in tmp -> bytes) copied into its root by mcopy, in order.
bool mtoolsVolume(const TempDir& tmp, const std::string& img, const std::vector<std::pair<std::string, Bytes>>& files) {
    if (sh("mformat -C -f 720 -i " + quote(img) + " ::") != 0) return false;
    std::string names;
    for (const auto& [name, bytes] : files) {
        writeFile(tmp.file(name), bytes);
        names += " " + quote(tmp.file(name));
    }
    return sh("mcopy -i " + quote(img) + names + " ::/") == 0;
}

// get of every file of `img` into the new folder `out`.
Ran getInto(const std::string& out, const std::string& img) {
    fs::create_directories(out);
    return cli({"get", img, "-d", out, "-q"});
}

TEST(FatVolumesPeer, AChainShorterThanItsFileIsToldNotPaddedSilently) {
    needTools();
    TempDir tmp;
    // A 720K volume of mformat (two sectors a cluster, FAT 1 at sector 1):
    // SHORT.BIN of 5000 bytes takes clusters 2-6, WHOLE.TXT cluster 7.
    const std::string img = tmp.file("d.img");
    const Bytes data = test::randomBytes(5000, 7);
    ASSERT_TRUE(mtoolsVolume(tmp, img, {{"short.bin", data}, {"whole.txt", {'o', 'k'}}}));
    // The chain ends after cluster 3 (2048 bytes): FAT entry 3, in both FATs,
    // becomes 0xFFF. Entries 2 and 3 are bytes 3-5 of a FAT.
    Bytes bytes = readFile(img);
    for (const std::size_t fat : {std::size_t{512}, std::size_t{512 + 3 * 512}}) {
        bytes[fat + 4] = static_cast<std::uint8_t>(bytes[fat + 4] | 0xF0);
        bytes[fat + 5] = 0xFF;
    }
    writeFile(img, bytes);
    ASSERT_NE(fsck(img).first, 0);  // fsck.fat finds the file longer than its chain
    const Ran r = getInto(tmp.file("out"), img);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "diskferry-cli: " + img +
                         ": short.bin: written with zeros after the bytes its cluster chain holds: the chain ends before "
                         "its size\n");
    Bytes want(data.begin(), data.begin() + 2048);
    want.resize(5000, 0);
    // mcopy kept the names' lower case in the entries' case byte.
    EXPECT_EQ(readFile(tmp.file("out/short.bin")), want);
    EXPECT_EQ(readFile(tmp.file("out/whole.txt")), (Bytes{'o', 'k'}));
    // Alone it is still written, in part: the partial code.
    fs::create_directories(tmp.file("alone"));
    EXPECT_EQ(cli({"get", img, "SHORT.BIN", "-d", tmp.file("alone")}).code, 1);
    EXPECT_EQ(readFile(tmp.file("alone/short.bin")), want);
}

TEST(FatVolumesPeer, ASizeLargerThanTheDiskIsReadWholeAndCappedAtTheChain) {
    needTools();
    TempDir tmp;
    // A 720K volume of mformat: two sectors a cluster, data (cluster 2) from
    // sector 1 + 2 x 3 FAT sectors + 7 root sectors = 14. BIG.BIN of 1500
    // bytes takes clusters 2-3.
    const std::string img = tmp.file("d.img");
    const Bytes data = test::randomBytes(1500, 8);
    ASSERT_TRUE(mtoolsVolume(tmp, img, {{"big.bin", data}}));
    // The entry's top size byte (31) set: 0x01000000 + 1500 bytes.
    Bytes bytes = readFile(img);
    const std::size_t root = 7 * 512;
    ASSERT_EQ(std::string(bytes.begin() + root, bytes.begin() + root + 11), "BIG     BIN");
    bytes[root + 31] = 0x01;
    writeFile(img, bytes);
    // The list line shows the low three bytes, as the browser does; the JSON
    // size is the whole one.
    EXPECT_EQ(test::lsEntries(cli({"ls", img}).out), std::vector<std::string>{"BIG     .BIN  1500"});
    EXPECT_NE(cli({"ls", "--json", img}).out.find(R"("name":"BIG.BIN","longName":null,"type":"file","size":16778716,)"),
              std::string::npos);
    const Ran r = getInto(tmp.file("out"), img);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "diskferry-cli: " + img +
                         ": big.bin: damaged: its size is larger than the disk; written as far as its cluster chain "
                         "goes\n");
    // The chain's two clusters (sectors 14-17) as they lie in the image, the
    // file first.
    const Bytes chain(bytes.begin() + 14 * 512, bytes.begin() + 18 * 512);
    ASSERT_EQ(Bytes(chain.begin(), chain.begin() + 1500), data);
    EXPECT_EQ(readFile(tmp.file("out/big.bin")), chain);
}

// The files under a folder as relative path -> bytes.
std::map<std::string, Bytes> filesUnder(const std::string& dir) {
    std::map<std::string, Bytes> t;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) t[fs::relative(e.path(), dir).generic_string()] = readFile(e.path().string());
    return t;
}

TEST(FatVolumesPeer, GetWalksEveryDepthAndPassesOverAFolderItCannotRead) {
    needTools();
    TempDir tmp;
    const std::string img = tmp.file("d.img");
    ASSERT_EQ(sh("mformat -C -f 720 -i " + quote(img) + " ::"), 0);
    // Twelve levels of folders made by mmd, a file at the bottom; BAD and a
    // file beside it at the top.
    std::string path;
    for (int level = 1; level <= 12; ++level) {
        path += "/L" + std::to_string(level);
        ASSERT_EQ(sh("mmd -i " + quote(img) + " " + quote("::" + path)), 0);
    }
    writeFile(tmp.file("deep.txt"), {'d', 'e', 'e', 'p'});
    writeFile(tmp.file("top.txt"), {'t', 'o', 'p'});
    ASSERT_EQ(sh("mcopy -i " + quote(img) + " " + quote(tmp.file("deep.txt")) + " " + quote("::" + path + "/")), 0);
    ASSERT_EQ(sh("mmd -i " + quote(img) + " ::/BAD"), 0);
    ASSERT_EQ(sh("mcopy -i " + quote(img) + " " + quote(tmp.file("top.txt")) + " ::/ZTOP.TXT"), 0);
    // mcopy -s takes the whole tree, as get should.
    fs::create_directories(tmp.file("peer"));
    ASSERT_EQ(sh("mcopy -s -i " + quote(img) + " ::/ " + quote(tmp.file("peer"))), 0);
    std::map<std::string, Bytes> want = filesUnder(tmp.file("peer"));
    ASSERT_EQ(want.size(), 2u);
    // BAD's entry now starts at cluster 0xFF0, beyond the volume's clusters.
    Bytes bytes = readFile(img);
    const std::string bad = "BAD        ";
    const auto at = std::search(bytes.begin() + 7 * 512, bytes.begin() + 14 * 512, bad.begin(), bad.end());
    ASSERT_NE(at, bytes.begin() + 14 * 512);
    at[26] = 0xF0;
    at[27] = 0x0F;
    writeFile(img, bytes);
    const Ran r = getInto(tmp.file("out"), img);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "diskferry-cli: " + img + ": BAD: cannot be read: passed over, the rest goes on\n");
    EXPECT_EQ(filesUnder(tmp.file("out")), want);
}

}  // namespace
}  // namespace df
