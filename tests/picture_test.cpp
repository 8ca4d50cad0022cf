// PCS and PCH pictures to BMP: fixtures made by the test encoder from known
// screens and palettes, checked against the BMP worked out from the colour
// indexes and words put in; control bytes, stream order, damaged input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileformats/atari_picture.h"
#include "support/picture_fixture.h"

namespace df {
namespace {

using test::PicBytes;
using test::PictureModel;

PicBytes cat(std::initializer_list<PicBytes> parts) {
    PicBytes out;
    for (const PicBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

PicBytes part(const PictureWorkArea& a, std::size_t at, std::size_t n) {
    return PicBytes(a.bytes.begin() + at, a.bytes.begin() + at + n);
}

// The work area of a PCS file with flags 0x03 and the given stream bytes.
PictureWorkArea pcsArea(const PicBytes& streams) {
    return loadPictureWorkArea(cat({test::pictureHeader(0x03), streams}), PictureKind::Pcs);
}

// `n` bytes, `prefix` first and zeros after it.
PicBytes padded(PicBytes prefix, std::size_t n) {
    prefix.resize(n, 0);
    return prefix;
}

PicBytes words(std::initializer_list<std::uint16_t> ws) { return test::wordsBigEndian(ws); }

const PicBytes kEmptyStream = {0x00, 0x00};

TEST(Picture, FixturesGiveTheBmpOfTheirScreensAndPalettes) {
    const PicBytes header(test::kBmpHeader, test::kBmpHeader + 54);
    for (std::uint8_t flags : {0x00, 0x01, 0x02, 0x03, 0xFC, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(flags));
        PictureModel m = test::mixedPicture(17 + flags);
        m.flags = flags;
        const PicBytes want = test::expectedBmp(m);
        test::ControlUse use;
        const PicBytes pcs = test::pcsFile(m, use);
        // The fixture holds every kind of control byte.
        EXPECT_GT(use.literalShort, 0);
        EXPECT_GT(use.repeatLong, 0);
        EXPECT_GT(use.literalLong, 0);
        EXPECT_GT(use.repeatShort, 0);
        const PicBytes pch = test::pchFile(m);
        ASSERT_EQ(pch.size(), 102470u);
        for (auto [kind, file] : {std::pair{PictureKind::Pcs, pcs}, std::pair{PictureKind::Pch, pch}}) {
            const PicBytes bmp = pictureToBmp(file, kind);
            ASSERT_EQ(bmp.size(), 192054u);
            EXPECT_EQ(PicBytes(bmp.begin(), bmp.begin() + 54), header);
            // Line 0 of both screens is drawn in colour; the top row stays black.
            EXPECT_EQ(PicBytes(bmp.begin() + 54 + 199 * 960, bmp.end()), PicBytes(960, 0));
            EXPECT_TRUE(bmp == want) << (kind == PictureKind::Pcs ? "PCS" : "PCH");
        }
    }
}

TEST(Picture, ScreensAndPalettesLandInTheWorkArea) {
    const PictureModel m = test::mixedPicture(5);
    const test::StoredPicture s = test::storedOf(m);
    for (auto kind : {PictureKind::Pcs, PictureKind::Pch}) {
        const PicBytes file = kind == PictureKind::Pcs ? test::pcsFile(m) : test::pchFile(m);
        const PictureWorkArea a = loadPictureWorkArea(file, kind);
        EXPECT_EQ(part(a, 0, 6), test::pictureHeader(0x03));
        EXPECT_TRUE(part(a, 6, 32000) == s.screenA);
        EXPECT_TRUE(part(a, 32006, 19232) == s.paletteA);
        EXPECT_TRUE(part(a, 51238, 32000) == s.screenB);
        EXPECT_TRUE(part(a, 83238, 19232) == s.paletteB);
    }
}

TEST(Picture, HeaderIsExact) {
    const PicBytes want = {
        0x42, 0x4D, 0x36, 0xEE, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,
        0x40, 0x01, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEE,
        0x02, 0x00, 0x20, 0x4E, 0x00, 0x00, 0x20, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    ASSERT_EQ(PicBytes(test::kBmpHeader, test::kBmpHeader + 54), want);
    // Any input, even none, gives the header and black pixels.
    for (const PicBytes& file : {PicBytes{}, PicBytes{1, 2, 3}, test::pictureHeader(0x00), test::pictureHeader(0x03)})
        for (auto kind : {PictureKind::Pcs, PictureKind::Pch}) {
            SCOPED_TRACE(file.size());
            EXPECT_EQ(pictureToBmp(file, kind), padded(want, 192054));
        }
}

// Colour index 0, 1, 14 and 15 on their own lines of screen A; every colour
// word of palettes A differs from the 63 around it, screen B and palettes B
// are black, so each pixel tells which palette it took.
TEST(Picture, PaletteChoiceAtTheEdges) {
    PictureModel m;
    for (int y = 1; y < 200; ++y) m.indexA[y].fill(static_cast<std::uint8_t>((y - 1) % 16));
    for (std::size_t i = 0; i < m.paletteA.size(); ++i)
        m.paletteA[i] = static_cast<std::uint16_t>((i * 5 + 7) & 0x0FFF);
    struct Case {
        int c, x, palette;
    };
    const Case cases[] = {
        {0, 0, 0},    {0, 1, 1},    {0, 76, 1},   {0, 77, 2},   {0, 176, 2},  {0, 177, 3},  {0, 319, 3},
        {1, 0, 0},    {1, 4, 0},    {1, 5, 1},    {1, 80, 1},   {1, 81, 2},   {1, 180, 2},  {1, 181, 3},
        {1, 319, 3},  {14, 0, 0},   {14, 56, 0},  {14, 57, 1},  {14, 148, 1}, {14, 149, 2}, {14, 176, 2},
        {14, 319, 2}, {15, 0, 0},   {15, 60, 0},  {15, 61, 1},  {15, 152, 1}, {15, 153, 2}, {15, 177, 2},
        {15, 319, 2},
    };
    for (auto kind : {PictureKind::Pcs, PictureKind::Pch}) {
        const PicBytes bmp = pictureToBmp(kind == PictureKind::Pcs ? test::pcsFile(m) : test::pchFile(m), kind);
        for (const Case& t : cases)
            // Line 1 + c, and line 193 + c near the bottom (palette 3 of line
            // 199 is the one after the last line's block).
            for (int y : {1 + t.c, 193 + t.c}) {
                if (y > 199) continue;
                SCOPED_TRACE("c " + std::to_string(t.c) + " x " + std::to_string(t.x) + " y " + std::to_string(y));
                const auto want = test::bgrOf(m.paletteA[(y - 1) * 48 + 16 * t.palette + t.c]);
                const std::uint8_t* p = &bmp[54 + (199 - y) * 960 + 3 * t.x];
                EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), want);
            }
    }
}

// Every pixel of both screens one colour index, every colour word of a
// screen's palettes the same.
TEST(Picture, ColourSums) {
    struct Case {
        std::uint16_t wordA, wordB;
        std::uint8_t blue, green, red;
    };
    const Case cases[] = {
        {0x0FFF, 0x0FFF, 240, 240, 240}, {0x0888, 0x0888, 16, 16, 16}, {0x0F00, 0x0000, 0, 0, 120},
        {0x0000, 0x0F00, 0, 0, 120},     {0xF000, 0xF000, 0, 0, 0},    {0x0123, 0x0000, 48, 32, 16},
        {0x0808, 0x0080, 8, 8, 8},       {0x0777, 0x0999, 136, 136, 136},
    };
    for (const Case& t : cases)
        for (std::uint8_t flags : {0x00, 0x03})
            for (auto kind : {PictureKind::Pcs, PictureKind::Pch}) {
                SCOPED_TRACE(std::to_string(t.wordA) + " " + std::to_string(t.wordB) + " flags " +
                             std::to_string(flags));
                PictureModel m;
                m.flags = flags;
                for (int y = 0; y < 200; ++y) m.indexA[y].fill(9), m.indexB[y].fill(4);
                std::fill(m.paletteA.begin(), m.paletteA.end(), t.wordA);
                std::fill(m.paletteB.begin(), m.paletteB.end(), t.wordB);
                const PicBytes bmp = pictureToBmp(kind == PictureKind::Pcs ? test::pcsFile(m) : test::pchFile(m), kind);
                PicBytes pixels;
                for (int i = 0; i < 199 * 320; ++i) pixels.insert(pixels.end(), {t.blue, t.green, t.red});
                pixels.resize(192000, 0);
                EXPECT_TRUE(PicBytes(bmp.begin() + 54, bmp.end()) == pixels);
            }
}

// The same stored bytes read with each flag byte: screen A all index 15;
// screen B stored as all index 15; palettes A: index 15 red 1, index 0 red 8
// (level 8); palettes B stored: index 15 blue 1, index 0 green 1.
TEST(Picture, FlagBytes) {
    struct Case {
        std::uint8_t flags;
        std::uint8_t blue, green, red;
    };
    const Case cases[] = {
        {0x03, 16, 0, 16},  // B as stored: index 15, blue
        {0x02, 0, 16, 16},  // screen B XOR-ed: index 0, green
        {0x01, 16, 0, 32},  // palettes B XOR-ed: index 15 red and blue
        {0x00, 0, 16, 24},  // both: index 0, green plus red level 8
        {0xFF, 16, 0, 16},
        {0xFC, 0, 16, 24},
    };
    PicBytes palA, palB;
    for (int i = 0; i < 9616; ++i) {
        const int c = i % 16;
        const PicBytes a = words({static_cast<std::uint16_t>(c == 15 ? 0x0100 : c == 0 ? 0x0800 : 0)});
        const PicBytes b = words({static_cast<std::uint16_t>(c == 15 ? 0x0001 : c == 0 ? 0x0010 : 0)});
        palA.insert(palA.end(), a.begin(), a.end());
        palB.insert(palB.end(), b.begin(), b.end());
    }
    for (const Case& t : cases) {
        SCOPED_TRACE(static_cast<int>(t.flags));
        const PicBytes pch =
            cat({test::pictureHeader(t.flags), PicBytes(32000, 0xFF), palA, PicBytes(32000, 0xFF), palB});
        // The same as PCS: repeats of 0xFF for the screens, literals for the palettes.
        test::ControlUse use;
        const PicBytes pcs = cat({test::pictureHeader(t.flags),
                                  test::encodeStream(std::vector<std::uint16_t>(32000, 0xFF), 1, use),
                                  test::encodeStream(test::paletteStreamUnits(palA), 2, use),
                                  test::encodeStream(std::vector<std::uint16_t>(32000, 0xFF), 1, use),
                                  test::encodeStream(test::paletteStreamUnits(palB), 2, use)});
        for (auto [kind, file] : {std::pair{PictureKind::Pch, pch}, std::pair{PictureKind::Pcs, pcs}}) {
            const PicBytes bmp = pictureToBmp(file, kind);
            for (auto [x, y] :
                 {std::pair{0, 1}, std::pair{319, 1}, std::pair{100, 100}, std::pair{180, 199}, std::pair{319, 199}}) {
                const std::uint8_t* p = &bmp[54 + (199 - y) * 960 + 3 * x];
                EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{t.blue, t.green, t.red}))
                    << x << "," << y;
            }
        }
    }
}

// Palette streams (word units) after an empty screen stream.
TEST(Picture, ControlBytes) {
    struct Case {
        const char* name;
        PicBytes stream;
        PicBytes palettesA;  // the rest zero
    };
    PicBytes literal128 = {0x00, 0x01, 0x80}, want128;
    for (int i = 0; i < 128; ++i) {
        const PicBytes w = words({static_cast<std::uint16_t>(0x0100 + i)});
        literal128.insert(literal128.end(), w.begin(), w.end());
        want128.insert(want128.end(), w.begin(), w.end());
    }
    PicBytes want127;
    for (int i = 0; i < 127; ++i) want127.insert(want127.end(), {0x00, 0x01});
    const Case cases[] = {
        {"-3: three words", {0x00, 0x01, 0xFD, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33}, words({0x1111, 0x2222, 0x3333})},
        {"-128: 128 words", literal128, want128},
        {"0: a word n times",
         {0x00, 0x01, 0x00, 0x00, 0x05, 0xAB, 0xCD},
         words({0xABCD, 0xABCD, 0xABCD, 0xABCD, 0xABCD})},
        {"0 with n = 0 still takes its word",
         {0x00, 0x02, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0x02, 0x12, 0x34},
         words({0x1234, 0x1234})},
        {"1: n words", {0x00, 0x01, 0x01, 0x00, 0x02, 0x11, 0x11, 0x22, 0x22}, words({0x1111, 0x2222})},
        {"2: a word twice", {0x00, 0x01, 0x02, 0x0A, 0x0B}, words({0x0A0B, 0x0A0B})},
        {"127: a word 127 times", {0x00, 0x01, 0x7F, 0x00, 0x01}, want127},
        {"one after the other",
         {0x00, 0x03, 0xFE, 0x00, 0x01, 0x00, 0x02, 0x03, 0x00, 0x03, 0x01, 0x00, 0x01, 0x00, 0x04},
         words({1, 2, 3, 3, 3, 4})},
        {"no control bytes", {0x00, 0x00}, {}},
        // Input that ends early ends the stream; whole words only.
        {"ends inside a literal", {0x00, 0x01, 0xFC, 0x11, 0x11, 0x22, 0x22}, words({0x1111, 0x2222})},
        {"ends inside a word", {0x00, 0x01, 0xFE, 0x11, 0x11, 0x22}, words({0x1111})},
        {"ends inside a 1 literal", {0x00, 0x01, 0x01, 0x00, 0x09, 0x11, 0x11}, words({0x1111})},
        {"ends before a repeated word", {0x00, 0x01, 0x05}, {}},
        {"ends inside a repeated word", {0x00, 0x01, 0x05, 0x12}, {}},
        {"ends inside a count", {0x00, 0x01, 0x00, 0x00}, {}},
        {"ends inside the control count", {0x00}, {}},
        {"more controls counted than there are", {0x00, 0x05, 0x02, 0x12, 0x34}, words({0x1234, 0x1234})},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const PictureWorkArea a = pcsArea(cat({kEmptyStream, t.stream}));
        EXPECT_EQ(part(a, 0, 6), test::pictureHeader(0x03));
        EXPECT_EQ(part(a, 6, 32000), PicBytes(32000, 0));
        EXPECT_EQ(part(a, 32006, 19232), padded(t.palettesA, 19232));
        EXPECT_EQ(part(a, 51238, 51232), PicBytes(51232, 0));
    }
}

// Screen streams (byte units): the k-th byte's place on the screen.
TEST(Picture, ScreenStreamOrder) {
    // All four kinds of control byte with byte units: 1 2 3 3 3 4 4 4 5 6.
    {
        const PictureWorkArea a =
            pcsArea({0x00, 0x04, 0xFE, 0x01, 0x02, 0x03, 0x03, 0x00, 0x00, 0x03, 0x04, 0x01, 0x00, 0x02, 0x05, 0x06});
        PicBytes want(32000, 0);
        for (auto [at, v] :
             {std::pair{0, 1}, {1, 2}, {8, 3}, {9, 3}, {16, 3}, {17, 4}, {24, 4}, {25, 4}, {32, 5}, {33, 6}})
            want[at] = static_cast<std::uint8_t>(v);
        EXPECT_EQ(part(a, 6, 32000), want);
    }
    // 32000 literal bytes, zero but for a few marked ones.
    struct Mark {
        int k, offset;
    };
    const Mark marks[] = {{0, 0},        {1, 1},    {2, 8},        {3, 9},         {39, 153},  {40, 160},
                          {7999, 31993}, {8000, 2}, {8001, 3},     {8040, 162},    {16000, 4}, {24000, 6},
                          {24001, 7},    {31960, 31846}, {31999, 31999}};
    PicBytes stream = {0x00, 0x01, 0x01, 0x7D, 0x00};
    PicBytes data(32000, 0), want(32000, 0);
    for (std::size_t i = 0; i < std::size(marks); ++i) {
        data[marks[i].k] = static_cast<std::uint8_t>(i + 1);
        want[marks[i].offset] = static_cast<std::uint8_t>(i + 1);
    }
    stream.insert(stream.end(), data.begin(), data.end());
    EXPECT_EQ(part(pcsArea(stream), 6, 32000), want);
}

// Units past the end of their area are dropped; the next stream starts
// after the last control's data all the same.
TEST(Picture, OversizedStreamsAreBounded) {
    struct Case {
        const char* name;
        PicBytes streams;
        PicBytes screenA, palettesA, screenB, palettesB;  // each padded with zeros
    };
    PicBytes literal32010 = {0x00, 0x01, 0x01, 0x7D, 0x0A};
    for (int k = 0; k < 32010; ++k) literal32010.push_back(static_cast<std::uint8_t>(k < 32000 ? 0x5A : 0xEE));
    const Case cases[] = {
        {"a screen stream of 40000 bytes and 5 more",
         cat({{0x00, 0x02, 0x00, 0x9C, 0x40, 0xAB, 0x05, 0xCD},
              {0x00, 0x01, 0x03, 0x12, 0x34},
              {0x00, 0x01, 0x02, 0x77},
              {0x00, 0x01, 0xFF, 0x0F, 0x0F}}),
         PicBytes(32000, 0xAB), words({0x1234, 0x1234, 0x1234}), {0x77, 0x77}, words({0x0F0F})},
        {"a screen stream of exactly 32000 bytes",
         cat({{0x00, 0x01, 0x00, 0x7D, 0x00, 0x11}, {0x00, 0x01, 0x02, 0x00, 0x05}}),
         PicBytes(32000, 0x11), words({5, 5}), {}, {}},
        {"a literal of 32010 bytes", cat({literal32010, {0x00, 0x01, 0x02, 0x00, 0x06}}), PicBytes(32000, 0x5A),
         words({6, 6}), {}, {}},
        {"a palette stream of 65535 words and 1 more",
         cat({kEmptyStream,
              {0x00, 0x02, 0x00, 0xFF, 0xFF, 0x0F, 0x0F, 0xFF, 0x12, 0x34},
              {0x00, 0x01, 0xFF, 0x99},
              {0x00, 0x01, 0x02, 0x00, 0x0F}}),
         {}, test::wordsBigEndian(std::vector<std::uint16_t>(9616, 0x0F0F)), {0x99}, words({0x000F, 0x000F})},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const PictureWorkArea a = pcsArea(t.streams);
        EXPECT_EQ(part(a, 6, 32000), padded(t.screenA, 32000));
        EXPECT_EQ(part(a, 32006, 19232), padded(t.palettesA, 19232));
        EXPECT_EQ(part(a, 51238, 32000), padded(t.screenB, 32000));
        EXPECT_EQ(part(a, 83238, 19232), padded(t.palettesB, 19232));
        EXPECT_EQ(pictureToBmp(cat({test::pictureHeader(0x03), t.streams}), PictureKind::Pcs).size(), 192054u);
    }
}

// A PCS file that ends inside a stream: that stream ends there, the ones
// after it are empty.
TEST(Picture, TruncatedPcs) {
    const PictureModel m = test::mixedPicture(9);
    const PicBytes pcs = test::pcsFile(m);
    const test::StoredPicture s = test::storedOf(m);
    test::ControlUse use;
    const std::size_t screenA = 6 + test::encodeStream(test::screenStreamUnits(s.screenA), 1, use).size();
    // Cut right after the screen A stream: screen A whole, everything else zero.
    const PictureWorkArea a = loadPictureWorkArea(PicBytes(pcs.begin(), pcs.begin() + screenA), PictureKind::Pcs);
    EXPECT_TRUE(part(a, 6, 32000) == s.screenA);
    EXPECT_EQ(part(a, 32006, 70464), PicBytes(70464, 0));
    // Cut 1 byte earlier: the last control's data is short, so screen A
    // misses its end; the rest stays zero.
    const PictureWorkArea b = loadPictureWorkArea(PicBytes(pcs.begin(), pcs.begin() + screenA - 1), PictureKind::Pcs);
    const PicBytes cutA = part(b, 6, 32000);
    EXPECT_NE(cutA, s.screenA);
    for (std::size_t i = 0; i < cutA.size(); ++i) ASSERT_TRUE(cutA[i] == s.screenA[i] || cutA[i] == 0) << i;
    EXPECT_EQ(part(b, 32006, 70464), PicBytes(70464, 0));
    // The BMP of the screen-A-only file: screen A with black palettes is black.
    const PicBytes bmp = pictureToBmp(PicBytes(pcs.begin(), pcs.begin() + screenA), PictureKind::Pcs);
    EXPECT_EQ(PicBytes(bmp.begin() + 54, bmp.end()), PicBytes(192000, 0));
}

// A short PCH is read as if zeros followed it; bytes past 102470 are ignored.
TEST(Picture, ShortAndLongPch) {
    PictureModel m = test::mixedPicture(3);
    const PicBytes pch = test::pchFile(m);
    for (std::size_t n : {0u, 5u, 6u, 100u, 40000u, 83238u, 83339u, 102469u}) {
        SCOPED_TRACE(n);
        const PicBytes cut(pch.begin(), pch.begin() + n);
        const PictureWorkArea a = loadPictureWorkArea(cut, PictureKind::Pch);
        EXPECT_TRUE(PicBytes(a.bytes.begin(), a.bytes.end()) == padded(cut, 102470));
    }
    // Cut after screen B: palettes B are black.
    PictureModel noB = m;
    std::fill(noB.paletteB.begin(), noB.paletteB.end(), 0);
    EXPECT_TRUE(pictureToBmp(PicBytes(pch.begin(), pch.begin() + 83238), PictureKind::Pch) == test::expectedBmp(noB));
    // 101 bytes into palettes B: 50 words and the high byte of the 51st.
    PictureModel partB = noB;
    std::copy_n(m.paletteB.begin(), 50, partB.paletteB.begin());
    partB.paletteB[50] = m.paletteB[50] & 0xFF00;
    EXPECT_TRUE(pictureToBmp(PicBytes(pch.begin(), pch.begin() + 83339), PictureKind::Pch) == test::expectedBmp(partB));
    // A longer file: the same picture.
    PicBytes longer = pch;
    longer.insert(longer.end(), 5000, 0xC3);
    EXPECT_TRUE(pictureToBmp(longer, PictureKind::Pch) == test::expectedBmp(m));
}

}  // namespace
}  // namespace df
