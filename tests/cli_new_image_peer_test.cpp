// diskferry-cli new against the peers: each FAT layout is read by mdir as an
// empty volume with the free bytes of a twin made by mformat (or, where
// mformat cannot make the ST's layout, counted by hand) and is clean for
// fsck.fat -n; the PC layouts carry mformat's parameter block. The Vand and
// SAM images take files with zx put / sam put and list them again.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/disks.h"
#include "support/fakes.h"

namespace df {
namespace {

using test::Bytes;
using test::cli;
using test::quote;
using test::Ran;
using test::readFile;
using test::TempDir;
using test::textOf;
using test::writeFile;
using Lines = std::vector<std::string>;

// mdir's last line for an empty volume: the free bytes, grouped by blanks.
std::string freeLine(const std::string& img) {
    const std::string out = img + ".dir";
    EXPECT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mdir -i " + quote(img) + " :: > " + quote(out)), 0);
    for (const std::string& l : test::lines(textOf(out)))
        if (l.find("bytes free") != std::string::npos) return l;
    return "";
}

std::string fsckOutput(const std::string& img, int& rc) {
    const std::string log = img + ".fsck";
    rc = test::run("fsck.fat -n " + quote(img) + " > " + quote(log) + " 2>&1");
    return textOf(log);
}

struct FatLayoutCase {
    std::string layout;
    std::size_t bytes;
    // mformat's arguments for a twin; "" where mformat cannot make it.
    std::string twin;
    // The free bytes when there is no twin: the data sectors after the boot
    // sector, two FATs of 5 sectors and 7 root sectors, in clusters of 1024.
    std::string freeBytes;
    std::string fsckClusters;  // fsck.fat's "0/N clusters"
};

TEST(CliNewImagePeer, FatLayoutsAreEmptyCleanVolumes) {
    test::needFatPeers();
    const std::vector<FatLayoutCase> cases = {
        {"720", 737280, "-f 720", "", "0/713 clusters"},
        {"1440", 1474560, "-f 1440", "", "0/2847 clusters"},
        // (1440 - 18) / 2 = 711 clusters, (1600 - 18) / 2 = 791, (1760 - 18) / 2 = 871.
        {"st9", 737280, "", "728 064 bytes free", "0/711 clusters"},
        {"st10", 819200, "", "809 984 bytes free", "0/791 clusters"},
        {"st11", 901120, "", "891 904 bytes free", "0/871 clusters"},
    };
    for (const FatLayoutCase& c : cases) {
        SCOPED_TRACE(c.layout);
        TempDir tmp;
        const std::string img = tmp.file("new.st");
        const Ran r = cli({"new", img, "--layout", c.layout});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "new: a blank " + std::string(c.layout) + " image written to " + img + "\n");
        EXPECT_EQ(readFile(img).size(), c.bytes);
        std::string expectedFree = c.freeBytes;
        if (!c.twin.empty()) {
            const std::string twin = tmp.file("twin.img");
            ASSERT_EQ(test::runPeer("mformat -C " + c.twin + " -i " + quote(twin) + " ::"), 0);
            expectedFree = freeLine(twin);
        }
        EXPECT_NE(expectedFree, "");
        EXPECT_NE(freeLine(img).find(expectedFree), std::string::npos) << freeLine(img);
        int rc = 0;
        const std::string fsck = fsckOutput(img, rc);
        EXPECT_EQ(rc, 0) << fsck;
        EXPECT_NE(fsck.find(c.fsckClusters), std::string::npos) << fsck;
    }
}

// Field by field against mformat's: bytes 11 to 28 (sector size, sectors a
// cluster, reserved sectors, FATs, root entries, total sectors, media byte,
// sectors a FAT, sectors a track, sides, hidden sectors), the signature and
// each FAT's first three bytes. The jump's target (byte 1) and the extended
// block's marker and label match too. Expected to differ: the OEM name
// (bytes 3-10, a tool's own name), the serial (bytes 39-42, from the clock)
// and the boot code after byte 62 (mformat's own loader; ours has none).
TEST(CliNewImagePeer, PcBootSectorsCarryMformatsFields) {
    test::needFatPeers();
    for (const std::string layout : {"720", "1440"}) {
        SCOPED_TRACE(layout);
        TempDir tmp;
        const std::string img = tmp.file("new.img"), twin = tmp.file("twin.img");
        ASSERT_EQ(cli({"new", img, "--layout", layout}).code, 0);
        ASSERT_EQ(test::runPeer("mformat -C -f " + layout + " -i " + quote(twin) + " ::"), 0);
        const Bytes ours = readFile(img), theirs = readFile(twin);
        ASSERT_EQ(ours.size(), theirs.size());
        const auto same = [&](std::size_t from, std::size_t to) {
            EXPECT_EQ(Bytes(ours.begin() + from, ours.begin() + to), Bytes(theirs.begin() + from, theirs.begin() + to))
                << "bytes " << from << " to " << to - 1;
        };
        same(0, 2);
        same(11, 29);
        same(36, 39);
        same(43, 62);
        same(510, 512);
        const std::size_t fatSectors = ours[22];
        same(512, 515);
        same(512 * (1 + fatSectors), 512 * (1 + fatSectors) + 3);
    }
}

// The ST boot sector: BRA.S, no 0x55AA, and words that do not sum to
// 0x1234 (TOS would run it); media 0xF9 and 5 sectors a FAT as the ST's
// desktop formats a double-sided disk.
TEST(CliNewImagePeer, StBootSectorsAreNotBootPrograms) {
    for (const auto& [layout, spt] : std::vector<std::pair<std::string, int>>{{"st9", 9}, {"st10", 10}, {"st11", 11}}) {
        SCOPED_TRACE(layout);
        TempDir tmp;
        const std::string img = tmp.file("new.st");
        ASSERT_EQ(cli({"new", img, "--layout", layout}).code, 0);
        const Bytes b = readFile(img);
        EXPECT_EQ(b[0], 0x60);
        const Bytes bpb(b.begin() + 11, b.begin() + 28);
        const unsigned total = static_cast<unsigned>(spt * 160);
        EXPECT_EQ(bpb, (Bytes{0x00, 0x02, 2, 1, 0, 2, 112, 0, static_cast<std::uint8_t>(total), static_cast<std::uint8_t>(total >> 8),
                              0xF9, 5, 0, static_cast<std::uint8_t>(spt), 0, 2, 0}));
        unsigned sum = 0;
        for (std::size_t i = 0; i < 512; i += 2) sum += unsigned(b[i]) << 8 | b[i + 1];
        EXPECT_NE(sum & 0xFFFF, 0x1234u);
        EXPECT_EQ(Bytes(b.begin() + 512, b.begin() + 515), (Bytes{0xF9, 0xFF, 0xFF}));
        EXPECT_EQ(Bytes(b.begin() + 512 * 6, b.begin() + 512 * 6 + 3), (Bytes{0xF9, 0xFF, 0xFF}));
    }
}

TEST(CliNewImage, VandAndSamImagesTakeFilesAndListThem) {
    TempDir tmp;
    const std::string vand = tmp.file("new.dsk"), sam = tmp.file("new.mgt"), code = tmp.file("data.bin");
    writeFile(code, test::randomBytes(3000, 5));
    ASSERT_EQ(cli({"new", vand, "--layout", "vand"}).code, 0);
    ASSERT_EQ(cli({"new", sam, "--layout", "sam"}).code, 0);
    EXPECT_EQ(readFile(sam), Bytes(819200, 0));
    // Empty: (800 - 10) sectors of 512 bytes free on each side.
    for (const std::string side : {"A", "B"})
        EXPECT_EQ(cli({"zx", "ls", vand, "--side", side}).out, "Used: 0 KB, Free: 395 KB\n");
    const std::string samHeader = "File Name         Type           Length    Execute at  Start\n";
    EXPECT_EQ(cli({"sam", "ls", sam}).out, samHeader);
    ASSERT_EQ(cli({"zx", "put", vand, code, "--side", "B"}).code, 0);
    ASSERT_EQ(cli({"sam", "put", sam, code}).code, 0);
    EXPECT_EQ(cli({"zx", "ls", vand, "--side", "B"}).out, "data             C 25000,3000\nUsed: 3 KB, Free: 392 KB\n");
    EXPECT_EQ(cli({"zx", "ls", vand}).out, "Used: 0 KB, Free: 395 KB\n");
    EXPECT_EQ(cli({"sam", "ls", sam}).out, samHeader + "1    data.bin     CODE file      3000      -           32768\n");
    // The entry as the SAM layout reads it: CODE (19), the name, 6 sectors
    // (big-endian; 9 + 3000 bytes: 501 + 5 x 510), track 4 sector 1, and
    // the 6 sectors mapped.
    const Bytes s = readFile(sam);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 17), (Bytes{19, 'd', 'a', 't', 'a', '.', 'b', 'i', 'n', ' ', ' ', 0, 6, 4, 1, 0x3F, 0}));
}

struct RefusalCase {
    std::string what;
    Lines args;  // "IMG" for the image
    bool imageThere;
    std::string err;
};

TEST(CliNewImage, RefusalsLeaveTheFileAsItWas) {
    const std::vector<RefusalCase> cases = {
        {"an existing image", {"new", "IMG", "--layout", "720"}, true,
         "diskferry-cli: IMG: exists (use --force to replace it)\n"},
        {"an unknown layout", {"new", "IMG", "--layout", "st12"}, true,
         "diskferry-cli new: unknown layout \"st12\" (720, 1440, st9, st10, st11, vand, sam) (see diskferry-cli new --help)\n"},
        {"no layout", {"new", "IMG"}, false,
         "diskferry-cli new: missing --layout (720, 1440, st9, st10, st11, vand, sam) (see diskferry-cli new --help)\n"},
        {"an MSA name", {"new", "IMG.msa", "--layout", "st9"}, false,
         "diskferry-cli: IMG.msa: new makes raw images only: give a .st, .img, .ima, .dsk or .mgt name (convert makes "
         "an MSA image of it)\n"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string img = tmp.file("old.st");
        const Bytes before = test::randomBytes(5000, 9);
        if (c.imageThere) writeFile(img, before);
        Lines args = c.args;
        for (std::string& a : args)
            if (a.rfind("IMG", 0) == 0) a = img + a.substr(3);
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 2);
        std::string err = c.err;
        for (std::size_t at; (at = err.find("IMG")) != std::string::npos;) err.replace(at, 3, img);
        EXPECT_EQ(r.err, err);
        if (c.imageThere) {
            EXPECT_EQ(readFile(img), before);
        }
        EXPECT_FALSE(std::filesystem::exists(img + ".msa"));
    }
}

TEST(CliNewImage, ForceReplacesAnImage) {
    TempDir tmp;
    const std::string img = tmp.file("old.st");
    writeFile(img, test::randomBytes(5000, 9));
    const Ran r = cli({"new", img, "--layout", "sam", "--force"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readFile(img), Bytes(819200, 0));
}

}  // namespace
}  // namespace df
