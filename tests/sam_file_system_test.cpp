// The SAM model's FileSystem face over a hand-laid disk in memory, with no
// window: the root listing, files read by name, the free space counted from
// the maps, the operations it does not have, and a directory track that
// cannot be read.
#include "filesystems/sam/sam_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/sam_fixture.h"

namespace df {

// Found by the comparisons of vectors (FsEntry has none of its own).
bool operator==(const FsEntry& a, const FsEntry& b) {
    return a.name == b.name && a.folder == b.folder && a.size == b.size;
}

namespace {

using test::Bytes;
using test::CountingDisk;
using test::SamFile;
using test::SamImage;

// HELLO (700 bytes, 2 sectors), the hidden SNAP (1500, 3), EMPTY (0, 1) and
// PROG (3000, 6): 12 sectors of the 1560 data sectors in use. EMPTY's map
// also holds SNAP's sector 60, which counts once.
struct FourFiles : test::SamFourFiles {
    FourFiles() { img.setMapBit(6, 60); }
};

TEST(SamFileSystem, ReadsTheDirectoryTrackByTrack) {
    FourFiles d;
    CountingDisk disk(d.img.bytes());
    const SamFileSystem sam(disk);
    EXPECT_EQ(disk.reads, (std::vector<SamRun>{{0, 10}, {10, 10}, {20, 10}, {30, 10}}));
    EXPECT_TRUE(sam.directoryWhole());
    EXPECT_EQ(sam.listing().offsets, (std::vector<std::size_t>{0, 768, 1536, 2304}));
    EXPECT_EQ(sam.listing().lines[1], "*    SNAP         ZX 48K Snapshot1500      -           16384");
}

TEST(SamFileSystem, ListsTheRootOnly) {
    FourFiles d;
    MemoryDisk disk(d.img.bytes());
    SamFileSystem sam(disk);
    const std::vector<FsEntry> root = {
        {"HELLO", false, 700}, {"SNAP", false, 1500}, {"EMPTY", false, 0}, {"PROG", false, 3000}};
    for (const std::string folder : {"", "/"}) {
        const auto got = sam.list(folder);
        EXPECT_EQ(got.error, FsError::None) << folder;
        EXPECT_EQ(got.value, root) << folder;
    }
    EXPECT_EQ(sam.list("HELLO").error, FsError::NotAFolder);
    EXPECT_EQ(sam.list("GAMES").error, FsError::NotFound);
}

// A name finds its entry with or without its blanks, case and all; the
// first of two entries of one name wins.
TEST(SamFileSystem, ReadsFilesByName) {
    FourFiles d;
    d.img.file(20, {.name = "HELLO", .body = Bytes(10, 7), .sectors = {300}});
    MemoryDisk disk(d.img.bytes());
    SamFileSystem sam(disk);
    struct Case {
        std::string name;
        FsError error;
        Bytes data;
    };
    const Case cases[] = {
        {"HELLO", FsError::None, d.files[0].body},
        {"HELLO     ", FsError::None, d.files[0].body},
        {"SNAP", FsError::None, d.files[1].body},
        {"EMPTY", FsError::None, {}},
        {"PROG", FsError::None, d.files[3].body},
        {"hello", FsError::NotFound, {}},
        {"HELLO ", FsError::NotFound, {}},
        {"", FsError::NotFound, {}},
    };
    for (const Case& c : cases) {
        const auto got = sam.readFile(c.name);
        EXPECT_EQ(got.error, c.error) << "[" << c.name << "]";
        EXPECT_TRUE(got.value == c.data) << "[" << c.name << "] " << got.value.size() << " bytes";
    }
    EXPECT_EQ(sam.find("HELLO"), std::optional<std::size_t>(0));
    EXPECT_EQ(sam.find("PROG      "), std::optional<std::size_t>(3));
    EXPECT_EQ(sam.find("NONE"), std::nullopt);
}

// A file whose chain breaks or whose first sector cannot be read is not
// handed out in part.
TEST(SamFileSystem, BrokenFilesAreReadFailures) {
    SamImage img;
    const Bytes body = test::randomBytes(1200, 4);
    img.file(0, {.name = "LINK", .body = body, .sectors = {100, 101, 102}});
    img.link(101, 0, 0);
    img.file(1, {.name = "UNREAD", .body = body, .sectors = {110, 111, 112}});
    img.file(2, {.name = "FINE", .body = body, .sectors = {120, 121, 122}});
    CountingDisk disk(img.bytes());
    disk.failing = {110};
    SamFileSystem sam(disk);
    EXPECT_EQ(sam.readFile("LINK").error, FsError::ReadFailed);
    EXPECT_EQ(sam.readFile("UNREAD").error, FsError::ReadFailed);
    EXPECT_TRUE(sam.readFile("FINE").value == body);
}

// 1560 data sectors less the 12 the maps hold, 512 bytes each; an empty
// disk has them all.
TEST(SamFileSystem, FreeBytesCountTheSectorsNoMapHolds) {
    FourFiles d;
    MemoryDisk disk(d.img.bytes());
    SamFileSystem sam(disk);
    const auto got = sam.freeBytes();
    EXPECT_EQ(got.error, FsError::None);
    EXPECT_EQ(got.value, 1548u * 512u);
    MemoryDisk blank(Bytes(SamImage::kBytes, 0));
    EXPECT_EQ(SamFileSystem(blank).freeBytes().value, 798720u);
}

TEST(SamFileSystem, WritesAreNotSupportedAndTouchNothing) {
    FourFiles d;
    MemoryDisk disk(d.img.bytes());
    SamFileSystem sam(disk);
    const Bytes data = {1, 2, 3};
    EXPECT_EQ(sam.writeFile("NEW", data, FsTime{}).error, FsError::NotSupported);
    EXPECT_EQ(sam.makeFolder("DIR", FsTime{}).error, FsError::NotSupported);
    EXPECT_EQ(sam.remove("HELLO").error, FsError::NotSupported);
    EXPECT_TRUE(disk.bytes() == d.img.bytes());
}

// A directory track that cannot be read: its entries are missing, so the
// listing and the free space are refused; the entries that were read still
// name their files.
TEST(SamFileSystem, AnUnreadDirectoryTrackFailsListAndFreeBytes) {
    FourFiles d;
    CountingDisk disk(d.img.bytes());
    disk.failing = {25};
    SamFileSystem sam(disk);
    EXPECT_FALSE(sam.directoryWhole());
    EXPECT_EQ(sam.list("").error, FsError::ReadFailed);
    EXPECT_EQ(sam.freeBytes().error, FsError::ReadFailed);
    EXPECT_EQ(sam.listing().offsets.size(), 4u);
    EXPECT_TRUE(sam.readFile("PROG").value == d.files[3].body);
}

}  // namespace
}  // namespace df
