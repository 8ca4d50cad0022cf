// ImageDisk files checked against an independent converter: dsktrans
// (libdsk). It turns raw images made here (mformat + mcopy for the PC disks)
// into IMD files that our reader must read to the raw bytes dsktrans gives
// back, and it must read our IMD files back to the original raw bytes.
// A missing dsktrans or mtools fails the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "images/imd.h"
#include "support/disks.h"
#include "support/fakes.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::quote;
using test::readFile;
using test::TempDir;
using test::writeFile;

int sh(const std::string& cmd) { return test::run(cmd + " >/dev/null 2>&1"); }

struct Fixture {
    std::string name;
    std::string format;  // dsktrans's name for the layout
    Geometry g;
    std::uint8_t rate;  // the data rate dsktrans records for it
    Bytes raw;
};

// A FAT12 disk made by mformat, holding a text file, a random one and one of
// whole sectors of one byte each (stored compressed).
Bytes pcDisk(const TempDir& dir, int kb) {
    const std::string img = dir.file("pc" + std::to_string(kb) + ".img");
    EXPECT_EQ(sh("mformat -i " + quote(img) + " -f " + std::to_string(kb) + " -N 12345678 -C ::"), 0);
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "Line " + std::to_string(i) + " of a text file\r\n";
    writeFile(dir.file("TEXT.TXT"), Bytes(text.begin(), text.end()));
    writeFile(dir.file("RANDOM.BIN"), test::randomBytes(100000, static_cast<std::uint32_t>(kb)));
    Bytes runs(40 * kSectorBytes);
    for (std::size_t i = 0; i < runs.size(); ++i) runs[i] = static_cast<std::uint8_t>(0xE5 + i / kSectorBytes);
    writeFile(dir.file("RUNS.DAT"), runs);
    EXPECT_EQ(sh("MTOOLS_SKIP_CHECK=1 mcopy -i " + quote(img) + " " + quote(dir.file("TEXT.TXT")) + " " +
                 quote(dir.file("RANDOM.BIN")) + " " + quote(dir.file("RUNS.DAT")) + " ::"),
              0);
    return readFile(img);
}

std::vector<Fixture> fixtures(const TempDir& dir) {
    const Geometry mgt{10, 80, 2};
    return {
        {"PC 720K", "ibm720", {9, 80, 2}, kRate250, pcDisk(dir, 720)},
        {"PC 1.44M", "ibm1440", {18, 80, 2}, kRate500, pcDisk(dir, 1440)},
        {"ST 10 sectors", "mgt800", mgt, kRate250, test::rawDisk(mgt, 3, test::fatBootSector(test::atariStBoot(10, 80, 2)))},
        {"SAM", "mgt800", mgt, kRate250, test::rawDisk(mgt, 4, test::samDirectorySector())},
        {"Vand", "mgt800", mgt, kRate250, test::vandDisk(true, true)},
    };
}

std::size_t rawSize(const Geometry& g) { return static_cast<std::size_t>(g.spt * g.cyls * g.sides) * kSectorBytes; }

// dsktrans's raw image of an IMD file.
Bytes peerRaw(const TempDir& dir, const std::string& imd, const std::string& format) {
    const std::string out = dir.file("peer.raw");
    std::remove(out.c_str());
    EXPECT_EQ(sh("dsktrans -itype imd -otype raw -format " + format + " " + quote(imd) + " " + quote(out)), 0);
    return readFile(out);
}

TEST(ImdPeer, OurReaderReadsWhatDsktransWrites) {
    ASSERT_TRUE(test::haveTool("dsktrans")) << "dsktrans (libdsk-utils) is needed";
    ASSERT_TRUE(test::haveTool("mformat")) << "mtools is needed";
    TempDir dir;
    for (const Fixture& f : fixtures(dir)) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(f.raw.size(), rawSize(f.g));
        const std::string raw = dir.file("in.raw"), imd = dir.file("peer.imd");
        writeFile(raw, f.raw);
        ASSERT_EQ(sh("dsktrans -itype raw -otype imd -format " + f.format + " -comment 'Made by dsktrans' " +
                     quote(raw) + " " + quote(imd)),
                  0);
        const Bytes peer = peerRaw(dir, imd, f.format);
        ASSERT_TRUE(peer == f.raw) << "dsktrans does not read its own file back";

        std::string error;
        const auto disk = readImd(readFile(imd), error);
        ASSERT_TRUE(disk) << error;
        EXPECT_EQ(disk->cyls, f.g.cyls);
        EXPECT_EQ(disk->sides, f.g.sides);
        EXPECT_EQ(disk->comment, "Made by dsktrans");
        EXPECT_EQ(disk->tracks[0][0].rate, f.rate);
        EXPECT_EQ(disk->tracks[f.g.cyls - 1][1].rate, f.rate);
        EXPECT_TRUE(standardImage(*disk, f.g.cyls, f.g.sides, f.g.spt) == peer) << "sectors differ";
    }
}

TEST(ImdPeer, DsktransReadsWhatOurWriterWrites) {
    ASSERT_TRUE(test::haveTool("dsktrans")) << "dsktrans (libdsk-utils) is needed";
    ASSERT_TRUE(test::haveTool("mformat")) << "mtools is needed";
    TempDir dir;
    std::tm when{};
    when.tm_mday = 24;
    when.tm_mon = 11;
    when.tm_year = 99;
    for (const Fixture& f : fixtures(dir)) {
        SCOPED_TRACE(f.name);
        VirtualDisk disk = standardDisk(f.g.cyls, f.g.sides, f.g.spt, f.raw);
        disk.comment = "Written here\r\n";
        const auto file = writeImd(disk, when);
        ASSERT_TRUE(file);
        const std::string imd = dir.file("ours.imd");
        writeFile(imd, *file);
        EXPECT_TRUE(peerRaw(dir, imd, f.format) == f.raw) << "dsktrans reads other bytes";
    }
}

}  // namespace
}  // namespace df
