// diskferry-cli called in process: every verb against the window's own
// command on the same inputs (same bytes written, same figures, same lines),
// with expected values from hand-laid fixtures; bad usage and hostile inputs
// end with exit code 2 and one line.
#include "cli/cli.h"
#include "cli/interrupt.h"
#include "cli/json.h"
#include "cli/results.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "commands/convert/msa_convert.h"
#include "commands/imaging/identify.h"
#include "commands/stt/stt_commands.h"
#include "fileformats/atari_picture.h"
#include "images/stt.h"
#include "support/cli_run.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "support/fat12_fixture.h"
#include "support/file_size_limit.h"
#include "support/sam_fixture.h"
#include "support/zx_fixture.h"
#include "ui/sam_window/sam_extractor.h"
#include "ui/st_browser/st_browser.h"
#include "ui/zx_window/zx_window.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::FileSizeLimit;
using test::readFile;
using test::TempDir;
using test::writeFile;
using Lines = std::vector<std::string>;

using test::cli;
using test::Ran;
using test::lines;

// A 720K disk: README.TXT (1500 bytes, clusters 2-3), GAMES/ (cluster 4)
// holding PIC.PI1 (700 bytes, cluster 5), and a volume label.
test::Fat12Image sampleVolume() {
    test::Fat12Image img;
    // Attribute 0x08 marks the volume label; it takes no cluster (start 0), and the listings show
    // it as MYDISK with VOL where a file shows its size. Each call lays the volume afresh, so a
    // test can give one copy to the window and another to the CLI and compare them byte for byte.
    img.root(0, test::slot("MYDISK     ", 0x08, 0));
    // 1500 bytes need two clusters of 1024 bytes (2 sectors of 512 a cluster, as identify
    // reports), hence the chain over clusters 2 and 3. The date and time are the ones the get test
    // checks as UTC seconds.
    img.root(1, test::fileSlot("README  TXT", 2, 1500, test::dosTime(10, 20, 30), test::dosDate(1999, 12, 31)));
    img.root(2, test::dirSlot("GAMES      ", 4));
    // Seed 1 is the one the get tests rebuild with randomBytes(1500, 1) to check the extracted
    // bytes of README.TXT.
    img.file({2, 3}, test::randomBytes(1500, 1));
    // The folder's own cluster is 4 and its parent 0, the root. Its one file starts at cluster 5,
    // so clusters 2 to 5 are used and the put test expects the next file to start at cluster 6.
    img.subdir(4, 0, {test::fileSlot("PIC     PI1", 5, 700, test::dosTime(1, 2, 4), test::dosDate(2001, 2, 3))});
    // 700 bytes fit in the single cluster 5; seed 2 is the one later tests rebuild to check
    // PIC.PI1's bytes.
    img.file({5}, test::randomBytes(700, 2));
    return img;
}

// The ST browser of the window open on an image.
struct Browser {
    // Holds the window whose lists, checks and texts the tests read and set, the host whose
    // file-picker answers, creation times and message boxes they queue and inspect, and the state
    // the dialog reads.
    test::Rig rig;
    test::Fat12Image img;
    // Held by pointer so that the dialog is made only after the image has been placed in the rig.
    std::unique_ptr<StBrowserDialog> dlg;

    // The image goes to the rig under path first, then the dialog is made and initialised, so its
    // first listing is of that image's root folder.
    Browser(test::Fat12Image image, const std::string& path) : img(std::move(image)) {
        img.useIn(rig, path);
        dlg = std::make_unique<StBrowserDialog>(rig.app, rig.win);
        dlg->init();
    }
    // A copy of the window's file list, one line per entry as the browser laid it out; re-read
    // after each command.
    Lines list() { return rig.win.lists[stid::List]; }
};

// ---- Bad usage and hostile inputs -------------------------------------------

TEST(CliUsage, BadUsageAndHostileInputsEndWithCode2AndOneLine) {
    TempDir tmp;
    // A folder under an image's name, so the CLI must refuse it as a folder rather than fail on
    // reading it.
    fs::create_directory(tmp.file("folder.st"));
    writeFile(tmp.file("empty.st"), {});
    // 100 bytes passes the empty check but cannot hold a disk image; the refusal names the size.
    writeFile(tmp.file("tiny.st"), Bytes(100, 0));
    Bytes disk = sampleVolume().bytes();
    // Cut to 300000 bytes while the boot sector still tells 9 sectors, 80 cylinders and 2 sides,
    // which need 9 x 512 x 80 x 2 = 737280 bytes, the figure the refusal names.
    disk.resize(300000);
    writeFile(tmp.file("cut.st"), disk);
    // An MSA header of 80 cylinders and 2 sides with only two track records.
    Bytes msa = test::msaFile({9, 2, 2}, test::randomBytes(9 * 512 * 4, 3), false);
    // The geometry {9, 2, 2} gave 2 x 2 = 4 track records. Byte 9 is the low byte of the header's
    // big-endian ending-track word; 79 makes it tell tracks 0 to 79 on 2 sides, 160 tracks,
    // against the 4 the file holds.
    msa[9] = 79;
    writeFile(tmp.file("cut.msa"), msa);
    // 2000 bytes of 'A' carry no MSA header, so the .msa name alone must not make them an MSA
    // image.
    writeFile(tmp.file("notmsa.msa"), Bytes(2000, 0x41));
    // The same past the first 16 KiB that tell an image's format.
    writeFile(tmp.file("bignotmsa.msa"), Bytes(20000, 0x41));
    writeFile(tmp.file("a.st"), sampleVolume().bytes());
    // The STEM magic and six more bytes: 10 in all, four short of the 14-byte header, so this is a
    // damaged STT image rather than a foreign file.
    writeFile(tmp.file("short.stt"), {'S', 'T', 'E', 'M', 1, 0, 1, 0, 80, 0});
    // The expected lines are built from this prefix so each names its file by the same path the
    // CLI was given.
    const std::string t = tmp.path() + "/";
    // Each case pairs the arguments with the single stderr line expected. The first group fails on
    // its input file, the next on usage; scan and image without --virtual-drive fail because no
    // floppy driver is there.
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
        {{"ls", t + "bignotmsa.msa"}, "diskferry-cli: " + t + "bignotmsa.msa: not an MSA image (its header is not one)"},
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
        // It does start with STEM: a damaged STT image, not a foreign file.
        {{"stt-report", t + "short.stt"},
         "diskferry-cli: " + t + "short.stt: a damaged STT image: 10 bytes, shorter than its 14-byte header"},
        {{"write", t + "short.stt", "--virtual-drive", t + "v.st"},
         "diskferry-cli: " + t + "short.stt: a damaged STT image: 10 bytes, shorter than its 14-byte header"},
    };
    // Every case must end with code 2, exactly one stderr line ending in a newline, and nothing on
    // stdout.
    for (const auto& [args, line] : cases) {
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 2) << line;
        EXPECT_EQ(r.err, line + "\n");
        EXPECT_EQ(r.out, "") << line;
    }
}

TEST(CliUsage, HelpAndVersion) {
    // The top-level help must name each verb at the start of an indented line of its own.
    const Ran help = cli({"--help"});
    EXPECT_EQ(help.code, 0);
    // Matched as a newline, two spaces, the verb and a space, so a verb that appears only inside
    // another line's text does not count.
    for (const char* verb : {"identify", "scan", "convert", "stt-report", "image", "write", "ls", "get", "put", "mkdir", "pic"})
        EXPECT_NE(help.out.find("\n  " + std::string(verb) + " "), std::string::npos) << verb;
    // The help points to the README section that holds the full text.
    EXPECT_NE(help.out.find("README.md, section \"Command line\""), std::string::npos);
    // The exit codes, one line each.
    for (const char* code : {"\n  0    done\n", "\n  1    done in part: each file skipped or failed is named on stderr\n",
                             "\n  2    nothing done: bad usage, not a disk image", "\n  130  interrupted (Ctrl-C, SIGINT or SIGTERM)"})
        EXPECT_NE(help.out.find(code), std::string::npos) << code;
    // A verb's own help starts with its usage line, which lists every option write takes, in
    // order.
    const Ran verb = cli({"write", "--help"});
    EXPECT_EQ(verb.code, 0);
    EXPECT_EQ(lines(verb.out)[0],
              "Usage: diskferry-cli write IN [--no-format] [--skew N] [--geometry SPT,CYLS,SIDES] [--per-sector] [--json] "
              "[--virtual-drive PATH] [--virtual-faults FILE] [--virtual-trace FILE] [--virtual-timing] "
              "[--virtual-latency MS] [--virtual-rpm RPM]");
    // --version prints the program name, a space, DF_VERSION as a string, then a newline.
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
    // The '@' in each expected JSON is where the file's path goes. The cases are a PC 720K volume,
    // a compressed MSA of a 10-sector, 82-cylinder Atari ST disk, and a ZX Vand disk, which has no
    // FAT figures (fat is null) but a vand object.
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
        // Replaces the one '@' with the path the file was written to, since identify echoes the
        // path as given.
        want.replace(want.find('@'), 1, path);
        EXPECT_EQ(r.out, want + "\n");
        // The window's identification of the same file.
        const Identification id = identifyImageFile(path, c.name.ends_with("msa") ? KindMsa : KindRaw, BootSector{});
        // The CLI's JSON must carry sectorsPerFat with the window's figure exactly when the window
        // found FAT figures; for the Vand disk neither has any.
        EXPECT_EQ(r.out.find("\"sectorsPerFat\":" + std::to_string(id.boot.sectorsPerFat)) != std::string::npos,
                  id.hasFigures());
    }
    // Without --json the same figures come as label: value lines, the geometry as one phrase, and
    // the vand part left out for a PC volume.
    const Ran text = cli({"identify", tmp.file("pc.st")});
    EXPECT_EQ(text.out, "Source: " + tmp.file("pc.st") +
                            "\nKind: raw\nSystem: PC 720K\nRecognised: PC 720K format\nGeometry: 9 sectors, 80 cylinders, 2 "
                            "sides\nSectors/FAT: 3\nSectors/Cluster: 2\nSectors/Root dir: 7\nMedia byte: 249\n");
}

TEST(CliConvert, WritesTheWindowCommandsBytesBothWays) {
    TempDir tmp;
    // 81 cylinders, not the common 80, so the conversion must take its geometry from the disk
    // rather than from a default.
    const Geometry g{10, 81, 2};
    // An Atari ST boot sector of the same 10 x 81 x 2 geometry, so the raw image tells its own
    // layout.
    Bytes raw = test::rawDisk(g, 9, test::fatBootSector(test::atariStBoot(10, 81, 2)));
    // Runs worth compressing.
    std::fill(raw.begin() + 20000, raw.begin() + 60000, 0xE5);
    // The raw image both the CLI and the window convert.
    writeFile(tmp.file("w.st"), raw);
    // Each pass converts with the CLI and with the window and compares; then both convert back and
    // compare again.
    for (const bool compress : {false, true}) {
        const std::string out = tmp.file(compress ? "c.msa" : "u.msa");
        Lines args{"convert", tmp.file("w.st"), out};
        if (compress) args.push_back("--compress");
        ASSERT_EQ(cli(args).code, 0);
        // The window's options: the input is raw, its geometry g, and compression as this pass; it
        // writes w.msa beside w.st.
        MsaConvertOptions o{KindRaw, g, compress};
        ASSERT_EQ(convertStMsaFile(tmp.file("w.st"), o).end, MsaConvertEnd::Written);
        EXPECT_EQ(readFile(out), readFile(tmp.file("w.msa"))) << compress;
        // rawOfMsa is the test's own MSA reader, so the check does not rest on the program's
        // reader alone.
        EXPECT_EQ(test::rawOfMsa(readFile(out)), raw);  // the independent reader
        // And back: the window writes w.st beside the MSA file.
        fs::copy_file(out, tmp.file("back.msa"), fs::copy_options::overwrite_existing);
        // --force because cliback.st is left from the first pass.
        ASSERT_EQ(cli({"convert", out, tmp.file("cliback.st"), "--force"}).code, 0);
        ASSERT_EQ(convertStMsaFile(tmp.file("back.msa"), {KindMsa, {}, false}).end, MsaConvertEnd::Written);
        // The CLI's raw file must equal the window's back.st, and both the original disk.
        EXPECT_EQ(readFile(tmp.file("cliback.st")), readFile(tmp.file("back.st")));
        EXPECT_EQ(readFile(tmp.file("cliback.st")), raw);
    }
}

TEST(CliConvert, ReplacesAFileOnlyWithForce) {
    TempDir tmp;
    writeFile(tmp.file("a.st"), sampleVolume().bytes());
    writeFile(tmp.file("a.msa"), {1, 2, 3});
    // Without --force an existing output file is refused with code 2 and keeps its three bytes.
    const Ran kept = cli({"convert", tmp.file("a.st"), tmp.file("a.msa")});
    EXPECT_EQ(kept.code, 2);
    EXPECT_EQ(kept.err, "diskferry-cli: " + tmp.file("a.msa") + ": exists (use --force to replace it)\n");
    EXPECT_EQ(readFile(tmp.file("a.msa")), (Bytes{1, 2, 3}));
    // With --force it is replaced, and the test's MSA reader gets the sample volume back from it.
    EXPECT_EQ(cli({"convert", tmp.file("a.st"), tmp.file("a.msa"), "--force"}).code, 0);
    EXPECT_EQ(test::rawOfMsa(readFile(tmp.file("a.msa"))), sampleVolume().bytes());
    // Input and output here are both MSA and differ only in letter case; the run must end with
    // code 2 whatever line it prints.
    const Ran self = cli({"convert", tmp.file("a.msa"), tmp.file("A.MSA"), "--force"});
    EXPECT_EQ(self.code, 2);
}

TEST(CliSttReport, TheWindowsReportBesideOrWhereAsked) {
    TempDir tmp;
    SttImageWriter w;
    // Three sectors on cylinder 0, side 0 in the order 1, 3, 2; the report keeps the order as
    // written and shows each size code as x2.
    w.addTrack(test::ids(0, 0, {1, 3, 2}), {});
    // One sector, 9, on side 1 with size code 3, reported as 9 x3.
    w.addTrack(test::ids(0, 1, {9}, 3), {});
    // 1 cylinder and 2 sides, the figures the report's header prints; tracks not added are not
    // counted as used.
    const Bytes stt = w.build(1, 2);
    writeFile(tmp.file("d.stt"), stt);
    // Two used tracks, each line listing its sector IDs with their size codes.
    const std::string want =
        "STT image file param's:\n\nCylinders: 1\nSides: 2\n\nCyl: 0 Side: 0 Sectors: 3 #s: 1 x2, 3 x2, 2 x2, \n"
        "Cyl: 0 Side: 1 Sectors: 1 #s: 9 x3, \n\nUsed tracks total: 2\n\n";
    // The window's report of the same bytes is the reference the CLI's file and stdout are both
    // held to.
    ASSERT_EQ(sttReportText(stt), want);  // the window's text
    // With no output named, the report goes beside the image: d.stt gives d.txt.
    ASSERT_EQ(cli({"stt-report", tmp.file("d.stt")}).code, 0);
    const Bytes beside = readFile(tmp.file("d.txt"));
    EXPECT_EQ(std::string(beside.begin(), beside.end()), want);
    // A second run finds d.txt there and refuses with code 2 rather than replace it.
    EXPECT_EQ(cli({"stt-report", tmp.file("d.stt")}).code, 2);  // d.txt is there now
    // The output name '-' sends the text to stdout, so the existing d.txt is no obstacle.
    EXPECT_EQ(cli({"stt-report", tmp.file("d.stt"), "-"}).out, want);
    // In JSON each track carries a damaged flag and each sector its c, h, r and n fields, in the
    // order they were written.
    EXPECT_EQ(cli({"stt-report", "--json", tmp.file("d.stt")}).out,
              R"({"file":")" + tmp.file("d.stt") +
                  R"(","cylinders":1,"sides":2,"tracks":[{"cylinder":0,"side":0,"damaged":false,"sectors":[{"c":0,"h":0,"r":1,"n":2},{"c":0,"h":0,"r":3,"n":2},{"c":0,"h":0,"r":2,"n":2}]},{"cylinder":0,"side":1,"damaged":false,"sectors":[{"c":0,"h":1,"r":9,"n":3}]}],"usedTracks":2})"
                  "\n");
}

TEST(CliPic, TheViewsBmp) {
    TempDir tmp;
    // Random bytes of the picture work size: the BMP must be the view's whatever the content.
    const Bytes pch = test::randomBytes(kPictureWorkBytes, 4);
    writeFile(tmp.file("p.pch"), pch);
    ASSERT_EQ(cli({"pic", tmp.file("p.pch"), tmp.file("p.bmp")}).code, 0);
    const Bytes bmp = readFile(tmp.file("p.bmp"));
    // pictureToBmp is the view's conversion, so the CLI writes the view's bytes.
    EXPECT_EQ(bmp, pictureToBmp(pch, PictureKind::Pch));
    // The size is set by the picture format, not by the content, so random bytes give the same
    // length.
    ASSERT_EQ(bmp.size(), 192054u);
    // A BMP file starts with the two bytes 'B' and 'M'.
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
}

// ---- ls, get, put, mkdir ----------------------------------------------------

TEST(CliFat, LsShowsTheBrowsersLines) {
    TempDir tmp;
    Browser b(sampleVolume(), tmp.file("d.st"));
    // Names show as the 8-character name, a dot and the 3-character extension; a folder or label
    // shows DIR or VOL where a file shows its size.
    const Lines root{"MYDISK  .     VOL", "README  .TXT  1500", "GAMES   .     DIR"};
    ASSERT_EQ(b.list(), root);
    // lsEntries keeps only the entry lines of the CLI's text. The free figure in the full text:
    // 1440 sectors less 1 boot, 6 FAT and 7 root-directory sectors leave 1426, that is 713
    // clusters of 1024 bytes; clusters 2 to 5 are used, and 709 x 1024 = 726016. Label and folder
    // hold date and time 0, shown as 1980-00-00 00:00.
    EXPECT_EQ(test::lsEntries(cli({"ls", tmp.file("d.st")}).out), root);
    // The whole text: each entry with the date and time it holds, then the totals.
    EXPECT_EQ(cli({"ls", tmp.file("d.st")}).out,
              "MYDISK  .     VOL       1980-00-00 00:00\n"
              "README  .TXT  1500      1999-12-31 10:20\n"
              "GAMES   .     DIR       1980-00-00 00:00\n"
              "1 file, 1500 bytes; 726016 bytes free\n");
    // Row 2 is GAMES; clicking it and sending OpenDir makes the browser list the folder, as a user
    // would.
    b.rig.win.click(stid::List, 2);
    b.dlg->command(stid::OpenDir, 0);
    ASSERT_EQ(b.list(), Lines{"PIC     .PI1  700"});
    // The CLI takes the folder name in lower case and finds GAMES.
    EXPECT_EQ(test::lsEntries(cli({"ls", tmp.file("d.st"), "games"}).out), b.list());
    // Naming a file lists just that entry under its folder's path. The raw fields are packed DOS
    // values: date (2001 - 1980) x 512 + 2 x 32 + 3 = 10819, time 1 x 2048 + 2 x 32 + 4 / 2 =
    // 2114. usedBytes counts clusters 2 to 5, 4096 bytes.
    EXPECT_EQ(cli({"ls", "--json", tmp.file("d.st"), "/GAMES/PIC.PI1"}).out,
              R"({"image":")" + tmp.file("d.st") +
                  R"(","path":"/GAMES/","entries":[{"name":"PIC.PI1","longName":null,"type":"file","size":700,"date":"2001-02-03","time":"01:02:04","dateRaw":10819,"timeRaw":2114,"cluster":5,"line":"PIC     .PI1  700"}],"freeBytes":726016,"usedBytes":4096})"
                  "\n");
}

TEST(CliListings, ControlBytesInDiskNamesReachNoTerminal) {
    TempDir tmp;
    // README.TXT renamed on the disk to bytes that would clear a screen and ring.
    Bytes fat = sampleVolume().bytes();
    // The stored 11-byte directory name, found by its bytes so the test needs no offset into the
    // volume.
    const std::string was = "README  TXT";
    const auto at = std::search(fat.begin(), fat.end(), was.begin(), was.end());
    ASSERT_NE(at, fat.end());
    // Eleven bytes, the length of a stored name: R, then escape, a screen-clear sequence, bell,
    // delete and a space, then the TXT extension kept.
    const std::string hostile = "R\x1B[2J\x07\x7F TXT";
    std::copy(hostile.begin(), hostile.end(), at);
    writeFile(tmp.file("d.st"), fat);
    // Control bytes and delete come out as lowercase \x escapes while printable bytes such as [2J
    // stay as they are; the rest of the line, dates and totals, is unchanged.
    EXPECT_EQ(lines(cli({"ls", tmp.file("d.st")}).out),
              (Lines{"MYDISK  .     VOL       1980-00-00 00:00", "R\\x1b[2J\\x07\\x7f .TXT  1500      1999-12-31 10:20",
                     "GAMES   .     DIR       1980-00-00 00:00", "1 file, 1500 bytes; 726016 bytes free"}));
    // An error line that names it.
    const Ran missing = cli({"ls", tmp.file("d.st"), "R\x1B[2J"});
    // A name given on the command line that holds control bytes is escaped the same way in the
    // error line.
    EXPECT_EQ(missing.err, "diskferry-cli: " + tmp.file("d.st") + ": R\\x1b[2J: not on the disk\n");
    // A SAM name likewise, with a carriage return that would overwrite the line.
    test::SamImage sam;
    // Type 19 lists as a CODE file; the name mixes escape, backspace and carriage return, shown as
    // \x08 and \x0d so nothing moves the cursor.
    sam.file(0, {.type = 19, .name = "A\x1B[2J\x08\rB", .body = test::randomBytes(10, 1), .sectors = {40}});
    writeFile(tmp.file("s.mgt"), sam.bytes());
    EXPECT_EQ(lines(cli({"sam", "ls", tmp.file("s.mgt")}).out),
              (Lines{"File Name         Type           Length    Execute at  Start",
                     "1    A\\x1b[2J\\x08\\x0dB     CODE file      10        -           32768"}));
}

// A folder's files as relative path -> bytes, and their modification times.
std::map<std::string, Bytes> tree(const std::string& dir) {
    std::map<std::string, Bytes> t;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        t[fs::relative(e.path(), dir).generic_string()] = e.is_regular_file() ? readFile(e.path().string()) : Bytes{};
    return t;
}

// Converts from the file clock to the system clock, so the figure is seconds since the Unix epoch
// and compares with literal values.
long long mtime(const std::string& path) {
    const auto t = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

TEST(CliFat, GetWritesWhatExtractWritesWithTheDiskTimes) {
    TempDir tmp;
    fs::create_directories(tmp.file("win"));
    fs::create_directories(tmp.file("cli"));
    Browser b(sampleVolume(), tmp.file("d.st"));
    // The window's extract folder, given with its trailing slash.
    b.rig.st.extractDir = tmp.file("win") + "/";
    // All three root rows are selected, the label among them, which gives no file; the window then
    // extracts what get with no names extracts.
    for (int i = 0; i < 3; ++i) b.rig.win.listSetSelected(stid::List, i, true);
    b.dlg->command(stid::Extract, 0);
    // --utc takes the disk's times as UTC, so the times checked below do not depend on the
    // machine's time zone.
    ASSERT_EQ(cli({"get", tmp.file("d.st"), "-d", tmp.file("cli"), "--utc"}).code, 0);
    const auto want = tree(tmp.file("win"));
    // Three entries: the label yields nothing, while the folder and its one file are both listed.
    ASSERT_EQ(want.size(), 3u);  // README.TXT, GAMES, GAMES/PIC.PI1
    EXPECT_EQ(tree(tmp.file("cli")), want);
    EXPECT_EQ(want.at("README.TXT"), test::randomBytes(1500, 1));
    // The disk's times, taken as UTC: 1999-12-31 10:20:30, 2001-02-03 01:02:04.
    EXPECT_EQ(mtime(tmp.file("cli/README.TXT")), 946635630);
    // Worked for README.TXT: 2000-01-01 00:00:00 is 946684800, and 13 h 39 min 30 s less, 49170
    // seconds, gives 946635630.
    EXPECT_EQ(mtime(tmp.file("cli/GAMES/PIC.PI1")), 981162124);

    // One file by its path; an existing one is replaced only with --force.
    fs::create_directories(tmp.file("one"));
    // Path matching ignores case, and only the file, not its folder, lands in DIR.
    ASSERT_EQ(cli({"get", tmp.file("d.st"), "games/pic.pi1", "-d", tmp.file("one")}).code, 0);
    EXPECT_EQ(tree(tmp.file("one")), (std::map<std::string, Bytes>{{"PIC.PI1", test::randomBytes(700, 2)}}));
    writeFile(tmp.file("one/PIC.PI1"), {7});
    // Without --force the file in DIR is refused; with nothing done the code is 2, and the summary
    // line follows the error.
    const Ran kept = cli({"get", tmp.file("d.st"), "GAMES/PIC.PI1", "-d", tmp.file("one")});
    EXPECT_EQ(kept.code, 2);
    EXPECT_EQ(kept.err, "diskferry-cli: " + tmp.file("one") + "/PIC.PI1: exists (use --force to replace it)\n"
        "get: 0 done, 1 failed\n");
    EXPECT_EQ(tree(tmp.file("one")), (std::map<std::string, Bytes>{{"PIC.PI1", {7}}}));
    // One missing among others: done in part.
    const Ran part = cli({"get", tmp.file("d.st"), "GAMES/PIC.PI1", "NOPE.TXT", "-d", tmp.file("one"), "--force"});
    // One name found, one missing: code 1, the missing one told against the image, and PIC.PI1
    // replaced because of --force.
    EXPECT_EQ(part.code, 1);
    EXPECT_EQ(part.err, "diskferry-cli: " + tmp.file("d.st") + ": NOPE.TXT: not on the disk\n"
        "get: 1 done, 1 failed\n");
    EXPECT_EQ(tree(tmp.file("one")), (std::map<std::string, Bytes>{{"PIC.PI1", test::randomBytes(700, 2)}}));
}

// get writes each file straight into place: a file already in DIR is left
// whole without --force (the others are written); with --force a file
// whose clusters cannot be read leaves the old one as it was; a PC file
// that cannot be written whole leaves nothing behind.
TEST(CliFat, GetNeverLeavesAHalfFileNorTouchesOneItKeeps) {
    TempDir tmp;
    writeFile(tmp.file("d.st"), sampleVolume().bytes());
    // README.TXT of 2500 bytes whose chain runs 2 -> 6 -> 2: one cluster
    // readable, then a loop.
    test::Fat12Image looped = sampleVolume();
    // 2500 bytes need three clusters of 1024, so the chain must run on after cluster 6 but returns
    // to 2, a loop after one readable cluster.
    looped.root(1, test::fileSlot("README  TXT", 2, 2500, test::dosTime(10, 20, 30), test::dosDate(1999, 12, 31)));
    looped.fat(2, 6);
    looped.fat(6, 2);
    // The looped chain goes in a second image; d.st stays the sample.
    writeFile(tmp.file("loop.st"), looped.bytes());
    const std::string image = tmp.file("d.st"), kept = tmp.file("kept"), forced = tmp.file("forced");
    fs::create_directories(kept);
    fs::create_directories(forced);
    // A README.TXT of other content is already in kept.
    writeFile(kept + "/README.TXT", {9, 9});
    // Getting the whole image: README.TXT fails for the file in the way while GAMES/PIC.PI1 is
    // written, so the code is 1.
    const Ran r = cli({"get", image, "-d", kept, "--json"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "diskferry-cli: " + kept + "/README.TXT: exists (use --force to replace it)\n"
        "get: 1 done, 1 failed\n");
    EXPECT_EQ(r.out, "{\"image\":" + cli::jsonString(image) +
                         ",\"files\":[{\"path\":\"README.TXT\",\"status\":\"failed\",\"reason\":\"not moved into DIR\","
                         "\"bytes\":0},{\"path\":\"GAMES/PIC.PI1\",\"status\":\"done\",\"reason\":null,\"bytes\":700}]}\n");
    // The old README.TXT keeps its two bytes; the folder GAMES was made for PIC.PI1.
    EXPECT_EQ(tree(kept), (std::map<std::string, Bytes>{{"README.TXT", {9, 9}}, {"GAMES", {}},
                                                         {"GAMES/PIC.PI1", test::randomBytes(700, 2)}}));

    writeFile(forced + "/README.TXT", {7, 7, 7});
    // Even with --force, a file whose clusters cannot all be read is not extracted, and the old
    // file keeps its three bytes.
    const Ran loop = cli({"get", tmp.file("loop.st"), "README.TXT", "-d", forced, "--force"});
    EXPECT_EQ(loop.code, 2);
    EXPECT_EQ(loop.err, "diskferry-cli: " + tmp.file("loop.st") + ": README.TXT: not extracted: its clusters cannot be read\n"
        "get: 0 done, 1 failed\n");
    EXPECT_EQ(tree(forced), (std::map<std::string, Bytes>{{"README.TXT", {7, 7, 7}}}));

    // A name that is a folder in DIR, and a file larger than the process may write.
    const std::string full = tmp.file("full");
    // A folder under the name PIC.PI1 would take inside GAMES, so that name cannot become a file.
    fs::create_directories(full + "/GAMES/PIC.PI1");
    const Ran failed = [&] {
        // Caps the size of files the process writes at 1024 bytes, below README.TXT's 1500, so
        // writing it fails with the system's File too large; the limit object lives only for this
        // run.
        const FileSizeLimit limit(1024);
        return cli({"get", image, "-d", full});
    }();
    EXPECT_EQ(failed.code, 2);
    EXPECT_EQ(failed.err, "diskferry-cli: " + image + ": README.TXT: not extracted: the PC file cannot be written: File too large\n" +
                              "diskferry-cli: " + image + ": GAMES/PIC.PI1: not extracted: the PC refuses its name\n"
        "get: 0 done, 2 failed\n");
    // Nothing of README.TXT is left, not even its first 1024 bytes, and the folder in PIC.PI1's
    // place is as it was.
    EXPECT_EQ(tree(full), (std::map<std::string, Bytes>{{"GAMES", {}}, {"GAMES/PIC.PI1", {}}}));
}

TEST(CliFat, PutWritesWhatAddFilesWrites) {
    TempDir tmp;
    fs::create_directories(tmp.file("pc"));
    // A name with a space and more than eight characters, which must be shortened to fit an 8.3
    // entry.
    const std::string a = tmp.file("pc/notes one.txt"), c = tmp.file("pc/data.bin");
    writeFile(a, test::randomBytes(3000, 5));
    writeFile(c, test::randomBytes(1025, 6));
    // 2010-06-07 08:09:10 UTC on both PC files.
    const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1275898150)));
    // Both PC files get the same modification time, the one put stores.
    fs::last_write_time(a, when);
    fs::last_write_time(c, when);

    Browser b(sampleVolume(), tmp.file("win.st"));
    // Unchecking CurrentTime makes the window stamp files with their own times, not the clock's,
    // so its bytes can equal the CLI's.
    b.rig.win.checks[stid::CurrentTime] = false;
    // The window reads times through the host; both files are given the same moment the PC times
    // were set to.
    b.rig.host.creationTimes[a] = b.rig.host.creationTimes[c] = SystemTime{2010, 6, 7, 8, 9, 10, 0};
    b.rig.win.click(stid::List, 2);
    b.dlg->command(stid::OpenDir, 0);
    // The file picker's queued answer: the folder and the two names, in the order put gets them.
    b.rig.host.multiAnswers.push_back(std::make_pair(tmp.file("pc"), Lines{"notes one.txt", "data.bin"}));
    b.dlg->command(stid::AddFiles, 0);
    // No message box means the window added both files without complaint.
    ASSERT_TRUE(b.rig.host.boxes.empty());

    writeFile(tmp.file("cli.st"), sampleVolume().bytes());
    // --utc so the PC times land on the disk as the same UTC moment the window was given.
    const Ran r = cli({"put", tmp.file("cli.st"), a, c, "--to", "GAMES", "--utc"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The window's entry as laid by hand: NOTES_ON.TXT, 3000 bytes, at cluster 6.
    Bytes win = readFile(tmp.file("win.st"));
    // GAMES is cluster 4 and its slots 0 to 2 are taken, so the first new file is slot 3, 32 bytes
    // a slot.
    const std::size_t slot = test::Fat12Image::clusterOffset(4) + 3 * 32;
    EXPECT_EQ(std::string(win.begin() + slot, win.begin() + slot + 11), "NOTES_ONTXT");
    // Byte 26 is the low byte of the first cluster; clusters 2 to 5 are used, so the new file
    // starts at 6.
    EXPECT_EQ(win[slot + 26], 6);
    // put writes the same bytes but the name, which is the one mcopy 4.0.32
    // gives "notes one.txt".
    const std::string mcopyName = "NOTESO~1TXT";
    // The window's entry renamed to mcopy's short name; after that the two images must match in
    // every byte.
    std::copy(mcopyName.begin(), mcopyName.end(), win.begin() + static_cast<std::ptrdiff_t>(slot));
    EXPECT_EQ(readFile(tmp.file("cli.st")), win);

    // A name already there, a folder and a missing file: each told, the rest added.
    writeFile(tmp.file("pc/new.txt"), {1, 2, 3});
    // data.bin is already in GAMES from the first put, the folder is given without -r, pc/none
    // does not exist; only new.txt can be added.
    const Ran part = cli({"put", tmp.file("cli.st"), c, tmp.file("pc"), tmp.file("pc/none"), tmp.file("pc/new.txt"),
                          "--to", "GAMES"});
    EXPECT_EQ(part.code, 1);
    EXPECT_EQ(part.err, "diskferry-cli: " + c + ": a file or folder of that name is already in the folder\n"
                        "diskferry-cli: " + tmp.file("pc") + ": is a folder: use -r\n"
                        "diskferry-cli: " + tmp.file("pc/none") + ": no such file\n"
        "put: 1 done, 3 failed\n");
    // The added file is the last entry of GAMES, 3 bytes.
    EXPECT_EQ(test::lsEntries(cli({"ls", tmp.file("cli.st"), "GAMES"}).out).back(), "NEW     .TXT  3");
}

TEST(CliFat, MkdirMakesWhatNewFolderMakes) {
    TempDir tmp;
    Browser b(sampleVolume(), tmp.file("win.st"));
    b.rig.win.click(stid::List, 2);
    b.dlg->command(stid::OpenDir, 0);
    // A folder name with an extension, stored as SAVES padded to 8 and X padded to 3.
    b.rig.win.texts[stid::FolderName] = "SAVES.X";
    b.dlg->command(stid::NewFolder, 0);
    ASSERT_TRUE(b.rig.host.boxes.empty());
    writeFile(tmp.file("cli.st"), sampleVolume().bytes());
    // Given in mixed case; the entry is written in upper case, as the window's.
    ASSERT_EQ(cli({"mkdir", tmp.file("cli.st"), "Games/saves.x"}).code, 0);
    Bytes win = readFile(tmp.file("win.st")), mine = readFile(tmp.file("cli.st"));
    // The same bytes but the times of the clock: the entry in GAMES (slot 3)
    // and the new folder's "." entry (cluster 6).
    for (const std::size_t at : {test::Fat12Image::clusterOffset(4) + 3 * 32, test::Fat12Image::clusterOffset(6)})
        for (std::size_t i = 22; i < 26; ++i) win[at + i] = mine[at + i] = 0;
    EXPECT_EQ(mine, win);
    // Slot 3 of GAMES starts 96 bytes in; its 11-byte name is SAVES padded to 8 and X padded to 3.
    EXPECT_EQ(std::string(mine.begin() + test::Fat12Image::clusterOffset(4) + 96,
                          mine.begin() + test::Fat12Image::clusterOffset(4) + 107),
              "SAVES   X  ");
    // Making it again, in upper case this time, finds the entry: nothing done, code 2.
    const Ran again = cli({"mkdir", tmp.file("cli.st"), "GAMES/SAVES.X"});
    EXPECT_EQ(again.code, 2);
    EXPECT_EQ(again.err, "diskferry-cli: " + tmp.file("cli.st") +
                             ": GAMES/SAVES.X: a file or folder of that name is already in the folder\n"
        "mkdir: 0 done, 1 failed\n");
}

// get, put and mkdir --json: one object per file in the shared shape; a get
// whose files cannot be moved into DIR says so for each of them.
TEST(CliFat, GetPutAndMkdirTellTheirResultsAsJson) {
    TempDir tmp;
    writeFile(tmp.file("d.st"), sampleVolume().bytes());
    fs::create_directories(tmp.file("out"));
    const std::string image = tmp.file("d.st");
    // README.TXT is written, NOPE.TXT missing: code 1, and both results listed in the order named.
    const Ran get = cli({"get", image, "README.TXT", "NOPE.TXT", "-d", tmp.file("out"), "--json"});
    EXPECT_EQ(get.code, 1);
    EXPECT_EQ(get.out, "{\"image\":" + cli::jsonString(image) +
                           ",\"files\":[{\"path\":\"README.TXT\",\"status\":\"done\",\"reason\":null,\"bytes\":1500},"
                           "{\"path\":\"NOPE.TXT\",\"status\":\"failed\",\"reason\":\"not on the disk\",\"bytes\":0}]}\n");
    // README.TXT now exists in out, so nothing is moved in and nothing done; the code is 2.
    const Ran blocked = cli({"get", image, "README.TXT", "-d", tmp.file("out"), "--json"});
    EXPECT_EQ(blocked.code, 2);
    EXPECT_EQ(blocked.out, "{\"image\":" + cli::jsonString(image) +
                               ",\"files\":[{\"path\":\"README.TXT\",\"status\":\"failed\","
                               "\"reason\":\"not moved into DIR\",\"bytes\":0}]}\n");

    writeFile(tmp.file("new.txt"), {1, 2, 3});
    // No --to, so new.txt goes to the root; put's results carry the PC path as given, the bytes
    // stored, and the missing file's reason.
    const Ran put = cli({"put", image, tmp.file("new.txt"), tmp.file("none"), "--json"});
    EXPECT_EQ(put.code, 1);
    EXPECT_EQ(put.out, "{\"image\":" + cli::jsonString(image) + ",\"files\":[{\"path\":" +
                           cli::jsonString(tmp.file("new.txt")) + ",\"status\":\"done\",\"reason\":null,\"bytes\":3},"
                           "{\"path\":" + cli::jsonString(tmp.file("none")) +
                           ",\"status\":\"failed\",\"reason\":\"no such file\",\"bytes\":0}]}\n");

    // A folder's result counts 0 bytes.
    const Ran mkdir = cli({"mkdir", image, "GAMES/SAVES", "--json"});
    EXPECT_EQ(mkdir.code, 0) << mkdir.err;
    EXPECT_EQ(mkdir.out, "{\"image\":" + cli::jsonString(image) +
                             ",\"files\":[{\"path\":\"GAMES/SAVES\",\"status\":\"done\",\"reason\":null,\"bytes\":0}]}\n");
}

TEST(CliFat, WritesAreRefusedOnMsaAndOtherSystems) {
    TempDir tmp;
    // An uncompressed MSA of the sample volume; the refused put must leave it byte for byte as it
    // was.
    writeFile(tmp.file("d.msa"), test::msaFile({9, 80, 2}, sampleVolume().bytes(), false));
    writeFile(tmp.file("f.txt"), {1});
    // A Vand disk under a .st name, for the FAT verbs to refuse by its content.
    writeFile(tmp.file("zx.st"), test::vandDisk(true, true));
    const Bytes before = readFile(tmp.file("d.msa"));
    const Ran r = cli({"put", tmp.file("d.msa"), tmp.file("f.txt")});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "diskferry-cli: " + tmp.file("d.msa") +
                         ": Write to MSA images not supported (convert it to a raw .st image first)\n");
    EXPECT_EQ(readFile(tmp.file("d.msa")), before);
    // mkdir on the MSA image is refused too.
    EXPECT_EQ(cli({"mkdir", tmp.file("d.msa"), "X"}).code, 2);
    // Reading an MSA image works.
    EXPECT_EQ(test::lsEntries(cli({"ls", tmp.file("d.msa")}).out)[1], "README  .TXT  1500");
    const Ran zx = cli({"ls", tmp.file("zx.st")});
    // The FAT verbs name what the disk is when it is not a FAT12 volume.
    EXPECT_EQ(zx.err, "diskferry-cli: " + tmp.file("zx.st") + ": a ZX Vand disk, not a FAT12 volume\n");
}

// ---- The floppy verbs on the virtual drive ----------------------------------

TEST(CliFloppy, ImageAndWriteCarryTheDiskWholeInEachFormat) {
    TempDir tmp;
    const Bytes disk = sampleVolume().bytes();
    writeFile(tmp.file("disk.st"), disk);
    // The --virtual-drive=PATH form; the virtual drive reads its disk from this raw file.
    const std::string vd = "--virtual-drive=" + tmp.file("disk.st");
    // One pass per output format, each chosen by the name's extension.
    for (const char* name : {"copy.st", "copy.msa", "copy.stt"}) {
        // The count on stderr is in tracks for an STT image, 80 cylinders x 2 sides = 160, and in
        // sectors for raw and MSA, 160 x 9 = 1440.
        const Ran r = cli({"image", tmp.file(name), vd});
        ASSERT_EQ(r.code, 0) << name << r.err;
        // What it did on stderr; stdout carries nothing.
        EXPECT_EQ(r.err, std::string(name).ends_with("stt")
                             ? "image: 160 tracks saved to " + tmp.file(name) + "\n"
                             : "image: 1440 of 1440 sectors read into " + tmp.file(name) + "\n");
        EXPECT_EQ(r.out, "");
        // Back onto a blank disk, which the virtual drive saves as raw.
        const std::string blank = tmp.file(std::string("blank-") + name + ".st");
        // A path that does not exist yet: the virtual drive starts with a blank disk and saves
        // what is written to it as raw.
        const Ran w = cli({"write", tmp.file(name), "--virtual-drive", blank});
        ASSERT_EQ(w.code, 0) << name << w.err;
        EXPECT_EQ(w.err, std::string("write: ") + (std::string(name).ends_with("stt") ? "160 tracks" : "1440 sectors") +
                             " written to the floppy\n");
        // Whatever the format in between, the disk comes back byte for byte.
        EXPECT_EQ(readFile(blank), disk) << name;
    }
    EXPECT_EQ(readFile(tmp.file("copy.st")), disk);
    EXPECT_EQ(test::rawOfMsa(readFile(tmp.file("copy.msa"))), disk);
    // copy.st exists, so image without --force refuses with code 2.
    EXPECT_EQ(cli({"image", tmp.file("copy.st"), vd}).code, 2);  // exists
}

// The virtual drive's own file as the image read into or written from:
// refused before anything is read, the file as it was.
TEST(CliFloppy, TheVirtualDrivesDiskIsNeverTheOtherFile) {
    TempDir tmp;
    const Bytes disk = sampleVolume().bytes();
    const std::string x = tmp.file("disk.st");
    // Each case names the file that clashes with the drive's disk, as the expected error line
    // names it.
    const struct {
        Lines args;
        std::string named;
    } cases[] = {
        {{"image", x, "--virtual-drive", x, "--force"}, x},
        {{"image", x, "--virtual-drive=" + x, "--force"}, x},
        // Names compared as Windows compares them.
        {{"image", tmp.file("DISK.ST"), "--virtual-drive", x, "--force"}, tmp.file("DISK.ST")},
        {{"write", x, "--virtual-drive", x}, x},
        {{"write", tmp.file("Disk.St"), "--virtual-drive", x}, tmp.file("Disk.St")},
    };
    // Each case starts from the disk file laid afresh, so one case cannot mask another's change.
    for (const auto& c : cases) {
        writeFile(x, disk);
        const Ran r = cli(c.args);
        EXPECT_EQ(r.code, 2) << c.args[0];
        EXPECT_EQ(r.err, "diskferry-cli: " + c.named + ": is the virtual drive's disk itself\n");
        EXPECT_EQ(r.out, "");
        // Refused before any read or write: the disk file is unchanged.
        EXPECT_EQ(readFile(x), disk);
    }
}

TEST(CliImages, TheContentTellsTheFormatNotTheName) {
    TempDir tmp;
    const Bytes disk = sampleVolume().bytes();
    writeFile(tmp.file("disk.st"), disk);
    const std::string vd = "--virtual-drive=" + tmp.file("disk.st");
    // An MSA and an STT copy of the disk, made through the virtual drive.
    ASSERT_EQ(cli({"image", tmp.file("copy.msa"), vd}).code, 0);
    ASSERT_EQ(cli({"image", tmp.file("copy.stt"), vd}).code, 0);
    // The same bytes under names that say another format, or none.
    writeFile(tmp.file("msa-bytes.st"), readFile(tmp.file("copy.msa")));
    writeFile(tmp.file("stt-bytes.img"), readFile(tmp.file("copy.stt")));
    for (const char* name : {"msa-bytes.st", "stt-bytes.img"}) {
        const std::string blank = tmp.file(std::string("blank-") + name + ".st");
        const Ran w = cli({"write", tmp.file(name), "--virtual-drive", blank});
        ASSERT_EQ(w.code, 0) << name << w.err;
        EXPECT_EQ(readFile(blank), disk) << name;
    }
    // identify reports Kind: msa for the .st name, then the volume's figures.
    const Ran id = cli({"identify", tmp.file("msa-bytes.st")});
    EXPECT_EQ(id.out, "Source: " + tmp.file("msa-bytes.st") +
                          "\nKind: msa\nSystem: PC 720K\nRecognised: PC 720K format\nGeometry: 9 sectors, 80 cylinders, 2 "
                          "sides\nSectors/FAT: 3\nSectors/Cluster: 2\nSectors/Root dir: 7\nMedia byte: 249\n");
    // The MSA magic followed by a header of no disk (0 sectors a track).
    Bytes bad = {0x0E, 0x0F, 0, 0, 0, 1, 0, 0, 0, 79};
    // Magic 0x0E0F, then sectors a track 0, the sides word 1, start track 0 and end track 79;
    // padded to 4096 bytes so the length is no reason to refuse.
    bad.resize(4096, 0);
    writeFile(tmp.file("bad.st"), bad);
    const std::string t = tmp.path() + "/";
    const std::pair<Lines, std::string> refused[] = {
        {{"ls", t + "bad.st"}, "diskferry-cli: " + t + "bad.st: a damaged MSA image: its header tells no disk"},
    };
    // Code 2 and the one line.
    for (const auto& [args, line] : refused) {
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 2) << line;
        EXPECT_EQ(r.err, line + "\n");
    }
    // STT bytes under a raw name are read as the STT image they are: the
    // files of the disk, and its sectors when converted back.
    const Ran lsStt = cli({"ls", t + "stt-bytes.img"}), lsRaw = cli({"ls", t + "disk.st"});
    EXPECT_EQ(lsStt.code, 0) << lsStt.err;
    EXPECT_EQ(lsStt.out, lsRaw.out);
    // convert from the STT bytes gives the raw disk back.
    ASSERT_EQ(cli({"convert", t + "stt-bytes.img", t + "back.st"}).code, 0);
    EXPECT_EQ(readFile(t + "back.st"), disk);
}

TEST(CliInterrupt, AVerbStopsAtItsNextSafePointAndEndsWith130) {
    TempDir tmp;
    writeFile(tmp.file("disk.st"), sampleVolume().bytes());
    // The file put would store, so the put case has one file to stop before.
    writeFile(tmp.file("new.txt"), {'n', 'e', 'w'});
    fs::create_directories(tmp.file("out"));
    // The virtual drive's disk, checked after all cases to be unchanged.
    const std::string vd = "--virtual-drive=" + tmp.file("disk.st");
    // An existing image that image --force would replace; it must keep its three bytes.
    writeFile(tmp.file("old.st"), {'o', 'l', 'd'});
    const std::string interrupted = "diskferry-cli: interrupted";
    const struct {
        Lines args;
        std::string out, err;
    } cases[] = {
        // Polled before the first track's line: nothing scanned is told.
        {{"scan", "--floppy", vd}, "", interrupted + "\n"},
        // Polled before the first track: no sector taken, no image made.
        {{"image", tmp.file("copy.msa"), vd}, "",
         interrupted + ": 0 of 160 tracks read, " + tmp.file("copy.msa") + " not written\n"},
        {{"image", tmp.file("copy.stt"), vd}, "",
         interrupted + ": 0 of 160 tracks read, " + tmp.file("copy.stt") + " not written\n"},
        {{"image", tmp.file("old.st"), vd, "--force"}, "",
         interrupted + ": 0 of 160 tracks read, " + tmp.file("old.st") + " not written\n"},
        // Transfers stop before their first file: nothing is taken or stored.
        {{"get", tmp.file("disk.st"), "-d", tmp.file("out")}, "", interrupted + "\n"},
        {{"put", tmp.file("disk.st"), tmp.file("new.txt")}, "", interrupted + ": 0 of 1 files stored\n"},
        // A verb that does not stop on the way finishes, and still tells it.
        {{"identify", tmp.file("disk.st")},
         "Source: " + tmp.file("disk.st") + "\nKind: raw\nSystem: PC 720K\nRecognised: PC 720K format\nGeometry: 9 "
         "sectors, 80 cylinders, 2 sides\nSectors/FAT: 3\nSectors/Cluster: 2\nSectors/Root dir: 7\nMedia byte: 249\n",
         interrupted + "\n"},
    };
    for (const auto& c : cases) {
        // The interrupt is noted before the verb starts, so each verb meets it at its first poll.
        cli::noteInterrupt();
        const Ran r = cli(c.args);
        // Cleared after each run, so the next case and other tests start without it.
        cli::clearInterrupt();
        EXPECT_EQ(r.code, 130) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
    // The disk in the drive's file is untouched, get wrote nothing, no image
    // was made and the one there is as it was, with nothing left beside it.
    EXPECT_EQ(readFile(tmp.file("disk.st")), sampleVolume().bytes());
    // get made nothing in out.
    EXPECT_TRUE(fs::is_empty(tmp.file("out")));
    EXPECT_EQ(readFile(tmp.file("old.st")), (Bytes{'o', 'l', 'd'}));
    Lines left;
    // Every plain file in the folder; no image or scratch file may be among them.
    for (const auto& e : fs::directory_iterator(tmp.path()))
        if (e.is_regular_file()) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    // disk.st.dflock is expected beside the drive's disk; copy.msa, copy.stt and any file made
    // beside old.st must not exist.
    EXPECT_EQ(left, (Lines{"disk.st", "disk.st.dflock", "new.txt", "old.st"}));
}

TEST(CliFloppy, BadSectorsAreToldAndMakeThePartialCode) {
    TempDir tmp;
    writeFile(tmp.file("disk.st"), sampleVolume().bytes());
    // One fault line for the virtual drive: a CRC error at track 3, side 1, sector 4, as the
    // expected message names it.
    writeFile(tmp.file("faults.txt"), {'c', 'r', 'c', ' ', '3', ' ', '1', ' ', '4', '\n'});
    // --log writes out.log beside out.st; two retries are allowed before the sector is left.
    const Ran r = cli({"image", tmp.file("out.st"), "--log", "--retries", "2", "--virtual-drive", tmp.file("disk.st"),
                       "--virtual-faults", tmp.file("faults.txt")});
    // One unreadable sector makes the run partial: code 1, the sector told on stderr and the
    // summary counting 1439 of 1440.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "diskferry-cli: floppy: Tr  3 Side 1 Sec  4 CRC error.\nimage: 1439 of 1440 sectors read into " +
                         tmp.file("out.st") + "; 1 unreadable, saved as the drive left them\n");
    EXPECT_EQ(r.out, "");
    const Bytes log = readFile(tmp.file("out.log"));
    // The log holds the same line with a further figure after it.
    EXPECT_NE(std::string(log.begin(), log.end()).find("Tr  3 Side 1 Sec  4 CRC error. Ls: 66"), std::string::npos);
}

// A track goes in one driver call, or one call a sector with --per-sector;
// the disk comes across whole either way. Identifying the floppy first
// reads its boot sector twice (at 500 kbit/s, then at 250).
TEST(CliFloppy, PerSectorKeepsOneCallASector) {
    TempDir tmp;
    const Bytes disk = sampleVolume().bytes();
    writeFile(tmp.file("disk.st"), disk);
    const std::string vd = "--virtual-drive=" + tmp.file("disk.st");
    const std::string trace = tmp.file("trace.txt");
    // Counts the trace lines that begin with the call's name.
    const auto calls = [&](const std::string& name) {
        const Bytes t = readFile(trace);
        std::istringstream in(std::string(t.begin(), t.end()));
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.rfind(name, 0) == 0;
        return n;
    };
    // Reads expect the 2 boot-sector reads of identification plus one call a track, 80 x 2 = 160,
    // or one a sector, 160 x 9 = 1440; write calls are counted alone, 160 or 1440.
    const struct {
        Lines args;
        const char* call;
        int count;
    } cases[] = {
        {{"image", tmp.file("a.st"), vd}, "IOCTL_FDCMD_READ_DATA", 2 + 160},
        {{"image", tmp.file("b.st"), vd, "--per-sector"}, "IOCTL_FDCMD_READ_DATA", 2 + 1440},
        {{"image", tmp.file("c.stt"), vd}, "IOCTL_FDCMD_READ_DATA", 2 + 160},
        {{"image", tmp.file("d.stt"), vd, "--per-sector"}, "IOCTL_FDCMD_READ_DATA", 2 + 1440},
        {{"write", tmp.file("disk.st"), "--virtual-drive", tmp.file("e.st")}, "IOCTL_FDCMD_WRITE_DATA", 160},
        {{"write", tmp.file("disk.st"), "--virtual-drive", tmp.file("f.st"), "--per-sector"}, "IOCTL_FDCMD_WRITE_DATA",
         1440},
        {{"write", tmp.file("c.stt"), "--virtual-drive", tmp.file("g.st")}, "IOCTL_FDCMD_WRITE_DATA", 160},
        {{"write", tmp.file("c.stt"), "--virtual-drive", tmp.file("h.st"), "--per-sector"}, "IOCTL_FDCMD_WRITE_DATA",
         1440},
    };
    for (const auto& c : cases) {
        Lines args = c.args;
        // Every run writes its trace to the same file; the exact counts expect it to hold the
        // latest run's calls only.
        args.push_back("--virtual-trace=" + trace);
        const Ran r = cli(args);
        // Names the output file and, when there are more than four arguments, args[3] in any
        // failure.
        SCOPED_TRACE(args[1] + (args.size() > 4 ? " " + args[3] : ""));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(calls(c.call), c.count);
    }
    // Each raw result, read a track or a sector at a time, is the disk.
    for (const char* name : {"a.st", "b.st", "e.st", "f.st", "g.st", "h.st"}) EXPECT_EQ(readFile(tmp.file(name)), disk) << name;
    // STT images taken both ways are equal.
    EXPECT_EQ(readFile(tmp.file("c.stt")), readFile(tmp.file("d.stt")));
}

TEST(CliFloppy, IdentifyAndScanTheFloppy) {
    TempDir tmp;
    writeFile(tmp.file("disk.st"), sampleVolume().bytes());
    const Ran id = cli({"identify", "--floppy", "--virtual-drive", tmp.file("disk.st")});
    // From the floppy there is no Kind line; the figures are the image file's.
    EXPECT_EQ(id.out, "Source: floppy\nSystem: PC 720K\nRecognised: PC 720K format\nGeometry: 9 sectors, 80 cylinders, 2 "
                      "sides\nSectors/FAT: 3\nSectors/Cluster: 2\nSectors/Root dir: 7\nMedia byte: 249\n");
    const Ran scan = cli({"scan", "--floppy", "--virtual-drive", tmp.file("disk.st")});
    ASSERT_EQ(scan.code, 0);
    const Lines l = lines(scan.out);
    // One line a track, 80 x 2; each lists the sector IDs found on it.
    ASSERT_EQ(l.size(), 160u);
    EXPECT_EQ(l[0], "T0 S0  1 2 3 4 5 6 7 8 9 ");
    EXPECT_EQ(l[159], "T79 S1  1 2 3 4 5 6 7 8 9 ");
    // --geometry 9,1,1 limits the scan to cylinder 0, head 0, and complete is true for that one
    // track.
    const Ran json = cli({"scan", "--floppy", "--json", "--geometry", "9,1,1", "--virtual-drive", tmp.file("disk.st")});
    EXPECT_EQ(json.out, R"({"tracks":[{"cylinder":0,"head":0,"sectors":[1,2,3,4,5,6,7,8,9]}],"complete":true})" "\n");
}

// The simulated time on stderr after the verb. identify --floppy on a 720K
// disk makes these calls (its trace): SET_DATA_RATE 500 kbit/s, SEEK 0, a
// READ_DATA of sector 1 (not found at that rate), SET_DATA_RATE 250 kbit/s,
// SEEK 0 (the head is there), READ_DATA of sector 1. By hand, with a call
// starting the latency after the one before ended, a revolution of 200,000
// µs (166,666 at 360 rpm), 32 µs a byte, sector 1's ID mark at byte 80 + 12
// + 4 + 50 + 12 = 158 and its data ending 4+4+2+22+12+4+512+2 = 562 bytes
// later:
TEST(CliFloppy, VirtualTimingTellsTheSimulatedTime) {
    TempDir tmp;
    writeFile(tmp.file("disk.st"), sampleVolume().bytes());
    const std::string see = " (see diskferry-cli identify --help)\n";
    const struct {
        Lines options;
        std::string err;
        int code;
    } cases[] = {
        // 1 ms: the failed read at 3,000 ends at the second index pulse,
        // 400,000; the read at 403,000 finds ID 1 at 400,000 + 158 x 32 =
        // 405,056 and ends 562 x 32 = 17,984 later: 423,040 µs, 2 pulses.
        {{"--virtual-timing"}, "simulated time: 0.423 s, 2 revolutions\n", 0},
        // 4 ms: the failed read at 12,000 ends at 400,000; the read at
        // 412,000 has missed ID 1 (405,056): 605,056 + 17,984 = 623,040.
        {{"--virtual-timing", "--virtual-latency", "4"}, "simulated time: 0.623 s, 3 revolutions\n", 0},
        // 360 rpm: 166,666 x 250 / 8,000 = 5,208 bytes a turn. The 9
        // sectors need 146 + 9 x 574 = 5,312 even with gap 3 at 0, so gap
        // 4a, gap 1 and gap 2 go down to 20 bytes (56 + 9 x 572 = 5,204; at
        // 21: 58 + 9 x 573 = 5,215): ID 1 at 56 + 12 = 68 bytes = 2,176 µs,
        // its data ending 4+4+2+20+12+4+512+2 = 560 bytes = 17,920 µs later.
        // The failed read at 3,000 ends at 333,332; the read at 336,332 has
        // missed ID 1 (335,508): 499,998 + 2,176 + 17,920 = 520,094.
        {{"--virtual-timing", "--virtual-rpm", "360"}, "simulated time: 0.520 s, 3 revolutions\n", 0},
        // The figures alone print nothing.
        {{"--virtual-latency", "0.5", "--virtual-rpm", "300"}, "", 0},
        {{"--virtual-rpm", "333"}, "diskferry-cli identify: --virtual-rpm wants 300 or 360: \"333\"" + see, 2},
        {{"--virtual-latency", "1.2345"},
         "diskferry-cli identify: --virtual-latency wants milliseconds, 0 to 10000 with up to 3 decimals: \"1.2345\"" + see, 2},
    };
    // Each case adds its options to identify --floppy on the same disk; code and stderr must
    // match.
    for (const auto& c : cases) {
        Lines args = {"identify", "--floppy", "--virtual-drive", tmp.file("disk.st")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Ran r = cli(args);
        EXPECT_EQ(r.code, c.code) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    // The timing options without --virtual-drive are refused; --virtual-rpm gets a valid 360 so
    // the missing drive is the only fault.
    for (const char* option : {"--virtual-timing", "--virtual-rpm"}) {
        Lines args = {"identify", "--floppy", option};
        if (std::string(option) == "--virtual-rpm") args.push_back("360");
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "diskferry-cli identify: " + std::string(option) + " needs --virtual-drive" + see);
    }
}

// ---- ZX Vand images -----------------------------------------------------------

// Side A: GAME (code, 700 bytes), prog (program, 20 bytes), snap (a
// snapshot with its processor-state block below 0xFF00); side B: bside.
struct VandSample {
    // 10 + 2 + 1 + 96 = 109 is the sector after the three side-A files, which fill sectors 10 to
    // 11, 12, and 13 to 108.
    Bytes img = test::vandImage(10 + 2 + 1 + 96, 11);
    // snap is 49152 bytes, the memory from 16384 up, as its slot tells.
    Bytes game = test::randomBytes(700, 1), prog = test::randomBytes(20, 2), snap = test::zxMemoryPattern(3);
    VandSample() {
        test::putSlot(img, 0, 0, test::vandSlot(3, "GAME", 700, 32768, 0, 10, 2));
        test::putSlot(img, 0, 1, test::vandSlot(0, "prog", 20, 10, 20, 12, 1));
        // 96 sectors of 512 bytes hold its 49152; the last figure is the same 0xFF00 - 24 as b
        // below.
        test::putSlot(img, 0, 2, test::vandSlot(3, "snap", 49152, 16384, 0, 13, 96, 0xFF00 - 24));
        // Side B's one file, 5 bytes at sector 10; only its slot is set here, its sector is left
        // as vandImage laid it.
        test::putSlot(img, 1, 0, test::vandSlot(3, "bside", 5, 25000, 0, 10, 1));
        // b = 0xFF00 - 24 = 65256.
        const unsigned b = 0xFF00 - 24;
        // Two marker bytes, then 24 bytes of state that end just below 0xFF00.
        const std::uint8_t block[] = {'L', ':', 0xD4, 0xC3, 0xB2, 0xA1, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0xF0,
                                      0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x22, 0x11, 0x00, 0x3F, 0x34, 0x12, 0x23, 0x81};
        // Snapshot byte 0 is address 16384, so the block starts at offset b - 2 - 16384 = 48870,
        // and its 24 state bytes start at b.
        std::copy(std::begin(block), std::end(block), snap.begin() + (b - 2 - 16384));
        // Each file's bytes go from its first sector on side 0: GAME at 10, prog at 12, snap at
        // 13.
        test::putSideSectors(img, 0, 10, game);
        test::putSideSectors(img, 0, 12, prog);
        test::putSideSectors(img, 0, 13, snap);
    }
};

// The ZX window of the program open on a raw Vand image file, with the
// current folder `cwd` (where Save sel. writes).
struct ZxWindowRun {
    test::Rig rig;
    std::unique_ptr<ZxTransferDialog> dlg;
    explicit ZxWindowRun(const std::string& image) {
        // The layout as Open image file finds it.
        const int layout = identifyImageFile(image, KindRaw, BootSector{}).vandLayout.value_or(0);
        // The state Open image file leaves for a raw Vand image, set before the dialog is made so
        // its init reads it.
        rig.st.diskSource = FromImage;
        rig.st.imageKind = KindRaw;
        rig.st.imagePath = image;
        rig.st.diskSystem = Vand;
        rig.st.vandLayout = layout;
        rig.st.geometry = vandGeometry(layout);
        dlg = std::make_unique<ZxTransferDialog>(rig.app, rig.win);
        dlg->init();
    }
    // The click must land on a catalogue row; SelChange then tells the dialog the selection
    // changed, as the list would.
    void click(int line) {
        ASSERT_TRUE(rig.win.click(zxid::Catalogue, line));
        dlg->command(zxid::Catalogue, lbn::SelChange);
    }
};

// Only the folder's direct entries, keyed by file name.
std::map<std::string, Bytes> folderFiles(const std::string& dir) {
    std::map<std::string, Bytes> m;
    for (const auto& e : fs::directory_iterator(dir)) m[e.path().filename().string()] = readFile(e.path().string());
    return m;
}

TEST(CliZx, LsShowsTheWindowsCatalogueOfEachSide) {
    TempDir tmp;
    const std::string image = tmp.file("v.dsk");
    writeFile(image, VandSample().img);
    const Ran a = cli({"zx", "ls", image});
    EXPECT_EQ(a.code, 0) << a.err;
    // Each line: the name padded to 17 columns, the type letter (C code, B program), param1 padded
    // to 5, a comma and the length.
    const Lines sideA = {"GAME             C 32768,700", "prog             B 10   ,20", "snap             C 16384,49152"};
    // Used is whole KB: 2 + 1 + 96 = 99 sectors of 512 bytes are 50688 bytes, 49 KB.
    EXPECT_EQ(lines(a.out), (Lines{sideA[0], sideA[1], sideA[2], "Used: 49 KB, Free: 345 KB"}));
    ZxWindowRun w(image);
    // The window's catalogue and Used/Free text are the same lines.
    EXPECT_EQ(w.rig.win.lists[zxid::Catalogue], sideA);
    EXPECT_EQ(w.rig.win.texts[zxid::UFinfo], "Used: 49 KB, Free: 345 KB");

    const Ran b = cli({"zx", "ls", image, "--side", "B"});
    // --side B lists side B's one file and its own figures.
    EXPECT_EQ(b.out, "bside            C 25000,5\nUsed: 0 KB, Free: 394 KB\n");
    // The --side=B form; the JSON entry carries the slot's fields and the listed line.
    const Ran j = cli({"zx", "ls", image, "--side=B", "--json"});
    EXPECT_EQ(j.out, "{\"image\":\"" + image +
                         "\",\"side\":\"B\",\"entries\":[{\"name\":\"bside\",\"type\":\"C\",\"length\":5,"
                         "\"param1\":25000,\"param2\":0,\"firstSector\":10,\"sectors\":1,\"snapshot\":false,"
                         "\"line\":\"bside            C 25000,5\"}],\"usedKb\":0,\"freeKb\":394}\n");
}

TEST(CliZx, ControlBytesInCatalogueNamesAreEscaped) {
    TempDir tmp;
    const std::string image = tmp.file("v.dsk");
    VandSample v;
    // Side B's name turned into a screen clear, a carriage return, a delete
    // and a Spectrum character (0xA9), which is shown as it is.
    test::putSlot(v.img, 1, 0, test::vandSlot(3, "b\x1B[2J\r\x7F\xA9", 5, 25000, 0, 10, 1));
    writeFile(image, v.img);
    const Ran b = cli({"zx", "ls", image, "--side", "B"});
    // Control bytes and delete are escaped and 0xA9 printed raw; the padding counts the 8 stored
    // bytes, with 9 spaces to 17 columns.
    EXPECT_EQ(b.out, "b\\x1b[2J\\x0d\\x7f\xA9         C 25000,5\nUsed: 0 KB, Free: 394 KB\n");
    // rm of a name not on side B echoes it escaped.
    const Ran missing = cli({"zx", "rm", image, "x\x1B[2J", "--side", "B"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, "diskferry-cli: " + image + ": x\\x1b[2J: not on side B\n");
}

TEST(CliZx, GetWritesWhatSaveSelWrites) {
    TempDir tmp;
    const std::string image = tmp.file("v.dsk");
    const VandSample v;
    writeFile(image, v.img);
    // Once for TAP and Z80 output, once with --bin for the raw bytes.
    for (const bool bin : {false, true}) {
        const std::string win = tmp.file(bin ? "win-bin" : "win"), mine = tmp.file(bin ? "cli-bin" : "cli");
        fs::create_directories(win);
        fs::create_directories(mine);
        {
            // The window's Save sel. writes into the current folder, so it runs with win as the
            // current folder.
            test::InFolder cwd(win);
            ZxWindowRun w(image);
            w.rig.win.checks[zxid::SaveBin] = bin;
            // GAME, snap, prog selected in that order; the CLI names them in the same order.
            for (int line : {0, 2, 1}) w.click(line);
            w.dlg->command(zxid::SaveSel, 0);
        }
        Lines args = {"zx", "get", image, "GAME", "snap", "prog", "-d", mine};
        if (bin) args.push_back("--bin");
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 0) << r.err;
        // The CLI writes exactly the window's files.
        EXPECT_EQ(folderFiles(mine), folderFiles(win));
        if (bin) {
            EXPECT_EQ(folderFiles(mine), (std::map<std::string, Bytes>{
                                             {"GAME.bin", v.game}, {"prog.bin", v.prog}, {"snap.bin", v.snap}}));
        } else {
            // GAME and prog in one tape, in the order named; snap a Z80 file.
            EXPECT_EQ(readFile(mine + "/GAME.tap"),
                      test::concat({test::tapBlock(test::tapHeaderBytes(3, "GAME", 700, 32768, 0)),
                                    test::tapBlock(test::tapDataBytes(v.game)),
                                    test::tapBlock(test::tapHeaderBytes(0, "prog", 20, 10, 20)),
                                    test::tapBlock(test::tapDataBytes(v.prog))}));
            const Bytes z80 = readFile(mine + "/snap.z80");
            // A 30-byte Z80 header, then the 48K of memory unchanged.
            ASSERT_EQ(z80.size(), 30u + 49152u);
            EXPECT_EQ(Bytes(z80.begin() + 30, z80.end()), v.snap);
        }
    }
    // An existing file is replaced only with --force; nothing is written otherwise.
    const std::string dir = tmp.file("cli-bin");
    writeFile(dir + "/prog.bin", {1, 2, 3});
    writeFile(dir + "/GAME.bin", {4});
    // Each existing file is refused without --force and nothing is written: code 2, errors in name
    // order.
    const Ran no = cli({"zx", "get", image, "GAME", "prog", "-d", dir, "--bin"});
    EXPECT_EQ(no.code, 2);
    EXPECT_EQ(no.err, "diskferry-cli: " + dir + "/GAME.bin: exists (use --force to replace it)\ndiskferry-cli: " + dir +
                          "/prog.bin: exists (use --force to replace it)\n"
        "zx get: 0 done, 2 failed\n");
    EXPECT_EQ(readFile(dir + "/GAME.bin"), Bytes{4});
    // A replacement the folder's disk cannot take whole (700 bytes where 100
    // fit) leaves the old file as it was, and nothing beside it.
    const std::map<std::string, Bytes> before = folderFiles(dir);
    const Ran full = [&] {
        // Files the process writes are capped at 100 bytes; GAME.bin needs 700.
        const FileSizeLimit limit(100);
        return cli({"zx", "get", image, "GAME", "-d", dir, "--bin", "--force"});
    }();
    EXPECT_EQ(full.code, 2);
    EXPECT_EQ(readFile(dir + "/GAME.bin"), Bytes{4});
    // The folder is as before: no scratch file left.
    EXPECT_EQ(folderFiles(dir), before);
    // Without the cap and with --force both are replaced.
    EXPECT_EQ(cli({"zx", "get", image, "GAME", "prog", "-d", dir, "--bin", "--force"}).code, 0);
    EXPECT_EQ(readFile(dir + "/prog.bin"), v.prog);
    // A name not on the side is told; the others are written (partial).
    const Ran part = cli({"zx", "get", image, "nothere", "bside", "--side", "B", "-d", tmp.file("win"), "--bin"});
    EXPECT_EQ(part.code, 1);
    EXPECT_EQ(part.err, "diskferry-cli: " + image + ": nothere: not on side B\n"
        "zx get: 1 done, 1 failed\n");
    // bside's 5 bytes come from side B at sector 10.
    EXPECT_EQ(readFile(tmp.file("win/bside.bin")), Bytes(v.img.begin() + static_cast<std::ptrdiff_t>(test::sideOffset(1, 10)),
                                                        v.img.begin() + static_cast<std::ptrdiff_t>(test::sideOffset(1, 10) + 5)));
}

TEST(CliZx, PutWritesWhatPcToVandWrites) {
    TempDir tmp;
    const Bytes scr = test::randomBytes(6912, 4), code = test::randomBytes(1000, 5), data = test::randomBytes(300, 6);
    writeFile(tmp.file("pic.scr"), scr);
    writeFile(tmp.file("raw.bin"), code);
    // A tape of one code block named tapename, 300 bytes at 40000.
    writeFile(tmp.file("tape.tap"), test::concat({test::tapBlock(test::tapHeaderBytes(3, "tapename", 300, 40000, 0)),
                                                  test::tapBlock(test::tapDataBytes(data))}));
    // A file whose name matches no ZX type.
    writeFile(tmp.file("notes.doc"), {1});
    const std::string win = tmp.file("win.dsk"), mine = tmp.file("cli.dsk");
    writeFile(win, test::vandImage());
    writeFile(mine, test::vandImage());
    {
        ZxWindowRun w(win);
        // The picker's answer: the same four names, tape.tap twice, in the order the CLI gets
        // them.
        w.rig.host.multiAnswers.push_back(
            std::make_pair(tmp.path(), std::vector<std::string>{"pic.scr", "raw.bin", "tape.tap", "tape.tap"}));
        w.dlg->command(zxid::PcToVand, 0);
    }
    const Ran r = cli({"zx", "put", mine, tmp.file("pic.scr"), tmp.file("raw.bin"), tmp.file("tape.tap"), tmp.file("tape.tap")});
    EXPECT_EQ(r.code, 0) << r.err;
    // The CLI's image must equal the window's byte for byte.
    EXPECT_EQ(readFile(mine), readFile(win));
    const Lines l = lines(cli({"zx", "ls", mine}).out);
    // Four entries and the Used line; the second entry, raw, is not checked here.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], "pic              C 16384,6912");
    EXPECT_EQ(l[2], "tapename         C 40000,300");
    EXPECT_EQ(l[3], "re1tapename      C 40000,300");  // the second tape's block renamed once
    EXPECT_EQ(l[4], "Used: 9 KB, Free: 386 KB");  // 14 + 2 + 1 + 1 sectors from sector 10

    // Refused files are told, one line each; the image stays as it was.
    const Bytes before = readFile(mine);
    // Each refused file is told in turn and none stored, so the code is 2; raw is already on the
    // disk, its name padded in the message.
    const Ran bad = cli({"zx", "put", mine, tmp.file("notes.doc"), tmp.file("nope.scr"), tmp.file("raw.bin")});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, "diskferry-cli: " + tmp.file("notes.doc") +
                           ": not a ZX file by its name (.scr, .sna, .z80, .tap, or code: .bin, .cod, ...)\n"
                           "diskferry-cli: " + tmp.file("nope.scr") + ": no such file\n"
                           "diskferry-cli: " + tmp.file("raw.bin") + ": Name already exists! (raw            )\n"
        "zx put: 0 done, 3 failed\n");
    EXPECT_EQ(readFile(mine), before);
}

TEST(CliZx, RmErasesOnlyTheLastFile) {
    TempDir tmp;
    const std::string image = tmp.file("v.dsk"), win = tmp.file("w.dsk");
    const VandSample v;
    writeFile(image, v.img);
    writeFile(win, v.img);
    // GAME is followed by prog and snap, so it cannot be erased.
    const Ran notLast = cli({"zx", "rm", image, "GAME"});
    EXPECT_EQ(notLast.code, 2);
    EXPECT_EQ(notLast.err, "diskferry-cli: " + image + ": GAME: Not last file!\n"
        "zx rm: 0 done, 1 failed\n");
    EXPECT_EQ(readFile(image), v.img);
    // snap is the last file, so rm succeeds.
    const Ran last = cli({"zx", "rm", image, "snap"});
    EXPECT_EQ(last.code, 0) << last.err;
    {
        ZxWindowRun w(win);
        // Row 2 is snap; the window erases the same file.
        w.click(2);
        w.dlg->command(zxid::EraseSel, 0);
    }
    EXPECT_EQ(readFile(image), readFile(win));
    // The next free sector goes back to 13, where snap began.
    EXPECT_EQ(test::nextFreeOf(readFile(image), 0), 13u);
    // The slot that held snap equals an empty SlotBytes{}.
    EXPECT_EQ(test::slotAt(readFile(image), 0, 2), test::SlotBytes{});
    // GAME, prog and the Used line remain.
    EXPECT_EQ(lines(cli({"zx", "ls", image}).out).size(), 3u);
}

TEST(CliZx, GetPutAndRmTellTheirResultsAsJson) {
    TempDir tmp;
    const std::string image = tmp.file("v.dsk"), dir = tmp.file("out");
    fs::create_directories(dir);
    writeFile(image, VandSample().img);
    const std::string head = "{\"image\":\"" + image + "\",\"files\":[";
    // The missing name's result comes first in files, though GAME is named before it.
    const std::string notHere = R"({"path":"nothere","status":"failed","reason":"not on side A","bytes":0})";
    // A name not on the side, a TAP file (its blocks' bytes) and a Z80 file.
    const Lines get = {"zx", "get", image, "GAME", "nothere", "snap", "-d", dir, "--json"};
    const Ran got = cli(get);
    EXPECT_EQ(got.code, 1);
    EXPECT_EQ(got.err, "diskferry-cli: " + image + ": nothere: not on side A\n"
        "zx get: 2 done, 1 failed\n");
    // GAME.tap holds a header block of 2 + 1 + 17 + 1 = 21 bytes and a data block of 2 + 1 + 700 +
    // 1 = 704, 725 in all; snap.z80 is 30 + 49152 = 49182.
    EXPECT_EQ(got.out, head + notHere +
                           R"(,{"path":"GAME","status":"done","reason":null,"bytes":725},)"
                           R"({"path":"snap","status":"done","reason":null,"bytes":49182}]})" "\n");
    // Again without --force: nothing is written, so nothing is done.
    const Ran again = cli(get);
    // Every result failed, so the code is 2.
    EXPECT_EQ(again.code, 2);
    EXPECT_EQ(again.out, head + notHere +
                             R"(,{"path":"GAME","status":"failed","reason":"not moved into DIR","bytes":0},)"
                             R"({"path":"snap","status":"failed","reason":"not moved into DIR","bytes":0}]})" "\n");

    // GAME is not the last file, so rm refuses it.
    const Ran notLast = cli({"zx", "rm", image, "GAME", "--json"});
    EXPECT_EQ(notLast.code, 2);
    EXPECT_EQ(notLast.err, "diskferry-cli: " + image + ": GAME: Not last file!\n"
        "zx rm: 0 done, 1 failed\n");
    // stdout carries the JSON even when stderr tells the failure.
    EXPECT_EQ(notLast.out, head + R"({"path":"GAME","status":"failed","reason":"Not last file!","bytes":0}]})" "\n");
    const Ran last = cli({"zx", "rm", image, "snap", "--json"});
    EXPECT_EQ(last.code, 0);
    // rm counts the bytes the erased file held.
    EXPECT_EQ(last.out, head + R"({"path":"snap","status":"done","reason":null,"bytes":49152}]})" "\n");

    writeFile(tmp.file("raw.bin"), test::randomBytes(1000, 5));
    writeFile(tmp.file("notes.doc"), {1});
    const Ran put = cli({"zx", "put", image, tmp.file("raw.bin"), tmp.file("notes.doc"), "--json"});
    EXPECT_EQ(put.code, 1);
    // A stored file's path is its catalogue name; a refused one keeps the PC path.
    EXPECT_EQ(put.out, head + R"({"path":"raw","status":"done","reason":null,"bytes":1000},{"path":")" +
                           tmp.file("notes.doc") +
                           R"x(","status":"failed","reason":"not a ZX file by its name (.scr, .sna, .z80, .tap, or code: )x"
                           R"x(.bin, .cod, ...)","bytes":0}]})x" "\n");
    // raw goes after GAME and prog, snap having been erased, at the start 25000 taken with no
    // --load.
    EXPECT_EQ(lines(cli({"zx", "ls", image}).out)[2], "raw              C 25000,1000");

    // Each transfer verb's help gives the JSON shape.
    for (const char* verb : {"get", "put", "rm"}) {
        const Ran help = cli({"zx", verb, "--help"});
        EXPECT_NE(help.out.find("With --json: {\"image\": IMAGE, \"files\""), std::string::npos) << verb;
    }
}

TEST(CliZx, BadUsageAndWrongImagesEndWithCode2AndOneLine) {
    TempDir tmp;
    const std::string v = tmp.file("v.dsk"), fat = tmp.file("a.st"), sam = tmp.file("s.mgt"), msa = tmp.file("v.msa");
    writeFile(v, VandSample().img);
    writeFile(fat, sampleVolume().bytes());
    // The Vand image wrapped as MSA, which identifies as Atari ST.
    writeFile(msa, test::msaFile({10, 80, 2}, VandSample().img, false));
    test::SamImage s;
    // A SAM image of one file, for the zx verbs to refuse.
    s.file(0, {.name = "A", .body = {1}, .sectors = {40}});
    writeFile(sam, s.bytes());
    // A screen file for the put case on the MSA image.
    writeFile(tmp.file("x.scr"), test::randomBytes(6912, 1));
    const std::pair<Lines, std::string> cases[] = {
        {{"zx", "get", v, "-d", tmp.path()},
         "diskferry-cli zx get: missing operands: IMAGE NAME... -d DIR (see diskferry-cli zx get --help)"},
        {{"zx", "rm", v}, "diskferry-cli zx rm: missing operands: IMAGE NAME (see diskferry-cli zx rm --help)"},
        {{"zx", "ls", v, "--side", "C"}, "diskferry-cli zx ls: unknown side \"C\" (A or B) (see diskferry-cli zx ls --help)"},
        {{"zx", "get", v, "GAME"}, "diskferry-cli zx get: missing -d DIR (see diskferry-cli zx get --help)"},
        {{"zx", "ls", fat}, "diskferry-cli: " + fat + ": not a ZX Vand disk (identified as PC 720K)"},
        {{"zx", "ls", sam}, "diskferry-cli: " + sam + ": not a ZX Vand disk (identified as SAM Coupe)"},
        {{"zx", "rm", v, "nothere"}, "diskferry-cli: " + v + ": nothere: not on side A"},
        {{"sam", "ls", v}, "diskferry-cli: " + v + ": not a SAM Coupe disk (identified as ZX Vand)"},
        {{"sam", "get", sam}, "diskferry-cli sam get: missing -d DIR (see diskferry-cli sam get --help)"},
        {{"sam", "ls", tmp.file("none.mgt")}, "diskferry-cli: " + tmp.file("none.mgt") + ": no such file"},
    };
    // Code 2, one line on stderr, nothing on stdout.
    for (const auto& [args, line] : cases) {
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 2) << line;
        EXPECT_EQ(r.err, line + "\n");
        EXPECT_EQ(r.out, "") << line;
    }
    // An MSA image is not taken for a Vand disk (Open image file does not
    // take it for one either), so nothing is read from or written to it.
    for (const Lines& args : {Lines{"zx", "ls", msa}, Lines{"zx", "put", msa, tmp.file("x.scr")}, Lines{"zx", "rm", msa, "snap"}}) {
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "diskferry-cli: " + msa + ": not a ZX Vand disk (identified as Atari ST)\n");
    }
}

// zx get and sam get into a DIR given relative to the current folder,
// including one whose name holds a backslash (a plain character on Linux):
// the files land in DIR under their own names.
TEST(CliZx, GetVerbsWriteIntoARelativeDir) {
    TempDir tmp;
    const VandSample v;
    writeFile(tmp.file("v.dsk"), v.img);
    test::SamImage s;
    const Bytes hello = test::randomBytes(700, 1);
    // A SAM code file over sectors 40 and 1000.
    s.file(0, {.type = 19, .name = "HELLO", .body = hello, .sectors = {40, 1000}});
    writeFile(tmp.file("s.mgt"), s.bytes());
    // The relative paths below are taken from tmp.
    test::InFolder cwd(tmp.path());
    // Plain, nested, with a backslash, and with ./ and a trailing slash.
    for (const std::string dir : {"out", "sub/dir", "we\\ird", "./dot/"}) {
        SCOPED_TRACE(dir);
        // zx- and sam- prefixes keep the two verbs' outputs apart.
        fs::create_directories(tmp.file("zx-" + dir));
        fs::create_directories(tmp.file("sam-" + dir));
        const Ran zx = cli({"zx", "get", "v.dsk", "GAME", "prog", "-d", "zx-" + dir, "--bin"});
        EXPECT_EQ(zx.code, 0) << zx.err;
        EXPECT_EQ(folderFiles(tmp.file("zx-" + dir)),
                  (std::map<std::string, Bytes>{{"GAME.bin", v.game}, {"prog.bin", v.prog}}));
        const Ran sam = cli({"sam", "get", "s.mgt", "-d", "sam-" + dir});
        EXPECT_EQ(sam.code, 0) << sam.err;
        EXPECT_EQ(folderFiles(tmp.file("sam-" + dir)), (std::map<std::string, Bytes>{{"HELLO", hello}}));
    }
}

// zx put: 0 when every file was stored, 1 when some were and others failed
// (each failed one named on stderr), 2 when none was.
TEST(CliZx, PutExitCodesTellWhatWasStored) {
    TempDir tmp;
    writeFile(tmp.file("a.bin"), test::randomBytes(100, 1));
    writeFile(tmp.file("b.bin"), test::randomBytes(200, 2));
    // One byte over 49152, refused as too long.
    writeFile(tmp.file("big.bin"), test::randomBytes(49153, 3));
    // 10 bytes cannot be a screen file, refused as an incorrect SCR.
    writeFile(tmp.file("bad.scr"), test::randomBytes(10, 4));
    writeFile(tmp.file("notes.doc"), {'h', 'i'});
    struct Case {
        Lines files;
        int code;
        std::string err;
    };
    const std::string big = tmp.file("big.bin"), bad = tmp.file("bad.scr"), notes = tmp.file("notes.doc");
    const std::string notZx = ": not a ZX file by its name (.scr, .sna, .z80, .tap, or code: .bin, .cod, ...)\n";
    // Code 0 when all are stored, 1 for some, 2 for none; stderr ends with the summary either way.
    const Case cases[] = {
        {{"a.bin", "b.bin"}, 0, "zx put: 2 done\n"},
        // A file skipped for its name is named, and makes the partial or failed code.
        {{"a.bin", "notes.doc"}, 1, "diskferry-cli: " + notes + notZx + "zx put: 1 done, 1 failed\n"},
        {{"notes.doc"}, 2, "diskferry-cli: " + notes + notZx + "zx put: 0 done, 1 failed\n"},
        {{"a.bin", "big.bin", "b.bin", "bad.scr"}, 1,
         "diskferry-cli: " + big + ": Too long file! (Error)\ndiskferry-cli: " + bad +
             ": Incorrect SCR file! (File format error)\nzx put: 2 done, 2 failed\n"},
        {{"big.bin", "bad.scr"}, 2,
         "diskferry-cli: " + big + ": Too long file! (Error)\ndiskferry-cli: " + bad +
             ": Incorrect SCR file! (File format error)\nzx put: 0 done, 2 failed\n"},
    };
    for (const Case& c : cases) {
        // A fresh image for each case, so earlier files take no names or room.
        writeFile(tmp.file("v.dsk"), test::vandImage());
        Lines args = {"zx", "put", tmp.file("v.dsk")};
        for (const std::string& f : c.files) args.push_back(tmp.file(f));
        const Ran r = cli(args);
        EXPECT_EQ(r.code, c.code) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

// An image that cannot be replaced at the end of a put keeps none of the
// files: each one stored on the way is told as not written, under its PC
// name, and the image stays byte for byte as it was.
TEST(CliZx, PutWhoseImageCannotBeSavedStoresNothing) {
    TempDir tmp;
    const std::string image = tmp.file("v.dsk");
    const std::vector<std::uint8_t> before = test::vandImage();
    writeFile(image, before);
    writeFile(tmp.file("a.bin"), test::randomBytes(100, 1));
    writeFile(tmp.file("b.bin"), test::randomBytes(200, 3));
    const Ran r = [&] {
        // The new image is written beside the old one: 20 KB of it at most.
        const FileSizeLimit limit(20480);
        return cli({"zx", "put", image, tmp.file("a.bin"), tmp.file("b.bin")});
    }();
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "diskferry-cli: " + tmp.file("a.bin") + ": Write error. (" + image + " cannot be written)\n" +
                         "diskferry-cli: " + tmp.file("b.bin") + ": Write error. (" + image + " cannot be written)\n"
        "zx put: 0 done, 2 failed\n");
    // The image is unchanged byte for byte.
    EXPECT_EQ(readFile(image), before);
    // No file starting with ~df is left beside the image.
    for (const fs::directory_entry& e : fs::directory_iterator(tmp.path()))
        EXPECT_NE(e.path().filename().string().substr(0, 3), "~df") << "left beside the image";
}

// zx put --load: a code file's catalogue slot takes ADDR as its start
// (param1; 25000 without it), the rest of the slot as without it. Slots by
// hand: type 3, the name without its extension, length, param1, param2 0,
// first sector 10, 2 sectors for 1000 bytes.
TEST(CliZx, PutLoadSetsTheStartOfCodeFiles) {
    TempDir tmp;
    const std::string image = tmp.file("v.dsk"), raw = tmp.file("raw.bin"), pic = tmp.file("pic.scr");
    writeFile(raw, test::randomBytes(1000, 1));
    writeFile(pic, test::randomBytes(6912, 2));
    // No --load gives 25000; 0 and 65535 are the range's ends.
    const struct {
        Lines options;
        unsigned start;
    } stored[] = {{{}, 25000}, {{"--load", "0"}, 0}, {{"--load", "40000"}, 40000}, {{"--load", "65535"}, 65535}};
    for (const auto& c : stored) {
        writeFile(image, test::vandImage());
        Lines args = {"zx", "put", image, raw};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 0) << r.err;
        // Only param1 differs between the cases.
        EXPECT_EQ(test::slotAt(readFile(image), 0, 0), test::vandSlot(3, "raw", 1000, c.start, 0, 10, 2)) << c.start;
    }
    const std::string usage = " (see diskferry-cli zx put --help)\n";
    const Bytes before = test::vandImage();
    // Out of range, negative and exponent values fail as usage errors; a screen file with --load
    // is refused as not a code file.
    const struct {
        Lines args;
        int code;
        std::string err;
    } refused[] = {
        {{raw, "--load", "65536"}, 2, "diskferry-cli zx put: --load 65536: not an address (0 to 65535)" + usage},
        {{raw, "--load", "-1"}, 2, "diskferry-cli zx put: --load -1: not an address (0 to 65535)" + usage},
        {{raw, "--load", "4e4"}, 2, "diskferry-cli zx put: --load 4e4: not an address (0 to 65535)" + usage},
        {{pic, "--load", "40000"}, 2,
         "diskferry-cli: " + pic +
             ": not a code file: --load sets the start address of code files only; not stored\nzx put: 0 done, 1 failed\n"},
    };
    // Each refusal starts from a fresh image and must leave it unchanged.
    for (const auto& c : refused) {
        writeFile(image, before);
        Lines args = {"zx", "put", image};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran r = cli(args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(readFile(image), before);
    }
    // The code file is stored, the screen refused: exit 1.
    writeFile(image, before);
    // The screen file comes first and is refused, so raw takes slot 0 with start 30000 and slot 1
    // stays empty.
    const Ran mixed = cli({"zx", "put", image, pic, raw, "--load", "30000"});
    EXPECT_EQ(mixed.code, 1);
    EXPECT_EQ(test::slotAt(readFile(image), 0, 0), test::vandSlot(3, "raw", 1000, 30000, 0, 10, 2));
    EXPECT_EQ(test::slotAt(readFile(image), 0, 1), test::SlotBytes{});
}

// ---- SAM Coupe images ------------------------------------------------------------

TEST(CliSam, LsAndGetAreTheExtractors) {
    TempDir tmp;
    test::SamImage img;
    // HELLO spans sectors 40 and 1000, PROG six scattered sectors with an execution address, EMPTY
    // has no bytes.
    const std::vector<test::SamFile> files = {
        {.type = 19, .name = "HELLO", .body = test::randomBytes(700, 1), .sectors = {40, 1000}},
        {.type = 16, .name = "PROG", .body = test::randomBytes(3000, 3), .sectors = {805, 806, 70, 71, 72, 1599},
         .execPage = 2, .execOffset = 0x10},
        {.type = 19, .name = "EMPTY", .body = {}, .sectors = {50}},
    };
    // Entries go in slots 0, 3 and 6; the listing's numbers 1 to 3 count files, not slots.
    for (std::size_t k = 0; k < files.size(); ++k) img.file(static_cast<int>(k * 3), files[k]);
    const std::string image = tmp.file("s.mgt"), win = tmp.file("win"), mine = tmp.file("cli");
    writeFile(image, img.bytes());
    fs::create_directories(win);
    fs::create_directories(mine);
    test::Rig rig;
    // Opens the image in the rig with win as its extract folder.
    test::openSamImage(rig, image, win);
    SamExtractorDialog dlg(rig.app, rig.win);
    dlg.init();
    // PROG's exec column, 32784, is 32768 + 0x10, its execOffset.
    const Lines expected = {
        "1    HELLO        CODE file      700       -           32768",
        "2    PROG         SAM Basic      3000      32784       32768",
        "3    EMPTY        CODE file      0         -           32768",
    };
    EXPECT_EQ(rig.win.lists[samid::List], expected);
    const Ran l = cli({"sam", "ls", image});
    EXPECT_EQ(l.code, 0) << l.err;
    // The window's lines under a row that names the columns.
    const std::string header = "File Name         Type           Length    Execute at  Start";
    // The CLI's output is the header row, then the window's lines.
    EXPECT_EQ(lines(l.out), (Lines{header, expected[0], expected[1], expected[2]}));
    // The same files read through a compressed MSA of 10 sectors, 80 cylinders and 2 sides.
    writeFile(tmp.file("s.msa"), test::msaFile({10, 80, 2}, img.bytes(), true));
    EXPECT_EQ(lines(cli({"sam", "ls", tmp.file("s.msa")}).out), (Lines{header, expected[0], expected[1], expected[2]}));

    // Log header on in the window and --log in the CLI, so both write the same set of files.
    rig.win.checks[samid::LogHeader] = true;
    // Row -1 selects every row, so the window extracts all files as get does with no names.
    rig.win.listSetSelected(samid::List, -1, true);
    dlg.command(samid::Extract, 0);
    const Ran g = cli({"sam", "get", image, "-d", mine, "--log"});
    EXPECT_EQ(g.code, 0) << g.err;
    EXPECT_EQ(folderFiles(mine), folderFiles(win));
    // Six files for the three on the disk.
    EXPECT_EQ(folderFiles(mine).size(), 6u);
    EXPECT_EQ(readFile(mine + "/PROG"), files[1].body);

    // Names asked for; an existing file is kept without --force.
    const std::string one = tmp.file("one");
    fs::create_directories(one);
    // PROG written, MISSING told: code 1.
    const Ran n = cli({"sam", "get", image, "PROG", "MISSING", "-d", one});
    EXPECT_EQ(n.code, 1);
    EXPECT_EQ(n.err, "diskferry-cli: " + image + ": MISSING: not on the disk\n"
        "sam get: 1 done, 1 failed\n");
    EXPECT_EQ(folderFiles(one), (std::map<std::string, Bytes>{{"PROG", files[1].body}}));
    const Ran again = cli({"sam", "get", image, "PROG", "-d", one});
    EXPECT_EQ(again.code, 2);
    EXPECT_EQ(again.err, "diskferry-cli: " + one + "/PROG: exists (use --force to replace it)\n"
        "sam get: 0 done, 1 failed\n");
    EXPECT_EQ(cli({"sam", "get", image, "PROG", "-d", one, "--force"}).code, 0);
    // Only PROG in the folder, no scratch folder.
    EXPECT_EQ(folderFiles(one).size(), 1u);  // no scratch folder left behind

    // slot is 3, PROG's slot index; exec and start as in the listing.
    const Ran j = cli({"sam", "ls", image, "--json"});
    EXPECT_NE(j.out.find(R"({"slot":3,"name":"PROG","type":"SAM Basic","typeByte":16,"length":3000,"exec":32784,)"
                         R"("start":32768,"line":"2    PROG         SAM Basic      3000      32784       32768"})"),
              std::string::npos)
        << j.out;

    // A file whose first sector is not in its map: nothing of it is written.
    img.file(9, {.type = 19, .name = "BROKEN", .body = {1, 2}, .sectors = {90}});
    // The entry's sector map starts at byte 15, one bit a sector counted from 40, so sector 90
    // lies in byte 15 + 50 / 8 = 21; clearing it drops 90 from the map.
    img.entry(9)[15 + (90 - 40) / 8] = 0;
    writeFile(image, img.bytes());
    const std::string two = tmp.file("two");
    fs::create_directories(two);
    // BROKEN fails while HELLO is still written: code 1.
    const Ran broken = cli({"sam", "get", image, "BROKEN", "HELLO", "-d", two});
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(broken.err, "diskferry-cli: " + image +
                              ": BROKEN: not extracted whole (its sectors cannot be read or do not hold it)\n"
        "sam get: 1 done, 1 failed\n");
    EXPECT_EQ(folderFiles(two), (std::map<std::string, Bytes>{{"HELLO", files[0].body}}));
}

// sam get --json: one result per file in the shared shape; a refused name
// and a broken file fail with their reasons on stderr, the rest is written.
TEST(CliSam, GetReportsEachFileAndJson) {
    TempDir tmp;
    test::SamImage img;
    const Bytes hello = test::randomBytes(700, 1);
    img.file(0, {.type = 19, .name = "HELLO", .body = hello, .sectors = {40, 1000}});
    // CON is a device name Windows reserves; get refuses it as a PC name.
    img.file(1, {.type = 19, .name = "CON", .body = {1, 2, 3}, .sectors = {50}});
    img.file(2, {.type = 19, .name = "BROKEN", .body = {1, 2}, .sectors = {90}});
    img.entry(2)[13] = 1;  // a first sector on a directory track
    const std::string image = tmp.file("s.mgt"), dir = tmp.file("out");
    writeFile(image, img.bytes());
    fs::create_directories(dir);
    // --json before the names: options and names may mix.
    const Ran g = cli({"sam", "get", image, "-d", dir, "--json", "NOPE", "BROKEN", "CON", "HELLO"});
    EXPECT_EQ(g.code, 1);
    EXPECT_EQ(g.err, "diskferry-cli: " + image + ": NOPE: not on the disk\n"
                     "diskferry-cli: " + image + ": BROKEN: not extracted whole (its sectors cannot be read or do not hold it)\n"
                     "diskferry-cli: " + image + ": CON: the PC refuses its name\n"
        "sam get: 1 done, 3 failed\n");
    // Names found on the disk come back padded to 10 characters in path; NOPE, not found, stays as
    // given.
    EXPECT_EQ(g.out, "{\"image\":\"" + image + "\",\"files\":["
                     "{\"path\":\"NOPE\",\"status\":\"failed\",\"reason\":\"not on the disk\",\"bytes\":0},"
                     "{\"path\":\"BROKEN    \",\"status\":\"failed\",\"reason\":\"not extracted whole (its sectors cannot be "
                     "read or do not hold it)\",\"bytes\":0},"
                     "{\"path\":\"CON       \",\"status\":\"failed\",\"reason\":\"the PC refuses its name\",\"bytes\":0},"
                     "{\"path\":\"HELLO     \",\"status\":\"done\",\"reason\":null,\"bytes\":700}]}\n");
    EXPECT_EQ(folderFiles(dir), (std::map<std::string, Bytes>{{"HELLO", hello}}));
    const Ran help = cli({"sam", "get", "--help"});
    // The help holds the shared results help word for word.
    EXPECT_NE(help.out.find(cli::kResultsJsonHelp), std::string::npos) << help.out;
}

// An MSA image of another layout than the SAM's: ls and get say so, as the
// window does, and write nothing.
TEST(CliSam, MsaImagesOfAnotherLayoutAreRefused) {
    TempDir tmp;
    test::SamImage img;
    img.file(0, {.type = 19, .name = "HELLO", .body = {1, 2, 3}, .sectors = {40}});
    const std::string msa = tmp.file("s.msa"), dir = tmp.file("out");
    // A one-sided MSA, while the SAM layout needs 2 sides.
    writeFile(msa, test::msaFile({10, 80, 1}, img.bytes(), false));
    fs::create_directories(dir);
    // ls and get both refuse with the window's message and print nothing on stdout.
    for (const Lines& args : {Lines{"sam", "ls", msa}, Lines{"sam", "get", msa, "-d", dir}}) {
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "diskferry-cli: " + msa +
                             ": This MSA image is not laid out as a SAM Coupe disk (10 sectors a track, 2 sides), so its "
                             "files cannot be read.\n");
    }
    // Nothing reached out.
    EXPECT_TRUE(folderFiles(dir).empty());
}

}  // namespace
}  // namespace df
