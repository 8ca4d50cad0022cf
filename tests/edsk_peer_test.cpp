// CPC disk images (extended and older kind) checked against an independent
// converter: dsktrans (libdsk). Raw images are made as the test runs (mtools
// for the PC disk); dsktrans turns them into files our reader must read to
// the same sectors, and must read the files our writers make back to the
// same raw bytes. A missing tool fails the test.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "images/edsk.h"
#include "support/disks.h"
#include "support/fakes.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::quote;
using test::readFile;
using test::TempDir;
using test::writeFile;

struct Layout {
    std::string name;
    std::string format;  // dsktrans's name for the geometry
    Geometry g;
    Bytes raw;  // cylinder by cylinder, side 0 before side 1
};

// A 720K FAT12 disk made by mformat, holding a text and a random file.
Bytes pcDisk(const TempDir& dir) {
    const std::string img = dir.file("pc720.img");
    EXPECT_EQ(test::run("mformat -i " + quote(img) + " -f 720 -N 12345678 -C :: >/dev/null 2>&1"), 0);
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "Line " + std::to_string(i) + " of a text file\r\n";
    writeFile(dir.file("TEXT.TXT"), Bytes(text.begin(), text.end()));
    writeFile(dir.file("RANDOM.BIN"), test::randomBytes(120000, 3));
    EXPECT_EQ(test::run("mcopy -i " + quote(img) + " " + quote(dir.file("TEXT.TXT")) + " " +
                        quote(dir.file("RANDOM.BIN")) + " :: >/dev/null 2>&1"),
              0);
    return readFile(img);
}

std::vector<Layout> layouts(const TempDir& dir) {
    const Geometry ten{10, 80, 2};
    return {
        {"PC 720K", "ibm720", {9, 80, 2}, pcDisk(dir)},
        {"ST 10 sectors", "mgt800", ten, test::randomBytes(10 * 80 * 2 * 512, 42)},
        {"SAM", "mgt800", ten, test::rawDisk(ten, 5, test::samDirectorySector())},
        {"Vand", "mgt800", ten, test::vandDisk(true, true)},
    };
}

// dsktrans from one type to another, its progress lines dropped.
int dsktrans(const std::string& inType, const std::string& in, const std::string& format,
             const std::string& outType, const std::string& out) {
    return test::run("dsktrans -itype " + inType + " -format " + format + " -otype " + outType + " " + quote(in) +
                     " " + quote(out) + " >/dev/null 2>&1");
}

// The sectors 1..spt (N 2, ID C and H the track's own) of every track,
// checked against the standard layout, laid out as a raw image.
Bytes rawOf(const VirtualDisk& disk, const Geometry& g) {
    Bytes raw;
    for (int c = 0; c < g.cyls; ++c)
        for (int h = 0; h < g.sides; ++h) {
            const auto& sectors = disk.tracks[c][h].sectors;
            EXPECT_EQ(sectors.size(), static_cast<std::size_t>(g.spt)) << "track " << c << " side " << h;
            for (std::size_t i = 0; i < sectors.size(); ++i) {
                const IdHeader want{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                                    static_cast<std::uint8_t>(i + 1), 2};
                EXPECT_EQ(sectors[i].id, want) << "track " << c << " side " << h << " sector " << i;
                raw.insert(raw.end(), sectors[i].data.begin(), sectors[i].data.end());
            }
        }
    return raw;
}

TEST(EdskPeer, ReadsWhatDsktransWrites) {
    ASSERT_TRUE(test::haveTool("dsktrans")) << "dsktrans (libdsk-utils) is needed";
    ASSERT_TRUE(test::haveTool("mformat")) << "mformat (mtools) is needed";
    const TempDir dir;
    for (const Layout& l : layouts(dir)) {
        ASSERT_EQ(l.raw.size(), static_cast<std::size_t>(l.g.spt * l.g.cyls * l.g.sides) * 512) << l.name;
        const std::string in = dir.file("in.img");
        writeFile(in, l.raw);
        for (const std::string type : {"edsk", "dsk"}) {
            SCOPED_TRACE(l.name + " as " + type);
            const std::string file = dir.file("peer." + type), back = dir.file("peer.raw");
            ASSERT_EQ(dsktrans("raw", in, l.format, type, file), 0);
            ASSERT_EQ(dsktrans(type, file, l.format, "raw", back), 0);
            const Bytes peerRaw = readFile(back);
            EXPECT_EQ(peerRaw, l.raw);
            std::string error;
            const auto disk = readEdsk(readFile(file), error);
            ASSERT_TRUE(disk) << error;
            EXPECT_EQ(disk->cyls, l.g.cyls);
            EXPECT_EQ(disk->sides, l.g.sides);
            EXPECT_TRUE(rawOf(*disk, l.g) == peerRaw);
        }
    }
}

TEST(EdskPeer, DsktransReadsWhatWeWrite) {
    ASSERT_TRUE(test::haveTool("dsktrans")) << "dsktrans (libdsk-utils) is needed";
    const TempDir dir;
    for (const Layout& l : layouts(dir)) {
        const VirtualDisk disk = standardDisk(l.g.cyls, l.g.sides, l.g.spt, l.raw);
        const std::optional<Bytes> extended = writeEdsk(disk), older = writeDsk(disk);
        for (const auto& [type, file] : {std::pair{std::string("edsk"), extended}, std::pair{std::string("dsk"), older}}) {
            SCOPED_TRACE(l.name + " as " + type);
            ASSERT_TRUE(file);
            const std::string ours = dir.file("ours." + type), back = dir.file("ours.raw");
            writeFile(ours, *file);
            ASSERT_EQ(dsktrans(type, ours, l.format, "raw", back), 0);
            EXPECT_TRUE(readFile(back) == l.raw);
        }
    }
}

}  // namespace
}  // namespace df
