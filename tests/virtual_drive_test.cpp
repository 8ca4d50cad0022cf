// The simulated controller and disk: every driver call, every fault, the
// trace, the image files it loads and writes back, and its options.
#include "virtualdrive/virtual_drive.h"
#include "virtualdrive/virtual_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "disk/floppy/drive.h"
#include "images/edsk.h"
#include "images/msa.h"
#include "images/stt.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "util/bytes.h"

namespace df {
namespace {

using test::ids;
using test::randomBytes;
using test::readFile;
using test::TempDir;
using test::writeFile;
using Bytes = std::vector<std::uint8_t>;

// Bytes in one sector of size code 2; every buffer length and image offset in these tests is a
// multiple of it, and size codes 3 and 6 here give 1024 and 8192 bytes.
constexpr std::size_t kSec = 512;

// Builds the 9-byte read/write record in the order the trace prints it: flags, physical head, the
// ID's C, H, R and size code N, then eot, then the fixed bytes 10 and 0xFF. The drive transfers R
// up to eot - 1, so R 1 with eot 10 asks for 9 sectors. Flags default to 0x40; the cases treat
// 0x00 as an FM request, which is refused.
Bytes rwRecord(int phead, int c, int h, int r, int n, int eot, int flags = 0x40) {
    return {static_cast<std::uint8_t>(flags), static_cast<std::uint8_t>(phead),
            static_cast<std::uint8_t>(c),     static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(r),     static_cast<std::uint8_t>(n),
            static_cast<std::uint8_t>(eot),   10,
            0xFF};
}

// Encodes a format request through FormatParams::bytes, so the tests and the drive share one
// encoding. The headers go in the order given, and that order is what a later scan reports. The
// fill byte defaults to 0xE5.
Bytes formatRecord(int phead, int n, std::vector<IdHeader> ids, int fill = 0xE5, int flags = 0x40) {
    FormatParams fp;
    fp.flags = static_cast<std::uint8_t>(flags);
    fp.phead = static_cast<std::uint8_t>(phead);
    fp.size = static_cast<std::uint8_t>(n);
    fp.fill = static_cast<std::uint8_t>(fill);
    fp.headers = std::move(ids);
    return fp.bytes();
}

// A double-density disk of 80 x 2 x 9 random sectors with drive A open.
class Drive : public ::testing::Test {
protected:
    // The drive keeps its disk, head cylinder, data rate, counters and faults itself, so all of
    // these outlive any one device handle.
    VirtualDrive d;
    // Seed 7 makes the image repeatable. Its 80 × 2 × 9 × 512 = 737,280 bytes use the same layout
    // that rawSectors indexes.
    Bytes raw = randomBytes(80 * 2 * 9 * kSec, 7);
    // Drive A stays open for the whole test. Resetting this handle closes the device, which the
    // close counter and the saving of image files both observe.
    std::unique_ptr<FloppyDevice> dev;

    // The disk has to be loaded before the open, so that the device sees this disk and not the
    // blank one a fresh drive holds.
    void SetUp() override {
        d.loadStandard(80, 2, 9, raw);
        dev = d.open(kDriveA);
        // An ASSERT in SetUp ends the test, so every test body can use dev without checking it for
        // null.
        ASSERT_NE(dev, nullptr);
    }
    // `out` is both the output buffer and, for writes, the data.
    bool io(std::uint32_t code, const Bytes& in, Bytes& out) {
        // An empty vector is passed as a null output pointer with length 0. Calls that return
        // nothing therefore send no output buffer at all.
        return dev->ioctl(code, in.data(), in.size(), out.empty() ? nullptr : out.data(), out.size());
    }
    // Used for calls that take only an input record, such as rate, seek and format. The output
    // length is zero.
    bool io(std::uint32_t code, const Bytes& in) {
        Bytes none;
        return io(code, in, none);
    }
    // Sends the one-byte rate code. Code 2 is kRate250, which the 9-sector tracks here need. Code
    // 0 formats tracks at kRate500, as the format test shows.
    bool rate(int r) { return io(ioctl::SetDataRate, {static_cast<std::uint8_t>(r)}); }
    // The seek record is the cylinder, then the physical head. A 1-byte record, or head 2, fails
    // with 87 and leaves the head where it was.
    bool seek(int c, int h = 0) {
        return io(ioctl::Seek, {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h)});
    }
    // Returns sectors R to R + count - 1 of one track from the flat image, cylinder-major with the
    // side inside it. For example, c 5, h 1, r 9 starts at ((5 × 2 + 1) × 9 + 8) × 512 = 54,784.
    Bytes rawSectors(int c, int h, int r, int count) const {
        const std::size_t at = ((static_cast<std::size_t>(c) * 2 + h) * 9 + (r - 1)) * kSec;
        return Bytes(raw.begin() + at, raw.begin() + at + count * kSec);
    }
    // The buffer is prefilled with 0xCC so that bytes the scan did not write stay visible. The
    // result is parsed even when the call fails, so a caller that expects failure should ignore
    // the headers it gets back.
    ScanResult scan(int head, bool expectOk = true) {
        Bytes out(ScanResult::kSize, 0xCC);
        EXPECT_EQ(io(ioctl::ScanTrack, {0x40, static_cast<std::uint8_t>(head)}, out), expectOk);
        return ScanResult::parse(out.data());
    }
};

// ---- devices and version ---------------------------------------------------

TEST(VirtualDriveOpen, NamesSharingAndMissingDriver) {
    VirtualDrive d;
    // Only the two known names open. A near name, an empty name and a drive letter all fail with
    // 2.
    struct Case {
        std::string name;
        bool opens;
    } cases[] = {{kDriveA, true}, {kControlDevice, true}, {"\\\\.\\fdraw1", false}, {"", false}, {"A:", false}};
    for (const Case& c : cases) {
        // Each handle opened here is released at the end of its loop pass. The two that succeed
        // therefore count as both an open and a close, and the drive is free again for the next
        // part.
        auto dev = d.open(c.name);
        EXPECT_EQ(dev != nullptr, c.opens) << c.name;
        if (!c.opens) {
            EXPECT_EQ(d.lastError(), 2u) << c.name;
        }
    }
    // The driver grants no sharing: a second open of an open device fails.
    auto a = d.open(kDriveA);
    ASSERT_NE(a, nullptr);
    // The control device and drive A are separate devices, so holding a does not stop ctl from
    // opening.
    auto ctl = d.open(kControlDevice);
    ASSERT_NE(ctl, nullptr);
    // While a is open, a second open of drive A fails with 32. The control device also refuses a
    // second handle while ctl is held.
    EXPECT_EQ(d.open(kDriveA), nullptr);
    EXPECT_EQ(d.lastError(), 32u);
    EXPECT_EQ(d.open(kControlDevice), nullptr);
    // Releasing a frees drive A. The handle returned by the next open is a temporary, so it closes
    // again at the end of that statement; that close is the fourth.
    a.reset();
    EXPECT_NE(d.open(kDriveA), nullptr);
    EXPECT_EQ(d.counters().opens, 5);  // 2 from the table, a, ctl, the last
    EXPECT_EQ(d.counters().closes, 4);  // all but ctl

    // With driver version 0, driverPresent is false. Both device names then fail with 2, the same
    // error as a name that matches nothing.
    VirtualDrive none;
    none.setDriverVersion(0);
    EXPECT_FALSE(none.driverPresent());
    EXPECT_EQ(none.open(kControlDevice), nullptr);
    EXPECT_EQ(none.open(kDriveA), nullptr);
    EXPECT_EQ(none.lastError(), 2u);
}

TEST(VirtualDriveOpen, VersionOnBothDevicesAndControlDeviceAnswersNothingElse) {
    VirtualDrive d;
    // The version comes back least significant byte first: 0x0100000B arrives as 0B 00 00 01.
    d.setDriverVersion(0x0100000Bu);
    for (const char* name : {kControlDevice, kDriveA}) {
        auto dev = d.open(name);
        Bytes out(4, 0);
        ASSERT_TRUE(dev->ioctl(ioctl::GetVersion, nullptr, 0, out.data(), out.size())) << name;
        EXPECT_EQ(out, (Bytes{0x0B, 0x00, 0x00, 0x01})) << name;
        // An output buffer of 3 bytes is one short of the 4-byte version, so the call fails with
        // 87 on both devices.
        EXPECT_FALSE(dev->ioctl(ioctl::GetVersion, nullptr, 0, out.data(), 3)) << name;
        EXPECT_EQ(d.lastError(), 87u);
    }
    auto ctl = d.open(kControlDevice);
    const std::uint8_t r = 2, sk[2] = {0, 0};
    Bytes buf(512);
    // Apart from GetVersion, the control device refuses each call tried here, whether rate, seek
    // or read, with error 1.
    EXPECT_FALSE(ctl->ioctl(ioctl::SetDataRate, &r, 1, nullptr, 0));
    EXPECT_EQ(d.lastError(), 1u);
    EXPECT_FALSE(ctl->ioctl(ioctl::Seek, sk, 2, nullptr, 0));
    const Bytes rw = rwRecord(0, 0, 0, 1, 2, 2);
    // The no-disk fault does not change the control device's answer: it still fails the read with
    // 1, not with the no-disk code 88.
    d.faults().noDisk = true;  // no-disk is a drive matter: the control device still says 1
    EXPECT_FALSE(ctl->ioctl(ioctl::ReadData, rw.data(), rw.size(), buf.data(), buf.size()));
    EXPECT_EQ(d.lastError(), 1u);
    auto drv = d.open(kDriveA);
    // A code the drive does not know also fails with 1.
    EXPECT_FALSE(drv->ioctl(0x0022E999, nullptr, 0, nullptr, 0));
    EXPECT_EQ(d.lastError(), 1u);
}

// ---- reads ---------------------------------------------------------------

TEST_F(Drive, ReadDataCases) {
    // Rate and seekCyl are applied before every case, because the head and rate carry over from
    // one case to the next. err 0 means the read must succeed.
    struct Case {
        const char* what;
        int rate, seekCyl;
        Bytes rw;
        std::size_t outLen;
        std::uint32_t err;  // 0: success
        // On success, c, h, r and count pick the expected slice of the image. In "eot one past a
        // sector the track lacks", R 8 to eot 11 asks for sectors 8, 9 and the absent 10. The
        // whole read then fails with 27 and nothing reaches the buffer.
        int c = 0, h = 0, r = 0, count = 0;  // expected data on success
    } cases[] = {
        {"whole track", 2, 5, rwRecord(0, 5, 0, 1, 2, 10), 9 * kSec, 0, 5, 0, 1, 9},
        {"one sector, side 1", 2, 5, rwRecord(1, 5, 1, 9, 2, 10), kSec, 0, 5, 1, 9, 1},
        {"a run inside the track, bigger buffer", 2, 79, rwRecord(1, 79, 1, 3, 2, 6), 4 * kSec, 0, 79, 1,
         3, 3},
        {"missing seek", 2, 0, rwRecord(0, 5, 0, 1, 2, 2), kSec, 27},
        {"wrong data rate", 0, 5, rwRecord(0, 5, 0, 1, 2, 2), kSec, 27},
        {"eot one past a sector the track lacks", 2, 5, rwRecord(0, 5, 0, 8, 2, 11), 3 * kSec, 27},
        {"sector 0", 2, 5, rwRecord(0, 5, 0, 0, 2, 1), kSec, 27},
        {"ID head differs", 2, 5, rwRecord(0, 5, 1, 1, 2, 2), kSec, 27},
        {"size code differs", 2, 5, rwRecord(0, 5, 0, 1, 3, 2), 2 * kSec, 27},
        {"FM request", 2, 5, rwRecord(0, 5, 0, 1, 2, 2, 0x00), kSec, 27},
        {"cylinder beyond the drive", 2, 86, rwRecord(0, 86, 0, 1, 2, 2), kSec, 27},
        {"eot equal to R", 2, 5, rwRecord(0, 5, 0, 3, 2, 3), kSec, 87},
        {"eot below R", 2, 5, rwRecord(0, 5, 0, 3, 2, 2), kSec, 87},
        {"buffer one byte short", 2, 5, rwRecord(0, 5, 0, 1, 2, 10), 9 * kSec - 1, 87},
        {"size code 7", 2, 5, rwRecord(0, 5, 0, 1, 7, 2), 16384, 87},
        {"physical head 2", 2, 5, rwRecord(2, 5, 0, 1, 2, 2), kSec, 87},
        {"record of 8 bytes", 2, 5,
         [] {
             // Dropping the trailing 0xFF leaves an 8-byte record. It is refused with 87 before
             // any sector is looked for.
             Bytes b = rwRecord(0, 5, 0, 1, 2, 2);
             b.pop_back();
             return b;
         }(),
         kSec, 87},
    };
    // All cases share one open drive. The rate and seek at the top of each pass keep one case's
    // state from leaking into the next.
    for (const Case& c : cases) {
        ASSERT_TRUE(rate(c.rate));
        ASSERT_TRUE(seek(c.seekCyl));
        // 64 guard bytes of 0xCC follow the outLen that the call is told about. They catch any
        // write past that length.
        Bytes buf(c.outLen + 64, 0xCC);
        // The call is given c.outLen, not buf.size(), so the guard bytes lie outside the buffer
        // the drive sees.
        const bool ok = dev->ioctl(ioctl::ReadData, c.rw.data(), c.rw.size(), buf.data(), c.outLen);
        EXPECT_EQ(ok, c.err == 0) << c.what;
        if (c.err) {
            EXPECT_EQ(d.lastError(), c.err) << c.what;
            // A failed read finds nothing here; nothing is ever written past the buffer.
            EXPECT_EQ(buf, Bytes(c.outLen + 64, 0xCC)) << c.what;
        } else {
            // A successful read fills exactly count sectors from the front. In "a run inside the
            // track", R 3 to eot 6 gives 3 sectors, so the fourth sector of the buffer and the
            // guard stay 0xCC.
            const Bytes want = rawSectors(c.c, c.h, c.r, c.count);
            EXPECT_EQ(Bytes(buf.begin(), buf.begin() + want.size()), want) << c.what;
            EXPECT_EQ(Bytes(buf.begin() + want.size(), buf.end()), Bytes(buf.size() - want.size(), 0xCC))
                << c.what;
        }
    }
}

TEST(VirtualDriveRate, HighDensityTracksReadOnlyAt500) {
    VirtualDrive d;
    const Bytes raw = randomBytes(80 * 2 * 18 * kSec, 3);
    // With 18 sectors a track, loadStandard marks every track as a 500 kbit/s track.
    d.loadStandard(80, 2, 18, raw);
    EXPECT_EQ(d.track(0, 0).rate, kRate500);
    auto dev = d.open(kDriveA);
    // Only eot is set. The comparison with the image's first 18 sectors shows that the other
    // defaults address cylinder 0, head 0, from R 1 at 512 bytes.
    ReadWriteParams rw;
    rw.eot = 19;
    Bytes buf(18 * kSec);
    ASSERT_TRUE(fdSetRate(*dev, kRate250));
    // At 250 kbit/s the 500 kbit/s track shows no ID, so the read fails with 27 instead of
    // returning data.
    EXPECT_FALSE(fdRead(*dev, rw, buf.data(), buf.size()));
    EXPECT_EQ(d.lastError(), 27u);
    ASSERT_TRUE(fdSetRate(*dev, kRate500));
    ASSERT_TRUE(fdRead(*dev, rw, buf.data(), buf.size()));
    EXPECT_EQ(buf, Bytes(raw.begin(), raw.begin() + 18 * kSec));
    // Rates: 11 sectors a track double density, 12 high density.
    VirtualDrive e;
    // Each loadStandard call replaces the disk. 11 sectors a track still count as double density;
    // 12 switch the track to 500.
    e.loadStandard(1, 1, 11, {});
    EXPECT_EQ(e.track(0, 0).rate, kRate250);
    e.loadStandard(1, 1, 12, {});
    EXPECT_EQ(e.track(0, 0).rate, kRate500);
    // Rate code 4 is refused with 87, and the drive keeps the last rate it accepted, 500.
    EXPECT_FALSE(fdSetRate(*dev, 4));
    EXPECT_EQ(d.lastError(), 87u);
    EXPECT_EQ(d.rate(), kRate500);
}

TEST_F(Drive, HeadStaysWhereTheLastSeekPutItAcrossOpens) {
    VirtualDrive fresh;
    // A fresh drive starts with its head on cylinder 0.
    EXPECT_EQ(fresh.headCylinder(), 0);
    ASSERT_TRUE(rate(2));
    ASSERT_TRUE(seek(7, 1));
    // Closing and reopening keeps both the head cylinder and the rate. Both belong to the
    // VirtualDrive, not to the handle.
    dev.reset();
    dev = d.open(kDriveA);
    EXPECT_EQ(d.headCylinder(), 7);
    EXPECT_EQ(d.rate(), kRate250);
    Bytes buf(kSec);
    // This read reaches cylinder 7 side 1 with no new seek, so it succeeds only because the head
    // stayed where the earlier seek put it.
    EXPECT_TRUE(io(ioctl::ReadData, rwRecord(1, 7, 1, 2, 2, 3), buf));
    EXPECT_EQ(buf, rawSectors(7, 1, 2, 1));
    EXPECT_FALSE(io(ioctl::Seek, {3}));  // record too short
    EXPECT_EQ(d.lastError(), 87u);
    // Head 2 is refused with 87 even though the cylinder is valid. The cylinder check afterwards
    // shows the refused seeks did not move the head.
    EXPECT_FALSE(seek(3, 2));
    EXPECT_EQ(d.lastError(), 87u);
    EXPECT_EQ(d.headCylinder(), 7);
}

// ---- writes ---------------------------------------------------------------

TEST_F(Drive, WriteDataGoesThroughTheOutputBuffer) {
    ASSERT_TRUE(rate(2));
    ASSERT_TRUE(seek(3));
    Bytes data = randomBytes(2 * kSec, 99);
    // The data travels in the output buffer. R 4 to eot 6 writes two sectors, 4 and 5, on cylinder
    // 3 side 1.
    ASSERT_TRUE(io(ioctl::WriteData, rwRecord(1, 3, 1, 4, 2, 6), data));
    // changed() turns true after a successful write. A later close of the device saves the disk
    // only when this flag is set.
    EXPECT_TRUE(d.changed());
    Bytes back(2 * kSec);
    ASSERT_TRUE(io(ioctl::ReadData, rwRecord(1, 3, 1, 4, 2, 6), back));
    EXPECT_EQ(back, data);
    Bytes want = raw;
    // Sector 4 of cylinder 3 side 1 starts at ((3 × 2 + 1) × 9 + 3) × 512 = 33,792 in the flat
    // image.
    std::copy(data.begin(), data.end(), want.begin() + ((3 * 2 + 1) * 9 + 3) * kSec);
    // standardImage rebuilds the flat 80 × 2 × 9 layout from the tracks. The written bytes must
    // appear at that offset and nowhere else.
    EXPECT_EQ(d.standardImage(80, 2, 9), want);
}

TEST_F(Drive, WriteFailuresLeaveTheDiskAlone) {
    struct Case {
        const char* what;
        bool protect, noDisk;
        int rate, seekCyl;
        Bytes rw;
        std::size_t len;
        std::uint32_t err;
    } cases[] = {
        {"write protected", true, false, 2, 3, rwRecord(0, 3, 0, 1, 2, 2), kSec, 19},
        {"no disk, protected too", true, true, 2, 3, rwRecord(0, 3, 0, 1, 2, 2), kSec, 88},
        {"wrong rate", false, false, 0, 3, rwRecord(0, 3, 0, 1, 2, 2), kSec, 27},
        {"missing seek", false, false, 2, 0, rwRecord(0, 3, 0, 1, 2, 2), kSec, 27},
        {"buffer short", false, false, 2, 3, rwRecord(0, 3, 0, 1, 2, 3), 2 * kSec - 1, 87},
        {"eot equal to R", false, false, 2, 3, rwRecord(0, 3, 0, 1, 2, 1), kSec, 87},
        {"first sector not on the track", false, false, 2, 3, rwRecord(0, 3, 0, 10, 2, 11), kSec, 27},
    };
    // The fault flags are set directly on the struct and stay until overwritten, so every row sets
    // both of them.
    for (const Case& c : cases) {
        d.faults().protect = c.protect;
        // The "no disk, protected too" row fails with 88, not 19, so the drive checks for no disk
        // before it checks write protection.
        d.faults().noDisk = c.noDisk;
        ASSERT_TRUE(rate(c.rate));
        ASSERT_TRUE(seek(c.seekCyl));
        // 0x11 data differs from the random image, so any sector a failed write reached would show
        // up in the image comparison after the loop.
        Bytes data(c.len, 0x11);
        // "buffer short" is R 1 to eot 3, which needs 1024 bytes but gets 1023, and fails with 87.
        // "first sector not on the track" asks for R 10 on a 9-sector track and fails with 27.
        EXPECT_FALSE(io(ioctl::WriteData, c.rw, data)) << c.what;
        EXPECT_EQ(d.lastError(), c.err) << c.what;
        EXPECT_FALSE(d.changed()) << c.what;
    }
    EXPECT_EQ(d.standardImage(80, 2, 9), raw);
    // A write running off the track stops there: sectors before it stay written.
    d.faults() = {};
    Bytes data(3 * kSec, 0x22);
    // R 8 to eot 11 covers sectors 8, 9 and 10. Sectors 8 and 9 are written before sector 10 is
    // not found. A failed read, by contrast, leaves its buffer untouched.
    EXPECT_FALSE(io(ioctl::WriteData, rwRecord(0, 3, 0, 8, 2, 11), data));
    EXPECT_EQ(d.lastError(), 27u);
    Bytes back(2 * kSec);
    // eot 10 reads back only sectors 8 and 9, the two that the failed write did reach.
    ASSERT_TRUE(io(ioctl::ReadData, rwRecord(0, 3, 0, 8, 2, 10), back));
    EXPECT_EQ(back, Bytes(2 * kSec, 0x22));
}

// ---- format and scan ------------------------------------------------------

TEST_F(Drive, FormatThenScanAndRead) {
    ASSERT_TRUE(rate(2));
    ASSERT_TRUE(seek(2));
    // These are the IDs for cylinder 2 head 1 in a skewed order, so a scan can show whether the
    // order laid down is kept.
    const auto skewed = ids(2, 1, {1, 6, 2, 7, 3, 8, 4, 9, 5});
    // Formatting side 1 with fill 0x4E replaces that track's sectors with these IDs, each holding
    // fill data.
    ASSERT_TRUE(io(ioctl::FormatTrack, formatRecord(1, 2, skewed, 0x4E)));
    EXPECT_TRUE(d.changed());
    // The scan lists the IDs in the order the format wrote them, not sorted by R.
    EXPECT_EQ(scan(1).headers, skewed);
    Bytes buf(9 * kSec);
    // All nine sectors of the new track hold only the fill byte.
    ASSERT_TRUE(io(ioctl::ReadData, rwRecord(1, 2, 1, 1, 2, 10), buf));
    EXPECT_EQ(buf, Bytes(9 * kSec, 0x4E));
    // Side 0 of the same cylinder is untouched.
    ASSERT_TRUE(io(ioctl::ReadData, rwRecord(0, 2, 0, 1, 2, 10), buf));
    EXPECT_EQ(buf, rawSectors(2, 0, 1, 9));

    // A track formatted at 500 kbit/s reads only at that rate, whatever its count.
    ASSERT_TRUE(rate(0));
    ASSERT_TRUE(io(ioctl::FormatTrack, formatRecord(0, 2, ids(2, 0, {1, 2}), 0x00)));
    EXPECT_EQ(d.track(2, 0).rate, kRate500);
    Bytes one(kSec, 0xCC);
    EXPECT_TRUE(io(ioctl::ReadData, rwRecord(0, 2, 0, 2, 2, 3), one));
    EXPECT_EQ(one, Bytes(kSec, 0));
    ASSERT_TRUE(rate(2));
    // Back at code 2 the same sector gives 27, and the scan below finds no ID, because the track's
    // rate no longer matches.
    EXPECT_FALSE(io(ioctl::ReadData, rwRecord(0, 2, 0, 2, 2, 3), one));
    EXPECT_EQ(d.lastError(), 27u);
    EXPECT_TRUE(scan(0).headers.empty());

    // Size code 6: one 8192-byte sector, no readable 512-byte sector.
    ASSERT_TRUE(io(ioctl::FormatTrack, formatRecord(0, 6, ids(2, 0, {1}, 6), 0xF6)));
    EXPECT_FALSE(io(ioctl::ReadData, rwRecord(0, 2, 0, 1, 2, 2), one));
    EXPECT_EQ(d.lastError(), 27u);
    Bytes big(8192);
    ASSERT_TRUE(io(ioctl::ReadData, rwRecord(0, 2, 0, 1, 6, 2), big));
    EXPECT_EQ(big, Bytes(8192, 0xF6));

    // No sectors: an unformatted track.
    ASSERT_TRUE(io(ioctl::FormatTrack, formatRecord(0, 2, {})));
    EXPECT_TRUE(scan(0).headers.empty());
    EXPECT_FALSE(io(ioctl::ReadData, rwRecord(0, 2, 0, 1, 2, 2), one));
    EXPECT_EQ(d.lastError(), 27u);
}

TEST_F(Drive, FormatFailuresLeaveTheTrackAlone) {
    // The rate is set once for all rows; only the seek changes from case to case.
    ASSERT_TRUE(rate(2));
    struct Case {
        const char* what;
        bool protect, noDisk;
        int seekCyl;
        Bytes rec;
        std::uint32_t err;
    } cases[] = {
        {"write protected", true, false, 1, formatRecord(0, 2, ids(1, 0, {1})), 19},
        {"no disk", false, true, 1, formatRecord(0, 2, ids(1, 0, {1})), 88},
        {"count beyond the headers given",
         false, false, 1,
         [] {
             // With two IDs the record ends with their 8 header bytes. Dropping one leaves the
             // stated header count larger than the record holds, so the format fails with 87.
             Bytes b = formatRecord(0, 2, ids(1, 0, {1, 2}));
             b.pop_back();
             return b;
         }(),
         87},
        {"header of 5 bytes", false, false, 1, Bytes{0x40, 0, 2, 0, 0x20}, 87},
        {"physical head 2", false, false, 1, formatRecord(2, 2, ids(1, 0, {1})), 87},
        {"size code 7", false, false, 1, formatRecord(0, 7, ids(1, 0, {1}, 7)), 87},
        {"FM", false, false, 1, formatRecord(0, 2, ids(1, 0, {1}), 0xE5, 0x00), 87},
        {"cylinder beyond the drive", false, false, 86, formatRecord(0, 2, ids(86, 0, {1})), 27},
    };
    // Both fault flags are rewritten on every row, so protect from the first row does not reach
    // the rows that follow.
    for (const Case& c : cases) {
        d.faults().protect = c.protect;
        d.faults().noDisk = c.noDisk;
        // The seek to 86 still succeeds; only the format there fails, with 27.
        ASSERT_TRUE(seek(c.seekCyl));
        EXPECT_FALSE(io(ioctl::FormatTrack, c.rec)) << c.what;
        EXPECT_EQ(d.lastError(), c.err) << c.what;
    }
    // None of the refused formats, including those refused for a malformed record, marked the disk
    // changed or altered any track.
    EXPECT_FALSE(d.changed());
    EXPECT_EQ(d.standardImage(80, 2, 9), raw);
}

TEST(VirtualDriveFormat, BlankDiskGrowsToTheCylindersFormatted) {
    VirtualDrive d;
    // A default-constructed drive holds a blank disk of 82 cylinders and 2 sides whose tracks have
    // no sectors.
    EXPECT_EQ(d.cylinders(), 82);
    EXPECT_EQ(d.sides(), 2);
    auto dev = d.open(kDriveA);
    ASSERT_TRUE(fdSetRate(*dev, kRate250));
    // A seek to 83, past the blank disk's last cylinder 81, still succeeds.
    ASSERT_TRUE(fdSeek(*dev, 83, 0));
    FormatParams fp;
    fp.headers = ids(83, 0, {1});
    ASSERT_TRUE(fdFormat(*dev, fp));
    // Formatting cylinder 83 extends the disk to hold cylinders 0 to 83, which is 84 cylinders.
    EXPECT_EQ(d.cylinders(), 84);
    // A blank track reads nothing and scans empty.
    ASSERT_TRUE(fdSeek(*dev, 0, 0));
    ScanResult sr;
    // A dummy header is placed in the result first, so the check below shows that fdScan clears
    // stale entries instead of keeping them.
    sr.headers = ids(9, 9, {9});
    ASSERT_TRUE(fdScan(*dev, 0, sr));
    EXPECT_TRUE(sr.headers.empty());
}

TEST(VirtualDriveScan, EighteenSectorTrackInTrackOrderAndAtMost32) {
    VirtualDrive d;
    d.loadStandard(80, 2, 18, {});
    auto dev = d.open(kDriveA);
    ASSERT_TRUE(fdSetRate(*dev, kRate500));
    ASSERT_TRUE(fdSeek(*dev, 40, 1));
    // The 0xCC prefill shows that the whole kSize result is written, including the zeros after the
    // last ID.
    Bytes out(ScanResult::kSize, 0xCC);
    const Bytes in{0x40, 1};
    ASSERT_TRUE(dev->ioctl(ioctl::ScanTrack, in.data(), in.size(), out.data(), out.size()));
    // The result is a count byte, then four bytes C, H, R and N per ID, and zeros after that. 18
    // IDs fill 1 + 72 bytes of it.
    Bytes want(ScanResult::kSize, 0);
    want[0] = 18;
    for (int r = 1; r <= 18; ++r) {
        want[1 + 4 * (r - 1)] = 40;
        want[2 + 4 * (r - 1)] = 1;
        want[3 + 4 * (r - 1)] = static_cast<std::uint8_t>(r);
        want[4 + 4 * (r - 1)] = 2;
    }
    EXPECT_EQ(out, want);

    // 40 IDs on a track: the first 32 in track order.
    std::vector<int> rs;
    // R runs from 40 down to 1, so track order and R order differ. The first 32 in track order are
    // R 40 down to 9.
    for (int r = 40; r >= 1; --r) rs.push_back(r);
    FormatParams fp;
    fp.phead = 1;
    fp.headers = ids(40, 1, rs);
    ASSERT_TRUE(fdFormat(*dev, fp));
    ScanResult sr;
    ASSERT_TRUE(fdScan(*dev, 1, sr));
    EXPECT_EQ(sr.headers, ids(40, 1, std::vector<int>(rs.begin(), rs.begin() + 32)));
    // The track keeps all 40 sectors; only the scan result is limited to 32.
    EXPECT_EQ(d.track(40, 1).sectors.size(), 40u);

    struct Case {
        const char* what;
        Bytes in;
        std::size_t outLen;
        std::uint32_t err;  // 0: success with no IDs
    } cases[] = {
        {"wrong rate finds no ID", {0x40, 0}, ScanResult::kSize, 0},
        {"FM finds no ID", {0x00, 0}, ScanResult::kSize, 0},
        {"result buffer of 128 bytes", {0x40, 0}, ScanResult::kSize - 1, 87},
        {"head 2", {0x40, 2}, ScanResult::kSize, 87},
        {"record of 1 byte", {0x40}, ScanResult::kSize, 87},
    };
    // Cylinder 40 holds 18-sector tracks at 500 kbit/s, so after switching to 250 the "wrong rate"
    // case scans a track it cannot see.
    ASSERT_TRUE(fdSetRate(*dev, kRate250));
    for (const Case& c : cases) {
        Bytes o(ScanResult::kSize + 8, 0xCC);
        const bool ok = dev->ioctl(ioctl::ScanTrack, c.in.data(), c.in.size(), o.data(), c.outLen);
        EXPECT_EQ(ok, c.err == 0) << c.what;
        if (c.err) {
            EXPECT_EQ(d.lastError(), c.err) << c.what;
            EXPECT_EQ(o, Bytes(ScanResult::kSize + 8, 0xCC)) << c.what;
        } else {
            // A successful empty scan writes all kSize bytes as zeros, and the 8 guard bytes after
            // them stay 0xCC.
            Bytes w(ScanResult::kSize + 8, 0);
            std::fill(w.begin() + ScanResult::kSize, w.end(), 0xCC);
            EXPECT_EQ(o, w) << c.what;
        }
    }
}

// ---- faults ---------------------------------------------------------------

TEST(VirtualDriveFaults, ParseGoodText) {
    VirtualDrive d;
    // The parser accepts '#' comment lines, blank lines, spaces around a word and a CRLF ending.
    // Entries of one kind collect in file order, and flaky maps C, H, R to its count.
    ASSERT_TRUE(d.parseFaults("# comment\nprotect\n\n  nodisk  \ncrc 1 0 3\r\nmissing 79 1 9\nflaky 2 1 5 3\n"
                              "crc 0 1 1\n"));
    const VirtualFaults& f = d.faults();
    EXPECT_TRUE(f.protect);
    EXPECT_TRUE(f.noDisk);
    EXPECT_EQ(f.crc, (std::vector<std::tuple<int, int, int>>{{1, 0, 3}, {0, 1, 1}}));
    EXPECT_EQ(f.missing, (std::vector<std::tuple<int, int, int>>{{79, 1, 9}}));
    EXPECT_EQ(f.flaky, (std::map<std::tuple<int, int, int>, int>{{{2, 1, 5}, 3}}));
    // New text replaces the faults.
    ASSERT_TRUE(d.parseFaults("crc 4 0 4"));
    EXPECT_FALSE(d.faults().protect);
    EXPECT_FALSE(d.faults().noDisk);
    EXPECT_EQ(d.faults().crc.size(), 1u);
    EXPECT_TRUE(d.faults().flaky.empty());
}

TEST(VirtualDriveFaults, ParseBadTextKeepsTheFaults) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"crc 1 0", "Faults line 1: \"crc\" takes 3 numbers."},
        {"protect\nflaky 1 0 3", "Faults line 2: \"flaky\" takes 4 numbers."},
        {"missing 1 2 3", "Faults line 1: \"2\" is out of range (C 0..255, H 0..1, R 0..255)."},
        {"crc 256 0 1", "Faults line 1: \"256\" is out of range (C 0..255, H 0..1, R 0..255)."},
        {"crc 1 0 256", "Faults line 1: \"256\" is out of range (C 0..255, H 0..1, R 0..255)."},
        {"crc -1 0 1", "Faults line 1: \"-1\" is not a decimal number."},
        {"crc 0x1 0 1", "Faults line 1: \"0x1\" is not a decimal number."},
        {"protect 1", "Faults line 1: \"protect\" takes 0 numbers."},
        {"\n\nPROTECT", "Faults line 3: \"PROTECT\" is no fault (protect, nodisk, crc, missing, flaky)."},
        {"bogus 1 x", "Faults line 1: \"bogus\" is no fault (protect, nodisk, crc, missing, flaky)."},
        {"crc 1 0 3 4", "Faults line 1: \"crc\" takes 3 numbers."},
    };
    // Each error gives the 1-based line and the word at fault. Only plain decimal digits count, so
    // "-1" and "0x1" are rejected. Fault names match only in lower case, and too many numbers give
    // the same error as too few.
    for (const Case& c : cases) {
        VirtualDrive d;
        // protect is set beforehand, so the check inside the loop shows that a failed parse keeps
        // the faults the drive already had.
        d.faults().protect = true;
        std::string err;
        EXPECT_FALSE(d.parseFaults(c.text, &err)) << c.text;
        EXPECT_EQ(err, c.error) << c.text;
        EXPECT_TRUE(d.faults().protect) << c.text;
    }
    VirtualDrive d;
    std::string err;
    // A faults file that cannot be read gives an error that names the path.
    EXPECT_FALSE(d.loadFaults("/nonexistent/faults.txt", &err));
    EXPECT_EQ(err, "Cannot read the faults file /nonexistent/faults.txt.");
}

// An EDSK whose cylinder 4 side 1 sector 3 was recorded with a data CRC
// error: the drive fails its read with the controller's CRC error (23), as
// the disk it came from did, until a write gives it a fresh data field.
TEST_F(Drive, AnImagesDataErrorFailsItsReadUntilWritten) {
    // The same 80 × 2 × 9 disk is built as a VirtualDisk indexed by cylinder, then side, so that
    // one sector can carry the data-error flag before it is written out as EDSK.
    VirtualDisk disk = standardDisk(80, 2, 9, raw);
    // Index 2 is R 3, because a standard track holds sectors 1 to 9 in order.
    disk.tracks[4][1].sectors[2].dataError = true;
    const TempDir dir;
    const auto file = writeEdsk(disk);
    ASSERT_TRUE(file);
    writeFile(dir.file("bad.dsk"), *file);
    ASSERT_TRUE(d.load(dir.file("bad.dsk")));
    ASSERT_TRUE(rate(2));
    ASSERT_TRUE(seek(4));
    Bytes three(3 * kSec), one(kSec);
    // R 2 to eot 5 covers sectors 2, 3 and 4. Reaching sector 3 fails the whole read with 23.
    EXPECT_FALSE(io(ioctl::ReadData, rwRecord(1, 4, 1, 2, 2, 5), three));
    EXPECT_EQ(d.lastError(), 23u);
    // Sector 4 on its own reads normally: the error belongs to sector 3 only.
    EXPECT_TRUE(io(ioctl::ReadData, rwRecord(1, 4, 1, 4, 2, 5), one));
    EXPECT_EQ(one, rawSectors(4, 1, 4, 1));
    Bytes fresh(kSec, 0x5C);
    // Writing sector 3 gives it new data and drops its data error, so the read that follows
    // succeeds.
    ASSERT_TRUE(io(ioctl::WriteData, rwRecord(1, 4, 1, 3, 2, 4), fresh));
    ASSERT_TRUE(io(ioctl::ReadData, rwRecord(1, 4, 1, 3, 2, 4), one));
    EXPECT_EQ(one, fresh);
}

TEST_F(Drive, FaultsAct) {
    // This sets a CRC error on cylinder 4 side 1 R 3, a missing sector on side 1 R 5, and side 0 R
    // 2 failing its first 2 reads.
    ASSERT_TRUE(d.parseFaults("crc 4 1 3\nmissing 4 1 5\nflaky 4 0 2 2\n"));
    ASSERT_TRUE(rate(2));
    ASSERT_TRUE(seek(4));
    struct Case {
        const char* what;
        Bytes rw;
        int count;
        std::uint32_t err;
    } cases[] = {
        {"range over the CRC sector", rwRecord(1, 4, 1, 1, 2, 10), 9, 23},
        {"the CRC sector alone", rwRecord(1, 4, 1, 3, 2, 4), 1, 23},
        {"sectors before it", rwRecord(1, 4, 1, 1, 2, 3), 2, 0},
        {"the missing sector", rwRecord(1, 4, 1, 5, 2, 6), 1, 27},
        {"sector 4 between them", rwRecord(1, 4, 1, 4, 2, 5), 1, 0},
        {"CRC is side 1 only", rwRecord(0, 4, 0, 3, 2, 4), 1, 0},
        {"flaky, first read", rwRecord(0, 4, 0, 1, 2, 10), 9, 23},
        {"flaky, second read", rwRecord(0, 4, 0, 2, 2, 3), 1, 23},
        {"flaky, third read", rwRecord(0, 4, 0, 1, 2, 10), 9, 0},
        {"flaky, fourth read", rwRecord(0, 4, 0, 2, 2, 3), 1, 0},
    };
    // The rows run in order, and the flaky rows depend on it: the first two reads that reach side
    // 0 sector 2 fail with 23, and the third and fourth succeed.
    for (const Case& c : cases) {
        Bytes buf(c.count * kSec);
        EXPECT_EQ(io(ioctl::ReadData, c.rw, buf), c.err == 0) << c.what;
        if (c.err) {
            EXPECT_EQ(d.lastError(), c.err) << c.what;
        } else {
            // rw[1] is the physical head, which equals the ID head in every row here, and rw[4] is
            // the first R.
            EXPECT_EQ(buf, rawSectors(4, c.rw[1], c.rw[4], c.count)) << c.what;
        }
    }
    // A flaky sector's count only runs when a read reaches it.
    ASSERT_TRUE(d.parseFaults("crc 4 0 1\nflaky 4 0 2 1\n"));
    Bytes buf(2 * kSec);
    // This read of R 1 to 2 stops at sector 1's CRC error. It never reaches sector 2, so sector
    // 2's single flaky failure is still unused.
    EXPECT_FALSE(io(ioctl::ReadData, rwRecord(0, 4, 0, 1, 2, 3), buf));
    EXPECT_EQ(d.lastError(), 23u);
    Bytes one(kSec);
    // The first read that reaches sector 2 uses up its one failure, and the read after it gets the
    // data.
    EXPECT_FALSE(io(ioctl::ReadData, rwRecord(0, 4, 0, 2, 2, 3), one));
    EXPECT_TRUE(io(ioctl::ReadData, rwRecord(0, 4, 0, 2, 2, 3), one));

    // Missing: no such ID for writes and scans either; CRC does not stop writes.
    ASSERT_TRUE(d.parseFaults("missing 4 1 5\ncrc 4 1 3"));
    Bytes data(kSec, 0x77);
    // A missing sector cannot be written either (27), while the CRC sector 3 takes the write.
    EXPECT_FALSE(io(ioctl::WriteData, rwRecord(1, 4, 1, 5, 2, 6), data));
    EXPECT_EQ(d.lastError(), 27u);
    EXPECT_TRUE(io(ioctl::WriteData, rwRecord(1, 4, 1, 3, 2, 4), data));
    // The scan leaves out R 5 and lists every other ID in track order; the CRC sector's ID is
    // still listed.
    EXPECT_EQ(scan(1).headers, ids(4, 1, {1, 2, 3, 4, 6, 7, 8, 9}));

    // No disk: every read, write, format and scan fails with 88; rate and seek do not.
    ASSERT_TRUE(d.parseFaults("nodisk"));
    EXPECT_FALSE(io(ioctl::ReadData, rwRecord(0, 4, 0, 1, 2, 2), one));
    EXPECT_EQ(d.lastError(), 88u);
    EXPECT_FALSE(io(ioctl::WriteData, rwRecord(0, 4, 0, 1, 2, 2), one));
    EXPECT_EQ(d.lastError(), 88u);
    EXPECT_FALSE(io(ioctl::FormatTrack, formatRecord(0, 2, ids(4, 0, {1}))));
    EXPECT_EQ(d.lastError(), 88u);
    // The scan is expected to fail; its parsed result is discarded.
    scan(0, false);
    EXPECT_EQ(d.lastError(), 88u);
    // Rate and seek still succeed without a disk.
    EXPECT_TRUE(rate(2));
    EXPECT_TRUE(seek(5));

    // Protect: writes and formats fail with 19, reads go on.
    ASSERT_TRUE(d.parseFaults("protect"));
    EXPECT_FALSE(io(ioctl::WriteData, rwRecord(0, 5, 0, 1, 2, 2), data));
    EXPECT_EQ(d.lastError(), 19u);
    EXPECT_FALSE(io(ioctl::FormatTrack, formatRecord(0, 2, ids(5, 0, {1}))));
    EXPECT_EQ(d.lastError(), 19u);
    EXPECT_TRUE(io(ioctl::ReadData, rwRecord(0, 5, 0, 1, 2, 2), one));
    EXPECT_EQ(one, rawSectors(5, 0, 1, 1));
}

// ---- counters and trace ---------------------------------------------------

TEST_F(Drive, CountersAndTrace) {
    TempDir tmp;
    // From here each ioctl adds one line to the file. d.trace() keeps the same lines in memory,
    // without the times.
    ASSERT_TRUE(d.setTraceFile(tmp.file("trace.txt")));
    // The fixture's open happened before this reset, so opens reads 0 while the close at dev.reset
    // counts 1.
    d.resetCounters();
    Bytes buf(kSec);
    ASSERT_TRUE(rate(2));
    ASSERT_TRUE(seek(0));  // the head is already there
    ASSERT_TRUE(seek(3));
    ASSERT_TRUE(seek(3, 1));
    ASSERT_TRUE(io(ioctl::ReadData, rwRecord(0, 3, 0, 1, 2, 2), buf));
    // Cylinder 0 is asked for while the head is on 3. Nothing is found, and the call fails with 27
    // after waiting for two index pulses.
    EXPECT_FALSE(io(ioctl::ReadData, rwRecord(0, 0, 0, 1, 2, 2), buf));
    ASSERT_TRUE(io(ioctl::WriteData, rwRecord(1, 3, 1, 9, 2, 10), buf));
    ASSERT_TRUE(io(ioctl::FormatTrack, formatRecord(0, 2, ids(3, 0, {1, 2}), 0xE5)));
    scan(0);
    // A 3-byte read record is refused with 87 before any disk time passes.
    EXPECT_FALSE(io(ioctl::ReadData, {0x40, 0, 3}, buf));
    // An unknown code fails with 1 and appears in the trace as its hex value.
    EXPECT_FALSE(io(0x0022E999, {}));
    Bytes ver(4);
    ASSERT_TRUE(io(ioctl::GetVersion, {}, ver));
    // Closing the device adds to closes but writes no line to the trace.
    dev.reset();

    const VirtualCounters& c = d.counters();
    EXPECT_EQ(c.opens, 0);
    EXPECT_EQ(c.closes, 1);
    // commands counts all 12 calls made after the reset, refused ones included.
    EXPECT_EQ(c.commands, 12);
    EXPECT_EQ(c.seekCommands, 3);
    // seekCommands counts every seek call. seeks counts only the one that moved the head, from 0
    // to 3: seek(0) found the head already on 0, and (3, 1) changed only the head.
    EXPECT_EQ(c.seeks, 1);
    // reads counts every read call: the success, the not-found and the refused record.
    EXPECT_EQ(c.reads, 3);
    EXPECT_EQ(c.writes, 1);
    EXPECT_EQ(c.formats, 1);
    EXPECT_EQ(c.scans, 1);
    EXPECT_EQ(c.rateChanges, 1);
    // The times of the file's lines below: 1,403,000 µs, 7 index pulses.
    EXPECT_EQ(c.timeUs, 1403000);
    EXPECT_EQ(c.revolutions, 7);

    // Each line gives the command name, the input record in hex, then ok or err with the code. The
    // refused read shows only the 3 bytes it was given.
    const std::vector<std::string> want = {
        "IOCTL_FD_SET_DATA_RATE 02 ok",
        "IOCTL_FDCMD_SEEK 00 00 ok",
        "IOCTL_FDCMD_SEEK 03 00 ok",
        "IOCTL_FDCMD_SEEK 03 01 ok",
        "IOCTL_FDCMD_READ_DATA 40 00 03 00 01 02 02 0a ff ok",
        "IOCTL_FDCMD_READ_DATA 40 00 00 00 01 02 02 0a ff err 27",
        "IOCTL_FDCMD_WRITE_DATA 40 01 03 01 09 02 0a 0a ff ok",
        "IOCTL_FDCMD_FORMAT_TRACK 40 00 02 02 20 e5 03 00 01 02 03 00 02 02 ok",
        "IOCTL_FD_SCAN_TRACK 40 00 ok",
        "IOCTL_FDCMD_READ_DATA 40 00 03 err 87",
        "0x0022e999 err 1",
        "IOCTL_FDRAW_GET_VERSION ok",
    };
    // Only the last 12 in-memory entries are compared, the calls made in this test.
    EXPECT_EQ(std::vector<std::string>(d.trace().end() - 12, d.trace().end()), want);
    // The file adds when each call started and how long it took, by hand:
    // each call starts 1 ms after the one before ended; a revolution is
    // 200,000 µs; a byte 32 µs; sector k (1..9) of a 9-sector track has its
    // ID mark at byte 146 + (k-1) * 658 + 12 and its data CRC ends 562 bytes
    // (17,984 µs) later.
    const std::vector<std::string> times = {
        " (at 1.000 ms, 0.000 ms)",
        " (at 2.000 ms, 0.000 ms)",     // the head is on cylinder 0: no time
        " (at 3.000 ms, 24.000 ms)",    // 3 cylinders x 3 ms + 15 ms settle
        " (at 28.000 ms, 0.000 ms)",
        // Sector 1's ID at byte 158 = 5,056 µs has gone by at 29,000: the
        // next one at 205,056, its data ends at 223,040.
        " (at 29.000 ms, 194.040 ms)",
        // Not found: the second index pulse after 224,040 is at 600,000.
        " (at 224.040 ms, 375.960 ms)",
        // Sector 9's ID at byte 146 + 8 x 658 + 12 = 5,422 = 173,504 µs
        // after the index at 600,000; ends 17,984 µs later at 791,488.
        " (at 601.000 ms, 190.488 ms)",
        " (at 792.488 ms, 207.512 ms)",  // waits for the index at 800,000, one turn to 1,000,000
        " (at 1001.000 ms, 399.000 ms)", // the index at 1,200,000, one turn to 1,400,000
        " (at 1401.000 ms, 0.000 ms)",   // refused: no time
        " (at 1402.000 ms, 0.000 ms)",
        " (at 1403.000 ms, 0.000 ms)",
    };
    // Each line of the file is the in-memory trace line followed by its timing suffix, one per
    // line.
    std::string timed;
    for (std::size_t i = 0; i < want.size(); ++i) timed += want[i] + times[i] + "\n";
    const Bytes file = readFile(tmp.file("trace.txt"));
    EXPECT_EQ(std::string(file.begin(), file.end()), timed);
}

// ---- image files ----------------------------------------------------------

// An STT file of 2 cylinders, 1 side: cylinder 0 holds R 5, 1, 5 (a duplicate
// ID, different data) and a 1024-byte sector 3 of size code 3, in that order;
// cylinder 1 has no sector.
struct HandSttFile {
    // Each block gets its own seed, so a block's data identifies its sector. e is 1024 bytes for
    // the size-code-3 sector.
    Bytes a = randomBytes(512, 1), b = randomBytes(512, 2), c = randomBytes(512, 3),
          e = randomBytes(1024, 4);
    Bytes bytes() const {
        // A 14-byte header, followed by a table of one 6-byte entry per track, which gives the
        // offset and then the length of the track's record.
        Bytes f = {'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 2, 0, 1, 0};
        // Table: record 0 at 26, 12 + 40 + 2560 = 2612 bytes; record 1 at 2638, 12 bytes.
        Bytes table = {26, 0, 0, 0, 0x34, 0x0A, 0x4E, 0x0A, 0, 0, 12, 0};
        f.insert(f.end(), table.begin(), table.end());
        // A 12-byte record header and four 10-byte sector entries put the first data block at 12 +
        // 40 = 52 from the record's start. The 512-byte blocks follow at 52, 564 and 1076, and the
        // 1024-byte block at 1588.
        Bytes rec0 = {'T', 'R', 'C', 'K', 1, 0, 0x34, 0x0A, 0, 0, 4, 0,
                      // C H R N, 0, data offset, data length
                      0, 0, 5, 2, 0, 0, 52, 0, 0x00, 0x02,  //
                      0, 0, 1, 2, 0, 0, 0x34, 0x02, 0x00, 0x02,  // 564
                      0, 0, 5, 2, 0, 0, 0x34, 0x04, 0x00, 0x02,  // 1076
                      0, 0, 3, 3, 0, 0, 0x34, 0x06, 0x00, 0x04};  // 1588, 1024 bytes
        // The blocks are appended in entry order, so each entry's offset points at its own block.
        for (const Bytes* d : {&a, &b, &c, &e}) rec0.insert(rec0.end(), d->begin(), d->end());
        f.insert(f.end(), rec0.begin(), rec0.end());
        Bytes rec1 = {'T', 'R', 'C', 'K', 1, 0, 12, 0, 0, 0, 0, 0};
        f.insert(f.end(), rec1.begin(), rec1.end());
        // The total is 26 + 2612 + 12 = 2650 bytes, which the test asserts.
        return f;
    }
};

TEST(VirtualDriveFiles, SttKeepsIdsOrderDuplicatesSizesAndEmptyTracks) {
    TempDir tmp;
    const std::string path = tmp.file("odd.STT");
    HandSttFile h;
    const Bytes original = h.bytes();
    ASSERT_EQ(original.size(), 2650u);
    writeFile(path, original);

    VirtualDrive d;
    ASSERT_TRUE(d.load(path)) << d.loadError();
    EXPECT_EQ(d.cylinders(), 2);
    EXPECT_EQ(d.sides(), 1);
    // A track of four sectors stays at 250.
    EXPECT_EQ(d.track(0, 0).rate, kRate250);
    ASSERT_EQ(d.track(0, 0).sectors.size(), 4u);
    // The fourth entry stays fourth: the load keeps track order, the duplicate ID and the
    // 1024-byte size.
    EXPECT_EQ(d.track(0, 0).sectors[3].id, (IdHeader{0, 0, 3, 3}));
    EXPECT_EQ(d.track(0, 0).sectors[3].data, h.e);
    EXPECT_TRUE(d.track(1, 0).sectors.empty());

    auto dev = d.open(kDriveA);
    ASSERT_TRUE(fdSetRate(*dev, kRate250));
    ReadWriteParams rw;
    rw.sector = 5;
    rw.eot = 6;
    Bytes buf(512);
    ASSERT_TRUE(fdRead(*dev, rw, buf.data(), buf.size()));
    EXPECT_EQ(buf, h.a);  // the first of the two IDs 5 in track order
    rw.sector = 3;
    // Size code 3 and a 1024-byte buffer reach the large sector; eot 4 asks for R 3 alone.
    rw.size = 3;
    rw.eot = 4;
    Bytes big(1024);
    ASSERT_TRUE(fdRead(*dev, rw, big.data(), big.size()));
    EXPECT_EQ(big, h.e);

    // Write sector 1, close: the file changes in exactly those 512 bytes.
    const Bytes fresh = randomBytes(512, 50);
    rw.sector = 1;
    rw.size = 2;
    rw.eot = 2;
    ASSERT_TRUE(fdWrite(*dev, rw, fresh.data(), fresh.size()));
    EXPECT_EQ(readFile(path), original);  // nothing written while the device is open
    // Closing the only device saves the changed disk back to the file and clears changed().
    dev.reset();
    EXPECT_FALSE(d.changed());
    Bytes want = original;
    // R 1's data starts 564 bytes into the record, and the record starts at file offset 26, giving
    // 590.
    std::copy(fresh.begin(), fresh.end(), want.begin() + 26 + 564);
    EXPECT_EQ(readFile(path), want);
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        EXPECT_NE(e.path().extension(), ".tmp~") << e.path();  // no temporary file left behind

    // The reader of the STT commands sees the same file.
    SttReader reader(want, want);
    // reader.record(c, h) finds a track's record; track 0 still has four sector entries and track
    // 1 has none.
    EXPECT_EQ(reader.cylinders(), 2);
    EXPECT_EQ(SttReader::sectorCount(reader.record(0, 0)), 4);
    EXPECT_EQ(SttReader::sectorCount(reader.record(1, 0)), 0);

    // A second load of the saved file has to give the same IDs and data on both cylinders.
    VirtualDrive again;
    ASSERT_TRUE(again.load(path));
    for (int c = 0; c < 2; ++c) {
        const auto& x = d.track(c, 0).sectors;
        const auto& y = again.track(c, 0).sectors;
        ASSERT_EQ(x.size(), y.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x[i].id, y[i].id);
            EXPECT_EQ(x[i].data, y[i].data);
        }
    }
}

// Opens drive A at 250 kbit/s, writes `data` to sector `sector` of cylinder
// `cyl` on head `head` (the ID's head the same) and closes the drive, which
// saves a changed disk to its file.
void writeSectorAndClose(VirtualDrive& d, int cyl, int head, int sector, const Bytes& data) {
    // ASSERTs in this void helper return early on failure. The caller then sees the missing write
    // as a file mismatch.
    auto dev = d.open(kDriveA);
    ASSERT_TRUE(dev);
    // The rate must match the 9-sector tracks these tests load, or the write finds no ID.
    ASSERT_TRUE(fdSetRate(*dev, kRate250));
    ASSERT_TRUE(fdSeek(*dev, cyl, head));
    ReadWriteParams rw;
    rw.phead = static_cast<std::uint8_t>(head);
    rw.cyl = static_cast<std::uint8_t>(cyl);
    rw.head = static_cast<std::uint8_t>(head);
    rw.sector = static_cast<std::uint8_t>(sector);
    // eot is one past the sector, so the write covers exactly one sector of data.size() bytes.
    rw.eot = static_cast<std::uint8_t>(sector + 1);
    // dev goes out of scope on return, which closes drive A and saves the changed disk.
    ASSERT_TRUE(fdWrite(*dev, rw, data.data(), data.size()));
}

TEST(VirtualDriveFiles, SttMatchesTheImageWriterLayout) {
    // Table order: all cylinders of side 0, then side 1.
    TempDir tmp;
    const std::string path = tmp.file("disk.stt");
    std::vector<std::vector<Bytes>> data;  // [table index][sector]
    // build makes the expected file from data each time it is called. After the write it gives the
    // exact bytes a correct save has to produce.
    auto build = [&] {
        SttImageWriter w;
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 3; ++c) w.addTrack(ids(c, s, {1, 2, 3, 4, 5, 6, 7, 8, 9}), data[s * 3 + c]);
        return w.build(3, 2);
    };
    for (int t = 0; t < 6; ++t) {
        data.emplace_back();
        for (int r = 0; r < 9; ++r) data.back().push_back(randomBytes(512, 100 + t * 9 + r));
    }
    writeFile(path, build());
    VirtualDrive d;
    ASSERT_TRUE(d.load(path));
    // track(2, 1) is index 1 × 3 + 2 = 5, and its sectors[4] is R 5.
    EXPECT_EQ(d.track(2, 1).sectors[4].data, data[5][4]);
    const Bytes fresh = randomBytes(512, 9);
    writeSectorAndClose(d, 2, 1, 5, fresh);
    data[5][4] = fresh;
    // The saved file has to equal a fresh writer build with that one block replaced, byte for
    // byte.
    EXPECT_EQ(readFile(path), build());
}

TEST(VirtualDriveFiles, RawRoundTrip) {
    TempDir tmp;
    const std::string path = tmp.file("disk.st");
    // 737,280 bytes is 80 × 2 × 9 × 512, so the file size alone gives the geometry.
    const Bytes original = randomBytes(737280, 11);
    writeFile(path, original);
    VirtualDrive d;
    ASSERT_TRUE(d.load(path));
    EXPECT_EQ(d.path(), path);
    EXPECT_EQ(d.standardImage(80, 2, 9), original);
    {
        // Closing without a change writes nothing.
        std::filesystem::remove(path);
        auto dev = d.open(kDriveA);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    const Bytes fresh = randomBytes(512, 12);
    writeSectorAndClose(d, 3, 1, 4, fresh);
    Bytes want = original;
    // This is the same offset as cylinder 3 side 1 sector 4 in the standard layout: 33,792.
    std::copy(fresh.begin(), fresh.end(), want.begin() + ((3 * 2 + 1) * 9 + 3) * 512);
    EXPECT_EQ(readFile(path), want);
    VirtualDrive again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.standardImage(80, 2, 9), want);
}

TEST(VirtualDriveFiles, MsaRoundTrip) {
    TempDir tmp;
    const std::string path = tmp.file("disk.msa");
    // 9 sectors, 1 side, cylinder 0 only: one compressed track of zeros.
    writeFile(path, {0x0E, 0x0F, 0, 9, 0, 0, 0, 0, 0, 0, 0x00, 0x04, 0xE5, 0x00, 0x12, 0x00});
    VirtualDrive d;
    ASSERT_TRUE(d.load(path)) << d.loadError();
    EXPECT_EQ(d.cylinders(), 1);
    EXPECT_EQ(d.sides(), 1);
    // The single compressed track expands to 9 × 512 zeros.
    EXPECT_EQ(d.standardImage(1, 1, 9), Bytes(9 * 512, 0));
    auto dev = d.open(kDriveA);
    ASSERT_TRUE(fdSetRate(*dev, kRate250));
    ReadWriteParams rw;
    rw.sector = 2;
    rw.eot = 3;
    Bytes data(512);
    // Alternating bytes 1 and 2 contain no run, so the sector is saved as literals.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = i % 2 ? 2 : 1;
    ASSERT_TRUE(fdWrite(*dev, rw, data.data(), data.size()));
    dev.reset();
    // 512 zeros as one run, the sector as literals, 3584 zeros as one run.
    Bytes want = {0x0E, 0x0F, 0, 9, 0, 0, 0, 0, 0, 0, 0x02, 0x08, 0xE5, 0x00, 0x02, 0x00};
    want.insert(want.end(), data.begin(), data.end());
    want.insert(want.end(), {0xE5, 0x00, 0x0E, 0x00});
    EXPECT_EQ(readFile(path), want);
    VirtualDrive again;
    ASSERT_TRUE(again.load(path));
    Bytes image(9 * 512, 0);
    // Everything is zero except sector 2, which sits at offset 512.
    std::copy(data.begin(), data.end(), image.begin() + 512);
    EXPECT_EQ(again.standardImage(1, 1, 9), image);
}

// hmsa (from the hatari package) as an independent MSA reader and writer.
TEST(VirtualDriveFiles, MsaAgreesWithHmsa) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/hmsa")) << "hmsa (package hatari) is missing";
    TempDir tmp;
    Bytes original = randomBytes(80 * 2 * 10 * 512, 21);
    // A boot sector for 80 x 2 x 10 (1600 sectors), as both programs read it.
    for (auto [at, v] : {std::pair{19, 0x40}, {20, 0x06}, {24, 10}, {25, 0}, {26, 2}, {27, 0}})
        original[at] = static_cast<std::uint8_t>(v);
    Bytes compressible = original;
    // A 200,000-byte run of equal bytes gives the MSA something to compress.
    std::fill(compressible.begin() + 100000, compressible.begin() + 300000, 0xE5);
    writeFile(tmp.file("a.st"), compressible);
    // hmsa's exit status says nothing; the file it makes does.
    const std::string cmd = "cd " + tmp.path() + " && hmsa a.st >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
    VirtualDrive d;
    ASSERT_TRUE(d.load(tmp.file("a.msa")));
    // Our load of hmsa's file has to give back the compressible image exactly.
    EXPECT_EQ(d.standardImage(80, 2, 10), compressible);

    // Our MSA, decoded by hmsa, gives back the disk.
    VirtualDrive e;
    writeFile(tmp.file("b.st"), original);
    ASSERT_TRUE(e.load(tmp.file("b.st")));
    // fileImage returns the file's bytes for the given name without writing anything. Given a .msa
    // name, it returns the MSA that hmsa decodes next.
    const auto msa = e.fileImage(tmp.file("x.msa"));
    ASSERT_TRUE(msa);
    writeFile(tmp.file("c.msa"), *msa);
    const std::string back = "cd " + tmp.path() + " && hmsa c.msa >/dev/null 2>&1";
    (void)std::system(back.c_str());
    EXPECT_EQ(readFile(tmp.file("c.st")), original);
}

TEST(VirtualDriveFiles, BlankDiskWrittenAfterFormatting) {
    TempDir tmp;
    const std::string raw = tmp.file("new.st"), stt = tmp.file("new.stt");
    VirtualDrive d;
    // new.st does not exist, so the drive holds a blank 82-cylinder disk and keeps the path for
    // saving.
    ASSERT_TRUE(d.load(raw));
    EXPECT_EQ(d.cylinders(), 82);
    EXPECT_TRUE(d.track(0, 0).sectors.empty());
    {
        auto dev = d.open(kDriveA);
        ASSERT_TRUE(fdSetRate(*dev, kRate250));
        for (int c = 0; c < 2; ++c) {
            ASSERT_TRUE(fdSeek(*dev, c, 0));
            FormatParams fp;
            fp.fill = 0xE5;
            // The IDs are written from R 9 down to 1, but the raw file checked below still holds
            // the sectors in numbered order.
            fp.headers = ids(c, 0, {9, 8, 7, 6, 5, 4, 3, 2, 1});
            ASSERT_TRUE(fdFormat(*dev, fp));
        }
    }
    // Two cylinders of one side, sectors in numbered order.
    EXPECT_EQ(readFile(raw), Bytes(2 * 9 * 512, 0xE5));

    VirtualDrive s;
    ASSERT_TRUE(s.load(stt));
    {
        auto dev = s.open(kDriveA);
        ASSERT_TRUE(fdSetRate(*dev, kRate500));
        ASSERT_TRUE(fdSeek(*dev, 81, 1));
        FormatParams fp;
        fp.phead = 1;
        // The ID does not match where it lies: cylinder 0x51, head 0 and R 0xC1, written on
        // physical head 1 of cylinder 81. STT stores the ID as given.
        fp.headers = {{0x51, 0x00, 0xC1, 2}};
        ASSERT_TRUE(fdFormat(*dev, fp));
    }
    const Bytes file = readFile(stt);
    // Bytes 10 to 13 hold the cylinder and side counts as little-endian 16-bit words: 82
    // cylinders, 2 sides.
    EXPECT_EQ(Bytes(file.begin() + 10, file.begin() + 14), (Bytes{82, 0, 2, 0}));
    // The size is a 14-byte header, 82 × 2 = 164 table entries of 6 bytes, 163 empty 12-byte
    // records, and one record of 12 + a 10-byte entry + 512 bytes of data.
    EXPECT_EQ(file.size(), 14u + 6 * 164 + 12 * 163 + 12 + 10 + 512);
    VirtualDrive again;
    ASSERT_TRUE(again.load(stt));
    ASSERT_EQ(again.track(81, 1).sectors.size(), 1u);
    EXPECT_EQ(again.track(81, 1).sectors[0].id, (IdHeader{0x51, 0x00, 0xC1, 2}));
    // The fill was left at FormatParams' default, and the sector holds 0xA5.
    EXPECT_EQ(again.track(81, 1).sectors[0].data, Bytes(512, 0xA5));
}

// A raw image whose boot sector gives sectors per track, sides and the
// sector total.
Bytes bootImage(std::size_t size, int spt, int sides, int total) {
    // The total goes little-endian into bytes 19 and 20. Sectors a track go at 24 and sides at 26,
    // and every other byte is zero.
    Bytes b(size, 0);
    b[19] = static_cast<std::uint8_t>(total);
    b[20] = static_cast<std::uint8_t>(total >> 8);
    b[24] = static_cast<std::uint8_t>(spt);
    b[26] = static_cast<std::uint8_t>(sides);
    return b;
}

TEST(VirtualDriveFiles, DamagedFilesAreRefusedAndTheDiskKept) {
    TempDir tmp;
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"a.msa", Bytes{0x0E, 0x0E, 0, 9, 0, 0, 0, 0, 0, 0}, "MSA image: not an MSA file"},
        {"b.msa", Bytes{0x0E, 0x0F, 0, 9, 0, 2, 0, 0, 0, 0}, "MSA image: damaged header"},
        {"c.msa", Bytes{0x0E, 0x0F, 0, 9, 0, 0, 0, 0, 0, 1, 0x00, 0x04, 0xE5, 0x00, 0x12, 0x00},
         "MSA image: damaged, ends before cylinder 1"},
        {"d.msa", Bytes{0x0E, 0x0F, 0, 9, 0, 0, 0, 0, 0, 0, 0x00, 0x05, 0xE5, 0x00, 0x12, 0x00},
         "MSA image: damaged track record at cylinder 0"},
        {"e.stt", Bytes{'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 20, 0, 0, 0, 12, 0},
         "STT image: damaged track table at cylinder 0 side 0"},
        {"f.stt", Bytes{'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 87, 0, 1, 0}, "STT image: damaged header"},
        {"g.stt",
         Bytes{'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 20, 0, 0, 0, 22, 0,
               'T', 'R', 'C', 'K', 1, 0, 22, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0, 22, 0, 1, 0},
         "STT image: damaged sector entry at cylinder 0 side 0"},
        // Raw images cut short: part of a sector, or less than one track.
        {"h.st", Bytes(1000, 0), "Raw image: 1000 bytes, not a whole number of 512-byte sectors"},
        {"h2.st", Bytes(3000, 0), "Raw image: 3000 bytes, not a whole number of 512-byte sectors"},
        {"h3.st", bootImage(3000, 9, 2, 1440), "Raw image: 3000 bytes, not a whole number of 512-byte sectors"},
        {"h4.st", bootImage(4096, 9, 2, 1440), "Raw image: 4096 bytes, less than one track of 9 sectors"},
        {"h5.st", bootImage(512, 18, 2, 2880), "Raw image: 512 bytes, less than one track of 18 sectors"},
        {"h6.st", Bytes(1536, 0), "Raw image: no disk geometry fits 1536 bytes"},
        {"empty.st", Bytes{}, "The file is empty"},
        {"empty.msa", Bytes{}, "The file is empty"},
        {"empty.stt", Bytes{}, "The file is empty"},
        // Header words are whole 16-bit numbers: a high byte set is no disk this drive holds.
        {"i.msa", Bytes{0x0E, 0x0F, 1, 9, 0, 0, 0, 0, 0, 0}, "MSA image: damaged header"},
        {"j.msa", Bytes{0x0E, 0x0F, 0, 9, 1, 0, 0, 0, 0, 0}, "MSA image: damaged header"},
        {"k.msa", Bytes{0x0E, 0x0F, 0, 9, 0, 0, 0, 1, 0, 0}, "MSA image: damaged header"},  // first > last
        {"l.msa", Bytes{0x0E, 0x0F, 0, 9, 0, 0, 0, 0, 1, 0}, "MSA image: damaged header"},
        {"m.stt", Bytes{'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 1, 1, 1, 0}, "STT image: damaged header"},
        {"n.stt", Bytes{'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 1, 0, 1, 1}, "STT image: damaged header"},
        {"o.stt", Bytes{'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 1, 0, 1}, "STT image: damaged header"},
        // No data, but its offset lies past the record's end.
        {"p.stt",
         Bytes{'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 20, 0, 0, 0, 22, 0,
               'T', 'R', 'C', 'K', 1, 0, 22, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0, 23, 0, 0, 0},
         "STT image: damaged sector entry at cylinder 0 side 0"},
    };
    // h4 is 8 sectors while the boot sector asks for 9 a track. h6's 1536 bytes are a whole 3
    // sectors, yet no geometry fits. In k.msa the first cylinder, 1, lies above the last, 0.
    for (const Case& c : cases) {
        VirtualDrive d;
        // Every case starts from a 9-sector disk of 0x33 with no path, so a refused load can be
        // seen to keep both.
        d.loadStandard(1, 1, 9, Bytes(9 * 512, 0x33));
        writeFile(tmp.file(c.name), c.bytes);
        EXPECT_FALSE(d.load(tmp.file(c.name))) << c.name;
        EXPECT_EQ(d.loadError(), c.error) << c.name;
        EXPECT_EQ(d.standardImage(1, 1, 9), Bytes(9 * 512, 0x33)) << c.name;
        // loadStandard sets no path, and a refused load does not set one either.
        EXPECT_EQ(d.path(), "") << c.name;
    }
    // Only a path that names nothing is a blank disk; one track is enough
    // for a raw image.
    VirtualDrive d;
    // A missing file gives a blank 82-cylinder disk, not an error.
    ASSERT_TRUE(d.load(tmp.file("none.st")));
    EXPECT_EQ(d.cylinders(), 82);
    EXPECT_TRUE(d.track(0, 0).sectors.empty());
    writeFile(tmp.file("track.st"), bootImage(4608, 9, 2, 1440));
    // 4608 bytes is one 9-sector track. The boot sector's 1440 sectors / (9 × 2) give 80
    // cylinders, so the disk reports 80 although the file holds a single track.
    ASSERT_TRUE(d.load(tmp.file("track.st"))) << d.loadError();
    EXPECT_EQ(d.cylinders(), 80);
    EXPECT_EQ(d.track(0, 0).sectors.size(), 9u);
}

TEST(VirtualDriveFiles, MsaFromALaterCylinderAndSttSectorWithoutData) {
    TempDir tmp;
    // Cylinders 1 to 1 of 9 sectors, one side: cylinder 0 is not on the disk.
    writeFile(tmp.file("late.msa"), {0x0E, 0x0F, 0, 9, 0, 0, 0, 1, 0, 1, 0x00, 0x04, 0xE5, 0x07, 0x12, 0x00});
    VirtualDrive d;
    ASSERT_TRUE(d.load(tmp.file("late.msa"))) << d.loadError();
    EXPECT_EQ(d.cylinders(), 2);
    EXPECT_EQ(d.sides(), 1);
    EXPECT_TRUE(d.track(0, 0).sectors.empty());
    EXPECT_EQ(d.track(1, 0).rate, kRate250);
    // standardImage gives zeros where a track has no sectors: 4608 zero bytes for cylinder 0, then
    // cylinder 1's 0x07.
    EXPECT_EQ(d.standardImage(2, 1, 9), [] {
        Bytes b(2 * 9 * 512, 0x07);
        std::fill_n(b.begin(), 9 * 512, 0);
        return b;
    }());
    // An STT sector of no data whose offset is the record's end; twelve IDs: high density.
    Bytes stt = {'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 20, 0, 0, 0, 132, 0,
                 'T', 'R', 'C', 'K', 1, 0, 132, 0, 0, 0, 12, 0};
    // Each entry is R 1 to 12 with size code 2. Its data offset is 132 = 12 + 12 × 10, the
    // record's length, and its data length is 0.
    for (int r = 1; r <= 12; ++r) stt.insert(stt.end(), {0, 0, static_cast<std::uint8_t>(r), 2, 0, 0, 132, 0, 0, 0});
    writeFile(tmp.file("nodata.stt"), stt);
    ASSERT_TRUE(d.load(tmp.file("nodata.stt"))) << d.loadError();
    ASSERT_EQ(d.track(0, 0).sectors.size(), 12u);
    EXPECT_EQ(d.track(0, 0).sectors[11].id, (IdHeader{0, 0, 12, 2}));
    EXPECT_TRUE(d.track(0, 0).sectors[11].data.empty());
    EXPECT_EQ(d.track(0, 0).rate, kRate500);
    // Saved as it was read.
    EXPECT_EQ(d.fileImage("x.stt"), stt);
}

TEST(VirtualDriveFiles, EveryTruncationIsRefused) {
    TempDir tmp;
    const Bytes stt = HandSttFile().bytes();
    const Bytes msa = {0x0E, 0x0F, 0, 9, 0, 0, 0, 0, 0, 1, 0x00, 0x04, 0xE5, 0x00, 0x12, 0x00,
                       0x00, 0x04, 0xE5, 0x01, 0x12, 0x00};
    for (const auto& [name, whole] : {std::pair{"t.stt", stt}, {"t.msa", msa}}) {
        VirtualDrive full;
        // The name does not exist yet, so this load gives a blank disk.
        ASSERT_TRUE(full.load(tmp.file(name)));  // not there yet: blank
        writeFile(tmp.file(name), whole);
        ASSERT_TRUE(full.load(tmp.file(name))) << name;
        // Every prefix from 1 byte up to one byte short is refused. The empty file is not tried
        // here.
        for (std::size_t n = 1; n < whole.size(); ++n) {
            writeFile(tmp.file(name), Bytes(whole.begin(), whole.begin() + n));
            VirtualDrive d;
            // A one-sector disk of 0x5A shows that a refused load leaves the disk as it was.
            d.loadStandard(1, 1, 1, Bytes(512, 0x5A));
            ASSERT_FALSE(d.load(tmp.file(name))) << name << " cut to " << n;
            ASSERT_EQ(d.standardImage(1, 1, 1), Bytes(512, 0x5A)) << name << " cut to " << n;
        }
    }
}

TEST(VirtualDriveFiles, SttTrackTooLongForItsRecordIsNotWritten) {
    VirtualDrive d;
    d.loadStandard(1, 1, 9, {});
    // Eight 8192-byte sectors make 12 + 8 × 10 + 65,536 = 65,628 bytes, more than a 2-byte record
    // length can hold.
    d.track(0, 0).sectors.assign(8, VirtualSector{{0, 0, 1, 6}, Bytes(8192, 0)});
    EXPECT_FALSE(d.fileImage("x.stt"));
    EXPECT_FALSE(d.save());  // no file either
}

// ---- geometry of raw images -------------------------------------------------

TEST(VirtualDriveGeometry, FromBootSectorOrFileSize) {
    struct Case {
        const char* what;
        Bytes file;
        std::optional<Geometry> g;  // spt, cyls, sides
    } cases[] = {
        {"720K by size", Bytes(737280, 0), Geometry{9, 80, 2}},
        {"800K by size", Bytes(819200, 0), Geometry{10, 80, 2}},
        {"880K by size", Bytes(901120, 0), Geometry{11, 80, 2}},
        {"1440K by size", Bytes(1474560, 0), Geometry{18, 80, 2}},
        {"21 sectors by size", Bytes(1720320, 0), Geometry{21, 80, 2}},
        {"82 cylinders by size", Bytes(755712, 0), Geometry{9, 82, 2}},
        {"single-sided 360K by size", Bytes(368640, 0), Geometry{9, 80, 1}},
        {"single-sided 400K by size", Bytes(409600, 0), Geometry{10, 80, 1}},
        {"size fits nothing", Bytes(1000, 0), std::nullopt},
        {"three sectors", Bytes(1536, 0), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
        {"boot 10x2 in a short file", bootImage(737280, 10, 2, 1600), Geometry{10, 80, 2}},
        {"boot 9x2 of 1440 in an 82-cylinder file", bootImage(755712, 9, 2, 1440), Geometry{9, 82, 2}},
        {"boot 9x1 of 720 in a 720K file: file too big for it", bootImage(737280, 9, 1, 720),
         Geometry{9, 80, 2}},
        {"boot 9x1 of 720", bootImage(368640, 9, 1, 720), Geometry{9, 80, 1}},
        {"boot 9x2 in an 800K file: file too big for it", bootImage(819200, 9, 2, 1440), Geometry{10, 80, 2}},
        {"boot with 3 sides", bootImage(737280, 9, 3, 1440), Geometry{9, 80, 2}},
        {"boot with 23 sectors", bootImage(737280, 23, 2, 1840), Geometry{9, 80, 2}},
        {"boot total not whole cylinders", bootImage(819200, 10, 2, 1599), Geometry{10, 80, 2}},
        {"boot 40-cylinder PC disk", bootImage(368640, 9, 2, 720), Geometry{9, 40, 2}},
    };
    // The boot sector can override the size. 10 × 2 of 1600 in a 737,280-byte file gives 10 × 80 ×
    // 2, and 9 × 2 of 720 gives 720 / 18 = 40 cylinders. A file larger than its boot total, such
    // as 9 × 1 of 720 in 737,280, is decided by size instead.
    for (const Case& c : cases) {
        EXPECT_EQ(rawImageGeometry(c.file), c.g) << c.what;
    }
}

// ---- options ---------------------------------------------------------------

TEST(VirtualDriveOptions, MakeFromCommandLine) {
    TempDir tmp;
    writeFile(tmp.file("disk.st"), randomBytes(737280, 5));
    // One CRC fault, on cylinder 1 side 0 R 2, checked later through d->faults().
    writeFile(tmp.file("faults.txt"), {'c', 'r', 'c', ' ', '1', ' ', '0', ' ', '2', '\n'});
    writeFile(tmp.file("bad.txt"), {'b', 'o', 'g', 'u', 's'});
    // 11 bytes that the loader refuses as not an MSA file.
    writeFile(tmp.file("bad.msa"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    const std::string disk = tmp.file("disk.st");
    writeFile(tmp.file("empty.st"), {});
    writeFile(tmp.file("short.st"), Bytes(3000, 0));
    const std::string options =
        "Disk Ferry takes these options, for trying it without a floppy drive:\n"
        "--virtual-drive PATH: a simulated drive A holding the disk image PATH (.ST, .MSA, .STT); "
        "a path that does not exist gives a blank disk\n"
        "--virtual-faults FILE: faults the simulated drive plays (needs --virtual-drive)\n"
        "--virtual-trace FILE: writes every call to the simulated drive to FILE (needs --virtual-drive)";
    // This is appended to each load error, pointing to a missing path as the way to get a blank
    // disk.
    const std::string blank = ".\nFor a blank disk, give --virtual-drive a path that does not exist.";
    struct Case {
        std::vector<std::string> args;
        bool made;
        std::string error;
        int exitCode = 0;
        int cyls = 0, spt = 0;
    } cases[] = {
        {{}, false, "", 0},
        {{"--other", "x"}, false, "Unknown option: --other\n\n" + options, 2},
        {{"-x", "--virtual-drive=" + disk}, false, "Unknown option: -x\n\n" + options, 2},
        {{"--virtual-drive", disk, "extra"}, false, "Unknown option: extra\n\n" + options, 2},
        {{"--virtual-drive"}, false, "The option --virtual-drive needs a value.", 1},
        {{"--virtual-drive="}, false, "The option --virtual-drive needs a value.", 1},
        {{"--virtual-faults", tmp.file("faults.txt")}, false,
         "The options --virtual-faults and --virtual-trace need --virtual-drive.", 1},
        {{"--virtual-drive", tmp.file("none.st")}, true, "", 0, 82, 0},
        {{"--virtual-drive=" + disk}, true, "", 0, 80, 9},
        {{"--virtual-drive", disk, "--virtual-faults", tmp.file("faults.txt")}, true, "", 0, 80, 9},
        {{"--virtual-drive", disk, "--virtual-faults", tmp.file("bad.txt")}, false,
         "Faults file " + tmp.file("bad.txt") +
             ", line 1: \"bogus\" is no fault (protect, nodisk, crc, missing, flaky).",
         1},
        {{"--virtual-drive", tmp.file("bad.msa")}, false,
         "The simulated drive cannot use " + tmp.file("bad.msa") + ":\nMSA image: not an MSA file" + blank, 1},
        {{"--virtual-drive", tmp.file("empty.st")}, false,
         "The simulated drive cannot use " + tmp.file("empty.st") + ":\nThe file is empty" + blank, 1},
        {{"--virtual-drive", tmp.file("short.st")}, false,
         "The simulated drive cannot use " + tmp.file("short.st") +
             ":\nRaw image: 3000 bytes, not a whole number of 512-byte sectors" + blank,
         1},
        {{"--virtual-drive", disk, "--virtual-trace", "/nonexistent/dir/t.txt"}, false,
         "Cannot write the trace file /nonexistent/dir/t.txt.", 1},
    };
    // Unknown options give exit code 2 and the usage text, and other errors give 1. No arguments
    // at all give no drive, no error and code 0.
    for (const Case& c : cases) {
        // err and code start with values no case expects, so each case shows that the function
        // overwrites both.
        std::string err = "stale";
        int code = -1;
        auto d = makeVirtualDriveFromOptions(c.args, err, &code);
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(d != nullptr, c.made) << what;
        EXPECT_EQ(err, c.error) << what;
        EXPECT_EQ(code, c.exitCode) << what;
        if (!d) continue;
        // A blank disk reports 82 cylinders and 0 sectors on track 0; disk.st reports 80 and 9.
        EXPECT_EQ(d->cylinders(), c.cyls) << what;
        EXPECT_EQ(d->track(0, 0).sectors.size(), static_cast<std::size_t>(c.spt)) << what;
    }
    std::string err;
    // The exit-code pointer is left out here; only the drive and the error are used.
    auto d = makeVirtualDriveFromOptions(
        {"--virtual-drive", disk, "--virtual-faults", tmp.file("faults.txt"), "--virtual-trace", tmp.file("t.txt")},
        err);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->path(), disk);
    EXPECT_EQ(d->faults().crc, (std::vector<std::tuple<int, int, int>>{{1, 0, 2}}));
    {
        auto dev = d->open(kDriveA);
        // One call, then the handle closes at the brace; the trace gains only this call's line.
        fdSetRate(*dev, kRate250);
    }
    const Bytes t = readFile(tmp.file("t.txt"));
    // The first call of a drive starts one host latency (1 ms) after time 0.
    EXPECT_EQ(std::string(t.begin(), t.end()), "IOCTL_FD_SET_DATA_RATE 02 ok (at 1.000 ms, 0.000 ms)\n");
}

}  // namespace
}  // namespace df
