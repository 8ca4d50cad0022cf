// The MSA track coder, header and record walk, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/msa.h"
#include "support/fakes.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::randomBytes;
using test::TempDir;

Bytes filled(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

// A 9-sector track that starts with `head` and is filled with a cycle of
// 0x01 0x02 after it (no run of 5, nothing compressible).
Bytes trackStartingWith(const Bytes& head) {
    Bytes t(9 * 512);
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(1 + (i & 1));
    std::copy(head.begin(), head.end(), t.begin());
    return t;
}

TEST(MsaEncode, ExactRecords) {
    struct Case {
        const char* name;
        Bytes track;
        Bytes record;  // expected whole record, or its first bytes when `prefixOnly`
        bool prefixOnly;
    };
    Bytes mixedFour = filled(9 * 512, 0);
    std::fill_n(mixedFour.begin(), 4, 0x33);  // 4 x 0x33 then 4604 x 0
    Bytes mixedFive = filled(9 * 512, 0);
    std::fill_n(mixedFive.begin(), 5, 0x33);
    Bytes loneE5 = filled(9 * 512, 0);
    loneE5[0] = 0xE5;
    const std::vector<Case> cases = {
        {"zero track", filled(4608, 0), {0x00, 0x04, 0xE5, 0x00, 0x12, 0x00}, false},
        {"E5 track", filled(4608, 0xE5), {0x00, 0x04, 0xE5, 0xE5, 0x12, 0x00}, false},
        {"four literal", mixedFour, {0x00, 0x08, 0x33, 0x33, 0x33, 0x33, 0xE5, 0x00, 0x11, 0xFC}, false},
        {"five as run", mixedFive, {0x00, 0x08, 0xE5, 0x33, 0x00, 0x05, 0xE5, 0x00, 0x11, 0xFB}, false},
        {"lone E5", loneE5, {0x00, 0x08, 0xE5, 0xE5, 0x00, 0x01, 0xE5, 0x00, 0x11, 0xFF}, false},
        {"alternating stays raw", trackStartingWith({0xE5, 1, 0xE5}), {0x12, 0x00, 0xE5, 0x01, 0xE5, 0x02},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes rec = msaEncodeTrack(c.track, 9);
        if (c.prefixOnly) {
            ASSERT_EQ(rec.size(), 2u + 4608u);
            EXPECT_EQ(Bytes(rec.begin(), rec.begin() + static_cast<long>(c.record.size())), c.record);
            EXPECT_EQ(Bytes(rec.begin() + 2, rec.end()), c.track);
        } else {
            EXPECT_EQ(rec, c.record);
        }
    }
}

TEST(MsaEncode, RawWhenEncodingIsNotShorter) {
    // Longer: each group E5 01 02 03 codes to 7 bytes.
    Bytes t(4608);
    for (std::size_t i = 0; i < t.size(); i += 4) {
        t[i] = 0xE5;
        t[i + 1] = 0x01;
        t[i + 2] = 0x02;
        t[i + 3] = 0x03;
    }
    Bytes rec = msaEncodeTrack(t, 9);
    ASSERT_EQ(rec.size(), 4610u);
    EXPECT_EQ(rec[0], 0x12);
    EXPECT_EQ(rec[1], 0x00);
    EXPECT_EQ(Bytes(rec.begin() + 2, rec.end()), t);

    // A tie: groups of four equal bytes code to themselves, 512 for 512.
    Bytes tie(512);
    for (std::size_t i = 0; i < tie.size(); ++i) tie[i] = static_cast<std::uint8_t>((i / 4) & 1 ? 7 : 8);
    rec = msaEncodeTrack(tie, 1);
    ASSERT_EQ(rec.size(), 514u);
    EXPECT_EQ(rec[0], 0x02);
    EXPECT_EQ(rec[1], 0x00);
    EXPECT_EQ(Bytes(rec.begin() + 2, rec.end()), tie);

    // One byte shorter than the track: compressed.
    tie[0] = tie[1] = tie[2] = tie[3] = tie[4] = 8;  // 8 x5 then 7 7 7
    tie[5] = tie[6] = tie[7] = 7;
    rec = msaEncodeTrack(tie, 1);
    EXPECT_EQ(rec.size(), 2u + 511u);
    EXPECT_EQ((Bytes{rec[0], rec[1], rec[2], rec[3], rec[4], rec[5], rec[6]}),
              (Bytes{0x01, 0xFF, 0xE5, 0x08, 0x00, 0x05, 0x07}));
}

TEST(MsaEncode, RunsNeverSplitAndSptLimits) {
    // The longest track: 127 sectors of one byte is one run item of 65024.
    EXPECT_EQ(msaEncodeTrack(filled(127 * 512, 7), 127), (Bytes{0x00, 0x04, 0xE5, 0x07, 0xFE, 0x00}));
    EXPECT_EQ(msaRawTrack(filled(127 * 512, 7), 127)[0], 0xFE);
    for (int spt : {0, -1, 128, 300}) {
        SCOPED_TRACE(spt);
        EXPECT_TRUE(msaEncodeTrack(filled(4608, 0), spt).empty());
        EXPECT_TRUE(msaRawTrack(filled(4608, 0), spt).empty());
    }
    // A short track is padded with zeros, a long one cut.
    EXPECT_EQ(msaEncodeTrack(Bytes{}, 1), (Bytes{0x00, 0x04, 0xE5, 0x00, 0x02, 0x00}));
    EXPECT_EQ(msaEncodeTrack(filled(600, 0), 1), (Bytes{0x00, 0x04, 0xE5, 0x00, 0x02, 0x00}));
}

TEST(MsaDecode, ItemsAndOddStreams) {
    struct Case {
        const char* name;
        Bytes stored;
        unsigned length;
        std::size_t limit;
        Bytes expect;
    };
    const std::vector<Case> cases = {
        {"literals", {1, 2, 3}, 3, 65535, {1, 2, 3}},
        {"run", {0xE5, 9, 0x00, 0x03}, 4, 65535, {9, 9, 9}},
        {"count 0 then more", {0xE5, 9, 0, 0, 4, 0xE5, 8, 0, 2}, 9, 65535, {4, 8, 8}},
        {"cut after mark", {5, 0xE5}, 2, 65535, {5}},
        {"cut after value", {5, 0xE5, 7}, 3, 65535, {5}},
        {"cut after count high", {5, 0xE5, 7, 0}, 4, 65535, {5}},
        {"length shorter than stored", {1, 2, 3, 4}, 2, 65535, {1, 2}},
        {"length longer than stored", {1, 2}, 300, 65535, {1, 2}},
        {"limit caps run", {0xE5, 1, 0xFF, 0xFF, 2}, 5, 3, {1, 1, 1}},
        {"limit caps literals", {1, 2, 3, 4}, 4, 2, {1, 2}},
        {"raw by high byte, low byte ignored", {0xE5, 0, 0, 9}, 0x0203, 65535, {0xE5, 0, 0, 9}},
        {"raw capped by limit", {0xE5, 0, 0, 9}, 0x0204, 2, {0xE5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(msaDecodeTrack(c.stored, c.length, 1, c.limit), c.expect);
    }
}

TEST(MsaDecode, HugeRunsStayWithinLimit) {
    // 16383 items of count 0xFFFF would be a gigabyte; the default cap holds.
    Bytes stream;
    for (int i = 0; i < 16383; ++i) stream.insert(stream.end(), {0xE5, 0xAA, 0xFF, 0xFF});
    const Bytes out = msaDecodeTrack(stream, static_cast<unsigned>(stream.size() & 0xFFFF), 9);
    EXPECT_EQ(out.size(), 65535u);
    EXPECT_EQ(out, filled(65535, 0xAA));
}

TEST(MsaDecode, RawTest) {
    EXPECT_TRUE(msaIsRawTrack(0x1200, 9));
    EXPECT_TRUE(msaIsRawTrack(0x12FF, 9));
    EXPECT_FALSE(msaIsRawTrack(0x1100, 9));
    EXPECT_FALSE(msaIsRawTrack(0x0004, 9));
    EXPECT_TRUE(msaIsRawTrack(0x2C00, 22));
    EXPECT_FALSE(msaIsRawTrack(0x0000, 128));  // 256 never fits the high byte
}

TEST(MsaRoundTrip, EncodeDecodeIsIdentity) {
    std::vector<std::pair<std::string, Bytes>> tracks;
    for (std::uint32_t seed = 1; seed <= 6; ++seed) tracks.emplace_back("random " + std::to_string(seed),
                                                                          randomBytes(9 * 512, seed));
    Bytes runs = randomBytes(9 * 512, 77);
    for (std::size_t i = 0; i < runs.size(); ++i)
        if ((i / 300) % 2) runs[i] = static_cast<std::uint8_t>(i / 300);
    tracks.emplace_back("long runs", runs);
    Bytes e5 = randomBytes(9 * 512, 78);
    for (std::size_t i = 0; i < e5.size(); i += 3) e5[i] = 0xE5;
    tracks.emplace_back("many E5", e5);
    Bytes fives(9 * 512);
    for (std::size_t i = 0; i < fives.size(); ++i) fives[i] = static_cast<std::uint8_t>(i / 5);
    tracks.emplace_back("runs of exactly five", fives);
    Bytes fours(9 * 512);
    for (std::size_t i = 0; i < fours.size(); ++i) fours[i] = static_cast<std::uint8_t>(i / 4);
    tracks.emplace_back("runs of exactly four", fours);
    tracks.emplace_back("E5 at the end", [] {
        Bytes t(9 * 512, 0);
        t.back() = 0xE5;
        return t;
    }());
    for (int spt : {1, 9, 10, 11, 18, 22}) {
        Bytes big = randomBytes(static_cast<std::size_t>(spt) * 512, 1000u + static_cast<unsigned>(spt));
        std::fill_n(big.begin(), big.size() / 2, 0);
        tracks.emplace_back("half zero spt " + std::to_string(spt), big);
    }
    for (const auto& [name, t] : tracks) {
        SCOPED_TRACE(name);
        const int spt = static_cast<int>(t.size() / 512);
        const Bytes rec = msaEncodeTrack(t, spt);
        ASSERT_GE(rec.size(), 2u);
        const unsigned len = static_cast<unsigned>(rec[0] << 8 | rec[1]);
        ASSERT_EQ(rec.size(), 2u + (msaIsRawTrack(len, spt) ? t.size() : len));
        if (!msaIsRawTrack(len, spt)) {
            EXPECT_LT(len, t.size());
        }
        EXPECT_EQ(msaDecodeTrack(std::span(rec).subspan(2), len, spt), t);
    }
}

TEST(MsaHeader, BytesAndParse) {
    EXPECT_EQ(msaHeaderBytes({9, 80, 2}),
              (std::array<std::uint8_t, 10>{0x0E, 0x0F, 0x00, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4F}));
    EXPECT_EQ(msaHeaderBytes({18, 256, 1}),
              (std::array<std::uint8_t, 10>{0x0E, 0x0F, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}));
    // Only bytes 3, 5 and 9 count: identifier, high bytes and first track are ignored.
    const Bytes odd = {0xAA, 0xBB, 0x77, 0x0A, 0x66, 0x01, 0x00, 0x05, 0x55, 0x51};
    EXPECT_EQ(msaParseHeader(odd), (Geometry{10, 82, 2}));
    EXPECT_EQ(msaParseHeader(Bytes{0, 0, 0, 9}), (Geometry{9, 1, 1}));  // short: missing bytes read 0
}

TEST(MsaFile, HeaderAndRecords) {
    TempDir dir;
    const std::string path = dir.file("a.msa");
    // A header whose first-track word says 5, then three records of 1-sector tracks.
    const Bytes t0 = filled(512, 0), t1 = randomBytes(512, 3), t2 = filled(512, 0xE5);
    Bytes file = {0x0E, 0x0F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x02};
    for (const Bytes* t : {&t0, &t1, &t2}) {
        const Bytes r = msaEncodeTrack(*t, 1);
        file.insert(file.end(), r.begin(), r.end());
    }
    test::writeFile(path, file);

    const std::optional<Bytes> read = msaReadFile(path);
    ASSERT_TRUE(read);
    ASSERT_EQ(*read, file);
    EXPECT_EQ(msaParseHeader(*read), (Geometry{1, 3, 1}));
    // Record 0 right after the header whatever the first-track word says.
    const std::vector<MsaRecord> recs = msaRecords(*read);
    ASSERT_EQ(recs.size(), 3u);  // nothing past the last record
    EXPECT_EQ(recs[0].pos, 10u);
    EXPECT_EQ(recs[1].pos, 16u);
    EXPECT_EQ(recs[2].pos, 16u + 514);
    EXPECT_EQ(recs[1].length, 0x0200u);
    EXPECT_EQ(Bytes(recs[1].stored.begin(), recs[1].stored.end()), t1);
    EXPECT_EQ(msaRecords(*read, 2).size(), 2u);
    EXPECT_TRUE(msaRecords(*read, 0).empty());

    Bytes track(512, 0x99);
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        msaUnpackRecord(recs[n], 1, track);
        EXPECT_EQ(track, (n == 0 ? t0 : n == 1 ? t1 : t2));
    }
    EXPECT_FALSE(msaReadFile(dir.file("missing.msa")));
}

TEST(MsaFile, UnpackFitsOddRecords) {
    // Records that decode short, long, or are cut by the end of the file:
    // the buffer gets what fits and zeros after it.
    Bytes file = {0x0E, 0x0F, 0, 1, 0, 0, 0, 0, 0, 3};
    file.insert(file.end(), {0x00, 0x04, 0xE5, 0x11, 0x00, 0x0A});  // 10 bytes
    file.insert(file.end(), {0x00, 0x04, 0xE5, 0x22, 0x03, 0x00});  // 768 bytes
    file.insert(file.end(), {0x02, 0x00, 0x33, 0x33});              // raw, cut after 2 bytes
    // The header says 4 tracks; the file holds 3.
    const std::vector<MsaRecord> recs = msaRecords(file);
    ASSERT_EQ(recs.size(), 3u);
    Bytes track(512, 0x99);
    msaUnpackRecord(recs[0], 1, track);
    Bytes want(512, 0);
    std::fill_n(want.begin(), 10, 0x11);
    EXPECT_EQ(track, want);
    msaUnpackRecord(recs[1], 1, track);
    EXPECT_EQ(track, filled(512, 0x22));
    EXPECT_EQ(recs[2].length, 0x0200u);
    EXPECT_EQ(recs[2].stored.size(), 2u);
    msaUnpackRecord(recs[2], 1, track);
    want.assign(512, 0);
    want[0] = want[1] = 0x33;
    EXPECT_EQ(track, want);

    // Half a length word after the header: no record at all.
    EXPECT_TRUE(msaRecords(Bytes{0x0E, 0x0F, 0, 1, 0, 0, 0, 0, 0, 0, 0x00}).empty());
    EXPECT_TRUE(msaRecords(Bytes{0x0E, 0x0F, 0}).empty());
}

TEST(MsaFile, HeaderVector) {
    EXPECT_EQ(msaHeaderVector({11, 83, 2}), (Bytes{0x0E, 0x0F, 0x00, 0x0B, 0x00, 0x01, 0x00, 0x00, 0x00, 0x52}));
}

}  // namespace
}  // namespace df
