// ReadSectors / WriteSectors (FAT order) over the VirtualDrive, raw images
// and MSA images.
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

// Copies sectors first to first+count-1 out of a flat image of 512-byte sectors, with no bounds
// check; for example, first 7 and count 5 give bytes 3584 to 6143.
Bytes slice(const Bytes& img, int first, int count) {
    return Bytes(img.begin() + first * 512, img.begin() + (first + count) * 512);
}

// Holds a seeded raw image and a virtual drive loaded with the same bytes, with the state set to
// read from the floppy in geometry g, so ReadSectors and WriteSectors go through the drive and img
// is the expected content.
struct FloppyRig {
    Rig r;
    Bytes img;
    FloppyRig(const Geometry& g, std::uint32_t seed = 1) : img(test::rawDisk(g, seed)) {
        // The geometry goes in as cylinders, sides, then sectors per track, not in the order
        // Geometry keeps it.
        r.drive.loadStandard(g.cyls, g.sides, g.spt, img);
        r.st.geometry = g;
        r.st.diskSource = FromFloppy;
    }
};

// Each case lists every driver call expected. For 9x2 and first 7, count 5, sectors 7 and 8 are R
// 8 and 9 on cylinder 0 head 0 (eot 10), and sectors 9 to 11 are R 1 to 3 on head 1 (eot 4). Since
// 9/18 and 11/18 are both cylinder 0, no seek is needed.
TEST(ReadSectorsFloppy, SplitsRunsAtTrackEndsAndSeeksOnlyOnANewCylinder) {
    const struct {
        Geometry g;
        int first, count, seekCache;
        std::vector<std::string> calls;
    } cases[] = {
        // Mid-track run into head 1 of the same cylinder: two reads, no seek.
        {{9, 80, 2}, 7, 5, 0,
         {rateLine(2), rwLine("READ", 0, 0, 0, 8, 10), rwLine("READ", 1, 0, 1, 1, 4)}},
        // A whole track: sector 1, eot one past the last.
        {{9, 80, 2}, 0, 9, 0, {rateLine(2), rwLine("READ", 0, 0, 0, 1, 10)}},
        // Across a cylinder: a seek before the second cylinder only.
        {{9, 80, 2}, 16, 4, 0,
         {rateLine(2), rwLine("READ", 1, 0, 1, 8, 10), seekLine(1, 0), rwLine("READ", 0, 1, 0, 1, 3)}},
        // Cache unknown: the first chunk seeks too.
        {{9, 80, 2}, 7, 5, kSeekCacheNone,
         {rateLine(2), seekLine(0, 0), rwLine("READ", 0, 0, 0, 8, 10), rwLine("READ", 1, 0, 1, 1, 4)}},
        // Single-sided: head 0 only, cylinder after cylinder.
        {{10, 80, 1}, 8, 4, 0,
         {rateLine(2), rwLine("READ", 0, 0, 0, 9, 11), seekLine(1, 0), rwLine("READ", 0, 1, 0, 1, 3)}},
        // 11 sectors still 250 kbit/s; 12 and up 500 kbit/s.
        {{11, 80, 2}, 22, 1, 1, {rateLine(2), rwLine("READ", 0, 1, 0, 1, 2)}},
        {{12, 80, 2}, 24, 1, 1, {rateLine(0), rwLine("READ", 0, 1, 0, 1, 2)}},
        {{18, 80, 2}, 35, 3, 0,
         {rateLine(0), rwLine("READ", 1, 0, 1, 18, 19), seekLine(1, 0), rwLine("READ", 0, 1, 0, 1, 3)}},
        {{22, 80, 2}, 0, 22, 0, {rateLine(0), rwLine("READ", 0, 0, 0, 1, 23)}},
    };
    // Other cases traced the same way: first 16 on 9x2 is head 1 R 8 and 9, then cylinder 1 R 1
    // and 2; first 35 on 18x2 is head 1 R 18, then cylinder 1 R 1 and 2; the single-sided
    // 10-sector case moves to cylinder 1 after R 10.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.g.spt << "x" << c.g.sides << " first " << c.first << " count "
                                        << c.count);
        // The rig is rebuilt for each case, so a seek or write in one case can't affect the next.
        FloppyRig f(c.g);
        // Put the head where the cache says (it stays on 0 for "none").
        if (c.seekCache != 0 && c.seekCache != kSeekCacheNone) {
            // The drive's head is moved to the cached cylinder so that the drive and the cache
            // agree before the call. Without this, a cache of 1 would skip the seek while the
            // drive still sat on cylinder 0.
            auto dev = f.r.drive.open(kDriveA);
            const std::uint8_t seek[2] = {static_cast<std::uint8_t>(c.seekCache), 0};
            dev->ioctl(ioctl::Seek, seek, 2, nullptr, 0);
        }
        f.r.app.floppy.seekCache = c.seekCache;
        // This clears the open made for the seek above, so the opens count checked below counts
        // only ReadSectors' own open.
        f.r.drive.resetCounters();
        Bytes buf(c.count * 512, 0xCC);
        std::vector<std::string> calls =
            callsDuring(f.r.drive, [&] { EXPECT_EQ(ReadSectors(f.r.app, c.first, c.count, buf.data()), 1); });
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(buf, slice(f.img, c.first, c.count));
        EXPECT_EQ(f.r.drive.counters().opens, 1);
        EXPECT_EQ(f.r.app.floppy.rate, c.g.spt < 12 ? kRate250 : kRate500);
        // The cache ends on the cylinder of the last sector read. For example, 7 and 5 on 9x2 give
        // 11/18 = 0, and 16 and 4 give 19/18 = 1.
        EXPECT_EQ(f.r.app.floppy.seekCache, (c.first + c.count - 1) / (c.g.spt * c.g.sides));
        // The layer fills the record's size code; flags, gap, length stay.
        EXPECT_EQ(f.r.app.floppy.rw.size, 2);
        EXPECT_EQ(f.r.app.floppy.rw.gap, 10);
    }
}

// 90 sectors are 5 cylinders of 2 tracks of 9. That gives 10 track reads; 5 seeks, because an
// unknown cache makes cylinder 0 seek too; and 1 rate change. Together that is 16 commands.
TEST(ReadSectorsFloppy, OneCommandPerTrackRunOneSeekPerCylinderOneOpenPerCall) {
    FloppyRig f({9, 80, 2});
    f.r.app.floppy.seekCache = kSeekCacheNone;
    Bytes buf(9 * 2 * 5 * 512);
    ASSERT_EQ(ReadSectors(f.r.app, 0, 90, buf.data()), 1);  // cylinders 0 to 4
    EXPECT_EQ(buf, slice(f.img, 0, 90));
    const VirtualCounters& n = f.r.drive.counters();
    EXPECT_EQ(n.opens, 1);
    EXPECT_EQ(n.reads, 10);
    EXPECT_EQ(n.seekCommands, 5);
    EXPECT_EQ(n.rateChanges, 1);
    EXPECT_EQ(n.commands, 16);
    // The same cylinder again: no seek at all.
    f.r.drive.resetCounters();
    // Sectors 36 to 53 all lie on cylinder 2 (36/18 = 53/18 = 2). They are read while the cache
    // holds 4, so there is exactly one seek.
    ASSERT_EQ(ReadSectors(f.r.app, 36, 18, buf.data()), 1);
    EXPECT_EQ(f.r.drive.counters().seekCommands, 1);  // cylinder 2 after 4
    f.r.drive.resetCounters();
    // Sectors 40 to 42 are R 5 to 7 on cylinder 2 head 0. The cache now holds 2, so one read and
    // no seek.
    ASSERT_EQ(ReadSectors(f.r.app, 40, 3, buf.data()), 1);
    EXPECT_EQ(f.r.drive.counters().seekCommands, 0);
    EXPECT_EQ(f.r.drive.counters().reads, 1);
}

// Sectors 14 to 17 are R 6 to 9 on cylinder 0 head 1, and 18 to 26 are all of cylinder 1 head 0.
// That makes two write commands, each with eot 10, and one seek between them.
TEST(WriteSectorsFloppy, WritesEachTrackRunOnceAndLeavesTheRestAlone) {
    FloppyRig f({9, 80, 2});
    const Bytes data = test::randomBytes(13 * 512, 5);
    std::vector<std::string> calls =
        callsDuring(f.r.drive, [&] { EXPECT_EQ(WriteSectors(f.r.app, 14, 13, data.data()), 1); });
    EXPECT_EQ(calls, (std::vector<std::string>{rateLine(2), rwLine("WRITE", 1, 0, 1, 6, 10), seekLine(1, 0),
                                               rwLine("WRITE", 0, 1, 0, 1, 10)}));
    // The expected disk is the old image with only bytes 7168 to 13823 replaced, so any stray
    // write elsewhere shows up in standardImage.
    Bytes want = f.img;
    std::copy(data.begin(), data.end(), want.begin() + 14 * 512);
    EXPECT_EQ(f.r.drive.standardImage(80, 2, 9), want);
    EXPECT_EQ(f.r.drive.counters().opens, 1);
    EXPECT_EQ(f.r.app.floppy.seekCache, 1);
}

// Refused geometries: sectors per track of 0, 23 or negative, and sides of 0, 3 or negative.
// Refused runs: a negative first sector, a count of zero or less, and runs whose end overflows
// int. The last two cases fail on the cylinder: 4608/18 = 256, and the run 4607 to 4608 ends
// there.
TEST(SectorsFloppy, UnsafeCallsFailWithoutTouchingDriveOrBuffer) {
    const struct {
        Geometry g;
        int first, count;
    } cases[] = {
        {{0, 80, 2}, 0, 1},       {{23, 80, 2}, 0, 1},  {{-1, 80, 2}, 0, 1},  {{9, 80, 0}, 0, 1},
        {{9, 80, 3}, 0, 1},       {{9, 80, -2}, 0, 1},  {{9, 80, 2}, -1, 1},  {{9, 80, 2}, 0, 0},
        {{9, 80, 2}, 0, -3},      {{9, 80, 2}, INT_MAX, 1}, {{9, 80, 2}, INT_MAX - 1, 2},
        {{9, 80, 2}, 256 * 18, 1},  // cylinder 256 does not fit the ID byte
        {{9, 80, 2}, 255 * 18 + 17, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.g.spt << "x" << c.g.sides << " first " << c.first << " count "
                                        << c.count);
        // The drive holds a valid 9x2 disk and only the state's geometry is made bad, so any
        // failure must come from the argument check.
        FloppyRig f({9, 80, 2});
        f.r.st.geometry = c.g;
        f.r.drive.resetCounters();
        Bytes buf(2 * 512, 0xCC);
        EXPECT_EQ(ReadSectors(f.r.app, c.first, c.count, buf.data()), 0);
        EXPECT_EQ(WriteSectors(f.r.app, c.first, c.count, buf.data()), 0);
        EXPECT_EQ(buf, Bytes(2 * 512, 0xCC));
        // Zero opens show that the check happens before the device is opened; the unchanged 0xCC
        // buffer shows that nothing was copied.
        EXPECT_EQ(f.r.drive.counters().opens, 0);
        EXPECT_EQ(f.r.app.floppy.seekCache, 0);
    }
}

TEST(SectorsFloppy, AFailedCommandEndsTheCallAndKeepsItsError) {
    // Read: a CRC error in the second chunk; the first chunk stays read.
    {
        FloppyRig f({9, 80, 2});
        // Sectors 10 to 17 are R 2 to 9 on cylinder 0 head 1, and 18 to 21 are cylinder 1 head 0.
        // The fault errs the second command, so only the first 8 sectors reach the buffer.
        f.r.drive.faults().crc.push_back({1, 0, 2});
        Bytes buf(12 * 512, 0xCC);
        std::vector<std::string> calls =
            callsDuring(f.r.drive, [&] { EXPECT_EQ(ReadSectors(f.r.app, 10, 12, buf.data()), 0); });
        EXPECT_EQ(calls, (std::vector<std::string>{rateLine(2), rwLine("READ", 1, 0, 1, 2, 10), seekLine(1, 0),
                                                   rwLine("READ", 0, 1, 0, 1, 5, "err 23")}));
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 8 * 512), slice(f.img, 10, 8));
        EXPECT_EQ(Bytes(buf.begin() + 8 * 512, buf.end()), Bytes(4 * 512, 0xCC));
        // The seek to cylinder 1 was issued, but the cache keeps the cylinder of the last chunk
        // that succeeded.
        EXPECT_EQ(f.r.app.floppy.seekCache, 0);  // the last chunk that succeeded
        // Equal counts show that the device is closed on the failure path as well.
        EXPECT_EQ(f.r.drive.counters().closes, f.r.drive.counters().opens);
    }
    // Write on a protected disk: the failed write is the last driver call.
    {
        FloppyRig f({9, 80, 2});
        // With the disk protected, the first write command fails. The low byte of the drive's last
        // error must name write protection, and the image must stay byte for byte as it was.
        f.r.drive.faults().protect = true;
        const Bytes data(2 * 512, 0x11);
        std::vector<std::string> calls =
            callsDuring(f.r.drive, [&] { EXPECT_EQ(WriteSectors(f.r.app, 0, 2, data.data()), 0); });
        EXPECT_EQ(calls, (std::vector<std::string>{rateLine(2), rwLine("WRITE", 0, 0, 0, 1, 3, "err 19")}));
        EXPECT_EQ(f.r.drive.lastError() & 0xFF, fderr::WriteProtect);
        EXPECT_EQ(f.r.drive.standardImage(80, 2, 9), f.img);
    }
    // No driver: the device does not open.
    {
        FloppyRig f({9, 80, 2});
        // With driver version 0 the open fails. Both calls return 0 without issuing any command or
        // touching the buffer.
        f.r.drive.setDriverVersion(0);
        Bytes buf(512, 0xCC);
        EXPECT_EQ(ReadSectors(f.r.app, 0, 1, buf.data()), 0);
        EXPECT_EQ(WriteSectors(f.r.app, 0, 1, buf.data()), 0);
        EXPECT_EQ(buf, Bytes(512, 0xCC));
    }
}

// ---- Raw images ----

struct ImageRig {
    // Writes the bytes to a temporary file and points the state at it as an image of the given
    // kind and geometry. The virtual drive is left idle, so its open count shows whether image
    // access ever reaches it.
    Rig r;
    test::TempDir dir;
    std::string path;
    ImageRig(const std::string& name, const Bytes& bytes, ImageKind kind, const Geometry& g) {
        path = dir.file(name);
        test::writeFile(path, bytes);
        r.st.diskSource = FromImage;
        r.st.imageKind = kind;
        r.st.imagePath = path;
        r.st.geometry = g;
    }
};

TEST(SectorsRawImage, ReadAndWriteAtSectorTimes512) {
    const Bytes img = test::rawDisk({9, 80, 2}, 3);
    ImageRig ir("disk.st", img, KindRaw, {9, 80, 2});
    Bytes buf(5 * 512);
    ASSERT_EQ(ReadSectors(ir.r.app, 7, 5, buf.data()), 1);
    EXPECT_EQ(buf, slice(img, 7, 5));
    const Bytes data = test::randomBytes(3 * 512, 9);
    // The data buffer holds 3 sectors, but only the first 1024 bytes may land, at byte 736256,
    // which is the file's last two sectors.
    ASSERT_EQ(WriteSectors(ir.r.app, 1438, 2, data.data()), 1);  // the last two sectors
    Bytes want = img;
    std::copy(data.begin(), data.begin() + 1024, want.begin() + 1438 * 512);
    EXPECT_EQ(test::readFile(ir.path), want);
    EXPECT_EQ(ir.r.drive.counters().opens, 0);
}

TEST(SectorsRawImage, TheGeometryDoesNotMatter) {
    // Even a geometry the floppy would refuse: sector n is at n x 512.
    const Bytes img = test::rawDisk({10, 80, 2}, 4);
    // A geometry of 0,0,0 would be refused for a floppy. On a raw image, sector 10 is still read
    // from byte 5120.
    ImageRig ir("vand.dsk", img, KindRaw, {0, 0, 0});
    Bytes buf(512);
    ASSERT_EQ(ReadSectors(ir.r.app, 10, 1, buf.data()), 1);
    EXPECT_EQ(buf, slice(img, 10, 1));
}

// The file is 8*512+100 = 4196 bytes. Reading sectors 7 to 9 from byte 3584 gets only 612 bytes;
// the remaining 924 bytes keep 0xCC, and the call still returns 1.
TEST(SectorsRawImage, ReadPastTheEndLeavesTheRestOfTheBuffer) {
    const Bytes img = test::rawDisk({9, 1, 1}, 5);  // 9 sectors
    Bytes shortImg(img.begin(), img.begin() + 8 * 512 + 100);
    ImageRig ir("short.st", shortImg, KindRaw, {9, 80, 2});
    Bytes buf(3 * 512, 0xCC);
    ASSERT_EQ(ReadSectors(ir.r.app, 7, 3, buf.data()), 1);
    Bytes want(3 * 512, 0xCC);
    std::copy(shortImg.begin() + 7 * 512, shortImg.end(), want.begin());
    EXPECT_EQ(buf, want);
    Bytes far(512, 0xCC);
    // Sector 5000 starts beyond the file. The call succeeds and leaves the buffer as it was.
    ASSERT_EQ(ReadSectors(ir.r.app, 5000, 1, far.data()), 1);
    EXPECT_EQ(far, Bytes(512, 0xCC));
}

TEST(SectorsImage, FailuresReturn0) {
    const Bytes img = test::rawDisk({9, 80, 2}, 6);
    Bytes buf(512, 0xCC);
    {  // missing file: read and write fail, and the write creates nothing
        ImageRig ir("gone.st", img, KindRaw, {9, 80, 2});
        // The file is removed after setup, so the state names a path that no longer exists.
        std::remove(ir.path.c_str());
        EXPECT_EQ(ReadSectors(ir.r.app, 0, 1, buf.data()), 0);
        EXPECT_EQ(WriteSectors(ir.r.app, 0, 1, buf.data()), 0);
        EXPECT_FALSE(fileExists(ir.path));
    }
    {  // no image kind
        ImageRig ir("disk.img", img, KindNone, {9, 80, 2});
        EXPECT_EQ(ReadSectors(ir.r.app, 0, 1, buf.data()), 0);
        EXPECT_EQ(WriteSectors(ir.r.app, 0, 1, buf.data()), 0);
        EXPECT_EQ(test::readFile(ir.path), img);
    }
    {  // bad arguments on an image
        ImageRig ir("disk.st", img, KindRaw, {9, 80, 2});
        EXPECT_EQ(ReadSectors(ir.r.app, -1, 1, buf.data()), 0);
        EXPECT_EQ(ReadSectors(ir.r.app, 0, 0, buf.data()), 0);
        // INT_MAX plus a count of 1 overflows int, so the write must be refused before it touches
        // the file.
        EXPECT_EQ(WriteSectors(ir.r.app, INT_MAX, 1, buf.data()), 0);
        EXPECT_EQ(test::readFile(ir.path), img);
    }
    // One buffer serves every block above, so this single check covers all the failed reads.
    EXPECT_EQ(buf, Bytes(512, 0xCC));
}

// ---- MSA images ----

TEST(SectorsMsaImage, ReadsRawAndPackedTracksAlike) {
    // The same disk is written both as unpacked and as packed tracks, and each must read back
    // identically.
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "packed" : "raw");
        const Geometry g{9, 80, 2};
        Bytes img = test::rawDisk(g, 8);
        // Long runs so that packing really happens on some tracks.
        std::fill(img.begin() + 20 * 512, img.begin() + 40 * 512, 0x00);
        std::fill(img.begin() + 41 * 512, img.begin() + 43 * 512, 0xE5);
        ImageRig ir("disk.msa", test::msaFile(g, img, compress), KindMsa, g);
        const struct {
            int first, count;
        } runs[] = {{0, 1}, {7, 5}, {16, 30}, {35, 20}, {1430, 10}, {0, 1440}};
        for (const auto& run : runs) {
            Bytes buf(run.count * 512, 0xCC);
            ASSERT_EQ(ReadSectors(ir.r.app, run.first, run.count, buf.data()), 1) << run.first;
            EXPECT_EQ(buf, slice(img, run.first, run.count)) << run.first;
        }
    }
}

TEST(SectorsMsaImage, ARawTrackIsCopiedWithoutDecoding) {
    // 0xE5 items inside a track stored unpacked must come back as they are.
    const Geometry g{9, 1, 1};
    // Every 4-byte group here has the form of a packed run item, so decoding this unpacked track
    // would change its bytes.
    Bytes track(9 * 512);
    for (std::size_t i = 0; i < track.size(); i += 4) {
        track[i] = 0xE5;
        track[i + 1] = 0x41;
        track[i + 2] = 0x00;
        track[i + 3] = 0x10;
    }
    // The header gives 9 sectors per track, a sides field of 0 and first and last track 0, so the
    // file holds exactly one track.
    Bytes file = {0x0E, 0x0F, 0, 9, 0, 0, 0, 0, 0, 0};
    const Bytes rec = test::msaRecord(track, false);
    // The record's length is 4608, stored big-endian as 0x12 0x00, which equals a whole track and
    // marks it as stored unpacked.
    ASSERT_EQ(Bytes(rec.begin(), rec.begin() + 2), (Bytes{0x12, 0x00}));  // 4608: high byte 18
    file.insert(file.end(), rec.begin(), rec.end());
    ImageRig ir("raw.msa", file, KindMsa, g);
    Bytes buf(9 * 512);
    ASSERT_EQ(ReadSectors(ir.r.app, 0, 9, buf.data()), 1);
    EXPECT_EQ(buf, track);
}

TEST(SectorsMsaImage, ShortAndLongRecordsFillExactlyOneTrack) {
    const Geometry g{9, 3, 1};
    // Track 0 is whole; track 1 packs to 1000 bytes of 0x33 only (the rest
    // of that track reads as zeros, not as track 0's bytes); track 2 packs to
    // more than a track (5000 bytes of 0x44), cut at the track's end.
    const Bytes whole = test::randomBytes(9 * 512, 3);
    // A last track of 2 makes three records. The second record is 4 bytes that expand to 1000
    // bytes of 0x33; the third expands to 5000 bytes of 0x44, which is 392 more than a track
    // holds.
    Bytes file = {0x0E, 0x0F, 0, 9, 0, 0, 0, 0, 0, 2};
    for (const Bytes& rec : {test::msaRecord(whole, false), Bytes{0x00, 0x04, 0xE5, 0x33, 0x03, 0xE8},
                             Bytes{0x00, 0x04, 0xE5, 0x44, 0x13, 0x88}})
        file.insert(file.end(), rec.begin(), rec.end());
    ImageRig ir("odd.msa", file, KindMsa, g);
    Bytes want(27 * 512, 0);
    std::copy(whole.begin(), whole.end(), want.begin());
    // Track 1 starts at byte 4608 and track 2 at byte 9216. Track 2 is filled with 0x44 up to
    // 13824, and the excess is dropped.
    std::fill(want.begin() + 4608, want.begin() + 4608 + 1000, 0x33);
    std::fill(want.begin() + 9216, want.end(), 0x44);
    Bytes buf(27 * 512, 0xCC);
    ASSERT_EQ(ReadSectors(ir.r.app, 0, 27, buf.data()), 1);
    EXPECT_EQ(buf, want);
    // Sectors of the short track one at a time.
    for (int n = 9; n < 18; ++n) {
        Bytes one(512, 0xCC);
        ASSERT_EQ(ReadSectors(ir.r.app, n, 1, one.data()), 1);
        EXPECT_EQ(one, slice(want, n, 1)) << n;
    }
}

// The file holds two tracks, so sectors 0 to 17 exist. Sector 18 and any run reaching it fail, and
// so do sectors-per-track values of 0, 128 and -9.
TEST(SectorsMsaImage, MissingTrackOrBadGeometryFails) {
    const Geometry g{9, 2, 1};
    const Bytes img = test::rawDisk(g, 2);
    const Bytes file = test::msaFile(g, img, true);
    const struct {
        int spt, first, count;
        int result;
    } cases[] = {
        {9, 17, 1, 1},  // last sector present
        {9, 18, 1, 0},  // track 2 is not in the file
        {9, 10, 9, 0},  // runs into it
        {0, 0, 1, 0},   {128, 0, 1, 0}, {-9, 0, 1, 0},
    };
    for (const auto& c : cases) {
        ImageRig ir("disk.msa", file, KindMsa, {c.spt, 2, 1});
        Bytes buf(c.count * 512, 0xCC);
        EXPECT_EQ(ReadSectors(ir.r.app, c.first, c.count, buf.data()), c.result) << c.spt << " " << c.first;
    }
}

// Both writes return 0. The file must stay byte for byte the same, whether the target sector is 0
// or 100.
TEST(SectorsMsaImage, WriteReturns0AndLeavesTheFile) {
    const Geometry g{9, 80, 2};
    const Bytes file = test::msaFile(g, test::rawDisk(g, 1), true);
    ImageRig ir("disk.MSA", file, KindMsa, g);
    const Bytes data(512, 0x77);
    EXPECT_EQ(WriteSectors(ir.r.app, 0, 1, data.data()), 0);
    EXPECT_EQ(WriteSectors(ir.r.app, 100, 1, data.data()), 0);
    EXPECT_EQ(test::readFile(ir.path), file);
}

}  // namespace
}  // namespace df
