// Floppy to STT against the virtual drive: the file byte for byte, scan and
// error lines, the abort layouts and every way out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/stt/stt_commands.h"
#include "images/stt.h"
#include "support/dialogs.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "support/ports.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/stt_buttons.h"
#include "util/file.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::bytesAt;

class FloppyToStt : public ::testing::Test {
protected:
    test::Rig rig;
    test::TempDir dir;
    std::string path = dir.file("OUT.STT");

    // The geometry fields, a double-density drive rate as identification
    // leaves it, and the Save dialog's answer.
    void setUp(const std::string& cyls, const std::string& sides) {
        rig.win.texts[id::FloppyCyl] = cyls;
        rig.win.texts[id::FloppySides] = sides;
        rig.app.floppy.rate = kRate250;
        rig.host.fileAnswers.push_back(path);
    }
    void run() { floppyToStt(rig.app); }
    std::string info(int line) { return rig.win.texts[id::Info1 + line - 1]; }
    void expectEndState() {
        EXPECT_FALSE(rig.st.busy);
        EXPECT_EQ(rig.win.cursor, Cursor::Arrow);
        EXPECT_EQ(rig.win.bitmapHistory, (std::vector<std::pair<int, int>>{
                                             {id::FloppyToStt, bmp::FloppyToSttPressed},
                                             {id::FloppyToStt, bmp::FloppyToStt}}));
    }
    // Every table entry of the file holds its own cylinder and side of the
    // standard disk `raw` (9 sectors a track, `sides` sides), and the records
    // fill the file exactly.
    void expectStandardTracks(const Bytes& f, int cyls, int sides, int diskSides, const Bytes& raw) {
        const SttReader rd{std::span(f).first(std::min<std::size_t>(f.size(), 2048)), f};
        ASSERT_EQ(rd.cylinders(), cyls);
        ASSERT_EQ(rd.sides(), sides);
        const std::size_t n = static_cast<std::size_t>(cyls) * sides;
        ASSERT_EQ(f.size(), 14 + 6 * n + 4710 * n);
        for (int s = 0; s < sides; ++s)
            for (int c = 0; c < cyls; ++c) {
                SCOPED_TRACE("cylinder " + std::to_string(c) + " side " + std::to_string(s));
                const auto rec = rd.record(c, s);
                ASSERT_EQ(rec.size(), 4710u);
                ASSERT_EQ(SttReader::sectorCount(rec), 9);
                for (int k = 0; k < 9; ++k) {
                    IdHeader id;
                    unsigned off = 0;
                    ASSERT_TRUE(SttReader::sectorEntry(rec, k, id, off));
                    ASSERT_EQ(id, (IdHeader{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(s),
                                            static_cast<std::uint8_t>(k + 1), 2}));
                    const auto d = SttReader::sectorData(rec, off, 512);
                    const std::size_t at = ((static_cast<std::size_t>(c) * diskSides + s) * 9 + k) * 512;
                    ASSERT_EQ(Bytes(d.begin(), d.end()), bytesAt(raw, at, 512));
                }
            }
    }
};

TEST_F(FloppyToStt, StandardDoubleSidedDisk) {
    const Bytes raw = test::randomBytes(80 * 2 * 9 * 512, 1);
    rig.drive.loadStandard(80, 2, 9, raw);
    setUp("80", "2");
    run();

    const Bytes f = test::readFile(path);
    ASSERT_EQ(f.size(), 14u + 960u + 160u * 4710u);
    EXPECT_EQ(bytesAt(f, 0, 14), (Bytes{'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 80, 0, 2, 0}));
    EXPECT_EQ(bytesAt(f, 14, 6), (Bytes{0xCE, 0x03, 0x00, 0x00, 0x66, 0x12}));
    EXPECT_EQ(bytesAt(f, 974, 22), (Bytes{'T', 'R', 'C', 'K', 1, 0, 0x66, 0x12, 0, 0, 9, 0,  //
                                        0, 0, 1, 2, 0, 0, 0x66, 0x00, 0x00, 0x02}));
    expectStandardTracks(f, 80, 2, 2, raw);

    EXPECT_EQ(info(4), "160 tracks saved to STT file");
    EXPECT_EQ(rig.win.history(id::Info4),
              (std::vector<std::string>{"Reading from floppy... Right click to abort ", "160 tracks saved to STT file"}));
    EXPECT_EQ(rig.win.history(id::Info1), std::vector<std::string>{" "});
    const auto scans = rig.win.history(id::ScanInfo);
    ASSERT_EQ(scans.size(), 160u);  // side 0 first, then side 1
    EXPECT_EQ(scans[0], "T0 S0  1 2 3 4 5 6 7 8 9 ");
    EXPECT_EQ(scans[79], "T79 S0  1 2 3 4 5 6 7 8 9 ");
    EXPECT_EQ(scans[80], "T0 S1  1 2 3 4 5 6 7 8 9 ");
    EXPECT_EQ(rig.win.progressLow, 0);
    EXPECT_EQ(rig.win.progressHigh, 160);
    EXPECT_EQ(rig.win.progressSteps, 160);
    EXPECT_EQ(rig.win.progressPosition, 160);
    EXPECT_GE(rig.win.repaints, 1);

    // One scan per track and one read of its 9 sectors (R 1, eot 10), at
    // the rate identification left.
    const auto& trace = rig.drive.trace();
    ASSERT_GE(trace.size(), 4u);
    EXPECT_EQ(trace[0], "IOCTL_FD_SET_DATA_RATE 02 ok");
    EXPECT_EQ(trace[1], "IOCTL_FDCMD_SEEK 00 00 ok");
    EXPECT_EQ(trace[2], "IOCTL_FD_SCAN_TRACK 40 00 ok");
    EXPECT_EQ(trace[3], "IOCTL_FDCMD_READ_DATA 40 00 00 00 01 02 0a 0a ff ok");
    EXPECT_EQ(trace[4], "IOCTL_FDCMD_SEEK 01 00 ok");
    EXPECT_EQ(trace.back(), "IOCTL_FDCMD_READ_DATA 40 01 4f 01 01 02 0a 0a ff ok");
    EXPECT_EQ(rig.drive.counters().scans, 160);
    EXPECT_EQ(rig.drive.counters().reads, 160);
    EXPECT_EQ(rig.drive.counters().writes + rig.drive.counters().formats, 0);
    EXPECT_EQ(rig.app.floppy.rw.bytes(), (ReadWriteParams{0x40, 1, 79, 1, 1, 2, 10, 10, 0xFF}.bytes()));
    EXPECT_EQ(rig.app.floppy.rate, kRate250);
    EXPECT_EQ(rig.st.geometry.cyls, 80);
    EXPECT_EQ(rig.st.geometry.sides, 2);
    EXPECT_EQ(rig.app.floppy.seekCache, kSeekCacheNone);
    expectEndState();

    ASSERT_EQ(rig.host.fileDialogKinds, std::vector<std::string>{"save"});
    test::expectFileDialog(rig.host.fileDialogs[0], "STT img. files (*.STT)", "*.STT", "STT", 0x81006u);
}

// Tracks the controller reports as they are: no IDs, ten sectors, a size
// code 3 ID, side-B IDs that carry head 0.
TEST_F(FloppyToStt, UnusualTracksKeepTheirIds) {
    const Bytes raw = test::randomBytes(5 * 2 * 9 * 512, 2);
    rig.drive.loadStandard(5, 2, 9, raw);
    rig.drive.track(3, 0).sectors.clear();
    rig.drive.track(1, 0).sectors.push_back({{1, 0, 10, 2}, Bytes(512, 0x10)});
    rig.drive.track(2, 0).sectors[4].id.size = 3;  // sector 5 says 1024 bytes
    for (auto& sec : rig.drive.track(4, 1).sectors) sec.id.head = 0;
    setUp("5", "2");
    run();

    const auto scans = rig.win.history(id::ScanInfo);
    ASSERT_EQ(scans.size(), 10u);
    EXPECT_EQ(scans[1], "T1 S0  1 2 3 4 5 6 7 8 9 a ");
    EXPECT_EQ(scans[3], "T3 S0  ");
    EXPECT_EQ(info(4), "10 tracks saved to STT file");

    const Bytes f = test::readFile(path);
    const SttReader rd{std::span(f).first(2048), f};
    // No IDs: a 12-byte record and an entry of length 12.
    const auto empty = rd.record(3, 0);
    EXPECT_EQ(Bytes(empty.begin(), empty.end()), (Bytes{'T', 'R', 'C', 'K', 1, 0, 12, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytesAt(f, 14 + 6 * 3 + 4, 2), (Bytes{12, 0}));

    const auto ten = rd.record(1, 0);
    ASSERT_EQ(ten.size(), 12u + 522u * 10u);
    IdHeader id;
    unsigned off = 0;
    ASSERT_TRUE(SttReader::sectorEntry(ten, 9, id, off));
    EXPECT_EQ(id, (IdHeader{1, 0, 10, 2}));
    EXPECT_EQ(off, 12u + 100u + 9u * 512u);
    const auto d10 = SttReader::sectorData(ten, off, 512);
    EXPECT_EQ(Bytes(d10.begin(), d10.end()), Bytes(512, 0x10));

    // The size-3 ID is read as 512 bytes; the drive finds no such sector,
    // so the record keeps N = 3, 512 zero bytes and the line tells.
    EXPECT_NE(std::find(rig.drive.trace().begin(), rig.drive.trace().end(),
                        "IOCTL_FDCMD_READ_DATA 40 00 02 00 05 02 06 0a ff err 27"),
              rig.drive.trace().end());
    const auto odd = rd.record(2, 0);
    ASSERT_EQ(odd.size(), 4710u);
    ASSERT_TRUE(SttReader::sectorEntry(odd, 4, id, off));
    EXPECT_EQ(id, (IdHeader{2, 0, 5, 3}));
    EXPECT_EQ(bytesAt(Bytes(odd.begin(), odd.end()), off, 512), Bytes(512, 0));
    ASSERT_TRUE(SttReader::sectorEntry(odd, 5, id, off));
    EXPECT_EQ(bytesAt(Bytes(odd.begin(), odd.end()), off, 512), bytesAt(raw, ((2 * 2 + 0) * 9 + 5) * 512, 512));
    EXPECT_EQ(rig.win.history(id::Info1), (std::vector<std::string>{" ", "Tr  2 Side 0 Sec  5 RNF error."}));

    // Side B with head-0 IDs: read on physical head 1 with H = 0, the
    // whole track in one call.
    EXPECT_NE(std::find(rig.drive.trace().begin(), rig.drive.trace().end(),
                        "IOCTL_FDCMD_READ_DATA 40 01 04 00 01 02 0a 0a ff ok"),
              rig.drive.trace().end());
    const auto sideB = rd.record(4, 1);
    ASSERT_TRUE(SttReader::sectorEntry(sideB, 0, id, off));
    EXPECT_EQ(id, (IdHeader{4, 0, 1, 2}));
    EXPECT_EQ(bytesAt(Bytes(sideB.begin(), sideB.end()), off, 512), bytesAt(raw, ((4 * 2 + 1) * 9 + 0) * 512, 512));
}

// A track whose IDs are 1..n in order at size code 2 is read with one call;
// any other, a failed track read or perSector, sector by sector. The file
// holds each sector's data either way (sector k of the track filled with k).
TEST(FloppyToSttCommand, WholeTrackReadsWhereTheIdsAllow) {
    const struct {
        const char* name;
        std::vector<int> ids;
        int oddSize;   // index of a size-3 ID, or -1
        int crc;       // sector number with a CRC fault, or 0
        bool perSector;
        int reads;
        std::vector<std::string> errors;
    } cases[] = {
        {"1 to 9", {1, 2, 3, 4, 5, 6, 7, 8, 9}, -1, 0, false, 1, {}},
        {"1 to 9 per sector", {1, 2, 3, 4, 5, 6, 7, 8, 9}, -1, 0, true, 9, {}},
        {"1 to 11", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, -1, 0, false, 1, {}},
        {"interleaved", {1, 3, 5, 7, 9, 2, 4, 6, 8}, -1, 0, false, 9, {}},
        {"from 0", {0, 1, 2, 3, 4, 5, 6, 7, 8}, -1, 0, false, 9, {}},
        {"a gap", {1, 2, 3, 5, 6, 7, 8, 9, 10}, -1, 0, false, 9, {}},
        {"a size-3 ID", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, 0, false, 9, {"Tr  0 Side 0 Sec  5 RNF error."}},
        {"a CRC error", {1, 2, 3, 4, 5, 6, 7, 8, 9}, -1, 4, false, 1 + 9, {"Tr  0 Side 0 Sec  4 CRC error."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        VirtualDrive drive;
        drive.loadStandard(1, 1, 9, Bytes{});
        VirtualTrack& t = drive.track(0, 0);
        t.sectors.clear();
        for (std::size_t k = 0; k < c.ids.size(); ++k) {
            const std::uint8_t size = static_cast<int>(k) == c.oddSize ? 3 : 2;
            t.sectors.push_back({{0, 0, static_cast<std::uint8_t>(c.ids[k]), size},
                                 Bytes(512, static_cast<std::uint8_t>(k + 1))});
        }
        if (c.crc) drive.faults().crc.emplace_back(0, 0, c.crc);
        Floppy floppy(drive);
        floppy.rate = t.rate;
        std::vector<std::string> errors;
        FloppyToSttEvents events;
        events.readError = [&](const std::string& line) { errors.push_back(line); };
        const FloppyToSttResult r = readFloppyToStt(floppy, 1, 1, dir.file("T.STT"), events, c.perSector);
        ASSERT_TRUE(r.written);
        EXPECT_EQ(drive.counters().reads, c.reads);
        EXPECT_EQ(errors, c.errors);
        const Bytes f = test::readFile(dir.file("T.STT"));
        const SttReader rd{f, f};
        const auto rec = rd.record(0, 0);
        ASSERT_EQ(SttReader::sectorCount(rec), static_cast<int>(c.ids.size()));
        for (std::size_t k = 0; k < c.ids.size(); ++k) {
            IdHeader id;
            unsigned off = 0;
            ASSERT_TRUE(SttReader::sectorEntry(rec, static_cast<int>(k), id, off));
            EXPECT_EQ(id.sector, c.ids[k]);
            const bool lost = static_cast<int>(k) == c.oddSize || (c.crc && c.ids[k] == c.crc);
            EXPECT_EQ(bytesAt(Bytes(rec.begin(), rec.end()), off, 512),
                      Bytes(512, lost ? 0 : static_cast<std::uint8_t>(k + 1)));
        }
    }
}

TEST_F(FloppyToStt, ReadErrorLinesAndTheDataKept) {
    struct Case {
        int cyl, head, sector;
        std::uint32_t err;
        std::string line;
    };
    const std::vector<Case> cases = {
        {7, 0, 3, 23, "Tr  7 Side 0 Sec  3 CRC error."},
        {7, 0, 3, 27, "Tr  7 Side 0 Sec  3 RNF error."},
        {12, 1, 10, 0x0517, "Tr 12 Side 1 Sec 10 CRC error."},  // only the low byte counts
        {12, 1, 10, 88, "Tr 12 Side 1 Sec 10 read error."},
        {0, 1, 1, 5, "Tr  0 Side 1 Sec  1 read error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::Rig r;
        test::TempDir d;
        const Bytes raw = test::randomBytes(13 * 2 * 10 * 512, 3);
        r.drive.loadStandard(13, 2, 10, raw);
        test::InterceptPort port(r.drive);
        port.failSector(ioctl::ReadData, c.cyl, c.head, c.sector, c.err);
        App app{r.st, r.win, r.host, port, r.pump};
        r.win.texts[id::FloppyCyl] = "13";
        r.win.texts[id::FloppySides] = "2";
        app.floppy.rate = kRate250;
        r.host.fileAnswers.push_back(d.file("E.STT"));
        floppyToStt(app);

        EXPECT_EQ(r.win.history(id::Info1), (std::vector<std::string>{" ", c.line}));
        EXPECT_EQ(r.win.texts[id::Info4], "26 tracks saved to STT file");
        // The failed sector keeps zeros, never the sector read before it;
        // the reading went on with the next one.
        const Bytes f = test::readFile(d.file("E.STT"));
        const SttReader rd{std::span(f).first(2048), f};
        const auto rec = rd.record(c.cyl, c.head);
        ASSERT_EQ(rec.size(), 12u + 522u * 10u);
        const Bytes recBytes(rec.begin(), rec.end());
        const std::size_t track = (static_cast<std::size_t>(c.cyl) * 2 + c.head) * 10 * 512;
        for (int k = 0; k < 10; ++k) {
            const Bytes want = k + 1 == c.sector ? Bytes(512, 0) : bytesAt(raw, track + k * 512, 512);
            EXPECT_EQ(bytesAt(recBytes, 112 + k * 512, 512), want) << "sector " << k + 1;
        }
    }
}

TEST_F(FloppyToStt, GeometriesItCannotImageDoNothing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "2"}, {"", "2"}, {"abc", "2"}, {"-3", "2"}, {"256", "2"}, {"80", "3"}, {"80", "-1"}};
    for (const auto& [cyls, sides] : cases) {
        SCOPED_TRACE(cyls + " x " + sides);
        test::Rig r;
        r.drive.loadStandard(80, 2, 9, {});
        r.win.texts[id::FloppyCyl] = cyls;
        r.win.texts[id::FloppySides] = sides;
        r.host.fileAnswers.push_back(dir.file("never.STT"));
        floppyToStt(r.app);
        EXPECT_TRUE(r.host.fileDialogs.empty());
        EXPECT_EQ(r.drive.counters().opens, 0);
        EXPECT_TRUE(r.win.textHistory.empty());
        EXPECT_EQ(r.app.floppy.seekCache, 0);
        EXPECT_FALSE(r.st.busy);
        EXPECT_EQ(r.win.bitmapHistory.size(), 2u);
        EXPECT_EQ(r.win.bitmaps[id::FloppyToStt], bmp::FloppyToStt);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(FloppyToStt, CancelledDialog) {
    rig.drive.loadStandard(80, 2, 9, {});
    rig.win.texts[id::FloppyCyl] = "80";
    rig.win.texts[id::FloppySides] = "2";
    run();
    EXPECT_EQ(rig.host.fileDialogs.size(), 1u);
    EXPECT_EQ(rig.drive.counters().opens, 0);
    EXPECT_TRUE(rig.win.textHistory.empty());
    expectEndState();
}

TEST_F(FloppyToStt, NoSidesGivesTheHeaderAlone) {
    rig.drive.loadStandard(80, 2, 9, {});
    test::writeFile(path, Bytes(5000, 0xEE));  // replaced, not overwritten in place
    setUp("80", "0");
    run();
    EXPECT_EQ(test::readFile(path), (Bytes{'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, 80, 0, 0, 0}));
    EXPECT_EQ(info(4), "0 tracks saved to STT file");
    EXPECT_EQ(rig.drive.counters().scans, 0);
    EXPECT_EQ(rig.win.progressHigh, 0);
    expectEndState();
}

// No disk at the start or later, or no drive at all: "Floppy inside?", and
// no file, not even one that was there before.
TEST_F(FloppyToStt, NoFloppyWritesNothing) {
    enum How { AtStart, AfterFiveTracks, NoDriver };
    for (How how : {AtStart, AfterFiveTracks, NoDriver}) {
        SCOPED_TRACE(how);
        test::Rig r;
        test::TempDir d;
        r.drive.loadStandard(80, 2, 9, {});
        if (how == AtStart) r.drive.faults().noDisk = true;
        if (how == NoDriver) r.drive.setDriverVersion(0);
        if (how == AfterFiveTracks)
            r.pump.onEmpty = [&r](test::FakePump& p) {
                if (p.polls == 4) r.drive.faults().noDisk = true;
            };
        const std::string out = d.file("KEEP.STT");
        test::writeFile(out, Bytes{1, 2, 3});
        r.win.texts[id::FloppyCyl] = "80";
        r.win.texts[id::FloppySides] = "2";
        r.app.floppy.rate = kRate250;
        r.host.fileAnswers.push_back(out);
        floppyToStt(r.app);
        EXPECT_EQ(r.win.texts[id::Info1], "Floppy inside?");
        EXPECT_EQ(r.win.history(id::Info4),
                  (std::vector<std::string>{"Reading from floppy... Right click to abort ", " "}));
        EXPECT_EQ(r.win.history(id::ScanInfo).size(), how == AfterFiveTracks ? 5u : 0u);
        EXPECT_EQ(test::readFile(out), (Bytes{1, 2, 3}));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), {}), 1);
        EXPECT_FALSE(r.st.busy);
        EXPECT_EQ(r.win.cursor, Cursor::Arrow);
        EXPECT_EQ(r.win.bitmaps[id::FloppyToStt], bmp::FloppyToStt);
        EXPECT_EQ(r.app.floppy.seekCache, kSeekCacheNone);
    }
}

// A right click stops the reading before the track being scanned is stored.
// The file then tells exactly what it holds: every table entry is a record
// of its own cylinder and side.
TEST_F(FloppyToStt, RightClickKeepsATruthfulFile) {
    struct Case {
        int sides, abortAtTrack;  // tracks stored before the click
        int cyls, fileSides;
    };
    const std::vector<Case> cases = {
        {1, 40, 40, 1},   // single-sided at cylinder 40
        {1, 0, 0, 1},     // at once
        {2, 30, 30, 1},   // side 0, cylinder 30: side 0 so far, single-sided
        {2, 80, 80, 1},   // side 1 not begun: all of side 0
        {2, 90, 80, 1},   // side 1, cylinder 10: side 0 whole holds more
        {2, 120, 40, 2},  // side 1, cylinder 40: both sides hold as much
        {2, 130, 50, 2},  // side 1, cylinder 50: both sides hold more
        {2, 159, 79, 2},
    };
    const Bytes raw = test::randomBytes(80 * 2 * 9 * 512, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sides) + " sides, click after " + std::to_string(c.abortAtTrack));
        test::Rig r;
        test::TempDir d;
        r.drive.loadStandard(80, 2, 9, raw);
        r.win.texts[id::FloppyCyl] = "80";
        r.win.texts[id::FloppySides] = std::to_string(c.sides);
        r.app.floppy.rate = kRate250;
        r.host.fileAnswers.push_back(d.file("A.STT"));
        r.pump.rightClickAfterPolls(c.abortAtTrack);
        floppyToStt(r.app);

        const int saved = c.cyls * c.fileSides;
        EXPECT_EQ(r.win.texts[id::Info4], std::to_string(saved) + " tracks saved to STT file");
        // The count is the tracks the written file's table holds.
        const Bytes f = test::readFile(d.file("A.STT"));
        const SttReader rd{f, f};
        EXPECT_EQ(r.win.texts[id::Info4],
                  std::to_string(rd.cylinderWord() * rd.sideWord()) + " tracks saved to STT file");
        EXPECT_EQ(r.win.progressSteps, c.abortAtTrack);
        EXPECT_EQ(r.win.history(id::ScanInfo).size(), static_cast<std::size_t>(c.abortAtTrack));
        EXPECT_EQ(r.drive.counters().scans, c.abortAtTrack + 1);
        expectStandardTracks(test::readFile(d.file("A.STT")), c.cyls, c.fileSides, 2, raw);
        EXPECT_FALSE(r.st.busy);
        EXPECT_EQ(r.app.floppy.seekCache, kSeekCacheNone);
    }
}

TEST_F(FloppyToStt, MessagesAreTranslatedAndDispatched) {
    rig.drive.loadStandard(2, 1, 9, {});
    setUp("2", "1");
    rig.pump.queue.push_back({false, 11});
    rig.pump.queue.push_back({false, 12});
    run();
    EXPECT_EQ(rig.pump.dispatched, (std::vector<std::pair<std::uintptr_t, bool>>{{11, true}, {12, true}}));
    EXPECT_EQ(info(4), "2 tracks saved to STT file");
}

TEST_F(FloppyToStt, AFileThatCannotBeWrittenIsNotReportedAsSaved) {
    rig.drive.loadStandard(2, 1, 9, {});
    setUp("2", "1");
    rig.host.fileAnswers.front() = dir.file("no/such/folder/X.STT");
    run();
    EXPECT_EQ(info(4), "0 tracks saved to STT file");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    expectEndState();
}

}  // namespace
}  // namespace df
