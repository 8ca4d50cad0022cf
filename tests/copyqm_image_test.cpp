// CopyQM files built here field by field from the published layout: runs of
// both kinds, the comment, sector numbering, padding and damage.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "images/copyqm.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
void putLe16(Bytes& b, std::size_t at, unsigned w) {
    b[at] = static_cast<std::uint8_t>(w);
    b[at + 1] = static_cast<std::uint8_t>(w >> 8);
}

struct Fields {
    unsigned sectorSize = 512, spt = 9, heads = 2;
    std::uint8_t density = 0, imageCyls = 1, diskCyls = 1, firstLess1 = 0;
    std::string comment = "";
};

// The 133-byte header: "CQ" 0x14, sector size at 3, sectors per track at
// 16, heads at 18, density at 89, cylinders in the image at 90 and of the
// disk at 91, comment length at 111, first sector - 1 at 113, and at 132
// the byte that makes all 133 sum to 0; then the comment.
Bytes header(const Fields& f) {
    Bytes h(133, 0);
    h[0] = 'C', h[1] = 'Q', h[2] = 0x14;
    putLe16(h, 3, f.sectorSize);
    putLe16(h, 16, f.spt);
    putLe16(h, 18, f.heads);
    h[89] = f.density, h[90] = f.imageCyls, h[91] = f.diskCyls;
    putLe16(h, 111, static_cast<unsigned>(f.comment.size()));
    h[113] = f.firstLess1;
    unsigned sum = 0;
    for (std::uint8_t b : h) sum += b;
    h[132] = static_cast<std::uint8_t>(256 - sum % 256);
    return h + text(f.comment);
}
// A literal run: positive length word, the bytes.
Bytes literal(const Bytes& b) {
    Bytes r{0, 0};
    putLe16(r, 0, static_cast<unsigned>(b.size()));
    return r + b;
}
// A repeated byte: the negative count as a 16-bit word, the byte.
Bytes repeated(int n, std::uint8_t v) {
    Bytes r{0, 0, v};
    putLe16(r, 0, static_cast<unsigned>(65536 - n));
    return r;
}

TEST(CopyQmImage, UnpacksRunsIntoNumberedSectors) {
    Bytes first(300);
    for (int i = 0; i < 300; ++i) first[i] = static_cast<std::uint8_t>(i * 7);
    // 1 cylinder, 2 heads, 2 sectors of 256 bytes from number 0x41: 1024 bytes.
    const Fields f{256, 2, 2, 1, 1, 3, 0x40, "made by hand\r\nline 2"};
    const Bytes file = header(f) + literal(first) + repeated(500, 0xE5) + literal({1, 2, 3});
    EXPECT_EQ(cqmRecognise(file).verdict, Verdict::Mine);
    std::string error;
    const auto disk = readCqm(file, error);
    ASSERT_TRUE(disk) << error;
    EXPECT_EQ(disk->cyls, 3);
    EXPECT_EQ(disk->sides, 2);
    EXPECT_EQ(disk->comment, "made by hand\r\nline 2");
    // Unpacked: 300 literal bytes, 500 x 0xE5, 1 2 3, then zeros to 1024.
    Bytes raw = first + Bytes(500, 0xE5) + Bytes{1, 2, 3};
    raw.resize(1024, 0);
    for (int c = 0; c < 3; ++c)
        for (int h = 0; h < 2; ++h) {
            const VirtualTrack& t = disk->track(c, h);
            EXPECT_EQ(t.rate, kRate500);
            ASSERT_EQ(t.sectors.size(), 2u);
            for (int k = 0; k < 2; ++k) {
                EXPECT_EQ(t.sectors[k].id, (IdHeader{std::uint8_t(c), std::uint8_t(h), std::uint8_t(0x41 + k), 1}));
                // Cylinders past the image's one are formatted and read as zeros.
                const std::size_t at = static_cast<std::size_t>((h * 2 + k) * 256);
                const Bytes want = c == 0 ? Bytes(raw.begin() + at, raw.begin() + at + 256) : Bytes(256, 0);
                EXPECT_TRUE(t.sectors[k].data == want) << c << " " << h << " " << k;
            }
        }
}

TEST(CopyQmImage, StopsAtTheImageEnd) {
    // 1 cylinder, 1 head, 1 sector of 128: the run of 300 is cut to 128.
    const Bytes file = header({128, 1, 1, 0, 1, 1, 0, ""}) + repeated(300, 0x11);
    std::string error;
    const auto disk = readCqm(file, error);
    ASSERT_TRUE(disk) << error;
    EXPECT_EQ(disk->track(0, 0).rate, kRate250);
    ASSERT_EQ(disk->track(0, 0).sectors.size(), 1u);
    EXPECT_EQ(disk->track(0, 0).sectors[0].id, (IdHeader{0, 0, 1, 0}));
    EXPECT_TRUE(disk->track(0, 0).sectors[0].data == Bytes(128, 0x11));
    EXPECT_TRUE(disk->track(0, 1).sectors.empty());
}

struct DamageCase {
    const char* name;
    Bytes file;
    Verdict verdict;
    std::string error;
};

std::vector<DamageCase> damageCases() {
    Bytes badSum = header({});
    badSum[40] ^= 1;
    const Bytes good = header({});
    Bytes cutComment = header({.comment = "abcdef"});
    cutComment.resize(cutComment.size() - 2);
    return {
        {"no magic", text("CQ") + Bytes(200, 0), Verdict::NotMine, "it does not start with \"CQ\" 0x14"},
        {"cut header", Bytes(good.begin(), good.begin() + 100), Verdict::Damaged, "the file ends inside its header"},
        {"check sum", badSum, Verdict::Damaged, "its header bytes do not sum to zero"},
        {"sector size", header({.sectorSize = 500}), Verdict::Mine, "it tells sectors of 500 bytes"},
        {"no sectors", header({.spt = 0}), Verdict::Mine, "it tells 0 sectors a track"},
        {"3 sides", header({.heads = 3}), Verdict::Mine, "it tells 3 sides"},
        {"90 tracks", header({.diskCyls = 90}), Verdict::Mine, "it tells 90 tracks, more than the 86 a drive reaches"},
        {"huge track", header({.sectorSize = 8192, .spt = 9}), Verdict::Mine,
         "it tells 9 sectors of 8192 bytes a track, more than a track holds"},
        {"cut comment", cutComment, Verdict::Mine, "the file ends inside the comment"},
        {"cut length", good + Bytes{5}, Verdict::Mine, "the file ends inside a run length"},
        {"cut literal", good + Bytes{10, 0, 1, 2, 3}, Verdict::Mine, "the file ends inside a run of 10 bytes"},
        {"cut repeat", good + Bytes{0xF6, 0xFF}, Verdict::Mine, "the file ends inside a run of 10 bytes"},
    };
}

TEST(CopyQmImage, NamesEveryDamage) {
    for (const DamageCase& c : damageCases()) {
        SCOPED_TRACE(c.name);
        const Recognition r = cqmRecognise(c.file);
        EXPECT_EQ(r.verdict, c.verdict);
        if (c.verdict == Verdict::Damaged) {
            EXPECT_EQ(r.damage, c.error);
        }
        std::string error;
        EXPECT_FALSE(readCqm(c.file, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace df
