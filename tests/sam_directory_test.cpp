// The SAM Coupe directory and file reader over an image in memory: list
// lines, figures, sector keys, map runs, header logs, and files read back
// from hand-laid disks, whole or ended at a bad key, link or loop.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "filesystems/sam/sam_directory.h"
#include "filesystems/sam/sam_disk.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "support/sam_fixture.h"

namespace df {
namespace {

using test::Bytes;
using test::CountingDisk;
using test::SamFile;
using test::SamImage;
using test::sectorRange;

using Entry = std::array<std::uint8_t, 256>;

// An entry with the fields the list shows.
Entry entryOf(std::uint8_t type, const std::string& name10, std::uint8_t lengthPages, std::uint16_t lengthMod,
              std::uint8_t execPage, std::uint16_t execOffset, std::uint8_t startPage, std::uint16_t startOffset) {
    Entry e{};
    e[0] = type;
    std::memcpy(&e[1], name10.data(), std::min<std::size_t>(10, name10.size()));
    e[236] = startPage;
    e[237] = startOffset & 0xFF;
    e[238] = startOffset >> 8;
    e[239] = lengthPages;
    e[240] = lengthMod & 0xFF;
    e[241] = lengthMod >> 8;
    e[242] = execPage;
    e[243] = execOffset & 0xFF;
    e[244] = execOffset >> 8;
    return e;
}

TEST(SamDirectory, ListLinesPutEachFigureInItsColumn) {
    struct Case {
        Entry e;
        int number;
        std::string line;
    };
    const Case cases[] = {
        {entryOf(19, "HELLO     ", 0, 700, 0xFF, 0, 1, 0x8000), 1,
         "1    HELLO        CODE file      700       -           32768"},
        // A two-digit number keeps three blanks before the name; the page
        // bytes use bits 0 to 4 only.
        {entryOf(16, "BASICPROG1", 2, 0x1234, 0x22, 0x0010, 0x21, 0x9C40), 12,
         "12   BASICPROG1   SAM Basic      37428     32784       40000"},
        // Above 63: "*"; the type text fills the line up to column 33.
        {entryOf(0x85, "SNAP      ", 3, 27, 0xFF, 0, 0, 0), 2,
         "*    SNAP         ZX 48K Snapshot49179     -           -16384"},
        // A type without text; execution address 0 is shown.
        {entryOf(4, "NOTEXT    ", 0, 0, 0, 0, 1, 0), 3, "3    NOTEXT                      0         0           0"},
        // A 0 byte ends the name.
        {entryOf(19, std::string("AB\0CDEFGHI", 10), 0, 1, 0xFF, 0, 1, 0x8000), 4,
         "4    AB   CODE file              1         -           32768"},
        // The largest figures the fields can hold.
        {entryOf(0x45, "MAXIMUMS!!", 255, 0xFFFF, 0xFF - 0xE0, 0xFFFF, 0xFF, 0xFFFF), 5,
         "*    MAXIMUMS!!   ZX 48K Snapshot4243455   573439      557055"},
        // 63 still takes a number, 64 does not.
        {entryOf(63, "T63       ", 0, 5, 0xFF, 0, 1, 0x8000), 63,
         "63   T63                         5         -           32768"},
        {entryOf(64, "T64       ", 0, 5, 0xFF, 0, 1, 0x8000), 64,
         "*    T64                         5         -           32768"},
    };
    for (const Case& c : cases) EXPECT_EQ(samListLine(c.e, c.number), c.line);
}

TEST(SamDirectory, TypeTexts) {
    const std::pair<int, const char*> cases[] = {
        {5, "ZX 48K Snapshot"}, {16, "SAM Basic"},   {17, "Numeric array"}, {18, "String array"},
        {19, "CODE file"},      {20, "Screen file"}, {0x93, "CODE file"},   {0xD4, "Screen file"},
        {0, ""},                {4, ""},             {21, ""},              {0x3F, ""},
    };
    for (const auto& [type, text] : cases) EXPECT_EQ(samTypeText(static_cast<std::uint8_t>(type)), text) << type;
}

// Every used slot is listed, in slot order; a hidden entry shows "*" but
// still takes its number.
TEST(SamDirectory, ListingNumbersOneStarThree) {
    SamImage img;
    img.file(0, {.type = 19, .name = "FIRST", .body = Bytes(10, 1), .sectors = {40}});
    img.file(1, {.type = 0x85, .name = "SNAP", .body = Bytes(10, 2), .sectors = {41}});
    img.file(5, {.type = 16, .name = "THIRD", .body = Bytes(10, 3), .sectors = {42}});
    MemoryDisk disk(img.bytes());
    SamDirectory dir{};
    EXPECT_EQ(readSamDirectory(disk, dir), 4);
    const SamListing l = samListing(dir);
    EXPECT_EQ(l.lines, (std::vector<std::string>{
                           "1    FIRST        CODE file      10        -           32768",
                           "*    SNAP         ZX 48K Snapshot10        -           32768",
                           "3    THIRD        SAM Basic      10        -           32768",
                       }));
    EXPECT_EQ(l.offsets, (std::vector<std::size_t>{0, 256, 1280}));
}

// The directory is the first four tracks of side 0, not of the cylinders.
TEST(SamDirectory, DirectoryIsTracksZeroToThreeOfSideZero) {
    SamImage img;
    img.file(79, {.name = "LAST", .body = Bytes(3, 1), .sectors = {40}});
    // Side 1 of cylinder 0 holds nothing the directory shows.
    img.sector(800)[0] = 19;
    MemoryDisk disk(img.bytes());
    SamDirectory dir{};
    readSamDirectory(disk, dir);
    const SamListing l = samListing(dir);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.offsets[0], 79u * 256);
    // A short image: the missing tracks list nothing.
    MemoryDisk shortDisk(Bytes(img.bytes().begin(), img.bytes().begin() + 10240));
    dir.fill(0xAA);
    readSamDirectory(shortDisk, dir);
    EXPECT_TRUE(samListing(dir).lines.empty());
}

TEST(SamDirectory, SectorKeysTranslateSideOne) {
    struct Case {
        int track, sector;
        std::optional<int> n;
    };
    const Case cases[] = {
        {4, 1, 40},      {4, 10, 49},     {79, 10, 799},   {128, 1, 800},   {128 + 4, 3, 842},
        {207, 10, 1599}, {3, 10, {}},     {0, 1, {}},      {4, 0, {}},      {4, 11, {}},
        {80, 1, {}},     {127, 5, {}},    {208, 1, {}},    {255, 255, {}},  {128 + 3, 10, 839},
    };
    for (const Case& c : cases)
        EXPECT_EQ(samSectorOf(static_cast<std::uint8_t>(c.track), static_cast<std::uint8_t>(c.sector)), c.n)
            << c.track << "/" << c.sector;
}

TEST(SamDirectory, MapRuns) {
    struct Case {
        std::vector<int> sectors;
        std::vector<SamRun> runs;
    };
    const Case cases[] = {
        {{}, {}},
        {{40}, {{40, 1}}},
        // Across a map byte, across the two sides, and up to the last bit.
        {{46, 47, 48, 49}, {{46, 4}}},
        {{798, 799, 800, 801, 1000}, {{798, 4}, {1000, 1}}},
        {{1597, 1598, 1599, 41}, {{41, 1}, {1597, 3}}},
    };
    for (const Case& c : cases) {
        Entry e{};
        for (int n : c.sectors) e[15 + (n - 40) / 8] |= static_cast<std::uint8_t>(1 << ((n - 40) % 8));
        EXPECT_EQ(samMapRuns(e), c.runs);
    }
    Entry all{};
    std::fill(all.begin() + 15, all.begin() + 210, 0xFF);
    EXPECT_EQ(samMapRuns(all), (std::vector<SamRun>{{40, 1560}}));
}

TEST(SamDirectory, HeaderLogHasThreeLines) {
    const std::pair<SamHeader, std::string> cases[] = {
        {{19, 0xBC, 0x02, 0x00, 0x80, 0, 0, 0, 1}, "File type: CODE file\nLength: 700\nStart address: 32768"},
        // Other types have no text; pages count 16384 bytes; the start page
        // uses bits 0 to 4; the start may lie below 0.
        {{0x44, 0x01, 0x00, 0x10, 0x00, 0xAA, 0xBB, 2, 0xE0}, "File type: \nLength: 32769\nStart address: -16368"},
        {{0x90, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 255, 0xFF},
         "File type: SAM Basic\nLength: 4243455\nStart address: 557055"},
    };
    for (const auto& [h, text] : cases) EXPECT_EQ(samHeaderLog(h), text);
}

// ---- reading files -----------------------------------------------------------

std::span<const std::uint8_t> entrySpan(const SamDirectory& dir, int k) {
    return {dir.data() + static_cast<std::size_t>(k) * 256, 256};
}

// Files of the edge lengths, split across both sides in runs that are not
// adjacent, in chain orders that jump back and forth.
TEST(SamFileReader, FilesReadBackWhole) {
    const std::vector<SamFile> files = {
        {.type = 19, .name = "EMPTY", .body = {}, .sectors = {41}},
        {.type = 19, .name = "ONE", .body = test::randomBytes(501, 1), .sectors = {50}},
        {.type = 16, .name = "TWO", .body = test::randomBytes(502, 2), .sectors = {900, 45}},
        {.type = 19,
         .name = "SPLIT",
         .body = test::randomBytes(5000, 3),
         .sectors = {805, 806, 807, 70, 71, 72, 73, 1200, 1201, 799}},
        {.type = 20, .name = "LAST", .body = test::randomBytes(1020, 4), .sectors = {1598, 1599, 42}},
        {.type = 19,
         .name = "BIG",
         .body = test::randomBytes(40000, 5),
         .sectors = test::concat(sectorRange(200, 40), sectorRange(1300, 39))},
    };
    SamImage img;
    for (std::size_t k = 0; k < files.size(); ++k) img.file(static_cast<int>(k), files[k]);
    CountingDisk disk(img.bytes());
    SamDirectory dir{};
    readSamDirectory(disk, dir);
    SamFileReader reader;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const SamFile& f = files[k];
        SCOPED_TRACE(f.name);
        disk.reads.clear();
        const SamFileContents got = reader.read(disk, entrySpan(dir, static_cast<int>(k)));
        EXPECT_EQ(got.end, SamFileEnd::Whole);
        EXPECT_TRUE(got.data == f.body) << got.data.size() << " bytes";
        const Bytes header(img.sector(f.sectors[0]), img.sector(f.sectors[0]) + 9);
        EXPECT_TRUE(Bytes(got.header.begin(), got.header.end()) == header);
        // One read per run of consecutive sectors, in map order.
        std::vector<int> sorted = f.sectors;
        std::sort(sorted.begin(), sorted.end());
        std::vector<SamRun> runs;
        for (int n : sorted)
            if (!runs.empty() && runs.back().first + runs.back().count == n)
                ++runs.back().count;
            else
                runs.push_back({n, 1});
        EXPECT_EQ(disk.reads, runs);
    }
}

TEST(SamFileReader, BadKeysLinksAndLoopsEndTheFile) {
    const Bytes body = test::randomBytes(2000, 9);  // 4 sectors
    const Bytes first501(body.begin(), body.begin() + 501);
    const Bytes first1011(body.begin(), body.begin() + 1011);
    struct Case {
        const char* what;
        std::function<void(SamImage&)> spoil;
        SamFileEnd end;
        Bytes data;
    };
    const Case cases[] = {
        {"sound", [](SamImage&) {}, SamFileEnd::Whole, body},
        {"first key on a directory track", [](SamImage& i) { i.entry(0)[13] = 2; }, SamFileEnd::BadFirstSector, {}},
        {"first key beyond track 79", [](SamImage& i) { i.entry(0)[13] = 80; }, SamFileEnd::BadFirstSector, {}},
        {"first key beyond side 1", [](SamImage& i) { i.entry(0)[13] = 208; }, SamFileEnd::BadFirstSector, {}},
        {"first key sector 0", [](SamImage& i) { i.entry(0)[14] = 0; }, SamFileEnd::BadFirstSector, {}},
        {"first key sector 11", [](SamImage& i) { i.entry(0)[14] = 11; }, SamFileEnd::BadFirstSector, {}},
        // Track 10 without bit 7 is sector 100 of side 0, not in the map.
        {"first key untranslated", [](SamImage& i) { i.entry(0)[13] = 10; }, SamFileEnd::BadFirstSector, {}},
        {"empty map", [](SamImage& i) { std::memset(i.entry(0) + 15, 0, 195); }, SamFileEnd::BadFirstSector, {}},
        {"link to a directory sector", [](SamImage& i) { i.link(900, 0, 1); }, SamFileEnd::BadLink, first501},
        {"link to 0, 0", [](SamImage& i) { i.link(900, 0, 0); }, SamFileEnd::BadLink, first501},
        {"link to 0xFF, 0xFF", [](SamImage& i) { i.link(900, 0xFF, 0xFF); }, SamFileEnd::BadLink, first501},
        {"link to a sector not in the map", [](SamImage& i) { i.link(900, 50, 1); }, SamFileEnd::BadLink, first501},
        {"link back to the first sector", [](SamImage& i) { i.link(1100, SamImage::trackByte(900), 1); },
         SamFileEnd::Loop, first1011},
        {"link to itself", [](SamImage& i) { i.link(1100, SamImage::trackByte(1100), 1); }, SamFileEnd::Loop,
         first1011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SamImage img;
        img.file(0, {.name = "F", .body = body, .sectors = {900, 1100, 60, 61}});
        c.spoil(img);
        CountingDisk disk(img.bytes());
        SamDirectory dir{};
        readSamDirectory(disk, dir);
        disk.reads.clear();
        SamFileReader reader;
        const SamFileContents got = reader.read(disk, entrySpan(dir, 0));
        EXPECT_EQ(got.end, c.end);
        EXPECT_TRUE(got.data == c.data) << got.data.size() << " bytes";
        // Without a first sector in the map nothing is read.
        EXPECT_EQ(disk.reads.size(), c.end == SamFileEnd::BadFirstSector ? 0u : 3u);
    }
}

// A length far beyond the sectors: every sector of the disk chained in a
// ring gives each sector once, then the loop ends it.
TEST(SamFileReader, ALengthBeyondTheDiskEndsAtTheLoop) {
    SamImage img;
    SamFile f{.name = "RING", .body = test::randomBytes(501 + 1559 * 510, 3), .sectors = sectorRange(40, 1560)};
    img.file(0, f);
    img.link(1599, SamImage::trackByte(40), SamImage::sectorByte(40));
    img.entry(0)[239] = 255;  // 255 pages
    MemoryDisk disk(img.bytes());
    SamDirectory dir{};
    readSamDirectory(disk, dir);
    SamFileReader reader;
    const SamFileContents got = reader.read(disk, entrySpan(dir, 0));
    EXPECT_EQ(got.end, SamFileEnd::Loop);
    EXPECT_TRUE(got.data == f.body);
}

// A run that cannot be read takes its sectors out of the file, and a sector
// gathered for an earlier file is not this file's.
TEST(SamFileReader, UnreadAndEarlierSectorsAreNotTheFiles) {
    SamImage img;
    const Bytes a = test::randomBytes(1500, 1), b = test::randomBytes(1000, 2);
    img.file(0, {.name = "A", .body = a, .sectors = {100, 101, 300}});
    img.file(1, {.name = "B", .body = b, .sectors = {400, 401}});
    // B's first sector links to A's second.
    img.link(400, SamImage::trackByte(101), SamImage::sectorByte(101));
    CountingDisk disk(img.bytes());
    SamDirectory dir{};
    readSamDirectory(disk, dir);
    SamFileReader reader;
    EXPECT_EQ(reader.read(disk, entrySpan(dir, 0)).end, SamFileEnd::Whole);
    const SamFileContents gotB = reader.read(disk, entrySpan(dir, 1));
    EXPECT_EQ(gotB.end, SamFileEnd::BadLink);
    EXPECT_TRUE(gotB.data == Bytes(b.begin(), b.begin() + 501));

    disk.failing = {300};
    const SamFileContents gotA = reader.read(disk, entrySpan(dir, 0));
    EXPECT_EQ(gotA.end, SamFileEnd::BadLink);
    EXPECT_TRUE(gotA.data == Bytes(a.begin(), a.begin() + 1011));
    disk.failing = {101};
    EXPECT_EQ(reader.read(disk, entrySpan(dir, 0)).end, SamFileEnd::BadFirstSector);
}

// MGT reads of an MSA image of a 10-sector, 2-sided disk (compressed and
// not): run by run the same bytes as the raw layout; an image of another
// layout has no MGT sectors, and nothing is written.
TEST(SamDisk, MsaImagesServeMgtReads) {
    const Bytes raw = test::randomBytes(SamImage::kBytes, 17);
    test::TempDir tmp;
    for (bool compress : {false, true}) {
        const std::string path = tmp.file(compress ? "c.msa" : "r.msa");
        test::writeFile(path, test::msaFile({10, 80, 2}, raw, compress));
        MsaImageDisk msa(path, 9);  // the working geometry's figure does not matter
        const SamRun runs[] = {{0, 40}, {795, 10}, {799, 2}, {1590, 10}, {40, 1560}, {1599, 1}};
        for (const SamRun& r : runs) {
            Bytes want(static_cast<std::size_t>(r.count) * 512), got(want.size(), 0xAA);
            for (int i = 0; i < r.count; ++i)
                std::memcpy(want.data() + i * 512, raw.data() + test::mgtByteOffset(r.first + i), 512);
            ASSERT_TRUE(msa.readMgt(r.first, r.count, got.data()));
            EXPECT_TRUE(got == want) << r.first << "+" << r.count;
        }
        Bytes buf(512 * 2);
        EXPECT_FALSE(msa.readMgt(1599, 2, buf.data()));
        EXPECT_FALSE(msa.readMgt(-1, 1, buf.data()));
        EXPECT_FALSE(msa.writeMgt(40, 1, buf.data()));
        EXPECT_FALSE(msa.write(0, 1, buf.data()));
    }
    // One side: side B has no sectors. Nine sectors a track: no MGT sectors.
    const std::string oneSide = tmp.file("one.msa"), nine = tmp.file("nine.msa");
    const Bytes side(raw.begin(), raw.begin() + 800 * 512);
    test::writeFile(oneSide, test::msaFile({10, 80, 1}, side, true));
    test::writeFile(nine, test::msaFile({9, 80, 2}, Bytes(raw.begin(), raw.begin() + 1440 * 512), true));
    Bytes got(512 * 10);
    MsaImageDisk one(oneSide, 10), other(nine, 9);
    ASSERT_TRUE(one.readMgt(790, 10, got.data()));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), side.begin() + 790 * 512));
    EXPECT_FALSE(one.readMgt(800, 1, got.data()));
    EXPECT_FALSE(other.readMgt(0, 1, got.data()));
}

TEST(SamDisk, MsaHeadersOfTheSamLayout) {
    const std::pair<Bytes, bool> cases[] = {
        {{0x0E, 0x0F, 0, 10, 0, 1, 0, 0, 0, 79}, true},
        {{0x0E, 0x0F, 0, 10, 0, 1, 0, 0, 0, 40}, true},  // fewer tracks: the missing ones fail to read
        {{0x0E, 0x0F, 0, 9, 0, 1, 0, 0, 0, 79}, false},
        {{0x0E, 0x0F, 0, 10, 0, 0, 0, 0, 0, 79}, false},
        {{0x0E, 0x0F, 0, 10, 0, 1, 0, 1, 0, 79}, false},
        {{0x0E, 0x0E, 0, 10, 0, 1, 0, 0, 0, 79}, false},
        {{0x0E, 0x0F, 1, 10, 0, 1, 0, 0, 0, 79}, false},
        {{0x0E, 0x0F, 0, 10, 0, 1, 0, 0, 0}, false},
    };
    for (const auto& [h, ok] : cases) EXPECT_EQ(msaHoldsSamLayout(h), ok);
}

}  // namespace
}  // namespace df
