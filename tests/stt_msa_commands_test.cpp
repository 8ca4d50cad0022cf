// The STT commands and the ST < > MSA conversion with no window at all: a
// VirtualDrive as the floppy, files in a temporary folder. Each case checks
// the result, every event in order and the file or disk made, against files
// written by the VirtualDrive's own image writer and the tests' MSA writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/convert/msa_convert.h"
#include "commands/stt/stt_commands.h"
#include "disk/floppy/floppy.h"
#include "images/stt.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "support/ports.h"
#include "util/bytes.h"
#include "virtualdrive/virtual_drive.h"

namespace df {
namespace {

using test::Bytes;
using test::ids;
using Log = std::vector<std::string>;

// An abort callback that says yes at its call number `at` (0-based), never
// for a negative `at`.
std::function<bool()> abortAt(int at) {
    // Each copy of the lambda keeps its own counter and compares it before the increment. With at
    // = 2 the calls answer false, false, true, then false again. With at = -1 there is never a
    // match, because the counter starts at 0 and only grows.
    return [at, calls = 0]() mutable { return calls++ == at; };
}

// A double-density disk of 2 cylinders and 2 sides: sectors 1..3 of 512
// bytes, but cylinder 1 side 0 holds IDs 3, 1, 0x42 and cylinder 0 side 1
// carries head 0 in its IDs.
void loadOddDisk(VirtualDrive& d) {
    // The data length is cylinders x sides x sectors x 512, here 2 x 2 x 3 x 512 = 6144 random
    // bytes.
    d.loadStandard(2, 2, 3, test::randomBytes(2 * 2 * 3 * 512, 11));
    // Physical side 1 carries head 0 in its IDs, yet the expected scan line for it still reads T0
    // S1. So tracks are reported by physical position, not by the ID's head.
    for (auto& sec : d.track(0, 1).sectors) sec.id.head = 0;
    // IDs that are out of order and not consecutive; the expected scan line prints 0x42 as 42.
    const std::vector<IdHeader> odd = ids(1, 0, {3, 1, 0x42});
    // Only the ID headers change; the sector data loaded above stays in place.
    for (std::size_t k = 0; k < 3; ++k) d.track(1, 0).sectors[k].id = odd[k];
}

// The STT file the VirtualDrive writes for the first `cyls` cylinders and
// `sides` sides of `source` (a bare header when either is 0), with sector
// `zeroed` (physical cylinder, head, ID number) holding zeros.
Bytes sttOfDisk(const VirtualDrive& source, int cyls, int sides, std::optional<std::tuple<int, int, int>> zeroed) {
    // A run that saves no whole track set writes only the 14-byte header, with the counts in bytes
    // 10 and 12. For example, the "abort at once" case expects 0 cylinders and 1 side.
    if (cyls == 0 || sides == 0)
        return {'S', 'T', 'E', 'M', 1, 0, 0, 0, 1, 0, static_cast<std::uint8_t>(cyls), 0,
                static_cast<std::uint8_t>(sides), 0};
    // A fresh drive gives the file the asked geometry. Its one placeholder sector per track is
    // replaced when the source tracks are copied in, so only the first cyls x sides tracks of the
    // source reach the file.
    VirtualDrive d;
    d.loadStandard(cyls, sides, 1, {});
    for (int c = 0; c < cyls; ++c)
        for (int s = 0; s < sides; ++s) d.track(c, s) = source.track(c, s);
    // A sector that failed its CRC is expected in the file as 512 zeros. It is found by the ID
    // sector number on the physical track, so (1, 1, 2) zeros sector 2 of cylinder 1, side 1.
    if (zeroed) {
        const auto [c, s, r] = *zeroed;
        for (auto& sec : d.track(c, s).sectors)
            if (sec.id.sector == r) sec.data.assign(512, 0);
    }
    // The drive's own STT writer is the reference that the command's file must match byte for
    // byte.
    return *d.fileImage("x.stt");
}

TEST(FloppyToSttCommand, ResultsEventsAndFiles) {
    // Expected scan lines, one per track: cylinder, side, then each ID's sector number followed by
    // a space.
    const std::string s00 = "scan T0 S0  1 2 3 ", s10 = "scan T1 S0  3 1 42 ", s01 = "scan T0 S1  1 2 3 ",
                      s11 = "scan T1 S1  1 2 3 ";
    struct Case {
        const char* name;
        int cyls, sides;
        std::function<void(VirtualDrive&)> fault;
        // 0-based number of the abort poll that answers yes, or -1 for none.
        int abortCall;
        SttRunEnd end;
        bool written;
        // Tracks the result reports as saved.
        int tracks;
        int fileCyls, fileSides;  // the part of the disk the file holds
        Log log;
    };
    const auto none = [](VirtualDrive&) {};
    // Tracks are read over all cylinders of side 0, then side 1, each followed by a step event; a
    // CRC error line comes between a track's scan and its step. An abort keeps only whole
    // cylinders of whole sides. Stopping before cylinder 1 of side 1 (call 3) saves 2 tracks as 1
    // cylinder x 2 sides. Stopping at the start of side 1 (call 2) saves side 0 whole as 2 x 1.
    // Refused geometries write no file.
    const std::vector<Case> cases = {
        {"whole disk", 2, 2, none, -1, SttRunEnd::Done, true, 4, 2, 2,
         {s00, "step", s10, "step", s01, "step", s11, "step"}},
        {"side 0 only", 2, 1, none, -1, SttRunEnd::Done, true, 2, 2, 1, {s00, "step", s10, "step"}},
        {"CRC error", 2, 2, [](VirtualDrive& d) { d.faults().crc.push_back({1, 1, 2}); }, -1, SttRunEnd::Done, true,
         4, 2, 2, {s00, "step", s10, "step", s01, "step", s11, "error Tr  1 Side 1 Sec  2 CRC error.", "step"}},
        {"abort on side 1, cylinder 0: side 0 whole", 2, 2, none, 2, SttRunEnd::Aborted, true, 2, 2, 1,
         {s00, "step", s10, "step"}},
        {"abort on side 1, cylinder 1: cylinder 0 of both sides", 2, 2, none, 3, SttRunEnd::Aborted, true, 2, 1, 2,
         {s00, "step", s10, "step", s01, "step"}},
        {"abort at once", 2, 2, none, 0, SttRunEnd::Aborted, true, 0, 0, 1, {}},
        {"no sides", 2, 0, none, -1, SttRunEnd::Done, true, 0, 2, 0, {}},
        {"no disk", 2, 2, [](VirtualDrive& d) { d.faults().noDisk = true; }, -1, SttRunEnd::NoFloppy, false, 0, 0, 0,
         {}},
        {"no driver", 2, 2, [](VirtualDrive& d) { d.setDriverVersion(0); }, -1, SttRunEnd::NoFloppy, false, 0, 0, 0,
         {}},
        {"256 cylinders", 256, 2, none, -1, SttRunEnd::Refused, false, 0, 0, 0, {}},
        {"3 sides", 2, 3, none, -1, SttRunEnd::Refused, false, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        VirtualDrive drive;
        loadOddDisk(drive);
        c.fault(drive);
        Floppy floppy(drive);
        // Set before the run; the disk loaded above is double-density.
        floppy.rate = kRate250;
        Log log;
        FloppyToSttEvents events;
        events.scanned = [&](const std::string& l) { log.push_back("scan " + l); };
        events.readError = [&](const std::string& l) { log.push_back("error " + l); };
        events.step = [&] { log.push_back("step"); };
        // Each case gets a fresh counter, since the lambda from abortAt owns its count.
        events.abort = abortAt(c.abortCall);
        const std::string path = dir.file("OUT.STT");

        const FloppyToSttResult r = readFloppyToStt(floppy, c.cyls, c.sides, path, events);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.written, c.written);
        EXPECT_EQ(r.tracksSaved, c.tracks);
        EXPECT_EQ(log, c.log);
        if (c.written) {
            // Only the first injected CRC fault is expected to be zeroed; each case injects at
            // most one.
            const std::optional<std::tuple<int, int, int>> crc =
                drive.faults().crc.empty() ? std::nullopt : std::optional(drive.faults().crc[0]);
            EXPECT_EQ(test::readFile(path), sttOfDisk(drive, c.fileCyls, c.fileSides, crc));
        } else {
            // A run that writes nothing must not leave a partial file in the folder.
            EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
        }
        // Reading to an STT file must never write to or format the disk.
        EXPECT_EQ(drive.counters().writes + drive.counters().formats, 0);
        // The drive is opened once whenever a driver is found, even with no disk in it. A refused
        // geometry or a missing driver never opens it.
        EXPECT_EQ(drive.counters().opens, c.end == SttRunEnd::Refused || !drive.driverPresent() ? 0 : 1);
        // A refused run is expected to leave seekCache at 0; every run that reaches the drive ends
        // with kSeekCacheNone.
        EXPECT_EQ(floppy.seekCache, c.end == SttRunEnd::Refused ? 0 : kSeekCacheNone);
    }
}

TEST(SttToFloppyCommand, ResultsEventsAndDisk) {
    // The file, as the VirtualDrive writes it: 9 sectors in order, 9 in a
    // spread order, an empty track, 8 sectors with head 0 in their IDs.
    VirtualDrive source;
    // 2 x 2 x 9 x 512 random bytes give four standard 9-sector tracks before the changes below.
    source.loadStandard(2, 2, 9, test::randomBytes(2 * 2 * 9 * 512, 12));
    // Interleaved IDs on cylinder 0, side 1; the written track must keep this order.
    const std::vector<IdHeader> spread = ids(0, 1, {9, 7, 5, 3, 1, 8, 6, 4, 2});
    for (std::size_t k = 0; k < 9; ++k) source.track(0, 1).sectors[k].id = spread[k];
    // Cylinder 1, side 0 gets no sectors; the disk check below expects it written as one size-6
    // sector numbered 0.
    source.track(1, 0).sectors.clear();
    // Drops the last sector, leaving 8 on cylinder 1, side 1.
    source.track(1, 1).sectors.resize(8);
    for (auto& sec : source.track(1, 1).sectors) sec.id.head = 0;
    const Bytes file = *source.fileImage("s.stt");
    // Table index 1 (side x 2 + cylinder) is cylinder 1, side 0: its length
    // word reaches past the end.
    Bytes damaged = file;
    // Each table entry is 6 bytes, with its length word at byte 4. A length of 0xF000 (61440)
    // bytes from the record's offset runs past the file's end, so that track must not be written.
    setLe16(damaged, kSttHeaderSize + 6 * 1 + 4, 0xF000);

    // Expected track events: cylinder, side and the sector count the file gives that track.
    const std::string t00 = "track 0 0 9", t01 = "track 0 1 9", t10 = "track 1 0 0", t11 = "track 1 1 8";
    struct Case {
        const char* name;
        const Bytes& file;
        std::function<void(VirtualDrive&, test::InterceptPort&)> fault;
        // 0-based number of the abort poll that answers yes, or -1 for none.
        int abortCall;
        SttRunEnd end;
        // Tracks the result counts as written.
        int written;
        Log log;
        // Per track (0/0, 0/1, 1/0, 1/1): '1' as the file says, '0' untouched,
        // '?' not checked.
        std::string disk;
    };
    const auto none = [](VirtualDrive&, test::InterceptPort&) {};
    // A begin event gives the track count. Each track then gets a track event before its writes
    // and a step after. Abort is polled after a track and before its step, so call 1 stops after
    // track 0/1 with both tracks written. A damaged record or a failed sector write reports a
    // problem, leaves that track uncounted, and the run goes on. Write protection and a missing
    // disk end after the first track event with nothing written; a missing driver ends before any
    // event.
    const std::vector<Case> cases = {
        {"whole file", file, none, -1, SttRunEnd::Done, 4,
         {"begin 4", t00, "step", t01, "step", t10, "step", t11, "step"}, "1111"},
        // Both tracks are written whole before the click is heard.
        {"abort after the second track", file, none, 1, SttRunEnd::Aborted, 2, {"begin 4", t00, "step", t01}, "1100"},
        {"damaged track", damaged, none, -1, SttRunEnd::Done, 3,
         {"begin 4", t00, "step", t01, "step", t10, "problem Tr  1 Side 0 damaged in STT file.", "step", t11, "step"},
         "1101"},
        {"last write of a track not found", file,
         [](VirtualDrive&, test::InterceptPort& p) { p.failSector(ioctl::WriteData, 0, 0, 9, fderr::SectorNotFound); },
         -1, SttRunEnd::Done, 3, {"begin 4", t00, "problem  RNF error.", "step", t01, "step", t10, "step", t11, "step"},
         "?111"},
        {"other write error", file,
         [](VirtualDrive&, test::InterceptPort& p) { p.failSector(ioctl::WriteData, 1, 1, 8, 5); }, -1,
         SttRunEnd::Done, 3, {"begin 4", t00, "step", t01, "step", t10, "step", t11, "problem  Write error.", "step"},
         "111?"},
        {"write protected", file, [](VirtualDrive& d, test::InterceptPort&) { d.faults().protect = true; }, -1,
         SttRunEnd::WriteProtected, 0, {"begin 4", t00}, "0000"},
        {"no disk", file, [](VirtualDrive& d, test::InterceptPort&) { d.faults().noDisk = true; }, -1,
         SttRunEnd::NoFloppy, 0, {"begin 4", t00}, "0000"},
        {"no driver", file, [](VirtualDrive& d, test::InterceptPort&) { d.setDriverVersion(0); }, -1,
         SttRunEnd::NoFloppy, 0, {}, "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // InterceptPort sits between the Floppy and the drive, so that single sector writes can be
        // made to fail.
        VirtualDrive drive;  // a blank disk
        test::InterceptPort port(drive);
        c.fault(drive, port);
        Floppy floppy(port);
        Log log;
        SttToFloppyEvents events;
        events.begin = [&](int n) { log.push_back("begin " + std::to_string(n)); };
        events.track = [&](int cyl, int side, int n) {
            log.push_back("track " + std::to_string(cyl) + " " + std::to_string(side) + " " + std::to_string(n));
        };
        events.problem = [&](const std::string& l) { log.push_back("problem " + l); };
        events.step = [&] { log.push_back("step"); };
        events.abort = abortAt(c.abortCall);

        const SttToFloppyResult r = writeSttToFloppy(floppy, c.file, events);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.tracksWritten, c.written);
        EXPECT_EQ(log, c.log);
        // Every case, including a missing driver, ends at the 250 rate with no cached seek.
        EXPECT_EQ(floppy.rate, kRate250);
        EXPECT_EQ(floppy.seekCache, kSeekCacheNone);
        // Track index t is cylinder t / 2, side t % 2, matching the order of the disk string.
        for (int t = 0; t < 4; ++t) {
            const int cyl = t / 2, side = t % 2;
            SCOPED_TRACE("track " + std::to_string(cyl) + "/" + std::to_string(side));
            const VirtualTrack& got = drive.track(cyl, side);
            if (c.disk[t] == '0') {
                // A track that is never written stays without sectors on the blank disk.
                EXPECT_TRUE(got.sectors.empty());
            } else if (c.disk[t] == '1' && t == 2) {
                // The empty track: one size-6 sector numbered 0.
                ASSERT_EQ(got.sectors.size(), 1u);
                EXPECT_EQ(got.sectors[0].id, (IdHeader{1, 0, 0, 6}));
            } else if (c.disk[t] == '1') {
                // Written tracks must hold the source's IDs and data in the source's order,
                // keeping the interleave and the head 0 IDs.
                const VirtualTrack& want = source.track(cyl, side);
                ASSERT_EQ(got.sectors.size(), want.sectors.size());
                for (std::size_t k = 0; k < want.sectors.size(); ++k) {
                    EXPECT_EQ(got.sectors[k].id, want.sectors[k].id) << k;
                    EXPECT_EQ(got.sectors[k].data, want.sectors[k].data) << k;
                }
                EXPECT_EQ(got.rate, kRate250);
            }
        }
    }
}

TEST(ConvertStMsaCommand, ResultsAndFiles) {
    // Tracks of random sectors and of zeros, so that compressed records are
    // shorter and raw ones are kept.
    const Geometry g{9, 3, 2};
    // Six tracks of 9 x 512 bytes, 27648 in all, fill 3 cylinders x 2 sides.
    Bytes raw = test::randomBytes(9 * 512 * 6, 13);
    // Tracks 1 and 2 become zeros (bytes 4608 to 13823), which compress; the random tracks stay
    // raw.
    std::fill(raw.begin() + 9 * 512, raw.begin() + 3 * 9 * 512, 0);
    // 700 bytes short, so the last track is incomplete. The expected output is the MSA of padded,
    // so the missing bytes count as zeros.
    const Bytes shortRaw(raw.begin(), raw.end() - 700);
    Bytes padded = shortRaw;
    padded.resize(raw.size(), 0);
    const Bytes msa = test::msaFile(g, raw, true);
    Bytes noSpt = msa;
    // Header byte 3 is set to 0, which the case below expects to stop the conversion with no
    // output file.
    noSpt[3] = 0;

    struct Case {
        const char* name;
        std::string input;                 // "" : no such file
        Bytes inputBytes;
        MsaConvertOptions options;
        bool blockOutput;                  // a folder has the output's name
        MsaConvertEnd end;
        std::string output;                // "" : none
        std::optional<Bytes> outputBytes;  // the file written
    };
    // The output name swaps the extension for a lower-case .msa or .st, and outPath is reported
    // even when nothing is written. MSA input is read by its own header, so the geometry in the
    // options does not matter. The geometry {9, 1, 2} takes only the first two tracks of the
    // longer raw image.
    const std::vector<Case> cases = {
        {"raw to compressed MSA", "GAME.ST", raw, {KindRaw, g, true}, false, MsaConvertEnd::Written, "GAME.msa",
         msa},
        {"raw to raw records", "GAME.ST", raw, {KindRaw, g, false}, false, MsaConvertEnd::Written, "GAME.msa",
         test::msaFile(g, raw, false)},
        {"a short raw image counts zeros", "S.ST", shortRaw, {KindRaw, g, true}, false, MsaConvertEnd::Written,
         "S.msa", test::msaFile(g, padded, true)},
        {"only the geometry's tracks", "L.ST", raw, {KindRaw, {9, 1, 2}, false}, false, MsaConvertEnd::Written,
         "L.msa", test::msaFile({9, 1, 2}, raw, false)},
        {"MSA to raw by its header", "GAME.MSA", msa, {KindMsa, {18, 80, 2}, true}, false, MsaConvertEnd::Written,
         "GAME.st", raw},
        {"no kind", "A.ST", raw, {KindNone, g, true}, false, MsaConvertEnd::NotConverted, "", std::nullopt},
        {"128 sectors a track", "A.ST", raw, {KindRaw, {128, 1, 1}, true}, false, MsaConvertEnd::NotConverted,
         "A.msa", std::nullopt},
        {"MSA header without sectors", "Z.MSA", noSpt, {KindMsa, g, true}, false, MsaConvertEnd::NotConverted,
         "Z.st", std::nullopt},
        {"no image", "", {}, {KindRaw, g, true}, false, MsaConvertEnd::CannotOpen, "GONE.msa", std::nullopt},
        {"output cannot be made", "B.MSA", msa, {KindMsa, g, true}, true, MsaConvertEnd::NotWritten, "B.st",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // The missing-image case names a GONE.ST that is never created.
        const std::string input = dir.file(c.input.empty() ? "GONE.ST" : c.input);
        if (!c.input.empty()) test::writeFile(input, c.inputBytes);
        // A folder under the output's name makes the write fail.
        if (c.blockOutput) std::filesystem::create_directory(dir.file(c.output));

        const MsaConvertResult r = convertStMsaFile(input, c.options);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.outPath, c.output.empty() ? "" : dir.file(c.output));
        // The input stays as it was; the output is there only when written.
        if (!c.input.empty()) {
            EXPECT_EQ(test::readFile(input), c.inputBytes);
        }
        std::size_t files = 0;
        // Counts regular files only, so the blocking folder is left out.
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
        EXPECT_EQ(files, (c.input.empty() ? 0u : 1u) + (c.outputBytes ? 1u : 0u));
        if (c.outputBytes) {
            EXPECT_EQ(test::readFile(dir.file(c.output)), *c.outputBytes);
        }
    }
}

}  // namespace
}  // namespace df
