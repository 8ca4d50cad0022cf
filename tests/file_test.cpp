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
    ASSERT_TRUE(writeFileAtomic(path, {4, 5}));
    EXPECT_EQ(readFile(path + ".tmp~"), mine);
    EXPECT_EQ(readFile(path), (std::vector<std::uint8_t>{4, 5}));
    EXPECT_EQ(readFile(path + ".df0.tmp~"), mine);
    EXPECT_EQ(readFile(path + ".df1.tmp~"), mine);
}

TEST(WriteFileAtomic, FailsWithoutAFolderAndCreatesNothing) {
    TempDir d;
    EXPECT_FALSE(writeFileAtomic(d.file("missing/OUT.ST"), {1}));
    EXPECT_FALSE(std::filesystem::exists(d.file("missing")));
}

}  // namespace
}  // namespace df
