// DIM images: the header and sector order of the published layout, written
// out by hand here, against the reader, the writer and the content test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/dim.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The byte at offset i of sector (c, h, r): differs between sectors and
// within one.
std::uint8_t pattern(int c, int h, int r, std::size_t i) {
    // Truncated to 8 bits. The i*13 term repeats every 256 bytes, since 13*256 is a multiple of
    // 256, so the i >> 8 term keeps a sector's two halves apart: in sector (0, 0, 1), byte 0 is 7
    // and byte 256 is 8.
    return static_cast<std::uint8_t>(c * 37 + h * 101 + r * 7 + i * 13 + (i >> 8));
}

Bytes sectorBytes(int c, int h, int r) {
    // 512 bytes, matching the size code 2 that patternDisk puts in each ID.
    Bytes b(512);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = pattern(c, h, r, i);
    return b;
}

// A disk whose tracks 0..cyls-1 hold sectors 1..spt of 512 bytes in order.
VirtualDisk patternDisk(int cyls, int sides, int spt, std::uint8_t rate = kRate250) {
    VirtualDisk d = blankDisk(cyls, sides);
    // Each track gets the given rate and sectors 1..spt in ascending order, each with ID {c, h, r,
    // 2}. The DIM writer is expected to store exactly this layout.
    for (int c = 0; c < cyls; ++c)
        for (int h = 0; h < sides; ++h) {
            VirtualTrack& t = d.tracks[c][h];
            t.rate = rate;
            for (int r = 1; r <= spt; ++r)
                t.sectors.push_back({{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                                      static_cast<std::uint8_t>(r), 2},
                                     sectorBytes(c, h, r)});
        }
    return d;
}

// A 32-byte header with the given fields; every other byte zero.
Bytes header(int usedOnly, int sidesMinus1, int spt, int first, int last, int highDensity) {
    // The offsets match the byte-by-byte headers in DimWrite: 3 is the used-only flag, 6 is sides
    // minus 1, 8 is sectors per track, 10 and 12 are the first and last track, and 13 is the
    // density flag. Byte 2, the geometry flag, and every word's high byte stay 0.
    Bytes h(32, 0);
    h[0] = 0x42;  // "B"
    h[1] = 0x42;  // "B"
    h[3] = static_cast<std::uint8_t>(usedOnly);
    h[6] = static_cast<std::uint8_t>(sidesMinus1);
    h[8] = static_cast<std::uint8_t>(spt);
    h[10] = static_cast<std::uint8_t>(first);
    h[12] = static_cast<std::uint8_t>(last);
    h[13] = static_cast<std::uint8_t>(highDensity);
    return h;
}

// The file bytes of an all-sectors image: header, then tracks first..last,
// side 0 before side 1, sectors 1..spt.
Bytes patternFile(const Bytes& head, int sides, int spt, int first, int last) {
    // The data is cylinder-major, with side 0 before side 1 and sectors 1..spt within each track,
    // so the size is 32 + (last - first + 1) * sides * spt * 512.
    Bytes f = head;
    for (int c = first; c <= last; ++c)
        for (int h = 0; h < sides; ++h)
            for (int r = 1; r <= spt; ++r) {
                const Bytes s = sectorBytes(c, h, r);
                f.insert(f.end(), s.begin(), s.end());
            }
    return f;
}

TEST(DimWrite, HeaderFieldByFieldAndSectorsInRawOrder) {
    struct Case {
        const char* name;
        int cyls, sides, spt;
        std::uint8_t rate;
        Bytes header;
    };
    // Each expected header is written out in full rather than built by header(), so a mistake in
    // header() cannot hide one in writeDim.
    const std::vector<Case> cases = {
        {"double-sided 9 sectors", 3, 2, 9, kRate250,
         {0x42, 0x42,  // "BB"
          0x00,        // geometry not read from a boot sector
          0x00,        // all sectors
          0x00, 0x00,  // zero word
          0x01, 0x00,  // sides - 1
          0x09, 0x00,  // sectors per track
          0x00, 0x00,  // first track
          0x02,        // last track
          0x00,        // double density
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // parameter block, pad
        // The same fields: one side, 18 sectors, last track 1, high density.
        {"single-sided 18 sectors high density", 2, 1, 18, kRate500,
         {0x42, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x01, 0x01,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = writeDim(patternDisk(c.cyls, c.sides, c.spt, c.rate));
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(*file, patternFile(c.header, c.sides, c.spt, 0, c.cyls - 1));
        // For the first case this is 32 + 3*2*9*512 = 27680 bytes, with no padding after the last
        // sector.
        EXPECT_EQ(file->size(), 32u + static_cast<std::size_t>(c.cyls * c.sides * c.spt) * 512u);
    }
}

// Each disk breaks a single rule of a uniform layout. The rules are 512-byte sectors, the same
// count on every track, IDs matching their cylinder and head, full data, no empty track between
// formatted ones, and at most 22 sectors a track.
TEST(DimWrite, RefusesDisksTheFormatCannotTell) {
    struct Case {
        const char* name;
        VirtualDisk disk;
    };
    VirtualDisk bigSector = patternDisk(2, 2, 9);
    bigSector.tracks[1][0].sectors[3].id.size = 3;
    bigSector.tracks[1][0].sectors[3].data.resize(1024);
    VirtualDisk missing = patternDisk(2, 2, 9);
    missing.tracks[1][1].sectors.pop_back();
    VirtualDisk oddId = patternDisk(2, 2, 9);
    // Sector 1 of cylinder 1, side 1 claims head 0.
    oddId.tracks[1][1].sectors[0].id.head = 0;
    VirtualDisk shortData = patternDisk(2, 2, 9);
    shortData.tracks[0][1].sectors[2].data.resize(256);
    VirtualDisk gap = patternDisk(3, 1, 9);
    // Track 1 is emptied while tracks 0 and 2 keep their sectors.
    gap.tracks[1][0].sectors.clear();
    std::vector<Case> cases;
    cases.push_back({"nothing formatted", blankDisk(80, 2)});
    cases.push_back({"a 1024-byte sector", bigSector});
    cases.push_back({"a track short of a sector", missing});
    cases.push_back({"an ID naming another head", oddId});
    cases.push_back({"data of 256 bytes", shortData});
    cases.push_back({"an unformatted track inside", gap});
    cases.push_back({"23 sectors a track", patternDisk(1, 1, 23)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(writeDim(c.disk).has_value());
    }
}

TEST(DimWrite, MissingDataIsWrittenAsZeros) {
    // Sector 1 loses its data but keeps its ID, so its slot in the file is 512 zero bytes while
    // sector 2 keeps its pattern.
    VirtualDisk d = patternDisk(1, 1, 2);
    d.tracks[0][0].sectors[0].data.clear();
    Bytes want = header(0, 0, 2, 0, 0, 0);
    want.resize(32 + 512, 0);
    const Bytes second = sectorBytes(0, 0, 2);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(writeDim(d), want);
}

TEST(DimRead, TracksFromTheFirstToTheLast) {
    // The header says tracks 1 to 2, two sides and 10 sectors a track, so the file holds only
    // those four tracks after the header.
    const Bytes file = patternFile(header(0, 1, 10, 1, 2, 0), 2, 10, 1, 2);
    std::string error;
    const auto disk = readDim(file, error);
    ASSERT_TRUE(disk.has_value()) << error;
    // The cylinder count runs from track 0 to the last track, 2, so cylinder 0 is present but
    // holds no sectors.
    EXPECT_EQ(disk->cyls, 3);
    EXPECT_EQ(disk->sides, 2);
    EXPECT_TRUE(disk->tracks[0][0].sectors.empty());
    EXPECT_TRUE(disk->tracks[0][1].sectors.empty());
    EXPECT_TRUE(disk->tracks[3][0].sectors.empty());
    for (int c = 1; c <= 2; ++c)
        for (int h = 0; h < 2; ++h) {
            const VirtualTrack& t = disk->tracks[c][h];
            EXPECT_EQ(t.rate, kRate250);
            // Neither rate nor gap 3 is stored in the file, so these are the values the reader
            // fills in.
            EXPECT_EQ(t.gap3, 40);
            ASSERT_EQ(t.sectors.size(), 10u);
            for (int r = 1; r <= 10; ++r) {
                const VirtualSector& s = t.sectors[r - 1];
                EXPECT_EQ(s.id, (IdHeader{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                                          static_cast<std::uint8_t>(r), 2}));
                EXPECT_EQ(s.data, sectorBytes(c, h, r));
            }
        }
}

TEST(DimRead, DensityFlagSetsTheRate) {
    struct Case {
        int spt, flag;
        std::uint8_t rate;
    };
    // Nine sectors follow the flag, but 18 sectors read as 500 kbit/s even with the flag clear.
    const Case cases[] = {{9, 0, kRate250}, {9, 1, kRate500}, {18, 0, kRate500}, {18, 1, kRate500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spt) + " sectors, flag " + std::to_string(c.flag));
        std::string error;
        const auto disk = readDim(patternFile(header(0, 0, c.spt, 0, 0, c.flag), 1, c.spt, 0, 0), error);
        ASSERT_TRUE(disk.has_value()) << error;
        EXPECT_EQ(disk->tracks[0][0].rate, c.rate);
    }
}

TEST(DimRead, WrittenFileReadsBackToTheSameSectors) {
    // Eleven sectors a track is not a size the other tests use, so this round trip checks the
    // general case.
    const VirtualDisk disk = patternDisk(4, 2, 11);
    const auto file = writeDim(disk);
    ASSERT_TRUE(file.has_value());
    std::string error;
    const auto back = readDim(*file, error);
    ASSERT_TRUE(back.has_value()) << error;
    for (int c = 0; c < 4; ++c)
        for (int h = 0; h < 2; ++h) {
            ASSERT_EQ(back->tracks[c][h].sectors.size(), 11u);
            for (int r = 0; r < 11; ++r) {
                EXPECT_EQ(back->tracks[c][h].sectors[r].id, disk.tracks[c][h].sectors[r].id);
                EXPECT_EQ(back->tracks[c][h].sectors[r].data, disk.tracks[c][h].sectors[r].data);
            }
        }
}

// An Atari ST boot sector that starts "BB" where the branch would be: the
// OEM bytes "Loader" follow, then the parameter block of a 720K disk.
Bytes rawStImageStartingBB() {
    // 737280 bytes is 80 cylinders * 2 sides * 9 sectors * 512 bytes. The image begins with "BB"
    // yet must still be refused, so those two bytes alone must not make a file a DIM image.
    Bytes raw(737280, 0);
    const std::string start = "BBLoader";
    std::copy(start.begin(), start.end(), raw.begin());
    // The parameter-block words are little-endian, so 0x00 then 0x02 gives 512.
    raw[11] = 0x00, raw[12] = 0x02;  // 512 bytes a sector
    raw[13] = 2;                     // sectors a cluster
    raw[24] = 9, raw[26] = 2;        // sectors a track, sides
    return raw;
}

TEST(DimRecognise, VerdictsAndDamage) {
    struct Case {
        const char* name;
        Bytes file;
        Verdict verdict;
        std::string text;  // the damage, or what the reader says
    };
    // 32 + 2 tracks * 2 sides * 9 sectors * 512 = 18464. The damaged cases below are off by one
    // byte from this size.
    const Bytes good = patternFile(header(0, 1, 9, 0, 1, 0), 2, 9, 0, 1);  // 18464 bytes
    Bytes cut = good;
    cut.pop_back();
    Bytes longer = good;
    longer.push_back(0);
    Bytes used = header(1, 1, 9, 0, 1, 0);
    // Used-sectors-only files carry no track map, so the size is checked only for whole sectors.
    // Here 2592 bytes is 5 sectors after the header, while 2692 leaves 100 bytes over.
    used.resize(32 + 5 * 512, 0);
    Bytes usedOdd = used;
    usedOdd.resize(used.size() + 100);
    // One side, one sector and track 0 allow at most 32 + 512 = 544 bytes, but the file holds two
    // sectors, 1056 bytes.
    Bytes usedTooMany = header(1, 0, 1, 0, 0, 0);
    usedTooMany.resize(32 + 2 * 512);
    // Each call copies the good file and changes a single header byte.
    const auto withByte = [&](std::size_t at, std::uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    // Tracks 0..89 with one sector each make the size agree with the header, so only the track
    // count is at fault.
    Bytes tooManyTracks = header(0, 0, 1, 0, 89, 0);
    tooManyTracks.resize(32 + 90 * 512);
    const std::string notMine = "it does not start with \"BB\" and a header that tells a disk";
    const std::vector<Case> cases = {
        {"all sectors", good, Verdict::Mine, ""},
        {"empty", {}, Verdict::NotMine, notMine},
        {"one B", {0x42}, Verdict::NotMine, notMine},
        {"no magic", withByte(1, 0x43), Verdict::NotMine, notMine},
        {"raw ST image starting BB", rawStImageStartingBB(), Verdict::NotMine, notMine},
        {"geometry flag 2", withByte(2, 2), Verdict::NotMine, notMine},
        {"used flag 2", withByte(3, 2), Verdict::NotMine, notMine},
        {"three sides", withByte(6, 2), Verdict::NotMine, notMine},
        {"no sectors", withByte(8, 0), Verdict::NotMine, notMine},
        {"23 sectors", withByte(8, 23), Verdict::NotMine, notMine},
        {"first after last", withByte(10, 2), Verdict::NotMine, notMine},
        {"cut header", Bytes{0x42, 0x42, 0, 0, 0, 0, 1, 0, 9}, Verdict::Damaged,
         "the file ends inside its 32-byte header"},
        {"one byte short", cut, Verdict::Damaged, "it holds 18463 bytes, its header tells 18464"},
        {"one byte over", longer, Verdict::Damaged, "it holds 18465 bytes, its header tells 18464"},
        {"90 tracks", tooManyTracks, Verdict::Damaged, "it tells 90 tracks, more than the 86 a drive reaches"},
        {"used sectors only", used, Verdict::Mine,
         "DIM images of used sectors only are not read: where they keep each sector is not documented"},
        {"used, part of a sector", usedOdd, Verdict::Damaged,
         "it holds 2692 bytes, not whole sectors after its header"},
        {"used, more than all", usedTooMany, Verdict::Damaged, "it holds 1056 bytes, its header tells at most 544"},
    };
    // Every case goes through both the recogniser and the reader. Damage text is expected only for
    // Damaged verdicts, and the reader must report the same text as its error. A disk must come
    // back exactly when the text is empty, so "used sectors only" is recognised as Mine yet still
    // not read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Recognition r = dimRecognise(c.file);
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.damage, c.verdict == Verdict::Damaged ? c.text : "");
        std::string error;
        const auto disk = readDim(c.file, error);
        EXPECT_EQ(disk.has_value(), c.text.empty());
        EXPECT_EQ(error, c.text);
    }
}

}  // namespace
}  // namespace df
