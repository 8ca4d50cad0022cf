// The command line's messages for files that are no disk image, damaged
// images, outputs it refuses or cannot write and counts of what was read:
// each case's exact stderr line and exit code, with the images made by hand
// or by peer tools as the test runs.
#include "cli/cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "support/fat12_fixture.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::cli;
using test::Ran;
using test::TempDir;
using test::writeFile;

const std::string kProgram = "diskferry-cli: ";

// A boot sector that says 512 bytes a sector and nothing else of a disk.
Bytes brokenBootSector() {
    Bytes b(512, 0);
    b[0] = 0xEB, b[1] = 0x3C, b[2] = 0x90;
    b[11] = 0x00, b[12] = 0x02;  // 512 bytes a sector
    return b;
}

// Files that are no disk image, and a disk image whose boot sector lost its
// figures: identify and ls refuse each with one line naming the file.
TEST(CliMessages, FilesThatAreNoDiskImageAreToldFromDamagedOnes) {
    TempDir tmp;
    writeFile(tmp.file("zeros.st"), Bytes(100000, 0));
    writeFile(tmp.file("program.st"), test::readFile("/bin/true"));
    const std::string text = "This is a text file, not a disk.\n";
    Bytes textFile;
    for (int i = 0; i < 300; ++i) textFile.insert(textFile.end(), text.begin(), text.end());
    writeFile(tmp.file("text.img"), textFile);
    Bytes damaged = brokenBootSector();
    damaged.resize(100000, 0xE5);
    writeFile(tmp.file("damaged.st"), damaged);
    const std::string notDisk = ": not a disk image (no boot sector, Vand or SAM layout found)\n";
    const struct {
        std::string name, err;
    } cases[] = {
        {"zeros.st", notDisk},
        {"program.st", notDisk},
        {"text.img", notDisk},
        {"damaged.st", ": a disk image, but damaged: its boot sector tells no geometry (0 sectors a track, 0 sides)\n"},
    };
    for (const auto& c : cases)
        for (const char* verb : {"identify", "ls", "convert"}) {
            std::vector<std::string> args = {verb, tmp.file(c.name)};
            if (std::string(verb) == "convert") args.push_back(tmp.file("out.msa"));
            const Ran r = cli(args);
            EXPECT_EQ(r.code, 2) << c.name << " " << verb;
            EXPECT_EQ(r.err, kProgram + tmp.file(c.name) + c.err) << verb;
            EXPECT_EQ(r.out, "") << c.name << " " << verb;
            EXPECT_FALSE(fs::exists(tmp.file("out.msa")));
        }
}

// Disk images from peer tools and hand-laid ones are still disks. A file of
// zeros of a floppy's size is a disk whose boot sector tells nothing.
TEST(CliMessages, RealImagesAreStillRecognised) {
    test::needFatPeers();
    TempDir tmp;
    const struct {
        std::string name, make, system;
    } peers[] = {
        {"pc720.st", "mformat -i IMG -C -f 720 ::", "System: PC 720K"},
        {"pc1440.img", "mformat -i IMG -C -f 1440 ::", "System: PC 1440K"},
        {"st10.st", "mformat -i IMG -C -t 80 -h 2 -s 10 ::", "System: Atari ST"},
        {"st11.st", "mformat -i IMG -C -t 82 -h 2 -s 11 ::", "System: Atari ST"},
        {"mkfs.ima", "mkfs.fat -C IMG 1440 -F 12", "System: PC 1440K"},
    };
    for (const auto& p : peers) {
        std::string cmd = p.make;
        cmd.replace(cmd.find("IMG"), 3, test::quote(tmp.file(p.name)));
        ASSERT_EQ(test::runPeer(cmd), 0) << cmd;
    }
    writeFile(tmp.file("zero720.st"), Bytes(737280, 0));
    writeFile(tmp.file("zero1440.st"), Bytes(1474560, 0));
    writeFile(tmp.file("vand.dsk"), test::vandDisk(true, false));
    Bytes sam(819200, 0);
    const Bytes dir = test::samDirectorySector();
    std::copy(dir.begin(), dir.end(), sam.begin());
    writeFile(tmp.file("sam.dsk"), sam);
    const std::pair<std::string, std::string> own[] = {
        {"vand.dsk", "System: ZX Vand"},
        {"sam.dsk", "System: SAM Coupe"},
    };
    std::vector<std::pair<std::string, std::string>> all(std::begin(own), std::end(own));
    for (const auto& p : peers) all.emplace_back(p.name, p.system);
    for (const auto& [name, system] : all) {
        const Ran r = cli({"identify", tmp.file(name)});
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_NE(r.out.find("\n" + system + "\n"), std::string::npos) << name << ":\n" << r.out;
    }
    // A disk of zeros has a floppy's size but no system or geometry to tell:
    // identify says so; with its geometry given it still converts.
    for (const char* zeros : {"zero720.st", "zero1440.st"}) {
        const Ran r = cli({"identify", tmp.file(zeros)});
        EXPECT_EQ(r.code, 2) << zeros;
        EXPECT_EQ(r.err, kProgram + tmp.file(zeros) +
                             ": a disk image, but damaged: its boot sector tells no geometry (0 sectors a track, 0 sides)\n");
        EXPECT_EQ(r.out, "");
    }
    const Ran converted = cli({"convert", tmp.file("zero720.st"), tmp.file("zero720.msa"), "--geometry", "9,80,2", "-q"});
    EXPECT_EQ(converted.code, 0) << converted.err;
    EXPECT_EQ(test::rawOfMsa(test::readFile(tmp.file("zero720.msa"))), Bytes(737280, 0));
}


// A 720K Atari ST disk: boot sector figures and stamped sectors.
Bytes st720() { return test::rawDisk({9, 80, 2}, 5, test::fatBootSector(test::atariStBoot(9, 80, 2))); }

// convert writes the kind its output's name says, refuses a name that says
// none, and takes --geometry only when it gives the image's own size.
TEST(CliMessages, ConvertFollowsTheOutputsNameAndTheImagesSize) {
    TempDir tmp;
    const Bytes raw = st720();
    writeFile(tmp.file("a.st"), raw);
    writeFile(tmp.file("a.msa"), test::msaFile({9, 80, 2}, raw, false));
    const std::string see = " (see diskferry-cli convert --help)\n";
    const std::string names = ".st, .dsk, .img, .ima, .mgt (raw), .stt (STT), .msa (MSA), .imd (IMD), .sad (SAD) or .dim (DIM); "
                              ".dsk takes --as edsk or --as dsk";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"a.st", "out.bin"}, 2, "diskferry-cli convert: OUT/out.bin: the name must end in " + names + see},
        {{"a.msa", "out"}, 2, "diskferry-cli convert: OUT/out: the name must end in " + names + see},
        {{"a.st", "out.msa", "--geometry", "18,80,2"},
         2,
         kProgram + "IN/a.st has 1440 sectors; --geometry 18,80,2 would need 2880: leave --geometry out to use the "
                    "image's own\n"},
        {{"a.st", "out.msa", "--geometry", "9,40,2"},
         2,
         kProgram + "IN/a.st has 1440 sectors; --geometry 9,40,2 would need 720: leave --geometry out to use the "
                    "image's own\n"},
        {{"a.msa", "out.st", "--geometry", "9,80,2"},
         2,
         "diskferry-cli convert: --geometry is for raw input: an MSA image's header tells its own" + see},
    };
    const auto place = [&](std::string text) {
        for (const char* dir : {"IN", "OUT"})
            if (const std::size_t at = text.find(dir + std::string("/")); at != std::string::npos)
                text.replace(at, std::string(dir).size(), tmp.path());
        return text;
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"convert", tmp.file(c.args[0]), tmp.file(c.args[1])};
        args.insert(args.end(), c.args.begin() + 2, c.args.end());
        const Ran r = cli(args);
        EXPECT_EQ(r.code, c.code) << c.args[1];
        EXPECT_EQ(r.err, place(c.err));
        EXPECT_FALSE(fs::exists(tmp.file(c.args[1]))) << c.args[1];
    }
    // The MSA image into each raw name gives the raw bytes back; the same
    // geometry as the image's own is taken.
    for (const char* name : {"back.img", "back.ima", "back.dsk"}) {
        ASSERT_EQ(cli({"convert", tmp.file("a.msa"), tmp.file(name)}).code, 0) << name;
        EXPECT_EQ(test::readFile(tmp.file(name)), raw) << name;
    }
    ASSERT_EQ(cli({"convert", tmp.file("a.st"), tmp.file("same.msa"), "--geometry", "9,80,2"}).code, 0);
    EXPECT_EQ(test::readFile(tmp.file("same.msa")), test::msaFile({9, 80, 2}, raw, false));
}

// A PCS picture whose four streams each repeat one unit over their area.
Bytes flatPcs() {
    Bytes b = {0x01, 0x40, 0x00, 0xC8, 0x03, 0x00};
    const auto stream = [&](unsigned n, const Bytes& unit) {
        const Bytes s = {0x00, 0x01, 0x00, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        b.insert(b.end(), s.begin(), s.end());
        b.insert(b.end(), unit.begin(), unit.end());
    };
    stream(32000, {0x00});
    stream(9616, {0x07, 0x77});
    stream(32000, {0x00});
    stream(9616, {0x00, 0x00});
    return b;
}

// pic writes only .bmp names and only from a whole picture.
TEST(CliMessages, PicRefusesOtherOutputsAndFilesThatAreNoPicture) {
    TempDir tmp;
    const std::string text = "Not a picture, no.\n";
    writeFile(tmp.file("text.pcs"), Bytes(text.begin(), text.end()));
    writeFile(tmp.file("text.pch"), Bytes(text.begin(), text.end()));
    Bytes cut = flatPcs();
    cut.resize(cut.size() - 1);
    writeFile(tmp.file("cut.pcs"), cut);
    writeFile(tmp.file("flat.pcs"), flatPcs());
    const std::string t = tmp.path() + "/";
    const struct {
        std::string in, out, err;
    } cases[] = {
        {"flat.pcs", "flat.png", "diskferry-cli pic: " + t + "flat.png: the name must end in .bmp (pic writes BMP pictures) "
                                 "(see diskferry-cli pic --help)\n"},
        {"text.pcs", "t.bmp", kProgram + t + "text.pcs: not a PCS picture (the file ends inside its compressed streams)\n"},
        {"cut.pcs", "t.bmp", kProgram + t + "cut.pcs: not a PCS picture (the file ends inside its compressed streams)\n"},
        {"text.pch", "t.bmp", kProgram + t + "text.pch: not a PCH picture (it holds 19 bytes, a PCH picture 102470)\n"},
    };
    for (const auto& c : cases) {
        const Ran r = cli({"pic", tmp.file(c.in), tmp.file(c.out)});
        EXPECT_EQ(r.code, 2) << c.in;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(tmp.file(c.out))) << c.in;
    }
    // A whole picture: line 1 and below white, the top row black.
    ASSERT_EQ(cli({"pic", tmp.file("flat.pcs"), tmp.file("flat.bmp")}).code, 0);
    const Bytes bmp = test::readFile(tmp.file("flat.bmp"));
    ASSERT_EQ(bmp.size(), 192054u);
    // Colour 0 is 0x777 in palettes A and 0 in palettes B: level 7 is 0x70.
    const std::size_t bottom = 54, top = 54 + 199 * 960;
    EXPECT_EQ(Bytes(bmp.begin() + bottom, bmp.begin() + bottom + 6), Bytes(6, 0x70));
    EXPECT_EQ(Bytes(bmp.begin() + top, bmp.begin() + top + 6), Bytes(6, 0x00));
}

// A file that cannot be written is named with the system's reason: a
// missing folder, a read-only one (not for root, whom nothing stops) and a
// full disk (/dev/full under a picture's name, written into as the device
// it is).
TEST(CliMessages, FilesThatCannotBeWrittenTellTheSystemsReason) {
    TempDir tmp;
    writeFile(tmp.file("a.st"), st720());
    const std::string picture = tmp.file("p.pch");
    writeFile(picture, test::randomBytes(102470, 4));
    fs::create_directory(tmp.file("locked"));
    fs::permissions(tmp.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_symlink("/dev/full", tmp.file("full.bmp"));
    const bool root = ::geteuid() == 0;
    const struct {
        std::vector<std::string> args;
        std::string out, reason;
        bool needsUser;
    } cases[] = {
        {{"convert", tmp.file("a.st")}, tmp.file("missing/a.msa"), "No such file or directory", false},
        {{"convert", tmp.file("a.st")}, tmp.file("locked/a.msa"), "Permission denied", true},
        {{"pic", picture}, tmp.file("missing/p.bmp"), "No such file or directory", false},
        {{"pic", picture, "--force"}, tmp.file("full.bmp"), "No space left on device", false},
        {{"image", "--virtual-drive", tmp.file("a.st")}, tmp.file("missing/b.st"), "No such file or directory", false},
    };
    for (const auto& c : cases) {
        if (c.needsUser && root) continue;
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + (args[0] == "image" ? 1 : 2), c.out);
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 2) << c.out;
        EXPECT_EQ(r.err, kProgram + c.out + ": cannot be written: " + c.reason + "\n");
    }
    // The full disk was written into, not replaced by a file.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_symlink(tmp.file("full.bmp")));
}

// The count after imaging tells what was read and what was not: a blank
// (unformatted) disk read with a geometry given yields no sector of its own.
TEST(CliMessages, ImagingCountsTheSectorsReadAndTheUnreadable) {
    TempDir tmp;
    writeFile(tmp.file("disk.st"), st720());
    const struct {
        std::string disk;
        int code;
        std::string count;       // the last line on stderr
        std::size_t errLines;    // a line for each unreadable sector, then the count
    } cases[] = {
        {"blank.st", 1, "image: 0 of 1440 sectors read into OUT; 1440 unreadable, saved as the drive left them", 1441},
        {"disk.st", 0, "image: 1440 of 1440 sectors read into OUT", 1},
    };
    for (const auto& c : cases) {
        const std::string out = tmp.file("from-" + c.disk);
        const Ran r = cli({"image", out, "--geometry", "9,80,2", "--virtual-drive", tmp.file(c.disk)});
        std::string want = c.count;
        want.replace(want.find("OUT"), 3, out);
        EXPECT_EQ(r.code, c.code) << c.disk;
        EXPECT_EQ(r.out, "");
        ASSERT_EQ(test::lines(r.err).size(), c.errLines) << c.disk;
        EXPECT_EQ(test::lines(r.err).back(), want);
    }
    EXPECT_EQ(test::readFile(tmp.file("from-disk.st")), st720());
}

// Each state of the floppy is told in one wording whichever verb meets it,
// and a folder given as the virtual drive's disk is named as one.
TEST(CliMessages, TheFloppysStatesHaveOneWordingEach) {
    TempDir tmp;
    writeFile(tmp.file("disk.st"), st720());
    writeFile(tmp.file("a.st"), st720());
    writeFile(tmp.file("nodisk.txt"), {'n', 'o', 'd', 'i', 's', 'k', '\n'});
    writeFile(tmp.file("protect.txt"), {'p', 'r', 'o', 't', 'e', 'c', 't', '\n'});
    fs::create_directory(tmp.file("folder"));
    const std::string noDisk = kProgram + "floppy: no disk in drive A\n";
    const std::string bootUnread = kProgram + "floppy: the boot sector cannot be read";
    const std::string vd = "--virtual-drive=" + tmp.file("disk.st"), none = "--virtual-faults=" + tmp.file("nodisk.txt");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"scan", "--floppy", "--geometry", "9,80,2", vd, none}, noDisk},
        {{"image", tmp.file("o.st"), "--geometry", "9,80,2", vd, none}, noDisk},
        {{"image", tmp.file("o.msa"), "--geometry", "9,80,2", vd, none}, noDisk},
        {{"image", tmp.file("o.stt"), "--geometry", "9,80,2", vd, none}, noDisk},
        // write also says what it wrote: nothing.
        {{"write", tmp.file("a.st"), vd, none}, noDisk + "write: 0 sectors written to the floppy\n"},
        {{"identify", "--floppy", vd, none}, bootUnread + "\n"},
        {{"image", tmp.file("o.st"), vd, none}, bootUnread + " (give --geometry SPT,CYLS,SIDES)\n"},
        {{"write", tmp.file("a.st"), vd, "--virtual-faults=" + tmp.file("protect.txt")},
         kProgram + "floppy: the disk is write-protected\nwrite: 0 sectors written to the floppy\n"},
        {{"identify", "--floppy", "--virtual-drive", tmp.file("folder")},
         kProgram + "The simulated drive cannot use " + tmp.file("folder") +
             ": It is a folder, not an image file. For a blank disk, give --virtual-drive a path that does not exist.\n"},
    };
    for (const auto& c : cases) {
        const Ran r = cli(c.args);
        EXPECT_EQ(r.code, 2) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args[1];
    }
}

}  // namespace
}  // namespace df
