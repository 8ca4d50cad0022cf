// The STX (Pasti) reader against files laid out here by hand, field by field
// from the published layout: plain tracks, sector descriptors in track order,
// copy-protected tracks (their note and their sectors) and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/stx.h"
#include "support/fakes.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::randomBytes;

// ---- the layout, written out -------------------------------------------------

void add16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));  // low byte first
    b.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
}
void add32(Bytes& b, std::uint32_t v) {
    add16(b, v & 0xFFFF);
    add16(b, v >> 16);
}
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The 16-byte file header.
Bytes fileHeader(unsigned trackRecords, unsigned version = 3) {
    Bytes h = {'R', 'S', 'Y', 0};  // 0: magic
    add16(h, version);             // 4: version
    add16(h, 0x01);                // 6: tool
    add16(h, 0);                   // 8: reserved
    h.push_back(static_cast<std::uint8_t>(trackRecords));  // 10: track records
    h.push_back(2);                // 11: revision
    add32(h, 0);                   // 12: reserved
    return h;
}

struct TrackFields {
    unsigned count = 0;        // sector count
    unsigned flags = 0;        // 0x01 descriptors, 0x40 track image, 0x80 sync offset
    unsigned cyl = 0, side = 0;
    std::uint32_t fuzzySize = 0;
};

// A whole track record: the 16-byte header, then `body` (descriptors, fuzzy
// mask, track data). `sizeDelta` makes the record size field lie.
Bytes trackRecord(const TrackFields& t, const Bytes& body, long sizeDelta = 0) {
    Bytes r;
    add32(r, static_cast<std::uint32_t>(16 + static_cast<long>(body.size()) + sizeDelta));  // 0: record size
    add32(r, t.fuzzySize);  // 4: fuzzy-mask size
    add16(r, t.count);      // 8: sector count
    add16(r, t.flags);      // 10: flags
    add16(r, 6250);         // 12: track length
    r.push_back(static_cast<std::uint8_t>(t.side << 7 | t.cyl));  // 14: track number
    r.push_back(0);         // 15: track type
    append(r, body);
    return r;
}

struct Descriptor {
    std::uint32_t offset = 0;  // data offset from the start of the track data
    unsigned readTime = 0;
    IdHeader id;
    unsigned fdc = 0;  // FDC flags
};

Bytes descriptorBytes(const Descriptor& d) {
    Bytes b;
    add32(b, d.offset);      // 0: data offset
    add16(b, 1234);          // 4: bit position
    add16(b, d.readTime);    // 6: read time
    b.push_back(d.id.cyl);   // 8: C
    b.push_back(d.id.head);  // 9: H
    b.push_back(d.id.sector);  // 10: R
    b.push_back(d.id.size);  // 11: N
    add16(b, 0xBEEF);        // 12: ID CRC
    b.push_back(static_cast<std::uint8_t>(d.fdc));  // 14: FDC flags
    b.push_back(0);          // 15: reserved
    return b;
}

Bytes descriptorList(const std::vector<Descriptor>& ds) {
    Bytes b;
    for (const Descriptor& d : ds) append(b, descriptorBytes(d));
    return b;
}

Bytes file(const std::vector<Bytes>& records, int countDelta = 0) {
    Bytes f = fileHeader(static_cast<unsigned>(static_cast<int>(records.size()) + countDelta));
    for (const Bytes& r : records) append(f, r);
    return f;
}

VirtualDisk readOk(const Bytes& f, std::vector<std::string>* notes = nullptr) {
    std::string error;
    const auto disk = readStx(f, error, notes);
    EXPECT_TRUE(disk.has_value()) << error;
    EXPECT_EQ(error, "");
    return disk.value_or(VirtualDisk{});
}

std::vector<IdHeader> idsOf(const VirtualTrack& t) {
    std::vector<IdHeader> ids;
    for (const VirtualSector& s : t.sectors) ids.push_back(s.id);
    return ids;
}

// ---- plain tracks -----------------------------------------------------------

TEST(StxRead, PlainTracksHoldNumberedSectorsOf512Bytes) {
    const Bytes a = randomBytes(3 * 512, 1), b = randomBytes(2 * 512, 2);
    const Bytes f = file({trackRecord({.count = 3, .cyl = 0, .side = 0}, a),
                          trackRecord({.count = 2, .cyl = 1, .side = 1}, b)});
    EXPECT_EQ(stxRecognise(f).verdict, Verdict::Mine);
    std::vector<std::string> notes;
    const VirtualDisk d = readOk(f, &notes);
    EXPECT_EQ(notes, std::vector<std::string>{});
    EXPECT_EQ(d.cyls, 2);
    EXPECT_EQ(d.sides, 2);
    const VirtualTrack& t0 = d.tracks[0][0];
    ASSERT_EQ(idsOf(t0), (std::vector<IdHeader>{{0, 0, 1, 2}, {0, 0, 2, 2}, {0, 0, 3, 2}}));
    EXPECT_EQ(t0.sectors[0].data, Bytes(a.begin(), a.begin() + 512));
    EXPECT_EQ(t0.sectors[2].data, Bytes(a.begin() + 1024, a.end()));
    EXPECT_EQ(t0.rate, kRate250);
    EXPECT_EQ(t0.gap3, 84);
    const VirtualTrack& t1 = d.tracks[1][1];
    ASSERT_EQ(idsOf(t1), (std::vector<IdHeader>{{1, 1, 1, 2}, {1, 1, 2, 2}}));
    EXPECT_EQ(t1.sectors[1].data, Bytes(b.begin() + 512, b.end()));
    // Tracks the file does not hold stay unformatted.
    EXPECT_TRUE(d.tracks[0][1].sectors.empty());
    EXPECT_TRUE(d.tracks[1][0].sectors.empty());
}

TEST(StxRead, SingleSidedFileTellsOneSideAndTenSectorGap) {
    const Bytes f = file({trackRecord({.count = 10, .cyl = 0}, randomBytes(10 * 512, 3)),
                          trackRecord({.count = 10, .cyl = 4}, randomBytes(10 * 512, 4))});
    const VirtualDisk d = readOk(f);
    EXPECT_EQ(d.cyls, 5);
    EXPECT_EQ(d.sides, 1);
    ASSERT_EQ(d.tracks[4][0].sectors.size(), 10u);
    EXPECT_EQ(d.tracks[4][0].sectors[9].id, (IdHeader{4, 0, 10, 2}));
    EXPECT_EQ(d.tracks[4][0].gap3, 40);
}

// ---- sector descriptors -----------------------------------------------------

// Nine sectors in the interleaved order R 1,6,2,7,3,8,4,9,5 on the track, their
// data stored in the order R 1..9, so the offsets jump back and forth.
TEST(StxRead, DescribedSectorsKeepTrackOrderIdsAndSizes) {
    const std::vector<int> order = {1, 6, 2, 7, 3, 8, 4, 9, 5};
    std::vector<Descriptor> ds;
    for (int r : order)
        ds.push_back({.offset = static_cast<std::uint32_t>((r - 1) * 512),
                      .id = {2, 1, static_cast<std::uint8_t>(r), 2}});
    // Two odd ones after them: a 256-byte sector with a foreign C/H at
    // offset 9 x 512, and one whose data field was not found.
    ds.push_back({.offset = 9 * 512, .id = {0x50, 0x07, 0xF5, 1}});
    ds.push_back({.offset = 0, .id = {2, 1, 10, 2}, .fdc = 0x10});
    // R 1 with a deleted-data mark (FDC bit 5), R 6 with a data CRC error (bit 3).
    ds[0].fdc = 0x20;
    ds[1].fdc = 0x08;
    const Bytes data = randomBytes(9 * 512 + 256, 5);
    Bytes body = descriptorList(ds);
    append(body, data);
    // Flags 0x21: descriptors, and bit 5 as Pasti sets it with them.
    const Bytes f = file({trackRecord({.count = 11, .flags = 0x21, .cyl = 2, .side = 1}, body)});
    std::vector<std::string> notes;
    const VirtualDisk d = readOk(f, &notes);
    EXPECT_EQ(notes, std::vector<std::string>{});
    const VirtualTrack& t = d.tracks[2][1];
    ASSERT_EQ(t.sectors.size(), 11u);
    for (std::size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(k);
        const auto at = data.begin() + (order[k] - 1) * 512;
        EXPECT_EQ(t.sectors[k].id, (IdHeader{2, 1, static_cast<std::uint8_t>(order[k]), 2}));
        EXPECT_EQ(t.sectors[k].data, Bytes(at, at + 512));
        EXPECT_EQ(t.sectors[k].deleted, k == 0);
        EXPECT_EQ(t.sectors[k].dataError, k == 1);
    }
    EXPECT_EQ(t.sectors[9].id, (IdHeader{0x50, 0x07, 0xF5, 1}));
    EXPECT_EQ(t.sectors[9].data, Bytes(data.begin() + 9 * 512, data.end()));
    EXPECT_EQ(t.sectors[10].id, (IdHeader{2, 1, 10, 2}));
    EXPECT_EQ(t.sectors[10].data, Bytes{});
    EXPECT_EQ(t.gap3, 1);  // the standard gap 3 of 11 sectors
    EXPECT_EQ(d.cyls, 3);
    EXPECT_EQ(d.sides, 2);
}

// ---- copy-protected tracks --------------------------------------------------

TEST(StxRead, ProtectedTracksAreNotedOnceAndTheirSectorsRead) {
    struct Case {
        const char* name;
        std::uint32_t fuzzySize;
        Descriptor protectedOne;  // the second of two sectors (R 2); R 1 is plain
    };
    const Case cases[] = {
        // Fuzzy flag with a 512-byte mask between descriptors and data.
        {"fuzzy bits", 512, {.offset = 512, .id = {5, 0, 2, 2}, .fdc = 0x88}},
        // A mask without the descriptor's flag still tells fuzzy bits.
        {"fuzzy mask only", 16, {.offset = 512, .id = {5, 0, 2, 2}}},
        {"read time", 0, {.offset = 512, .readTime = 16400, .id = {5, 0, 2, 2}}},
        {"bit width", 0, {.offset = 512, .id = {5, 0, 2, 2}, .fdc = 0x01}},
        // A size code no sector holds: kept without data.
        {"size code 7", 0, {.offset = 512, .id = {5, 0, 2, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = randomBytes(1024, 6);
        Bytes body = descriptorList({{.offset = 0, .id = {5, 0, 1, 2}}, c.protectedOne});
        append(body, Bytes(c.fuzzySize, 0xF0));  // fuzzy mask
        append(body, data);                     // track data: the two sectors
        const Bytes plain = trackRecord({.count = 1, .cyl = 4}, randomBytes(512, 7));
        const Bytes f = file({plain, trackRecord({.count = 2, .flags = 0x21, .cyl = 5, .fuzzySize = c.fuzzySize}, body)});
        std::vector<std::string> notes;
        const VirtualDisk d = readOk(f, &notes);
        EXPECT_EQ(notes, std::vector<std::string>{
                             "track 5 side 0 is copy-protected: its sectors are read, its protection is not kept"});
        const VirtualTrack& t = d.tracks[5][0];
        ASSERT_EQ(t.sectors.size(), 2u);
        EXPECT_EQ(t.sectors[0].data, Bytes(data.begin(), data.begin() + 512));
        const Bytes second = c.protectedOne.id.size == 7 ? Bytes{} : Bytes(data.begin() + 512, data.end());
        EXPECT_EQ(t.sectors[1].id, c.protectedOne.id);
        EXPECT_EQ(t.sectors[1].data, second);
    }
}

// A track image sits at the start of the track data; the sector offsets count
// from that start, so they take in the image header and the image. With flag
// 0x80 the image header holds a sync offset word before the size word.
TEST(StxRead, TrackImageTracksAreNotedAndTheirSectorsRead) {
    struct Case {
        const char* name;
        unsigned flags;
        Bytes imageHeader;  // sync offset (with 0x80), image size 200
    };
    const Case cases[] = {
        {"image", 0x41, {200, 0}},
        {"image with sync offset", 0xC1, {0x2A, 0, 200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t dataAt = static_cast<std::uint32_t>(c.imageHeader.size() + 200);
        const Bytes image = randomBytes(200, 8), data = randomBytes(1024, 9);
        Bytes body = descriptorList({{.offset = dataAt + 512, .id = {9, 1, 1, 2}},
                                     {.offset = dataAt, .id = {9, 1, 2, 2}},
                                     // A sector whose data lies inside the image itself.
                                     {.offset = static_cast<std::uint32_t>(c.imageHeader.size()) + 10,
                                      .id = {9, 1, 3, 0}}});
        append(body, c.imageHeader);
        append(body, image);
        append(body, data);
        std::vector<std::string> notes;
        const VirtualDisk d =
            readOk(file({trackRecord({.count = 3, .flags = c.flags, .cyl = 9, .side = 1}, body)}), &notes);
        EXPECT_EQ(notes, std::vector<std::string>{
                             "track 9 side 1 is copy-protected: its sectors are read, its protection is not kept"});
        const VirtualTrack& t = d.tracks[9][1];
        ASSERT_EQ(t.sectors.size(), 3u);
        EXPECT_EQ(t.sectors[0].data, Bytes(data.begin() + 512, data.end()));
        EXPECT_EQ(t.sectors[1].data, Bytes(data.begin(), data.begin() + 512));
        EXPECT_EQ(t.sectors[2].data, Bytes(image.begin() + 10, image.begin() + 10 + 128));
    }
}

// ---- damage -----------------------------------------------------------------

Bytes withHeaderByte(Bytes f, std::size_t at, std::uint8_t v) {
    f[at] = v;
    return f;
}

TEST(StxRead, DamagedFilesNameTheirDamage) {
    const Bytes twoPlain = randomBytes(1024, 10);
    const Bytes good = file({trackRecord({.count = 2}, twoPlain)});
    Bytes eightBig = descriptorList(std::vector<Descriptor>(8, Descriptor{.offset = 0, .id = {0, 0, 1, 6}}));
    append(eightBig, randomBytes(8192, 11));
    Bytes fourDescribed = descriptorList({{.offset = 0, .id = {3, 1, 1, 2}},
                                          {.offset = 512, .id = {3, 1, 2, 2}},
                                          {.offset = 1024, .id = {3, 1, 3, 2}},
                                          {.offset = 1100, .id = {3, 1, 4, 2}}});
    append(fourDescribed, randomBytes(1536, 12));
    Bytes farOffset = descriptorList({{.offset = 0xFFFFFFF0u, .id = {0, 0, 7, 2}}});
    append(farOffset, randomBytes(512, 13));
    struct Case {
        const char* name;
        Bytes file;
        Verdict verdict;
        std::string error;
    };
    const Case cases[] = {
        {"empty", {}, Verdict::NotMine, "it does not start with \"RSY\""},
        {"three magic bytes", {'R', 'S', 'Y'}, Verdict::NotMine, "it does not start with \"RSY\""},
        {"other magic", withHeaderByte(good, 3, 1), Verdict::NotMine, "it does not start with \"RSY\""},
        {"cut header", Bytes(good.begin(), good.begin() + 12), Verdict::Damaged, "its 16-byte header is cut short"},
        {"version 2", withHeaderByte(good, 4, 2), Verdict::Damaged, "it is version 2, not 3"},
        {"no tracks", fileHeader(0), Verdict::Damaged, "its header tells no tracks"},
        {"missing record", file({trackRecord({.count = 2}, twoPlain)}, 1), Verdict::Mine,
         "the file ends inside track record 2's header"},
        {"cut record header", Bytes(good.begin(), good.begin() + 16 + 10), Verdict::Mine,
         "the file ends inside track record 1's header"},
        {"record size below header", file({trackRecord({.count = 0}, {}, -4)}), Verdict::Mine,
         "track 0 side 0: its record size 12 is smaller than its 16-byte header"},
        {"record past file", file({trackRecord({.count = 2, .side = 1}, twoPlain, 1)}), Verdict::Mine,
         "track 0 side 1: its record reaches past the end of the file"},
        {"cylinder 90", file({trackRecord({.count = 2, .cyl = 90}, twoPlain)}), Verdict::Mine,
         "track 90 side 0: it lies past the 86 tracks a drive reaches"},
        {"plain sectors cut", file({trackRecord({.count = 3, .cyl = 1}, twoPlain)}), Verdict::Mine,
         "track 1 side 0: its 3 sectors reach past the track record"},
        {"plain count 300", file({trackRecord({.count = 300}, twoPlain)}), Verdict::Mine,
         "track 0 side 0: it tells 300 sectors, more than sector numbers reach"},
        {"descriptors cut", file({trackRecord({.count = 5, .flags = 0x21, .cyl = 3, .side = 1}, Bytes(32, 0))}),
         Verdict::Mine, "track 3 side 1: its 5 sector descriptors reach past the track record"},
        {"fuzzy mask cut", file({trackRecord({.count = 0, .flags = 0x01, .fuzzySize = 100}, Bytes(99, 0))}),
         Verdict::Mine, "track 0 side 0: its fuzzy mask reaches past the track record"},
        {"track image header cut", file({trackRecord({.count = 0, .flags = 0xC1}, Bytes{0x10, 0, 0})}),
         Verdict::Mine, "track 0 side 0: its track image reaches past the track record"},
        // Sync offset 42, image size 200: only 50 bytes follow.
        {"track image after sync offset cut",
         file({trackRecord({.count = 0, .flags = 0xC1}, [] {
             Bytes b = {0x2A, 0, 200, 0};
             append(b, Bytes(50, 0x4E));
             return b;
         }())}),
         Verdict::Mine, "track 0 side 0: its track image reaches past the track record"},
        {"track image cut", file({trackRecord({.count = 0, .flags = 0x41}, Bytes{100, 0, 1, 2, 3})}),
         Verdict::Mine, "track 0 side 0: its track image reaches past the track record"},
        {"sector data cut", file({trackRecord({.count = 4, .flags = 0x21, .cyl = 3, .side = 1}, fourDescribed)}),
         Verdict::Mine, "track 3 side 1: sector 4's data reaches past the track record"},
        {"offset past 4 GB", file({trackRecord({.count = 1, .flags = 0x01}, farOffset)}), Verdict::Mine,
         "track 0 side 0: sector 7's data reaches past the track record"},
        {"data many times the record", file({trackRecord({.count = 8, .flags = 0x01}, eightBig)}), Verdict::Mine,
         "track 0 side 0: its sectors' data adds up to more than four times its record"},
        {"track twice", file({trackRecord({.count = 2}, twoPlain), trackRecord({.count = 2}, twoPlain)}),
         Verdict::Mine, "track 0 side 0 appears twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stxRecognise(c.file).verdict, c.verdict);
        if (c.verdict == Verdict::Damaged) {
            EXPECT_EQ(stxRecognise(c.file).damage, c.error);
        }
        std::string error;
        std::vector<std::string> notes;
        EXPECT_FALSE(readStx(c.file, error, &notes).has_value());
        EXPECT_EQ(error, c.error);
    }
    // The good file the damaged ones are made from reads.
    EXPECT_EQ(readOk(good).tracks[0][0].sectors.size(), 2u);
}

}  // namespace
}  // namespace df
