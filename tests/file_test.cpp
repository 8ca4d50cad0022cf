#include <gtest/gtest.h>

#include <filesystem>

#include "support/fakes.h"
#include "util/file.h"

namespace df {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(WriteFileAtomic, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    TempDir d;
    const std::string path = d.file("OUT.MSA");
    writeFile(path, {1, 2, 3});
    ASSERT_TRUE(writeFileAtomic(path, {9, 8, 7, 6}));
    EXPECT_EQ(readFile(path), (std::vector<std::uint8_t>{9, 8, 7, 6}));
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(d.path())) ++files;
    EXPECT_EQ(files, 1);
}

// Files of the user's that happen to have the names of temporary files are
// neither overwritten nor removed.
TEST(WriteFileAtomic, NeverTouchesAFileNamedLikeItsTemporary) {
    TempDir d;
    const std::string path = d.file("OUT.ST");
    const std::vector<std::uint8_t> mine{0x55, 0xAA};
    for (const char* tmp : {".tmp~", ".df0.tmp~", ".df1.tmp~"}) writeFile(path + tmp, mine);
    // The temporary names in the folder, in the case of either letters.
    for (const char* tmp : {"~df0.tmp", "~DF1.TMP"}) writeFile(d.file(tmp), mine);
    ASSERT_TRUE(writeFileAtomic(path, {4, 5}));
    EXPECT_EQ(readFile(path + ".tmp~"), mine);
    EXPECT_EQ(readFile(path), (std::vector<std::uint8_t>{4, 5}));
    EXPECT_EQ(readFile(path + ".df0.tmp~"), mine);
    EXPECT_EQ(readFile(path + ".df1.tmp~"), mine);
    EXPECT_EQ(readFile(d.file("~df0.tmp")), mine);
    EXPECT_EQ(readFile(d.file("~DF1.TMP")), mine);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(d.path())) ++files;
    EXPECT_EQ(files, 6);
}

// A name of 250 characters (the longest a file dialog hands over in a short
// folder) and names outside ASCII, as the bytes of the name, are written
// and replaced like any other.
TEST(WriteFileAtomic, LongAndNonAsciiNames) {
    TempDir d;
    const std::string names[] = {std::string(246, 'L') + ".msa", "Spiel\x96" "1.msa", "Jos\xe9.st",
                                 "Spiel\xe2\x80\x93" "1.msa"};
    for (const std::string& name : names) {
        ASSERT_TRUE(writeFileAtomic(d.file(name), {1, 2})) << name.size();
        ASSERT_TRUE(writeFileAtomic(d.file(name), {3})) << name.size();
        EXPECT_EQ(readFile(d.file(name)), (std::vector<std::uint8_t>{3})) << name.size();
    }
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(d.path())) ++files;
    EXPECT_EQ(files, 4);
}

// Names as Windows compares them: the stored name of the file found, the
// case of ASCII letters not counting.
TEST(ExistingName, FindsTheStoredNameWithoutRegardToCase) {
    TempDir d;
    writeFile(d.file("GAME.ST"), {1});
    std::filesystem::create_directory(d.file("Folder"));
    struct Case {
        std::string asked;
        std::optional<std::string> found;
    } cases[] = {
        {d.file("GAME.ST"), d.file("GAME.ST")},
        {d.file("GAME.st"), d.file("GAME.ST")},
        {d.file("game.st"), d.file("GAME.ST")},
        {d.file("GAME.S"), std::nullopt},
        {d.file("GAME.STT"), std::nullopt},
        {d.file("FOLDER"), d.file("Folder")},
        {d.file("missing/GAME.ST"), std::nullopt},
        {d.path() + "/", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(existingName(c.asked), c.found) << c.asked;
        EXPECT_EQ(pathExists(c.asked), c.found.has_value()) << c.asked;
    }
}

TEST(RegularFileSize, OfFilesOnly) {
    TempDir d;
    writeFile(d.file("a.st"), std::vector<std::uint8_t>(1234, 7));
    writeFile(d.file("empty"), {});
    EXPECT_EQ(regularFileSize(d.file("a.st")), 1234u);
    EXPECT_EQ(regularFileSize(d.file("empty")), 0u);
    EXPECT_EQ(regularFileSize(d.path()), std::nullopt);
    EXPECT_EQ(regularFileSize(d.file("none")), std::nullopt);
    EXPECT_EQ(regularFileSize("/dev/null"), std::nullopt);
}

TEST(WriteFileAtomic, FailsWithoutAFolderAndCreatesNothing) {
    TempDir d;
    EXPECT_FALSE(writeFileAtomic(d.file("missing/OUT.ST"), {1}));
    EXPECT_FALSE(std::filesystem::exists(d.file("missing")));
}

}  // namespace
}  // namespace df
