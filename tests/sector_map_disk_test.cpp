// Images kept as their tracks and sector IDs: FAT and MGT order find each
// sector by its ID, not by its place on the track; a sector the disk lacks
// fails as on a floppy; writes change only 512-byte sectors and reach the
// file only through save(), whole or not at all.
#include <gtest/gtest.h>

#include "images/sector_map_disk.h"
#include "support/fakes.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A sector whose bytes all hold `fill`, `size` long.
VirtualSector sector(int c, int h, int r, int n, std::uint8_t fill, std::size_t size) {
    return {{std::uint8_t(c), std::uint8_t(h), std::uint8_t(r), std::uint8_t(n)}, Bytes(size, fill)};
}

// Two cylinders, two sides, sectors 1..3 of 512 bytes laid out 3, 1, 2 on
// the track; each sector's bytes are 0x10 * (track + 1) + R. Cylinder 1
// side 1 lacks sector 2 and holds a 1024-byte sector 9 (N 3); cylinder 1
// side 0's sector 3 holds only 100 bytes.
VirtualDisk oddDisk() {
    VirtualDisk d = blankDisk(2, 2);
    for (int c = 0; c < 2; ++c)
        for (int h = 0; h < 2; ++h) {
            const std::uint8_t base = std::uint8_t(0x10 * (c * 2 + h + 1));
            for (int r : {3, 1, 2}) d.tracks[c][h].sectors.push_back(sector(c, h, r, 2, std::uint8_t(base + r), 512));
        }
    auto& last = d.tracks[1][1].sectors;
    last.erase(last.begin() + 2);  // R 2
    last.push_back(sector(1, 1, 9, 3, 0x99, 1024));
    d.tracks[1][0].sectors[0].data.resize(100);  // R 3
    return d;
}

Bytes readFat(DiskAccess& d, int first, int count, bool& ok) {
    Bytes b(static_cast<std::size_t>(count) * 512, 0xCC);
    ok = d.read(first, count, b.data());
    return b;
}

TEST(SectorMapDisk, FatOrderFindsSectorsByTheirIds) {
    SectorMapDisk d(oddDisk(), {3, 2, 2});
    const struct {
        int first, count;
        bool ok;
        Bytes expected;  // when ok
    } cases[] = {
        {0, 1, true, Bytes(512, 0x11)},                       // cylinder 0 side 0, R 1 (second on the track)
        {2, 1, true, Bytes(512, 0x13)},                       // R 3, first on the track
        {3, 2, true, [] { Bytes b(512, 0x21); b.resize(1024, 0x22); return b; }()},  // side 1, R 1 and 2
        {8, 1, true, [] { Bytes b(100, 0x33); b.resize(512, 0); return b; }()},     // 100 bytes, then zeros
        {10, 1, false, {}},                                   // cylinder 1 side 1 lacks R 2
        {12, 1, false, {}},                                   // past the disk
    };
    for (const auto& c : cases) {
        bool ok = false;
        const Bytes got = readFat(d, c.first, c.count, ok);
        EXPECT_EQ(ok, c.ok) << c.first;
        if (c.ok) {
            EXPECT_EQ(got, c.expected) << c.first;
        }
    }
}

TEST(SectorMapDisk, WritesChangeOnlySectorsOf512Bytes) {
    SectorMapDisk d(oddDisk(), {3, 2, 2});
    EXPECT_FALSE(d.changed());
    const Bytes one(512, 0xAB);
    EXPECT_FALSE(d.write(8, 1, one.data())) << "a 100-byte sector keeps its size";
    EXPECT_FALSE(d.write(10, 1, one.data())) << "a sector the disk lacks";
    EXPECT_FALSE(d.changed());
    ASSERT_TRUE(d.write(4, 1, one.data()));
    EXPECT_TRUE(d.changed());
    // Cylinder 0 side 1, R 2: the third sector on its track.
    EXPECT_EQ(d.disk().tracks[0][1].sectors[2].id.sector, 2);
    EXPECT_EQ(d.disk().tracks[0][1].sectors[2].data, one);
    EXPECT_EQ(d.disk().tracks[0][1].sectors[1].data, Bytes(512, 0x21));
}

TEST(SectorMapDisk, ADataErrorFailsItsReadAndAWriteClearsTheMarks) {
    VirtualDisk disk = oddDisk();
    // Cylinder 0 side 0: R 1 recorded with a CRC error, R 2 with a deleted-data mark.
    disk.tracks[0][0].sectors[1].dataError = true;
    disk.tracks[0][0].sectors[2].deleted = true;
    SectorMapDisk d(std::move(disk), {3, 2, 2});
    bool ok = true;
    readFat(d, 0, 1, ok);
    EXPECT_FALSE(ok) << "as a floppy's CRC error";
    EXPECT_EQ(readFat(d, 1, 1, ok), Bytes(512, 0x12));
    EXPECT_TRUE(ok) << "a deleted-data mark alone reads";
    const Bytes one(512, 0xAB);
    ASSERT_TRUE(d.write(0, 2, one.data()));
    for (std::size_t k : {1u, 2u}) {
        EXPECT_FALSE(d.disk().tracks[0][0].sectors[k].dataError) << k;
        EXPECT_FALSE(d.disk().tracks[0][0].sectors[k].deleted) << k;
    }
    EXPECT_EQ(readFat(d, 0, 1, ok), one);
    EXPECT_TRUE(ok);
}

TEST(SectorMapDisk, MgtOrderIsSideZeroThenSideOneOfTenSectorTracks) {
    VirtualDisk disk = blankDisk(80, 2);
    for (int c = 0; c < 80; ++c)
        for (int h = 0; h < 2; ++h)
            for (int r = 10; r >= 1; --r)  // laid out backwards
                disk.tracks[c][h].sectors.push_back(sector(c, h, r, 2, std::uint8_t(c + 100 * h + r), 512));
    SectorMapDisk d(std::move(disk), {10, 80, 2});
    Bytes b(512);
    // MGT sector 13: side 0, track 1, R 4; sector 800 + 795: side 1, track 79, R 6.
    ASSERT_TRUE(d.readMgt(13, 1, b.data()));
    EXPECT_EQ(b, Bytes(512, 1 + 4));
    ASSERT_TRUE(d.readMgt(1595, 1, b.data()));
    EXPECT_EQ(b, Bytes(512, std::uint8_t(79 + 100 + 6)));
    EXPECT_FALSE(d.readMgt(1600, 1, b.data()));
}

// A format whose writer gives fixed bytes, or none.
std::optional<Bytes> writeMarker(const VirtualDisk& disk) {
    return Bytes{'M', std::uint8_t(disk.tracks[0][0].sectors[1].data[0])};
}
constexpr std::string_view kNoExtensions[] = {"x"};
const ImageFormat kWritten{KindImd, "TEST", kNoExtensions, nullptr, nullptr, writeMarker, false, true};
const ImageFormat kReadOnly{KindTeleDisk, "TEST", kNoExtensions, nullptr, nullptr, nullptr, false, true};

TEST(SectorMapImageDisk, SaveEncodesTheWholeDiskOnlyWhenWritten) {
    test::TempDir tmp;
    const std::string path = tmp.file("disk.x");
    const Bytes before = {'o', 'l', 'd'};
    test::writeFile(path, before);
    SectorMapImageDisk d(path, kWritten, oddDisk(), {3, 2, 2});
    EXPECT_TRUE(d.save());
    EXPECT_EQ(test::readFile(path), before) << "nothing written, nothing saved";
    const Bytes one(512, 0x5A);
    ASSERT_TRUE(d.write(0, 1, one.data()));
    ASSERT_TRUE(d.save());
    EXPECT_EQ(test::readFile(path), (Bytes{'M', 0x5A}));

    SectorMapImageDisk readOnly(path, kReadOnly, oddDisk(), {3, 2, 2});
    ASSERT_TRUE(readOnly.write(0, 1, one.data()));
    EXPECT_FALSE(readOnly.save());
    EXPECT_EQ(test::readFile(path), (Bytes{'M', 0x5A})) << "a format only read leaves its file as it was";
}

TEST(SectorMapBytes, AreTheStandardSectorsOfEveryTrackInFatOrder) {
    VirtualDisk disk = blankDisk(2, 2);
    for (int c = 0; c < 2; ++c)
        for (int h = 0; h < 2; ++h)
            for (int r : {2, 1}) disk.tracks[c][h].sectors.push_back(sector(c, h, r, 2, std::uint8_t(c * 4 + h * 2 + r), 512));
    Bytes expected;
    for (std::uint8_t v : {1, 2, 3, 4, 5, 6, 7, 8}) expected.insert(expected.end(), 512, v);
    EXPECT_EQ(sectorMapBytes(disk), expected);
}

TEST(SectorMapReadProblem, NamesDamageOnceAndAKindNotReadAsItself) {
    const struct {
        ImageKind kind;
        std::string error, told;
    } cases[] = {
        {KindImd, "IMD image: the file ends inside cylinder 0 side 0's sector maps",
         "a damaged IMD image: the file ends inside cylinder 0 side 0's sector maps"},
        {KindEdsk, "the file ends inside its 256-byte header", "a damaged EDSK image: the file ends inside its 256-byte header"},
        {KindDim, "DIM image: DIM images of used sectors only are not read: where they keep each sector is not documented",
         "DIM images of used sectors only are not read: where they keep each sector is not documented"},
        {KindStt, "STT image: damaged header", "a damaged STT image: damaged header"},
    };
    for (const auto& c : cases) EXPECT_EQ(sectorMapReadProblem(imageFormat(c.kind), c.error), c.told);
}

}  // namespace
}  // namespace df
