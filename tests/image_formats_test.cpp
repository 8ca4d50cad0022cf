// The registry of image formats: content decides, names only where content
// cannot (a raw image, or a file named like a signed format).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/virtual_disk.h"
#include "images/image_formats.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An MSA header (big-endian words): magic 0x0E0F, spt, sides - 1, first and
// last track.
Bytes msaHeader(int spt, int sidesLess1, int first, int last) {
    return {0x0E, 0x0F, 0, std::uint8_t(spt), 0, std::uint8_t(sidesLess1), 0, std::uint8_t(first), 0, std::uint8_t(last)};
}

// "STEM", version 1, flags, cylinders and sides as the STT header holds them.
Bytes sttHeader() { return {'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 1, 0, 1, 0}; }

TEST(ImageRegistry, ContentDecidesAndTheNameOnlyWhereItCannot) {
    const Bytes zeros(1024, 0);
    const Bytes stemShort = {'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0};
    const struct {
        const char* what;
        Bytes file;
        std::string name;
        const char* format;
        Verdict verdict;
        const char* damage;
    } cases[] = {
        {"an MSA header under a raw name", msaHeader(9, 1, 0, 79), "game.st", "MSA", Verdict::Mine, ""},
        {"an MSA header under no extension", msaHeader(10, 0, 0, 0), "GAME", "MSA", Verdict::Mine, ""},
        {"the MSA magic with 0 sectors a track", msaHeader(0, 1, 0, 79), "game.msa", "MSA", Verdict::Damaged,
         "its header tells no disk"},
        {"the MSA magic with first track after the last", msaHeader(9, 1, 5, 4), "game.st", "MSA", Verdict::Damaged,
         "its header tells no disk"},
        {"the MSA magic alone", Bytes{0x0E, 0x0F}, "x.img", "MSA", Verdict::Damaged, "its header tells no disk"},
        {"a whole STT header", sttHeader(), "disk.dat", "STT", Verdict::Mine, ""},
        {"STEM cut short", stemShort, "disk.stt", "STT", Verdict::Damaged, "10 bytes, shorter than its 14-byte header"},
        {"STEM cut short under a raw name", stemShort, "disk.st", "STT", Verdict::Damaged,
         "10 bytes, shorter than its 14-byte header"},
        {"zeros named MSA", zeros, "GAME.MSA", "MSA", Verdict::NotMine, ""},
        {"zeros named STT", zeros, "disk.Stt", "STT", Verdict::NotMine, ""},
        {"zeros named raw", zeros, "game.st", "raw", Verdict::Mine, ""},
        {"zeros named .img", zeros, "GAME.IMG", "raw", Verdict::Mine, ""},
        {"zeros with no extension", zeros, "game", "raw", Verdict::Mine, ""},
        {"one byte of the MSA magic", Bytes{0x0E}, "a.st", "raw", Verdict::Mine, ""},
        {"an empty file named MSA", Bytes{}, "a.msa", "MSA", Verdict::NotMine, ""},
    };
    for (const auto& c : cases) {
        const FoundImage found = recogniseImage(c.file, c.name);
        ASSERT_NE(found.format, nullptr) << c.what;
        EXPECT_EQ(found.format->name, c.format) << c.what;
        EXPECT_EQ(found.recognition.verdict, c.verdict) << c.what;
        EXPECT_EQ(found.recognition.damage, c.damage) << c.what;
    }
}

TEST(ImageRegistry, ExtensionsNameTheFormatOfNewFiles) {
    const struct {
        const char* name;
        const char* format;  // nullptr: none
    } cases[] = {
        {"a.ST", "raw"},  {"a.dsk", "raw"},  {"a.img", "raw"},  {"a.IMA", "raw"}, {"a.mgt", "raw"},
        {"a.msa", "MSA"}, {"A.MSA", "MSA"},  {"a.stt", "STT"},  {"a.txt", nullptr}, {"msa", nullptr},
        {"dir.msa/a", nullptr}, {"a.", nullptr},
    };
    for (const auto& c : cases) {
        const ImageFormat* f = imageFormatNamed(c.name);
        if (!c.format) {
            EXPECT_EQ(f, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->name, c.format) << c.name;
    }
    // Only raw sectors are written in place.
    EXPECT_TRUE(imageFormat(KindRaw).writableInPlace);
    EXPECT_FALSE(imageFormat(KindMsa).writableInPlace);
    EXPECT_FALSE(imageFormat(KindStt).writableInPlace);
}

TEST(ImageRegistry, AnMsaFileUnderARawNameIsReadAsMsa) {
    // One track of 9 sectors, one side, stored uncompressed: the record's
    // length word 0x1200 (4608), then the sectors' bytes.
    Bytes file = msaHeader(9, 0, 0, 0);
    file.push_back(0x12);
    file.push_back(0x00);
    for (int i = 0; i < 9 * 512; ++i) file.push_back(std::uint8_t(i / 512 + 1));
    std::string error;
    const std::optional<VirtualDisk> disk = readImage("named.st", file, error);
    ASSERT_TRUE(disk) << error;
    const VirtualTrack& t = disk->tracks[0][0];
    ASSERT_EQ(t.sectors.size(), 9u);
    for (int s = 0; s < 9; ++s) {
        EXPECT_EQ(t.sectors[s].id.sector, s + 1);
        EXPECT_EQ(t.sectors[s].data, Bytes(512, std::uint8_t(s + 1))) << "sector " << s + 1;
    }
    // The same bytes cut inside the record are a damaged MSA image, also
    // under a raw name.
    file.resize(file.size() - 1);
    EXPECT_FALSE(readImage("named.st", file, error));
    EXPECT_EQ(error, "MSA image: damaged track record at cylinder 0");
}

}  // namespace
}  // namespace df
