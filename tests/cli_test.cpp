// diskferry-cli called in process: every verb against the window's own
// command on the same inputs (same bytes written, same figures, same lines),
// with expected values from hand-laid fixtures; bad usage and hostile inputs
// end with exit code 2 and one line.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "formats/msa_convert.h"
#include "formats/stt.h"
#include "formats/stt_commands.h"
#include "imaging/identify.h"
#include "stbrowser/picture.h"
#include "stbrowser/st_browser.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "support/fat12_fixture.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::readFile;
using test::TempDir;
using test::writeFile;
using Lines = std::vector<std::string>;

struct Ran {
    int code;
    std::string out, err;
};

Ran cli(const Lines& args) {
    std::ostringstream out, err;
    cli::Io io{out, err, false, nullptr};
    const int code = cli::run(args, io);
    return {code, out.str(), err.str()};
}

Lines lines(const std::string& text) {
    Lines l;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

// A 720K disk: README.TXT (1500 bytes, clusters 2-3), GAMES/ (cluster 4)
// holding PIC.PI1 (700 bytes, cluster 5), and a volume label.
test::Fat12Image sampleVolume() {
    test::Fat12Image img;
    img.root(0, test::slot("MYDISK     ", 0x08, 0));
    img.root(1, test::fileSlot("README  TXT", 2, 1500, test::dosTime(10, 20, 30), test::dosDate(1999, 12, 31)));
    img.root(2, test::dirSlot("GAMES      ", 4));
    img.file({2, 3}, test::randomBytes(1500, 1));
    img.subdir(4, 0, {test::fileSlot("PIC     PI1", 5, 700, test::dosTime(1, 2, 4), test::dosDate(2001, 2, 3))});
    img.file({5}, test::randomBytes(700, 2));
    return img;
}

// The ST browser of the window open on an image.
struct Browser {
    test::Rig rig;
    test::Fat12Image img;
    std::unique_ptr<StBrowserDialog> dlg;

    Browser(test::Fat12Image image, const std::string& path) : img(std::move(image)) {
        img.useIn(rig, path);
        dlg = std::make_unique<StBrowserDialog>(rig.app, rig.win);
        dlg->init();
    }
    Lines list() { return rig.win.lists[stid::List]; }
};

// ---- Bad usage and hostile inputs -------------------------------------------

TEST(CliUsage, BadUsageAndHostileInputsEndWithCode2AndOneLine) {
    TempDir tmp;
    fs::create_directory(tmp.file("folder.st"));
    writeFile(tmp.file("empty.st"), {});
    writeFile(tmp.file("tiny.st"), Bytes(100, 0));
    Bytes disk = sampleVolume().bytes();
    disk.resize(300000);
    writeFile(tmp.file("cut.st"), disk);
    // An MSA header of 80 cylinders and 2 sides with only two track records.
    Bytes msa = test::msaFile({9, 2, 2}, test::randomBytes(9 * 512 * 4, 3), false);
    msa[9] = 79;
    writeFile(tmp.file("cut.msa"), msa);
    writeFile(tmp.file("notmsa.msa"), Bytes(2000, 0x41));
    writeFile(tmp.file("a.st"), sampleVolume().bytes());
    const std::string t = tmp.path() + "/";
    const std::pair<Lines, std::string> cases[] = {
        {{}, "diskferry-cli: no verb given (see diskferry-cli --help)"},
        {{"frobnicate"}, "diskferry-cli: unknown verb \"frobnicate\" (see diskferry-cli --help)"},
        {{"identify", t + "missing.st"}, "diskferry-cli: " + t + "missing.st: no such file"},
        {{"ls", t + "folder.st"}, "diskferry-cli: " + t + "folder.st: is a folder, not an image file"},
        {{"identify", t + "empty.st"}, "diskferry-cli: " + t + "empty.st: is empty"},
        {{"get", t + "tiny.st", "-d", t}, "diskferry-cli: " + t + "tiny.st: too short for a disk image (100 bytes)"},
        {{"ls", t + "cut.st"},
         "diskferry-cli: " + t + "cut.st: truncated: holds 300000 bytes, its geometry (9 sectors, 80 cylinders, 2 sides) needs 737280"},
        {{"convert", t + "cut.msa", t + "x.st"},
         "diskferry-cli: " + t + "cut.msa: truncated: its header tells 160 tracks, the file holds 4 whole ones"},
        {{"identify", t + "notmsa.msa"}, "diskferry-cli: " + t + "notmsa.msa: not an MSA image (its header is not one)"},
        {{"identify"}, "diskferry-cli identify: give either an IMAGE or --floppy (see diskferry-cli identify --help)"},
        {{"ls", t + "a.st", "--bogus"}, "diskferry-cli ls: unknown option --bogus (see diskferry-cli ls --help)"},
        {{"convert", t + "a.st"}, "diskferry-cli convert: missing operands: IN OUT (see diskferry-cli convert --help)"},
        {{"image", t + "x.st", "--retries"},
         "diskferry-cli image: the option --retries needs a value (N) (see diskferry-cli image --help)"},
        {{"image", t + "x.st", "--retries", "many"},
         "diskferry-cli image: --retries wants a number 0 to 127: \"many\" (see diskferry-cli image --help)"},
        {{"scan", "--floppy"}, "diskferry-cli: no floppy driver on this system: give --virtual-drive PATH"},
        {{"image", t + "x.st"}, "diskferry-cli: no floppy driver on this system: give --virtual-drive PATH"},
        {{"convert", t + "a.st", t + "b.dsk"},
         "diskferry-cli convert: both images are raw (.st/.dsk is raw, .msa is MSA): nothing to convert (see "
         "diskferry-cli convert --help)"},
        {{"get", t + "a.st"}, "diskferry-cli get: missing -d DIR (see diskferry-cli get --help)"},
        {{"get", t + "a.st", "-d", t + "nodir"}, "diskferry-cli: " + t + "nodir: no such folder"},
        {{"ls", t + "a.st", "NOPE"}, "diskferry-cli: " + t + "a.st: NOPE: not on the disk"},
        {{"pic", t + "a.st", t + "a.bmp"},
         "diskferry-cli pic: " + t + "a.st: the name must end in .PCS or .PCH (see diskferry-cli pic --help)"},
        {{"stt-report", t + "a.st"}, "diskferry-cli: " + t + "a.st: not an STT image (it does not start with \"STEM\")"},
    };
    for (const auto& [args, line] : cases) {
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 2) << line;
        EXPECT_EQ(r.err, line + "\n");
        EXPECT_EQ(r.out, "") << line;
    }
}

TEST(CliUsage, HelpAndVersion) {
    const Ran help = cli({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* verb : {"identify", "scan", "convert", "stt-report", "image", "write", "ls", "get", "put", "mkdir", "pic"})
        EXPECT_NE(help.out.find("\n  " + std::string(verb) + " "), std::string::npos) << verb;
    EXPECT_NE(help.out.find("README.md, section \"Command line\""), std::string::npos);
    const Ran verb = cli({"write", "--help"});
    EXPECT_EQ(verb.code, 0);
    EXPECT_EQ(lines(verb.out)[0],
              "Usage: diskferry-cli write IN [--no-format] [--skew N] [--geometry SPT,CYLS,SIDES] [--virtual-drive PATH] "
              "[--virtual-faults FILE] [--virtual-trace FILE]");
    EXPECT_EQ(cli({"--version"}).out, std::string("diskferry-cli ") + DF_VERSION + "\n");
}

// ---- identify, convert, stt-report, pic -------------------------------------

TEST(CliIdentify, FiguresAreTheWindowCommandsOnEachSystem) {
    TempDir tmp;
    struct Case {
        std::string name;
        Bytes image;
        std::string json;
    };
    const Case cases[] = {
        {"pc.st", sampleVolume().bytes(),
         R"({"source":"@","kind":"raw","system":"PC 720K","recognised":"PC 720K format","geometry":{"sectorsPerTrack":9,"cylinders":80,"sides":2},"bootGeometry":{"sectorsPerTrack":9,"cylinders":80,"sides":2},"fat":{"sectorsPerFat":3,"sectorsPerCluster":2,"rootDirSectors":7,"mediaByte":249},"vand":null})"},
        {"st.msa", test::msaFile({10, 82, 2}, test::rawDisk({10, 82, 2}, 5, test::fatBootSector(test::atariStBoot(10, 82, 2))), true),
         R"({"source":"@","kind":"msa","system":"Atari ST","recognised":"","geometry":{"sectorsPerTrack":10,"cylinders":82,"sides":2},"bootGeometry":{"sectorsPerTrack":10,"cylinders":82,"sides":2},"fat":{"sectorsPerFat":5,"sectorsPerCluster":2,"rootDirSectors":7,"mediaByte":249},"vand":null})"},
        {"zx.dsk", test::vandDisk(true, true),
         R"({"source":"@","kind":"raw","system":"ZX Vand","recognised":"ZxVand-AB","geometry":{"sectorsPerTrack":10,"cylinders":80,"sides":2},"bootGeometry":{"sectorsPerTrack":0,"cylinders":80,"sides":0},"fat":null,"vand":{"layout":2,"text":"ZxVand-AB","sideBHeadZero":false}})"},
    };
    for (const Case& c : cases) {
        const std::string path = tmp.file(c.name);
        writeFile(path, c.image);
        const Ran r = cli({"identify", "--json", path});
        ASSERT_EQ(r.code, 0) << r.err;
        std::string want = c.json;
        want.replace(want.find('@'), 1, path);
        EXPECT_EQ(r.out, want + "\n");
        // The window's identification of the same file.
        const Identification id = identifyImageFile(path, c.name.ends_with("msa") ? KindMsa : KindRaw, BootSector{});
        EXPECT_EQ(r.out.find("\"sectorsPerFat\":" + std::to_string(id.boot.sectorsPerFat)) != std::string::npos,
                  id.hasFigures());
    }
    const Ran text = cli({"identify", tmp.file("pc.st")});
    EXPECT_EQ(text.out, "Source: " + tmp.file("pc.st") +
                            "\nKind: raw\nSystem: PC 720K\nRecognised: PC 720K format\nGeometry: 9 sectors, 80 cylinders, 2 "
                            "sides\nSectors/FAT: 3\nSectors/Cluster: 2\nSectors/Root dir: 7\nMedia byte: 249\n");
}

TEST(CliConvert, WritesTheWindowCommandsBytesBothWays) {
    TempDir tmp;
    const Geometry g{10, 81, 2};
    Bytes raw = test::rawDisk(g, 9, test::fatBootSector(test::atariStBoot(10, 81, 2)));
    // Runs worth compressing.
    std::fill(raw.begin() + 20000, raw.begin() + 60000, 0xE5);
    writeFile(tmp.file("w.st"), raw);
    for (const bool compress : {false, true}) {
        const std::string out = tmp.file(compress ? "c.msa" : "u.msa");
        Lines args{"convert", tmp.file("w.st"), out};
        if (compress) args.push_back("--compress");
        ASSERT_EQ(cli(args).code, 0);
        MsaConvertOptions o{KindRaw, g, compress};
        ASSERT_EQ(convertStMsaFile(tmp.file("w.st"), o).end, MsaConvertEnd::Written);
        EXPECT_EQ(readFile(out), readFile(tmp.file("w.msa"))) << compress;
        EXPECT_EQ(test::rawOfMsa(readFile(out)), raw);  // the independent reader
        // And back: the window writes w.st beside the MSA file.
        fs::copy_file(out, tmp.file("back.msa"), fs::copy_options::overwrite_existing);
        ASSERT_EQ(cli({"convert", out, tmp.file("cliback.st"), "--force"}).code, 0);
        ASSERT_EQ(convertStMsaFile(tmp.file("back.msa"), {KindMsa, {}, false}).end, MsaConvertEnd::Written);
        EXPECT_EQ(readFile(tmp.file("cliback.st")), readFile(tmp.file("back.st")));
        EXPECT_EQ(readFile(tmp.file("cliback.st")), raw);
    }
}

TEST(CliConvert, ReplacesAFileOnlyWithForce) {
    TempDir tmp;
    writeFile(tmp.file("a.st"), sampleVolume().bytes());
    writeFile(tmp.file("a.msa"), {1, 2, 3});
    const Ran kept = cli({"convert", tmp.file("a.st"), tmp.file("a.msa")});
    EXPECT_EQ(kept.code, 2);
    EXPECT_EQ(kept.err, "diskferry-cli: " + tmp.file("a.msa") + ": exists (use --force to replace it)\n");
    EXPECT_EQ(readFile(tmp.file("a.msa")), (Bytes{1, 2, 3}));
    EXPECT_EQ(cli({"convert", tmp.file("a.st"), tmp.file("a.msa"), "--force"}).code, 0);
    EXPECT_EQ(test::rawOfMsa(readFile(tmp.file("a.msa"))), sampleVolume().bytes());
    const Ran self = cli({"convert", tmp.file("a.msa"), tmp.file("A.MSA"), "--force"});
    EXPECT_EQ(self.code, 2);
}

TEST(CliSttReport, TheWindowsReportBesideOrWhereAsked) {
    TempDir tmp;
    SttImageWriter w;
    w.addTrack(test::ids(0, 0, {1, 3, 2}), {});
    w.addTrack(test::ids(0, 1, {9}, 3), {});
    const Bytes stt = w.build(1, 2);
    writeFile(tmp.file("d.stt"), stt);
    const std::string want =
        "STT image file param's:\n\nCylinders: 1\nSides: 2\n\nCyl: 0 Side: 0 Sectors: 3 #s: 1 x2, 3 x2, 2 x2, \n"
        "Cyl: 0 Side: 1 Sectors: 1 #s: 9 x3, \n\nUsed tracks total: 2\n\n";
    ASSERT_EQ(sttReportText(stt), want);  // the window's text
    ASSERT_EQ(cli({"stt-report", tmp.file("d.stt")}).code, 0);
    const Bytes beside = readFile(tmp.file("d.txt"));
    EXPECT_EQ(std::string(beside.begin(), beside.end()), want);
    EXPECT_EQ(cli({"stt-report", tmp.file("d.stt")}).code, 2);  // d.txt is there now
    EXPECT_EQ(cli({"stt-report", tmp.file("d.stt"), "-"}).out, want);
    EXPECT_EQ(cli({"stt-report", "--json", tmp.file("d.stt")}).out,
              R"({"file":")" + tmp.file("d.stt") +
                  R"(","cylinders":1,"sides":2,"tracks":[{"cylinder":0,"side":0,"damaged":false,"sectors":[{"c":0,"h":0,"r":1,"n":2},{"c":0,"h":0,"r":3,"n":2},{"c":0,"h":0,"r":2,"n":2}]},{"cylinder":0,"side":1,"damaged":false,"sectors":[{"c":0,"h":1,"r":9,"n":3}]}],"usedTracks":2})"
                  "\n");
}

TEST(CliPic, TheViewsBmp) {
    TempDir tmp;
    const Bytes pch = test::randomBytes(kPictureWorkBytes, 4);
    writeFile(tmp.file("p.pch"), pch);
    ASSERT_EQ(cli({"pic", tmp.file("p.pch"), tmp.file("p.bmp")}).code, 0);
    const Bytes bmp = readFile(tmp.file("p.bmp"));
    EXPECT_EQ(bmp, pictureToBmp(pch, PictureKind::Pch));
    ASSERT_EQ(bmp.size(), 192054u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
}

// ---- ls, get, put, mkdir ----------------------------------------------------

TEST(CliFat, LsShowsTheBrowsersLines) {
    TempDir tmp;
    Browser b(sampleVolume(), tmp.file("d.st"));
    const Lines root{"MYDISK  .     VOL", "README  .TXT  1500", "GAMES   .     DIR"};
    ASSERT_EQ(b.list(), root);
    EXPECT_EQ(lines(cli({"ls", tmp.file("d.st")}).out), root);
    b.rig.win.click(stid::List, 2);
    b.dlg->command(stid::OpenDir, 0);
    ASSERT_EQ(b.list(), Lines{"PIC     .PI1  700"});
    EXPECT_EQ(lines(cli({"ls", tmp.file("d.st"), "games"}).out), b.list());
    EXPECT_EQ(cli({"ls", "--json", tmp.file("d.st"), "/GAMES/PIC.PI1"}).out,
              R"({"image":")" + tmp.file("d.st") +
                  R"(","path":"/GAMES/","entries":[{"name":"PIC.PI1","type":"file","size":700,"date":"2001-02-03","time":"01:02:04","cluster":5,"line":"PIC     .PI1  700"}],"freeBytes":726016,"usedBytes":4096})"
                  "\n");
}

// A folder's files as relative path -> bytes, and their modification times.
std::map<std::string, Bytes> tree(const std::string& dir) {
    std::map<std::string, Bytes> t;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        t[fs::relative(e.path(), dir).generic_string()] = e.is_regular_file() ? readFile(e.path().string()) : Bytes{};
    return t;
}

long long mtime(const std::string& path) {
    const auto t = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

TEST(CliFat, GetWritesWhatExtractWritesWithTheDiskTimes) {
    TempDir tmp;
    fs::create_directories(tmp.file("win"));
    fs::create_directories(tmp.file("cli"));
    Browser b(sampleVolume(), tmp.file("d.st"));
    b.rig.st.extractDir = tmp.file("win") + "/";
    for (int i = 0; i < 3; ++i) b.rig.win.listSetSelected(stid::List, i, true);
    b.dlg->command(stid::Extract, 0);
    ASSERT_EQ(cli({"get", tmp.file("d.st"), "-d", tmp.file("cli")}).code, 0);
    const auto want = tree(tmp.file("win"));
    ASSERT_EQ(want.size(), 3u);  // README.TXT, GAMES, GAMES/PIC.PI1
    EXPECT_EQ(tree(tmp.file("cli")), want);
    EXPECT_EQ(want.at("README.TXT"), test::randomBytes(1500, 1));
    // The disk's times, taken as UTC: 1999-12-31 10:20:30, 2001-02-03 01:02:04.
    EXPECT_EQ(mtime(tmp.file("cli/README.TXT")), 946635630);
    EXPECT_EQ(mtime(tmp.file("cli/GAMES/PIC.PI1")), 981162124);

    // One file by its path; an existing one is replaced only with --force.
    fs::create_directories(tmp.file("one"));
    ASSERT_EQ(cli({"get", tmp.file("d.st"), "games/pic.pi1", "-d", tmp.file("one")}).code, 0);
    EXPECT_EQ(tree(tmp.file("one")), (std::map<std::string, Bytes>{{"PIC.PI1", test::randomBytes(700, 2)}}));
    writeFile(tmp.file("one/PIC.PI1"), {7});
    const Ran kept = cli({"get", tmp.file("d.st"), "GAMES/PIC.PI1", "-d", tmp.file("one")});
    EXPECT_EQ(kept.code, 2);
    EXPECT_EQ(kept.err, "diskferry-cli: " + tmp.file("one") + "/PIC.PI1: exists (use --force to replace it)\n");
    EXPECT_EQ(tree(tmp.file("one")), (std::map<std::string, Bytes>{{"PIC.PI1", {7}}}));
    // One missing among others: done in part.
    const Ran part = cli({"get", tmp.file("d.st"), "GAMES/PIC.PI1", "NOPE.TXT", "-d", tmp.file("one"), "--force"});
    EXPECT_EQ(part.code, 1);
    EXPECT_EQ(part.err, "diskferry-cli: " + tmp.file("d.st") + ": NOPE.TXT: not on the disk\n");
    EXPECT_EQ(tree(tmp.file("one")), (std::map<std::string, Bytes>{{"PIC.PI1", test::randomBytes(700, 2)}}));
}

TEST(CliFat, PutWritesWhatAddFilesWrites) {
    TempDir tmp;
    fs::create_directories(tmp.file("pc"));
    const std::string a = tmp.file("pc/notes one.txt"), c = tmp.file("pc/data.bin");
    writeFile(a, test::randomBytes(3000, 5));
    writeFile(c, test::randomBytes(1025, 6));
    // 2010-06-07 08:09:10 UTC on both PC files.
    const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1275898150)));
    fs::last_write_time(a, when);
    fs::last_write_time(c, when);

    Browser b(sampleVolume(), tmp.file("win.st"));
    b.rig.win.checks[stid::CurrentTime] = false;
    b.rig.host.creationTimes[a] = b.rig.host.creationTimes[c] = SystemTime{2010, 6, 7, 8, 9, 10, 0};
    b.rig.win.click(stid::List, 2);
    b.dlg->command(stid::OpenDir, 0);
    b.rig.host.multiAnswers.push_back(std::make_pair(tmp.file("pc"), Lines{"notes one.txt", "data.bin"}));
    b.dlg->command(stid::AddFiles, 0);
    ASSERT_TRUE(b.rig.host.boxes.empty());

    writeFile(tmp.file("cli.st"), sampleVolume().bytes());
    const Ran r = cli({"put", tmp.file("cli.st"), a, c, "--to", "GAMES"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readFile(tmp.file("cli.st")), readFile(tmp.file("win.st")));
    // The entry as laid by hand: NOTES_ON.TXT, 3000 bytes, at cluster 6.
    const Bytes d = readFile(tmp.file("cli.st"));
    const std::size_t slot = test::Fat12Image::clusterOffset(4) + 3 * 32;
    EXPECT_EQ(std::string(d.begin() + slot, d.begin() + slot + 11), "NOTES_ONTXT");
    EXPECT_EQ(d[slot + 26], 6);

    // A name already there, a folder and a missing file: each told, the rest added.
    writeFile(tmp.file("pc/new.txt"), {1, 2, 3});
    const Ran part = cli({"put", tmp.file("cli.st"), a, tmp.file("pc"), tmp.file("pc/none"), tmp.file("pc/new.txt"),
                          "--to", "GAMES"});
    EXPECT_EQ(part.code, 1);
    EXPECT_EQ(part.err, "diskferry-cli: " + a + ": a file or folder of that name is already in the folder\n"
                        "diskferry-cli: " + tmp.file("pc") + ": is a folder (put takes files)\n"
                        "diskferry-cli: " + tmp.file("pc/none") + ": no such file\n");
    EXPECT_EQ(lines(cli({"ls", tmp.file("cli.st"), "GAMES"}).out).back(), "NEW     .TXT  3");
}

TEST(CliFat, MkdirMakesWhatNewFolderMakes) {
    TempDir tmp;
    Browser b(sampleVolume(), tmp.file("win.st"));
    b.rig.win.click(stid::List, 2);
    b.dlg->command(stid::OpenDir, 0);
    b.rig.win.texts[stid::FolderName] = "SAVES.X";
    b.dlg->command(stid::NewFolder, 0);
    ASSERT_TRUE(b.rig.host.boxes.empty());
    writeFile(tmp.file("cli.st"), sampleVolume().bytes());
    ASSERT_EQ(cli({"mkdir", tmp.file("cli.st"), "Games/saves.x"}).code, 0);
    Bytes win = readFile(tmp.file("win.st")), mine = readFile(tmp.file("cli.st"));
    // The same bytes but the times of the clock: the entry in GAMES (slot 3)
    // and the new folder's "." entry (cluster 6).
    for (const std::size_t at : {test::Fat12Image::clusterOffset(4) + 3 * 32, test::Fat12Image::clusterOffset(6)})
        for (std::size_t i = 22; i < 26; ++i) win[at + i] = mine[at + i] = 0;
    EXPECT_EQ(mine, win);
    EXPECT_EQ(std::string(mine.begin() + test::Fat12Image::clusterOffset(4) + 96,
                          mine.begin() + test::Fat12Image::clusterOffset(4) + 107),
              "SAVES   X  ");
    const Ran again = cli({"mkdir", tmp.file("cli.st"), "GAMES/SAVES.X"});
    EXPECT_EQ(again.code, 2);
    EXPECT_EQ(again.err, "diskferry-cli: " + tmp.file("cli.st") +
                             ": GAMES/SAVES.X: a file or folder of that name is already in the folder\n");
}

TEST(CliFat, WritesAreRefusedOnMsaAndOtherSystems) {
    TempDir tmp;
    writeFile(tmp.file("d.msa"), test::msaFile({9, 80, 2}, sampleVolume().bytes(), false));
    writeFile(tmp.file("f.txt"), {1});
    writeFile(tmp.file("zx.st"), test::vandDisk(true, true));
    const Bytes before = readFile(tmp.file("d.msa"));
    const Ran r = cli({"put", tmp.file("d.msa"), tmp.file("f.txt")});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "diskferry-cli: " + tmp.file("d.msa") +
                         ": Write to MSA images not supported (convert it to a raw .st image first)\n");
    EXPECT_EQ(readFile(tmp.file("d.msa")), before);
    EXPECT_EQ(cli({"mkdir", tmp.file("d.msa"), "X"}).code, 2);
    // Reading an MSA image works.
    EXPECT_EQ(lines(cli({"ls", tmp.file("d.msa")}).out)[1], "README  .TXT  1500");
    const Ran zx = cli({"ls", tmp.file("zx.st")});
    EXPECT_EQ(zx.err, "diskferry-cli: " + tmp.file("zx.st") + ": a ZX Vand disk, not a FAT12 volume\n");
}

// ---- The floppy verbs on the virtual drive ----------------------------------

TEST(CliFloppy, ImageAndWriteCarryTheDiskWholeInEachFormat) {
    TempDir tmp;
    const Bytes disk = sampleVolume().bytes();
    writeFile(tmp.file("disk.st"), disk);
    const std::string vd = "--virtual-drive=" + tmp.file("disk.st");
    for (const char* name : {"copy.st", "copy.msa", "copy.stt"}) {
        const Ran r = cli({"image", tmp.file(name), vd});
        ASSERT_EQ(r.code, 0) << name << r.err;
        EXPECT_EQ(r.out, std::string(name).ends_with("stt") ? "160 tracks saved to STT file\n" : "1440 sectors saved to img. file\n");
        // Back onto a blank disk, which the virtual drive saves as raw.
        const std::string blank = tmp.file(std::string("blank-") + name + ".st");
        const Ran w = cli({"write", tmp.file(name), "--virtual-drive", blank});
        ASSERT_EQ(w.code, 0) << name << w.err;
        EXPECT_EQ(readFile(blank), disk) << name;
    }
    EXPECT_EQ(readFile(tmp.file("copy.st")), disk);
    EXPECT_EQ(test::rawOfMsa(readFile(tmp.file("copy.msa"))), disk);
    EXPECT_EQ(cli({"image", tmp.file("copy.st"), vd}).code, 2);  // exists
}

TEST(CliFloppy, BadSectorsAreToldAndMakeThePartialCode) {
    TempDir tmp;
    writeFile(tmp.file("disk.st"), sampleVolume().bytes());
    writeFile(tmp.file("faults.txt"), {'c', 'r', 'c', ' ', '3', ' ', '1', ' ', '4', '\n'});
    const Ran r = cli({"image", tmp.file("out.st"), "--log", "--retries", "2", "--virtual-drive", tmp.file("disk.st"),
                       "--virtual-faults", tmp.file("faults.txt")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "diskferry-cli: floppy: Tr  3 Side 1 Sec  4 CRC error.\n");
    EXPECT_EQ(r.out, "1440 sectors saved to img. file\n");
    const Bytes log = readFile(tmp.file("out.log"));
    EXPECT_NE(std::string(log.begin(), log.end()).find("Tr  3 Side 1 Sec  4 CRC error. Ls: 66"), std::string::npos);
}

TEST(CliFloppy, IdentifyAndScanTheFloppy) {
    TempDir tmp;
    writeFile(tmp.file("disk.st"), sampleVolume().bytes());
    const Ran id = cli({"identify", "--floppy", "--virtual-drive", tmp.file("disk.st")});
    EXPECT_EQ(id.out, "Source: floppy\nSystem: PC 720K\nRecognised: PC 720K format\nGeometry: 9 sectors, 80 cylinders, 2 "
                      "sides\nSectors/FAT: 3\nSectors/Cluster: 2\nSectors/Root dir: 7\nMedia byte: 249\n");
    const Ran scan = cli({"scan", "--floppy", "--virtual-drive", tmp.file("disk.st")});
    ASSERT_EQ(scan.code, 0);
    const Lines l = lines(scan.out);
    ASSERT_EQ(l.size(), 160u);
    EXPECT_EQ(l[0], "T0 S0  1 2 3 4 5 6 7 8 9 ");
    EXPECT_EQ(l[159], "T79 S1  1 2 3 4 5 6 7 8 9 ");
    const Ran json = cli({"scan", "--floppy", "--json", "--geometry", "9,1,1", "--virtual-drive", tmp.file("disk.st")});
    EXPECT_EQ(json.out, R"({"tracks":[{"cylinder":0,"head":0,"sectors":[1,2,3,4,5,6,7,8,9]}],"complete":true})" "\n");
}

}  // namespace
}  // namespace df
