// FAT names against mtools 4.0.32 and dosfstools: the 8.3 names put and
// mkdir make are the ones mcopy makes for the same PC names, long names
// that mcopy wrote are read beside their 8.3 names, long names put writes
// are read by mdir, and fsck.fat -n finds every volume clean. Missing tools
// fail the tests.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/imaging/identify.h"
#include "support/cli_run.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "ui/st_browser/st_browser.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::quote;
using test::readFile;
using test::TempDir;
using test::writeFile;
using Lines = std::vector<std::string>;

int sh(const std::string& cmd) { return test::runPeer(cmd); }

using test::cli;
using test::Ran;
using test::lines;

void needTools() {
    for (const char* t : {"mformat", "mcopy", "mdir", "mmd", "fsck.fat"})
        ASSERT_TRUE(test::haveTool(t)) << t << " is missing (Debian packages mtools, dosfstools)";
}

std::string fileText(const std::string& path) {
    const Bytes b = readFile(path);
    return {b.begin(), b.end()};
}

// fsck.fat -n: exit 0 and nothing it would change.
void expectClean(const std::string& img) {
    const std::string log = img + ".fsck";
    const int rc = test::run("fsck.fat -n " + quote(img) + " >" + quote(log) + " 2>&1");
    const std::string text = fileText(log);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_EQ(text.find("Leaving filesystem unchanged"), std::string::npos) << text;
}

// A blank 720K volume from mformat: its root is sectors 7 to 13.
constexpr std::size_t kRootAt = 7 * 512;
std::string blankDisk(const TempDir& tmp, const std::string& name) {
    const std::string img = tmp.file(name);
    EXPECT_EQ(sh("mformat -C -f 720 -i " + quote(img) + " ::"), 0);
    return img;
}

// The 11 name bytes of the 8.3 entries of the root, in slot order (no
// long-name slots).
Lines rootShortNames(const std::string& img) {
    const Bytes d = readFile(img);
    Lines names;
    for (std::size_t o = kRootAt; o < kRootAt + 7 * 512 && d[o] != 0; o += 32)
        if (d[o + 11] != 0x0F && d[o] != 0xE5) names.emplace_back(d.begin() + o, d.begin() + o + 11);
    return names;
}

// PC names and the 8.3 name (11 bytes) that mcopy 4.0.32 stores for each,
// copied in this order into one blank volume (so the later ~n tails count
// the earlier names). Recorded from mcopy and checked against it again below.
const std::vector<std::pair<std::string, std::string>> kMcopyNames = {
    {"readme.txt", "README  TXT"},     {"notes one.txt", "NOTESO~1TXT"},  {"archive.tar.gz", "ARCHIV~1GZ "},
    {"longfilename", "LONGFI~1   "},  {".profile", "PROFIL~1   "},    {"..x", "X~1        "},
    {".a.b", "A~1     B  "},           {"a..b", "A~2     B  "},      {"my picture.pi1", "MYPICT~1PI1"},
    {"a+b.c", "A_B~1   C  "},          {"x[1].txt", "X_1_~1  TXT"},    {"semi;colon", "SEMI_C~1   "},
    {"eq=al,comma", "EQ_AL_~1   "},    {"ABCDEFGHI.TXT", "ABCDEF~1TXT"},
    {"ABCDEFGH.TEXT", "ABCDEF~1TEX"},  {"Abc.Txt", "ABC     TXT"},     {"a b", "AB~1       "},
    {"file.t x", "FILE~1  TX "},       {"x.y.z", "XY~1    Z  "},      {"lots.of.dots.here", "LOTSOF~1HER"},
    {"a.b.", "AB~2       "},           {" lead", "LEAD~1     "},      {"trail ", "TRAIL      "},
    {"A.B C", "A~1     BC "},          {"ABCDEFGHIJ", "ABCDEF~1   "},  {"abcdefgh.ijkl", "ABCDEF~1IJK"},
    {"a~b", "A~B        "},            {"ok!#$%", "OK!#$%     "},     {"x-y_z", "X-Y_Z      "},
    {"x.", "X          "},             {"12345678.123", "12345678123"},
};

// Eleven names of one stem: ~1 to ~9, then the tail takes a character more.
std::vector<std::pair<std::string, std::string>> elevenOfOneStem() {
    std::vector<std::pair<std::string, std::string>> t;
    for (int i = 1; i <= 11; ++i)
        t.emplace_back("longfilename" + std::to_string(i) + ".txt",
                       (i < 10 ? "LONGFI~" : "LONGF~") + std::to_string(i) + "TXT");
    return t;
}

void putEach(const TempDir& tmp, const std::string& img, const std::vector<std::pair<std::string, std::string>>& names,
             const Lines& extra) {
    fs::create_directories(tmp.file("pc"));
    for (const auto& [name, _] : names) {
        writeFile(tmp.file("pc/" + name), {1});
        if (!extra.empty() && extra[0] == "mcopy") {
            ASSERT_EQ(sh("mcopy -i " + quote(img) + " " + quote(tmp.file("pc/" + name)) + " :: </dev/null"), 0) << name;
            continue;
        }
        Lines args{"put", img, tmp.file("pc/" + name)};
        args.insert(args.end(), extra.begin(), extra.end());
        const Ran r = cli(args);
        ASSERT_EQ(r.code, 0) << name << ": " << r.err;
    }
}

Lines namesOf(const std::vector<std::pair<std::string, std::string>>& t) {
    Lines l;
    for (const auto& row : t) l.push_back(row.second);
    return l;
}

TEST(FatNamesPeer, PutMakesTheShortNamesMcopyMakes) {
    needTools();
    for (const auto& table : {kMcopyNames, elevenOfOneStem()}) {
        TempDir tmp;
        const std::string mine = blankDisk(tmp, "mine.img"), theirs = blankDisk(tmp, "theirs.img");
        putEach(tmp, theirs, table, {"mcopy"});
        putEach(tmp, mine, table, {});
        EXPECT_EQ(rootShortNames(theirs), namesOf(table));
        EXPECT_EQ(rootShortNames(mine), namesOf(table));
        expectClean(mine);
    }
}

// Names mcopy refuses or spells in its code page (or that the shell here
// cannot quote): written by hand as put makes them (every character outside
// ASCII, and any a name cannot hold, one "_"; a tail as the name changed).
TEST(FatNamesPeer, CharactersOutsideAsciiAndForbiddenOnesBecomeUnderscores) {
    needTools();
    const std::vector<std::pair<std::string, std::string>> table = {
        {"\xC3\xBC" "ber.txt", "_BER~1  TXT"},  // "über.txt", one character of two bytes
        {"hello.\xC3\xB1", "HELLO~1 _  "},
        {"a\"q", "A_Q~1      "},
        {"a*b?", "A_B_~1     "},
        {"x<y>z", "X_Y_Z~1    "},
        {"p|q:r", "P_Q_R~1    "},
        {"tab\tx", "TAB_X~1    "},
        {"del\x7F", "DEL_~1     "},
        {"\xE5" "bc.txt", "_BC~1   TXT"},  // a lone byte 0xE5, not UTF-8
        {"'quote'", "_QUOTE~1   "},         // as mcopy 4.0.32 makes it
    };
    TempDir tmp;
    const std::string img = blankDisk(tmp, "d.img");
    putEach(tmp, img, table, {});
    EXPECT_EQ(rootShortNames(img), namesOf(table));
    expectClean(img);
}

// mcopy's volume: the folder "my folder" holding "a long file name.text",
// "Readme.Md" and SHORT.TXT, which needs no long name.
std::string longNamesDisk(const TempDir& tmp) {
    const std::string img = blankDisk(tmp, "long.img"), src = tmp.file("src");
    fs::create_directories(src + "/my folder");
    writeFile(src + "/my folder/a long file name.text", {'h', 'e', 'l', 'l', 'o'});
    writeFile(src + "/Readme.Md", {'a', 'b', 'c'});
    writeFile(src + "/SHORT.TXT", {'q'});
    EXPECT_EQ(sh("cd " + quote(src) + " && mcopy -s -m -i " + quote(img) + " 'my folder' Readme.Md SHORT.TXT ::"), 0);
    return img;
}

// Every file and folder under `dir`, relative paths -> bytes.
std::map<std::string, Bytes> tree(const std::string& dir) {
    std::map<std::string, Bytes> t;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        t[fs::relative(e.path(), dir).generic_string()] = e.is_regular_file() ? readFile(e.path().string()) : Bytes{};
    return t;
}

TEST(FatNamesPeer, LongNamesOfMcopyAreShownBesideTheShortOnesAndRestoredByGet) {
    needTools();
    TempDir tmp;
    const std::string img = longNamesDisk(tmp);
    // As mdir lists them: 8.3 name, size, long name.
    EXPECT_EQ(test::lsEntries(cli({"ls", img}).out),
              (Lines{"MYFOLD~1.     DIR  my folder", "README  .MD   3  Readme.Md", "SHORT   .TXT  1"}));
    EXPECT_EQ(test::lsEntries(cli({"ls", img, "my folder"}).out), Lines{"ALONGF~1.TEX  5  a long file name.text"});
    const std::string json = cli({"ls", "--json", img}).out;
    EXPECT_NE(json.find(R"("name":"MYFOLD~1","longName":"my folder","type":"dir")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("name":"SHORT.TXT","longName":null,"type":"file")"), std::string::npos) << json;

    // get restores the long names, as mcopy does; --short keeps the 8.3 names.
    fs::create_directories(tmp.file("mt"));
    fs::create_directories(tmp.file("long"));
    fs::create_directories(tmp.file("short"));
    ASSERT_EQ(sh("cd " + quote(tmp.file("mt")) + " && mcopy -s -n -i " + quote(img) + " '::*' ."), 0);
    ASSERT_EQ(cli({"get", img, "-d", tmp.file("long")}).code, 0);
    EXPECT_EQ(tree(tmp.file("long")), tree(tmp.file("mt")));
    EXPECT_EQ(tree(tmp.file("long")).size(), 4u);
    ASSERT_EQ(cli({"get", img, "--short", "-d", tmp.file("short")}).code, 0);
    EXPECT_EQ(tree(tmp.file("short")), (std::map<std::string, Bytes>{{"MYFOLD~1", {}},
                                                                     {"MYFOLD~1/ALONGF~1.TEX", {'h', 'e', 'l', 'l', 'o'}},
                                                                     {"README.MD", {'a', 'b', 'c'}},
                                                                     {"SHORT.TXT", {'q'}}}));
    // A path may name the long name.
    fs::create_directories(tmp.file("one"));
    ASSERT_EQ(cli({"get", img, "my folder/A LONG FILE NAME.TEXT", "-d", tmp.file("one")}).code, 0);
    EXPECT_EQ(tree(tmp.file("one")), (std::map<std::string, Bytes>{{"a long file name.text", {'h', 'e', 'l', 'l', 'o'}}}));
}

// mdir's lines of a folder that name entries (no header, no totals).
Lines mdirEntries(const std::string& img, const std::string& folder) {
    const std::string out = img + ".mdir";
    test::run("TZ=UTC LC_ALL=C MTOOLS_SKIP_CHECK=1 mdir -i " + quote(img) + " " + quote("::" + folder) + " >" +
              quote(out) + " 2>&1");
    Lines entries;
    for (const std::string& l : lines(fileText(out)))
        if (l.size() > 40 && l[0] != ' ' && !l.starts_with("Directory")) entries.push_back(l.substr(0, 23) + l.substr(41));
    return entries;
}

TEST(FatNamesPeer, PutAndMkdirWriteLongNamesMdirReads) {
    needTools();
    TempDir tmp;
    const std::string img = blankDisk(tmp, "d.img");
    ASSERT_EQ(cli({"mkdir", img, "my folder", "--long-names"}).code, 0);
    ASSERT_EQ(cli({"mkdir", img, "GAMES", "--long-names"}).code, 0);
    fs::create_directories(tmp.file("pc"));
    const std::string longName(100, 'n');
    for (const std::string& name : Lines{"a long file name.text", "Readme.Md", "SHORT.TXT", longName + ".x"}) {
        writeFile(tmp.file("pc/" + name), {7});
        const Ran r = cli({"put", img, tmp.file("pc/" + name), "--to", "my folder", "--long-names"});
        ASSERT_EQ(r.code, 0) << name << ": " << r.err;
    }
    expectClean(img);
    // As mdir of mtools 4.0.32 shows a volume mcopy filled with the same names.
    EXPECT_EQ(mdirEntries(img, "/"), (Lines{"MYFOLD~1     <DIR>      my folder", "GAMES        <DIR>     "}));
    EXPECT_EQ(mdirEntries(img, "/my folder"),
              (Lines{".            <DIR>     ", "..           <DIR>     ", "ALONGF~1 TEX         1  a long file name.text",
                     "README   MD          1  Readme.Md", "SHORT    TXT         1 ",
                     "NNNNNN~1 X           1  " + longName + ".x"}));
    // The same name again is there already, by its long name.
    const Ran again = cli({"put", img, tmp.file("pc/a long file name.text"), "--to", "my folder", "-q"});
    EXPECT_EQ(again.code, 2);
    EXPECT_EQ(again.err, "diskferry-cli: " + tmp.file("pc/a long file name.text") +
                             ": a file or folder of that name is already in the folder\n");
}

TEST(FatNamesPeer, MkdirRefusesNamesNoFolderMayHave) {
    needTools();
    TempDir tmp;
    const std::string img = blankDisk(tmp, "d.img");
    const Bytes before = readFile(img);
    // The name as the message shows it: a control byte as \xNN.
    const std::pair<std::string, std::string> names[] = {{".", "."},     {"..", ".."},   {"A:B", "A:B"},
                                                         {"*?", "*?"},   {"x<y", "x<y"}, {"p|q", "p|q"},
                                                         {"q\"", "q\""}, {"tab\tx", "tab\\x09x"}, {"...", "..."}};
    for (const auto& [name, shown] : names) {
        const Ran r = cli({"mkdir", img, name, "-q"});
        EXPECT_EQ(r.code, 2) << name;
        EXPECT_EQ(r.err, "diskferry-cli: " + img + ": " + shown +
                             ": invalid name: no file or folder may be named \".\", \"..\" or dots and blanks only, "
                             "nor a folder hold \" * / : < > ? \\ | or control characters\n")
            << name;
    }
    EXPECT_EQ(readFile(img), before);
    // So no folder ".." can take files.
    writeFile(tmp.file("f.txt"), {1});
    const Ran put = cli({"put", img, tmp.file("f.txt"), "--to", ".."});
    EXPECT_EQ(put.code, 2);
    EXPECT_EQ(put.err, "diskferry-cli: " + img + ": ..: not on the disk\n");
    // Names only a short name cannot hold are made as mmd makes them.
    for (const std::string name : {".hidden", "a.b.c", "plus+sign"}) ASSERT_EQ(cli({"mkdir", img, name}).code, 0) << name;
    EXPECT_EQ(rootShortNames(img), (Lines{"HIDDEN~1   ", "AB~1    C  ", "PLUS_S~1   "}));
    expectClean(img);
}

BootSectorInfo bootOf(const Bytes& img) {
    BootSector s{};
    std::copy_n(img.begin(), 512, s.begin());
    return bootSectorInfo(s);
}

// The window's Add files keeps its own names, but where a volume checker
// would refuse them it takes mcopy's (the names of kMcopyNames).
// The ST browser open on a 720K image file.
struct BrowserOn {
    test::Rig rig;
    std::unique_ptr<StBrowserDialog> dlg;
    explicit BrowserOn(const std::string& img) {
        rig.st.diskSource = FromImage;
        rig.st.imageKind = KindRaw;
        rig.st.imagePath = img;
        rig.st.geometry = {9, 80, 2};
        rig.st.bootInfo = bootOf(readFile(img));
        dlg = std::make_unique<StBrowserDialog>(rig.app, rig.win);
        dlg->init();
    }
};

TEST(FatNamesPeer, AddFilesTakesMcopysNameOnlyWhereItsOwnIsRefused) {
    needTools();
    TempDir tmp;
    const std::string img = blankDisk(tmp, "d.img");
    BrowserOn b(img);
    test::Rig& rig = b.rig;
    StBrowserDialog& dlg = *b.dlg;
    const Lines names{"my picture.pi1", "archive.tar.gz", ".profile", "x.y.z", "a..b", "..x", "\xE5" "bc.txt"};
    fs::create_directories(tmp.file("pc"));
    for (const std::string& n : names) writeFile(tmp.file("pc/" + n), {2});
    rig.host.multiAnswers.push_back(std::make_pair(tmp.file("pc"), names));
    dlg.command(stid::AddFiles, 0);
    EXPECT_TRUE(rig.host.boxes.empty());
    // The first two and the last as the browser names them (0xE5 stored as
    // 0x05); the others as mcopy names them.
    EXPECT_EQ(rootShortNames(img), (Lines{"MY_PICTUPI1", "ARCHIVE TAR", "PROFIL~1   ", "XY~1    Z  ", "A~1     B  ",
                                          "X~1        ", "\x05" "BC     TXT"}));
    expectClean(img);
    // get and ls read the first byte back as 0xE5.
    fs::create_directories(tmp.file("out"));
    ASSERT_EQ(cli({"get", img, "-d", tmp.file("out")}).code, 0);
    EXPECT_TRUE(fs::exists(tmp.file("out/\xE5" "BC.TXT")));
    EXPECT_EQ(test::lsEntries(cli({"ls", img}).out).back(), "\xE5" "BC     .TXT  1");
}

TEST(FatNamesPeer, NewFolderTakesTheToolsShortNameOnlyWhereItsOwnIsRefused) {
    needTools();
    TempDir tmp;
    const std::string img = blankDisk(tmp, "d.img");
    BrowserOn b(img);
    test::Rig& rig = b.rig;
    StBrowserDialog& dlg = *b.dlg;
    for (const char* typed : {"GAMES", "A:B", "*?", "X.Y.Z"}) {
        rig.win.texts[stid::FolderName] = typed;
        dlg.command(stid::NewFolder, 0);
    }
    EXPECT_TRUE(rig.host.boxes.empty());
    // GAMES as the window packs it; the others as the tools' rule makes them
    // (a character FAT forbids becomes '_', a second dot goes, and the name
    // takes a ~1 tail; mmd makes XY~1.Z of X.Y.Z).
    EXPECT_EQ(rootShortNames(img), (Lines{"GAMES      ", "A_B~1      ", "__~1       ", "XY~1    Z  "}));
    expectClean(img);
}

TEST(FatNamesPeer, LsJsonTellsAnImpossibleDateAsNullWithTheRawValues) {
    needTools();
    TempDir tmp;
    const std::string img = longNamesDisk(tmp);
    Bytes d = readFile(img);
    // SHORT.TXT, the last root entry (slot 4 after two long-name slots and
    // README.MD): date 0xFFFF (2107-15-31), time 0xBF7D (23:59:58 is 0xBF7D).
    const std::size_t slot = kRootAt + 4 * 32;
    ASSERT_EQ(std::string(d.begin() + slot, d.begin() + slot + 11), "SHORT   TXT");
    d[slot + 24] = d[slot + 25] = 0xFF;
    d[slot + 22] = 0x7D;
    d[slot + 23] = 0xBF;
    writeFile(img, d);
    const std::string json = cli({"ls", "--json", img}).out;
    EXPECT_NE(json.find(R"("date":null,"time":"23:59:58","dateRaw":65535,"timeRaw":49021)"), std::string::npos) << json;
    d[slot + 24] = 0x21;  // 1980-01-01
    d[slot + 25] = 0x00;
    d[slot + 22] = d[slot + 23] = 0xFF;  // hour 31, minute 63, second 62
    writeFile(img, d);
    const std::string json2 = cli({"ls", "--json", img}).out;
    EXPECT_NE(json2.find(R"("date":"1980-01-01","time":null,"dateRaw":33,"timeRaw":65535)"), std::string::npos) << json2;
}

// mcopy's root: slot 0 the one long-name slot of "my folder" (0x41, the
// last part 1), 1 MYFOLD~1, 2 and 3 "Readme.Md" and README.MD, 4 SHORT.TXT.
// Each damage leaves the 8.3 names, and no slot is ever listed as an entry.
TEST(FatNamesPeer, BrokenOrOrphanLongNamesAreIgnored) {
    needTools();
    struct Case {
        const char* what;
        std::size_t at;  // byte offset in the root
        std::uint8_t value;
        Lines want;
    };
    const Lines plain{"MYFOLD~1.     DIR", "README  .MD   3  Readme.Md", "SHORT   .TXT  1"};
    const std::vector<Case> cases = {
        {"a checksum that does not match", 13, 0x00, plain},
        {"the last part not marked", 0, 0x01, plain},
        {"a part numbered 2 first", 0, 0x42, plain},
        {"a slot with a cluster", 26, 0x05, plain},
        {"the entry deleted: an orphan slot", 32, 0xE5, {"README  .MD   3  Readme.Md", "SHORT   .TXT  1"}},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        const std::string img = longNamesDisk(tmp);
        Bytes d = readFile(img);
        d[kRootAt + c.at] = c.value;
        writeFile(img, d);
        EXPECT_EQ(test::lsEntries(cli({"ls", img}).out), c.want) << c.what;
    }
}

}  // namespace
}  // namespace df
