// ImageDisk files byte for byte: hand-built files with every data record
// kind, the cylinder and head maps, a size table and a comment; the files the
// writer makes, written out here field by field; and damaged files.
#include <gtest/gtest.h>

#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "images/imd.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes fill(std::size_t n, std::uint8_t v) { return Bytes(n, v); }
// n bytes counting up from `first` (no two neighbours equal).
Bytes ramp(std::size_t n, std::uint8_t first) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

// The header line and comment ImageDisk 1.18 writes, and the 0x1A after them.
const Bytes kLine = text("IMD 1.18: 01/02/2003 04:05:06\r\n");
const Bytes kHeader = cat({kLine, {0x1A}});

// The file's time, as the writer takes it: 1 Feb 2003 04:05:06.
std::tm when() {
    std::tm t{};
    t.tm_mday = 1;
    t.tm_mon = 1;
    t.tm_year = 103;
    t.tm_hour = 4;
    t.tm_min = 5;
    t.tm_sec = 6;
    return t;
}

// Three tracks out of order: cylinder 0 head 0 with all nine data record
// kinds; cylinder 3 head 0 in FM; cylinder 1 head 1 with both maps and a
// size table.
Bytes fixture() {
    const Bytes track0 = cat({
        {5, 0, 0, 9, 0},             // MFM 250 kbit/s, cylinder 0, head 0, 9 sectors, 128 bytes
        {1, 2, 3, 4, 5, 6, 7, 8, 9},  // sector numbering map
        {0},                         // sector 1: unavailable
        {1}, ramp(128, 0x10),        // sector 2: normal
        {2, 0xE5},                   // sector 3: compressed
        {3}, ramp(128, 0x30),        // sector 4: deleted
        {4, 0x11},                   // sector 5: deleted, compressed
        {5}, ramp(128, 0x50),        // sector 6: data error
        {6, 0x22},                   // sector 7: data error, compressed
        {7}, ramp(128, 0x70),        // sector 8: deleted with error
        {8, 0x33},                   // sector 9: deleted with error, compressed
    });
    const Bytes track3 = cat({
        {0, 3, 0, 1, 1},  // FM 500 kbit/s, cylinder 3, head 0, 1 sector of 256 bytes
        {9},              // numbering map
        {2, 0x5A},        // compressed
    });
    const Bytes track1 = cat({
        {4, 1, 0xC1, 2, 0xFF},    // MFM 300 kbit/s, cylinder 1, head 1 with both maps, size table
        {7, 3},                   // numbering map
        {40, 2},                  // cylinder map
        {0, 5},                   // head map
        {0x2C, 0x01, 0x00, 0x04},  // sizes 300 and 1024
        {1}, ramp(300, 0x01),     // normal, 300 bytes
        {2, 0xAB},                // compressed, 1024 bytes
    });
    return cat({kLine, text("Disk one\r\nsecond line"), {0x1A}, track0, track3, track1});
}

struct WantSector {
    IdHeader id;
    Bytes data;
    bool deleted = false, dataError = false;
};

void expectTrack(const VirtualTrack& t, std::uint8_t rate, const std::vector<WantSector>& want) {
    EXPECT_EQ(t.rate, rate);
    ASSERT_EQ(t.sectors.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE("sector index " + std::to_string(k));
        EXPECT_EQ(t.sectors[k].id, want[k].id);
        EXPECT_EQ(t.sectors[k].data, want[k].data);
        EXPECT_EQ(t.sectors[k].deleted, want[k].deleted);
        EXPECT_EQ(t.sectors[k].dataError, want[k].dataError);
    }
}

TEST(ImdRead, EveryRecordKindMapsSizeTableAndComment) {
    std::string error;
    const auto disk = readImd(fixture(), error);
    ASSERT_TRUE(disk) << error;
    EXPECT_EQ(disk->cyls, 4);
    EXPECT_EQ(disk->sides, 2);
    EXPECT_EQ(disk->comment, "Disk one\r\nsecond line");
    expectTrack(disk->tracks[0][0], kRate250,
                {{{0, 0, 1, 0}, {}},
                 {{0, 0, 2, 0}, ramp(128, 0x10)},
                 {{0, 0, 3, 0}, fill(128, 0xE5)},
                 {{0, 0, 4, 0}, ramp(128, 0x30), true, false},
                 {{0, 0, 5, 0}, fill(128, 0x11), true, false},
                 {{0, 0, 6, 0}, ramp(128, 0x50), false, true},
                 {{0, 0, 7, 0}, fill(128, 0x22), false, true},
                 {{0, 0, 8, 0}, ramp(128, 0x70), true, true},
                 {{0, 0, 9, 0}, fill(128, 0x33), true, true}});
    EXPECT_EQ(disk->tracks[0][0].gap3, 84);
    expectTrack(disk->tracks[3][0], kRate500, {{{3, 0, 9, 1}, fill(256, 0x5A)}});
    expectTrack(disk->tracks[1][1], kRate300, {{{40, 0, 7, 2}, ramp(300, 0x01)}, {{2, 5, 3, 3}, fill(1024, 0xAB)}});
    // Every other track is unformatted.
    int formatted = 0;
    for (const auto& cyl : disk->tracks)
        for (const auto& t : cyl) formatted += !t.sectors.empty();
    EXPECT_EQ(formatted, 3);
}

TEST(ImdRead, OneSideAndNoCommentWithoutALineEnd) {
    const Bytes file = cat({text("IMD 1.18"), {0x1A}, {5, 0, 0, 1, 2}, {1}, {2, 0}});
    std::string error;
    const auto disk = readImd(file, error);
    ASSERT_TRUE(disk) << error;
    EXPECT_EQ(disk->cyls, 1);
    EXPECT_EQ(disk->sides, 1);
    EXPECT_EQ(disk->comment, "");
    expectTrack(disk->tracks[0][0], kRate250, {{{0, 0, 1, 2}, fill(512, 0)}});
}

// Sectors without data take no room: nine of 8192 bytes that could not be
// read are more than a track holds, yet a disk.
TEST(ImdRead, SectorsWithoutDataHoldNothing) {
    const Bytes file = cat({kHeader, {5, 0, 0, 9, 6, 1, 2, 3, 4, 5, 6, 7, 8, 9}, fill(9, 0)});
    std::string error;
    const auto disk = readImd(file, error);
    ASSERT_TRUE(disk) << error;
    ASSERT_EQ(disk->tracks[0][0].sectors.size(), 9u);
    EXPECT_EQ(disk->tracks[0][0].sectors[8].id, (IdHeader{0, 0, 9, 6}));
    EXPECT_TRUE(disk->tracks[0][0].sectors[8].data.empty());
}

// The files the writer makes, each record written out here field by field.
TEST(ImdWrite, ExactFiles) {
    VirtualDisk plain = blankDisk(2, 1);
    plain.tracks[1][0].sectors = {{{1, 0, 1, 0}, ramp(128, 0)}, {{1, 0, 2, 0}, fill(128, 0xE5)},
                                  {{1, 0, 3, 0}, {}}};
    plain.tracks[1][0].rate = kRate250;
    plain.comment = "A note\r\n";

    VirtualDisk mapped = blankDisk(1, 2);
    mapped.tracks[0][0].sectors = {{{0, 1, 5, 1}, fill(256, 7)}};  // H differs: head map
    mapped.tracks[0][0].rate = kRate500;
    mapped.tracks[0][1].sectors = {{{9, 1, 6, 1}, fill(256, 8)}};  // C differs: cylinder map
    mapped.tracks[0][1].rate = kRate300;

    VirtualDisk marked = blankDisk(1, 1);
    const auto withMarks = [](VirtualSector s, bool deleted, bool dataError) {
        s.deleted = deleted;
        s.dataError = dataError;
        return s;
    };
    marked.tracks[0][0].sectors = {withMarks({{0, 0, 1, 0}, ramp(128, 1)}, true, false),
                                   withMarks({{0, 0, 2, 0}, fill(128, 2)}, true, false),
                                   withMarks({{0, 0, 3, 0}, ramp(128, 3)}, false, true),
                                   withMarks({{0, 0, 4, 0}, fill(128, 4)}, false, true),
                                   withMarks({{0, 0, 5, 0}, ramp(128, 5)}, true, true),
                                   withMarks({{0, 0, 6, 0}, fill(128, 6)}, true, true)};
    marked.tracks[0][0].rate = kRate250;

    VirtualDisk sized = blankDisk(1, 1);
    sized.tracks[0][0].sectors = {{{0, 0, 1, 2}, fill(300, 1)}, {{0, 0, 2, 3}, {}}, {{0, 0, 3, 9}, {}}};
    sized.tracks[0][0].rate = kRate250;

    const struct {
        const char* name;
        const VirtualDisk& disk;
        Bytes file;
    } cases[] = {
        {"plain, comment, unformatted cylinder 0 left out", plain,
         cat({kLine, text("A note\r\n"), {0x1A},
              {5, 1, 0, 3, 0},       // MFM 250, cylinder 1, head 0, 3 sectors of 128
              {1, 2, 3},             // numbering map
              {1}, ramp(128, 0),     // normal
              {2, 0xE5},             // compressed
              {0}})},                // no data
        {"head map, cylinder map, rates 500 and 300", mapped,
         cat({kHeader,
              {3, 0, 0x40, 1, 1}, {5}, {1}, {2, 7},      // MFM 500, head map: H 1
              {4, 0, 0x81, 1, 1}, {6}, {9}, {2, 8}})},   // MFM 300, head 1, cylinder map: C 9
        {"deleted-data and data-error marks", marked,
         cat({kHeader, {5, 0, 0, 6, 0}, {1, 2, 3, 4, 5, 6},
              {3}, ramp(128, 1), {4, 2},    // deleted
              {5}, ramp(128, 3), {6, 4},    // data error
              {7}, ramp(128, 5), {8, 6}})},  // both
        {"size table", sized,
         cat({kHeader, {5, 0, 0, 3, 0xFF}, {1, 2, 3},
              {0x2C, 0x01},  // 300 bytes
              {0x00, 0x04},  // 1024 for the N = 3 sector without data
              {0xFF, 0xFF},  // 65535 for the N = 9 one: the largest entry that still gives N = 9
              {2, 1}, {0}, {0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = writeImd(c.disk, when());
        ASSERT_TRUE(file);
        EXPECT_EQ(*file, c.file);
    }
}

TEST(ImdWrite, DisksItCannotTell) {
    const auto oneSector = [](IdHeader id, Bytes data, std::uint8_t rate) {
        VirtualDisk d = blankDisk(1, 1);
        d.tracks[0][0].sectors = {{id, std::move(data)}};
        d.tracks[0][0].rate = rate;
        return d;
    };
    VirtualDisk crowded = oneSector({0, 0, 1, 0}, fill(128, 0), kRate250);
    crowded.tracks[0][0].sectors.resize(256, crowded.tracks[0][0].sectors[0]);
    VirtualDisk marked = oneSector({0, 0, 1, 2}, fill(512, 0), kRate250);
    marked.comment = std::string("a\x1A", 2);
    const struct {
        const char* name;
        VirtualDisk disk;
    } cases[] = {
        {"1 Mbit/s rate", oneSector({0, 0, 1, 2}, fill(512, 0), 3)},
        {"256 sectors", crowded},
        {"data shorter than its size code", oneSector({0, 0, 1, 2}, fill(100, 0), kRate250)},
        {"size code 10 without data", oneSector({0, 0, 1, 10}, {}, kRate250)},
        {"comment holding 0x1A", marked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(writeImd(c.disk, when()));
    }
}

TEST(ImdWrite, ReadsBackToTheSameSectors) {
    std::string error;
    const auto disk = readImd(fixture(), error);
    ASSERT_TRUE(disk) << error;
    const auto file = writeImd(*disk, when());
    ASSERT_TRUE(file);
    const auto back = readImd(*file, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->comment, disk->comment);
    for (int c = 0; c < kMaxCylinders; ++c)
        for (int h = 0; h < 2; ++h) {
            SCOPED_TRACE("cylinder " + std::to_string(c) + " head " + std::to_string(h));
            const auto& want = disk->tracks[c][h];
            const auto& got = back->tracks[c][h];
            ASSERT_EQ(got.sectors.size(), want.sectors.size());
            for (std::size_t k = 0; k < want.sectors.size(); ++k) {
                EXPECT_EQ(got.sectors[k].id, want.sectors[k].id);
                EXPECT_EQ(got.sectors[k].data, want.sectors[k].data);
            }
        }
}

TEST(ImdRecognise, AndReadRefusals) {
    const Bytes one = {5, 0, 0, 1, 0, 1};  // cylinder 0 head 0, one 128-byte sector numbered 1
    const struct {
        const char* name;
        Bytes file;
        Verdict verdict;
        std::string error;
    } cases[] = {
        {"empty", {}, Verdict::NotMine, "it does not start with \"IMD \""},
        {"other signature", text("IMG 1.18\r\n\x1A"), Verdict::NotMine, "it does not start with \"IMD \""},
        {"no end mark", text("IMD 1.18: 01/02/2003\r\n"), Verdict::Damaged, "the header has no end mark (0x1A)"},
        {"cut track header", cat({kHeader, {5, 0, 0}}), Verdict::Mine,
         "the file ends inside the track header at byte 32"},
        {"mode 6", cat({kHeader, {6, 0, 0, 1, 0, 1, 0}}), Verdict::Mine, "cylinder 0 side 0: mode 6 is not one of 0..5"},
        {"cylinder 90", cat({kHeader, {5, 90, 0, 1, 0, 1, 0}}), Verdict::Mine,
         "it tells cylinder 90, beyond the 86 a drive reaches"},
        {"head 2", cat({kHeader, {5, 4, 2, 1, 0, 1, 0}}), Verdict::Mine, "cylinder 4: head 2 is neither 0 nor 1"},
        {"size code 7", cat({kHeader, {5, 0, 1, 1, 7, 1, 0}}), Verdict::Mine,
         "cylinder 0 side 1: size code 7 is not one of 0..6 or 0xFF"},
        {"cut maps", cat({kHeader, {5, 2, 0x80, 3, 0, 1, 2, 3, 2, 2}}), Verdict::Mine,
         "the file ends inside cylinder 2 side 0's sector maps"},
        {"size 0 in the table", cat({kHeader, {5, 0, 0, 1, 0xFF, 4, 0, 0, 0}}), Verdict::Mine,
         "cylinder 0 side 0: sector 4 has size 0"},
        {"more than a track holds",  // nine compressed sectors of 8192 bytes
         cat({kHeader, {5, 0, 0, 9, 6, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0}}),
         Verdict::Mine,
         "cylinder 0 side 0: its sectors hold 73728 bytes, more than a track holds"},
        {"record kind 9", cat({kHeader, one, {9}}), Verdict::Mine,
         "cylinder 0 side 0: sector 1 has data record kind 9, not one of 0..8"},
        {"cut sector data", cat({kHeader, one, {1}, fill(100, 0)}), Verdict::Mine,
         "the file ends inside cylinder 0 side 0's sector 1"},
        {"missing record", cat({kHeader, {5, 0, 0, 2, 0, 1, 2, 2, 0}}), Verdict::Mine,
         "the file ends inside cylinder 0 side 0's sector 2"},
        {"repeated track", cat({kHeader, one, {2, 0}, one, {2, 0}}), Verdict::Mine, "cylinder 0 side 0 appears twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Recognition r = imdRecognise(c.file);
        EXPECT_EQ(r.verdict, c.verdict);
        if (c.verdict == Verdict::Damaged) {
            EXPECT_EQ(r.damage, c.error);
        }
        std::string error;
        EXPECT_FALSE(readImd(c.file, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace df
