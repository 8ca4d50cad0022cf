// A raw image file held for one command: sectors read from the file the
// first time they are asked for and kept, writes kept in memory until save()
// stores exactly the sectors written. Every expected file is built by hand
// from the bytes written to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>

#include "images/image_disks.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "util/file.h"

namespace df {
namespace {

using test::Bytes;

constexpr std::size_t kSector = 512;

Bytes readFat(DiskAccess& d, int first, int count, bool* ok = nullptr) {
    Bytes b(static_cast<std::size_t>(count) * kSector, 0xCC);
    const bool r = d.read(first, count, b.data());
    if (ok) *ok = r;
    return b;
}

Bytes filled(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An image file in a scratch folder, and the bytes written to it.
struct ImageFile {
    explicit ImageFile(Bytes bytes) : img(std::move(bytes)) { test::writeFile(path, img); }
    test::TempDir dir;
    const std::string path = dir.file("d.st");
    const Bytes img;
};

// Writes `bytes` into the file at sector n, the rest of it left as it is.
void patchSector(const std::string& path, int n, const Bytes& bytes) {
    File f(path, File::ReadWrite);
    ASSERT_TRUE(f && f.seek(static_cast<std::int64_t>(n) * 512) && f.write(bytes));
}

TEST(HeldImageDisk, ASectorIsReadWhenFirstAskedForAndThenKept) {
    const ImageFile file{test::rawDisk({9, 80, 2}, 11)};
    const std::string& path = file.path;
    const Bytes& img = file.img;
    // Its first 32 sectors given as already read.
    HeldImageDisk disk(path, img.size(), std::span(img).first(32 * kSector));
    // The file changes after the disk was made: inside what was given, and beyond.
    const Bytes x = filled(kSector, 0x58), y = filled(kSector, 0x59);
    patchSector(path, 3, x);
    patchSector(path, 100, x);
    const auto orig = [&](int n) { return test::sectorOf(img, n); };
    const struct {
        const char* what;
        int patched;  // a sector changed in the file before this read (-1: none)
        int first, count;
        Bytes want;
    } reads[] = {
        {"given with the prefix: not read again", -1, 3, 1, orig(3)},
        {"never read: the file as it is now", -1, 100, 1, x},
        {"a run around a kept sector", -1, 99, 3, concat({orig(99), x, orig(101)})},
        {"kept: the file's later change is not seen", 100, 100, 2, concat({x, orig(101)})},
        {"a run over the prefix's end", 33, 31, 3, concat({orig(31), orig(32), y})},
        {"the last sector", -1, 1439, 1, orig(1439)},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.what);
        if (r.patched >= 0) patchSector(path, r.patched, y);
        bool ok = false;
        EXPECT_EQ(readFat(disk, r.first, r.count, &ok), r.want);
        EXPECT_TRUE(ok);
    }
    // MGT sector 2 is FAT sector 2 of a 10-sector layout: the same bytes.
    Bytes mgt(kSector, 0xCC);
    ASSERT_TRUE(disk.readMgt(2, 1, mgt.data()));
    EXPECT_EQ(mgt, orig(2));
}

// A disk for a command that only reads: every read shows the file as it is
// then, except the sectors written, which read back from memory.
TEST(HeldImageDisk, PassedReadsShowTheFileAsItIsAndWrittenSectorsAsWritten) {
    const ImageFile file{test::randomBytes(18 * kSector + 300, 31)};
    const std::string& path = file.path;
    const Bytes& img = file.img;
    HeldImageDisk disk(path, img.size(), std::span(img).first(4 * kSector), HeldImageDisk::Reads::Passed);
    const auto orig = [&](int n) { return test::bytesAt(img, static_cast<std::size_t>(n) * kSector, kSector); };
    const Bytes x = filled(kSector, 0x58), y = filled(kSector, 0x59), w = filled(kSector, 0x57);
    const Bytes tail(img.end() - 300, img.end());
    ASSERT_TRUE(disk.write(6, 1, w.data()));
    const struct {
        const char* what;
        int patched;  // a sector changed in the file before this read (-1: none)
        Bytes patch;
        int first, count;
        Bytes want;
    } reads[] = {
        {"given with the prefix", -1, {}, 2, 1, orig(2)},
        {"read once", -1, {}, 10, 1, orig(10)},
        {"not kept: the file's later change is seen", 10, x, 10, 1, x},
        {"and again", 10, y, 9, 2, concat({orig(9), y})},
        {"a run over a written sector", 7, x, 5, 3, concat({orig(5), w, x})},
        {"the last sector and past the end", -1, {}, 18, 2, concat({tail, filled(212 + 512, 0xCC)})},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.what);
        if (r.patched >= 0) patchSector(path, r.patched, r.patch);
        bool ok = false;
        EXPECT_EQ(readFat(disk, r.first, r.count, &ok), r.want);
        EXPECT_TRUE(ok);
    }
    // A file cut short: a read of what it no longer holds fails.
    std::filesystem::resize_file(path, 8 * kSector);
    bool ok = true;
    readFat(disk, 12, 1, &ok);
    EXPECT_FALSE(ok);
}

TEST(HeldImageDisk, ReadsAfterWritesAndPastTheEndAsAnImageInMemory) {
    // 18 sectors and 300 bytes more.
    const ImageFile file{test::randomBytes(18 * kSector + 300, 21)};
    const std::string& path = file.path;
    const Bytes& img = file.img;
    HeldImageDisk disk(path, img.size());
    const Bytes tail(img.end() - 300, img.end());
    const Bytes a = test::randomBytes(kSector, 22), s = test::randomBytes(kSector, 23);
    bool ok = false;
    // A read past the end keeps the rest of the buffer as it was and succeeds.
    EXPECT_EQ(readFat(disk, 17, 3, &ok), concat({test::bytesAt(img, 17 * kSector, kSector), tail, filled(212 + 512, 0xCC)}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(readFat(disk, 40, 1, &ok), filled(kSector, 0xCC));
    EXPECT_TRUE(ok);
    // Writes are read back at once and reach the file only at save().
    ASSERT_TRUE(disk.write(2, 1, a.data()));
    EXPECT_EQ(readFat(disk, 1, 2), concat({test::bytesAt(img, kSector, kSector), a}));
    // A write past the end extends the image with zeros before it.
    ASSERT_TRUE(disk.write(20, 1, s.data()));
    EXPECT_EQ(readFat(disk, 18, 3, &ok), concat({tail, filled(212 + 512, 0), s}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(test::readFile(path), img);
    ASSERT_TRUE(disk.save());
    Bytes want = img;
    std::copy(a.begin(), a.end(), want.begin() + 2 * kSector);
    want.resize(20 * kSector, 0);
    want.insert(want.end(), s.begin(), s.end());
    EXPECT_EQ(test::readFile(path), want);
}

TEST(HeldImageDisk, SaveStoresOnlyTheWrittenSectors) {
    const ImageFile file{test::rawDisk({18, 80, 2}, 31)};
    const std::string& path = file.path;
    const Bytes& img = file.img;
    HeldImageDisk disk(path, img.size(), std::span(img).first(32 * kSector));
    const Bytes a = test::randomBytes(kSector, 32), run = test::randomBytes(3 * kSector, 33);
    const Bytes last = test::randomBytes(kSector, 34), z = filled(kSector, 0x5A);
    ASSERT_TRUE(disk.write(5, 1, a.data()));       // inside the prefix
    ASSERT_TRUE(disk.write(200, 3, run.data()));   // a run
    ASSERT_TRUE(disk.write(2879, 1, last.data()));  // the last sector
    readFat(disk, 300, 1);                         // read, not written
    // Another program changes sectors this disk never wrote: read, never
    // read, and beside a written one.
    for (int n : {300, 1000, 6, 199}) patchSector(path, n, z);
    ASSERT_TRUE(disk.save());
    Bytes want = img;
    for (int n : {300, 1000, 6, 199}) test::putSector(want, n, z);
    test::putSector(want, 5, a);
    for (int i = 0; i < 3; ++i) test::putSector(want, 200 + i, test::bytesAt(run, i * kSector, kSector));
    test::putSector(want, 2879, last);
    EXPECT_EQ(test::readFile(path), want);
    // Saved sectors are not stored again: a second save leaves the file alone.
    patchSector(path, 5, z);
    test::putSector(want, 5, z);
    ASSERT_TRUE(disk.save());
    EXPECT_EQ(test::readFile(path), want);
}

// save() writes a new file and renames it over the image: a reader that
// opened the image before keeps the old bytes, the file keeps its
// permissions, and nothing else is left in the folder.
TEST(HeldImageDisk, SaveReplacesTheFileWhole) {
    const ImageFile file{test::rawDisk({9, 80, 2}, 41)};
    namespace fs = std::filesystem;
    fs::permissions(file.path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    HeldImageDisk disk(file.path, file.img.size());
    const Bytes a = test::randomBytes(kSector, 42);
    ASSERT_TRUE(disk.write(7, 1, a.data()));
    File before(file.path, File::Read);
    ASSERT_TRUE(disk.save());
    Bytes want = file.img;
    test::putSector(want, 7, a);
    EXPECT_EQ(test::readFile(file.path), want);
    Bytes old(file.img.size());
    ASSERT_EQ(before.read(old.data(), old.size()), old.size());
    EXPECT_EQ(old, file.img);
    EXPECT_EQ(fs::status(file.path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(file.dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"d.st"});
}

TEST(HeldImageDisk, BytesTheFileNoLongerHoldsFailTheRead) {
    const ImageFile file{test::rawDisk({9, 80, 2}, 41)};
    const std::string& path = file.path;
    const Bytes& img = file.img;
    HeldImageDisk disk(path, img.size());
    ASSERT_EQ(readFat(disk, 0, 1), test::sectorOf(img, 0));
    std::filesystem::resize_file(path, 100 * kSector);
    const struct {
        int first, count;
        bool mgt, ok;
    } reads[] = {
        {0, 1, false, true},      // kept
        {50, 1, false, true},     // still in the file
        {99, 2, false, false},    // runs past the file's new end
        {700, 1, false, false},   // beyond it
        {1439, 1, false, false},  // the image's last sector
        {300, 2, true, false},    // MGT: FAT sectors 600 and 601
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(std::to_string(r.first) + "+" + std::to_string(r.count) + (r.mgt ? " MGT" : " FAT"));
        Bytes buf(static_cast<std::size_t>(r.count) * kSector, 0xCC);
        EXPECT_EQ(r.mgt ? disk.readMgt(r.first, r.count, buf.data()) : disk.read(r.first, r.count, buf.data()), r.ok);
        if (r.ok) {
            EXPECT_EQ(buf, test::bytesAt(img, static_cast<std::size_t>(r.first) * kSector, buf.size()));
        }
    }
    // A missing file: nothing to read, and save() creates none.
    HeldImageDisk missing(file.dir.file("none.st"), 5 * kSector);
    Bytes buf(kSector, 0xCC);
    EXPECT_FALSE(missing.read(0, 1, buf.data()));
    ASSERT_TRUE(missing.write(1, 1, buf.data()));
    EXPECT_FALSE(missing.save());
    EXPECT_FALSE(fileExists(file.dir.file("none.st")));
}

}  // namespace
}  // namespace df
