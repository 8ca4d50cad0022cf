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

// Disk images from peer tools and hand-laid ones are still disks, a zeroed
// boot sector included when the file has a floppy's size.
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
        {"zero720.st", "System: Atari ST"},
        {"zero1440.st", "System: Atari ST"},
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
}

}  // namespace
}  // namespace df
