// diskferry-cli against peer programs: mtools (mformat, mcopy, mdir, mmd),
// dosfstools (fsck.fat) and Hatari's hmsa. Volumes are made by mformat and
// filled by mcopy; what the command line reads must be what mtools reads,
// what it writes must be clean for fsck.fat and read back by mcopy, and
// its MSA files must be what hmsa reads and writes; the TAP files of zx get
// must be what tzxlist (fuse-emulator-utils) lists. Missing tools fail.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/cli_run.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "support/zx_fixture.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::readFile;
using test::TempDir;
using test::writeFile;

using test::quote;
int sh(const std::string& cmd) { return test::runPeer(cmd); }

using test::cli;
using test::Ran;

void needTools() {
    for (const char* t : {"mformat", "mcopy", "mdir", "mmd", "fsck.fat", "hmsa"})
        ASSERT_TRUE(test::haveTool(t)) << t << " is missing (Debian packages mtools, dosfstools, hatari)";
}

// Every file under `dir`: relative path -> (bytes, modification time).
std::map<std::string, std::pair<Bytes, long long>> tree(const std::string& dir) {
    std::map<std::string, std::pair<Bytes, long long>> t;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat s{};
        stat(e.path().c_str(), &s);
        t[fs::relative(e.path(), dir).generic_string()] =
            e.is_regular_file() ? std::make_pair(readFile(e.path().string()), (long long)s.st_mtime)
                                : std::make_pair(Bytes{}, 0LL);
    }
    return t;
}

// A full 1.44M volume made by mformat: files of every size up to ~100K in
// the root and two folder levels, named in capitals so that mtools keeps
// short names alone.
std::string fullDisk(const TempDir& tmp) {
    const std::string img = tmp.file("full.img"), src = tmp.file("src");
    EXPECT_EQ(sh("mformat -C -f 1440 -i " + quote(img) + " ::"), 0);
    fs::create_directories(src + "/DOCS/OLD");
    std::uint32_t seed = 1;
    std::size_t total = 0;
    for (const char* sub : {"", "/DOCS", "/DOCS/OLD"})
        for (int i = 0; i < 12 && total < 1300000; ++i) {
            const std::size_t n = (seed * 7919u) % 100000u + (i == 0 ? 0 : 1);
            writeFile(src + sub + "/F" + std::to_string(i) + ".BIN", test::randomBytes(n, seed++));
            total += n;
        }
    EXPECT_EQ(sh("cd " + quote(src) + " && mcopy -s -m -i " + quote(img) + " F*.BIN DOCS ::"), 0);
    return img;
}

TEST(CliPeer, GetWritesWhatMcopyWrites) {
    needTools();
    TempDir tmp;
    const std::string img = fullDisk(tmp);
    fs::create_directories(tmp.file("cli"));
    fs::create_directories(tmp.file("mt"));
    const Ran r = cli({"get", img, "-d", tmp.file("cli")});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(sh("cd " + quote(tmp.file("mt")) + " && mcopy -s -m -n -i " + quote(img) + " '::*' ."), 0);
    const auto want = tree(tmp.file("mt"));
    ASSERT_GT(want.size(), 20u);
    EXPECT_EQ(tree(tmp.file("cli")), want);
}

TEST(CliPeer, LsListsWhatMdirLists) {
    needTools();
    TempDir tmp;
    const std::string img = fullDisk(tmp);
    for (const std::string folder : {"", "DOCS", "DOCS/OLD"}) {
        ASSERT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mdir -b -i " + quote(img) + " ::/" + folder + " > " + quote(tmp.file("mdir.txt"))), 0);
        std::set<std::string> want, got;
        const Bytes listing = readFile(tmp.file("mdir.txt"));
        std::istringstream md(std::string(listing.begin(), listing.end()));
        for (std::string l; std::getline(md, l);) {
            // "::/DOCS/F1.BIN" or "::/DOCS/OLD/" for a folder.
            if (l.ends_with("/")) l.pop_back();
            want.insert(l.substr(l.find_last_of('/') + 1));
        }
        const Ran r = cli({"ls", "--json", img, folder});
        ASSERT_EQ(r.code, 0) << r.err;
        for (std::size_t at = 0; (at = r.out.find("\"name\":\"", at)) != std::string::npos;) {
            at += 8;
            got.insert(r.out.substr(at, r.out.find('"', at) - at));
        }
        EXPECT_EQ(got, want) << folder;
    }
}

TEST(CliPeer, PutAndMkdirAreCleanForFsckAndReadBackByMcopy) {
    needTools();
    TempDir tmp;
    const std::string img = tmp.file("d.st");
    ASSERT_EQ(sh("mformat -C -f 720 -i " + quote(img) + " ::"), 0);
    ASSERT_EQ(cli({"mkdir", img, "games"}).code, 0);
    ASSERT_EQ(cli({"mkdir", img, "GAMES/SAVES"}).code, 0);
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(tmp.file("file" + std::to_string(i) + ".dat"));
        writeFile(files.back(), test::randomBytes(static_cast<std::size_t>(i) * 9000 + 1, 30u + i));
        fs::last_write_time(files.back(), std::chrono::file_clock::from_sys(
                                              std::chrono::sys_seconds(std::chrono::seconds(1275898150 + 2 * i))));
    }
    std::vector<std::string> args{"put", img};
    args.insert(args.end(), files.begin(), files.end());
    args.insert(args.end(), {"--to", "GAMES/SAVES"});
    const Ran r = cli(args);
    ASSERT_EQ(r.code, 0) << r.err;

    const std::string log = tmp.file("fsck.txt");
    const int rc = test::run("fsck.fat -n " + quote(img) + " >" + quote(log) + " 2>&1");
    const Bytes out = readFile(log);
    const std::string text(out.begin(), out.end());
    EXPECT_EQ(rc, 0) << text;
    EXPECT_EQ(text.find("Leaving filesystem unchanged"), std::string::npos) << text;
    for (int i = 0; i < 5; ++i) {
        const std::string back = tmp.file("back" + std::to_string(i));
        ASSERT_EQ(sh("mcopy -m -n -i " + quote(img) + " ::/GAMES/SAVES/FILE" + std::to_string(i) + ".DAT " + quote(back)), 0);
        EXPECT_EQ(readFile(back), readFile(files[static_cast<std::size_t>(i)])) << i;
        struct stat s{};
        stat(back.c_str(), &s);
        EXPECT_EQ(s.st_mtime, 1275898150 + 2 * i) << i;
    }
}

// An empty file put into a volume is stored as mcopy stores it: start
// cluster 0 and size 0, no cluster taken, and fsck.fat finds the volume
// clean (a chain under a size of 0 is an error to it).
TEST(CliPeer, AnEmptyFileTakesNoClusterAsMcopyStoresIt) {
    needTools();
    TempDir tmp;
    const std::string ours = tmp.file("ours.st"), theirs = tmp.file("theirs.st"), empty = tmp.file("EMPTY.TXT");
    writeFile(empty, {});
    ASSERT_EQ(sh("mformat -C -f 720 -i " + quote(ours) + " :: && cp " + quote(ours) + " " + quote(theirs)), 0);
    ASSERT_EQ(cli({"put", ours, empty}).code, 0);
    ASSERT_EQ(sh("mcopy -i " + quote(theirs) + " " + quote(empty) + " ::EMPTY.TXT"), 0);
    // The root directory of a 720K volume starts at sector 7; its first entry.
    const Bytes a = readFile(ours), b = readFile(theirs);
    const std::size_t entry = 7 * 512;
    ASSERT_EQ(std::string(a.begin() + entry, a.begin() + entry + 11), "EMPTY   TXT");
    ASSERT_EQ(std::string(b.begin() + entry, b.begin() + entry + 11), "EMPTY   TXT");
    EXPECT_EQ(Bytes(a.begin() + entry + 26, a.begin() + entry + 32), Bytes(b.begin() + entry + 26, b.begin() + entry + 32));
    EXPECT_EQ(Bytes(a.begin() + entry + 26, a.begin() + entry + 32), Bytes(6, 0));
    // The FATs: mformat's and mcopy's, byte for byte.
    EXPECT_EQ(Bytes(a.begin() + 512, a.begin() + entry), Bytes(b.begin() + 512, b.begin() + entry));
    EXPECT_EQ(test::run("fsck.fat -n " + quote(ours) + " >/dev/null 2>&1"), 0);
}

// put of 100 files in one command into a folder that grows: mdir lists
// them all, fsck.fat finds the volume clean, mcopy reads back each file's
// bytes; get of one 1.4 MB file gives mcopy's bytes.
TEST(CliPeer, ManyFilesPutAndALargeFileGotAsMtoolsReadsThem) {
    needTools();
    TempDir tmp;
    const std::string img = tmp.file("d.st");
    ASSERT_EQ(sh("mformat -C -f 1440 -i " + quote(img) + " :: && mmd -i " + quote(img) + " ::SUB"), 0);
    fs::create_directories(tmp.file("pc"));
    std::vector<std::string> args{"put", img}, listed;
    for (int i = 1; i <= 100; ++i) {
        args.push_back(tmp.file("pc/file" + std::to_string(i) + ".dat"));
        writeFile(args.back(), test::randomBytes(static_cast<std::size_t>(i * 7919 % 9000 + 1), 100u + i));
        listed.push_back("::/SUB/FILE" + std::to_string(i) + ".DAT");
    }
    args.insert(args.end(), {"--to", "SUB"});
    const Ran r = cli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sh("fsck.fat -n " + quote(img)), 0);
    const std::string dirList = tmp.file("mdir.txt");
    ASSERT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mdir -b -i " + quote(img) + " ::SUB >" + quote(dirList)), 0);
    const Bytes dirText = readFile(dirList);
    std::vector<std::string> names = test::lines(std::string(dirText.begin(), dirText.end()));
    std::sort(names.begin(), names.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(names, listed);
    ASSERT_EQ(sh("mcopy -s -m -n -i " + quote(img) + " ::SUB " + quote(tmp.path())), 0);
    for (int i = 1; i <= 100; ++i)
        EXPECT_EQ(readFile(tmp.file("SUB/FILE" + std::to_string(i) + ".DAT")),
                  readFile(tmp.file("pc/file" + std::to_string(i) + ".dat")))
            << i;

    const std::string big = tmp.file("BIG.BIN"), one = tmp.file("one.st");
    writeFile(big, test::randomBytes(1400000, 77));
    ASSERT_EQ(sh("mformat -C -f 1440 -i " + quote(one) + " :: && mcopy -i " + quote(one) + " " + quote(big) + " ::"), 0);
    ASSERT_EQ(sh("mcopy -n -i " + quote(one) + " ::BIG.BIN " + quote(tmp.file("peer.bin"))), 0);
    fs::create_directories(tmp.file("out"));
    ASSERT_EQ(cli({"get", one, "BIG.BIN", "-d", tmp.file("out")}).code, 0);
    EXPECT_EQ(readFile(tmp.file("out/BIG.BIN")), readFile(tmp.file("peer.bin")));
    EXPECT_EQ(readFile(tmp.file("peer.bin")).size(), 1400000u);
}

// hmsa converts NAME.st <-> NAME.msa beside its input; its exit status is
// not meaningful, so the output file tells.
Bytes hmsa(const std::string& path, const std::string& output) {
    sh("cd " + quote(fs::path(path).parent_path().string()) + " && hmsa " + quote(fs::path(path).filename().string()));
    EXPECT_TRUE(fs::exists(output)) << "hmsa made no " << output;
    return readFile(output);
}

TEST(CliPeer, ConvertAgreesWithHmsaBothWays) {
    needTools();
    TempDir tmp;
    const std::string img = fullDisk(tmp);
    const Bytes raw = readFile(img);
    for (const bool compress : {false, true}) {
        // Ours to MSA, hmsa back to raw.
        fs::create_directories(tmp.file("a"));
        std::vector<std::string> args{"convert", img, tmp.file("a/x.msa"), "--force"};
        if (compress) args.push_back("--compress");
        ASSERT_EQ(cli(args).code, 0);
        fs::remove(tmp.file("a/x.st"));
        EXPECT_EQ(hmsa(tmp.file("a/x.msa"), tmp.file("a/x.st")), raw) << compress;
    }
    // hmsa's MSA (compressed) to raw by ours.
    fs::create_directories(tmp.file("b"));
    writeFile(tmp.file("b/y.st"), raw);
    hmsa(tmp.file("b/y.st"), tmp.file("b/y.msa"));
    ASSERT_EQ(cli({"convert", tmp.file("b/y.msa"), tmp.file("b/z.st")}).code, 0);
    EXPECT_EQ(readFile(tmp.file("b/z.st")), raw);
}

// The lines of tzxlist's output `raw` that start with one of `prefixes`,
// without their indent; "Checksum: 0x54 (PASS)" as "Checksum: OK" (the
// verdict is what counts).
std::vector<std::string> tzxlistLines(const Bytes& raw, std::initializer_list<const char*> prefixes) {
    std::vector<std::string> listed;
    std::istringstream in(std::string(raw.begin(), raw.end()));
    for (std::string line; std::getline(in, line);) {
        line.erase(0, line.find_first_not_of(' '));
        if (line.rfind("Checksum", 0) == 0) line = line.ends_with("(PASS)") ? "Checksum: OK" : line;
        for (const char* p : prefixes)
            if (line.rfind(p, 0) == 0) listed.push_back(line);
    }
    return listed;
}

TEST(CliPeer, TzxlistListsTheTapOfZxGet) {
    ASSERT_TRUE(test::haveTool("tzxlist")) << "tzxlist (fuse-emulator-utils) is needed";
    TempDir tmp;
    Bytes img = test::vandImage(30);
    test::putSlot(img, 0, 0, test::vandSlot(3, "screen", 6912, 16384, 0, 10, 14));
    test::putSlot(img, 0, 1, test::vandSlot(0, "basic prog", 300, 10, 250, 24, 1));
    test::putSlot(img, 0, 2, test::vandSlot(3, "FIFTEEN-LETTERS", 2000, 60000, 32768, 25, 4));
    writeFile(tmp.file("v.dsk"), img);
    const Ran r = cli({"zx", "get", tmp.file("v.dsk"), "screen", "basic prog", "FIFTEEN-LETTERS", "-d", tmp.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(test::run("tzxlist " + quote(tmp.file("screen.tap")) + " > " + quote(tmp.file("list.txt")) + " 2>&1"), 0);
    const Bytes raw = readFile(tmp.file("list.txt"));
    const std::vector<std::string> listed =
        tzxlistLines(raw, {"Block header", "Bytes:", "Program:", "Datablock length", "Checksum"});
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "Block header, zxlength: 6912, parameter1: 16384, parameter2: 0",
                          "Bytes: \"screen    \" SCREEN$  16384, 6912",
                          "Checksum: OK",
                          "Datablock length: 6912",
                          "Checksum: OK",
                          "Block header, zxlength: 300, parameter1: 10, parameter2: 250",
                          "Program: \"basic prog\" LINE 10",
                          "Checksum: OK",
                          "Datablock length: 300",
                          "Checksum: OK",
                          "Block header, zxlength: 2000, parameter1: 60000, parameter2: 32768",
                          "Bytes: \"FIFTEEN-LE\" CODE  60000, 2000",
                          "Checksum: OK",
                          "Datablock length: 2000",
                          "Checksum: OK",
                      }))
        << std::string(raw.begin(), raw.end());
}

// zx put --load: the TAP that zx get writes of the code file has the
// start address in its header, as tzxlist reads it.
TEST(CliPeer, TzxlistShowsTheStartOfZxPutLoad) {
    ASSERT_TRUE(test::haveTool("tzxlist")) << "tzxlist (fuse-emulator-utils) is needed";
    TempDir tmp;
    writeFile(tmp.file("v.dsk"), test::vandImage());
    writeFile(tmp.file("raw.bin"), test::randomBytes(1000, 1));
    ASSERT_EQ(cli({"zx", "put", tmp.file("v.dsk"), tmp.file("raw.bin"), "--load", "40000"}).code, 0);
    fs::create_directories(tmp.file("out"));
    ASSERT_EQ(cli({"zx", "get", tmp.file("v.dsk"), "raw", "-d", tmp.file("out")}).code, 0);
    ASSERT_EQ(test::run("tzxlist " + quote(tmp.file("out/raw.tap")) + " > " + quote(tmp.file("list.txt")) + " 2>&1"), 0);
    const Bytes raw = readFile(tmp.file("list.txt"));
    const std::vector<std::string> listed = tzxlistLines(raw, {"Block header", "Bytes:", "Datablock length"});
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "Block header, zxlength: 1000, parameter1: 40000, parameter2: 0",
                          "Bytes: \"raw       \" CODE  40000, 1000",
                          "Datablock length: 1000",
                      }))
        << std::string(raw.begin(), raw.end());
}

}  // namespace
}  // namespace df
