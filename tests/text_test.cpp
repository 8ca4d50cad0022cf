/*
 * Tests the text helpers in util/text.h: reading a number from field text, padding, replacing or
 * reading a file extension, ASCII-only case changes, hex and the escaping of control bytes. Most
 * tests are tables of input and exact expected output, with the input streamed into each failure
 * message.
 */
#include <gtest/gtest.h>

#include "util/text.h"

namespace df {
namespace {

TEST(ParseNumber, ReadsFieldsLikeTheMainWindow) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"", 0},        {"abc", 0},     {"0", 0},         {"9", 9},          {"80", 80},
        {"  12", 12},   {"\t7", 7},     {"12abc", 12},    {"1 2", 1},        {"-3", -3},
        {"+4", 4},      {"- 4", 0},     {"0018", 18},     {"99999999999", 0x7FFFFFFF},
    };
    // Leading blanks and tabs are skipped, reading stops at the first non-digit, a sign must touch
    // its digits ("- 4" gives 0), and a value beyond int stops at 0x7FFFFFFF.
    for (const auto& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseNumber, OnlyTheFirst64CharactersCount) {
    EXPECT_EQ(parseNumber(std::string(63, ' ') + "5"), 5);
    // 63 blanks and the digit make 64 characters and read 5; one blank more puts the digit 65th,
    // so the result is 0.
    EXPECT_EQ(parseNumber(std::string(64, ' ') + "5"), 0);
}

TEST(Pad2, OneDigitNumbersGetALeadingBlank) {
    EXPECT_EQ(pad2(0), " 0");
    EXPECT_EQ(pad2(7), " 7");
    EXPECT_EQ(pad2(10), "10");
    // A three-digit number comes back whole, not cut to two characters.
    EXPECT_EQ(pad2(112), "112");
}

TEST(DerivedPath, ReplacesTheLastExtension) {
    const struct {
        const char* path;
        const char* ext;
        const char* out;
    } cases[] = {
        {"GAME.ST", ".msa", "GAME.msa"},
        {"C:\\disks\\NAME.MSA", ".st", "C:\\disks\\NAME.st"},
        {"a.b.c", ".log", "a.b.log"},
        // The search crosses directory separators.
        {"images.old\\DISK", ".msa", "images.msa"},
        {"images.old/DISK", ".msa", "images.msa"},
        // A "." at the first character is not an extension: the whole path is.
        {".ST", ".msa", ".msa"},
        {"DISK", ".txt", ".txt"},
        {"", ".txt", ".txt"},
        {"X.", ".txt", "X.txt"},
    };
    // In "X." the trailing dot is replaced together with the rest, so the new extension brings its
    // own dot.
    for (const auto& c : cases) EXPECT_EQ(derivedPath(c.path, c.ext), c.out) << c.path;
}

TEST(AsciiCase, OnlyAsciiLettersChange) {
    // Bytes above 0x7F (an Atari or Spectrum character) and the neighbours of
    // the letter ranges stay as they are.
    EXPECT_EQ(upperAscii(std::string("az@[`{AZ09.\xE4\xC4")), "AZ@[`{AZ09.\xE4\xC4");
    EXPECT_EQ(lowerAscii(std::string("AZ@[`{az09.\xE4\xC4")), "az@[`{az09.\xE4\xC4");
    EXPECT_TRUE(equalIgnoringAsciiCase("Games/X.prg", "GAMES/x.PRG"));
    // Only A-Z and a-z fold, so 0xE4 and 0xC4 stay unequal; a length difference alone also fails.
    EXPECT_FALSE(equalIgnoringAsciiCase("\xE4", "\xC4"));
    EXPECT_FALSE(equalIgnoringAsciiCase("AB", "ABC"));
}

TEST(LowerExtension, TheLastComponentsOwn) {
    const struct {
        const char* path;
        const char* ext;
    } cases[] = {{"GAME.ST", "st"},       {"a/b.c/DISK.Msa", "msa"}, {"a.b\\DISK", ""},   {"a.b/DISK", ""},
                 {"X.TAR.GZ", "gz"},      {"NAME.", ""},             {".STT", "stt"},      {"", ""}};
    // Unlike derivedPath, a dot in a folder name is ignored and a leading dot counts (".STT" gives
    // "stt").
    for (const auto& c : cases) EXPECT_EQ(lowerExtension(c.path), c.ext) << c.path;
}

TEST(HexLower, Unpadded) {
    EXPECT_EQ(hexLower(0), "0");
    EXPECT_EQ(hexLower(10), "a");
    EXPECT_EQ(hexLower(0x12), "12");
    EXPECT_EQ(hexLower(0xff), "ff");
}

TEST(EscapedControlBytes, OnlyControlBytesAreShownAsHex) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"PLAIN.TXT", "PLAIN.TXT"},
        {"", ""},
        {std::string("A\0B", 3), "A\\x00B"},
        {"\x1B[2J", "\\x1b[2J"},
        {"ab\rcd\n", "ab\\x0dcd\\x0a"},
        {"\x1F\x20\x7E\x7F", "\\x1f ~\\x7f"},
        // Bytes above 0x7F (an Atari or Spectrum character, UTF-8) stay.
        {"\x80\xE5\xFF", "\x80\xE5\xFF"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        // A backslash stays: it separates a Windows path.
        {"C:\\x1b\\A.ST", "C:\\x1b\\A.ST"},
    };
    // 0x20 and 0x7E are kept while 0x1F and 0x7F are escaped, bounding the escaped range on both
    // sides.
    for (const auto& c : cases) EXPECT_EQ(escapedControlBytes(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace df
