// Identification, Open image and the scan as commands, with no window: the
// floppy is a VirtualDrive behind a Floppy, images are files; exact results.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/imaging/identify.h"
#include "disk/floppy/floppy.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "ui/main_window/open_image.h"
#include "virtualdrive/virtual_drive.h"

namespace df {
namespace {

using test::Bytes;

// What an identification must hold (hand-worked from the fixtures).
struct Want {
    // Compared as an int in expectFound, as is the identification's system.
    std::uint8_t system;
    std::string line1;
    // The geometry taken from the boot sector's figures, then the one the identification settles
    // on; for SAM and Vand disks the first is {0, 80, 0} while the second has 10 sectors and the
    // disk's sides.
    Geometry bootGeometry, geometry;
    // The Vand layout number: empty for every non-Vand disk, and 0 for a Vand disk with no header
    // on either side.
    std::optional<int> layout;
    // The boot sector's figures: sectors per FAT, sectors per cluster, root directory sectors and
    // media byte.
    int spf, spc, root, media;
};

// Asserts ok first, so a failed identification stops here before its empty fields are compared;
// the boot sector is compared byte for byte with `bootBytes`.
void expectFound(const Identification& got, const Want& want, const Bytes& bootBytes) {
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(int(got.system), int(want.system));
    EXPECT_EQ(got.line1, want.line1);
    EXPECT_EQ(got.bootGeometry, want.bootGeometry);
    EXPECT_EQ(got.geometry, want.geometry);
    EXPECT_EQ(got.vandLayout, want.layout);
    EXPECT_EQ(got.boot.sectorsPerFat, want.spf);
    EXPECT_EQ(got.boot.sectorsPerCluster, want.spc);
    EXPECT_EQ(got.boot.rootDirSectors, want.root);
    EXPECT_EQ(got.boot.mediaByte, want.media);
    EXPECT_EQ(Bytes(got.boot.bootSector.begin(), got.boot.bootSector.end()), bootBytes);
}

// A FAT image of geometry g, built by test::rawDisk with the boot sector test::fatBootSector makes
// from b.
Bytes fatDisk(const test::FatBoot& b, const Geometry& g) { return test::rawDisk(g, 21, test::fatBootSector(b)); }

// A 9/18-sector FAT disk, an ST disk, a SAM disk and Vand disks.
const Want kPc720{Pc720K, "PC 720K format", {9, 80, 2}, {9, 80, 2}, std::nullopt, 3, 2, 7, 0xF9};
// 18 sectors a track, which the floppy identifies at kRate500 in one read.
const Want kPc1440{Pc1440K, "PC 1440K format", {18, 80, 2}, {18, 80, 2}, std::nullopt, 9, 1, 14, 0xF0};
const Want kSam{SamCoupe, "SamCoupe format", {0, 80, 0}, {10, 80, 2}, std::nullopt, 0, 4, 0, 0};
// Every Vand disk reports zero boot figures and a boot geometry of {0, 80, 0}; only its first
// line, layout and sides differ.
Want vand(const char* line1, int layout, int sides) { return {Vand, line1, {0, 80, 0}, {10, 80, sides}, layout, 0, 0, 0, 0}; }

// Each case loads the drive, identifies it through a Floppy and checks the result, the rate
// chosen, the seek cache reset from 5, the number of reads and that each open of the drive was
// closed.
TEST(IdentifyFloppyDisk, RecognisesEachSystem) {
    const struct {
        const char* name;
        // Returns the disk's bytes so that its sector 0 can be the expected boot sector.
        std::function<Bytes(VirtualDrive&)> load;  // returns the disk's bytes
        Want want;
        std::uint8_t rate;
        int reads;
    } cases[] = {
        {"PC 720K",
         [](VirtualDrive& d) {
             Bytes b = fatDisk(test::pc720kBoot(), {9, 80, 2});
             d.loadStandard(80, 2, 9, b);
             return b;
         },
         kPc720, kRate250, 2},
        {"PC 1440K",
         [](VirtualDrive& d) {
             Bytes b = fatDisk(test::pc1440kBoot(), {18, 80, 2});
             d.loadStandard(80, 2, 18, b);
             return b;
         },
         kPc1440, kRate500, 1},
        {"Atari ST 9 sectors",
         [](VirtualDrive& d) {
             Bytes b = fatDisk(test::atariStBoot(9, 80, 2), {9, 80, 2});
             d.loadStandard(80, 2, 9, b);
             return b;
         },
         {AtariSt, "", {9, 80, 2}, {9, 80, 2}, std::nullopt, 5, 2, 7, 0xF9}, kRate250, 2},
        {"SAM Coupe",
         [](VirtualDrive& d) {
             Bytes b = test::rawDisk({10, 80, 2}, 3, test::samDirectorySector());
             d.loadStandard(80, 2, 10, b);
             return b;
         },
         kSam, kRate250, 2},
        // The side-B probe: one read when side B answers to ID head 1, two
        // when only to head 0.
        {"Vand side A",
         [](VirtualDrive& d) {
             // The third flag is set only in the head 0 IDs case below, which costs a fourth read.
             test::loadVandDisk(d, true, false, false);
             return test::vandDisk(true, false);
         },
         vand("ZxVand-A", 1, 1), kRate250, 3},
        {"Vand sides A and B",
         [](VirtualDrive& d) {
             test::loadVandDisk(d, true, true, false);
             return test::vandDisk(true, true);
         },
         vand("ZxVand-AB", 2, 2), kRate250, 3},
        {"Vand side B, head 0 IDs",
         [](VirtualDrive& d) {
             test::loadVandDisk(d, false, true, true);
             return test::vandDisk(false, true);
         },
         vand("ZxVand-Ba", 5, 2), kRate250, 4},
        {"no header on either side",
         [](VirtualDrive& d) {
             // Still ok, yet AtariSt with every figure zero and layout 0 rather than none.
             test::loadVandDisk(d, false, false, false);
             return test::vandDisk(false, false);
         },
         {AtariSt, "", {0, 80, 0}, {0, 80, 0}, 0, 0, 0, 0, 0}, kRate250, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualDrive drive;
        const Bytes disk = c.load(drive);
        Floppy floppy(drive);
        // Set beforehand so the test sees identification leave kSeekCacheNone.
        floppy.seekCache = 5;
        const Identification found = identifyFloppyDisk(floppy);
        expectFound(found, c.want, test::sectorOf(disk, 0));
        EXPECT_EQ(floppy.rate, c.rate);
        EXPECT_EQ(floppy.seekCache, kSeekCacheNone);
        EXPECT_EQ(drive.counters().reads, c.reads);
        EXPECT_EQ(drive.counters().opens, drive.counters().closes);
    }
}

// With no disk the rate drops to kRate250 and the seek cache is reset; with driver version 0 both
// keep the values set before, 1 and 5.
TEST(IdentifyFloppyDisk, NothingReadIsNotOk) {
    const struct {
        const char* name;
        std::function<void(VirtualDrive&)> fault;
        std::uint8_t rate;  // the rate left (it was 1 before)
        int seekCache;      // it was 5 before
    } cases[] = {
        {"no disk", [](VirtualDrive& d) { d.faults().noDisk = true; }, kRate250, kSeekCacheNone},
        {"no driver", [](VirtualDrive& d) { d.setDriverVersion(0); }, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualDrive drive;
        drive.loadStandard(80, 2, 9, fatDisk(test::pc720kBoot(), {9, 80, 2}));
        c.fault(drive);
        Floppy floppy(drive);
        floppy.rate = 1;
        floppy.seekCache = 5;
        const Identification found = identifyFloppyDisk(floppy);
        EXPECT_FALSE(found.ok);
        // A failed identification reports AtariSt, an empty first line and a default geometry.
        EXPECT_EQ(int(found.system), int(AtariSt));
        EXPECT_EQ(found.line1, "");
        EXPECT_EQ(found.geometry, Geometry{});
        EXPECT_EQ(floppy.rate, c.rate);
        EXPECT_EQ(floppy.seekCache, c.seekCache);
        EXPECT_EQ(drive.counters().opens, drive.counters().closes);
    }
}

TEST(IdentifyImageFile, RawAndMsaImages) {
    const Bytes pc720 = fatDisk(test::pc720kBoot(), {9, 80, 2});
    const Bytes pc1440 = fatDisk(test::pc1440kBoot(), {18, 80, 2});
    const Bytes vandAB = test::vandDisk(true, true);
    // The boot sector held from an earlier identification; tiny.st shows a file shorter than a
    // sector taking the rest of its boot sector from it.
    BootSector earlier;
    earlier.fill(0xAB);
    // 16 zero bytes, the rest of the sector what `earlier` held: 0xAB gives
    // 171 sectors, 171 sides, 0xABAB / (171 x 171) = 1 cylinder, 0xAB / 16 =
    // 10 root sectors.
    Bytes tinyBoot(512, 0xAB);
    std::fill_n(tinyBoot.begin(), 16, 0);
    const struct {
        const char* name;
        Bytes file;
        ImageKind kind;
        Want want;
        Bytes boot;  // the boot sector the identification holds
    } cases[] = {
        {"pc720.st", pc720, KindRaw, kPc720, test::sectorOf(pc720, 0)},
        {"pc1440.msa", test::msaFile({18, 80, 2}, pc1440, true), KindMsa, kPc1440, test::sectorOf(pc1440, 0)},
        // The header's geometry, not the boot sector's.
        {"other.msa", test::msaFile({10, 82, 1}, pc720, false), KindMsa,
         {AtariSt, "", {10, 82, 1}, {10, 82, 1}, std::nullopt, 3, 2, 7, 0xF9}, test::sectorOf(pc720, 0)},
        {"sam.dsk", test::rawDisk({10, 80, 2}, 4, test::samDirectorySector()), KindRaw, kSam,
         test::samDirectorySector()},
        // Side B's header replaces the boot sector's bytes, not its figures.
        {"vandab.dsk", vandAB, KindRaw, vand("ZxVand-AB", 2, 2), test::sectorOf(vandAB, 10)},
        {"onesector.st", test::vandHeaderSector(10), KindRaw, vand("ZxVand-A", 1, 1), test::vandHeaderSector(10)},
        {"tiny.st", Bytes(16, 0), KindRaw, {AtariSt, "", {171, 1, 171}, {171, 1, 171}, std::nullopt, 171, 0, 10, 171},
         tinyBoot},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        test::writeFile(path, c.file);
        expectFound(identifyImageFile(path, c.kind, earlier), c.want, c.boot);
        // Identification only reads: the file is left as written.
        EXPECT_EQ(test::readFile(path), c.file);
    }
    // No kind, or no file: nothing read.
    test::writeFile(dir.file("pc.img"), pc720);
    // KindNone reads nothing even though the file is there.
    EXPECT_FALSE(identifyImageFile(dir.file("pc.img"), KindNone, earlier).ok);
    EXPECT_FALSE(identifyImageFile(dir.file("gone.st"), KindRaw, earlier).ok);
}

// The extension picks the kind whatever its case (a.MSA gives KindMsa, .dsk gives KindRaw over a
// current KindMsa); .img keeps the current kind, so KindNone is not identified; a missing file is
// unreadable with kind KindNone.
TEST(OpenImageFile, KindFromTheNameThenIdentification) {
    const Bytes pc720 = fatDisk(test::pc720kBoot(), {9, 80, 2});
    const Bytes msa = test::msaFile({9, 80, 2}, pc720, true);
    const struct {
        const char* name;
        const Bytes* file;  // nothing: no such file
        ImageKind current;
        bool readable;
        ImageKind kind;
        bool identified;
    } cases[] = {
        {"a.MSA", &msa, KindRaw, true, KindMsa, true},
        {"a.dsk", &pc720, KindMsa, true, KindRaw, true},
        {"a.img", &pc720, KindRaw, true, KindRaw, true},
        {"b.img", &pc720, KindNone, true, KindNone, false},
        {"gone.st", nullptr, KindMsa, false, KindNone, false},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing-file case writes nothing, so openImageFile finds no file.
        if (c.file) test::writeFile(dir.file(c.name), *c.file);
        const OpenedImage opened = openImageFile(dir.file(c.name), c.current, BootSector{});
        EXPECT_EQ(opened.readable, c.readable);
        EXPECT_EQ(opened.kind, c.kind);
        EXPECT_EQ(opened.identification.ok, c.identified);
        EXPECT_EQ(opened.identification.line1, c.identified ? "PC 720K format" : "");
    }
}

TEST(ScanTracks, LinesUntilTheEndAnAbortOrAFailure) {
    // A track's line lists the sector numbers 1 to 9 after "T<cylinder> S<side>" and two spaces.
    const std::string row = "1 2 3 4 5 6 7 8 9 ";
    const struct {
        const char* name;
        int cyls, sides;
        std::function<void(VirtualDrive&)> fault;
        int abortAtPoll;  // 0: no abort callback at all
        std::vector<std::string> lines;
        ScanEnd end;
        int scans;
    } cases[] = {
        {"two cylinders, two sides", 2, 2, nullptr, 0,
         {"T0 S0  " + row, "T0 S1  " + row, "T1 S0  " + row, "T1 S1  " + row}, ScanEnd::Done, 4},
        {"one side", 2, 1, nullptr, 99, {"T0 S0  " + row, "T1 S0  " + row}, ScanEnd::Done, 2},
        // The third track is scanned, then the abort is heard before its line.
        {"abort at the third poll", 80, 2, nullptr, 3, {"T0 S0  " + row, "T0 S1  " + row}, ScanEnd::Aborted, 3},
        {"0 cylinders", 0, 2, nullptr, 0, {}, ScanEnd::Done, 0},
        {"no disk", 80, 2, [](VirtualDrive& d) { d.faults().noDisk = true; }, 0, {}, ScanEnd::NoFloppy, 1},
        {"no driver", 80, 2, [](VirtualDrive& d) { d.setDriverVersion(0); }, 0, {}, ScanEnd::NoFloppy, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualDrive drive;
        drive.loadStandard(80, 2, 9, {});
        if (c.fault) c.fault(drive);
        Floppy floppy(drive);
        floppy.rate = kRate250;
        std::vector<std::string> lines;
        int polls = 0;
        ScanEvents events;
        events.line = [&](const std::string& l) { lines.push_back(l); };
        // Returns true on the given poll only; with 0 no abort callback is set, and the one-side
        // case's 99 is never reached in its two tracks.
        if (c.abortAtPoll) events.abort = [&] { return ++polls == c.abortAtPoll; };
        const ScanOutcome out = scanTracks(floppy, c.cyls, c.sides, events);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(out.end, c.end);
        EXPECT_EQ(out.lines, static_cast<int>(c.lines.size()));
        // Abort at the third poll: three tracks scanned for two lines; no disk: one attempt; no
        // driver: none.
        EXPECT_EQ(drive.counters().scans, c.scans);
        // Every case, failed or aborted, closes each open of the drive.
        EXPECT_EQ(drive.counters().opens, drive.counters().closes);
    }
}

}  // namespace
}  // namespace df
