// TeleDisk files built here field by field from the published layout: every
// sector encoding, a comment, advanced compression and damage.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "images/lzhuf.h"
#include "images/teledisk.h"
#include "support/disks.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;

// CRC-16, polynomial 0xA097 from 0, written from its published definition
// (checked below against a header dsktrans wrote).
std::uint16_t crc(const Bytes& b) { return test::teleDiskCrc(b); }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes le(unsigned w) { return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)}; }
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes times(const Bytes& pattern, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out = out + pattern;
    return out;
}

// "TD", sequence 0, check sequence 0, version 21, data rate, drive type 3,
// stepping, DOS flag 0, sides, CRC of the ten bytes before it.
Bytes header(std::uint8_t rate = 0, std::uint8_t stepping = 0, std::uint8_t sides = 2, const char* sig = "TD") {
    const Bytes h{std::uint8_t(sig[0]), std::uint8_t(sig[1]), 0, 0, 21, rate, 3, stepping, 0, sides};
    return h + le(crc(h));
}
// Sector count, cylinder, head, low byte of the CRC of those three.
Bytes track(std::uint8_t count, std::uint8_t cyl, std::uint8_t head) {
    const Bytes t{count, cyl, head};
    return t + Bytes{static_cast<std::uint8_t>(crc(t))};
}
// C, H, R, N, flags, low byte of the data's CRC; then the block length
// (payload + the encoding byte), the encoding and the payload.
Bytes sector(IdHeader id, const Bytes& data, std::uint8_t encoding, const Bytes& payload, std::uint8_t flags = 0) {
    const Bytes h{id.cyl, id.head, id.sector, id.size, flags, static_cast<std::uint8_t>(crc(data))};
    return h + le(static_cast<unsigned>(payload.size() + 1)) + Bytes{encoding} + payload;
}
Bytes noData(IdHeader id, std::uint8_t flags) { return {id.cyl, id.head, id.sector, id.size, flags, 0}; }
const Bytes kEnd{0xFF};

TEST(TeleDiskImage, CrcMatchesAHeaderDsktransWrote) {
    // The first 12 bytes of a TeleDisk file dsktrans made from a 720K disk.
    const Bytes written{'T', 'D', 0x00, 0xC6, 0x15, 0x00, 0x03, 0x00, 0x00, 0x02};
    EXPECT_EQ(crc(written), 0x0478);
}

TEST(TeleDiskImage, ReadsEveryEncodingAndKeepsIds) {
    Bytes raw128(128), odd512(512);
    for (int i = 0; i < 128; ++i) raw128[i] = static_cast<std::uint8_t>(i * 3);
    for (int i = 0; i < 512; ++i) odd512[i] = static_cast<std::uint8_t>(255 - i % 251);
    const Bytes pattern = times({'A', 'B'}, 100) + times({0x00, 0xFF}, 28);
    // Fragments of 2^3 and 2^1 bytes (dsktrans reads a code-3 fragment as 8 bytes).
    const Bytes rle = text("xyz") + times({1, 2, 3, 4, 5, 6, 7, 8}, 15) + times({9, 9}, 2) + text("!");
    const Bytes file = header(1, 0, 2) + track(5, 0, 0) +                            //
                       sector({0, 0, 1, 0}, raw128, 0, raw128) +                      // as it is
                       sector({0, 0, 2, 1}, pattern, 1, le(100) + text("AB") + le(28) + Bytes{0x00, 0xFF}) +
                       sector({0, 0, 3, 0}, rle, 2,                                   //
                              Bytes{0, 3} + text("xyz") + Bytes{3, 15, 1, 2, 3, 4, 5, 6, 7, 8} + Bytes{1, 2, 9, 9} +
                                  Bytes{0, 1, '!'}) +
                       noData({0, 0, 4, 2}, 0x20) + noData({0, 0, 9, 2}, 0x10) +     // no data field; skipped
                       // head byte 0x81: side 1 recorded in FM
                       track(1, 1, 0x81) + sector({5, 0, 0xF1, 2}, odd512, 0, odd512) + kEnd;
    EXPECT_EQ(td0Recognise(file).verdict, Verdict::Mine);
    std::string error;
    const auto disk = readTd0(file, error);
    ASSERT_TRUE(disk) << error;
    EXPECT_EQ(disk->cyls, 2);
    EXPECT_EQ(disk->sides, 2);
    EXPECT_EQ(disk->comment, "");
    const auto& t = disk->track(0, 0);
    ASSERT_EQ(t.sectors.size(), 5u);
    EXPECT_EQ(t.rate, kRate300);
    EXPECT_EQ(t.gap3, 84);
    const std::vector<IdHeader> ids{{0, 0, 1, 0}, {0, 0, 2, 1}, {0, 0, 3, 0}, {0, 0, 4, 2}, {0, 0, 9, 2}};
    const std::vector<Bytes> data{raw128, pattern, rle, {}, {}};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(t.sectors[k].id, ids[k]) << k;
        EXPECT_TRUE(t.sectors[k].data == data[k]) << k;
    }
    ASSERT_EQ(disk->track(1, 1).sectors.size(), 1u);
    EXPECT_EQ(disk->track(1, 1).sectors[0].id, (IdHeader{5, 0, 0xF1, 2}));
    EXPECT_TRUE(disk->track(1, 1).sectors[0].data == odd512);
    EXPECT_TRUE(disk->track(1, 0).sectors.empty());
}

TEST(TeleDiskImage, KeepsDeletedDataAndCrcErrorMarks) {
    // Sector flags 0x04 (a deleted-data mark), 0x02 (read with a CRC error),
    // both, and 0x01 (duplicated, nothing kept of it).
    const Bytes d(128, 0x42);
    const Bytes file = header(0, 0, 1) + track(4, 0, 0) + sector({0, 0, 1, 0}, d, 0, d, 0x04) +
                       sector({0, 0, 2, 0}, d, 0, d, 0x02) + sector({0, 0, 3, 0}, d, 0, d, 0x06) +
                       sector({0, 0, 4, 0}, d, 0, d, 0x01) + kEnd;
    std::string error;
    const auto disk = readTd0(file, error);
    ASSERT_TRUE(disk) << error;
    const auto& s = disk->track(0, 0).sectors;
    ASSERT_EQ(s.size(), 4u);
    const bool deleted[] = {true, false, true, false}, dataError[] = {false, true, true, false};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(s[k].deleted, deleted[k]) << k;
        EXPECT_EQ(s[k].dataError, dataError[k]) << k;
        EXPECT_EQ(s[k].data, d) << k;
    }
}

TEST(TeleDiskImage, KeepsTheCommentLines) {
    const Bytes lines = text("FIRST LINE") + Bytes{0} + text("second") + Bytes{0};
    // Year 2007 - 1900, month (0-based), day, hour, minute, second.
    const Bytes fields = le(static_cast<unsigned>(lines.size())) + Bytes{107, 3, 2, 13, 45, 30};
    const Bytes file = header(2, 0x80, 1) + le(crc(fields + lines)) + fields + lines + kEnd;
    std::string error;
    const auto disk = readTd0(file, error);
    ASSERT_TRUE(disk) << error;
    EXPECT_EQ(disk->comment, "FIRST LINE\r\nsecond");
    EXPECT_EQ(disk->sides, 1);
    EXPECT_EQ(disk->cyls, 0);
}

TEST(TeleDiskImage, ReadsAFilePackedWithAdvancedCompression) {
    // The same disk as "TD" and as "td" with all after the header packed: one
    // track of two sectors, one repeated and one random, and a comment.
    const Bytes lines = text("Packed") + Bytes{0};
    const Bytes fields = le(static_cast<unsigned>(lines.size())) + Bytes{126, 11, 16, 12, 0, 0};
    Bytes random(512);
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<std::uint8_t>(i * 37 % 251);
    const Bytes body = le(crc(fields + lines)) + fields + lines + track(2, 0, 0) +
                       sector({0, 0, 1, 2}, Bytes(512, 0xE5), 1, le(256) + Bytes{0xE5, 0xE5}) +
                       sector({0, 0, 2, 2}, random, 0, random) + kEnd;
    std::string error;
    const auto plain = readTd0(header(0, 0x80, 1) + body, error);
    ASSERT_TRUE(plain) << error;
    const Bytes packed = header(0, 0x80, 1, "td") + lzhufPack(body);
    EXPECT_EQ(td0Recognise(packed).verdict, Verdict::Mine);
    const auto disk = readTd0(packed, error);
    ASSERT_TRUE(disk) << error;
    EXPECT_EQ(disk->comment, "Packed");
    ASSERT_EQ(disk->track(0, 0).sectors.size(), 2u);
    EXPECT_EQ(disk->track(0, 0).sectors[0].data, Bytes(512, 0xE5));
    EXPECT_EQ(disk->track(0, 0).sectors[1].data, random);
}

// Packing and unpacking give the bytes back, across matches longer than the
// longest one, distances up to the ring's size and the tree's rebuilding
// (every 32768 symbols or so); unpacking stops at its limit.
TEST(Lzhuf, UnpacksWhatItPacks) {
    Bytes random(50000), far(12000);
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    for (std::size_t i = 0; i < far.size(); ++i) far[i] = static_cast<std::uint8_t>(i % 4030 * 7 % 256);
    const std::vector<Bytes> cases{{}, {0x41}, Bytes(1000, 0), text("abcabcabcabcabcabd"), random, far};
    for (const Bytes& data : cases) {
        SCOPED_TRACE(data.size());
        const auto back = lzhufUnpack(lzhufPack(data), 1 << 20);
        ASSERT_TRUE(back);
        // The up to 7 zero bits padding the last byte may decode to as many
        // symbols more, each at most a 60-byte match.
        ASSERT_GE(back->size(), data.size());
        EXPECT_LE(back->size(), data.size() + 7 * 60);
        EXPECT_TRUE(Bytes(back->begin(), back->begin() + static_cast<std::ptrdiff_t>(data.size())) == data);
    }
    EXPECT_LT(lzhufPack(Bytes(1000, 0)).size(), 100u);
    EXPECT_FALSE(lzhufUnpack(lzhufPack(Bytes(1000, 0)), 999));
}

struct DamageCase {
    const char* name;
    Bytes file;
    Verdict verdict;
    std::string error;
};

Bytes withByte(Bytes b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
}

std::vector<DamageCase> damageCases() {
    const Bytes d128(128, 0x5A);
    const Bytes good = sector({0, 0, 1, 0}, d128, 0, d128);
    const Bytes s1 = track(1, 0, 0);
    const std::string at = "cylinder 0 side 0 sector 1: ";
    const Bytes fields = le(3) + Bytes{107, 0, 1, 0, 0, 0};
    Bytes big = track(9, 0, 0);
    for (int r = 1; r <= 9; ++r) big = big + sector({0, 0, std::uint8_t(r), 6}, Bytes(8192, 0), 1, le(4096) + Bytes{0, 0});
    return {
        {"no signature", text("MZ") + Bytes(20, 0), Verdict::NotMine, "it does not start with \"TD\""},
        {"cut header", text("TD") + Bytes{0, 0, 21}, Verdict::Damaged, "the file ends inside its header"},
        {"header CRC", withByte(header(), 4, 20) + kEnd, Verdict::Damaged, "the header's CRC does not match its bytes"},
        {"rate 3", header(3) + kEnd, Verdict::Mine, "it tells data rate code 3, not 0, 1 or 2"},
        {"no end mark", header(), Verdict::Mine, "the file ends before its end-of-disk mark"},
        {"cut track header", header() + Bytes{1, 0}, Verdict::Mine, "the file ends inside a track header"},
        {"track CRC", header() + withByte(s1, 3, s1[3] ^ 1) + good + kEnd, Verdict::Mine,
         "cylinder 0 side 0: the track header's CRC does not match its bytes"},
        {"cylinder 90", header() + track(1, 90, 0) + good + kEnd, Verdict::Mine, "it tells cylinder 90, beyond the 86 a drive reaches"},
        {"side 2", header() + track(1, 0, 2) + good + kEnd, Verdict::Mine, "cylinder 0 tells side 2, not 0 or 1"},
        {"track twice", header() + s1 + good + s1 + good + kEnd, Verdict::Mine, "cylinder 0 side 0 appears twice"},
        {"cut sector header", header() + s1 + Bytes{0, 0, 1}, Verdict::Mine, "cylinder 0 side 0: the file ends inside a sector header"},
        {"cut data", header() + s1 + Bytes(good.begin(), good.end() - 1), Verdict::Mine, at + "the file ends inside its data"},
        {"data CRC", header() + s1 + withByte(good, 5, good[5] ^ 1) + kEnd, Verdict::Mine, at + "its data CRC does not match its bytes"},
        {"short raw", header() + s1 + sector({0, 0, 1, 0}, d128, 0, Bytes(100, 0x5A)) + kEnd, Verdict::Mine,
         at + "its data unpacks to 100 bytes, not 128"},
        {"long pattern", header() + s1 + sector({0, 0, 1, 0}, d128, 1, le(65) + Bytes{0x5A, 0x5A}) + kEnd, Verdict::Mine,
         at + "its data unpacks to more than 128 bytes"},
        {"cut pattern", header() + s1 + sector({0, 0, 1, 0}, d128, 1, le(64) + Bytes{0x5A}) + kEnd, Verdict::Mine,
         at + "its data ends inside a pattern entry"},
        {"cut run", header() + s1 + sector({0, 0, 1, 0}, d128, 2, Bytes{1, 64, 0x5A}) + kEnd, Verdict::Mine,
         at + "its data ends inside a run"},
        {"huge fragment", header() + s1 + sector({0, 0, 1, 0}, d128, 2, Bytes{40, 1, 0x5A}) + kEnd, Verdict::Mine,
         at + "its data tells a fragment of 2^40 bytes"},
        {"encoding 3", header() + s1 + sector({0, 0, 1, 0}, d128, 3, d128) + kEnd, Verdict::Mine,
         at + "it tells data encoding 3, not 0, 1 or 2"},
        {"size code 7", header() + s1 + sector({0, 0, 1, 7}, d128, 0, d128) + kEnd, Verdict::Mine,
         at + "size code 7 is beyond 8192 bytes"},
        {"track of 72K", header() + big + kEnd, Verdict::Mine, "cylinder 0 side 0: its sectors hold more than 65536 bytes"},
        {"cut comment", header(0, 0x80) + le(0) + fields + text("ab"), Verdict::Mine, "the file ends inside the comment"},
        {"comment CRC", header(0, 0x80) + le(crc(fields + text("abd"))) + fields + text("abc") + kEnd, Verdict::Mine,
         "the comment's CRC does not match its bytes"},
    };
}

TEST(TeleDiskImage, NamesEveryDamage) {
    for (const DamageCase& c : damageCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(td0Recognise(c.file).verdict, c.verdict);
        std::string error;
        EXPECT_FALSE(readTd0(c.file, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(TeleDiskImage, RecogniseNamesTheDamage) {
    EXPECT_EQ(td0Recognise(withByte(header(), 11, 0)).damage, "the header's CRC does not match its bytes");
    EXPECT_EQ(td0Recognise(text("TD")).damage, "the file ends inside its header");
    EXPECT_EQ(td0Recognise(text("td")).verdict, Verdict::Damaged);
}

}  // namespace
}  // namespace df
