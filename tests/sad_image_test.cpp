// SAD images: the header and sector order of the published layout, written
// out by hand here, against the reader, the writer and the content test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/sad.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint8_t pattern(int c, int h, int r, std::size_t i) {
    // The byte index enters twice. With i*7 alone, byte 256 would equal byte 0 after truncation to
    // eight bits (1792 is a multiple of 256); adding i>>8 turns byte 256 into 1.
    return static_cast<std::uint8_t>(c * 41 + h * 97 + r * 11 + i * 7 + (i >> 8));
}

Bytes sectorBytes(int c, int h, int r, std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = pattern(c, h, r, i);
    return b;
}

// A disk whose tracks hold sectors 1..spt of size code n in order.
VirtualDisk patternDisk(int cyls, int sides, int spt, int n) {
    VirtualDisk d = blankDisk(cyls, sides);
    for (int c = 0; c < cyls; ++c)
        for (int h = 0; h < sides; ++h)
            for (int r = 1; r <= spt; ++r)
                d.tracks[c][h].sectors.push_back({{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                                                   static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(n)},
                                                  sectorBytes(c, h, r, std::size_t{128} << n)});
    return d;
}

const std::string kSignature = "Aley's disk backup";

Bytes header(int sides, int tracks, int spt, int sizeBy64) {
    // The four bytes after the signature bring the header to 22 bytes.
    Bytes h(kSignature.begin(), kSignature.end());  // 18 bytes of signature
    h.push_back(static_cast<std::uint8_t>(sides));     // sides
    h.push_back(static_cast<std::uint8_t>(tracks));    // tracks a side
    h.push_back(static_cast<std::uint8_t>(spt));       // sectors a track
    h.push_back(static_cast<std::uint8_t>(sizeBy64));  // sector size / 64
    return h;
}

// Header, then all tracks of side 0, then all of side 1, sectors 1..spt.
Bytes patternFile(int sides, int tracks, int spt, std::size_t size) {
    // The size field holds bytes divided by 64, so 512 gives 8.
    Bytes f = header(sides, tracks, spt, static_cast<int>(size / 64));
    // Sides form the outer loop, so all of side 0 comes before any of side 1.
    for (int h = 0; h < sides; ++h)
        for (int c = 0; c < tracks; ++c)
            for (int r = 1; r <= spt; ++r) {
                const Bytes s = sectorBytes(c, h, r, size);
                f.insert(f.end(), s.begin(), s.end());
            }
    return f;
}

TEST(SadWrite, HeaderFieldByFieldAndSideAfterSide) {
    struct Case {
        const char* name;
        int cyls, sides, spt, n;
        Bytes fields;  // the header's bytes 18 to 21
    };
    const std::vector<Case> cases = {
        {"SAM layout, 4 tracks", 4, 2, 10, 2,
         {0x02,    // sides
          0x04,    // tracks
          0x0A,    // sectors a track
          0x08}},  // 512 / 64
        {"one side of 256-byte sectors", 3, 1, 5, 1, {0x01, 0x03, 0x05, 0x04}},  // 256 / 64
        {"8192-byte sectors", 1, 2, 1, 6, {0x02, 0x01, 0x01, 0x80}},             // 8192 / 64
    };
    // The signature is spelled out byte by byte, so this check does not rest on kSignature.
    const Bytes signature = {'A', 'l', 'e', 'y', '\'', 's', ' ', 'd', 'i', 's', 'k', ' ', 'b', 'a', 'c', 'k', 'u', 'p'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = writeSad(patternDisk(c.cyls, c.sides, c.spt, c.n));
        ASSERT_TRUE(file.has_value());
        ASSERT_GE(file->size(), 22u);
        Bytes header = signature;
        header.insert(header.end(), c.fields.begin(), c.fields.end());
        EXPECT_EQ(Bytes(file->begin(), file->begin() + 22), header);
        // The whole file must match, sector data and its order included, not just the header.
        EXPECT_EQ(*file, patternFile(c.sides, c.cyls, c.spt, std::size_t{128} << c.n));
    }
}

TEST(SadWrite, RefusesDisksTheFormatCannotTell) {
    // One sector's size code becomes 1 with 256 bytes on a disk of 512-byte sectors. A single
    // header size field cannot describe both sizes.
    VirtualDisk mixedSizes = patternDisk(2, 2, 10, 2);
    mixedSizes.tracks[1][1].sectors[9].id.size = 1;
    mixedSizes.tracks[1][1].sectors[9].data.resize(256);
    VirtualDisk extra = patternDisk(2, 2, 10, 2);
    // Only one track gets an eleventh sector, so the tracks no longer agree on a single count.
    extra.tracks[0][1].sectors.push_back({{0, 1, 11, 2}, Bytes(512, 0)});
    VirtualDisk fromZero = patternDisk(2, 1, 3, 2);
    // Every sector is renumbered from 0 up to spt-1.
    for (auto& cyl : fromZero.tracks)
        for (auto& t : cyl)
            for (auto& s : t.sectors) --s.id.sector;
    VirtualDisk twice = patternDisk(2, 1, 3, 2);
    // Track 1 now holds sectors 1, 2 and 1.
    twice.tracks[1][0].sectors[2].id.sector = 1;
    VirtualDisk oddCyl = patternDisk(2, 1, 3, 2);
    // The ID names cylinder 7 while the sector sits on cylinder 1.
    oddCyl.tracks[1][0].sectors[0].id.cyl = 7;
    struct Case {
        const char* name;
        VirtualDisk disk;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing formatted", blankDisk(80, 2)});
    cases.push_back({"one 256-byte sector", mixedSizes});
    cases.push_back({"an eleventh sector", extra});
    cases.push_back({"sectors numbered from 0", fromZero});
    cases.push_back({"a sector number twice", twice});
    cases.push_back({"an ID naming another cylinder", oddCyl});
    // Size code 7 gives 16384 bytes, and 16384/64 = 256 does not fit the one-byte size field.
    cases.push_back({"16384-byte sectors", patternDisk(1, 1, 1, 7)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(writeSad(c.disk).has_value());
    }
}

TEST(SadWrite, SectorsInAnyOrderAreWrittenByNumber) {
    VirtualDisk d = patternDisk(1, 1, 3, 2);
    // Swapping sectors 1 and 3 leaves the order 3, 2, 1, yet the file must still hold 1, 2, 3.
    std::swap(d.tracks[0][0].sectors[0], d.tracks[0][0].sectors[2]);
    EXPECT_EQ(writeSad(d), patternFile(1, 1, 3, 512));
}

TEST(SadRead, SectorIdsAndDataFromTheLayout) {
    struct Case {
        int sides, tracks, spt;
        std::size_t size;
        int n;
    };
    // Each case gives a size together with its size code, for example 256 bytes with code 1.
    const Case cases[] = {{2, 2, 3, 256, 1}, {1, 3, 10, 512, 2}, {2, 1, 2, 1024, 3}, {1, 1, 1, 128, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sides) + "x" + std::to_string(c.tracks) + "x" + std::to_string(c.spt) +
                     "x" + std::to_string(c.size));
        std::string error;
        const auto disk = readSad(patternFile(c.sides, c.tracks, c.spt, c.size), error);
        ASSERT_TRUE(disk.has_value()) << error;
        EXPECT_EQ(disk->cyls, c.tracks);
        EXPECT_EQ(disk->sides, c.sides);
        // The disk holds a cylinder past the file's tracks, and that cylinder stays empty.
        EXPECT_TRUE(disk->tracks[c.tracks][0].sectors.empty());
        if (c.sides == 1) {
            // A single-sided file still yields a side 1, left with no sectors.
            EXPECT_TRUE(disk->tracks[0][1].sectors.empty());
        }
        for (int t = 0; t < c.tracks; ++t)
            for (int h = 0; h < c.sides; ++h) {
                const VirtualTrack& track = disk->tracks[t][h];
                EXPECT_EQ(track.rate, kRate250);
                // In these cases gap3 is 40 for ten sectors per track and 84 for the other counts.
                EXPECT_EQ(track.gap3, c.spt == 10 ? 40 : 84);
                ASSERT_EQ(track.sectors.size(), static_cast<std::size_t>(c.spt));
                for (int r = 1; r <= c.spt; ++r) {
                    const VirtualSector& s = track.sectors[r - 1];
                    EXPECT_EQ(s.id, (IdHeader{static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(h),
                                              static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(c.n)}));
                    EXPECT_EQ(s.data, sectorBytes(t, h, r, c.size));
                }
            }
    }
}

TEST(SadRecognise, VerdictsAndDamage) {
    struct Case {
        const char* name;
        Bytes file;
        Verdict verdict;
        std::string text;  // the damage, or what the reader says
    };
    // The size is 22 + 2*80*10*512 = 819222. One track of ten 512-byte sectors is 5120 bytes.
    const Bytes samDisk = patternFile(2, 80, 10, 512);  // 819222 bytes
    // Both helpers take the file by value, so samDisk is never changed.
    const auto withByte = [](Bytes b, std::size_t at, std::uint8_t v) {
        b[at] = v;
        return b;
    };
    const auto cutTo = [](Bytes b, std::size_t size) {
        b.resize(size);
        return b;
    };
    Bytes longer = patternFile(1, 2, 2, 512);
    longer.push_back(0x1A);
    const std::string notMine = "it does not start with \"Aley's disk backup\"";
    // Seventeen bytes cut the 18-byte signature, while 21 keep it whole and cut the header. The
    // cut inside track 12 is 22 + 12*5120 + 2600 = 64062. The 192-byte size is 3*64, and byte 255
    // gives 255*64 = 16320.
    const std::vector<Case> cases = {
        {"SAM disk", samDisk, Verdict::Mine, ""},
        {"bytes after the sectors", longer, Verdict::Mine, ""},
        {"empty", {}, Verdict::NotMine, notMine},
        {"signature cut", cutTo(samDisk, 17), Verdict::NotMine, notMine},
        {"one letter changed", withByte(samDisk, 17, 'q'), Verdict::NotMine, notMine},
        {"gzip-compressed", {0x1F, 0x8B, 0x08, 0x00}, Verdict::NotMine, notMine},
        {"header cut", cutTo(samDisk, 21), Verdict::Damaged, "the file ends inside its 22-byte header"},
        {"no sides", withByte(samDisk, 18, 0), Verdict::Damaged, "it tells 0 sides"},
        {"three sides", withByte(samDisk, 18, 3), Verdict::Damaged, "it tells 3 sides"},
        {"no tracks", withByte(samDisk, 19, 0), Verdict::Damaged, "it tells no tracks"},
        {"90 tracks", withByte(samDisk, 19, 90), Verdict::Damaged,
         "it tells 90 tracks, more than the 86 a drive reaches"},
        {"no sectors", withByte(samDisk, 20, 0), Verdict::Damaged, "it tells no sectors per track"},
        {"192-byte sectors", withByte(samDisk, 21, 3), Verdict::Damaged,
         "it tells sectors of 192 bytes, a size no sector has"},
        {"0-byte sectors", withByte(samDisk, 21, 0), Verdict::Damaged,
         "it tells sectors of 0 bytes, a size no sector has"},
        {"16320-byte sectors", withByte(samDisk, 21, 255), Verdict::Damaged,
         "it tells sectors of 16320 bytes, a size no sector has"},
        {"no sector data", cutTo(samDisk, 22), Verdict::Damaged,
         "the file ends inside track 0 side 0 (it holds 22 bytes, its header tells 819222)"},
        {"cut inside track 12 of side 0", cutTo(samDisk, 22 + 12 * 5120 + 2600), Verdict::Damaged,
         "the file ends inside track 12 side 0 (it holds 64062 bytes, its header tells 819222)"},
        {"one byte short", cutTo(samDisk, 819221), Verdict::Damaged,
         "the file ends inside track 79 side 1 (it holds 819221 bytes, its header tells 819222)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Recognition r = sadRecognise(c.file);
        EXPECT_EQ(r.verdict, c.verdict);
        // Damage text is expected only when the verdict is Damaged.
        EXPECT_EQ(r.damage, c.verdict == Verdict::Damaged ? c.text : "");
        std::string error;
        const auto disk = readSad(c.file, error);
        // readSad succeeds exactly when a case has no text. Otherwise its error matches the damage
        // text or, for a file that is not this format, the notMine message.
        EXPECT_EQ(disk.has_value(), c.text.empty());
        EXPECT_EQ(error, c.text);
    }
}

}  // namespace
}  // namespace df
