// The imaging commands with no window at all: the virtual drive behind the
// floppy, the options as plain values, and every event they tell recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/imaging/floppy_to_image.h"
#include "commands/imaging/image_to_floppy.h"
#include "disk/floppy/floppy.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "support/file_size_limit.h"
#include "support/folder_names.h"
#include "support/ports.h"
#include "util/file.h"
#include "virtualdrive/virtual_drive.h"

namespace df {
namespace {

using test::Bytes;
using test::InterceptPort;
using test::namesIn;
using test::randomBytes;
using test::readFile;
using test::TempDir;
using test::temporaryFilesIn;
using test::writeFile;

constexpr Geometry kGeometry{9, 2, 2};  // 4 tracks of 4,608 bytes
constexpr std::size_t kTrack = 9 * 512;

Bytes head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// Sector `from` of a sector dump copied over sector `to`.
Bytes withSectorCopied(Bytes raw, int from, int to) {
    std::copy_n(raw.begin() + from * 512, 512, raw.begin() + to * 512);
    return raw;
}

Bytes withSectorZeroed(Bytes raw, int n) {
    std::fill_n(raw.begin() + n * 512, 512, 0);
    return raw;
}

Bytes padded(Bytes b, std::size_t n) {
    b.resize(n, 0);
    return b;
}

// The events a command told, one word each; a run of one word shows as
// "word*n". The abort answers true at poll number `abortAt` (from 0).
struct EventLog {
    std::vector<std::string> words;
    int abortAt = -1;
    int polls = 0;

    bool abort() {
        words.push_back("abort");
        return polls++ == abortAt;
    }
    std::string text() const {
        std::string out;
        for (std::size_t i = 0; i < words.size();) {
            std::size_t j = i;
            while (j < words.size() && words[j] == words[i]) ++j;
            out += (out.empty() ? "" : " ") + words[i] + (j - i > 1 ? "*" + std::to_string(j - i) : "");
            i = j;
        }
        return out;
    }
    ImagingEvents events() {
        ImagingEvents e;
        e.driveOpen = [this](int tracks) { words.push_back("open(" + std::to_string(tracks) + ")"); };
        e.transferring = [this] { words.push_back("go"); };
        e.badSector = [this](const std::string& line) { words.push_back("bad(" + line + ")"); };
        e.abort = [this] { return abort(); };
        e.trackDone = [this] { words.push_back("step"); };
        return e;
    }
};

// A standard 9 x 2 x 2 disk of `disk` (zeros past its end) in the virtual
// drive, behind a port that can fail chosen sectors; the floppy over it and
// the events recorded.
struct DriveRig {
    VirtualDrive drive;
    InterceptPort spy{drive};
    Floppy floppy{spy};
    EventLog log;

    DriveRig(const Bytes& disk, int abortAt) {
        drive.loadStandard(kGeometry.cyls, kGeometry.sides, kGeometry.spt, disk);
        log.abortAt = abortAt;
    }
};

// What a run of Image to floppy returned, told and left on the disk.
void expectWriteRun(const ImageToFloppyResult& r, DriveRig& rig, ImagingEnd end, int written, int failed,
                    const std::vector<std::string>& notFound, const std::string& events, const Bytes& disk) {
    EXPECT_EQ(r.end, end);
    EXPECT_EQ(r.written, written);
    EXPECT_EQ(r.failed, failed);
    EXPECT_EQ(r.notFound, notFound);
    EXPECT_EQ(rig.log.text(), events);
    EXPECT_EQ(rig.drive.standardImage(2, 2, 9), disk);
}

TEST(ReadFloppyToImage, EndingsCountsFilesLogsAndEvents) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("taken.log"));
    // Sectors filled with their own number (such tracks shrink in an MSA
    // file), but track 1 random (stored as it is).
    Bytes raw(4 * kTrack);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i / 512);
    const Bytes noise = randomBytes(kTrack, 3);
    std::copy(noise.begin(), noise.end(), raw.begin() + kTrack);
    const Bytes packed = test::msaFile(kGeometry, raw, true);
    const std::vector<unsigned> packedWords = test::msaLengthWords(packed);
    ASSERT_EQ(packedWords, (std::vector<unsigned>{36, kTrack, 36, 36}));
    const std::string steps4 = "abort step abort step abort step abort step";

    struct Case {
        const char* name;
        std::function<void(FloppyToImageOptions&, VirtualDrive&, InterceptPort&)> setup;
        int abortAt;
        ImagingEnd end;
        int saved;
        std::vector<std::string> bad;
        std::string events;
        std::optional<Bytes> image;  // nothing: no image file
        std::optional<std::string> log;
        int reads;
    };
    const auto none = [](FloppyToImageOptions&, VirtualDrive&, InterceptPort&) {};
    const std::string crcLine = "Tr  1 Side 0 Sec  6 CRC error.";
    const Case cases[] = {
        {"raw", none, -1, ImagingEnd::Done, 36, {}, "open(4) go " + steps4, raw, std::nullopt, 36},
        {"msa", [](auto& o, auto&, auto&) { o.msa = true; }, -1, ImagingEnd::Done, 36, {},
         "open(4) go " + steps4, test::msaFile(kGeometry, raw, false), std::nullopt, 36},
        {"packed msa", [](auto& o, auto&, auto&) { o.msa = o.compress = true; }, -1, ImagingEnd::Done, 36,
         {}, "open(4) go " + steps4, packed, std::nullopt, 36},
        // Read 1 + 2 times; the slot keeps the sector read before (logical 22).
        {"crc with retries and a log",
         [&](auto& o, auto& d, auto&) {
             d.faults().crc.emplace_back(1, 0, 6);
             o.retries = 2;
             o.logPath = dir.file("crc.log");
         },
         -1, ImagingEnd::Done, 36, {crcLine},
         "open(4) go abort step abort step bad(" + crcLine + ") abort step abort step",
         withSectorCopied(raw, 22, 23), "Bad sectors:\n\n" + crcLine + " Ls: 23\n\n", 38},
        {"negative retries read once",
         [](auto& o, auto& d, auto&) {
             d.faults().crc.emplace_back(0, 1, 1);
             o.retries = -3;
         },
         -1, ImagingEnd::Done, 36, {"Tr  0 Side 1 Sec  1 CRC error."},
         "open(4) go abort step bad(Tr  0 Side 1 Sec  1 CRC error.) abort step abort step abort step",
         withSectorCopied(raw, 8, 9), std::nullopt, 36},
        // A disk gone ends the run without an image: nothing is saved.
        {"disk gone in a packed track",
         [](auto& o, auto&, auto& spy) {
             o.msa = o.compress = true;
             spy.failSector(ioctl::ReadData, 1, 1, 5, fderr::NoDisk);
         },
         -1, ImagingEnd::NoFloppy, 0, {}, "open(4) go abort step abort step abort step", std::nullopt,
         std::nullopt, 31},
        {"disk gone in a raw track",
         [](auto&, auto&, auto& spy) { spy.failSector(ioctl::ReadData, 1, 1, 5, fderr::NoDisk); }, -1,
         ImagingEnd::NoFloppy, 0, {}, "open(4) go abort step abort step abort step", std::nullopt, std::nullopt,
         31},
        {"no drive", [](auto&, auto& d, auto&) { d.setDriverVersion(0); }, -1, ImagingEnd::NoFloppy, 0, {}, "",
         std::nullopt, std::nullopt, 0},
        {"image not created", [&](auto& o, auto&, auto&) { o.imagePath = dir.file("no-folder/x.st"); }, -1,
         ImagingEnd::ImageNotCreated, 0, {}, "open(4)", std::nullopt, std::nullopt, 0},
        {"log not created", [&](auto& o, auto&, auto&) { o.logPath = dir.file("taken.log"); }, -1,
         ImagingEnd::LogNotCreated, 0, {}, "open(4)", std::nullopt, std::nullopt, 0},
        // An abort keeps the tracks read as the image, or, when asked,
        // nothing at all.
        {"aborted after the second track", none, 1, ImagingEnd::Aborted, 18, {},
         "open(4) go abort step abort", head(raw, 2 * kTrack), std::nullopt, 18},
        {"aborted, nothing kept", [](auto& o, auto&, auto&) { o.keepAborted = false; }, 1, ImagingEnd::Aborted, 0,
         {}, "open(4) go abort step abort", std::nullopt, std::nullopt, 18},
        {"side B IDs with head 0",
         [](auto& o, auto& d, auto&) {
             for (int cyl = 0; cyl < 2; ++cyl)
                 for (VirtualSector& s : d.track(cyl, 1).sectors) s.id.head = 0;
             o.sideBHeadZero = true;
         },
         -1, ImagingEnd::Done, 36, {}, "open(4) go " + steps4, raw, std::nullopt, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveRig rig(raw, c.abortAt);
        FloppyToImageOptions o;
        o.geometry = kGeometry;
        o.imagePath = dir.file("image");
        o.perSector = true;  // one read call per sector; whole tracks below
        std::filesystem::remove(o.imagePath);
        c.setup(o, rig.drive, rig.spy);

        const FloppyToImageResult r = readFloppyToImage(rig.floppy, o, rig.log.events());
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.saved, c.saved);
        EXPECT_EQ(r.badSectors, c.bad);
        EXPECT_EQ(rig.log.text(), c.events);
        if (c.image) {
            EXPECT_EQ(readFile(o.imagePath), *c.image);
        } else {
            EXPECT_FALSE(fileExists(o.imagePath));
        }
        if (c.log) {
            EXPECT_EQ(readFile(o.logPath), Bytes(c.log->begin(), c.log->end()));
        }
        EXPECT_EQ(temporaryFilesIn(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(rig.drive.counters().reads, c.reads);
        // The drive opens once, and then the rate is set, unless none opens.
        const bool opened = rig.drive.counters().opens == 1;
        EXPECT_EQ(opened, !c.events.empty());
        EXPECT_EQ(rig.floppy.rate, opened ? kRate250 : kRate500);
        EXPECT_EQ(rig.floppy.seekCache, kSeekCacheNone);
    }
}

TEST(WriteImageToFloppy, EndingsCountsDisksAndEvents) {
    TempDir dir;
    const Bytes raw = randomBytes(4 * kTrack, 8);
    writeFile(dir.file("image.st"), raw);
    writeFile(dir.file("short.st"), head(raw, kTrack + kTrack / 2));
    writeFile(dir.file("image.msa"), test::msaFile(kGeometry, test::rawDisk(kGeometry, 4), true));
    const std::string tracks4 = "abort*9 step abort*9 step abort*9 step abort*9 step";
    const std::string rnf = "Tr  1 Side 0 Sec  4 RNF error.";

    struct Case {
        const char* name;
        std::function<void(ImageToFloppyOptions&, VirtualDrive&, InterceptPort&)> setup;
        int abortAt;
        ImagingEnd end;
        int written, failed;
        std::vector<std::string> notFound;
        std::string events;
        Bytes disk;  // sectors 1..9 of the 4 tracks afterwards
        int writes;
    };
    const auto none = [](ImageToFloppyOptions&, VirtualDrive&, InterceptPort&) {};
    const Bytes zeros(4 * kTrack, 0);
    const Case cases[] = {
        {"raw", none, -1, ImagingEnd::Done, 36, 0, {}, "open(4) go " + tracks4, raw, 36},
        {"packed msa",
         [&](auto& o, auto&, auto&) {
             o.imagePath = dir.file("image.msa");
             o.kind = KindMsa;
         },
         -1, ImagingEnd::Done, 36, 0, {}, "open(4) go " + tracks4, test::rawDisk(kGeometry, 4), 36},
        {"no kind writes zeros", [](auto& o, auto&, auto&) { o.kind = KindNone; }, -1, ImagingEnd::Done, 36,
         0, {}, "open(4) go " + tracks4, zeros, 36},
        {"short file", [&](auto& o, auto&, auto&) { o.imagePath = dir.file("short.st"); }, -1,
         ImagingEnd::Done, 36, 0, {}, "open(4) go " + tracks4, padded(head(raw, kTrack + kTrack / 2), 4 * kTrack),
         36},
        {"write protected", [](auto&, auto& d, auto&) { d.faults().protect = true; }, -1,
         ImagingEnd::WriteProtected, 0, 0, {}, "open(4) go", zeros, 1},
        {"no disk", [](auto&, auto& d, auto&) { d.faults().noDisk = true; }, -1, ImagingEnd::NoFloppy, 0, 0,
         {}, "open(4) go", zeros, 1},
        {"no drive", [](auto&, auto& d, auto&) { d.setDriverVersion(0); }, -1, ImagingEnd::NoFloppy, 0, 0, {},
         "", zeros, 0},
        {"missing sector", [](auto&, auto& d, auto&) { d.faults().missing.emplace_back(1, 0, 4); }, -1,
         ImagingEnd::Done, 35, 1, {rnf},  // the failed sector is not written
         "open(4) go abort*9 step abort*9 step abort*3 bad(" + rnf + ") abort*6 step abort*9 step",
         withSectorZeroed(raw, 21), 36},
        {"other fault passed over",
         [](auto&, auto&, auto& spy) { spy.failSector(ioctl::WriteData, 0, 1, 2, 31); }, -1, ImagingEnd::Done,
         35, 1, {}, "open(4) go " + tracks4, withSectorZeroed(raw, 10), 35},
        {"aborted after the thirteenth sector", none, 12, ImagingEnd::Aborted, 13, 0, {},
         "open(4) go abort*9 step abort*4", padded(head(raw, 13 * 512), 4 * kTrack), 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveRig rig(Bytes{}, c.abortAt);  // formatted, all zeros
        ImageToFloppyOptions o{kGeometry, dir.file("image.st")};
        o.perSector = true;  // one write call per sector; whole tracks below
        c.setup(o, rig.drive, rig.spy);

        const ImageToFloppyResult r = writeImageToFloppy(rig.floppy, o, rig.log.events());
        expectWriteRun(r, rig, c.end, c.written, c.failed, c.notFound, c.events, c.disk);
        EXPECT_EQ(rig.drive.counters().writes, c.writes);
        EXPECT_EQ(rig.drive.counters().formats, 0);
        EXPECT_EQ(rig.floppy.rate, kRate250);  // set even when no drive opens
        EXPECT_EQ(rig.floppy.seekCache, kSeekCacheNone);
    }
}

// The driver calls of `code` on each of the 4 tracks, in track order.
std::vector<int> callsPerTrack(const InterceptPort& spy, std::uint32_t code) {
    std::vector<int> n(4, 0);
    for (const test::PortCall& c : spy.of(code)) {
        const auto rw = c.record();
        if (rw) ++n.at(static_cast<std::size_t>(rw->cyl * 2 + rw->phead));
    }
    return n;
}

// The events of a run over the 4 tracks with `line` told on track `track`
// (none when it is empty).
std::string eventsWith(int track, const std::string& line) {
    std::string out = "open(4) go";
    for (int t = 0; t < 4; ++t) out += (t == track && !line.empty() ? " bad(" + line + ")" : "") + " abort step";
    return out;
}

// One read call a clean track; a track whose read fails is read again
// sector by sector with 1 + retries reads each, and its file bytes, lines
// and events are those of the sector-by-sector run (a failed sector's slot
// keeps the sector read before it, across tracks too). Only a flaky sector
// differs: the failed track read is one of its failing reads.
TEST(ReadFloppyToImage, WholeTracksAndTheirFallback) {
    TempDir dir;
    Bytes raw(4 * kTrack);  // every sector filled with its logical number
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i / 512);
    const auto fill = [&](std::initializer_list<int> slots, int from) {
        Bytes b = raw;
        for (int n : slots) std::fill_n(b.begin() + n * 512, 512, static_cast<std::uint8_t>(from));
        return b;
    };
    const Bytes crcImage = fill({23}, 22), missingImage = fill({9}, 8), flakyImage = fill({29}, 28);
    const Bytes badTrackImage = fill({9, 10, 11, 12, 13, 14, 15, 16, 17}, 8);
    const std::string crc = "Tr  1 Side 0 Sec  6 CRC error.", rnf = "Tr  0 Side 1 Sec  1 RNF error.";
    const std::string flaky = "Tr  1 Side 1 Sec  3 CRC error.";
    const auto crcFault = [](VirtualDrive& d) { d.faults().crc.emplace_back(1, 0, 6); };
    const auto missingFault = [](VirtualDrive& d) { d.faults().missing.emplace_back(0, 1, 1); };
    const auto flakyFault = [](VirtualDrive& d) { d.faults().flaky[{1, 1, 3}] = 1; };
    const auto badTrack = [](VirtualDrive& d) {
        for (int r = 1; r <= 9; ++r) d.faults().crc.emplace_back(0, 1, r);
    };
    struct Case {
        const char* name;
        std::function<void(VirtualDrive&)> faults;
        int retries;
        bool perSector;
        std::vector<int> reads;  // per track
        const Bytes& image;
        std::vector<std::string> bad;
        std::string events;
    };
    const auto none = [](VirtualDrive&) {};
    std::vector<std::string> badLines;
    for (int r = 1; r <= 9; ++r) badLines.push_back("Tr  0 Side 1 Sec  " + std::to_string(r) + " CRC error.");
    std::string badEvents = "open(4) go abort step";
    for (const std::string& l : badLines) badEvents += " bad(" + l + ")";
    badEvents += " abort step abort step abort step";
    const Case cases[] = {
        {"clean", none, 0, false, {1, 1, 1, 1}, raw, {}, eventsWith(-1, "")},
        {"clean per sector", none, 0, true, {9, 9, 9, 9}, raw, {}, eventsWith(-1, "")},
        {"crc", crcFault, 2, false, {1, 1, 1 + 8 + 3, 1}, crcImage, {crc}, eventsWith(2, crc)},
        {"crc per sector", crcFault, 2, true, {9, 9, 8 + 3, 9}, crcImage, {crc}, eventsWith(2, crc)},
        {"missing", missingFault, 1, false, {1, 1 + 8 + 2, 1, 1}, missingImage, {rnf}, eventsWith(1, rnf)},
        {"missing per sector", missingFault, 1, true, {9, 8 + 2, 9, 9}, missingImage, {rnf}, eventsWith(1, rnf)},
        {"flaky recovered", flakyFault, 0, false, {1, 1, 1, 1 + 9}, raw, {}, eventsWith(-1, "")},
        {"flaky per sector", flakyFault, 0, true, {9, 9, 9, 9}, flakyImage, {flaky}, eventsWith(3, flaky)},
        {"bad track", badTrack, 1, false, {1, 1 + 2 * 9, 1, 1}, badTrackImage, badLines, badEvents},
        {"bad track per sector", badTrack, 1, true, {9, 2 * 9, 9, 9}, badTrackImage, badLines, badEvents},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveRig rig(raw, -1);
        c.faults(rig.drive);
        FloppyToImageOptions o;
        o.geometry = kGeometry;
        o.imagePath = dir.file("image.st");
        o.retries = c.retries;
        o.perSector = c.perSector;
        const FloppyToImageResult r = readFloppyToImage(rig.floppy, o, rig.log.events());
        EXPECT_EQ(r.end, ImagingEnd::Done);
        EXPECT_EQ(r.saved, 36);
        EXPECT_EQ(r.badSectors, c.bad);
        EXPECT_EQ(rig.log.text(), c.events);
        EXPECT_EQ(readFile(o.imagePath), c.image);
        EXPECT_EQ(callsPerTrack(rig.spy, ioctl::ReadData), c.reads);
    }
}

// A missing disk met by a track read ends the run at once: the tracks before
// it are read, but no image is saved.
TEST(ReadFloppyToImage, NoDiskOnATrackReadEndsTheRun) {
    TempDir dir;
    const Bytes raw = randomBytes(4 * kTrack, 12);
    DriveRig rig(raw, -1);
    rig.spy.failSector(ioctl::ReadData, 1, 0, 7, fderr::NoDisk);
    FloppyToImageOptions o;
    o.geometry = kGeometry;
    o.imagePath = dir.file("gone.st");
    o.retries = 3;
    const FloppyToImageResult r = readFloppyToImage(rig.floppy, o, rig.log.events());
    EXPECT_EQ(r.end, ImagingEnd::NoFloppy);
    EXPECT_EQ(r.saved, 0);
    EXPECT_EQ(rig.log.text(), "open(4) go abort step abort step");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(callsPerTrack(rig.spy, ioctl::ReadData), (std::vector<int>{1, 1, 1, 0}));
}

// An image of that name already there stays byte for byte as it was unless
// the run ends Done (bad sectors included) or is aborted with what it read
// kept, and then holds the new image;
// the temporary file the run wrote is gone either way. A full disk is a
// limit on the size of the files written.
TEST(ReadFloppyToImage, AnExistingImageIsReplacedOnlyByAWholeRun) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("taken.log"));
    std::filesystem::create_directory(dir.file("folder.st"));
    const Bytes raw = randomBytes(4 * kTrack, 31), old = randomBytes(5000, 32);
    using Setup = std::function<void(FloppyToImageOptions&, VirtualDrive&, InterceptPort&)>;
    const Setup none = [](auto&, auto&, auto&) {};
    struct Case {
        const char* name;
        Setup setup;
        int abortAt;
        std::size_t limit;  // the most a file may hold; 0: no limit
        ImagingEnd end;
        int saved;
        const Bytes& after;  // the image file's bytes after the run
        std::vector<std::string> names;  // the folder's names after the run
    };
    const Bytes crcRaw = withSectorCopied(raw, 22, 23), msa = test::msaFile(kGeometry, raw, false);
    const Bytes twoTracks = head(raw, 2 * kTrack);
    const std::vector<std::string> only = {"folder.st", "image.st", "taken.log"};
    const Case cases[] = {
        {"done", none, -1, 0, ImagingEnd::Done, 36, raw, only},
        {"done with a bad sector", [](auto&, auto& d, auto&) { d.faults().crc.emplace_back(1, 0, 6); }, -1, 0,
         ImagingEnd::Done, 36, crcRaw, only},
        {"done msa", [](auto& o, auto&, auto&) { o.msa = true; }, -1, 0, ImagingEnd::Done, 36, msa, only},
        {"aborted", none, 1, 0, ImagingEnd::Aborted, 18, twoTracks, only},
        {"aborted, nothing kept", [](auto& o, auto&, auto&) { o.keepAborted = false; }, 1, 0, ImagingEnd::Aborted, 0,
         old, only},
        {"no disk", [](auto&, auto& d, auto&) { d.faults().noDisk = true; }, -1, 0, ImagingEnd::NoFloppy, 0, old,
         only},
        {"disk gone", [](auto&, auto&, auto& spy) { spy.failSector(ioctl::ReadData, 1, 0, 2, fderr::NoDisk); }, -1,
         0, ImagingEnd::NoFloppy, 0, old, only},
        {"log not created", [&](auto& o, auto&, auto&) { o.logPath = dir.file("taken.log"); }, -1, 0,
         ImagingEnd::LogNotCreated, 0, old, only},
        // The log is written in place whatever the end.
        {"full disk with a log", [&](auto& o, auto&, auto&) { o.logPath = dir.file("image.log"); }, -1, kTrack + 100,
         ImagingEnd::ImageWriteFailed, 0, old, {"folder.st", "image.log", "image.st", "taken.log"}},
        {"full disk msa", [](auto& o, auto&, auto&) { o.msa = o.compress = true; }, -1, 2 * kTrack,
         ImagingEnd::ImageWriteFailed, 0, old, only},
        {"a folder has the name", [&](auto& o, auto&, auto&) { o.imagePath = dir.file("folder.st"); }, -1, 0,
         ImagingEnd::ImageNotCreated, 0, old, only},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.file("image.log"));
        writeFile(dir.file("image.st"), old);
        DriveRig rig(raw, c.abortAt);
        FloppyToImageOptions o;
        o.geometry = kGeometry;
        o.imagePath = dir.file("image.st");
        c.setup(o, rig.drive, rig.spy);
        FloppyToImageResult r;
        {
            std::optional<test::FileSizeLimit> limit;
            if (c.limit) limit.emplace(c.limit);
            r = readFloppyToImage(rig.floppy, o, rig.log.events());
        }
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.saved, c.saved);
        EXPECT_EQ(readFile(dir.file("image.st")), c.after);
        EXPECT_EQ(namesIn(dir.path()), c.names);
    }
}

// One write call a track; a failed one is followed by the track's sectors
// one by one, so that counts, lines, events and the disk are those of the
// sector-by-sector run.
TEST(WriteImageToFloppy, WholeTracksAndTheirFallback) {
    TempDir dir;
    const Bytes raw = randomBytes(4 * kTrack, 8);
    writeFile(dir.file("image.st"), raw);
    const std::string tracks4 = "abort*9 step abort*9 step abort*9 step abort*9 step";
    const std::string rnf = "Tr  1 Side 0 Sec  4 RNF error.";
    const std::string rnfEvents = "open(4) go abort*9 step abort*9 step abort*3 bad(" + rnf + ") abort*6 step abort*9 step";
    const auto missing = [](VirtualDrive& d, InterceptPort&) { d.faults().missing.emplace_back(1, 0, 4); };
    const auto other = [](VirtualDrive&, InterceptPort& spy) { spy.failSector(ioctl::WriteData, 0, 1, 2, 31); };
    const auto protect = [](VirtualDrive& d, InterceptPort&) { d.faults().protect = true; };
    const Bytes missingDisk = withSectorZeroed(raw, 21), otherDisk = withSectorZeroed(raw, 10), zeros(4 * kTrack, 0);
    struct Case {
        const char* name;
        std::function<void(VirtualDrive&, InterceptPort&)> setup;
        bool perSector;
        ImagingEnd end;
        int written, failed;
        std::vector<std::string> notFound;
        std::string events;
        const Bytes& disk;
        std::vector<int> writes;  // per track
    };
    const auto none = [](VirtualDrive&, InterceptPort&) {};
    const Case cases[] = {
        {"clean", none, false, ImagingEnd::Done, 36, 0, {}, "open(4) go " + tracks4, raw, {1, 1, 1, 1}},
        {"clean per sector", none, true, ImagingEnd::Done, 36, 0, {}, "open(4) go " + tracks4, raw, {9, 9, 9, 9}},
        {"missing", missing, false, ImagingEnd::Done, 35, 1, {rnf}, rnfEvents, missingDisk, {1, 1, 1 + 9, 1}},
        {"missing per sector", missing, true, ImagingEnd::Done, 35, 1, {rnf}, rnfEvents, missingDisk, {9, 9, 9, 9}},
        {"other", other, false, ImagingEnd::Done, 35, 1, {}, "open(4) go " + tracks4, otherDisk, {1, 1 + 9, 1, 1}},
        {"other per sector", other, true, ImagingEnd::Done, 35, 1, {}, "open(4) go " + tracks4, otherDisk,
         {9, 9, 9, 9}},
        {"protected", protect, false, ImagingEnd::WriteProtected, 0, 0, {}, "open(4) go", zeros, {2, 0, 0, 0}},
        {"protected per sector", protect, true, ImagingEnd::WriteProtected, 0, 0, {}, "open(4) go", zeros,
         {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveRig rig(Bytes{}, -1);
        c.setup(rig.drive, rig.spy);
        ImageToFloppyOptions o{kGeometry, dir.file("image.st")};
        o.perSector = c.perSector;
        const ImageToFloppyResult r = writeImageToFloppy(rig.floppy, o, rig.log.events());
        expectWriteRun(r, rig, c.end, c.written, c.failed, c.notFound, c.events, c.disk);
        EXPECT_EQ(callsPerTrack(rig.spy, ioctl::WriteData), c.writes);
    }
}

// Formatting turns each track's IDs by the skew and leaves the record gap
// of the sectors per track in the shared record; the data lands by ID.
TEST(WriteImageToFloppy, FormatsEachTrackWithTheSkew) {
    TempDir dir;
    const Geometry g{18, 2, 2};
    const Bytes raw = randomBytes(4 * 18 * 512, 9);
    writeFile(dir.file("hd.st"), raw);
    VirtualDrive drive;  // blank and unformatted
    Floppy floppy(drive);
    floppy.rw.gap = 0x1B;
    ImageToFloppyOptions o{g, dir.file("hd.st"), KindRaw, true, 4};
    const ImageToFloppyResult r = writeImageToFloppy(floppy, o, {});
    EXPECT_EQ(r.end, ImagingEnd::Done);
    EXPECT_EQ(r.written, 72);
    EXPECT_EQ(drive.counters().formats, 4);
    EXPECT_EQ(drive.standardImage(2, 2, 18), raw);
    // Track 3 (cylinder 1, side 1) is track 0 turned by 3 x 4 slots.
    std::vector<int> ids;
    for (const VirtualSector& s : drive.track(1, 1).sectors) ids.push_back(s.id.sector);
    EXPECT_EQ(ids, (std::vector<int>{7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(drive.track(1, 1).rate, kRate500);
    EXPECT_EQ(floppy.rate, kRate500);
    EXPECT_EQ(floppy.rw.gap, 20);
}

// Refused geometries and a missing image do nothing at all.
TEST(ImagingCommands, RefuseBeforeTouchingTheDrive) {
    TempDir dir;
    writeFile(dir.file("image.st"), randomBytes(512, 1));
    const struct {
        const char* name;
        Geometry g;
        const char* image;
        std::string problem;
        ImagingEnd writeEnd;
    } cases[] = {
        {"23 sectors", {23, 2, 2}, "image.st", "Sectors/track must be 1 to 22.", ImagingEnd::Refused},
        {"0 sectors", {0, 2, 2}, "image.st", "Sectors/track must be 1 to 22.", ImagingEnd::Refused},
        {"3 sides", {9, 2, 3}, "image.st", "Sides must be 1 or 2.", ImagingEnd::Refused},
        {"87 cylinders", {9, 87, 2}, "image.st", "Cylinders must be 1 to 86.", ImagingEnd::Refused},
        {"no image", {9, 2, 2}, "gone.st", "", ImagingEnd::NoImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imagingGeometryProblem(c.g), c.problem);
        VirtualDrive drive;
        Floppy floppy(drive);
        floppy.seekCache = 5;
        EventLog log;
        const ImageToFloppyResult w =
            writeImageToFloppy(floppy, {c.g, dir.file(c.image), KindRaw, true, 2}, log.events());
        EXPECT_EQ(w.end, c.writeEnd);
        EXPECT_EQ(w.written, 0);
        if (!c.problem.empty()) {
            FloppyToImageOptions o;
            o.geometry = c.g;
            o.imagePath = dir.file("never.st");
            EXPECT_EQ(readFloppyToImage(floppy, o, log.events()).end, ImagingEnd::Refused);
            EXPECT_FALSE(fileExists(o.imagePath));
        }
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(drive.counters().opens, 0);
        EXPECT_EQ(floppy.seekCache, 5);
        EXPECT_EQ(floppy.rate, kRate500);
    }
}

}  // namespace
}  // namespace df
