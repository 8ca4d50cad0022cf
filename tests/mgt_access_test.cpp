// ReadMgtSectors / WriteMgtSectors (MGT order: side 0, then side 1) over the
// VirtualDrive and raw images.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "support/disks.h"
#include "support/fakes.h"
#include "support/trace.h"
#include "ui/main_window/app.h"
#include "util/file.h"

namespace df {
namespace {

using test::Bytes;
using test::Rig;

using test::callsDuring;
using test::rateLine;
using test::rwLine;
using test::seekLine;

// MGT sectors [first, first + count) of a FAT-order 10 x 80 x 2 image.
Bytes mgtSlice(const Bytes& img, int first, int count) {
    // Takes 512 bytes at each offset test::mgtByteOffset gives, so the result is in MGT order
    // whatever the image layout; first and count are not range-checked here.
    Bytes out;
    for (int n = first; n < first + count; ++n) {
        const std::size_t at = test::mgtByteOffset(n);
        out.insert(out.end(), img.begin() + static_cast<std::ptrdiff_t>(at),
                   img.begin() + static_cast<std::ptrdiff_t>(at + 512));
    }
    return out;
}

// A SAM Coupe floppy: a 10-sector, 80-cylinder, two-sided raw image loaded into the virtual drive,
// with the state set to read from the floppy. The image is kept so expected bytes can be cut from
// it.
struct SamFloppy {
    static constexpr Geometry kGeometry{10, 80, 2};
    Rig r;
    Bytes img = test::rawDisk(kGeometry, 21);
    SamFloppy() {
        r.drive.loadStandard(80, 2, 10, img);
        r.st.diskSource = FromFloppy;
        r.st.geometry = kGeometry;
        r.st.diskSystem = SamCoupe;
    }
};

TEST(MgtSectorsFloppy, RunsGoSideBySideWithASeekPerNewTrack) {
    // Each case gives the expected drive trace. For example, MGT 795 is side 0, cylinder 79,
    // sector 6 (795 / 10 = 79, 795 % 10 + 1 = 6). One read therefore covers sectors 6 to 10, then
    // a seek to cylinder 0 of side 1 precedes a read of sectors 1 to 5. A seekCache equal to the
    // first track skips the first seek, as in the second case, while kSeekCacheNone forces it.
    const struct {
        int first, count, seekCache;
        std::vector<std::string> calls;
    } cases[] = {
        // The end of side 0 into the start of side 1.
        {795, 10, 0,
         {rateLine(2), seekLine(79, 0), rwLine("READ", 0, 79, 0, 6, 11), seekLine(0, 1),
          rwLine("READ", 1, 0, 1, 1, 6)}},
        {0, 10, 0, {rateLine(2), rwLine("READ", 0, 0, 0, 1, 11)}},
        {0, 3, kSeekCacheNone, {rateLine(2), seekLine(0, 0), rwLine("READ", 0, 0, 0, 1, 4)}},
        {15, 10, 0,
         {rateLine(2), seekLine(1, 0), rwLine("READ", 0, 1, 0, 6, 11), seekLine(2, 0),
          rwLine("READ", 0, 2, 0, 1, 6)}},
        {1599, 1, 0, {rateLine(2), seekLine(79, 1), rwLine("READ", 1, 79, 1, 10, 11)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first << " count " << c.count);
        SamFloppy f;
        // Set before the call since it decides whether the run's first track needs a seek.
        f.r.app.floppy.seekCache = c.seekCache;
        // Pre-filled with 0xCC so any sector left unread shows in the comparison.
        Bytes buf(c.count * 512, 0xCC);
        std::vector<std::string> calls =
            callsDuring(f.r.drive, [&] { EXPECT_EQ(ReadMgtSectors(f.r.app, c.first, c.count, buf.data()), 1); });
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(buf, mgtSlice(f.img, c.first, c.count));
        // One open per call, however many tracks and sides the run spans.
        EXPECT_EQ(f.r.drive.counters().opens, 1);
        // The cache ends on the cylinder of the last sector: for 795 and 10, (804 % 800) / 10 = 0;
        // for 1599, 799 / 10 = 79.
        EXPECT_EQ(f.r.app.floppy.seekCache, (c.first + c.count - 1) % 800 / 10);
    }
}

TEST(MgtSectorsFloppy, IdHeadOfSideOneFollowsTheVandLayout) {
    // Only Vand layouts 3 and 5 on a disk whose side-1 IDs carry head 0 give ID head 0. Other Vand
    // layouts, and other systems with those layout numbers, give ID head 1.
    const struct {
        std::uint8_t system;
        int layout;
        bool head0Disk;  // side-1 IDs carry head 0
        int idHead;
    } cases[] = {
        {Vand, 3, true, 0}, {Vand, 5, true, 0}, {Vand, 2, false, 1}, {Vand, 4, false, 1},
        {Vand, 1, false, 1}, {SamCoupe, 3, false, 1}, {AtariSt, 5, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "system " << int(c.system) << " layout " << c.layout);
        Rig r;
        test::loadVandDisk(r.drive, true, true, c.head0Disk);
        const Bytes img = test::vandDisk(true, true);
        r.st.diskSource = FromFloppy;
        r.st.diskSystem = c.system;
        r.st.vandLayout = c.layout;
        Bytes buf(2 * 512);
        std::vector<std::string> calls =
            callsDuring(r.drive, [&] { EXPECT_EQ(ReadMgtSectors(r.app, 800, 2, buf.data()), 1); });
        // MGT 800 is the first sector of side 1, so the two-sector run is sectors 1 and 2 of
        // cylinder 0, and the trace has no seek.
        EXPECT_EQ(calls, (std::vector<std::string>{rateLine(2), rwLine("READ", 1, 0, c.idHead, 1, 3)}));
        EXPECT_EQ(buf, mgtSlice(img, 800, 2));
        // Side 0 always uses head 0.
        calls = callsDuring(r.drive, [&] { EXPECT_EQ(ReadMgtSectors(r.app, 0, 1, buf.data()), 1); });
        EXPECT_EQ(calls.back(), rwLine("READ", 0, 0, 0, 1, 2));
    }
}

TEST(MgtSectorsFloppy, ReadsAt250WritesByTheWorkingSectorsPerTrack) {
    // Reads always switch to rate code 2, which is kRate250. Writes use code 0 when the working
    // sectors per track is 12 or 18, and code 2 for 11, 10 and 0.
    const struct {
        int spt;
        unsigned writeRate;
    } cases[] = {{18, 0}, {12, 0}, {11, 2}, {10, 2}, {0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spt);
        SamFloppy f;
        f.r.st.geometry.spt = c.spt;
        f.r.drive.track(0, 0).rate = static_cast<std::uint8_t>(c.writeRate);  // so that the write lands
        Bytes buf(512);
        auto calls = callsDuring(f.r.drive, [&] { EXPECT_EQ(ReadMgtSectors(f.r.app, 11, 1, buf.data()), 1); });
        EXPECT_EQ(calls.front(), rateLine(2));
        EXPECT_EQ(f.r.app.floppy.rate, kRate250);
        const Bytes data(512, 0x5A);
        // The read of MGT 11 left the cache on cylinder 1, so writing MGT 2 (sector 3 of cylinder
        // 0) seeks back to cylinder 0 first.
        calls = callsDuring(f.r.drive, [&] { EXPECT_EQ(WriteMgtSectors(f.r.app, 2, 1, data.data()), 1); });
        EXPECT_EQ(calls, (std::vector<std::string>{rateLine(c.writeRate), seekLine(0, 0),
                                                   rwLine("WRITE", 0, 0, 0, 3, 4)}));
        EXPECT_EQ(f.r.app.floppy.rate, c.writeRate);
        // sectors is zero-based, so sector 3 is index 2.
        EXPECT_EQ(f.r.drive.track(0, 0).sectors[2].data, data);
    }
}

TEST(MgtSectorsFloppy, WritesLandInMgtOrder) {
    SamFloppy f;
    const Bytes data = test::randomBytes(12 * 512, 4);
    // 794 to 805 spans six sectors on side 0, cylinder 79 and six on side 1, cylinder 0, hence
    // exactly two write calls, one per track.
    ASSERT_EQ(WriteMgtSectors(f.r.app, 794, 12, data.data()), 1);
    EXPECT_EQ(f.r.drive.counters().writes, 2);
    Bytes want = f.img;
    for (int k = 0; k < 12; ++k)
        std::copy_n(data.begin() + k * 512, 512, want.begin() + static_cast<std::ptrdiff_t>(test::mgtByteOffset(794 + k)));
    EXPECT_EQ(f.r.drive.standardImage(80, 2, 10), want);
}

TEST(MgtSectorsFloppy, AFailedWriteKeepsErrorAndTrack) {
    SamFloppy f;
    f.r.drive.faults().protect = true;
    const Bytes data(3 * 512, 1);
    // MGT 1205 is side 1 (1205 - 800 = 405), cylinder 40, sectors 6 to 8. The call returns 0 after
    // that single write.
    auto calls = callsDuring(f.r.drive, [&] { EXPECT_EQ(WriteMgtSectors(f.r.app, 1205, 3, data.data()), 0); });
    // Nothing after the failed write: the error is the caller's to read.
    EXPECT_EQ(calls, (std::vector<std::string>{rateLine(2), seekLine(40, 1), rwLine("WRITE", 1, 40, 1, 6, 9, "err 19")}));
    // Only the low byte of lastError is compared.
    EXPECT_EQ(f.r.drive.lastError() & 0xFF, fderr::WriteProtect);
    EXPECT_EQ(f.r.app.floppy.seekCache, 40);  // the track of the failed chunk
    // The protected write changed no sector of the image.
    EXPECT_EQ(f.r.drive.standardImage(80, 2, 10), f.img);

    // A failed read in the second chunk keeps the first chunk's sectors.
    SamFloppy g;
    g.r.drive.faults().crc.push_back({1, 0, 1});
    Bytes buf(12 * 512, 0xCC);
    // The run 8 to 19 reads sectors 9 and 10 of cylinder 0, then fails on cylinder 1. The first
    // 1024 bytes are kept and the rest stays 0xCC.
    EXPECT_EQ(ReadMgtSectors(g.r.app, 8, 12, buf.data()), 0);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 1024), mgtSlice(g.img, 8, 2));
    EXPECT_EQ(Bytes(buf.begin() + 1024, buf.end()), Bytes(10 * 512, 0xCC));
    EXPECT_EQ(g.r.app.floppy.seekCache, 1);
}

TEST(MgtSectors, OutOfRangeRunsFailUntouched) {
    const struct {
        int first, count;
    } cases[] = {{-1, 1}, {0, 0}, {0, -1}, {1600, 1}, {1599, 2}, {0, 1601}, {INT_MAX, 1}};
    for (const auto& c : cases) {
        SamFloppy f;
        Bytes buf(4 * 512, 0xCC);
        EXPECT_EQ(ReadMgtSectors(f.r.app, c.first, c.count, buf.data()), 0) << c.first << " " << c.count;
        EXPECT_EQ(WriteMgtSectors(f.r.app, c.first, c.count, buf.data()), 0) << c.first << " " << c.count;
        EXPECT_EQ(buf, Bytes(4 * 512, 0xCC));
        // Both calls return 0 without opening the drive, and the buffer is untouched.
        EXPECT_EQ(f.r.drive.counters().opens, 0);
    }
}

// The same 10 x 80 x 2 geometry as a raw file in a temp folder, with the state pointing at it. The
// kind can be changed to test refusals.
struct RawMgt {
    Rig r;
    test::TempDir dir;
    std::string path = dir.file("sam.dsk");
    Bytes img = test::rawDisk({10, 80, 2}, 33);
    explicit RawMgt(ImageKind kind = KindRaw) {
        test::writeFile(path, img);
        r.st.diskSource = FromImage;
        r.st.imageKind = kind;
        r.st.imagePath = path;
        r.st.geometry = {10, 80, 2};
    }
};

TEST(MgtSectorsRawImage, SectorsLieTrackByTrackSide0BeforeSide1) {
    // The file goes cylinder by cylinder at 5120 bytes per track, side 0 then side 1 within each
    // cylinder, while MGT numbers run over all of side 0 first. So 10 (side 0, cylinder 1) is at
    // 10240, 800 (side 1, cylinder 0) at 5120, and 810 at 10240 + 5120 = 15360.
    const struct {
        int first;
        std::size_t offset;
    } cases[] = {{0, 0}, {9, 4608}, {10, 10240}, {800, 5120}, {810, 15360}, {799, 79 * 10240 + 4608},
                 {1599, 79 * 10240 + 5120 + 4608}};
    for (const auto& c : cases) {
        RawMgt m;
        Bytes buf(512);
        ASSERT_EQ(ReadMgtSectors(m.r.app, c.first, 1, buf.data()), 1);
        EXPECT_EQ(buf, Bytes(m.img.begin() + static_cast<std::ptrdiff_t>(c.offset),
                             m.img.begin() + static_cast<std::ptrdiff_t>(c.offset + 512)))
            << c.first;
    }
    // A run over the side boundary, and a write of the same run.
    RawMgt m;
    Bytes buf(14 * 512);
    // 793 to 806 crosses the side boundary at 800.
    ASSERT_EQ(ReadMgtSectors(m.r.app, 793, 14, buf.data()), 1);
    EXPECT_EQ(buf, mgtSlice(m.img, 793, 14));
    const Bytes data = test::randomBytes(14 * 512, 8);
    ASSERT_EQ(WriteMgtSectors(m.r.app, 793, 14, data.data()), 1);
    Bytes want = m.img;
    for (int k = 0; k < 14; ++k)
        std::copy_n(data.begin() + k * 512, 512, want.begin() + static_cast<std::ptrdiff_t>(test::mgtByteOffset(793 + k)));
    EXPECT_EQ(test::readFile(m.path), want);
    // Raw-image access never goes through the drive.
    EXPECT_EQ(m.r.drive.counters().opens, 0);
}

TEST(MgtSectorsRawImage, ShortFileMissingFileAndMsa) {
    {  // past the end: success, buffer rest unchanged
        RawMgt m;
        // The file ends 100 bytes into MGT 800, which starts at offset 5120. Reading 800 and 801
        // succeeds, copies those 100 bytes and leaves the rest of the buffer as it was.
        test::writeFile(m.path, Bytes(m.img.begin(), m.img.begin() + 5120 + 100));
        Bytes buf(2 * 512, 0xCC);
        ASSERT_EQ(ReadMgtSectors(m.r.app, 800, 2, buf.data()), 1);
        Bytes want(2 * 512, 0xCC);
        std::copy_n(m.img.begin() + 5120, 100, want.begin());
        EXPECT_EQ(buf, want);
    }
    {  // missing file
        RawMgt m;
        std::remove(m.path.c_str());
        Bytes buf(512, 0xCC);
        EXPECT_EQ(ReadMgtSectors(m.r.app, 0, 1, buf.data()), 0);
        EXPECT_EQ(WriteMgtSectors(m.r.app, 0, 1, buf.data()), 0);
        // The failed write does not create the file.
        EXPECT_FALSE(fileExists(m.path));
    }
    for (const ImageKind kind : {KindMsa, KindNone}) {  // not a raw image: nothing moves
        // MSA and none kinds are refused for both reads and writes; neither the buffer nor the
        // file changes.
        RawMgt m(kind);
        Bytes buf(512, 0xCC);
        EXPECT_EQ(ReadMgtSectors(m.r.app, 0, 1, buf.data()), 0);
        EXPECT_EQ(WriteMgtSectors(m.r.app, 0, 1, buf.data()), 0);
        EXPECT_EQ(buf, Bytes(512, 0xCC));
        EXPECT_EQ(test::readFile(m.path), m.img);
    }
}

}  // namespace
}  // namespace df
