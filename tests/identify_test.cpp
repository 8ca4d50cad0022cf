// Identify floppy (the floppy button) and Scan floppy against the
// VirtualDrive, with exact texts in exact controls.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "support/disks.h"
#include "support/fakes.h"
#include "support/trace.h"
#include "ui/main_window/app.h"
#include "ui/main_window/fields.h"
#include "ui/main_window/identify_window.h"
#include "ui/main_window/ids.h"

namespace df {
namespace {

using test::Bytes;
using test::Rig;

// Loads a standard virtual disk of cyls × sides × diskSpt, with the given FAT boot sector placed
// in a raw image. diskSpt sets the real track layout and is separate from the figures the boot
// sector claims. A test can therefore make the boot sector disagree with the disk, as the "30
// sectors a track" case does over a 9-sector disk.
void loadFat(VirtualDrive& d, const test::FatBoot& b, int diskSpt, int cyls = 80, int sides = 2) {
    d.loadStandard(cyls, sides, diskSpt, test::rawDisk({diskSpt, cyls, sides}, 11, test::fatBootSector(b)));
}

// Overrides only the root-entry count and the first jump byte of a boot sector. The default 0xE9
// keeps a PC-style jump. Passing another byte, such as 0x60, makes PC 720K figures identify as an
// Atari ST disk, and 224 entries under an E9 jump do the same.
test::FatBoot withRoot(test::FatBoot b, int rootEntries, std::uint8_t jump = 0xE9) {
    b.rootEntries = rootEntries;
    b.jump = jump;
    return b;
}

// Changes only what the boot sector claims about sectors per track and sides; the loaded disk
// keeps the layout loadFat gives it.
test::FatBoot withGeometry(test::FatBoot b, int spt, int sides) {
    b.spt = spt;
    b.sides = sides;
    return b;
}

// What the main window shows after identification.
struct Shown {
    // The four Info lines, Info1 to Info4, in order.
    std::string info[4];
    std::string spt, cyls, sides;  // floppy fields 1004, 1007, 1009
    std::string skew;
    // The bitmap id shown in the floppy badge control.
    int badge;
    // The disk system the state records; it is compared as an int so gtest prints a number, not a
    // character.
    std::uint8_t system;
    // The state's vandLayout, which is 0 when no Vand side is found and 1 to 5 otherwise.
    int layout;
};

// Collects the controls and state fields that identification writes, so one aggregate can be
// compared per case.
Shown shownBy(Rig& r) {
    auto& t = r.win.texts;
    return {{t[id::Info1], t[id::Info2], t[id::Info3], t[id::Info4]},
            t[id::FloppySpt],
            t[id::FloppyCyl],
            t[id::FloppySides],
            t[id::SkewValue],
            r.win.bitmaps[id::BadgeFloppy],
            r.st.diskSystem,
            r.st.vandLayout};
}

// Compares field by field rather than as a whole, so a failure names the wrong control; the Info
// lines are tagged 1 to 4.
void expectShown(const Shown& got, const Shown& want) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got.info[i], want.info[i]) << "Info line " << i + 1;
    EXPECT_EQ(got.spt, want.spt);
    EXPECT_EQ(got.cyls, want.cyls);
    EXPECT_EQ(got.sides, want.sides);
    EXPECT_EQ(got.skew, want.skew);
    EXPECT_EQ(got.badge, want.badge);
    EXPECT_EQ(int(got.system), int(want.system));
    EXPECT_EQ(got.layout, want.layout);
}

// An earlier identification's leftovers, which the floppy button must clear.
void dirty(Rig& r) {
    // Puts "old" in every floppy-side text control, so an expectation of "" proves the control was
    // blanked rather than left alone.
    for (int id : {id::Info1, id::Info2, id::Info3, id::Info4, id::FloppySpt, id::FloppyCyl, id::FloppySides})
        r.win.texts[id] = "old";
    // The image-side spt control gets a value that identification of the floppy must leave
    // untouched.
    r.win.texts[id::ImageSpt] = "7";
    r.st.diskSystem = Vand;
    r.st.vandLayout = 4;
    r.st.diskSource = FromImage;
    // A seek cache naming cylinder 0, which identification must reset to kSeekCacheNone.
    r.app.floppy.seekCache = 0;
}

TEST(IdentifyFloppy, ShowsFiguresSystemBadgeAndSkew) {
    // Shared expectation for the PC 720K case. The root directory figure follows from 32-byte
    // entries: 112 entries × 32 = 3584 bytes = 7 sectors of 512, and 224 entries give 14.
    const Shown pc720 = {{"PC 720K format", "Sectors/FAT: 3", "Sectors/Cluster: 2", "Sectors/Root dir: 7"},
                         "9", "80", "2", "0", bmp::BadgeSt, Pc720K, 4};
    // floppy is the expected floppyGeometry and working the expected geometry; rate is the data
    // rate the floppy is left at. The bad-geometry cases are consistent with a 720K total of 1440
    // sectors divided by the claimed track size, rounded down: 1440 / (30 × 2) = 24 cylinders, and
    // 1440 / (9 × 3) = 53.
    const struct {
        const char* name;
        std::function<void(VirtualDrive&)> load;
        Shown want;
        Geometry floppy, working;
        std::uint8_t rate;
    } cases[] = {
        {"PC 720K", [](VirtualDrive& d) { loadFat(d, test::pc720kBoot(), 9); }, pc720, {9, 80, 2}, {9, 80, 2},
         kRate250},
        {"PC 1440K", [](VirtualDrive& d) { loadFat(d, test::pc1440kBoot(), 18); },
         {{"PC 1440K format", "Sectors/FAT: 9", "Sectors/Cluster: 1", "Sectors/Root dir: 14"}, "18", "80", "2",
          "0", bmp::BadgeSt, Pc1440K, 4},
         {18, 80, 2}, {18, 80, 2}, kRate500},
        {"Atari ST 10 sectors", [](VirtualDrive& d) { loadFat(d, test::atariStBoot(10, 80, 2), 10); },
         {{"", "Sectors/FAT: 5", "Sectors/Cluster: 2", "Sectors/Root dir: 7"}, "10", "80", "2", "2", bmp::BadgeSt,
          AtariSt, 4},
         {10, 80, 2}, {10, 80, 2}, kRate250},
        // PC 720K figures behind a jump that is not E9/EB: an ST disk.
        {"PC figures, ST jump", [](VirtualDrive& d) { loadFat(d, withRoot(test::pc720kBoot(), 112, 0x60), 9); },
         {{"", "Sectors/FAT: 3", "Sectors/Cluster: 2", "Sectors/Root dir: 7"}, "9", "80", "2", "0", bmp::BadgeSt,
          AtariSt, 4},
         {9, 80, 2}, {9, 80, 2}, kRate250},
        {"E9 jump, 224 root entries", [](VirtualDrive& d) { loadFat(d, withRoot(test::pc720kBoot(), 224), 9); },
         {{"", "Sectors/FAT: 3", "Sectors/Cluster: 2", "Sectors/Root dir: 14"}, "9", "80", "2", "0",
          bmp::BadgeSt, AtariSt, 4},
         {9, 80, 2}, {9, 80, 2}, kRate250},
        {"512 root entries", [](VirtualDrive& d) { loadFat(d, withRoot(test::pc720kBoot(), 512), 9); },
         {{"", "Sectors/FAT: 3", "Sectors/Cluster: 2", "Sectors/Root dir: 0"}, "9", "80", "2", "0", bmp::BadgeSt,
          AtariSt, 4},
         {9, 80, 2}, {9, 80, 2}, kRate250},
        {"ST 11 sectors", [](VirtualDrive& d) { loadFat(d, test::atariStBoot(11, 80, 2), 11); },
         {{"", "Sectors/FAT: 5", "Sectors/Cluster: 2", "Sectors/Root dir: 7"}, "11", "80", "2", "2", bmp::BadgeSt,
          AtariSt, 4},
         {11, 80, 2}, {11, 80, 2}, kRate250},
        {"ST 12 sectors", [](VirtualDrive& d) { loadFat(d, test::atariStBoot(12, 80, 2), 12); },
         {{"", "Sectors/FAT: 5", "Sectors/Cluster: 2", "Sectors/Root dir: 7"}, "12", "80", "2", "0", bmp::BadgeSt,
          AtariSt, 4},
         {12, 80, 2}, {12, 80, 2}, kRate500},
        // Implausible geometry in the boot sector: the exclamation mark.
        {"30 sectors a track", [](VirtualDrive& d) { loadFat(d, withGeometry(test::pc720kBoot(), 30, 2), 9); },
         {{"", "Sectors/FAT: 3", "Sectors/Cluster: 2", "Sectors/Root dir: 7"}, "30", "24", "2", "4",
          bmp::BadgeBad, AtariSt, 4},
         {30, 24, 2}, {30, 24, 2}, kRate250},
        {"3 sides", [](VirtualDrive& d) { loadFat(d, withGeometry(test::pc720kBoot(), 9, 3), 9); },
         {{"", "Sectors/FAT: 3", "Sectors/Cluster: 2", "Sectors/Root dir: 7"}, "9", "53", "3", "0",
          bmp::BadgeBad, AtariSt, 4},
         {9, 53, 3}, {9, 53, 3}, kRate250},
        {"0 sides", [](VirtualDrive& d) { loadFat(d, withGeometry(test::atariStBoot(9, 80, 2), 9, 0), 9); },
         {{"", "", "", ""}, "", "", "", "0", bmp::BadgeBad, AtariSt, 4}, {9, 80, 0}, {9, 80, 0}, kRate250},
        {"SAM Coupe",
         [](VirtualDrive& d) { d.loadStandard(80, 2, 10, test::rawDisk({10, 80, 2}, 3, test::samDirectorySector())); },
         {{"SamCoupe format", "", "", ""}, "10", "80", "2", "2", bmp::BadgeSam, SamCoupe, 4},
         {10, 80, 2}, {10, 80, 2}, kRate250},
    };
    // Each case gets a fresh Rig, so no state carries over from an earlier case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        // The disk is loaded before dirty() runs, so the leftovers stand for an earlier
        // identification and not for this disk.
        c.load(r.drive);
        dirty(r);
        identifyFloppy(r.app);
        expectShown(shownBy(r), c.want);
        EXPECT_EQ(r.st.floppyGeometry, c.floppy);
        EXPECT_EQ(r.st.geometry, c.working);
        EXPECT_EQ(r.app.floppy.rate, c.rate);
        // A floppy identification switches the disk source from image to floppy.
        EXPECT_EQ(r.st.diskSource, FromFloppy);
        EXPECT_EQ(r.win.bitmaps[id::FloppyButton], bmp::FloppyHighlighted);
        EXPECT_EQ(r.win.texts[id::ImageSpt], "7");  // the image side is not touched
        // The image badge must never be set by the floppy button.
        EXPECT_EQ(r.win.bitmaps.count(id::BadgeImage), 0u);
        // None of these disks, including the implausible ones, may raise a message box; they show
        // the bad badge instead.
        EXPECT_TRUE(r.host.boxes.empty());
        EXPECT_EQ(r.app.floppy.seekCache, kSeekCacheNone);
    }
}

TEST(IdentifyFloppy, VandLayoutsFromBothSides) {
    // sideA, sideB and head0 select which Vand sides loadVandDisk writes and whether side B's
    // sector IDs carry head 0. text, layout and sides are the Info1 text, layout number and sides
    // field expected for that combination.
    const struct {
        bool sideA, sideB, head0;
        const char* text;
        int layout;
        const char* sides;
    } cases[] = {
        {true, false, false, "ZxVand-A", 1, "1"},  {true, true, false, "ZxVand-AB", 2, "2"},
        {true, true, true, "ZxVand-ABa", 3, "2"},  {false, true, false, "ZxVand-B", 4, "2"},
        {false, true, true, "ZxVand-Ba", 5, "2"},  {false, false, false, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        Rig r;
        test::loadVandDisk(r.drive, c.sideA, c.sideB, c.head0);
        dirty(r);
        // A layout value that no case expects, so each case proves identification writes
        // vandLayout itself, including 0 when no side is found.
        r.st.vandLayout = 9;
        identifyFloppy(r.app);
        // Layout 0 means no Vand side was recognised, and the disk falls back to a bad-badge Atari
        // ST result.
        const bool vand = c.layout != 0;
        // A Vand result fills only Info1. The sides field is "1" only for a side-A-only disk.
        expectShown(shownBy(r), {{c.text, "", "", ""},
                                 vand ? "10" : "",
                                 vand ? "80" : "",
                                 c.sides,
                                 "2",
                                 vand ? bmp::BadgeZx : bmp::BadgeBad,
                                 vand ? Vand : AtariSt,
                                 c.layout});
        // The floppy's own triple keeps what the boot sector said.
        EXPECT_EQ(r.st.floppyGeometry, (Geometry{0, 80, 0}));
        // The working geometry gets Vand's 10 sectors and 80 cylinders, with 1 side only for
        // layout 1, while the floppy's own geometry keeps the boot sector's zeros.
        EXPECT_EQ(r.st.geometry, vand ? (Geometry{10, 80, c.layout == 1 ? 1 : 2}) : (Geometry{0, 80, 0}));
        // The 250 rate stays set after the Vand probe.
        EXPECT_EQ(r.app.floppy.rate, kRate250);
        EXPECT_EQ(r.app.floppy.seekCache, kSeekCacheNone);
        // bootInfo keeps side A's sector on the floppy.
        EXPECT_EQ(Bytes(r.st.bootInfo.bootSector.begin(), r.st.bootInfo.bootSector.end()),
                  test::sectorOf(test::vandDisk(c.sideA, c.sideB), 0));
    }
}

TEST(IdentifyFloppy, DriverCallsOfBootReadAndSideBProbe) {
    // A double-density disk: the 500 kbit/s read fails, the 250 one succeeds;
    // side B with head-0 IDs needs the second probe read.
    Rig r;
    // Both sides present, with side B's IDs on head 0, which forces the second probe read shown
    // below.
    test::loadVandDisk(r.drive, true, true, true);
    // callsDuring records each driver call with its argument bytes and result, in order.
    const std::vector<std::string> calls = test::callsDuring(r.drive, [&] { identifyFloppy(r.app); });
    // Rate 00 is tried first and its boot read fails, so the seek and read are repeated at rate
    // 02. The side B probe first reads with head byte 01 in the ID, gets error 27, then seeks
    // again and reads with head byte 00.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "IOCTL_FD_SET_DATA_RATE 00 ok",
                         "IOCTL_FDCMD_SEEK 00 00 ok",
                         "IOCTL_FDCMD_READ_DATA 40 00 00 00 01 02 02 0a ff err 27",
                         "IOCTL_FD_SET_DATA_RATE 02 ok",
                         "IOCTL_FDCMD_SEEK 00 00 ok",
                         "IOCTL_FDCMD_READ_DATA 40 00 00 00 01 02 02 0a ff ok",
                         "IOCTL_FD_SET_DATA_RATE 02 ok",
                         "IOCTL_FDCMD_SEEK 00 01 ok",
                         "IOCTL_FDCMD_READ_DATA 40 01 00 01 01 02 02 0a ff err 27",
                         "IOCTL_FDCMD_SEEK 00 01 ok",
                         "IOCTL_FDCMD_READ_DATA 40 01 00 00 01 02 02 0a ff ok",
                     }));
    // Two opens, each paired with a close: one for the boot read and one for the side B probe.
    EXPECT_EQ(r.drive.counters().opens, 2);
    EXPECT_EQ(r.drive.counters().closes, 2);
}

TEST(IdentifyFloppy, UnreadableBootSectorShowsOneBoxAndNoStaleResult) {
    const struct {
        const char* name;
        std::function<void(Rig&)> setUp;
        // reads is the number of sector reads the second identification attempts. It is two when
        // both rates are tried, and zero when the driver is missing.
        int reads;
    } cases[] = {
        {"no disk", [](Rig& r) { r.drive.faults().noDisk = true; }, 2},
        {"no driver", [](Rig& r) { r.drive.setDriverVersion(0); }, 0},
        {"unreadable sector", [](Rig& r) { r.drive.faults().crc.push_back({0, 0, 1}); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        // An earlier identification of a Vand disk left its header as the
        // boot sector and 0 sectors per track.
        test::loadVandDisk(r.drive, true, true, false);
        // A successful Vand identification first, so the failing one below must clear a real
        // earlier result.
        identifyFloppy(r.app);
        ASSERT_EQ(r.win.texts[id::Info1], "ZxVand-AB");
        // Faults are injected only after the first identification has succeeded.
        c.setUp(r);
        dirty(r);
        // Counters are reset so the read count covers only the failing identification.
        r.drive.resetCounters();
        identifyFloppy(r.app);
        ASSERT_EQ(r.host.boxes.size(), 1u);
        EXPECT_EQ(r.host.boxes[0].text, "Boot sector read error!");
        EXPECT_EQ(r.host.boxes[0].title, "Problem");
        EXPECT_EQ(r.host.boxes[0].icon, BoxIcon::Error);
        // The box is shown without an owner window.
        EXPECT_FALSE(r.host.boxes[0].owned);
        EXPECT_EQ(r.drive.counters().reads, c.reads);
        // After the failure every figure is blank and the badge shows bad; no Vand text or
        // geometry survives.
        expectShown(shownBy(r), {{"", "", "", ""}, "", "", "", "2", bmp::BadgeBad, AtariSt, 4});
        // Both geometries return to their default values, so the Vand disk's 0 sectors per track
        // from the earlier run cannot be reused.
        EXPECT_EQ(r.st.floppyGeometry, (Geometry{}));
        EXPECT_EQ(r.st.geometry, (Geometry{}));
        // The source still switches to floppy and the button is still highlighted, even though the
        // read failed.
        EXPECT_EQ(r.st.diskSource, FromFloppy);
        EXPECT_EQ(r.win.bitmaps[id::FloppyButton], bmp::FloppyHighlighted);
    }
}

TEST(IdentifyFloppy, TheDriveIsClosedWhileTheErrorBoxIsUp) {
    // A host that records how many drive opens are outstanding at the moment the message box is
    // shown.
    struct Host : test::FakeHost {
        VirtualDrive* drive = nullptr;
        int openAtBox = -1;
        BoxAnswer messageBox(const std::string& text, const std::string& title, BoxIcon icon, BoxButtons b,
                             bool owned) override {
            // Opens minus closes at box time; 0 means every open has been closed.
            openAtBox = drive->counters().opens - drive->counters().closes;
            return FakeHost::messageBox(text, title, icon, b, owned);
        }
    };
    Rig r;
    Host host;
    host.drive = &r.drive;
    // An App built on this host instead of the rig's, sharing the rig's state, window, drive and
    // pump.
    App app{r.st, r.win, host, r.drive, r.pump};
    r.drive.faults().noDisk = true;
    identifyFloppy(app);
    ASSERT_EQ(host.boxes.size(), 1u);
    // The drive must already be closed when the error box appears, not after the user dismisses
    // it.
    EXPECT_EQ(host.openAtBox, 0);
}

// ---- Scan floppy ----

struct ScanRig {
    Rig r;
    // scanFloppy takes its cylinder and side counts from these floppy fields, not from the disk.
    ScanRig(int cyls, int sides) {
        r.win.texts[id::FloppyCyl] = std::to_string(cyls);
        r.win.texts[id::FloppySides] = std::to_string(sides);
    }
    // Every text written to the scan info control, in the order written.
    std::vector<std::string> lines() const { return r.win.history(id::ScanInfo); }
};

TEST(ScanFloppy, ListsTheSectorIdsOfEveryTrack) {
    ScanRig s(2, 2);
    // An empty image still gives each track sector IDs 1 to 9.
    s.r.drive.loadStandard(80, 2, 9, {});
    // The rate is set beforehand because scanFloppy uses the rate it finds and does not choose
    // one.
    s.r.app.floppy.rate = kRate250;
    // Two ordinary messages arrive while the scan runs.
    s.r.pump.queue.push_back({false, 41});
    s.r.pump.queue.push_back({false, 42});
    bool busyDuring = false;
    // Samples the busy flag each time the pump runs dry, which happens during the scan.
    s.r.pump.onEmpty = [&](test::FakePump&) { busyDuring = s.r.st.busy; };
    const std::vector<std::string> calls = test::callsDuring(s.r.drive, [&] { scanFloppy(s.r.app); });
    // Each ID is followed by one space, including the last.
    const std::string row = "1 2 3 4 5 6 7 8 9 ";
    // One line per track, cylinder-major: "T" and the cylinder, "S" and the side, then two spaces
    // before the IDs.
    EXPECT_EQ(s.lines(), (std::vector<std::string>{"T0 S0  " + row, "T0 S1  " + row, "T1 S0  " + row,
                                                   "T1 S1  " + row}));
    // Info1 is cleared to a single space once, before the scan starts.
    EXPECT_EQ(s.r.win.history(id::Info1), (std::vector<std::string>{" "}));
    // One rate setting for the whole scan, then a seek and a track scan per track, side 0 before
    // side 1 on each cylinder.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "IOCTL_FD_SET_DATA_RATE 02 ok", "IOCTL_FDCMD_SEEK 00 00 ok", "IOCTL_FD_SCAN_TRACK 40 00 ok",
                         "IOCTL_FDCMD_SEEK 00 01 ok", "IOCTL_FD_SCAN_TRACK 40 01 ok", "IOCTL_FDCMD_SEEK 01 00 ok",
                         "IOCTL_FD_SCAN_TRACK 40 00 ok", "IOCTL_FDCMD_SEEK 01 01 ok", "IOCTL_FD_SCAN_TRACK 40 01 ok"}));
    EXPECT_EQ(s.r.pump.polls, 4);  // pollAbort after every track
    // Dispatched as they came, with their second value false.
    EXPECT_EQ(s.r.pump.dispatched,
              (std::vector<std::pair<std::uintptr_t, bool>>{{41, false}, {42, false}}));  // not translated
    EXPECT_TRUE(busyDuring);
    EXPECT_FALSE(s.r.st.busy);
    EXPECT_EQ(s.r.win.cursor, Cursor::Arrow);
    // The scan button shows pressed for the run and is restored at the end.
    EXPECT_EQ(s.r.win.bitmapHistory, (std::vector<std::pair<int, int>>{{id::ScanFloppy, bmp::ScanPressed},
                                                                       {id::ScanFloppy, bmp::Scan}}));
    // The working geometry takes its cylinders and sides from the two fields.
    EXPECT_EQ(s.r.st.geometry.cyls, 2);
    EXPECT_EQ(s.r.st.geometry.sides, 2);
    // Every open of the drive is matched by a close.
    EXPECT_EQ(s.r.drive.counters().opens, s.r.drive.counters().closes);
}

// IDs appear in lowercase hex with no leading zeros, in the order they lie on the track, not
// sorted. A track with no IDs gives the prefix alone.
TEST(ScanFloppy, LinesInHexInTrackOrderAtMost32) {
    const struct {
        std::vector<int> ids;
        std::string line;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
         "T0 S0  1 2 3 4 5 6 7 8 9 a b c d e f 10 11 12 "},
        {{1, 10, 2, 11, 254, 0, 255}, "T0 S0  1 a 2 b fe 0 ff "},
        {{}, "T0 S0  "},
    };
    for (const auto& c : cases) {
        ScanRig s(1, 1);
        s.r.drive.loadStandard(80, 2, 18, {});
        s.r.app.floppy.rate = kRate500;
        // Edits track 0, side 0 of the drive directly, replacing its standard sectors.
        std::vector<VirtualSector>& secs = s.r.drive.track(0, 0).sectors;
        secs.clear();
        // Each ID is cylinder 0, head 0, the given sector number and size code 2, with 512 bytes
        // of data.
        for (int id : c.ids) secs.push_back({{0, 0, static_cast<std::uint8_t>(id), 2}, Bytes(512)});
        scanFloppy(s.r.app);
        EXPECT_EQ(s.lines(), std::vector<std::string>{c.line});
    }
    // 40 IDs on a track: the driver lists 32.
    ScanRig s(1, 1);
    s.r.drive.loadStandard(80, 2, 18, {});
    s.r.app.floppy.rate = kRate500;
    std::vector<VirtualSector>& secs = s.r.drive.track(0, 0).sectors;
    secs.clear();
    std::string want = "T0 S0  ";
    for (int id = 1; id <= 40; ++id) {
        // Forty 128-byte sectors with size code 0, more than the driver reports.
        secs.push_back({{0, 0, static_cast<std::uint8_t>(id), 0}, Bytes(128)});
        char h[8];
        std::snprintf(h, sizeof h, "%x ", id);
        // Only the first 32 IDs go into the expected line.
        if (id <= 32) want += h;
    }
    scanFloppy(s.r.app);
    EXPECT_EQ(s.lines(), std::vector<std::string>{want});
}

TEST(ScanFloppy, UsesTheRateTheLastCommandLeft) {
    // A high-density disk scanned at 250 kbit/s finds no IDs.
    ScanRig s(1, 1);
    // An 18-sector disk, whose IDs are not found at the 250 rate.
    s.r.drive.loadStandard(80, 2, 18, {});
    s.r.app.floppy.rate = kRate250;
    scanFloppy(s.r.app);
    // The line is still written for the track, with the prefix alone.
    EXPECT_EQ(s.lines(), std::vector<std::string>{"T0 S0  "});
}

TEST(ScanFloppy, RightClickStopsBeforeTheTrackIsShown) {
    ScanRig s(80, 2);
    s.r.drive.loadStandard(80, 2, 9, {});
    s.r.app.floppy.rate = kRate250;
    // The right click is seen by the poll after the fourth track has been scanned.
    s.r.pump.rightClickAfterPolls(3);
    scanFloppy(s.r.app);
    const std::string row = "1 2 3 4 5 6 7 8 9 ";
    EXPECT_EQ(s.lines(), (std::vector<std::string>{"T0 S0  " + row, "T0 S1  " + row, "T1 S0  " + row}));
    // Four tracks were scanned, but the fourth's line is not shown because the abort check comes
    // before the line is written.
    EXPECT_EQ(s.r.drive.counters().scans, 4);
    EXPECT_FALSE(s.r.st.busy);
    EXPECT_EQ(s.r.win.bitmaps[id::ScanFloppy], bmp::Scan);
    EXPECT_EQ(s.r.win.cursor, Cursor::Arrow);
    // An aborted scan still clears busy, restores the button and cursor, and closes the drive.
    EXPECT_EQ(s.r.drive.counters().opens, s.r.drive.counters().closes);
}

TEST(ScanFloppy, NothingToScanOrAFailedScan) {
    const struct {
        const char* name;
        int cyls, sides;
        std::function<void(Rig&)> setUp;
        std::vector<std::string> info1;
        // opens and scans are the expected drive opens and track scans. A zero cylinder or side
        // count opens the drive but scans nothing, and a missing driver opens nothing.
        int opens, scans;
    } cases[] = {
        {"0 cylinders", 0, 2, [](Rig&) {}, {" "}, 1, 0},
        {"0 sides", 80, 0, [](Rig&) {}, {" "}, 1, 0},
        {"no disk", 80, 2, [](Rig& r) { r.drive.faults().noDisk = true; }, {" ", "Floppy inside?"}, 1, 1},
        {"no driver", 80, 2, [](Rig& r) { r.drive.setDriverVersion(0); }, {" ", "Floppy inside?"}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRig s(c.cyls, c.sides);
        s.r.drive.loadStandard(80, 2, 9, {});
        c.setUp(s.r);
        scanFloppy(s.r.app);
        // No case writes any scan line.
        EXPECT_TRUE(s.lines().empty());
        // Info1 is always cleared first; a failed scan then asks "Floppy inside?".
        EXPECT_EQ(s.r.win.history(id::Info1), c.info1);
        EXPECT_EQ(s.r.drive.counters().opens, c.opens);
        EXPECT_EQ(s.r.drive.counters().closes, c.opens);
        EXPECT_EQ(s.r.drive.counters().scans, c.scans);
        EXPECT_FALSE(s.r.st.busy);
        // The button is pressed and restored even when nothing is scanned.
        EXPECT_EQ(s.r.win.bitmapHistory, (std::vector<std::pair<int, int>>{{id::ScanFloppy, bmp::ScanPressed},
                                                                           {id::ScanFloppy, bmp::Scan}}));
    }
}

// The sector layers skip the seek when their cache names the cylinder; a
// command that moves the head elsewhere must forget the cache, or the next
// read addresses a cylinder the head is not on.
TEST(SeekCache, ScanThenReadSectorsFindsItsCylinder) {
    ScanRig s(80, 2);
    // A raw image of 9 × 80 × 2 sectors whose contents the reads below compare against.
    const Bytes img = test::rawDisk({9, 80, 2}, 17);
    s.r.drive.loadStandard(80, 2, 9, img);
    s.r.app.floppy.rate = kRate250;
    // The geometry lets ReadSectors map logical sector 0 to cylinder 0, side 0, sector 1.
    s.r.st.geometry = {9, 80, 2};
    // The cache claims the head is on cylinder 0, which the scan makes untrue.
    s.r.app.floppy.seekCache = 0;
    scanFloppy(s.r.app);
    // Scanning all 80 cylinders leaves the head on the last one, 79.
    ASSERT_EQ(s.r.drive.headCylinder(), 79);
    EXPECT_EQ(s.r.app.floppy.seekCache, kSeekCacheNone);
    Bytes buf(512);
    // With the cache forgotten, the read must seek back to cylinder 0 to return the image's first
    // sector.
    ASSERT_EQ(ReadSectors(s.r.app, 0, 1, buf.data()), 1);
    EXPECT_EQ(buf, test::sectorOf(img, 0));
    // And the MGT layer after a scan.
    scanFloppy(s.r.app);
    ASSERT_EQ(ReadMgtSectors(s.r.app, 0, 1, buf.data()), 1);
    EXPECT_EQ(buf, test::sectorOf(img, 0));
}

// ---- Real disks made by mtools ----

TEST(IdentifyFloppy, MtoolsDisks) {
    // The test fails rather than skips when mformat is not on the PATH.
    ASSERT_TRUE(test::haveTool("mformat")) << "mtools is needed (Debian package mtools)";
    test::TempDir dir;
    const std::string note = dir.file("readme.txt");
    // A small file copied onto each image, so the disks hold a real directory entry and not only
    // an empty format.
    test::writeFile(note, Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    const struct {
        const char* size;
        const char* text;
        const char* spt;
        const char* skew;
    } cases[] = {{"720", "PC 720K format", "9", "0"}, {"1440", "PC 1440K format", "18", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string img = dir.file(std::string("pc") + c.size + ".img");
        // mformat -C creates the image at the given size, then mcopy copies the note onto it. A
        // non-zero exit stops the case.
        ASSERT_EQ(test::run("mformat -C -f " + std::string(c.size) + " -i " + img + " :: && mcopy -i " + img +
                            " " + note + " ::README.TXT"),
                  0);
        Rig r;
        // Loads the image file into the virtual drive; loadError explains a failure.
        ASSERT_TRUE(r.drive.load(img)) << r.drive.loadError();
        identifyFloppy(r.app);
        EXPECT_EQ(r.win.texts[id::Info1], c.text);
        EXPECT_EQ(r.win.texts[id::FloppySpt], c.spt);
        EXPECT_EQ(r.win.texts[id::FloppyCyl], "80");
        EXPECT_EQ(r.win.texts[id::FloppySides], "2");
        // mtools-made PC disks show a skew of 0 and the same ST badge as the synthetic PC boot
        // sectors.
        EXPECT_EQ(r.win.texts[id::SkewValue], c.skew);
        EXPECT_EQ(r.win.bitmaps[id::BadgeFloppy], bmp::BadgeSt);
    }
}

}  // namespace
}  // namespace df
