// The BMPs made from PCS and PCH pictures, read by ImageMagick (Debian
// package imagemagick): size, every pixel, and a few points as it lists them.
// Missing tools fail the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileformats/atari_picture.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "support/picture_fixture.h"

namespace df {
namespace {

using test::PicBytes;
using test::readFile;
using test::TempDir;
using test::writeFile;

using test::quote;

// ImageMagick 7 has one program, `magick`; 6 has `identify` and `convert`.
std::string imageMagick(const std::string& tool) {
    if (test::haveTool("magick")) return "magick " + tool;
    return tool;
}

std::string textOf(const std::string& path) {
    const PicBytes b = readFile(path);
    return std::string(b.begin(), b.end());
}

TEST(PicturePeer, ImageMagickReadsTheBmp) {
    ASSERT_TRUE(test::haveTool("magick") || (test::haveTool("identify") && test::haveTool("convert")))
        << "ImageMagick is missing (Debian package imagemagick)";
    TempDir tmp;
    test::PictureModel m = test::mixedPicture(41);
    m.flags = 0x00;
    // A few pixels whose sums are known by hand: line 1, x 0 (palette 0) and
    // line 199, x 319 (palette 3 of index 0 is the word after line 199's block).
    m.indexA[1][0] = 5, m.indexB[1][0] = 5;
    m.paletteA[5] = 0x0F00, m.paletteB[5] = 0x0000;
    m.indexA[199][319] = 0, m.indexB[199][319] = 0;
    m.paletteA[199 * 48] = 0x0FFF, m.paletteB[199 * 48] = 0x0FFF;
    m.indexA[100][160] = 14, m.indexB[100][160] = 14;
    m.paletteA[99 * 48 + 32 + 14] = 0x0888, m.paletteB[99 * 48 + 32 + 14] = 0x0888;
    struct Point {
        int x, y;
        const char* listed;  // what ImageMagick lists, red first
    };
    const Point points[] = {
        {0, 0, "0,0: (0,0,0)  #000000"},                // the top row is black
        {319, 0, "319,0: (0,0,0)  #000000"},
        {0, 1, "0,1: (120,0,0)  #780000"},              // 0x0F00 + 0x0000
        {319, 199, "319,199: (240,240,240)  #F0F0F0"},  // 0x0FFF + 0x0FFF
        {160, 100, "160,100: (16,16,16)  #101010"},     // 0x0888 + 0x0888
    };

    for (auto kind : {PictureKind::Pcs, PictureKind::Pch}) {
        const std::string name = kind == PictureKind::Pcs ? "pcs" : "pch";
        SCOPED_TRACE(name);
        const PicBytes file = kind == PictureKind::Pcs ? test::pcsFile(m) : test::pchFile(m);
        const std::string bmp = tmp.file(name + ".bmp"), info = tmp.file(name + ".info"),
                          rgb = tmp.file(name + ".rgb"), txt = tmp.file(name + ".txt");
        writeFile(bmp, pictureToBmp(file, kind));

        ASSERT_EQ(test::run(imageMagick("identify") + " -format '%m %w %h %z' " + quote(bmp) + " > " + quote(info)), 0);
        const std::string identified = textOf(info);
        EXPECT_TRUE(identified.starts_with("BMP")) << identified;
        EXPECT_NE(identified.find(" 320 200 8"), std::string::npos) << identified;

        // Every pixel, top row first, red green blue.
        ASSERT_EQ(test::run(imageMagick("convert") + " " + quote(bmp) + " -depth 8 rgb:" + quote(rgb)), 0);
        PicBytes want;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const auto p = y == 0 ? std::array<int, 3>{0, 0, 0} : test::expectedPixel(m, x, y);
                want.insert(want.end(), {static_cast<std::uint8_t>(p[2]), static_cast<std::uint8_t>(p[1]),
                                         static_cast<std::uint8_t>(p[0])});
            }
        const PicBytes got = readFile(rgb);
        ASSERT_EQ(got.size(), 192000u);
        EXPECT_TRUE(got == want);

        ASSERT_EQ(test::run(imageMagick("convert") + " " + quote(bmp) + " -depth 8 txt:- > " + quote(txt)), 0);
        const std::string listed = textOf(txt);
        for (const Point& p : points)
            EXPECT_NE(listed.find("\n" + std::string(p.listed) + "  "), std::string::npos) << p.listed;
    }
}

}  // namespace
}  // namespace df
