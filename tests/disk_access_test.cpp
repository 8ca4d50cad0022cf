// Sector access with no window at all: FAT order and MGT order over an image
// in memory, a raw image file, an MSA image file and the virtual floppy,
// through the one DiskAccess interface that file systems and commands use.
#include <gtest/gtest.h>

#include <functional>
#include <chrono>
#include <climits>
#include <filesystem>
#include <memory>

#include "disk/disk_access.h"
#include "disk/floppy/floppy.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "util/file.h"
#include "virtualdrive/virtual_drive.h"

namespace df {
namespace {

using test::Bytes;

const Geometry k720{9, 80, 2};

// Sectors [first, first + count) of a FAT-order image.
Bytes fatSlice(const Bytes& img, int first, int count) {
    return test::bytesAt(img, static_cast<std::size_t>(first) * 512, static_cast<std::size_t>(count) * 512);
}

Bytes mgtSlice(const Bytes& img, int first, int count) {
    Bytes out;
    for (int n = first; n < first + count; ++n) {
        const Bytes s = test::bytesAt(img, test::mgtByteOffset(n), 512);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

Bytes readFat(DiskAccess& d, int first, int count, bool* ok = nullptr) {
    Bytes b(static_cast<std::size_t>(count) * 512, 0xCC);
    const bool r = d.read(first, count, b.data());
    if (ok) *ok = r;
    return b;
}

Bytes readMgt(DiskAccess& d, int first, int count, bool* ok = nullptr) {
    Bytes b(static_cast<std::size_t>(count) * 512, 0xCC);
    const bool r = d.readMgt(first, count, b.data());
    if (ok) *ok = r;
    return b;
}

// Every kind of disk that holds the same 10 x 80 x 2 image, so that one table
// of runs checks them all.
struct Kind {
    const char* name;
    bool mgt;  // the kind reads MGT order
    std::function<std::unique_ptr<DiskAccess>(const Bytes& img, test::TempDir& dir, VirtualDrive& vd,
                                              Floppy& fl)>
        make;
};

// One kind of disk holding an image, with what it needs around it.
struct KindDisk {
    test::TempDir dir;
    VirtualDrive vd;
    Floppy fl{vd};
    std::unique_ptr<DiskAccess> disk;
    KindDisk(const Kind& k, const Bytes& img) : disk(k.make(img, dir, vd, fl)) {}
};

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> k = {
        {"memory", true,
         [](const Bytes& img, test::TempDir&, VirtualDrive&, Floppy&) {
             return std::make_unique<MemoryDisk>(img);
         }},
        {"raw file", true,
         [](const Bytes& img, test::TempDir& dir, VirtualDrive&, Floppy&) {
             test::writeFile(dir.file("d.img"), img);
             return std::make_unique<RawImageDisk>(dir.file("d.img"));
         }},
        {"held file", true,
         [](const Bytes& img, test::TempDir& dir, VirtualDrive&, Floppy&) {
             test::writeFile(dir.file("h.img"), img);
             return std::make_unique<HeldImageDisk>(dir.file("h.img"), img.size());
         }},
        {"msa file", true,
         [](const Bytes& img, test::TempDir& dir, VirtualDrive&, Floppy&) {
             test::writeFile(dir.file("d.msa"), test::msaFile({10, 80, 2}, img, true));
             return std::make_unique<MsaImageDisk>(dir.file("d.msa"), 10);
         }},
        {"floppy", true,
         [](const Bytes& img, test::TempDir&, VirtualDrive& vd, Floppy& fl) {
             vd.loadStandard(80, 2, 10, img);
             return std::make_unique<FloppyDisk>(fl, Geometry{10, 80, 2});
         }},
    };
    return k;
}

TEST(DiskAccess, RunsInBothOrdersOnEveryKindOfDisk) {
    const Bytes img = test::rawDisk({10, 80, 2}, 5);
    const struct {
        int first, count;
    } fatRuns[] = {{0, 1}, {7, 5}, {9, 2}, {18, 23}, {1590, 10}, {1599, 1}}, mgtRuns[] = {
        {0, 1}, {795, 10}, {800, 1}, {810, 1}, {3, 17}, {1590, 10}};
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        KindDisk kd(k, img);
        const auto& disk = kd.disk;
        for (const auto& r : fatRuns) {
            SCOPED_TRACE("FAT " + std::to_string(r.first) + "+" + std::to_string(r.count));
            bool ok = false;
            EXPECT_EQ(readFat(*disk, r.first, r.count, &ok), fatSlice(img, r.first, r.count));
            EXPECT_TRUE(ok);
        }
        for (const auto& r : mgtRuns) {
            SCOPED_TRACE("MGT " + std::to_string(r.first) + "+" + std::to_string(r.count));
            bool ok = true;
            const Bytes got = readMgt(*disk, r.first, r.count, &ok);
            EXPECT_EQ(ok, k.mgt);
            // A kind without MGT order would leave the buffer untouched.
            EXPECT_EQ(got, k.mgt ? mgtSlice(img, r.first, r.count) : Bytes(got.size(), 0xCC));
        }
    }
}

TEST(DiskAccess, RunsThatCannotBeCarriedOutFailBeforeAnythingIsTouched) {
    const Bytes img = test::rawDisk({10, 80, 2}, 6);
    const struct {
        int first, count;
        bool mgt;
    } bad[] = {{-1, 1, false}, {0, 0, false}, {5, -3, false}, {INT_MAX, 1, false},
               {1600, 1, true}, {1599, 2, true}, {-1, 1, true},  {0, 0, true}};
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        KindDisk kd(k, img);
        const auto& disk = kd.disk;
        kd.vd.resetCounters();
        for (const auto& b : bad) {
            SCOPED_TRACE(std::to_string(b.first) + "+" + std::to_string(b.count) + (b.mgt ? " MGT" : " FAT"));
            Bytes buf(512, 0xCC);
            EXPECT_FALSE(b.mgt ? disk->readMgt(b.first, b.count, buf.data()) : disk->read(b.first, b.count, buf.data()));
            EXPECT_FALSE(b.mgt ? disk->writeMgt(b.first, b.count, buf.data())
                               : disk->write(b.first, b.count, buf.data()));
            EXPECT_EQ(buf, Bytes(512, 0xCC));
        }
        EXPECT_EQ(kd.vd.counters().opens, 0);
    }
}

TEST(DiskAccess, WritesLandWhereReadsFindThem) {
    // Writes in both orders to memory and to a raw file; the image bytes are
    // compared with a hand-made copy.
    const Bytes img = test::rawDisk({10, 80, 2}, 7);
    const Bytes a = test::randomBytes(3 * 512, 1), b = test::randomBytes(12 * 512, 2);
    Bytes want = img;
    for (int i = 0; i < 3; ++i) test::putSector(want, 8 + i, test::bytesAt(a, i * 512u, 512));
    for (int i = 0; i < 12; ++i) {
        const Bytes s = test::bytesAt(b, i * 512u, 512);
        std::copy(s.begin(), s.end(), want.begin() + static_cast<std::ptrdiff_t>(test::mgtByteOffset(798 + i)));
    }
    test::TempDir dir;
    test::writeFile(dir.file("w.img"), img);
    MemoryDisk mem(img);
    RawImageDisk raw(dir.file("w.img"));
    for (DiskAccess* d : {static_cast<DiskAccess*>(&mem), static_cast<DiskAccess*>(&raw)}) {
        ASSERT_TRUE(d->write(8, 3, a.data()));
        ASSERT_TRUE(d->writeMgt(798, 12, b.data()));
    }
    EXPECT_EQ(mem.bytes(), want);
    EXPECT_EQ(test::readFile(dir.file("w.img")), want);
}

TEST(DiskAccess, RawImagesShortAndMissing) {
    test::TempDir dir;
    const Bytes img = test::rawDisk({9, 2, 1}, 8);  // 18 sectors
    test::writeFile(dir.file("s.st"), img);
    RawImageDisk raw(dir.file("s.st"));
    MemoryDisk mem(img);
    for (DiskAccess* d : {static_cast<DiskAccess*>(&raw), static_cast<DiskAccess*>(&mem)}) {
        // A read past the end keeps the rest of the buffer as it was and
        // still succeeds.
        bool ok = false;
        Bytes want = test::sectorOf(img, 17);
        want.resize(3 * 512, 0xCC);
        EXPECT_EQ(readFat(*d, 17, 3, &ok), want);
        EXPECT_TRUE(ok);
        EXPECT_EQ(readFat(*d, 40, 1, &ok), Bytes(512, 0xCC));
        EXPECT_TRUE(ok);
    }
    // A write past the end extends the image with zeros before it.
    const Bytes s = test::randomBytes(512, 9);
    ASSERT_TRUE(raw.write(20, 1, s.data()));
    ASSERT_TRUE(mem.write(20, 1, s.data()));
    Bytes grown = img;
    grown.resize(20 * 512, 0);
    grown.insert(grown.end(), s.begin(), s.end());
    EXPECT_EQ(test::readFile(dir.file("s.st")), grown);
    EXPECT_EQ(mem.bytes(), grown);

    // A missing file is neither read nor created.
    RawImageDisk missing(dir.file("none.st"));
    Bytes buf(512, 0xCC);
    EXPECT_FALSE(missing.read(0, 1, buf.data()));
    EXPECT_FALSE(missing.write(0, 1, buf.data()));
    EXPECT_FALSE(missing.readMgt(0, 1, buf.data()));
    EXPECT_FALSE(missing.writeMgt(0, 1, buf.data()));
    EXPECT_FALSE(fileExists(dir.file("none.st")));
}

TEST(DiskAccess, MsaImagesAreReadOnlyAndFollowTheirFile) {
    test::TempDir dir;
    const std::string path = dir.file("m.msa");
    const Bytes one = test::rawDisk(k720, 10), two = test::rawDisk(k720, 11);
    const Bytes file = test::msaFile(k720, one, false);
    test::writeFile(path, file);
    MsaImageDisk msa(path, 9);
    // Every sector one at a time, as a file system reads a disk.
    for (int n = 0; n < 1440; n += 7) ASSERT_EQ(readFat(msa, n, 1), test::sectorOf(one, n)) << n;
    Bytes buf(512, 0);
    EXPECT_FALSE(msa.write(0, 1, buf.data()));
    EXPECT_FALSE(msa.writeMgt(0, 1, buf.data()));
    EXPECT_EQ(test::readFile(path), file);

    // The file changes under the same object: the next read sees the new one,
    // of the same size (with a later time, as any later write gives it) and
    // of another size.
    const auto before = std::filesystem::last_write_time(path);
    test::writeFile(path, test::msaFile(k720, two, false));
    ASSERT_EQ(test::readFile(path).size(), file.size());
    std::filesystem::last_write_time(path, before + std::chrono::seconds(1));
    EXPECT_EQ(readFat(msa, 100, 2), fatSlice(two, 100, 2));
    Bytes shortDisk = two;
    shortDisk.resize(40 * 9 * 512);
    test::writeFile(path, test::msaFile({9, 20, 2}, shortDisk, false));
    bool ok = true;
    readFat(msa, 359, 2, &ok);  // 40 tracks of 9: the run ends past the last record
    EXPECT_FALSE(ok);
    EXPECT_EQ(readFat(msa, 350, 10, &ok), fatSlice(two, 350, 10));
    EXPECT_TRUE(ok);

    // Sectors per track outside what an MSA record can hold, and a missing file.
    for (int spt : {0, -1, 128}) {
        MsaImageDisk odd(path, spt);
        EXPECT_FALSE(odd.read(0, 1, buf.data())) << spt;
    }
    MsaImageDisk missing(dir.file("none.msa"), 9);
    EXPECT_FALSE(missing.read(0, 1, buf.data()));
}

TEST(DiskAccess, FloppyRunsKeepTheDriveStateInTheFloppyObject) {
    // Vand side B with head 0 in its IDs is read through the MGT order, and
    // the floppy object keeps the rate, record and seek cache between calls.
    VirtualDrive vd;
    test::loadVandDisk(vd, true, true, true);
    Floppy fl(vd);
    const Bytes img = test::vandDisk(true, true);
    FloppyDisk headOne(fl, {10, 80, 2}, false), headZero(fl, {10, 80, 2}, true);
    bool ok = true;
    readMgt(headOne, 800, 1, &ok);
    EXPECT_FALSE(ok);  // no sector of side B carries head 1
    EXPECT_EQ(fl.error(), fderr::SectorNotFound);
    EXPECT_EQ(readMgt(headZero, 800, 3, &ok), mgtSlice(img, 800, 3));
    EXPECT_TRUE(ok);
    EXPECT_EQ(fl.rate, kRate250);
    EXPECT_EQ(fl.seekCache, 0);
    const auto rw = fl.rw.bytes();
    EXPECT_EQ(Bytes(rw.begin(), rw.end()), (Bytes{0x40, 1, 0, 0, 1, 2, 4, 10, 0xFF}));

    // FAT order at 18 sectors is high density; the geometry's limits hold.
    VirtualDrive hd;
    const Bytes disk = test::rawDisk({18, 80, 2}, 12);
    hd.loadStandard(80, 2, 18, disk);
    Floppy fh(hd);
    FloppyDisk fat(fh, {18, 80, 2});
    EXPECT_EQ(readFat(fat, 30, 10), fatSlice(disk, 30, 10));
    EXPECT_EQ(fh.rate, kRate500);
    EXPECT_EQ(fh.seekCache, 1);
    Bytes buf(512);
    for (const Geometry& g : {Geometry{23, 80, 2}, Geometry{0, 80, 2}, Geometry{9, 80, 3}}) {
        FloppyDisk bad(fh, g);
        EXPECT_FALSE(bad.read(0, 1, buf.data()));
    }
}

}  // namespace
}  // namespace df
