// The STT writer byte for byte, and the bounds-checked reader.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "images/stt.h"
#include "support/disks.h"
#include "support/fakes.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::bytesAt;

std::vector<Bytes> sectorData(int n, std::uint32_t seed) {
    std::vector<Bytes> d;
    for (int k = 0; k < n; ++k) d.push_back(test::randomBytes(512, seed * 100 + static_cast<unsigned>(k)));
    return d;
}

// The expected size is the 14-byte header, a 960-byte table of 160 six-byte entries, and 160
// records of 4710 bytes each: a 12-byte head, nine 10-byte sector entries and nine 512-byte data
// blocks (12 + 90 + 4608).
TEST(SttWriter, StandardDoubleSidedDisk) {
    SttImageWriter w;
    std::vector<std::vector<Bytes>> data;
    // Collected side by side: all cylinders of side 0, then side 1.
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 80; ++c) {
            // Each track gets its own seed, s * 80 + c, so data[s * 80 + c] holds the sectors of
            // cylinder c on side s, in the order the tracks were added.
            data.push_back(sectorData(9, static_cast<std::uint32_t>(s * 80 + c)));
            w.addTrack(test::ids(c, s, {1, 2, 3, 4, 5, 6, 7, 8, 9}), data.back());
        }
    ASSERT_EQ(w.trackCount(), 160u);
    const Bytes f = w.build(80, 2);
    ASSERT_EQ(f.size(), 14u + 960u + 160u * 4710u);
    EXPECT_EQ(bytesAt(f, 0, 14), (Bytes{'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 80, 0, 2, 0}));
    // A table entry is a 4-byte little-endian file offset, then a 2-byte length: 0x03CE = 974,
    // just past header and table (14 + 960), and 0x1266 = 4710.
    EXPECT_EQ(bytesAt(f, 14, 6), (Bytes{0xCE, 0x03, 0x00, 0x00, 0x66, 0x12}));
    EXPECT_EQ(bytesAt(f, 20, 6), (Bytes{0x34, 0x16, 0x00, 0x00, 0x66, 0x12}));  // 974 + 4710
    // The first record: head, first and last sector entries, first data block.
    EXPECT_EQ(bytesAt(f, 974, 12), (Bytes{'T', 'R', 'C', 'K', 1, 0, 0x66, 0x12, 0, 0, 9, 0}));
    // A sector entry is C, H, R, N, two zero bytes, the data offset within the record and the data
    // length: 0x0066 = 102, right after the head and nine entries (12 + 90), and 0x0200 = 512.
    EXPECT_EQ(bytesAt(f, 986, 10), (Bytes{0, 0, 1, 2, 0, 0, 0x66, 0x00, 0x00, 0x02}));  // data at 102
    // The ninth entry lies 8 x 10 bytes further on, and its data offset 0x1066 = 4198 is 102 + 8 x
    // 512.
    EXPECT_EQ(bytesAt(f, 986 + 80, 10), (Bytes{0, 0, 9, 2, 0, 0, 0x66, 0x10, 0x00, 0x02}));  // 102 + 8 x 512
    EXPECT_EQ(bytesAt(f, 974 + 102, 512), data[0][0]);
    EXPECT_EQ(bytesAt(f, 974 + 102 + 8 * 512, 512), data[0][8]);

    // Read back through the reader: every track, every entry, every data block.
    const SttReader rd{std::span(f).first(2048), f};
    // The reader's head is the first 2048 bytes of the file, which hold the 14-byte header and the
    // whole 960-byte table; records are read from the full file.
    EXPECT_EQ(rd.cylinders(), 80);
    EXPECT_EQ(rd.sides(), 2);
    // Stepping by 13 samples cylinders 0, 13, ... 78 on both sides rather than all 160 tracks.
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 80; c += 13) {
            SCOPED_TRACE(std::to_string(c) + "/" + std::to_string(s));
            const auto rec = rd.record(c, s);
            ASSERT_EQ(rec.size(), 4710u);
            ASSERT_EQ(SttReader::sectorCount(rec), 9);
            for (int k = 0; k < 9; ++k) {
                IdHeader id;
                unsigned off = 0;
                ASSERT_TRUE(SttReader::sectorEntry(rec, k, id, off));
                EXPECT_EQ(id, (IdHeader{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(s),
                                        static_cast<std::uint8_t>(k + 1), 2}));
                const auto d = SttReader::sectorData(rec, off, 512);
                EXPECT_EQ(Bytes(d.begin(), d.end()), data[static_cast<std::size_t>(s * 80 + c)][static_cast<std::size_t>(k)]);
            }
        }
}

// The expected size is the header, a table of 3 entries (18 bytes), an empty 12-byte record, a
// record of 12 + 2 x 522 and one of 12 + 522, where 522 is a 10-byte entry plus 512 data bytes.
TEST(SttWriter, EmptyDuplicateShortAndOddTracks) {
    SttImageWriter w;
    w.addTrack({}, {});  // no sector found
    // The same sector number twice, size code 3 kept, data of odd lengths.
    w.addTrack({{5, 1, 7, 3}, {5, 1, 7, 2}}, {Bytes(600, 0xAB), Bytes{1, 2, 3}});
    w.addTrack({{0, 0, 1, 2}}, {});  // data missing: zeros
    const Bytes f = w.build(3, 1);
    ASSERT_EQ(f.size(), 14u + 18u + 12u + (12u + 2u * 522u) + (12u + 522u));
    // The offsets 32, 44 and 0x044C = 1100 follow one another: 32 + 12 = 44, and 44 + 1056
    // (0x0420) = 1100; the last length is 0x0216 = 534.
    EXPECT_EQ(bytesAt(f, 14, 18), (Bytes{32, 0, 0, 0, 12, 0,  //
                                       44, 0, 0, 0, 0x20, 0x04,  // 44: 12 + 1044 = 1056
                                       0x4C, 0x04, 0, 0, 0x16, 0x02}));  // 1100: 534
    EXPECT_EQ(bytesAt(f, 32, 12), (Bytes{'T', 'R', 'C', 'K', 1, 0, 12, 0, 0, 0, 0, 0}));
    // Both entries keep their own ID bytes, size code 3 included, yet both data offsets advance by
    // 512: 32 (12 + 2 x 10), then 0x0220 = 544.
    EXPECT_EQ(bytesAt(f, 44, 32), (Bytes{'T', 'R', 'C', 'K', 1, 0, 0x20, 0x04, 0, 0, 2, 0,  //
                                       5, 1, 7, 3, 0, 0, 32, 0, 0, 2,                    //
                                       5, 1, 7, 2, 0, 0, 0x20, 0x02, 0, 2}));
    EXPECT_EQ(bytesAt(f, 44 + 32, 512), Bytes(512, 0xAB));  // cut to 512
    Bytes second(512, 0);
    second[0] = 1, second[1] = 2, second[2] = 3;  // padded with zeros
    EXPECT_EQ(bytesAt(f, 44 + 32 + 512, 512), second);
    // The third record starts at 1100, and its only data block follows the 12-byte head and one
    // 10-byte entry, at 1100 + 22.
    EXPECT_EQ(bytesAt(f, 1100 + 22, 512), Bytes(512, 0));
}

TEST(SttWriter, OrderAndMissingRecords) {
    SttImageWriter w;
    for (std::uint8_t c = 0; c < 3; ++c) w.addTrack({{c, 0, 1, 2}}, {Bytes(512, c)});
    // A table laid out from a chosen order; index 3 has no record.
    const Bytes f = w.build(2, 2, {2, 0, 1});
    SttReader rd(f, f);
    const std::vector<std::pair<int, int>> tracks = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const std::vector<int> expectCyl = {2, 0, 1, -1};
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(i);
        const auto rec = rd.record(tracks[i].first, tracks[i].second);
        IdHeader id;
        unsigned off = 0;
        if (expectCyl[i] < 0) {
            // A table index with no track reads back as a bare record head with a sector count of
            // 0.
            EXPECT_EQ(Bytes(rec.begin(), rec.end()), (Bytes{'T', 'R', 'C', 'K', 1, 0, 12, 0, 0, 0, 0, 0}));
            EXPECT_FALSE(SttReader::sectorEntry(rec, 0, id, off));
        } else {
            ASSERT_TRUE(SttReader::sectorEntry(rec, 0, id, off));
            EXPECT_EQ(id.cyl, expectCyl[i]);
            EXPECT_EQ(SttReader::sectorData(rec, off, 512)[0], expectCyl[i]);
        }
    }
    // Fewer entries than records: only the first ones are used.
    EXPECT_EQ(w.build(1, 1).size(), 14u + 6u + 534u);
    // With zero cylinders the file is only the header, with cylinder word 0 and side word 2, and
    // no table.
    EXPECT_EQ(w.build(0, 2), (Bytes{'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 0, 0, 2, 0}));
    // Counts the header cannot hold give no file.
    EXPECT_TRUE(w.build(256, 1).empty());
    // A negative side count, like 256 cylinders, gives an empty file.
    EXPECT_TRUE(w.build(1, -1).empty());
}

TEST(SttWriter, SectorCountCappedToRecordLimit) {
    SttImageWriter w;
    std::vector<IdHeader> ids(130, IdHeader{0, 0, 1, 2});
    w.addTrack(ids, {});
    // 130 IDs are cut to 125, the most whose record fits a 16-bit length: 12 + 125 x 522 = 65262,
    // while 126 would need 65784.
    const Bytes f = w.build(1, 1);
    ASSERT_EQ(f.size(), 20u + 12u + 125u * 522u);
    EXPECT_EQ(bytesAt(f, 18, 2), (Bytes{0xEE, 0xFE}));  // 65262
    // Byte 30 is the count byte at offset 10 of the only record, which starts at 20 (14 + 6).
    EXPECT_EQ(f[20 + 10], 125);
}

TEST(SttWriter, TrackAsIsKeepsEveryIdAndDataLength) {
    SttImageWriter w;
    // Sizes 128 and 1024 kept whole, an ID past the data has none.
    ASSERT_TRUE(w.addTrackAsIs({{1, 0, 3, 0}, {1, 0, 3, 3}, {1, 0, 9, 2}}, {Bytes(128, 0x11), Bytes(1024, 0x22)}));
    const Bytes f = w.build(1, 1);
    ASSERT_EQ(f.size(), 14u + 6u + 1194u);
    // The record is 1194 bytes (0x04AA): a 42-byte head (12 + 3 x 10), then 128 and 1024 data
    // bytes.
    EXPECT_EQ(bytesAt(f, 14, 6), (Bytes{20, 0, 0, 0, 0xAA, 0x04}));
    // Data offsets are 42 and 170 (42 + 128); the third ID has no data, so its offset is the
    // record end, 0x04AA, with length 0.
    EXPECT_EQ(bytesAt(f, 20, 42), (Bytes{'T', 'R', 'C', 'K', 1, 0, 0xAA, 0x04, 0, 0, 3, 0,  //
                                       1, 0, 3, 0, 0, 0, 42, 0, 128, 0,                   //
                                       1, 0, 3, 3, 0, 0, 170, 0, 0, 4,                    //
                                       1, 0, 9, 2, 0, 0, 0xAA, 0x04, 0, 0}));
    EXPECT_EQ(bytesAt(f, 20 + 42, 128), Bytes(128, 0x11));
    EXPECT_EQ(bytesAt(f, 20 + 170, 1024), Bytes(1024, 0x22));

    // What the format cannot tell is refused and leaves the writer as it was.
    struct Case {
        const char* what;
        std::size_t ids, dataBytes;
        bool fits;
    } cases[] = {
        {"255 sectors", 255, 0, true},
        {"256 sectors", 256, 0, false},
        {"a record of 65535 bytes", 1, 65535 - 22, true},
        {"a record of 65536 bytes", 1, 65536 - 22, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SttImageWriter v;
        // The count byte limits a record to 255 sectors, and the 16-bit length to 65535 bytes: 12
        // + 10 + 65513 data bytes fits, one more does not.
        EXPECT_EQ(v.addTrackAsIs(std::vector<IdHeader>(c.ids, IdHeader{0, 0, 1, 2}), {Bytes(c.dataBytes, 7)}),
                  c.fits);
        EXPECT_EQ(v.trackCount(), c.fits ? 1u : 0u);
        if (c.fits) {
            const Bytes g = v.build(1, 1);
            // 20 bytes precede the record: the 14-byte header and one 6-byte table entry.
            EXPECT_EQ(g.size(), 20u + 12u + 10u * c.ids + c.dataBytes);
            EXPECT_EQ(SttReader(g, g).record(0, 0).size(), 12u + 10u * c.ids + c.dataBytes);
        }
    }
}

TEST(SttReader, BoundsChecked) {
    SttImageWriter w;
    w.addTrack({{0, 0, 1, 2}}, {Bytes(512, 1)});
    w.addTrack({{1, 0, 1, 2}}, {Bytes(512, 2)});
    // The file is 1094 bytes: header 14, table 12, and two records of 534; track 1's entry sits at
    // bytes 20-25, giving offset 560 (0x000230) and length 534 (0x0216).
    Bytes f = w.build(2, 1);
    f[0] = 'X';  // magic not checked
    struct Case {
        const char* name;
        std::size_t headBytes;
        std::function<void(Bytes&)> damage;
        int c, s;
        std::size_t expectSize;  // 0: empty
    };
    // A head of 25 bytes cuts off the last byte of track 1's entry, while 26 holds it. Setting
    // byte 22 to 0x10 moves the offset to 0x100230; a length of 0x0217 = 535 ends at 1095, one
    // byte past the file; 0x0216 ends exactly at 1094. Byte 23, the fourth offset byte, does not
    // count.
    const std::vector<Case> cases = {
        {"whole", 2048, [](Bytes&) {}, 1, 0, 534},
        {"entry beyond head", 25, [](Bytes&) {}, 1, 0, 0},
        {"entry just inside head", 26, [](Bytes&) {}, 1, 0, 534},
        {"offset past end", 2048, [](Bytes& b) { b[20 + 2] = 0x10; }, 1, 0, 0},
        {"length past end", 2048, [](Bytes& b) { b[20 + 4] = 0x17; }, 1, 0, 0},
        {"length to the end", 2048, [](Bytes& b) { b[20 + 4] = 0x16; b[20 + 5] = 0x02; }, 1, 0, 534},
        {"fourth offset byte ignored", 2048, [](Bytes& b) { b[20 + 3] = 0x7F; }, 1, 0, 534},
        {"cylinder outside header", 2048, [](Bytes&) {}, 2, 0, 0},
        {"side outside header", 2048, [](Bytes&) {}, 0, 1, 0},
        {"negative", 2048, [](Bytes&) {}, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = f;
        c.damage(b);
        // The head is cut to at most the whole file, so a 2048-byte head over this 1094-byte file
        // reads only what exists.
        const SttReader rd{std::span(b).first(std::min(c.headBytes, b.size())), b};
        EXPECT_EQ(rd.record(c.c, c.s).size(), c.expectSize);
    }
    // A head shorter than the header: no cylinders, nothing to read.
    const SttReader tiny{std::span(f).first(5), f};
    // Five bytes cannot reach the header words at offsets 10 and 12, so all counts read as 0.
    EXPECT_EQ(tiny.cylinders(), 0);
    EXPECT_EQ(tiny.sides(), 0);
    EXPECT_EQ(tiny.cylinderWord(), 0);
    EXPECT_EQ(tiny.sideWord(), 0);
    // The header words whole, beside their low bytes.
    Bytes wide = f;
    // Byte 11 is the high byte of the cylinder word (0x0102 = 258) and byte 13 that of the side
    // word (0x0201 = 513); cylinders() and sides() still give only the low bytes, 2 and 1.
    wide[11] = 1;
    wide[13] = 2;
    const SttReader rd{wide, wide};
    EXPECT_EQ(rd.cylinders(), 2);
    EXPECT_EQ(rd.cylinderWord(), 258);
    EXPECT_EQ(rd.sides(), 1);
    EXPECT_EQ(rd.sideWord(), 513);
}

TEST(SttReader, SectorEntriesPastRecordEnd) {
    // Count byte says 3, the record holds one entry and a half.
    Bytes rec = {'T', 'R', 'C', 'K', 1, 0, 0, 0, 0, 0, 3, 0,  //
                 9, 8, 7, 6, 0, 0, 0x10, 0x00, 0, 2,          //
                 1, 1, 1, 1, 0};
    IdHeader id;
    unsigned off = 0;
    EXPECT_EQ(SttReader::sectorCount(rec), 3);
    ASSERT_TRUE(SttReader::sectorEntry(rec, 0, id, off));
    EXPECT_EQ(id, (IdHeader{9, 8, 7, 6}));
    // The entry's data offset is 0x0010 = 16.
    EXPECT_EQ(off, 16u);
    // The second entry would need bytes 22-31, but the record ends at 27, so it and any later
    // entry are refused.
    EXPECT_FALSE(SttReader::sectorEntry(rec, 1, id, off));
    EXPECT_FALSE(SttReader::sectorEntry(rec, 2, id, off));
    EXPECT_FALSE(SttReader::sectorEntry(rec, -1, id, off));
    rec[10] = 0;
    EXPECT_FALSE(SttReader::sectorEntry(rec, 0, id, off));  // beyond the count
    // Ten bytes are shorter than the 12-byte record head, so no count is read.
    EXPECT_EQ(SttReader::sectorCount(Bytes(10, 0xFF)), 0);
    // Data: the part inside the record.
    EXPECT_EQ(SttReader::sectorData(rec, 16, 512).size(), rec.size() - 16);
    EXPECT_EQ(SttReader::sectorData(rec, 16, 4).size(), 4u);
    EXPECT_TRUE(SttReader::sectorData(rec, static_cast<unsigned>(rec.size()), 512).empty());
}

TEST(SttReader, SectorWithItsDataLength) {
    // One entry of ID 9 8 7 6 whose data offset and length vary; the record
    // is 26 bytes: its head, the entry and 4 data bytes 0xA0..0xA3.
    struct Case {
        const char* what;
        std::uint8_t offset, length;
        std::optional<Bytes> data;
    } cases[] = {
        {"all four bytes", 22, 4, Bytes{0xA0, 0xA1, 0xA2, 0xA3}},
        {"two in the middle", 23, 2, Bytes{0xA1, 0xA2}},
        {"none at the end", 26, 0, Bytes{}},
        {"one past the end", 23, 4, std::nullopt},
        {"none past the end", 27, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record length word is 26, the same as the bytes actually present.
        const Bytes rec = {'T', 'R', 'C', 'K', 1, 0, 26, 0, 0, 0, 1, 0,  //
                           9, 8, 7, 6, 0, 0, c.offset, 0, c.length, 0,  //
                           0xA0, 0xA1, 0xA2, 0xA3};
        IdHeader id;
        unsigned off = 0, len = 0;
        ASSERT_TRUE(SttReader::sectorEntry(rec, 0, id, off, len));
        EXPECT_EQ(off, c.offset);
        EXPECT_EQ(len, c.length);
        // sector() gives nothing when offset + length runs past the 26 bytes: 23 + 4 = 27 fails,
        // while 26 + 0 is an empty block at the end.
        const auto s = SttReader::sector(rec, 0);
        ASSERT_EQ(s.has_value(), c.data.has_value());
        if (!s) continue;
        EXPECT_EQ(s->id, (IdHeader{9, 8, 7, 6}));
        EXPECT_EQ(s->data, *c.data);
        // The count byte is 1, so index 1 has no sector.
        EXPECT_FALSE(SttReader::sector(rec, 1));  // past the count
    }
}

}  // namespace
}  // namespace df
