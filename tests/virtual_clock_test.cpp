// The virtual drive's clock: every expected time below is worked out by
// hand from the model (virtual_timing.h), never taken from the code.
//
// The figures used throughout, at the default parameters:
// - one revolution at 300 rpm: 60,000,000 / 300 = 200,000 µs; at 360 rpm
//   166,666 µs (rounded down);
// - one byte: 32 µs at 250 kbit/s, 16 µs at 500 kbit/s;
// - the track from the index: gap 4a 80 + sync 12 + index mark 4 + gap 1 50
//   = 146 bytes; then per 512-byte sector a slot of sync 12 + ID mark 4 +
//   ID 4 + CRC 2 + gap 2 22 + sync 12 + data mark 4 + data 512 + CRC 2 =
//   574 bytes, plus gap 3;
// - on a 9-sector track (gap 3 84, slot 658 bytes) the ID mark of sector k
//   is at byte 146 + 12 + (k-1) x 658 = 158 + (k-1) x 658, and its data CRC
//   ends 4+4+2+22+12+4+512+2 = 562 bytes (17,984 µs) later;
// - every call starts the latency (1 ms) after the previous one ended; each
//   scenario begins with SET_DATA_RATE at 1,000 µs (no time of its own).
#include "virtualdrive/virtual_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disk/floppy/drive.h"
#include "support/disks.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A drive holding a standard disk of 80 cylinders, 1 side, `spt` sectors,
// drive A open and the data rate set (the first call).
struct Bench {
    VirtualDrive d;
    std::unique_ptr<FloppyDevice> dev;

    explicit Bench(int spt, VirtualTiming t = {}, std::uint8_t rate = kRate250) {
        d.setTiming(t);
        d.loadStandard(80, 1, spt, {});
        dev = d.open(kDriveA);
        fdSetRate(*dev, rate);
    }
    // READ_DATA of sectors r .. eot-1 of cylinder 0, head 0.
    bool read(int r, int eot) {
        ReadWriteParams rw;
        rw.target(0, 0, 0, r, eot);
        Bytes buf(static_cast<std::size_t>(eot - r) * 512);
        return fdRead(*dev, rw, buf.data(), buf.size());
    }
    bool format(int count, std::uint8_t gap) {
        FormatParams fp = formatRecord(0, 2, gap);
        std::vector<int> rs(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) rs[static_cast<std::size_t>(i)] = i + 1;
        fp.headers = test::ids(0, 0, rs);
        return fdFormat(*dev, fp);
    }
    std::vector<std::string> notes() const {
        std::vector<std::string> n;
        for (const std::string& l : d.timedTrace())
            if (l.rfind("# ", 0) == 0) n.push_back(l);
        return n;
    }
};

VirtualTiming timing(int rpm, std::int64_t latencyUs) {
    VirtualTiming t;
    t.rpm = rpm;
    t.latencyUs = latencyUs;
    return t;
}

// ---- one READ_DATA on a fresh disk ---------------------------------------------

TEST(VirtualClock, OneReadEndsAfterItsSectorsData) {
    struct Case {
        const char* what;
        int rpm, spt;
        std::uint8_t rate;
        std::int64_t latencyUs;
        int r, eot;
        std::int64_t end;  // µs
    };
    const Case cases[] = {
        // Read at 2,000; ID 1 at 158 x 32 = 5,056; + 17,984 = 23,040
        // = (158+4+4+2+22+12+4+512+2) x 32.
        {"DD sector 1", 300, 9, kRate250, 1000, 1, 2, 23040},
        // ID 9 at (158 + 8 x 658) x 32 = 5,422 x 32 = 173,504; + 17,984.
        {"DD sector 9", 300, 9, kRate250, 1000, 9, 10, 191488},
        // Read at 12,000: ID 1 (5,056) has gone by: 200,000 + 5,056 + 17,984.
        {"DD sector 1 just missed", 300, 9, kRate250, 6000, 1, 2, 223040},
        // Sectors 1..9 in one call: each next ID comes 96 bytes after the
        // data before it, so all in one turn: ends with sector 9, 191,488.
        {"DD whole track", 300, 9, kRate250, 1000, 1, 10, 191488},
        // HD at 16 µs a byte: ID 18 at (158 + 17 x 658) x 16 = 11,344 x 16
        // = 181,504; + 562 x 16 = 8,992.
        {"HD sector 18", 300, 18, kRate500, 1000, 18, 19, 190496},
        // 360 rpm, 15 sectors HD (146 + 15 x 658 = 10,016 bytes fit the
        // 166,666 x 500 / 8,000 = 10,416): ID 15 at (158 + 14 x 658) x 16
        // = 149,920; + 8,992.
        {"360 rpm HD sector 15", 360, 15, kRate500, 1000, 15, 16, 158912},
        // Read at 12,000: ID 1 at 158 x 16 = 2,528 has gone by; the next
        // turn starts at 166,666: 166,666 + 2,528 + 8,992.
        {"360 rpm HD sector 1 just missed", 360, 15, kRate500, 6000, 1, 2, 178186},
    };
    for (const Case& c : cases) {
        Bench b(c.spt, timing(c.rpm, c.latencyUs), c.rate);
        ASSERT_TRUE(b.read(c.r, c.eot)) << c.what;
        EXPECT_EQ(b.d.now(), c.end) << c.what;
        EXPECT_EQ(b.d.counters().timeUs, c.end) << c.what;
    }
}

// ---- sector by sector: the latency against the gap before the next ID -----------

// Between the end of sector k's data and sector k+1's ID mark lie gap 3
// (84) and a sync (12): 96 bytes = 3,072 µs. A latency up to that catches
// the next sector in the same turn; a longer one waits a whole revolution.
TEST(VirtualClock, SectorBySectorReadsCatchTheNextIdOnlyWithinTheGap) {
    struct Case {
        std::int64_t latencyUs;
        std::int64_t end;         // of the ninth read
        std::int64_t revolutions;  // index pulses passed by then
    };
    const Case cases[] = {
        // Read 1 at 2,000 ends at 23,040; read k ends at ID k + 17,984, so
        // read 9 with the whole-track figure, 191,488.
        {1000, 191488, 0},
        // Exactly the gap: read 1 at 6,144 misses ID 1 (5,056) and ends at
        // 223,040; read 2 starts at 226,112, right on ID 2 (200,000 +
        // 816 x 32); every next one too: read 9 at 200,000 + 191,488.
        {3072, 391488, 1},
        // One µs more: read 1 at 6,146 ends at 223,040; read 2 at 226,113
        // misses ID 2 by 1 µs; every read waits a turn: read k ends at
        // k x 200,000 + ID k + 17,984; read 9 at 1,800,000 + 191,488.
        {3073, 1991488, 9},
        {4000, 1991488, 9},
    };
    for (const Case& c : cases) {
        Bench b(9, timing(300, c.latencyUs));
        for (int r = 1; r <= 9; ++r) ASSERT_TRUE(b.read(r, r + 1)) << c.latencyUs << " " << r;
        EXPECT_EQ(b.d.now(), c.end) << c.latencyUs;
        EXPECT_EQ(b.d.counters().revolutions, c.revolutions) << c.latencyUs;
    }
}

// ---- every other call --------------------------------------------------------------

TEST(VirtualClock, SeeksStepAndSettleOnlyWhenTheHeadMoves) {
    struct Case {
        int from, to;
        std::int64_t duration;
    };
    const Case cases[] = {
        {0, 0, 0},                       // already there: nothing
        {0, 1, 3000 + 15000},            // one step, the settle
        {0, 79, 79 * 3000 + 15000},      // 252,000
        {79, 40, 39 * 3000 + 15000},     // back 39: 132,000
    };
    for (const Case& c : cases) {
        Bench b(9);
        ASSERT_TRUE(fdSeek(*b.dev, c.from, 0));
        const std::int64_t before = b.d.now();
        ASSERT_TRUE(fdSeek(*b.dev, c.to, 0));
        EXPECT_EQ(b.d.now() - before - 1000, c.duration) << c.from << " -> " << c.to;
    }
}

TEST(VirtualClock, FormatScanFailuresAndSkew) {
    struct Case {
        const char* what;
        const char* faults;
        std::function<bool(Bench&)> call;
        bool ok;
        std::int64_t end;
    };
    const auto rotate = [](Bench& b) {
        // Slot 0 holds ID 8, slot 1 ID 9, slot 2 ID 1, ...
        auto& s = b.d.track(0, 0).sectors;
        std::rotate(s.begin(), s.begin() + 7, s.end());
    };
    const Case cases[] = {
        // At 2,000: waits for the index at 200,000, one turn to 400,000.
        {"format", "", [](Bench& b) { return b.format(9, 84); }, true, 400000},
        {"scan", "", [](Bench& b) { ScanResult r; return fdScan(*b.dev, 0, r); }, true, 400000},
        // Sector 10 is not there: the second index pulse after 2,000.
        {"not found", "", [](Bench& b) { return b.read(10, 11); }, false, 400000},
        // A 500 kbit/s read of a 250 kbit/s track finds nothing either: the
        // rate call at 2,000, the read at 3,000.
        {"other rate", "", [](Bench& b) { return fdSetRate(*b.dev, kRate500) && b.read(1, 2); }, false, 400000},
        // Sectors 1..9 end at 191,488 (the whole track); the search for
        // sector 10 begins there: the second pulse after it is 400,000.
        {"not found after 9", "", [](Bench& b) { return b.read(1, 11); }, false, 400000},
        // Sectors 1, 2, 3 read; 3's data ends at (158 + 2 x 658) x 32 +
        // 17,984 = 47,168 + 17,984.
        {"crc on 3", "crc 0 0 3", [](Bench& b) { return b.read(1, 10); }, false, 65152},
        // Refused before the disk turns: the read ends where it began.
        {"no disk", "nodisk", [](Bench& b) { return b.read(1, 2); }, false, 2000},
        // ID 1 in slot 2: (158 + 2 x 658) x 32 + 17,984.
        {"skewed", "", [&](Bench& b) { rotate(b); return b.read(1, 2); }, true, 65152},
    };
    for (const Case& c : cases) {
        Bench b(9);
        ASSERT_TRUE(b.d.parseFaults(c.faults));
        EXPECT_EQ(c.call(b), c.ok) << c.what;
        EXPECT_EQ(b.d.now(), c.end) << c.what;
    }
}

// The search for a missing sector begins where the one before it ended, not
// where the call began: read at 12,000 misses ID 1 (5,056), so sectors 1..9
// take the second turn and end at 200,000 + 191,488 = 391,488; the second
// index pulse after that is 600,000 (the second after the call's start
// would be 400,000).
TEST(VirtualClock, AMissingSectorTakesTwoIndexPulsesFromItsOwnSearch) {
    Bench b(9, timing(300, 6000));
    EXPECT_FALSE(b.read(1, 11));
    EXPECT_EQ(b.d.now(), 600000);
    EXPECT_EQ(b.d.counters().revolutions, 3);
}

// ---- squeezed tracks ---------------------------------------------------------------

TEST(VirtualClock, TracksThatDoNotFitOneRevolutionAreSqueezedAndToldOnce) {
    // 10 standard sectors with gap 3 40: 146 + 10 x (574 + 40) = 6,286
    // bytes, over 6,250 by 36: each gap 3 gives up 36 / 10 rounded up = 4,
    // so 36 (146 + 10 x 610 = 6,246). ID 10 at 146 + 9 x 610 + 12 = 5,648
    // bytes = 180,736 µs; + 17,984.
    Bench ten(10);
    ASSERT_TRUE(ten.read(10, 11));
    ASSERT_TRUE(ten.read(10, 11));
    EXPECT_EQ(ten.d.now(), 198720 + 200000);
    EXPECT_EQ(ten.notes(), std::vector<std::string>{"# track 0/0: gap 3 squeezed from 40 to 36 bytes"});

    // 11 sectors formatted with gap 84: 146 + 11 x 658 = 7,384 bytes. Gap
    // 3 at 0 still makes 146 + 11 x 574 = 6,460; with gap 4a, gap 1, gap 2
    // and the syncs at most 12: 40 + 11 x 564 = 6,244 fits (at 13: 42 +
    // 11 x 565 = 6,257 does not). Format from 2,000 to 400,000; the read at
    // 401,000 of ID 11: 40 + 10 x 564 + 12 = 5,692 bytes = 182,144 µs after
    // the index at 400,000; its field 4+4+2+12+12+4+512+2 = 552 bytes =
    // 17,664 µs.
    Bench eleven(9);
    ASSERT_TRUE(eleven.format(11, 84));
    EXPECT_EQ(eleven.d.now(), 400000);
    ASSERT_TRUE(eleven.read(11, 12));
    EXPECT_EQ(eleven.d.now(), 400000 + 182144 + 17664);
    const std::string note = "# track 0/0: gap 3 squeezed from 84 to 0 bytes, gaps 4a, 1, 2 and syncs to at most 12 bytes";
    EXPECT_EQ(eleven.notes(), std::vector<std::string>{note});
    // Formatting again tells again; the note comes before the call's line.
    ASSERT_TRUE(eleven.format(11, 84));
    const auto& lines = eleven.d.timedTrace();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], note);
    // Read ended at 599,808; the format at 600,808 waits for the index at
    // 800,000 and ends at 1,000,000.
    EXPECT_EQ(lines.back(),
              "IOCTL_FDCMD_FORMAT_TRACK 40 00 02 0b 54 a5 00 00 01 02 00 00 02 02 00 00 03 02 00 00 04 02 00 00 05 02 "
              "00 00 06 02 00 00 07 02 00 00 08 02 00 00 09 02 00 00 0a 02 00 00 0b 02 ok (at 600.808 ms, 399.192 ms)");
}

// ---- the counters ------------------------------------------------------------------

TEST(VirtualClock, CountersCountFromTheirResetWhileTheDiskTurnsOn) {
    Bench b(9);
    ASSERT_TRUE(b.read(1, 2));  // ends at 23,040
    b.d.resetCounters();
    // Read at 24,040 misses ID 1: ends at 223,040; one index pulse passed.
    ASSERT_TRUE(b.read(1, 2));
    EXPECT_EQ(b.d.now(), 223040);
    EXPECT_EQ(b.d.counters().timeUs, 223040 - 23040);
    EXPECT_EQ(b.d.counters().revolutions, 1);
}

TEST(VirtualClock, TimeTexts) {
    EXPECT_EQ(millisecondsText(0), "0.000");
    EXPECT_EQ(millisecondsText(1000), "1.000");
    EXPECT_EQ(millisecondsText(1991488), "1991.488");
    EXPECT_EQ(simulatedTimeLine(423040, 2), "simulated time: 0.423 s, 2 revolutions");
    // Rounded to the millisecond, half up.
    EXPECT_EQ(simulatedTimeLine(33419500, 167), "simulated time: 33.420 s, 167 revolutions");
    EXPECT_EQ(simulatedTimeLine(33419499, 167), "simulated time: 33.419 s, 167 revolutions");
}

}  // namespace
}  // namespace df
