// STT to floppy against the virtual drive: formats and writes as stored, the
// size codes, empty and damaged tracks, the error lines and every way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "commands/stt/stt_commands.h"
#include "images/stt.h"
#include "support/dialogs.h"
#include "support/fakes.h"
#include "support/ports.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/stt_buttons.h"
#include "util/bytes.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Track = std::pair<std::vector<IdHeader>, std::vector<Bytes>>;

// An STT file made by the writer: records collected side by side.
Bytes sttOf(int cyls, int sides, const std::function<Track(int, int)>& track) {
    SttImageWriter w;
    for (int s = 0; s < sides; ++s)
        for (int c = 0; c < cyls; ++c) {
            const Track t = track(c, s);
            w.addTrack(t.first, t.second);
        }
    return w.build(cyls, sides);
}

// Sectors 1..n of cylinder c, head s, each 512 bytes of its own value.
Track numbered(int c, int s, int n) {
    Track t;
    for (int r = 1; r <= n; ++r) {
        t.first.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(r), 2});
        t.second.push_back(test::randomBytes(512, static_cast<std::uint32_t>(c * 1000 + s * 100 + r)));
    }
    return t;
}

// The tracks the driver trace shows written: from one seek to the next, a
// format and every write that followed it succeeded.
int tracksWrittenPerTrace(const std::vector<std::string>& trace) {
    int written = 0;
    bool formatted = false, whole = false;
    const auto close = [&] {
        if (formatted && whole) ++written;
        formatted = false;
        whole = true;
    };
    for (const std::string& line : trace) {
        const bool ok = line.size() >= 3 && line.compare(line.size() - 3, 3, " ok") == 0;
        if (line.rfind("IOCTL_FDCMD_SEEK ", 0) == 0) {
            close();
        } else if (line.rfind("IOCTL_FDCMD_FORMAT_TRACK ", 0) == 0) {
            formatted = true;
            whole = whole && ok;
        } else if (line.rfind("IOCTL_FDCMD_WRITE_DATA ", 0) == 0) {
            whole = whole && ok;
        }
    }
    close();
    return written;
}

class SttToFloppy : public ::testing::Test {
protected:
    test::Rig rig;
    test::TempDir dir;
    std::string path = dir.file("IN.STT");

    void setUp(const Bytes& file) {
        test::writeFile(path, file);
        rig.host.fileAnswers.push_back(path);
    }
    void run() { sttToFloppy(rig.app); }
    std::string info(int line) { return rig.win.texts[id::Info1 + line - 1]; }
    std::vector<std::string> traceOf(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& l : rig.drive.trace())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    void expectEndState() {
        EXPECT_FALSE(rig.st.busy);
        EXPECT_EQ(rig.win.cursor, Cursor::Arrow);
        EXPECT_EQ(rig.win.bitmapHistory, (std::vector<std::pair<int, int>>{
                                             {id::SttToFloppy, bmp::SttToFloppyPressed},
                                             {id::SttToFloppy, bmp::SttToFloppy}}));
    }
};

TEST_F(SttToFloppy, StandardImageIsFormattedAndWrittenAsStored) {
    setUp(sttOf(80, 2, [](int c, int s) { return numbered(c, s, 9); }));
    bool busyDuring = false;
    rig.pump.onEmpty = [&](test::FakePump&) { busyDuring = rig.st.busy; };
    run();

    for (int c = 0; c < 80; ++c)
        for (int s = 0; s < 2; ++s) {
            SCOPED_TRACE(std::to_string(c) + "/" + std::to_string(s));
            const Track want = numbered(c, s, 9);
            const VirtualTrack& t = rig.drive.track(c, s);
            ASSERT_EQ(t.sectors.size(), 9u);
            EXPECT_EQ(t.rate, kRate250);
            for (int k = 0; k < 9; ++k) {
                EXPECT_EQ(t.sectors[k].id, want.first[k]);
                EXPECT_EQ(t.sectors[k].data, want.second[k]);
            }
        }
    EXPECT_TRUE(rig.drive.track(80, 0).sectors.empty());
    EXPECT_EQ(rig.win.history(id::Info4),
              (std::vector<std::string>{"Writing to floppy... Right click to abort ", "160 tracks written to floppy"}));
    EXPECT_EQ(rig.win.history(id::Info1), std::vector<std::string>{" "});
    const auto tr = rig.win.history(id::Info2), sec = rig.win.history(id::Info3);
    ASSERT_EQ(tr.size(), 161u);
    EXPECT_EQ(tr[0], "Tr: 0");
    EXPECT_EQ(tr[1], "Tr: 0");  // side 1 of the same cylinder
    EXPECT_EQ(tr[159], "Tr: 79");
    EXPECT_EQ(tr[160], " ");
    ASSERT_EQ(sec.size(), 161u);
    EXPECT_EQ(sec[0], "9 sec/tr");
    EXPECT_EQ(sec[160], " ");
    EXPECT_EQ(rig.win.progressHigh, 160);
    EXPECT_EQ(rig.win.progressSteps, 160);
    EXPECT_TRUE(busyDuring);
    EXPECT_EQ(rig.app.floppy.rate, kRate250);
    EXPECT_EQ(rig.app.floppy.seekCache, kSeekCacheNone);
    expectEndState();

    // Cylinder by cylinder, both sides of one before the next.
    const auto& trace = rig.drive.trace();
    ASSERT_GE(trace.size(), 13u);
    EXPECT_EQ(trace[0], "IOCTL_FD_SET_DATA_RATE 02 ok");
    EXPECT_EQ(trace[1], "IOCTL_FDCMD_SEEK 00 00 ok");
    EXPECT_EQ(trace[2],
              "IOCTL_FDCMD_FORMAT_TRACK 40 00 02 09 20 a5 00 00 01 02 00 00 02 02 00 00 03 02 00 00 04 02 "
              "00 00 05 02 00 00 06 02 00 00 07 02 00 00 08 02 00 00 09 02 ok");
    // Sectors 1 to 9 in one write call after the format.
    EXPECT_EQ(trace[3], "IOCTL_FDCMD_WRITE_DATA 40 00 00 00 01 02 0a 0a ff ok");
    EXPECT_EQ(trace[4], "IOCTL_FDCMD_SEEK 00 01 ok");
    EXPECT_EQ(rig.drive.counters().formats, 160);
    EXPECT_EQ(rig.drive.counters().writes, 160);
    EXPECT_EQ(rig.drive.counters().reads, 0);
    EXPECT_EQ(rig.app.floppy.rw.bytes(), (ReadWriteParams{0x40, 1, 79, 1, 1, 2, 10, 10, 0xFF}.bytes()));

    ASSERT_EQ(rig.host.fileDialogKinds, std::vector<std::string>{"open"});
    test::expectFileDialog(rig.host.fileDialogs[0], "Steem STT img. files (*.STT;)", "*.STT", "", 0x81004u);
}

// A track whose IDs run 1..n in order (one size after its format) is written
// with one call after its format; any other, a failed track write or
// perSector, sector by sector. The floppy holds the file's sectors either
// way, and a failed write tells its line as without the track write.
TEST(SttToFloppyCommand, WholeTrackWritesWhereTheIdsAllow) {
    const auto reordered = [](std::vector<int> order) {
        Track t = numbered(0, 0, static_cast<int>(order.size()));
        for (std::size_t k = 0; k < order.size(); ++k) t.first[k].sector = static_cast<std::uint8_t>(order[k]);
        return t;
    };
    const struct {
        const char* name;
        Track track;
        bool missing4, perSector;
        int writes;
        std::vector<std::string> problems;
    } cases[] = {
        {"1 to 9", numbered(0, 0, 9), false, false, 1, {}},
        {"1 to 9 per sector", numbered(0, 0, 9), false, true, 9, {}},
        {"1 to 5 of 1024 bytes", numbered(0, 0, 5), false, false, 1, {}},
        {"odd order", reordered({2, 1, 3, 4, 5, 6, 7, 8, 9}), false, false, 9, {}},
        {"odd numbers", reordered({1, 2, 3, 4, 5, 6, 7, 8, 0xF7}), false, false, 9, {}},
        // The format gives every sector of the track one size code.
        {"a size-3 ID field", [&] {
             Track t = numbered(0, 0, 9);
             t.first[3].size = 3;
             return t;
         }(), false, false, 1, {}},
        // The track write stops at sector 4; the sectors then go one by one
        // and the last one succeeds: no line, as without the track write.
        {"a sector not found", numbered(0, 0, 9), true, false, 1 + 9, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualDrive drive;
        if (c.missing4) drive.faults().missing.emplace_back(0, 0, 4);
        Floppy floppy(drive);
        std::vector<std::string> problems;
        SttToFloppyEvents events;
        events.problem = [&](const std::string& line) { problems.push_back(line); };
        const Bytes file = sttOf(1, 1, [&](int, int) { return c.track; });
        const SttToFloppyResult r = writeSttToFloppy(floppy, file, events, c.perSector);
        EXPECT_EQ(r.end, SttRunEnd::Done);
        EXPECT_EQ(r.tracksWritten, c.missing4 ? 0 : 1);
        EXPECT_EQ(drive.counters().writes, c.writes);
        EXPECT_EQ(problems, c.problems);
        const VirtualTrack& t = drive.track(0, 0);
        ASSERT_EQ(t.sectors.size(), c.track.first.size());
        for (std::size_t k = 0; k < t.sectors.size(); ++k) {
            EXPECT_EQ(t.sectors[k].id.sector, c.track.first[k].sector);
            // A 1024-byte sector takes the record's bytes from its data on:
            // the next sector's data, zeros past the record's end. A sector
            // not found keeps the format's fill.
            Bytes want = c.track.second[k];
            if (t.sectors[k].data.size() == 1024 && k + 1 < t.sectors.size())
                want.insert(want.end(), c.track.second[k + 1].begin(), c.track.second[k + 1].end());
            want.resize(t.sectors[k].data.size(), 0);
            if (c.missing4 && k == 3) want.assign(want.size(), 0xA5);
            EXPECT_EQ(t.sectors[k].data, want);
        }
    }
}

// Size code 3 below 8 sectors, 2 from 8; a blank size-6 format for empty
// tracks below cylinder 80, nothing at all from 80.
TEST_F(SttToFloppy, SizeCodesAndEmptyTracks) {
    const std::vector<int> counts = {5, 8, 7, 1};  // cylinders 0..3; the rest empty
    setUp(sttOf(81, 1, [&](int c, int s) { return c < 4 ? numbered(c, s, counts[c]) : Track{}; }));
    rig.drive.track(80, 0).sectors.push_back({{80, 0, 1, 2}, Bytes(512, 0x77)});
    run();

    const auto formats = traceOf("IOCTL_FDCMD_FORMAT_TRACK");
    ASSERT_EQ(formats.size(), 80u);
    EXPECT_EQ(formats[0],
              "IOCTL_FDCMD_FORMAT_TRACK 40 00 03 05 20 a5 00 00 01 03 00 00 02 03 00 00 03 03 00 00 04 03 00 00 05 03 ok");
    EXPECT_EQ(formats[1].substr(0, 37), "IOCTL_FDCMD_FORMAT_TRACK 40 00 02 08 ");
    EXPECT_EQ(formats[2].substr(0, 37), "IOCTL_FDCMD_FORMAT_TRACK 40 00 03 07 ");
    EXPECT_EQ(formats[3], "IOCTL_FDCMD_FORMAT_TRACK 40 00 03 01 20 a5 03 00 01 03 ok");
    EXPECT_EQ(formats[4], "IOCTL_FDCMD_FORMAT_TRACK 40 00 06 01 20 a5 04 00 00 06 ok");
    EXPECT_EQ(formats[79], "IOCTL_FDCMD_FORMAT_TRACK 40 00 06 01 20 a5 4f 00 00 06 ok");
    const auto writes = traceOf("IOCTL_FDCMD_WRITE_DATA");
    // Each track's sectors 1..n in one call, at its size code.
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0], "IOCTL_FDCMD_WRITE_DATA 40 00 00 00 01 03 06 0a ff ok");
    EXPECT_EQ(writes[1], "IOCTL_FDCMD_WRITE_DATA 40 00 01 00 01 02 09 0a ff ok");
    EXPECT_EQ(writes[2], "IOCTL_FDCMD_WRITE_DATA 40 00 02 00 01 03 08 0a ff ok");
    EXPECT_EQ(writes[3], "IOCTL_FDCMD_WRITE_DATA 40 00 03 00 01 03 02 0a ff ok");
    // Cylinder 80 is sought and then left alone.
    EXPECT_EQ(rig.drive.trace().back(), "IOCTL_FDCMD_SEEK 50 00 ok");
    EXPECT_EQ(rig.drive.track(80, 0).sectors.size(), 1u);
    EXPECT_EQ(rig.drive.track(80, 0).sectors[0].data, Bytes(512, 0x77));

    // 1024-byte sectors take the stored 512 bytes and what follows them in
    // the record; the last one is padded with zeros, not with the next record.
    const Track five = numbered(0, 0, 5);
    const VirtualTrack& t0 = rig.drive.track(0, 0);
    ASSERT_EQ(t0.sectors.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(t0.sectors[k].id, (IdHeader{0, 0, static_cast<std::uint8_t>(k + 1), 3}));
        Bytes want = five.second[k];
        const Bytes next = k < 4 ? five.second[k + 1] : Bytes(512, 0);
        want.insert(want.end(), next.begin(), next.end());
        EXPECT_EQ(t0.sectors[k].data, want);
    }
    EXPECT_EQ(rig.drive.track(79, 0).sectors.size(), 1u);
    EXPECT_EQ(rig.drive.track(79, 0).sectors[0].id, (IdHeader{79, 0, 0, 6}));

    EXPECT_EQ(tracksWrittenPerTrace(rig.drive.trace()), 80);
    EXPECT_EQ(info(4), "80 tracks written to floppy");
    EXPECT_EQ(rig.win.progressHigh, 81);
    EXPECT_EQ(rig.win.progressSteps, 80);
    EXPECT_EQ(rig.pump.polls, 80);
    const auto sec = rig.win.history(id::Info3);
    ASSERT_EQ(sec.size(), 82u);
    EXPECT_EQ(sec[0], "5 sec/tr");
    EXPECT_EQ(sec[4], "0 sec/tr");
    EXPECT_EQ(rig.win.history(id::Info2)[80], "Tr: 80");
}

TEST_F(SttToFloppy, NothingToWrite) {
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"no cylinders", sttOf(0, 2, [](int c, int s) { return numbered(c, s, 9); })},
        {"no sides", Bytes{'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 80, 0, 0, 0}},
        {"empty file", Bytes{}},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        test::Rig r;
        test::TempDir d;
        test::writeFile(d.file("Z.STT"), file);
        r.host.fileAnswers.push_back(d.file("Z.STT"));
        sttToFloppy(r.app);
        EXPECT_EQ(r.win.texts[id::Info4], "0 tracks written to floppy");
        EXPECT_EQ(r.win.texts[id::Info2], " ");
        EXPECT_EQ(r.win.texts[id::Info3], " ");
        EXPECT_EQ(r.drive.counters().formats + r.drive.counters().writes, 0);
        EXPECT_EQ(r.app.floppy.rate, kRate250);
    }
}

// Write protection or a missing disk stops at once; the count holds the
// tracks done before.
TEST_F(SttToFloppy, WriteProtectedOrNoDiskStops) {
    struct Case {
        bool protect;
        int fromTrack;  // the fault appears once this many tracks are done
        std::string line;
    };
    const std::vector<Case> cases = {
        {true, 0, "Write protected."}, {true, 3, "Write protected."}, {false, 0, "Floppy inside?"},
        {false, 5, "Floppy inside?"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " after " + std::to_string(c.fromTrack));
        test::Rig r;
        test::TempDir d;
        test::writeFile(d.file("W.STT"), sttOf(10, 2, [](int cy, int s) { return numbered(cy, s, 9); }));
        r.host.fileAnswers.push_back(d.file("W.STT"));
        const auto fault = [&r, c] { (c.protect ? r.drive.faults().protect : r.drive.faults().noDisk) = true; };
        if (c.fromTrack == 0) fault();
        r.pump.onEmpty = [&, c](test::FakePump& p) {
            if (p.polls == c.fromTrack - 1) fault();
        };
        sttToFloppy(r.app);
        EXPECT_EQ(r.win.history(id::Info1), (std::vector<std::string>{" ", c.line}));
        EXPECT_EQ(r.win.texts[id::Info4], std::to_string(c.fromTrack) + " tracks written to floppy");
        EXPECT_EQ(r.drive.counters().formats, c.fromTrack + 1);
        EXPECT_EQ(r.win.progressSteps, c.fromTrack);
        EXPECT_EQ(r.drive.trace().back().substr(0, 22), "IOCTL_FDCMD_WRITE_DATA");
        EXPECT_EQ(r.drive.trace().back().substr(r.drive.trace().back().size() - 6),
                  c.protect ? "err 19" : "err 88");
        EXPECT_FALSE(r.st.busy);
        EXPECT_EQ(r.win.bitmaps[id::SttToFloppy], bmp::SttToFloppy);
    }
}

// Only the last write of a track is examined for the line and the stop; a
// track any of whose writes failed is not written. Track (1, 0) fails: of
// the 6 tracks 5 are written, or 2 before a stop.
TEST_F(SttToFloppy, WriteErrorsOfTheLastSector) {
    struct Case {
        int sector;
        std::uint32_t err;
        std::vector<std::string> info1;
        int written;
    };
    const std::vector<Case> cases = {
        {9, 27, {" ", " RNF error."}, 5},
        {9, 5, {" ", " Write error."}, 5},
        {9, 0x0313, {" ", "Write protected."}, 2},  // the low byte counts
        {9, 88, {" ", "Floppy inside?"}, 2},
        {4, 19, {" "}, 5},  // not the last sector: not examined, yet not written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sector) + " / " + std::to_string(c.err));
        test::Rig r;
        test::TempDir d;
        test::writeFile(d.file("E.STT"), sttOf(3, 2, [](int cy, int s) { return numbered(cy, s, 9); }));
        r.host.fileAnswers.push_back(d.file("E.STT"));
        test::InterceptPort port(r.drive);
        port.failSector(ioctl::WriteData, 1, 0, c.sector, c.err);
        App app{r.st, r.win, r.host, port, r.pump};
        sttToFloppy(app);
        EXPECT_EQ(r.win.history(id::Info1), c.info1);
        EXPECT_EQ(r.win.texts[id::Info4], std::to_string(c.written) + " tracks written to floppy");
    }
}

TEST_F(SttToFloppy, RightClickDuringTheFirstTrack) {
    setUp(sttOf(80, 2, [](int c, int s) { return numbered(c, s, 9); }));
    rig.pump.rightClickAfterPolls(0);
    run();
    EXPECT_EQ(rig.drive.counters().formats, 1);
    EXPECT_EQ(rig.drive.counters().writes, 1);  // the whole track
    EXPECT_EQ(rig.drive.track(0, 0).sectors[8].data, numbered(0, 0, 9).second[8]);
    // The click is heard once the track is formatted and written whole: it
    // is written, and counted.
    EXPECT_EQ(tracksWrittenPerTrace(rig.drive.trace()), 1);
    EXPECT_EQ(info(4), "1 tracks written to floppy");
    EXPECT_EQ(rig.win.progressSteps, 0);
    EXPECT_EQ(rig.app.floppy.seekCache, kSeekCacheNone);
    expectEndState();
}

TEST_F(SttToFloppy, MessagesAreTranslatedAndDispatched) {
    setUp(sttOf(1, 1, [](int c, int s) { return numbered(c, s, 9); }));
    rig.pump.queue.push_back({false, 21});
    run();
    EXPECT_EQ(rig.pump.dispatched, (std::vector<std::pair<std::uintptr_t, bool>>{{21, true}}));
    EXPECT_EQ(info(4), "1 tracks written to floppy");
}

// A damaged table entry or record leaves the floppy's track as it was, says
// so and is not counted; the rest is written.
TEST_F(SttToFloppy, DamagedTracksAreLeftAlone) {
    // Cylinder 1 holds one sector, so that a count of 200 cannot fit its record.
    const Bytes good = sttOf(4, 1, [](int c, int s) { return numbered(c, s, c == 1 ? 1 : 9); });
    const std::size_t entry1 = kSttHeaderSize + 6 * 1;  // cylinder 1
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const std::vector<Case> cases = {
        {"offset past the end", [&](Bytes& b) { setU8(b, entry1 + 2, 0x20); }},
        {"length past the end", [&](Bytes& b) { setLe16(b, entry1 + 4, 0xF000); }},
        {"count beyond the record", [&](Bytes& b) { setU8(b, le24(b, entry1) + 10, 200); }},
        {"record shorter than its head", [&](Bytes& b) { setLe16(b, entry1 + 4, 11); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Rig r;
        test::TempDir d;
        Bytes file = good;
        c.damage(file);
        test::writeFile(d.file("D.STT"), file);
        r.host.fileAnswers.push_back(d.file("D.STT"));
        const Bytes old = test::randomBytes(4 * 9 * 512, 9);
        r.drive.loadStandard(4, 1, 9, old);
        sttToFloppy(r.app);
        EXPECT_EQ(r.win.history(id::Info1), (std::vector<std::string>{" ", "Tr  1 Side 0 damaged in STT file."}));
        EXPECT_EQ(r.win.texts[id::Info4], "3 tracks written to floppy");
        EXPECT_EQ(r.drive.counters().formats, 3);
        EXPECT_EQ(r.win.progressSteps, 4);  // the damaged track is a step too
        EXPECT_EQ(r.pump.polls, 4);
        EXPECT_EQ(r.drive.standardImage(4, 1, 9), [&] {
            Bytes want;
            for (int cy = 0; cy < 4; ++cy)
                if (cy == 1)
                    want.insert(want.end(), old.begin() + 9 * 512, old.begin() + 18 * 512);
                else
                    for (const Bytes& s : numbered(cy, 0, 9).second) want.insert(want.end(), s.begin(), s.end());
            return want;
        }());
    }
}

// 85 cylinders x 4 sides need 340 table entries; the 340th lies beyond the
// 2048 bytes the table is taken from. Every entry points at one record.
// Heads 2 and 3 do not exist: the driver refuses their seeks, formats and
// writes (87), each such track tells " Write error." and is not written.
TEST_F(SttToFloppy, TableBeyondTheFirst2048BytesIsDamage) {
    const Bytes one = sttOf(1, 1, [](int, int) { return numbered(0, 0, 9); });
    const Bytes record(one.begin() + kSttHeaderSize + 6, one.end());
    Bytes b(one.begin(), one.begin() + kSttHeaderSize);
    setLe16(b, 10, 85);
    setLe16(b, 12, 4);
    const std::size_t at = kSttHeaderSize + 6 * 340;
    for (int i = 0; i < 340; ++i) {
        putLe32(b, static_cast<std::uint32_t>(at));
        putLe16(b, static_cast<unsigned>(record.size()));
    }
    b.insert(b.end(), record.begin(), record.end());
    setUp(b);
    run();

    const std::vector<std::string>& trace = rig.drive.trace();
    // Every refused call is one of heads 2 and 3: 169 tracks of a seek, a
    // format, the whole-track write and the 9 single writes after it, and
    // the seek of the damaged track.
    const auto refused = std::count_if(trace.begin(), trace.end(), [](const std::string& l) {
        return l.size() > 7 && l.compare(l.size() - 7, 7, " err 87") == 0;
    });
    EXPECT_EQ(refused, 169 * 12 + 1);
    const int written = tracksWrittenPerTrace(trace);
    EXPECT_EQ(written, 170);  // both real sides of every cylinder
    EXPECT_EQ(rig.win.history(id::Info4),
              (std::vector<std::string>{"Writing to floppy... Right click to abort ",
                                        std::to_string(written) + " tracks written to floppy"}));
    // Index 339 is cylinder 84 on side 3.
    std::vector<std::string> info1 = {" "};
    for (int c = 0; c < 85; ++c)
        for (int s = 2; s < 4; ++s)
            info1.push_back(c == 84 && s == 3 ? "Tr 84 Side 3 damaged in STT file." : " Write error.");
    EXPECT_EQ(rig.win.history(id::Info1), info1);
    std::vector<std::string> info2, info3;
    for (int c = 0; c < 85; ++c)
        for (int s = 0; s < 4; ++s) {
            info2.push_back("Tr: " + std::to_string(c));
            info3.push_back(c == 84 && s == 3 ? "0 sec/tr" : "9 sec/tr");
        }
    info2.push_back(" ");
    info3.push_back(" ");
    EXPECT_EQ(rig.win.history(id::Info2), info2);
    EXPECT_EQ(rig.win.history(id::Info3), info3);
    EXPECT_EQ(rig.drive.counters().formats, 339);
    EXPECT_EQ(rig.win.progressSteps, 340);
    expectEndState();
}

TEST_F(SttToFloppy, CancelOrUnreadableFileTouchesNothing) {
    for (bool cancel : {true, false}) {
        test::Rig r;
        if (!cancel) r.host.fileAnswers.push_back(dir.file("missing.STT"));
        sttToFloppy(r.app);
        EXPECT_EQ(r.host.fileDialogs.size(), 1u);
        EXPECT_EQ(r.drive.counters().opens, 0);
        EXPECT_TRUE(r.win.textHistory.empty());
        EXPECT_EQ(r.app.floppy.rate, kRate500);
        EXPECT_EQ(r.app.floppy.seekCache, 0);
        EXPECT_FALSE(r.st.busy);
        EXPECT_EQ(r.win.bitmapHistory, (std::vector<std::pair<int, int>>{
                                           {id::SttToFloppy, bmp::SttToFloppyPressed},
                                           {id::SttToFloppy, bmp::SttToFloppy}}));
    }
}

TEST_F(SttToFloppy, NoDriveWritesNothing) {
    setUp(sttOf(2, 1, [](int c, int s) { return numbered(c, s, 9); }));
    rig.drive.setDriverVersion(0);
    run();
    EXPECT_EQ(rig.win.history(id::Info1), (std::vector<std::string>{" ", "Floppy inside?"}));
    EXPECT_EQ(info(4), "0 tracks written to floppy");
    expectEndState();
}

}  // namespace
}  // namespace df
