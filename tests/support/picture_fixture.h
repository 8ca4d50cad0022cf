// Atari ST PCS / PCH pictures made from known screens and palettes, and the
// BMP they should give, worked out here from the colour indexes and colour
// words put in, with hand-written tables for the palette choice and the
// colour levels.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace df::test {

using PicBytes = std::vector<std::uint8_t>;

// A picture as colour indexes and colour words.
struct PictureModel {
    // Colour index (0-15) of each pixel, [line][x]; line 0 is never shown.
    std::vector<std::array<std::uint8_t, 320>> indexA = std::vector<std::array<std::uint8_t, 320>>(200);
    std::vector<std::array<std::uint8_t, 320>> indexB = std::vector<std::array<std::uint8_t, 320>>(200);
    // 9616 colour words each: 48 a shown line, line 1 first, then 32 more.
    std::vector<std::uint16_t> paletteA = std::vector<std::uint16_t>(9616);
    std::vector<std::uint16_t> paletteB = std::vector<std::uint16_t>(9616);
    std::uint8_t flags = 0x03;
};

// 32000 bytes: per line 20 groups of four big-endian plane words, plane 0
// first; plane p holds bit p of each index, the leftmost pixel in bit 15.
inline PicBytes screenOf(const std::vector<std::array<std::uint8_t, 320>>& index) {
    PicBytes s(32000, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            for (int p = 0; p < 4; ++p)
                if (index[y][x] >> p & 1) {
                    const int word = y * 160 + (x / 16) * 8 + p * 2;
                    const int bit = 15 - x % 16;
                    s[word + (bit < 8 ? 1 : 0)] |= static_cast<std::uint8_t>(1 << (bit % 8));
                }
    return s;
}

inline PicBytes wordsBigEndian(const std::vector<std::uint16_t>& words) {
    PicBytes b;
    for (std::uint16_t w : words)
        b.push_back(static_cast<std::uint8_t>(w >> 8)), b.push_back(static_cast<std::uint8_t>(w));
    return b;
}

// The screens and palettes as stored: B XOR-ed with A where a flag bit is
// clear (screen: all 32000 bytes; palettes: the first 19136 bytes).
struct StoredPicture {
    PicBytes screenA, paletteA, screenB, paletteB;
};
inline StoredPicture storedOf(const PictureModel& m) {
    StoredPicture s{screenOf(m.indexA), wordsBigEndian(m.paletteA), screenOf(m.indexB), wordsBigEndian(m.paletteB)};
    if (!(m.flags & 1))
        for (std::size_t i = 0; i < 32000; ++i) s.screenB[i] ^= s.screenA[i];
    if (!(m.flags & 2))
        for (std::size_t i = 0; i < 19136; ++i) s.paletteB[i] ^= s.paletteA[i];
    return s;
}

// Bytes 0-3 and 5 of the header are not interpreted: filled with noise.
inline PicBytes pictureHeader(std::uint8_t flags) { return {0x50, 0x43, 0x53, 0x7F, flags, 0xA5}; }

inline PicBytes pchFile(const PictureModel& m) {
    const StoredPicture s = storedOf(m);
    PicBytes f = pictureHeader(m.flags);
    for (const PicBytes* part : {&s.screenA, &s.paletteA, &s.screenB, &s.paletteB})
        f.insert(f.end(), part->begin(), part->end());
    return f;
}

// How often the encoder used each kind of control byte.
struct ControlUse {
    int literalShort = 0;  // -128..-1
    int repeatLong = 0;    // 0
    int literalLong = 0;   // 1
    int repeatShort = 0;   // 2..127
};

// One compressed stream of units (1 or 2 bytes each, big-endian): runs of 3
// or more equal units are repeats (2..127, longer ones 0 + count), the rest
// literals (-1..-128, longer ones 1 + count).
inline PicBytes encodeStream(const std::vector<std::uint16_t>& units, int unitBytes, ControlUse& use) {
    PicBytes body(2, 0);  // the count of control bytes, filled in at the end
    unsigned controls = 0;
    auto unit = [&](std::uint16_t u) {
        if (unitBytes == 2) body.push_back(static_cast<std::uint8_t>(u >> 8));
        body.push_back(static_cast<std::uint8_t>(u));
    };
    auto count = [&](std::size_t n) {
        body.push_back(static_cast<std::uint8_t>(n >> 8)), body.push_back(static_cast<std::uint8_t>(n));
    };
    auto runAt = [&](std::size_t i) {
        std::size_t j = i;
        while (j < units.size() && units[j] == units[i] && j - i < 65535) ++j;
        return j - i;
    };
    for (std::size_t i = 0; i < units.size();) {
        ++controls;
        const std::size_t run = runAt(i);
        if (run >= 3) {
            if (run <= 127) {
                body.push_back(static_cast<std::uint8_t>(run)), ++use.repeatShort;
            } else {
                body.push_back(0), count(run), ++use.repeatLong;
            }
            unit(units[i]);
            i += run;
            continue;
        }
        std::size_t j = i;
        while (j < units.size() && runAt(j) < 3 && j - i < 65535) ++j;
        const std::size_t n = j - i;
        if (n <= 128) {
            body.push_back(static_cast<std::uint8_t>(256 - n)), ++use.literalShort;
        } else {
            body.push_back(1), count(n), ++use.literalLong;
        }
        for (; i < j; ++i) unit(units[i]);
    }
    body[0] = static_cast<std::uint8_t>(controls >> 8), body[1] = static_cast<std::uint8_t>(controls);
    return body;
}

// A screen's bytes in stream order: plane by plane, each plane line by line,
// each line through its 20 words.
inline std::vector<std::uint16_t> screenStreamUnits(const PicBytes& screen) {
    std::vector<std::uint16_t> u;
    for (int p = 0; p < 4; ++p)
        for (int y = 0; y < 200; ++y)
            for (int g = 0; g < 20; ++g)
                for (int b = 0; b < 2; ++b) u.push_back(screen[y * 160 + g * 8 + p * 2 + b]);
    return u;
}

inline std::vector<std::uint16_t> paletteStreamUnits(const PicBytes& palette) {
    std::vector<std::uint16_t> u;
    for (std::size_t i = 0; i + 1 < palette.size(); i += 2)
        u.push_back(static_cast<std::uint16_t>(palette[i] << 8 | palette[i + 1]));
    return u;
}

inline PicBytes pcsFile(const PictureModel& m, ControlUse& use) {
    const StoredPicture s = storedOf(m);
    PicBytes f = pictureHeader(m.flags);
    for (const PicBytes& part : {encodeStream(screenStreamUnits(s.screenA), 1, use),
                                 encodeStream(paletteStreamUnits(s.paletteA), 2, use),
                                 encodeStream(screenStreamUnits(s.screenB), 1, use),
                                 encodeStream(paletteStreamUnits(s.paletteB), 2, use)})
        f.insert(f.end(), part.begin(), part.end());
    return f;
}
inline PicBytes pcsFile(const PictureModel& m) {
    ControlUse use;
    return pcsFile(m, use);
}

// The first x at which colour index c uses palette 1, 2 and 3 (320: never);
// left of the first, palette 0.
struct PaletteSteps {
    int to1, to2, to3;
};
inline constexpr PaletteSteps kPaletteSteps[16] = {
    {1, 77, 177},   {5, 81, 181},   {9, 85, 197},   {13, 89, 201},  {17, 93, 217},  {21, 97, 221},
    {25, 101, 237}, {29, 105, 241}, {33, 109, 257}, {37, 113, 261}, {41, 117, 277}, {45, 121, 281},
    {49, 125, 297}, {53, 129, 301}, {57, 149, 320}, {61, 153, 320},
};
inline int expectedPalette(int c, int x) {
    const PaletteSteps& s = kPaletteSteps[c];
    return x >= s.to3 ? 3 : x >= s.to2 ? 2 : x >= s.to1 ? 1 : 0;
}

// A 4-bit component's byte: its STE intensity (bit 3 lowest) times 8.
inline constexpr std::uint8_t kLevel[16] = {0, 16, 32, 48, 64, 80, 96, 112, 8, 24, 40, 56, 72, 88, 104, 120};

// Blue, green, red of a colour word.
inline std::array<int, 3> bgrOf(std::uint16_t word) {
    return {kLevel[word & 15], kLevel[word >> 4 & 15], kLevel[word >> 8 & 15]};
}

// The colour word of line y's pixel x (y 1-199): palette k of the line's 48
// colours; k = 3 is the next line's palette 0.
inline std::uint16_t colourWord(const std::vector<std::uint16_t>& palette, int y, int c, int x) {
    return palette[(y - 1) * 48 + 16 * expectedPalette(c, x) + c];
}

inline constexpr std::uint8_t kBmpHeader[54] = {
    'B', 'M', 0x36, 0xEE, 0x02, 0x00, 0, 0, 0, 0, 54, 0, 0, 0,     // file size 192054, pixels at 54
    40, 0, 0, 0, 0x40, 0x01, 0, 0, 200, 0, 0, 0, 1, 0, 24, 0,      // 320 x 200, 1 plane, 24 bits
    0, 0, 0, 0, 0x00, 0xEE, 0x02, 0x00,                            // no compression, 192000 bytes
    0x20, 0x4E, 0, 0, 0x20, 0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // 20000 per metre, 0 colours
};

// Blue, green, red of the shown pixel (x, y), y 1-199 from the top.
inline std::array<int, 3> expectedPixel(const PictureModel& m, int x, int y) {
    const auto a = bgrOf(colourWord(m.paletteA, y, m.indexA[y][x], x));
    const auto b = bgrOf(colourWord(m.paletteB, y, m.indexB[y][x], x));
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

// The whole BMP: header, then rows bottom-up; the top row black.
inline PicBytes expectedBmp(const PictureModel& m) {
    PicBytes bmp(kBmpHeader, kBmpHeader + 54);
    bmp.resize(192054, 0);
    for (int y = 1; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const auto p = expectedPixel(m, x, y);
            for (int j = 0; j < 3; ++j) bmp[54 + (199 - y) * 960 + 3 * x + j] = static_cast<std::uint8_t>(p[j]);
        }
    return bmp;
}

// A picture with something of everything: noisy lines (long literals), flat
// stripes (long repeats), short runs, colour words with bits 12-15 set, and
// line 0 not blank.
inline PictureModel mixedPicture(std::uint32_t seed) {
    PictureModel m;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (y < 80) {
                m.indexA[y][x] = next() & 15, m.indexB[y][x] = next() & 15;
            } else if (y < 140) {
                m.indexA[y][x] = static_cast<std::uint8_t>((y / 8) & 15),
                m.indexB[y][x] = static_cast<std::uint8_t>(x / 20);
            } else {
                m.indexA[y][x] = static_cast<std::uint8_t>(x / 5 % 16),
                m.indexB[y][x] = static_cast<std::uint8_t>((x + y) / 3 % 16);
            }
        }
    for (std::size_t i = 0; i < 9616; ++i) {
        if (i < 4000) {
            m.paletteA[i] = static_cast<std::uint16_t>(next()), m.paletteB[i] = static_cast<std::uint16_t>(next());
        } else if (i < 7000) {
            m.paletteA[i] = 0x0777, m.paletteB[i] = static_cast<std::uint16_t>(i / 48 % 2 ? 0x0F0F : 0x0000);
        } else {
            m.paletteA[i] = static_cast<std::uint16_t>(i / 3),
            m.paletteB[i] = static_cast<std::uint16_t>(0x0FFF - i / 4);
        }
    }
    return m;
}

}  // namespace df::test
