// CPC disk images (extended and older kind) against files built here field
// by field from the published layout: the reader, both writers, the
// content test and the damage texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "images/edsk.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;

const char kExtended[] = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
const char kOlder[] = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";

// Bytes n long, each (seed + i * 7) & 0xFF, so sectors tell apart.
Bytes pattern(std::size_t n, int seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

void append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }

// The 256-byte disk header.
Bytes diskHeader(const char* signature, int tracks, int sides, unsigned trackSize, const Bytes& table) {
    Bytes h(256, 0);
    std::memcpy(h.data(), signature, 34);       // 0x00: signature, 34 bytes
    std::memcpy(h.data() + 0x22, "Disk Ferry", 10);  // 0x22: creator, 14 bytes, NUL padded
    h[0x30] = static_cast<std::uint8_t>(tracks);    // 0x30: tracks
    h[0x31] = static_cast<std::uint8_t>(sides);     // 0x31: sides
    h[0x32] = static_cast<std::uint8_t>(trackSize);       // 0x32: older kind's track size, low byte
    h[0x33] = static_cast<std::uint8_t>(trackSize >> 8);  // 0x33: high byte
    std::copy(table.begin(), table.end(), h.begin() + 0x34);  // 0x34: extended kind's size table
    return h;
}

struct Entry {
    std::uint8_t c, h, r, n, st1, st2;
    unsigned length;  // the extended kind's stored length (0 in the older kind)
};

// The 256-byte track header.
Bytes trackHeader(int c, int h, std::uint8_t rate, std::uint8_t n, std::uint8_t gap3, const std::vector<Entry>& list) {
    Bytes b(256, 0);
    std::memcpy(b.data(), "Track-Info\r\n", 12);  // 0x00: signature, then 4 unused bytes
    b[0x10] = static_cast<std::uint8_t>(c);       // 0x10: cylinder
    b[0x11] = static_cast<std::uint8_t>(h);       // 0x11: side
    b[0x12] = rate;                               // 0x12: data rate (1 DD, 2 HD)
    b[0x13] = 2;                                  // 0x13: recording mode MFM
    b[0x14] = n;                                  // 0x14: the track's sector size N
    b[0x15] = static_cast<std::uint8_t>(list.size());  // 0x15: sector count
    b[0x16] = gap3;                               // 0x16: gap 3
    b[0x17] = 0xE5;                               // 0x17: filler
    for (std::size_t i = 0; i < list.size(); ++i) {  // 0x18: 8 bytes a sector
        const Entry& e = list[i];
        const std::size_t at = 0x18 + 8 * i;
        b[at] = e.c, b[at + 1] = e.h, b[at + 2] = e.r, b[at + 3] = e.n;  // C H R N
        b[at + 4] = e.st1, b[at + 5] = e.st2;                            // ST1 ST2
        b[at + 6] = static_cast<std::uint8_t>(e.length);                 // length, low byte
        b[at + 7] = static_cast<std::uint8_t>(e.length >> 8);            // high byte
    }
    return b;
}

VirtualSector sector(std::uint8_t c, std::uint8_t h, std::uint8_t r, std::uint8_t n, Bytes data, bool deleted = false,
                     bool dataError = false) {
    VirtualSector s{IdHeader{c, h, r, n}, std::move(data)};
    s.deleted = deleted;
    s.dataError = dataError;
    return s;
}

// An extended file of 3 tracks, 1 side: track 0 holds 1024-byte sectors
// C1 (a deleted-data mark: ST2 0x40) C3 (a data CRC error: ST1 and ST2
// 0x20) C2 (DD, gap 3 0x52); track 1 is unformatted; track 2 (HD, gap 3 0x2A)
// holds a 512-byte sector with ID C 5 H 1 R 0x41, a sector with no data and
// a 6144-byte sector of N 6.
struct Fixture {
    Bytes file;
    VirtualDisk disk;
};

Fixture extendedFixture() {
    Fixture f;
    const Bytes s0 = pattern(1024, 1), s1 = pattern(1024, 2), s2 = pattern(1024, 3);
    const Bytes s3 = pattern(512, 4), s5 = pattern(0x1800, 5);
    // Track 0: 256 + 3 x 1024 = 0xD00; track 2: 256 + 512 + 0 + 0x1800 = 0x1B00.
    f.file = diskHeader(kExtended, 3, 1, 0, {0x0D, 0x00, 0x1B});
    append(f.file, trackHeader(0, 0, 1, 3, 0x52,
                               {{0, 0, 0xC1, 3, 0, 0x40, 1024}, {0, 0, 0xC3, 3, 0x20, 0x20, 1024}, {0, 0, 0xC2, 3, 0, 0, 1024}}));
    append(f.file, s0), append(f.file, s1), append(f.file, s2);
    append(f.file, trackHeader(2, 0, 2, 6, 0x2A,
                               {{5, 1, 0x41, 2, 0, 0, 512}, {2, 0, 0x42, 2, 1, 1, 0}, {2, 0, 0x43, 6, 0, 0, 0x1800}}));
    append(f.file, s3), append(f.file, s5);

    f.disk = blankDisk(3, 1);
    VirtualTrack& t0 = f.disk.tracks[0][0];
    t0.sectors = {sector(0, 0, 0xC1, 3, s0, true), sector(0, 0, 0xC3, 3, s1, false, true), sector(0, 0, 0xC2, 3, s2)};
    t0.rate = kRate250, t0.gap3 = 0x52;
    VirtualTrack& t2 = f.disk.tracks[2][0];
    t2.sectors = {sector(5, 1, 0x41, 2, s3), sector(2, 0, 0x42, 2, {}), sector(2, 0, 0x43, 6, s5)};
    t2.rate = kRate500, t2.gap3 = 0x2A;
    return f;
}

// An older file of 1 cylinder, 2 sides, 3 sectors of 512 bytes a track
// (track size 256 + 3 x 512 = 0x700); sector 2 of side 1 has a deleted-data
// mark (ST2 0x40).
Fixture olderFixture() {
    Fixture f;
    f.file = diskHeader(kOlder, 1, 2, 0x700, {});
    f.disk = blankDisk(1, 2);
    for (int h = 0; h < 2; ++h) {
        const auto hh = static_cast<std::uint8_t>(h);
        const std::uint8_t st2 = h == 1 ? 0x40 : 0;
        append(f.file, trackHeader(0, h, 1, 2, 0x2A, {{0, hh, 1, 2, 0, 0, 0}, {0, hh, 2, 2, 0, st2, 0}, {0, hh, 3, 2, 0, 0, 0}}));
        VirtualTrack& t = f.disk.tracks[0][h];
        t.rate = kRate250, t.gap3 = 0x2A;
        for (std::uint8_t r = 1; r <= 3; ++r) {
            const Bytes data = pattern(512, 10 * h + r);
            append(f.file, data);
            t.sectors.push_back(sector(0, hh, r, 2, data, h == 1 && r == 2));
        }
    }
    return f;
}

void expectSameDisk(const VirtualDisk& got, const VirtualDisk& want) {
    EXPECT_EQ(got.cyls, want.cyls);
    EXPECT_EQ(got.sides, want.sides);
    for (int c = 0; c < kMaxCylinders; ++c)
        for (int h = 0; h < 2; ++h) {
            SCOPED_TRACE("track " + std::to_string(c) + " side " + std::to_string(h));
            const VirtualTrack &g = got.tracks[c][h], &w = want.tracks[c][h];
            ASSERT_EQ(g.sectors.size(), w.sectors.size());
            for (std::size_t i = 0; i < w.sectors.size(); ++i) {
                EXPECT_EQ(g.sectors[i].id, w.sectors[i].id) << "sector " << i;
                EXPECT_EQ(g.sectors[i].data, w.sectors[i].data) << "sector " << i;
                EXPECT_EQ(g.sectors[i].deleted, w.sectors[i].deleted) << "sector " << i;
                EXPECT_EQ(g.sectors[i].dataError, w.sectors[i].dataError) << "sector " << i;
            }
            if (w.sectors.empty()) continue;
            EXPECT_EQ(g.rate, w.rate);
            EXPECT_EQ(g.gap3, w.gap3);
        }
}

TEST(EdskImage, ReadsTheHandBuiltFiles) {
    for (const auto& [name, f] : {std::pair{"extended", extendedFixture()}, std::pair{"older", olderFixture()}}) {
        SCOPED_TRACE(name);
        std::string error = "untouched";
        const auto disk = readEdsk(f.file, error);
        ASSERT_TRUE(disk) << error;
        expectSameDisk(*disk, f.disk);
        EXPECT_EQ(edskRecognise(f.file).verdict, Verdict::Mine);
    }
    EXPECT_TRUE(dskIsExtended(extendedFixture().file));
    EXPECT_FALSE(dskIsExtended(olderFixture().file));
}

TEST(EdskImage, WritersGiveTheHandBuiltFiles) {
    const Fixture e = extendedFixture(), o = olderFixture();
    const auto extended = writeEdsk(e.disk);
    ASSERT_TRUE(extended);
    EXPECT_EQ(*extended, e.file);
    const auto older = writeDsk(o.disk);
    ASSERT_TRUE(older);
    EXPECT_EQ(*older, o.file);
}

TEST(EdskImage, WeakSectorKeepsItsFirstReading) {
    // Stored lengths: 3 x 512 (three readings), 300 (not whole copies), 1024
    // for N 1 (two readings of 256).
    const Bytes weak = pattern(1536, 9), odd = pattern(300, 8), twice = pattern(1024, 7);
    // 256 + 1536 + 300 + 1024 = 0xC2C bytes, in a block of 0xD00.
    Bytes file = diskHeader(kExtended, 1, 1, 0, {0x0D});
    append(file, trackHeader(0, 0, 1, 2, 0x52, {{0, 0, 1, 2, 0x20, 0x20, 1536}, {0, 0, 2, 2, 0, 0, 300}, {0, 0, 3, 1, 0, 0, 1024}}));
    append(file, weak), append(file, odd), append(file, twice);
    file.resize(256 + 0xD00, 0);
    std::string error;
    const auto disk = readEdsk(file, error);
    ASSERT_TRUE(disk) << error;
    const auto& s = disk->tracks[0][0].sectors;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].data, Bytes(weak.begin(), weak.begin() + 512));
    EXPECT_TRUE(s[0].dataError) << "its readings differ: ST1 and ST2 tell a data error";
    EXPECT_EQ(s[1].data, odd);
    EXPECT_EQ(s[2].data, Bytes(twice.begin(), twice.begin() + 256));
}

TEST(EdskImage, RateAndGapFromTheTrackHeader) {
    struct Case {
        std::uint8_t rateByte, gap3Byte;
        int count;
        std::uint8_t rate, gap3;
    };
    // Rate byte 1 double density, 2 high density, 0 by the sector count
    // (12 or more: high density); gap 3 byte 0 is the standard gap for the count.
    const Case cases[] = {
        {1, 0x52, 18, kRate250, 0x52}, {2, 0x52, 9, kRate500, 0x52}, {0, 0, 9, kRate250, 84},
        {0, 0, 18, kRate500, 84},      {0, 0, 10, kRate250, 40},      {3, 0, 11, kRate250, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rateByte) + " " + std::to_string(c.count));
        std::vector<Entry> list;
        for (int i = 0; i < c.count; ++i) list.push_back({0, 0, static_cast<std::uint8_t>(i + 1), 0, 0, 0, 0});
        Bytes file = diskHeader(kOlder, 1, 1, 256 + 128 * c.count, {});
        append(file, trackHeader(0, 0, c.rateByte, 0, c.gap3Byte, list));
        file.resize(256 + 256 + 128 * c.count, 0);
        std::string error;
        const auto disk = readEdsk(file, error);
        ASSERT_TRUE(disk) << error;
        EXPECT_EQ(disk->tracks[0][0].sectors.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(disk->tracks[0][0].rate, c.rate);
        EXPECT_EQ(disk->tracks[0][0].gap3, c.gap3);
    }
}

TEST(EdskImage, OlderWriterRefusesWhatOneTrackSizeCannotTell) {
    const Fixture o = olderFixture();
    VirtualDisk mixedN = o.disk;
    mixedN.tracks[0][1].sectors[0] = sector(0, 1, 1, 1, pattern(256, 0));
    VirtualDisk shortData = o.disk;
    shortData.tracks[0][0].sectors[2].data.resize(500);
    VirtualDisk noData = o.disk;
    noData.tracks[0][0].sectors[1].data.clear();
    VirtualDisk thirty = blankDisk(1, 1);
    for (int r = 0; r < 30; ++r) thirty.tracks[0][0].sectors.push_back(sector(0, 0, static_cast<std::uint8_t>(r), 0, Bytes(128)));
    for (const auto& [name, disk] : {std::pair{"N 1 beside N 2", mixedN}, std::pair{"500 of 512 bytes", shortData},
                                     std::pair{"no data", noData}, std::pair{"30 sectors", thirty}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(writeDsk(disk));
    }
    EXPECT_FALSE(writeEdsk(thirty));
    EXPECT_TRUE(writeEdsk(mixedN));
}

TEST(EdskImage, DamagedFilesNameTheirDamage) {
    const Bytes ext = extendedFixture().file, old = olderFixture().file;
    struct Case {
        const char* name;
        Bytes file;
        Verdict verdict;
        std::string error;
    };
    auto with = [](Bytes b, std::size_t at, std::uint8_t v) {
        b[at] = v;
        return b;
    };
    const std::vector<Case> cases = {
        {"no signature", Bytes(ext.begin() + 1, ext.end()), Verdict::NotMine,
         "it does not start with a disk image signature"},
        {"cut header", Bytes(old.begin(), old.begin() + 200), Verdict::Damaged,
         "the file ends inside its 256-byte header"},
        {"90 tracks", with(ext, 0x30, 90), Verdict::Damaged, "it tells 90 tracks, more than the 86 a drive reaches"},
        {"3 sides", with(old, 0x31, 3), Verdict::Damaged, "it tells 3 sides; a disk has 1 or 2"},
        {"0 sides", with(ext, 0x31, 0), Verdict::Damaged, "it tells 0 sides; a disk has 1 or 2"},
        {"track size 128", with(with(old, 0x32, 0x80), 0x33, 0), Verdict::Damaged,
         "it tells tracks of 128 bytes, less than their 256-byte header"},
        {"cut track 2", Bytes(ext.begin(), ext.end() - 1), Verdict::Mine, "the file ends inside track 2 side 0"},
        {"cut older track", Bytes(old.begin(), old.end() - 512), Verdict::Mine, "the file ends inside track 0 side 1"},
        {"no track header", with(ext, 0x100, 'X'), Verdict::Mine,
         "track 0 side 0: no track header where the table puts it"},
        {"40 sectors", with(old, 0x100 + 0x700 + 0x15, 40), Verdict::Mine,
         "track 0 side 1: it tells 40 sectors, more than the 29 its header holds"},
        // Track 0's third sector told 1025 bytes long: 256 + 3073 > 0xD00.
        {"length past the track", with(ext, 0x100 + 0x18 + 16 + 6, 0x01), Verdict::Mine,
         "track 0 side 0: its sectors' data reach past the track's 3328 bytes"},
        // Older track size 0x600: three 512-byte slots need 0x700.
        {"slots past the track", with(old, 0x33, 0x06), Verdict::Mine,
         "track 0 side 0: its sectors' data reach past the track's 1536 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Recognition r = edskRecognise(c.file);
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.damage, c.verdict == Verdict::Damaged ? c.error : "");
        std::string error;
        EXPECT_FALSE(readEdsk(c.file, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace df
