// rm, mv, cat, mkdir -p and put --force of diskferry-cli against mtools:
// each change is made on one copy of an mformat-made volume by us and on a
// twin copy by the peer (mdel, mdeltree, mren, mmove, mmd, mcopy -o); both
// must then list the same paths (mdir -/ -b) and hold the same bytes
// (mcopy -s), and ours must be clean for fsck.fat -n. Refusals leave the
// image byte for byte as it was.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/json.h"
#include "support/cli_run.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "util/text.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::cli;
using test::quote;
using test::Ran;
using test::readFile;
using test::TempDir;
using test::textOf;
using test::writeFile;
using Lines = std::vector<std::string>;

int sh(const std::string& cmd) { return test::runPeer(cmd); }

// A 720K volume made by mformat and filled by mmd and mcopy: A.BIN (3000
// bytes) and "long name.txt" (700) in the root, GAMES/ with SUB/ holding
// A.BIN, GAMES/PIC.PI1 (5000), and an empty folder OTHER/.
std::string sampleImage(const TempDir& tmp, const std::string& name) {
    const std::string img = tmp.file(name), in = tmp.file("in");
    fs::create_directories(in);
    writeFile(in + "/A.BIN", test::randomBytes(3000, 1));
    writeFile(in + "/long name.txt", test::randomBytes(700, 2));
    writeFile(in + "/PIC.PI1", test::randomBytes(5000, 3));
    writeFile(in + "/B.BIN", test::randomBytes(1200, 4));
    const std::string i = " -i " + quote(img) + " ";
    EXPECT_EQ(sh("mformat -C -f 720" + i + "::"), 0);
    EXPECT_EQ(sh("mmd" + i + "::GAMES ::GAMES/SUB ::OTHER"), 0);
    EXPECT_EQ(sh("mcopy" + i + quote(in + "/A.BIN") + " " + quote(in + "/long name.txt") + " ::"), 0);
    EXPECT_EQ(sh("mcopy" + i + quote(in + "/A.BIN") + " ::GAMES/SUB/"), 0);
    EXPECT_EQ(sh("mcopy" + i + quote(in + "/PIC.PI1") + " ::GAMES/"), 0);
    return img;
}

// What mdir -/ -b lists of the whole volume, in its order.
std::string listing(const std::string& img) {
    const std::string out = img + ".dir";
    EXPECT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mdir -/ -b -i " + quote(img) + " :: > " + quote(out)), 0);
    return textOf(out);
}

// Every file of the volume as mcopy -s reads it: path -> bytes.
std::map<std::string, Bytes> files(const std::string& img) {
    const std::string dir = img + ".files";
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_EQ(sh("cd " + quote(dir) + " && mcopy -s -n -i " + quote(img) + " '::*' ."), 0);
    std::map<std::string, Bytes> m;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) m[fs::relative(e.path(), dir).generic_string()] = readFile(e.path().string());
    return m;
}

// fsck.fat -n's complaint, or "" for a clean volume.
std::string fsckProblems(const std::string& img) {
    const std::string log = img + ".fsck";
    if (test::run("fsck.fat -n " + quote(img) + " > " + quote(log) + " 2>&1") == 0) return "";
    return textOf(log);
}

struct ChangeCase {
    std::string what;
    Lines ours;         // the verb's arguments, "IMG" for the image
    std::string peer;   // the peer's commands, IMG for the twin image
    Lines peerFolders;  // folders whose ".." mdir follows, listed on both
};

std::string withImage(std::string text, const std::string& img) {
    for (std::size_t at; (at = text.find("IMG")) != std::string::npos;) text.replace(at, 3, quote(img));
    return text;
}

TEST(CliFatVerbsPeer, ChangesMatchWhatMtoolsMakes) {
    test::needFatPeers();
    const std::vector<ChangeCase> cases = {
        {"rm a file", {"rm", "IMG", "A.BIN"}, "mdel -i IMG ::A.BIN", {}},
        {"rm two files, one by its long name", {"rm", "IMG", "long name.txt", "games/pic.pi1"},
         "mdel -i IMG '::long name.txt' ::GAMES/PIC.PI1", {}},
        {"rm -r a folder with a folder inside", {"rm", "-r", "IMG", "GAMES"}, "mdeltree -i IMG ::GAMES", {}},
        {"mv renames in a folder", {"mv", "IMG", "A.BIN", "C.BIN"}, "mren -i IMG ::A.BIN ::C.BIN", {}},
        {"ren renames a long-named file", {"ren", "IMG", "long name.txt", "SHORT.TXT"},
         "mren -i IMG '::long name.txt' ::SHORT.TXT", {}},
        {"mv moves a file into a folder", {"mv", "IMG", "A.BIN", "OTHER"}, "mmove -i IMG ::A.BIN ::OTHER", {}},
        {"mv moves and renames", {"mv", "IMG", "GAMES/PIC.PI1", "OTHER/P.PI1"},
         "mmove -i IMG ::GAMES/PIC.PI1 ::OTHER/P.PI1", {}},
        {"mv moves a folder, its .. with it", {"mv", "IMG", "GAMES/SUB", "OTHER"}, "mmove -i IMG ::GAMES/SUB ::OTHER",
         {"OTHER/SUB/.."}},
        {"mv moves a folder to the root", {"mv", "IMG", "GAMES/SUB", "/"}, "mmove -i IMG ::GAMES/SUB ::/", {"SUB/.."}},
        {"mv --force replaces a file", {"mv", "--force", "IMG", "GAMES/PIC.PI1", "A.BIN"},
         "mdel -i IMG ::A.BIN && mmove -i IMG ::GAMES/PIC.PI1 ::A.BIN", {}},
        {"mkdir -p makes the parents", {"mkdir", "-p", "IMG", "NEW/DEEP/ER"}, "mmd -i IMG ::NEW ::NEW/DEEP ::NEW/DEEP/ER",
         {"NEW/DEEP/ER/.."}},
        {"mkdir -p into an existing folder", {"mkdir", "-p", "IMG", "GAMES/SUB/X"}, "mmd -i IMG ::GAMES/SUB/X", {}},
        {"put --force replaces a file", {"put", "--force", "IMG", "IN/A.BIN"}, "mcopy -o -i IMG IN/A.BIN ::A.BIN", {}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string ours = sampleImage(tmp, "ours.st"), twin = tmp.file("twin.st");
        // The file put --force puts: new bytes under an existing name.
        fs::create_directories(tmp.file("in/new"));
        writeFile(tmp.file("in/new/A.BIN"), test::randomBytes(4100, 9));
        fs::copy_file(ours, twin);
        Lines args = c.ours;
        for (std::string& a : args)
            a = a == "IMG" ? ours : a.rfind("IN/", 0) == 0 ? tmp.file("in/new/" + a.substr(3)) : a;
        args.push_back("-q");
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string peer = withImage(c.peer, twin);
        for (std::size_t at; (at = peer.find("IN/")) != std::string::npos;) peer.replace(at, 3, tmp.file("in/new/"));
        ASSERT_EQ(sh(peer), 0) << peer;
        EXPECT_EQ(fsckProblems(ours), "");
        EXPECT_NE(listing(ours), "");
        EXPECT_EQ(listing(ours), listing(twin));
        EXPECT_EQ(files(ours), files(twin));
        for (const std::string& folder : c.peerFolders) {
            const auto dotdot = [&](const std::string& img) {
                EXPECT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mdir -b -i " + quote(img) + " ::/" + folder + " > " +
                                    quote(img + ".dd")), 0);
                return textOf(img + ".dd");
            };
            EXPECT_EQ(dotdot(ours), dotdot(twin)) << folder;
        }
    }
}

// A PC tree: TREE/ with A.TXT, an empty folder EMPTY/, and SUB/ with
// BIG.BIN and DEEPER/ holding "long name file.text".
std::string pcTree(const TempDir& tmp) {
    const std::string tree = tmp.file("TREE");
    fs::create_directories(tree + "/EMPTY");
    fs::create_directories(tree + "/SUB/DEEPER");
    writeFile(tree + "/A.TXT", test::randomBytes(3, 11));
    writeFile(tree + "/SUB/BIG.BIN", test::randomBytes(5000, 12));
    writeFile(tree + "/SUB/DEEPER/long name file.text", test::randomBytes(1500, 13));
    return tree;
}

// mdir -/ -b's paths in name order (the order of entries in a folder is
// each tool's own).
Lines sortedListing(const std::string& img) {
    Lines l = test::lines(listing(img));
    std::sort(l.begin(), l.end());
    return l;
}

// put -r against mcopy -s of the same tree into a twin: the same paths, the
// same bytes, and a clean volume.
TEST(CliFatVerbsPeer, PutRecursiveMatchesMcopyS) {
    test::needFatPeers();
    const struct {
        std::string what;
        Lines ours;  // "IMG" and "TREE" stand for the image and the PC tree
        std::string peer;
        std::string deepest;  // the deepest file, as mdir -/ -b names it
        std::string summary;  // the folders made and the files stored
    } cases[] = {
        {"into the root, long names", {"put", "-r", "--long-names", "IMG", "TREE"}, "mcopy -s -i IMG TREE ::",
         "::/TREE/SUB/DEEPER/long name file.text", "put: 7 done\n"},
        {"into a folder, a file beside", {"put", "-r", "--long-names", "--to", "GAMES/SUB", "IMG", "TREE/SUB/BIG.BIN", "TREE"},
         "mcopy -i IMG TREE/SUB/BIG.BIN ::GAMES/SUB/ && mcopy -s -i IMG TREE ::GAMES/SUB/",
         "::/GAMES/SUB/TREE/SUB/DEEPER/long name file.text", "put: 8 done\n"},
        {"into a folder of the same name, which is filled", {"put", "-r", "--long-names", "--to", "OTHER", "IMG", "TREE"},
         "mmd -i IMG ::OTHER/TREE && mcopy -s -i IMG TREE ::OTHER/", "::/OTHER/TREE/SUB/DEEPER/long name file.text",
         "put: 6 done\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string ours = sampleImage(tmp, "ours.st"), twin = tmp.file("twin.st");
        pcTree(tmp);
        fs::copy_file(ours, twin);
        if (c.what.find("same name") != std::string::npos) {
            ASSERT_EQ(cli({"mkdir", "-q", ours, "OTHER/TREE"}).code, 0);
        }
        Lines args = c.ours;
        for (std::string& a : args)
            a = a == "IMG" ? ours : a.rfind("TREE", 0) == 0 ? tmp.file(a) : a;
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, c.summary);
        // The peer runs beside the tree, which it names TREE.
        const std::string peer = "cd " + quote(tmp.path()) + " && " + withImage(c.peer, twin);
        ASSERT_EQ(sh(peer), 0) << peer;
        EXPECT_EQ(fsckProblems(ours), "");
        const Lines listed = sortedListing(ours);
        EXPECT_EQ(listed, sortedListing(twin));
        EXPECT_NE(std::find(listed.begin(), listed.end(), c.deepest), listed.end()) << c.deepest;
        EXPECT_EQ(files(ours), files(twin));
    }
}

// Each refusal: its exit code, its one line, and the image as it was.
TEST(CliFatVerbsPeer, RefusalsTellWhyAndLeaveTheImage) {
    test::needFatPeers();
    TempDir tmp;
    const std::string img = sampleImage(tmp, "d.st");
    const Bytes before = readFile(img);
    writeFile(tmp.file("GAMES"), {1, 2, 3});
    fs::create_directories(tmp.file("x/A.BIN"));
    const std::string e = "diskferry-cli: ";
    const struct {
        Lines args;
        int code;
        std::string err;
    } cases[] = {
        {{"rm", img, "GAMES"}, 2, e + "GAMES: is a folder (use -r)\n"},
        {{"rm", img, "NOPE.TXT"}, 2, e + "NOPE.TXT: not on the disk\n"},
        {{"rm", img, "NO/X.TXT"}, 2, e + "NO/X.TXT: its folder is not on the disk\n"},
        {{"rm", img, "A.BIN/X"}, 2, e + "A.BIN/X: its folder is not on the disk\n"},
        {{"mv", img, "A.BIN", "long name.txt"}, 2, e + "long name.txt: exists (use --force to replace it)\n"},
        {{"mv", img, "A.BIN", "LONGNA~1.TXT"}, 2, e + "LONGNA~1.TXT: exists (use --force to replace it)\n"},
        {{"mv", "--force", img, "GAMES", "A.BIN"}, 2, e + "A.BIN: exists (use --force to replace it)\n"},
        {{"mv", "--force", img, "A.BIN", "GAMES/SUB/A.BIN"}, 0, ""},  // replaced: checked below
        {{"mv", img, "GAMES", "GAMES/SUB"}, 2, e + "GAMES/SUB: a folder cannot move into itself\n"},
        {{"mv", img, "GAMES", "GAMES"}, 2, e + "GAMES: a folder cannot move into itself\n"},
        {{"mv", img, "A.BIN", "NO/B.BIN"}, 2, e + "NO/B.BIN: its folder is not on the disk\n"},
        {{"mv", img, "NOPE", "B.BIN"}, 2, e + "NOPE: not on the disk\n"},
        {{"mv", img, "A.BIN", "GAMES/.."}, 2, e + "GAMES/..: invalid name\n"},
        {{"cat", img, "GAMES"}, 2, e + "GAMES: is a folder\n"},
        {{"cat", img, "GAMES/NONE"}, 2, e + "GAMES/NONE: not on the disk\n"},
        {{"mkdir", "-p", img, "A.BIN/X"}, 2, e + img + ": A.BIN/X: a file of that name is in the way\n"},
        {{"put", "--force", img, tmp.file("GAMES")}, 2,
         e + tmp.file("GAMES") + ": a file or folder of that name is already in the folder\n"},
        {{"put", img, tmp.file("in")}, 2, e + tmp.file("in") + ": is a folder: use -r\n"},
        {{"put", "-r", img, tmp.file("x/A.BIN")}, 2, e + tmp.file("x/A.BIN") + ": a file of that name is in the way\n"},
        // A pattern nothing matches fails on its own: 1 beside a path that is there, 2 alone.
        {{"rm", img, "*.XYZ"}, 2, e + "*.XYZ: no file matches\n"},
        {{"rm", img, "GAMES/S*"}, 2, e + "GAMES/S*: no file matches\n"},  // SUB is a folder: -r takes it
        {{"cat", img, "NO*/*", "A.BIN"}, 1, e + "NO*/*: no file matches\n"},
        {{"get", img, "*.XYZ", "-d", tmp.file("x")}, 2, e + img + ": *.XYZ: no file matches\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        writeFile(img, before);
        // The verbs that write, without the summary they end with.
        Lines quiet = c.args;
        if (c.args[0] != "cat") quiet.push_back("-q");
        const Ran r = cli(quiet);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
        if (c.code != 0) {
            EXPECT_EQ(readFile(img), before);
        }
    }
    // mkdir -p of folders that are all there changes nothing and succeeds.
    writeFile(img, before);
    EXPECT_EQ(cli({"mkdir", "-p", img, "games/sub"}).code, 0);
    EXPECT_EQ(readFile(img), before);
}

// cat: the bytes mtype gives, files one after another, binary as they are.
TEST(CliFatVerbsPeer, CatGivesWhatMtypeGives) {
    test::needFatPeers();
    TempDir tmp;
    const std::string img = sampleImage(tmp, "d.st");
    const struct {
        Lines paths;
        Lines mtype;
    } cases[] = {
        {{"A.BIN"}, {"::A.BIN"}},
        {{"long name.txt"}, {"'::long name.txt'"}},
        {{"Games/Sub/a.bin", "GAMES/PIC.PI1"}, {"::GAMES/SUB/A.BIN", "::GAMES/PIC.PI1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths.front());
        Lines args{"cat", img};
        args.insert(args.end(), c.paths.begin(), c.paths.end());
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 0) << r.err;
        std::string want;
        for (const std::string& m : c.mtype) {
            ASSERT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mtype -i " + quote(img) + " " + m + " > " + quote(tmp.file("m"))), 0);
            want += textOf(tmp.file("m"));
        }
        EXPECT_EQ(r.out, want);
        EXPECT_GT(r.out.size(), 699u);
    }
}

// Wildcards as mtools takes them: get against mcopy -s, rm against mdel
// (files only without -r, as mdel skips folders), cat against mtype. Each
// pattern on a copy of the sample, quoted so that no shell expands it.
TEST(CliFatVerbsPeer, WildcardsMatchWhatMtoolsMatches) {
    test::needFatPeers();
    const struct {
        std::string pattern;  // on the disk, from the root
        std::size_t files;    // files mcopy -s takes (a check that the pattern matched)
    } cases[] = {
        {"*.BIN", 1},          // A.BIN; not "long name.txt"
        {"*", 4},              // every name, folders with all they hold
        {"*.*", 2},            // names with an extension: A.BIN, long name.txt
        {"games/*.pi?", 1},    // any case
        {"*.TXT", 1},          // the long name's 8.3 name LONGNA~1.TXT
        {"G*/S*/*", 1},        // wildcards in folder names
        {"?.BIN", 1},
        {"GAMES/*", 2},        // PIC.PI1, and SUB with its A.BIN
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        TempDir tmp;
        const std::string ours = sampleImage(tmp, "ours.st"), twin = tmp.file("twin.st");
        fs::copy_file(ours, twin);
        const std::string peerPath = quote("::" + c.pattern);
        // get and mcopy -s.
        fs::create_directories(tmp.file("get"));
        fs::create_directories(tmp.file("mcopy"));
        const Ran got = cli({"get", ours, c.pattern, "-d", tmp.file("get")});
        EXPECT_EQ(got.code, 0) << got.err;
        ASSERT_EQ(sh("mcopy -s -n -i " + quote(twin) + " " + peerPath + " " + quote(tmp.file("mcopy"))), 0);
        std::map<std::string, Bytes> mine, theirs;
        for (const auto& [dir, m] : {std::pair{tmp.file("get"), &mine}, std::pair{tmp.file("mcopy"), &theirs}})
            for (const auto& e : fs::recursive_directory_iterator(dir))
                if (e.is_regular_file()) (*m)[upperAscii(fs::relative(e.path(), dir).generic_string())] = readFile(e.path().string());
        // Names as the PC has them, case aside: mcopy gives a matched name's
        // extension the pattern's case ("PIC.pi1" for "*.pi?").
        EXPECT_EQ(mine, theirs);
        EXPECT_EQ(mine.size(), c.files);
        // cat and mtype (files only, folder order).
        const Ran cat = cli({"cat", ours, c.pattern});
        ASSERT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mtype -i " + quote(twin) + " " + peerPath + " > " + quote(tmp.file("m"))), 0);
        EXPECT_EQ(cat.out, textOf(tmp.file("m")));
        // rm and mdel.
        const Ran rm = cli({"rm", ours, c.pattern});
        const int mdel = sh("mdel -i " + quote(twin) + " " + peerPath);
        EXPECT_EQ(rm.code == 0, mdel == 0) << rm.err;
        EXPECT_EQ(fsckProblems(ours), "");
        EXPECT_EQ(listing(ours), listing(twin));
    }
}

// rm and mv --json: one object per path in the shared shape; exit codes
// 0, 1 (some done) and 2 (none).
TEST(CliFatVerbsPeer, RmAndMvTellTheirResultsAsJson) {
    test::needFatPeers();
    TempDir tmp;
    const std::string img = sampleImage(tmp, "d.st");
    const std::string head = "{\"image\":" + cli::jsonString(img) + ",\"files\":[";
    const Ran rm = cli({"rm", "--json", "-r", img, "GAMES", "NOPE"});
    EXPECT_EQ(rm.code, 1);
    EXPECT_EQ(rm.out, head + "{\"path\":\"GAMES\",\"status\":\"done\",\"reason\":null,\"bytes\":8000},"
                             "{\"path\":\"NOPE\",\"status\":\"failed\",\"reason\":\"not on the disk\",\"bytes\":0}]}\n");
    const Ran mv = cli({"mv", "--json", img, "A.BIN", "OTHER"});
    EXPECT_EQ(mv.code, 0);
    EXPECT_EQ(mv.out, head + "{\"path\":\"A.BIN\",\"status\":\"done\",\"reason\":null,\"bytes\":0}]}\n");
    const Ran none = cli({"rm", "--json", img, "OTHER"});
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.out,
              head + "{\"path\":\"OTHER\",\"status\":\"failed\",\"reason\":\"is a folder (use -r)\",\"bytes\":0}]}\n");
    EXPECT_EQ(fsckProblems(img), "");
}

}  // namespace
}  // namespace df
