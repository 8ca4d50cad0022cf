// Image to floppy (button 1012) against the virtual drive and the fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "commands/imaging/image_to_floppy.h"
#include "disk/floppy/drive.h"
#include "support/fakes.h"
#include "support/ports.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/imaging_buttons.h"
#include "util/file.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::randomBytes;
using test::readFile;
using test::Rig;
using test::TempDir;
using test::writeFile;

// The ID sector numbers of a virtual track, in the order they pass the head.
std::vector<int> ids(const VirtualTrack& t) {
    std::vector<int> out;
    for (const VirtualSector& s : t.sectors) out.push_back(s.id.sector);
    return out;
}

// Random bytes of a `spt` x `cyls` x `sides` disk written to `path` and opened
// in `r` as the current raw image, with the image fields set to match.
Bytes openRawImage(Rig& r, const std::string& path, int spt, int cyls, int sides, std::uint32_t seed) {
    Bytes raw = randomBytes(static_cast<std::size_t>(spt) * cyls * sides * 512, seed);
    writeFile(path, raw);
    r.st.imagePath = path;
    r.st.imageKind = KindRaw;
    r.win.texts[id::ImageSpt] = std::to_string(spt);
    r.win.texts[id::ImageCyl] = std::to_string(cyls);
    r.win.texts[id::ImageSides] = std::to_string(sides);
    return raw;
}

struct ImageToFloppy : ::testing::Test {
    Rig rig;
    TempDir dir;

    void geometry(const std::string& spt, const std::string& cyls, const std::string& sides) {
        rig.win.texts[id::ImageSpt] = spt;
        rig.win.texts[id::ImageCyl] = cyls;
        rig.win.texts[id::ImageSides] = sides;
    }
    // A raw image file of random bytes, opened as the current image.
    Bytes rawImage(int spt, int cyls, int sides, const std::string& name = "img.st") {
        return openRawImage(rig, dir.file(name), spt, cyls, sides, static_cast<std::uint32_t>(spt * 100 + cyls));
    }
    std::string info(int line) { return rig.win.texts[id::Info1 + line - 1]; }
    std::vector<std::pair<int, int>> pressedThenNormal() {
        return {{id::ImageToFloppy, bmp::ImageToFloppyPressed}, {id::ImageToFloppy, bmp::ImageToFloppy}};
    }
};

// The default skew, as timed on the virtual drive: none for tracks with room
// after their last sector, 2 for the full double-density ones, 4 above 18.
TEST(SkewedFormat, DefaultSkewBySectorsPerTrack) {
    const struct {
        int spt, skew;
    } cases[] = {{0, 2}, {1, 0}, {8, 0}, {9, 0}, {10, 2}, {11, 2}, {12, 0}, {18, 0}, {19, 4}, {21, 4}};
    for (const auto& c : cases) EXPECT_EQ(defaultSkew(c.spt), c.skew) << c.spt;
}

TEST(SkewedFormat, IdNumbersTurnBySkewFromTrackToTrack) {
    const struct {
        int spt, skew, sides, cyl, side;
        std::vector<int> ids;
    } cases[] = {
        {9, 2, 2, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {9, 2, 2, 0, 1, {8, 9, 1, 2, 3, 4, 5, 6, 7}},
        {9, 2, 2, 1, 0, {6, 7, 8, 9, 1, 2, 3, 4, 5}},
        {9, 2, 1, 1, 0, {8, 9, 1, 2, 3, 4, 5, 6, 7}},  // single-sided: cylinder 1 is track 1
        {9, 0, 2, 7, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {9, 9, 2, 7, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {9, 11, 2, 0, 1, {8, 9, 1, 2, 3, 4, 5, 6, 7}},  // limited: 11 turns like 2
        {9, 20, 2, 1, 0, {6, 7, 8, 9, 1, 2, 3, 4, 5}},  // 20 turns like 2
        {9, -1, 2, 0, 1, {2, 3, 4, 5, 6, 7, 8, 9, 1}},  // -1 turns like 8
        {10, 4, 2, 0, 1, {7, 8, 9, 10, 1, 2, 3, 4, 5, 6}},
        {18, 4, 2, 79, 1, {}},  // filled below: every number once
        {1, 5, 2, 3, 1, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.spt) + " skew " + std::to_string(c.skew));
        const FormatParams fp = skewedFormat(c.cyl, c.side, c.sides, c.spt, c.skew);
        EXPECT_EQ(fp.flags, 0x40);
        EXPECT_EQ(fp.phead, c.side);
        EXPECT_EQ(fp.size, 2);
        EXPECT_EQ(fp.fill, 0xA5);
        EXPECT_EQ(fp.gap, c.spt <= 14 ? 0x20 : 0x2E);
        ASSERT_EQ(fp.headers.size(), static_cast<std::size_t>(c.spt));
        std::vector<int> got;
        for (const IdHeader& h : fp.headers) {
            EXPECT_EQ(h.cyl, c.cyl);
            EXPECT_EQ(h.head, c.side);
            EXPECT_EQ(h.size, 2);
            got.push_back(h.sector);
        }
        if (!c.ids.empty()) {
            EXPECT_EQ(got, c.ids);
        } else {
            std::sort(got.begin(), got.end());
            for (int i = 0; i < c.spt; ++i) EXPECT_EQ(got[i], i + 1);
        }
    }
}

TEST_F(ImageToFloppy, FormatsWithSkewAndWritesEverySector) {
    const struct {
        const char* skew;
        std::vector<int> track1, track2, track159;
    } cases[] = {
        {"2", {8, 9, 1, 2, 3, 4, 5, 6, 7}, {6, 7, 8, 9, 1, 2, 3, 4, 5}, {7, 8, 9, 1, 2, 3, 4, 5, 6}},
        {"0", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"9", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skew);
        Rig r;
        const Bytes raw = openRawImage(r, dir.file("skew.st"), 9, 80, 2, 21);
        r.win.texts[id::SkewValue] = c.skew;
        imageToFloppy(r.app);
        EXPECT_EQ(ids(r.drive.track(0, 0)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(ids(r.drive.track(0, 1)), c.track1);
        EXPECT_EQ(ids(r.drive.track(1, 0)), c.track2);
        EXPECT_EQ(ids(r.drive.track(79, 1)), c.track159);
        EXPECT_EQ(r.drive.standardImage(80, 2, 9), raw);
        EXPECT_EQ(r.win.history(id::Info4),
                  (std::vector<std::string>{"Writing to floppy... Right click to abort ",
                                            "1440 sectors written to floppy"}));
        EXPECT_EQ(r.win.history(id::Info1), std::vector<std::string>{" "});
        EXPECT_EQ(r.win.bitmapHistory, pressedThenNormal());
        EXPECT_EQ(r.drive.counters().formats, 160);
        EXPECT_EQ(r.drive.counters().writes, 160);  // one per track
        EXPECT_EQ(r.drive.counters().seekCommands, 160);
        EXPECT_EQ(r.drive.counters().opens, 1);
        EXPECT_EQ(r.pump.polls, 1440);  // one poll per sector
        EXPECT_EQ(r.win.progressHigh, 160);
        EXPECT_EQ(r.win.progressSteps, 160);
        EXPECT_EQ(r.st.geometry, (Geometry{9, 80, 2}));
        EXPECT_FALSE(r.st.busy);
        EXPECT_EQ(r.win.cursor, Cursor::Arrow);
        EXPECT_EQ(r.app.floppy.seekCache, kSeekCacheNone);
    }
}

TEST_F(ImageToFloppy, SkewedTracksSurviveAnSttDiskSavedAndReadBack) {
    rawImage(9, 3, 2);
    const std::string stt = dir.file("blank.stt");
    ASSERT_TRUE(rig.drive.load(stt));  // no such file yet: a blank disk, saved there on close
    imageToFloppy(rig.app);
    ASSERT_TRUE(fileExists(stt));
    VirtualDrive again;
    ASSERT_TRUE(again.load(stt));
    EXPECT_EQ(ids(again.track(0, 1)), (std::vector<int>{8, 9, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ids(again.track(1, 0)), (std::vector<int>{6, 7, 8, 9, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ids(again.track(2, 1)), (std::vector<int>{9, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(again.standardImage(3, 2, 9), readFile(dir.file("img.st")));
}

TEST_F(ImageToFloppy, RatesAndGapsFollowTheSectorsPerTrack) {
    const struct {
        int spt;
        bool format;
        std::uint8_t rate, formatGap, recordGap;
    } cases[] = {
        {18, true, kRate500, 0x2E, 20}, {11, true, kRate250, 0x20, 10}, {12, true, kRate500, 0x20, 10},
        {14, true, kRate500, 0x20, 10}, {15, true, kRate500, 0x2E, 20}, {22, true, kRate500, 0x2E, 20},
        {9, true, kRate250, 0x20, 10},  {18, false, kRate500, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.spt) + (c.format ? " format" : ""));
        Rig r;
        const Bytes raw = openRawImage(r, dir.file("rate.st"), c.spt, 2, 2, 3);
        r.win.checks[id::FormatBox] = c.format;
        if (!c.format) r.drive.loadStandard(2, 2, c.spt, Bytes{});
        test::InterceptPort spy(r.drive);
        App app{r.st, r.win, r.host, spy, r.pump};
        imageToFloppy(app);

        EXPECT_EQ(app.floppy.rate, c.rate);
        ASSERT_FALSE(spy.calls.empty());
        EXPECT_EQ(spy.calls[0].code, ioctl::SetDataRate);
        EXPECT_EQ(spy.calls[0].in, Bytes{c.rate});
        const auto formats = spy.of(ioctl::FormatTrack);
        const auto writes = spy.of(ioctl::WriteData);
        ASSERT_EQ(writes.size(), 4u);
        EXPECT_EQ(writes.back().in, (Bytes{0x40, 1, 1, 1, 1, 2, static_cast<std::uint8_t>(c.spt + 1), c.recordGap, 0xFF}));
        EXPECT_EQ(app.floppy.rw.gap, c.recordGap);  // stays for later commands
        if (c.format) {
            ASSERT_EQ(formats.size(), 4u);
            // The first track: flags, head 0, size 2, count, gap, fill, then the IDs.
            Bytes first = {0x40, 0, 2, static_cast<std::uint8_t>(c.spt), c.formatGap, 0xA5};
            for (int i = 1; i <= c.spt; ++i) first.insert(first.end(), {0, 0, static_cast<std::uint8_t>(i), 2});
            EXPECT_EQ(formats[0].in, first);
            EXPECT_EQ(formats[3].in[1], 1);
        } else {
            EXPECT_TRUE(formats.empty());
        }
        // The order of one track: seek, format, then one write of its sectors.
        const std::size_t perTrack = 1 + (c.format ? 1 : 0) + 1;
        EXPECT_EQ(spy.calls.size(), 1 + 4 * perTrack);
        EXPECT_EQ(spy.calls[1].code, ioctl::Seek);
        EXPECT_EQ(spy.calls[1].in, (Bytes{0, 0}));
        EXPECT_EQ(spy.calls[1 + 3 * perTrack].in, (Bytes{1, 1}));
        EXPECT_EQ(r.drive.standardImage(2, 2, c.spt), raw);
        EXPECT_EQ(r.drive.track(1, 1).rate, c.rate);
    }
}

TEST_F(ImageToFloppy, TheVirtualDriveTraceShowsTheFormatAndWriteRecords) {
    rawImage(18, 1, 1);
    imageToFloppy(rig.app);
    const auto& trace = rig.drive.trace();
    ASSERT_EQ(trace.size(), 4u);
    std::string format = "IOCTL_FDCMD_FORMAT_TRACK 40 00 02 12 2e a5";
    for (int i = 1; i <= 18; ++i) {
        static const char* hex = "0123456789abcdef";
        format += std::string(" 00 00 ") + hex[i >> 4] + hex[i & 15] + " 02";
    }
    EXPECT_EQ(trace[0], "IOCTL_FD_SET_DATA_RATE 00 ok");
    EXPECT_EQ(trace[1], "IOCTL_FDCMD_SEEK 00 00 ok");
    EXPECT_EQ(trace[2], format + " ok");
    EXPECT_EQ(trace[3], "IOCTL_FDCMD_WRITE_DATA 40 00 00 00 01 02 13 14 ff ok");
}

TEST_F(ImageToFloppy, WriteProtectionAndNoDiskStopAtTheFirstSector) {
    const struct {
        bool protect, noDisk;
        const char* line;
    } cases[] = {{true, false, "Write protected."}, {false, true, "Floppy inside?"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Rig r;
        openRawImage(r, dir.file("p.st"), 9, 80, 2, 1);
        r.drive.loadStandard(80, 2, 9, Bytes{});
        r.drive.faults().protect = c.protect;
        r.drive.faults().noDisk = c.noDisk;
        imageToFloppy(r.app);
        EXPECT_EQ(r.win.history(id::Info1), (std::vector<std::string>{" ", c.line}));
        EXPECT_EQ(r.win.texts[id::Info4], "0 sectors written to floppy");
        // The whole-track write, then the first sector's own.
        EXPECT_EQ(r.drive.counters().writes, 2);
        EXPECT_EQ(r.drive.standardImage(80, 2, 9), Bytes(9 * 80 * 2 * 512, 0));
        EXPECT_EQ(r.win.bitmapHistory, pressedThenNormal());
        EXPECT_FALSE(r.st.busy);
        EXPECT_EQ(r.app.floppy.seekCache, kSeekCacheNone);
        EXPECT_EQ(r.pump.polls, 0);
        EXPECT_EQ(r.win.progressSteps, 0);
    }
}

TEST_F(ImageToFloppy, LaterWriteFaults) {
    const struct {
        const char* name;
        std::uint32_t error;
        int c, h, s;
        std::vector<std::string> info1;
        const char* end;
    } cases[] = {
        // A sector whose write failed is passed over and not written.
        {"missing sector", 0, 3, 1, 4, {" ", "Tr  3 Side 1 Sec  4 RNF error."}, "359 sectors written to floppy"},
        {"RNF", 27, 12, 0, 10, {" ", "Tr 12 Side 0 Sec 10 RNF error."}, "359 sectors written to floppy"},
        {"other", 31, 5, 0, 2, {" "}, "359 sectors written to floppy"},
        {"crc", 23, 5, 0, 2, {" "}, "359 sectors written to floppy"},
        {"protected later", 0x113, 7, 1, 3, {" ", "Write protected."}, "152 sectors written to floppy"},
        {"gone later", 88, 7, 1, 3, {" ", "Floppy inside?"}, "152 sectors written to floppy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        openRawImage(r, dir.file("f.st"), 10, 18, 2, 1);
        r.win.checks[id::FormatBox] = false;
        r.drive.loadStandard(18, 2, 10, Bytes{});
        test::InterceptPort spy(r.drive);
        if (c.error == 0)
            r.drive.faults().missing.emplace_back(c.c, c.h, c.s);
        else
            spy.failSector(ioctl::WriteData, c.c, c.h, c.s, c.error);
        App app{r.st, r.win, r.host, spy, r.pump};
        imageToFloppy(app);
        EXPECT_EQ(r.win.history(id::Info1), c.info1);
        EXPECT_EQ(r.win.texts[id::Info4], c.end);
        // The count is the sectors of the writes the drive carried out (a
        // call the port failed never reaches it): eot - R of each.
        int done = 0;
        for (const std::string& l : r.drive.trace()) {
            if (l.rfind("IOCTL_FDCMD_WRITE_DATA ", 0) != 0 || l.compare(l.size() - 3, 3, " ok") != 0) continue;
            std::istringstream fields(l.substr(23));
            std::vector<int> b;
            for (std::string hex; fields >> hex && hex != "ok";) b.push_back(std::stoi(hex, nullptr, 16));
            done += b.at(6) - b.at(4);
        }
        EXPECT_EQ(r.win.texts[id::Info4], std::to_string(done) + " sectors written to floppy");
    }
}

TEST_F(ImageToFloppy, MsaRecordsRawOrCompressedByTheHeadersSectorsPerTrack) {
    // A 9-sector, 2-cylinder, 2-sided MSA image: tracks 0 and 3 raw (length
    // 0x1200), track 1 all zeros, track 2 a run of 0x5A and a lone 0xE5.
    const Bytes t0 = randomBytes(4608, 1), t3 = randomBytes(4608, 2);
    Bytes t2(4608, 0x5A);
    t2[100] = 0xE5;
    Bytes file = {0x0E, 0x0F, 0, 9, 0, 1, 0, 0, 0, 1};
    file.insert(file.end(), {0x12, 0x00});
    file.insert(file.end(), t0.begin(), t0.end());
    file.insert(file.end(), {0x00, 0x04, 0xE5, 0x00, 0x12, 0x00});
    file.insert(file.end(), {0x00, 0x0C, 0xE5, 0x5A, 0x00, 0x64, 0xE5, 0xE5, 0x00, 0x01, 0xE5, 0x5A, 0x11, 0x9B});
    file.insert(file.end(), {0x12, 0x00});
    file.insert(file.end(), t3.begin(), t3.end());
    writeFile(dir.file("img.msa"), file);

    const struct {
        const char* spt;
        int sectors;
    } cases[] = {{"9", 9}, {"10", 10}, {"8", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spt);
        Rig r;
        r.st.imagePath = dir.file("img.msa");
        r.st.imageKind = KindRaw;  // the name's last letter makes it MSA
        r.win.texts[id::ImageSpt] = c.spt;
        r.win.texts[id::ImageCyl] = "2";
        r.win.texts[id::ImageSides] = "2";
        imageToFloppy(r.app);
        EXPECT_EQ(r.st.imageKind, KindMsa);
        const std::size_t n = static_cast<std::size_t>(c.sectors) * 512;
        // The field's sectors are written; what the record lacks is zeros.
        const Bytes zeros(4608, 0);
        const Bytes* tracks[] = {&t0, &zeros, &t2, &t3};
        Bytes expected;
        for (const Bytes* t : tracks) {
            Bytes one(n, 0);
            std::copy(t->begin(), t->begin() + std::min(n, t->size()), one.begin());
            expected.insert(expected.end(), one.begin(), one.end());
        }
        EXPECT_EQ(r.drive.standardImage(2, 2, c.sectors), expected);
        EXPECT_EQ(r.win.texts[id::Info4], std::to_string(4 * c.sectors) + " sectors written to floppy");
    }
}

TEST_F(ImageToFloppy, AShortImageWritesZerosPastItsEnd) {
    // One and a half tracks of a 9-sector, 2-cylinder, 2-sided geometry.
    const Bytes part = randomBytes(4608 + 2304, 4);
    writeFile(dir.file("short.st"), part);
    rig.st.imagePath = dir.file("short.st");
    geometry("9", "2", "2");
    imageToFloppy(rig.app);
    Bytes expected = part;
    expected.resize(4 * 4608, 0);
    EXPECT_EQ(rig.drive.standardImage(2, 2, 9), expected);
    EXPECT_EQ(info(4), "36 sectors written to floppy");
}

TEST_F(ImageToFloppy, KindFromTheNameWithoutTheDskCase) {
    const Bytes raw = randomBytes(9 * 2 * 512, 8);
    const struct {
        const char* name;
        ImageKind before, after;
        bool written;  // the image's bytes reach the disk
    } cases[] = {
        {"a.st", KindMsa, KindRaw, true},
        {"a.dsk", KindRaw, KindRaw, true},   // keeps what Open image set
        {"b.dsk", KindNone, KindNone, false},  // nothing read: the buffer's zeros
        {"c.img", KindRaw, KindRaw, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        writeFile(dir.file(c.name), raw);
        r.st.imagePath = dir.file(c.name);
        r.st.imageKind = c.before;
        r.win.texts[id::ImageSpt] = "9";
        r.win.texts[id::ImageCyl] = "1";
        r.win.texts[id::ImageSides] = "2";
        imageToFloppy(r.app);
        EXPECT_EQ(r.st.imageKind, c.after);
        EXPECT_EQ(r.drive.standardImage(1, 2, 9), c.written ? raw : Bytes(raw.size(), 0));
        EXPECT_EQ(r.win.texts[id::Info4], "18 sectors written to floppy");
    }
}

// The click is heard once a sector as before, but a track goes in one write:
// it stops after the track being written, which counts whole.
TEST_F(ImageToFloppy, RightClickStopsAfterTheCurrentTrack) {
    rawImage(9, 80, 2);
    const struct {
        int polls, written, writes, steps;
    } cases[] = {{0, 9, 1, 0}, {12, 18, 2, 1}, {17, 18, 2, 1}, {18, 27, 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.polls);
        rig.pump.polls = 0;
        rig.pump.rightClickAfterPolls(c.polls);
        rig.win.progressSteps = 0;
        rig.drive.resetCounters();
        imageToFloppy(rig.app);
        EXPECT_EQ(info(4), std::to_string(c.written) + " sectors written to floppy");
        EXPECT_EQ(rig.drive.counters().writes, c.writes);
        EXPECT_EQ(rig.win.progressSteps, c.steps);
        EXPECT_FALSE(rig.st.busy);
        EXPECT_EQ(rig.win.bitmaps[id::ImageToFloppy], bmp::ImageToFloppy);
        EXPECT_EQ(rig.win.cursor, Cursor::Arrow);
        rig.pump.onEmpty = nullptr;
    }
}

TEST_F(ImageToFloppy, QuietStopsAndRefusedGeometries) {
    const struct {
        const char* name;
        bool imageExists;
        const char *spt, *cyls, *sides;
        std::vector<std::string> info1;
    } cases[] = {
        {"no image file", false, "9", "80", "2", {" "}},
        {"0 sectors per track", true, "0", "80", "2", {" "}},
        {"empty field", true, "", "80", "2", {" "}},
        {"23 sectors per track", true, "23", "80", "2", {" ", "Sectors/track must be 1 to 22."}},
        {"negative sectors", true, "-3", "80", "2", {" ", "Sectors/track must be 1 to 22."}},
        {"3 sides", true, "9", "80", "3", {" ", "Sides must be 1 or 2."}},
        {"0 sides", true, "9", "80", "0", {" ", "Sides must be 1 or 2."}},
        {"87 cylinders", true, "9", "87", "2", {" ", "Cylinders must be 1 to 86."}},
        {"0 cylinders", true, "9", "0", "2", {" ", "Cylinders must be 1 to 86."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        if (c.imageExists) writeFile(dir.file("q.st"), randomBytes(512, 1));
        r.st.imagePath = c.imageExists ? dir.file("q.st") : dir.file("gone.st");
        r.app.floppy.seekCache = 4;
        r.win.texts[id::ImageSpt] = c.spt;
        r.win.texts[id::ImageCyl] = c.cyls;
        r.win.texts[id::ImageSides] = c.sides;
        imageToFloppy(r.app);
        EXPECT_EQ(r.win.history(id::Info1), c.info1);
        EXPECT_TRUE(r.win.history(id::Info4).empty());
        EXPECT_EQ(r.win.bitmapHistory, pressedThenNormal());
        EXPECT_EQ(r.drive.counters().opens, 0);
        EXPECT_FALSE(r.st.busy);
        EXPECT_EQ(r.win.cursor, Cursor::Arrow);
        EXPECT_EQ(r.app.floppy.seekCache, 4);
    }
}

TEST_F(ImageToFloppy, NoUsableDrive) {
    rawImage(9, 2, 2);
    rig.drive.setDriverVersion(0);  // the driver is missing: no device opens
    imageToFloppy(rig.app);
    EXPECT_EQ(rig.win.history(id::Info1), (std::vector<std::string>{" ", "Floppy inside?"}));
    EXPECT_EQ(info(4), "0 sectors written to floppy");
    EXPECT_FALSE(rig.st.busy);
    EXPECT_EQ(rig.win.bitmapHistory, pressedThenNormal());
}

}  // namespace
}  // namespace df
