// Floppy to image (button 1011) against the virtual drive and the fakes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "disk/floppy/drive.h"
#include "support/fakes.h"
#include "support/folder_names.h"
#include "support/ports.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/imaging_buttons.h"
#include "util/file.h"
#include "util/text.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::randomBytes;
using test::readFile;
using test::Rig;
using test::TempDir;
using test::temporaryFilesIn;
using test::writeFile;

// Each test gets a fresh Rig, which holds the fake window, host, drive, pump and state with an App
// over them, plus a temporary folder. Cases that need clean counters or faults build their own Rig
// inside the loop but still write into this one folder, so files left by one case are seen by the
// next.
struct FloppyToImage : ::testing::Test {
    Rig rig;
    TempDir dir;

    // floppyToImage reads the geometry from the three floppy text fields, so numbers go in as
    // strings. Tests that need bad input write the texts directly instead.
    void geometry(int spt, int cyls, int sides) {
        rig.win.texts[id::FloppySpt] = std::to_string(spt);
        rig.win.texts[id::FloppyCyl] = std::to_string(cyls);
        rig.win.texts[id::FloppySides] = std::to_string(sides);
    }
    // A standard disk of random contents in the drive and the same figures in
    // the floppy fields; returns the disk's bytes.
    Bytes disk(int spt, int cyls, int sides, std::uint32_t seed = 1) {
        // The size is worked out in std::size_t. For 9 sectors, 80 cylinders and 2 sides it is
        // 9*80*2*512 = 737280 bytes, which loadStandard lays into the drive.
        Bytes raw = randomBytes(static_cast<std::size_t>(spt) * cyls * sides * 512, seed);
        rig.drive.loadStandard(cyls, sides, spt, raw);
        geometry(spt, cyls, sides);
        return raw;
    }
    // The answer is queued for the fake host's next file dialog before the button runs.
    // std::nullopt plays a cancelled Save dialog, as CancelRestoresTheButtonAndNothingElse uses
    // it.
    void run(const std::optional<std::string>& answer) { run(rig.app, answer); }
    // This overload runs the button through an App built over an InterceptPort instead of rig.app.
    // The answer still goes to the rig's host, which both Apps share.
    void run(App& app, const std::optional<std::string>& answer) {
        rig.host.fileAnswers.push_back(answer);
        floppyToImage(app);
    }
    std::string info(int line) { return rig.win.texts[id::Info1 + line - 1]; }
    std::string slurp(const std::string& path) {
        const Bytes b = readFile(path);
        return {b.begin(), b.end()};
    }
    // The bytes of cylinder c, side h, sector s of a raw dump.
    static Bytes slot(const Bytes& raw, int spt, int sides, int c, int h, int s) {
        // Sectors are numbered from 1 and laid out cylinder by cylinder, with sides inside each
        // cylinder. For cylinder 5, side 1, sector 3 of a 10-sector, 2-sided dump:
        // ((5*2+1)*10+2)*512 = 57344.
        const std::size_t at = ((static_cast<std::size_t>(c) * sides + h) * spt + s - 1) * 512;
        return Bytes(raw.begin() + at, raw.begin() + at + 512);
    }
};

// The expected rate is kRate250 for tracks of 9 to 11 sectors and kRate500 for 12 to 22. The
// sector count is spt*cyls*sides, e.g. 11*82*2 = 1804.
TEST_F(FloppyToImage, RawImagesOfEveryDensity) {
    const struct {
        int spt, cyls, sides;
        std::uint8_t rate;
        const char* end;
    } cases[] = {
        {9, 80, 2, kRate250, "1440 sectors saved to img. file"},
        {10, 80, 1, kRate250, "800 sectors saved to img. file"},
        {11, 82, 2, kRate250, "1804 sectors saved to img. file"},
        {12, 3, 2, kRate500, "72 sectors saved to img. file"},
        {18, 80, 2, kRate500, "2880 sectors saved to img. file"},
        {22, 86, 2, kRate500, "3784 sectors saved to img. file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spt);
        // A Rig per case keeps the drive counters, poll count, repaints and bitmap history of each
        // density apart.
        Rig r;
        // The seed is the sector count, so each density gets different contents.
        Bytes raw = randomBytes(static_cast<std::size_t>(c.spt) * c.cyls * c.sides * 512, c.spt);
        r.drive.loadStandard(c.cyls, c.sides, c.spt, raw);
        r.win.texts[id::FloppySpt] = std::to_string(c.spt);
        r.win.texts[id::FloppyCyl] = std::to_string(c.cyls);
        r.win.texts[id::FloppySides] = std::to_string(c.sides);
        r.win.progressSetStep(1);  // as the main window's start leaves the bar
        const std::string path = dir.file("disk" + std::to_string(c.spt) + ".ST");
        r.host.fileAnswers.push_back(path);
        floppyToImage(r.app);

        EXPECT_EQ(readFile(path), raw);
        EXPECT_EQ(r.win.history(id::Info4),
                  (std::vector<std::string>{"Reading from floppy... Right click to abort ", c.end}));
        // Info1 is written once, with a single space, when no sector fails.
        EXPECT_EQ(r.win.history(id::Info1), std::vector<std::string>{" "});
        EXPECT_EQ(r.st.geometry, (Geometry{c.spt, c.cyls, c.sides}));
        EXPECT_EQ(r.app.floppy.rate, c.rate);
        EXPECT_EQ(r.drive.rate(), c.rate);
        EXPECT_EQ(r.st.imageKind, KindRaw);
        EXPECT_EQ(r.win.progressLow, 0);
        // The bar's high end and its steps both equal the track count, one step per track: 160 for
        // 80 cylinders and 2 sides.
        EXPECT_EQ(r.win.progressHigh, c.cyls * c.sides);
        EXPECT_EQ(r.win.progressSteps, c.cyls * c.sides);
        EXPECT_EQ(r.win.progressPosition, c.cyls * c.sides);
        // One read and one seek command per track, one drive open.
        EXPECT_EQ(r.drive.counters().reads, c.cyls * c.sides);
        EXPECT_EQ(r.drive.counters().seekCommands, c.cyls * c.sides);
        EXPECT_EQ(r.drive.counters().opens, 1);
        EXPECT_EQ(r.drive.counters().closes, 1);
        // Each track polls once for a right click.
        EXPECT_EQ(r.pump.polls, c.cyls * c.sides);
        EXPECT_EQ(r.win.bitmapHistory, (std::vector<std::pair<int, int>>{
                                           {id::FloppyToImage, bmp::FloppyToImagePressed},
                                           {id::FloppyToImage, bmp::FloppyToImage}}));
        EXPECT_EQ(r.win.repaints, 1);
        EXPECT_FALSE(r.st.busy);
        EXPECT_EQ(r.win.cursor, Cursor::Arrow);
        // The seek cache ends at kSeekCacheNone after a read, whatever it held;
        // SaveDialogAndReadRecord starts it at 1 to show this.
        EXPECT_EQ(r.app.floppy.seekCache, kSeekCacheNone);
        // With the log box unticked, no .log is made beside the image.
        EXPECT_FALSE(fileExists(dir.file("disk" + std::to_string(c.spt) + ".log")));
    }
}

TEST_F(FloppyToImage, SaveDialogAndReadRecord) {
    disk(9, 2, 2);
    // Both values are set before the run. The test can then tell that the gap byte survives into
    // the last read record while the seek cache is reset.
    rig.app.floppy.seekCache = 1;
    rig.app.floppy.rw.gap = 20;
    run(dir.file("a.st"));
    // Exactly one dialog is shown, and it is a save dialog.
    ASSERT_EQ(rig.host.fileDialogs.size(), 1u);
    EXPECT_EQ(rig.host.fileDialogKinds[0], "save");
    const FileDialogRequest& dlg = rig.host.fileDialogs[0];
    ASSERT_EQ(dlg.filters.size(), 4u);
    const std::pair<const char*, const char*> filters[] = {{"ST img. files (*.ST)", "*.ST"},
                                                           {"MSA img. files (*.MSA)", "*.MSA"},
                                                           {"DSK img. files (*.DSK)", "*.DSK"},
                                                           {"All Files (*.*)", "*.*"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dlg.filters[i].label, filters[i].first);
        EXPECT_EQ(dlg.filters[i].patterns, filters[i].second);
    }
    EXPECT_EQ(dlg.defaultExtension, "ST");
    EXPECT_EQ(dlg.initialName, "");
    EXPECT_EQ(dlg.flags, 0x81006u);
    // The last read: cylinder 1, head 1, sectors 1 to 9 (eot 10); flags,
    // gap and data length as they were.
    const auto rw = rig.app.floppy.rw.bytes();
    EXPECT_EQ(Bytes(rw.begin(), rw.end()), (Bytes{0x40, 1, 1, 1, 1, 2, 10, 20, 0xFF}));
    EXPECT_EQ(rig.app.floppy.seekCache, kSeekCacheNone);
}

TEST_F(FloppyToImage, KindFollowsTheName) {
    const Bytes raw = disk(9, 2, 2);
    // The MSA header for 9 sectors, 2 sides and cylinders 0 to 1. Each track follows as a record:
    // a two-byte big-endian length (0x12, 0x00 is 4608 = 9*512) and then the raw track, because
    // random data does not shrink.
    Bytes msaRaw = {0x0E, 0x0F, 0, 9, 0, 1, 0, 0, 0, 1};
    for (int t = 0; t < 4; ++t) {
        msaRaw.insert(msaRaw.end(), {0x12, 0x00});
        msaRaw.insert(msaRaw.end(), raw.begin() + t * 4608, raw.begin() + (t + 1) * 4608);
    }
    const struct {
        const char* answer;
        const char* file;  // what is written
        ImageKind before, after;
        bool msa;
    } cases[] = {
        {"plain", "plain.ST", KindMsa, KindRaw, false},  // the default extension
        {"sub.d/plain", "sub.d/plain.ST", KindMsa, KindRaw, false},
        {"x.dsk", "x.dsk", KindMsa, KindRaw, false},
        {"x.ST", "x.ST", KindMsa, KindRaw, false},
        {"y.msa", "y.msa", KindRaw, KindMsa, true},
        {"z.img", "z.img", KindMsa, KindMsa, true},   // the last kind stays
        {"w.img", "w.img", KindNone, KindNone, false},  // no kind yet: sector dump
    };
    // The folder name sub.d has a dot, yet "sub.d/plain" still gets .ST. Only a dot in the file's
    // own name counts as an extension.
    std::filesystem::create_directory(dir.file("sub.d"));
    // All cases share one rig and folder. imageKind is set before each run, so the outcome depends
    // only on the name and the kind before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        rig.st.imageKind = c.before;
        run(dir.file(c.answer));
        EXPECT_EQ(rig.st.imageKind, c.after);
        EXPECT_EQ(readFile(dir.file(c.file)), c.msa ? msaRaw : raw);
        // 9 sectors * 2 cylinders * 2 sides = 36.
        EXPECT_EQ(info(4), "36 sectors saved to img. file");
    }
    // The answer "plain" is written only as plain.ST, never under the bare name.
    EXPECT_FALSE(fileExists(dir.file("plain")));
}

TEST_F(FloppyToImage, MsaCompressedOrNot) {
    // Two cylinders, two sides: tracks of zeros, 0xE5, random bytes, zeros.
    Bytes raw(4 * 4608, 0);
    // Track 1, cylinder 0 side 1, is all 0xE5; track 2 is random noise; tracks 0 and 3 stay zero.
    std::fill(raw.begin() + 4608, raw.begin() + 2 * 4608, 0xE5);
    const Bytes noise = randomBytes(4608, 7);
    std::copy(noise.begin(), noise.end(), raw.begin() + 2 * 4608);
    rig.drive.loadStandard(2, 2, 9, raw);
    geometry(9, 2, 2);
    const Bytes header = {0x0E, 0x0F, 0, 9, 0, 1, 0, 0, 0, 1};

    Bytes packed = header;
    // A 4-byte record: the marker 0xE5, the fill byte 0x00 and the count 0x1200 (4608), covering a
    // whole track of zeros. The next record fills with 0xE5 in the same way.
    packed.insert(packed.end(), {0x00, 0x04, 0xE5, 0x00, 0x12, 0x00});
    packed.insert(packed.end(), {0x00, 0x04, 0xE5, 0xE5, 0x12, 0x00});
    packed.insert(packed.end(), {0x12, 0x00});  // random bytes do not shrink: stored raw
    packed.insert(packed.end(), noise.begin(), noise.end());
    packed.insert(packed.end(), {0x00, 0x04, 0xE5, 0x00, 0x12, 0x00});

    Bytes plain = header;
    for (int t = 0; t < 4; ++t) {
        plain.insert(plain.end(), {0x12, 0x00});
        plain.insert(plain.end(), raw.begin() + t * 4608, raw.begin() + (t + 1) * 4608);
    }

    // The same disk is saved twice. Only the check box decides compression, and both .MSA and .msa
    // give MSA.
    rig.win.checks[id::CompressMsa] = true;
    run(dir.file("packed.MSA"));
    EXPECT_EQ(readFile(dir.file("packed.MSA")), packed);
    rig.win.checks[id::CompressMsa] = false;
    run(dir.file("plain.msa"));
    EXPECT_EQ(readFile(dir.file("plain.msa")), plain);
    // The history's last entry is the second run's count.
    EXPECT_EQ(rig.win.history(id::Info4).back(), "36 sectors saved to img. file");
}

TEST_F(FloppyToImage, UncompressedMsaOfAFullDisk) {
    const Bytes raw = disk(9, 80, 2);
    run(dir.file("full.msa"));
    const Bytes file = readFile(dir.file("full.msa"));
    // 10 header bytes plus 160 tracks (80 cylinders * 2 sides), each 2 length bytes and 4608 data
    // bytes: 737610 bytes.
    ASSERT_EQ(file.size(), 10u + 160u * (2 + 4608));
    for (int t = 0; t < 160; ++t) {
        // Track t starts at 10 + t*4610; track 1 starts at byte 4620.
        const std::size_t at = 10 + static_cast<std::size_t>(t) * 4610;
        ASSERT_EQ(file[at], 0x12);
        ASSERT_EQ(file[at + 1], 0x00);
        ASSERT_TRUE(std::equal(raw.begin() + t * 4608, raw.begin() + (t + 1) * 4608, file.begin() + at + 2));
    }
    EXPECT_EQ(info(4), "1440 sectors saved to img. file");
}

TEST_F(FloppyToImage, BadSectorsInTheInfoLineAndTheLog) {
    // Unreadable sectors of a 10-sector, 80-cylinder, 2-sided disk.
    const struct {
        int c, h, s;
        std::uint32_t error;  // 0: a CRC fault of the virtual drive
        const char* line;
        int ls;
    } cases[] = {
        {5, 1, 3, 0, "Tr  5 Side 1 Sec  3 CRC error.", 112},
        {12, 0, 10, 31, "Tr 12 Side 0 Sec 10 read error.", 249},
        {79, 1, 10, 27, "Tr 79 Side 1 Sec 10 RNF error.", 1599},
        {0, 0, 1, 0x0417, "Tr  0 Side 0 Sec  1 CRC error.", 0},  // only the low 8 bits count
        {40, 0, 2, 0x1B, "Tr 40 Side 0 Sec  2 RNF error.", 801},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Rig r;
        // Every case uses seed 3, so raw is the same disk each time.
        const Bytes raw = randomBytes(10 * 80 * 2 * 512, 3);
        r.drive.loadStandard(80, 2, 10, raw);
        r.win.texts[id::FloppySpt] = "10";
        r.win.texts[id::FloppyCyl] = "80";
        r.win.texts[id::FloppySides] = "2";
        r.win.checks[id::LogBox] = true;
        // The spy sits between the App and the drive. failSector makes its ReadData call for that
        // one sector fail with the given code. Error 0 instead puts a CRC fault inside the virtual
        // drive.
        test::InterceptPort spy(r.drive);
        if (c.error == 0)
            r.drive.faults().crc.emplace_back(c.c, c.h, c.s);
        else
            spy.failSector(ioctl::ReadData, c.c, c.h, c.s, c.error);
        App app{r.st, r.win, r.host, spy, r.pump};
        r.host.fileAnswers.push_back(dir.file("bad.st"));
        // The log of the case before is replaced with the user's consent.
        const bool logThere = fileExists(dir.file("bad.log"));
        if (logThere) r.host.boxAnswers.push_back(BoxAnswer::Yes);
        floppyToImage(app);
        EXPECT_EQ(r.host.boxes.size(), logThere ? 1u : 0u);

        EXPECT_EQ(r.win.texts[id::Info1], c.line);
        EXPECT_EQ(r.win.texts[id::Info4], "1600 sectors saved to img. file");
        // The log holds a heading, a blank line, one line per bad sector with its Ls, and a blank
        // line.
        EXPECT_EQ(slurp(dir.file("bad.log")),
                  std::string("Bad sectors:\n\n") + c.line + " Ls: " + std::to_string(c.ls) + "\n\n");
        // Every slot is written; the bad one holds what the buffer held.
        const Bytes image = readFile(dir.file("bad.st"));
        ASSERT_EQ(image.size(), raw.size());
        for (int cyl = 0; cyl < 80; ++cyl)
            for (int hd = 0; hd < 2; ++hd)
                for (int s = 1; s <= 10; ++s)
                    if (cyl != c.c || hd != c.h || s != c.s) {
                        ASSERT_EQ(slot(image, 10, 2, cyl, hd, s), slot(raw, 10, 2, cyl, hd, s));
                    }
        if (c.error != 0) {
            // A failed call leaves the buffer alone: the last good sector, or
            // zeros before the first.
            const Bytes expected = c.ls == 0 ? Bytes(512, 0) : Bytes(raw.begin() + (c.ls - 1) * 512, raw.begin() + c.ls * 512);
            EXPECT_EQ(slot(image, 10, 2, c.c, c.h, c.s), expected);
        }
    }
}

// The log is not chosen in the Save dialog: an existing file of its name
// (as Windows compares names) is replaced only after a Yes (No is the
// default), and No reads and writes nothing. An image named X.log would be
// its own log: refused.
TEST_F(FloppyToImage, AsksBeforeReplacingALogAndRefusesALogThatIsTheImage) {
    const Bytes raw = disk(9, 2, 2);
    rig.win.checks[id::LogBox] = true;
    // DISK.LOG differs only in case from Disk.log, the log name of Disk.st.
    writeFile(dir.file("DISK.LOG"), Bytes(7, 'x'));
    for (const BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
        SCOPED_TRACE(answer == BoxAnswer::Yes ? "yes" : "no");
        rig.host.boxes.clear();
        // Counters and bitmap history are reset so that each pass is checked on its own.
        rig.drive.resetCounters();
        rig.win.bitmapHistory.clear();
        if (answer == BoxAnswer::Yes) rig.host.boxAnswers.push_back(answer);
        run(dir.file("Disk.st"));
        ASSERT_EQ(rig.host.boxes.size(), 1u);
        const test::ShownBox& box = rig.host.boxes[0];
        // The box names the file as it is stored, DISK.LOG, not as derived from the image name.
        EXPECT_EQ(box.text, dir.file("DISK.LOG") + " already exists.\nReplace it with the bad-sector log?");
        EXPECT_EQ(box.title, "Floppy to image");
        EXPECT_EQ(box.icon, BoxIcon::Warning);
        EXPECT_EQ(box.buttons, BoxButtons::YesNoDefaultNo);
        EXPECT_EQ(rig.win.bitmapHistory, (std::vector<std::pair<int, int>>{{id::FloppyToImage, bmp::FloppyToImagePressed},
                                                                          {id::FloppyToImage, bmp::FloppyToImage}}));
        EXPECT_FALSE(rig.st.busy);
        if (answer == BoxAnswer::No) {
            EXPECT_EQ(info(1), "Not imaged: the log is kept.");
            EXPECT_EQ(rig.drive.counters().reads, 0);
            EXPECT_FALSE(fileExists(dir.file("Disk.st")));
            EXPECT_EQ(slurp(dir.file("DISK.LOG")), "xxxxxxx");
        } else {
            EXPECT_EQ(info(4), "36 sectors saved to img. file");
            EXPECT_EQ(readFile(dir.file("Disk.st")), raw);
            EXPECT_EQ(slurp(dir.file("DISK.LOG")), "Bad sectors:\n\n\n");
        }
    }
    // Only Disk.st and DISK.LOG remain, so the Yes pass rewrote the existing log rather than
    // adding a Disk.log beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

    // The log of X.log would be X.log itself, and Y.LOG's would be Y.log, the same file when case
    // is ignored.
    for (const char* name : {"X.log", "Y.LOG"}) {
        rig.host.boxes.clear();
        rig.drive.resetCounters();
        // Info4 is cleared first, so the check below shows the refused run wrote nothing there.
        rig.win.texts[id::Info4] = "";
        run(dir.file(name));
        ASSERT_EQ(rig.host.boxes.size(), 1u) << name;
        EXPECT_EQ(rig.host.boxes[0].text, "The bad-sector log of " + dir.file(name) +
                                              " would be the image file itself.\n"
                                              "Give the image another name, or untick Log file.");
        EXPECT_EQ(rig.host.boxes[0].title, "Floppy to image");
        EXPECT_EQ(rig.host.boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(rig.host.boxes[0].buttons, BoxButtons::Ok);
        EXPECT_EQ(rig.drive.counters().reads, 0);
        EXPECT_FALSE(fileExists(dir.file(name)));
        EXPECT_EQ(info(4), "");
        EXPECT_EQ(rig.win.bitmaps[id::FloppyToImage], bmp::FloppyToImage);
    }
}

TEST_F(FloppyToImage, LogOfAGoodDiskAndLaterGoodSectorsKeepTheLine) {
    disk(9, 3, 2);
    rig.win.checks[id::LogBox] = true;
    // Only the last extension is replaced: good.disk.st logs to good.disk.log. A clean disk still
    // gets the heading and blank lines.
    run(dir.file("good.disk.st"));
    EXPECT_EQ(slurp(dir.file("good.disk.log")), "Bad sectors:\n\n\n");

    rig.drive.faults().crc = {{0, 1, 4}, {2, 0, 9}};
    rig.win.checks[id::LogBox] = false;
    run(dir.file("two.st"));
    // The history spans both runs. Each run writes " " once, then the second run writes one line
    // per bad sector. Later good sectors write nothing, so the last error stays shown.
    EXPECT_EQ(rig.win.history(id::Info1),
              (std::vector<std::string>{" ", " ", "Tr  0 Side 1 Sec  4 CRC error.", "Tr  2 Side 0 Sec  9 CRC error."}));
    EXPECT_FALSE(fileExists(dir.file("two.log")));
}

TEST_F(FloppyToImage, RetriesReadAFailingSectorOneTimeMore) {
    const struct {
        const char* field;
        int reads;
    } cases[] = {{"0", 1}, {"3", 4}, {"127", 128}, {"-1", 1}, {"200", 1}, {"", 1}, {"x", 1}, {"258", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Rig r;
        r.drive.loadStandard(2, 2, 9, randomBytes(2 * 2 * 9 * 512, 5));
        // This CRC fault is lasting, so every retry fails.
        r.drive.faults().crc.emplace_back(1, 0, 6);
        r.win.texts[id::FloppySpt] = "9";
        r.win.texts[id::FloppyCyl] = "2";
        r.win.texts[id::FloppySides] = "2";
        r.win.texts[id::Retries] = c.field;
        test::InterceptPort spy(r.drive);
        App app{r.st, r.win, r.host, spy, r.pump};
        r.host.fileAnswers.push_back(dir.file("retry.st"));
        floppyToImage(app);
        EXPECT_EQ(spy.count(ioctl::ReadData, 1, 0, 6), c.reads);
        EXPECT_EQ(spy.count(ioctl::ReadData, 1, 0, 5), 1);
        // A read of each of the 4 tracks; the failed one's sectors then one
        // by one.
        EXPECT_EQ(r.drive.counters().reads, 4 + 8 + c.reads);
        EXPECT_EQ(r.win.texts[id::Info1], "Tr  1 Side 0 Sec  6 CRC error.");
    }
}

TEST_F(FloppyToImage, AFlakySectorIsReadWithEnoughRetries) {
    const struct {
        const char* retries;
        int failures;
        bool good;
    // The track read that fails at the sector is one of its failing reads
    // too: 1 + retries reads of the sector then follow.
    } cases[] = {{"2", 2, true}, {"1", 2, true}, {"1", 3, false}, {"5", 5, true}, {"0", 1, true}, {"0", 2, false}};
    // With retries "1" and 2 failures, the track read fails once and the first sector read fails,
    // then the second sector read succeeds. A third failure would need a third sector read, which
    // one retry does not give.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retries);
        Rig r;
        const Bytes raw = randomBytes(3 * 2 * 9 * 512, 9);
        r.drive.loadStandard(3, 2, 9, raw);
        // The sector fails this many reads and then reads correctly.
        r.drive.faults().flaky[{2, 1, 7}] = c.failures;
        r.win.texts[id::FloppySpt] = "9";
        r.win.texts[id::FloppyCyl] = "3";
        r.win.texts[id::FloppySides] = "2";
        r.win.texts[id::Retries] = c.retries;
        r.win.checks[id::LogBox] = true;
        r.host.fileAnswers.push_back(dir.file("flaky.st"));
        // The log of the case before is replaced with the user's consent.
        if (fileExists(dir.file("flaky.log"))) r.host.boxAnswers.push_back(BoxAnswer::Yes);
        floppyToImage(r.app);
        if (c.good) {
            EXPECT_EQ(readFile(dir.file("flaky.st")), raw);
            EXPECT_EQ(r.win.texts[id::Info1], " ");
            EXPECT_EQ(slurp(dir.file("flaky.log")), "Bad sectors:\n\n\n");
        } else {
            EXPECT_EQ(r.win.texts[id::Info1], "Tr  2 Side 1 Sec  7 CRC error.");
            // Ls 51 = (2*2+1)*9 + 6.
            EXPECT_EQ(slurp(dir.file("flaky.log")), "Bad sectors:\n\nTr  2 Side 1 Sec  7 CRC error. Ls: 51\n\n");
        }
    }
}

// No disk, at the first read or later: " No floppy." and nothing saved; an
// image of that name stays as it was, and none is created where there was
// none. The log is written whatever the end.
TEST_F(FloppyToImage, NoDiskEndsAtOnceKeepingAnImageOfThatName) {
    // One rig serves all cases: 4 cylinders, 2 sides, 9 sectors.
    disk(9, 4, 2);
    const Bytes old = randomBytes(3000, 41);
    const struct {
        const char* name;
        bool compress;
        int failC, failH, failS;  // -1: no disk at all
        bool existing;            // a file of that name is there before
    } cases[] = {
        {"none.st", false, -1, 0, 0, false},
        {"none.msa", false, -1, 0, 0, true},
        // The read of track 5 (cylinder 2, side 1) finds no disk.
        {"mid.st", false, 2, 1, 5, true},
        {"mid.msa", false, 2, 1, 5, false},
        {"midc.msa", true, 2, 1, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existing) writeFile(dir.file(c.name), old);
        // The rig is shared, so the no-disk fault is set, or cleared, explicitly for each case.
        rig.drive.faults().noDisk = c.failC < 0;
        rig.win.checks[id::CompressMsa] = c.compress;
        rig.win.checks[id::LogBox] = true;
        test::InterceptPort spy(rig.drive);
        // The mid cases fail track 5 at cylinder 2, side 1, sector 5, counting cylinder*2+side
        // from 0.
        spy.failSector(ioctl::ReadData, c.failC, c.failH, c.failS, 88);
        App app{rig.st, rig.win, rig.host, spy, rig.pump};
        // The text history is cleared so that each case sees only its own Info1 writes.
        rig.win.textHistory.clear();
        // none.msa and mid.msa have the logs of none.st and mid.st.
        if (fileExists(derivedPath(dir.file(c.name), ".log"))) rig.host.boxAnswers.push_back(BoxAnswer::Yes);
        run(app, dir.file(c.name));
        EXPECT_EQ(info(1), " No floppy.");
        EXPECT_EQ(info(4), "0 sectors saved to img. file");
        EXPECT_EQ(rig.win.history(id::Info1), (std::vector<std::string>{" ", " No floppy."}));
        // The file exists afterwards only if it existed before. A partial image never replaces it,
        // nor appears fresh.
        EXPECT_EQ(fileExists(dir.file(c.name)), c.existing);
        if (c.existing) {
            EXPECT_EQ(readFile(dir.file(c.name)), old);
        }
        // The expected log name keeps the part before the first dot, so none.msa shares none.log
        // with none.st.
        EXPECT_EQ(slurp(dir.file(std::string(c.name).substr(0, std::string(c.name).find('.')) + ".log")),
                  "Bad sectors:\n\n\n");
        // No temporary file of the save is left in the folder.
        EXPECT_EQ(temporaryFilesIn(dir.path()), std::vector<std::string>{});
        EXPECT_FALSE(rig.st.busy);
        EXPECT_EQ(rig.win.bitmaps[id::FloppyToImage], bmp::FloppyToImage);
        // The seek cache is reset even when the run ends early.
        EXPECT_EQ(app.floppy.seekCache, kSeekCacheNone);
    }
}

TEST_F(FloppyToImage, NoUsableDriveCreatesNoFile) {
    disk(9, 2, 2);
    rig.drive.setDriverVersion(0);  // the driver is missing: no device opens
    run(dir.file("nodrive.st"));
    EXPECT_EQ(info(1), " No floppy.");
    EXPECT_EQ(info(4), "0 sectors saved to img. file");
    // Even with no device, no empty image file is created.
    EXPECT_FALSE(fileExists(dir.file("nodrive.st")));
    EXPECT_FALSE(rig.st.busy);
    EXPECT_EQ(rig.win.bitmaps[id::FloppyToImage], bmp::FloppyToImage);
}

TEST_F(FloppyToImage, GeometriesItCannotHandleAreRefusedBeforeTheDialog) {
    const struct {
        const char *spt, *cyls, *sides, *line;
    } cases[] = {
        {"0", "80", "2", "Click on floppy A icon or enter sane CHS params."},
        {"", "80", "2", "Click on floppy A icon or enter sane CHS params."},
        {"abc", "80", "2", "Click on floppy A icon or enter sane CHS params."},
        {"0", "0", "0", "Click on floppy A icon or enter sane CHS params."},
        {"23", "80", "2", "Sectors/track must be 1 to 22."},
        {"-9", "80", "2", "Sectors/track must be 1 to 22."},
        {"9", "80", "3", "Sides must be 1 or 2."},
        {"9", "80", "0", "Sides must be 1 or 2."},
        {"9", "87", "2", "Cylinders must be 1 to 86."},
        {"9", "0", "2", "Cylinders must be 1 to 86."},
        {"9", "-1", "2", "Cylinders must be 1 to 86."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.spt) + "/" + c.cyls + "/" + c.sides);
        Rig r;
        r.win.texts[id::FloppySpt] = c.spt;
        r.win.texts[id::FloppyCyl] = c.cyls;
        r.win.texts[id::FloppySides] = c.sides;
        r.host.fileAnswers.push_back(dir.file("never.st"));
        floppyToImage(r.app);
        // Exactly one text write happens, and no dialog, bitmap change or drive open precedes it.
        EXPECT_EQ(r.win.textHistory, (std::vector<std::pair<int, std::string>>{{id::Info1, c.line}}));
        EXPECT_TRUE(r.host.fileDialogs.empty());
        EXPECT_TRUE(r.win.bitmapHistory.empty());
        EXPECT_EQ(r.drive.counters().opens, 0);
        EXPECT_FALSE(r.st.busy);
    }
    EXPECT_FALSE(fileExists(dir.file("never.st")));
}

TEST_F(FloppyToImage, CancelRestoresTheButtonAndNothingElse) {
    disk(9, 2, 2);
    rig.app.floppy.seekCache = 3;
    run(std::nullopt);
    EXPECT_EQ(rig.win.bitmapHistory, (std::vector<std::pair<int, int>>{{id::FloppyToImage, bmp::FloppyToImagePressed},
                                                                       {id::FloppyToImage, bmp::FloppyToImage}}));
    EXPECT_TRUE(rig.win.textHistory.empty());
    EXPECT_EQ(rig.win.repaints, 0);
    EXPECT_EQ(rig.drive.counters().opens, 0);
    // The seek cache keeps its 3, unlike a run that reads the floppy.
    EXPECT_EQ(rig.app.floppy.seekCache, 3);
    EXPECT_FALSE(rig.st.busy);
    // Cancelling creates nothing in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(FloppyToImage, RightClickStopsAfterTheCurrentTrack) {
    const Bytes raw = disk(9, 80, 2);
    const struct {
        const char* name;
        bool compress;
        int polls;  // quiet polls before the right click
    } cases[] = {{"abort.st", false, 0}, {"abort2.st", false, 6}, {"abort.msa", true, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.pump.polls = 0;
        // The click comes after c.polls quiet polls. The track being read when it is seen is still
        // finished, so polls+1 tracks are saved while the bar moves c.polls steps.
        rig.pump.rightClickAfterPolls(c.polls);
        rig.win.checks[id::CompressMsa] = c.compress;
        // The step count is cleared so that it counts this run's steps only.
        rig.win.progressSteps = 0;
        run(dir.file(c.name));
        const int tracks = c.polls + 1;
        EXPECT_EQ(info(4), std::to_string(tracks * 9) + " sectors saved to img. file");
        EXPECT_EQ(rig.win.progressSteps, c.polls);
        const Bytes file = readFile(dir.file(c.name));
        if (!c.compress) {
            // With 6 quiet polls, 7 tracks are kept: the first 7*4608 = 32256 raw bytes.
            EXPECT_EQ(file, Bytes(raw.begin(), raw.begin() + tracks * 4608));
        } else {
            // Every counted track is in the file (random data: stored raw).
            ASSERT_EQ(file.size(), 10u + tracks * 4610u);
            EXPECT_TRUE(std::equal(raw.begin() + (tracks - 1) * 4608, raw.begin() + tracks * 4608,
                                   file.begin() + 10 + (tracks - 1) * 4610 + 2));
        }
        EXPECT_EQ(temporaryFilesIn(dir.path()), std::vector<std::string>{});
        EXPECT_FALSE(rig.st.busy);
        EXPECT_EQ(rig.win.bitmaps[id::FloppyToImage], bmp::FloppyToImage);
        EXPECT_EQ(rig.win.cursor, Cursor::Arrow);
        // Clearing the pump's hook keeps this case's click from firing during the next one.
        rig.pump.onEmpty = nullptr;
    }
}

TEST_F(FloppyToImage, MessagesDuringTheRunAreDispatchedUntranslated) {
    disk(9, 2, 2);
    PendingMessage m;
    m.opaque = 42;
    // The message waits in the fake pump's queue. The pump must dispatch it during the run, with
    // false for an untranslated message.
    rig.pump.queue.push_back(m);
    run(dir.file("msgs.st"));
    EXPECT_EQ(rig.pump.dispatched, (std::vector<std::pair<std::uintptr_t, bool>>{{42, false}}));
    EXPECT_EQ(info(4), "36 sectors saved to img. file");
}

TEST_F(FloppyToImage, VandSideBWithHeadZeroIds) {
    const struct {
        std::uint8_t system;
        int layout;
        bool readable;
    } cases[] = {{Vand, 3, true}, {Vand, 5, true}, {Vand, 2, false}, {Vand, 4, false}, {AtariSt, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        Rig r;
        const Bytes raw = randomBytes(2 * 2 * 10 * 512, 11);
        r.drive.loadStandard(2, 2, 10, raw);
        for (int cyl = 0; cyl < 2; ++cyl)
            for (auto& sec : r.drive.track(cyl, 1).sectors) sec.id.head = 0;
        r.st.diskSystem = c.system;
        r.st.vandLayout = c.layout;
        r.win.texts[id::FloppySpt] = "10";
        r.win.texts[id::FloppyCyl] = "2";
        r.win.texts[id::FloppySides] = "2";
        r.host.fileAnswers.push_back(dir.file("vand.dsk"));
        floppyToImage(r.app);
        if (c.readable) {
            EXPECT_EQ(readFile(dir.file("vand.dsk")), raw);
            EXPECT_EQ(r.win.texts[id::Info1], " ");
            // The read record uses ID head 0 while the physical head is 1.
            EXPECT_EQ(r.app.floppy.rw.head, 0);
            EXPECT_EQ(r.app.floppy.rw.phead, 1);
        } else {
            // When side 1 cannot be read, the line left is the last failure: cylinder 1, side 1,
            // sector 10.
            EXPECT_EQ(r.win.texts[id::Info1], "Tr  1 Side 1 Sec 10 RNF error.");
        }
    }
}

TEST_F(FloppyToImage, FilesThatCannotBeCreatedStopWithAMessage) {
    disk(9, 2, 2);
    run(dir.file("missing-folder/x.st"));
    EXPECT_EQ(info(1), "Cannot create the image file.");
    EXPECT_FALSE(rig.st.busy);
    EXPECT_EQ(rig.win.bitmaps[id::FloppyToImage], bmp::FloppyToImage);
    EXPECT_EQ(rig.win.history(id::Info4), std::vector<std::string>{});
    EXPECT_EQ(rig.drive.counters().reads, 0);
    // The drive is closed once even though nothing was read, because image creation failed before
    // any read.
    EXPECT_EQ(rig.drive.counters().closes, 1);

    // A folder under the log's name keeps the log file from being created.
    std::filesystem::create_directory(dir.file("y.log"));  // the log's name is taken
    rig.win.checks[id::LogBox] = true;
    run(dir.file("y.st"));
    EXPECT_EQ(info(1), "Cannot create the log file.");
    // When the log cannot be made, the image is not created either, and the floppy is never read.
    EXPECT_FALSE(fileExists(dir.file("y.st")));
    EXPECT_EQ(temporaryFilesIn(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(rig.drive.counters().reads, 0);
    EXPECT_FALSE(rig.st.busy);
    EXPECT_EQ(rig.win.bitmaps[id::FloppyToImage], bmp::FloppyToImage);
}

// A disk that fills up: the command runs in a child process whose files may
// not grow past a limit (writes beyond it fail). Nothing is saved, an image
// of that name stays as it was and none is created where there was none. A
// name that is a device (/dev/full, which keeps nothing) is refused before
// the floppy is read.
TEST_F(FloppyToImage, AFullDiskSavesNothingAndKeepsAnImageOfThatName) {
    // 9 sectors, 80 cylinders, 2 sides; every third track zeros, so that
    // compressed records differ in length.
    Bytes raw = randomBytes(9 * 80 * 2 * 512, 21);
    for (std::size_t t = 0; t < 160; t += 3) std::fill_n(raw.begin() + t * 4608, 4608, 0);
    rig.drive.loadStandard(80, 2, 9, raw);
    geometry(9, 80, 2);
    const Bytes old = randomBytes(3333, 43);
    // The child reports Info1, Info4 and busy or idle, joined by newlines.
    const std::string full = "Cannot write the image file.\n0 sectors saved to img. file\nidle";
    const std::string device = "Cannot create the image file.\n\nidle";
    const struct {
        const char* name;
        bool compress;
        rlim_t limit;  // 0: the name is /dev/full
        bool existing;  // a file of that name is there before
        const std::string& told;
    } cases[] = {
        {"full.st", false, 100 * 1024, true, full},
        {"odd.st", false, 100 * 1024 + 300, false, full},
        {"first.st", false, 4000, true, full},
        {"full.msa", false, 100 * 1024, false, full},
        {"packed.msa", true, 30000, true, full},
        {"devfull.st", false, 0, false, device},
        {"devfull.msa", true, 0, false, device},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // A link to /dev/full makes the image name a device.
        if (c.limit == 0) std::filesystem::create_symlink("/dev/full", path);
        if (c.existing) writeFile(path, old);
        rig.win.checks[id::CompressMsa] = c.compress;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // RLIMIT_FSIZE applies to a whole process, so the run happens in a child. This keeps the
        // limit off the test runner's own files.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending
            // the child.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small {};
            // The current limits are read first so the hard limit stays as it is. The /dev/full
            // cases keep even the soft limit unchanged.
            getrlimit(RLIMIT_FSIZE, &small);
            if (c.limit) small.rlim_cur = c.limit;
            // Exit codes 2 and 3 make the parent's exit-status assertion fail.
            if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(2);
            run(path);
            const std::string told = info(1) + "\n" + info(4) + "\n" + (rig.st.busy ? "busy" : "idle");
            // The child's rig is lost when it exits, so its result goes back through the pipe.
            if (write(fds[1], told.data(), told.size()) != static_cast<ssize_t>(told.size())) _exit(3);
            // _exit skips atexit handlers and stdio flushing, so the child does not run the
            // parent's gtest teardown.
            _exit(0);
        }
        close(fds[1]);
        std::string told;
        char buf[256];
        // The read loop ends at end of file. That needs the parent's own write end closed, as it
        // is above, and the child gone.
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) told.append(buf, static_cast<std::size_t>(n));
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        EXPECT_EQ(told, c.told);
        if (c.limit == 0) {
            // The link still points to /dev/full, so the save did not replace it with a regular
            // file.
            EXPECT_EQ(std::filesystem::read_symlink(path), "/dev/full");
        } else {
            EXPECT_EQ(fileExists(path), c.existing);
        }
        if (c.existing) {
            EXPECT_EQ(readFile(path), old);
        }
        // No temporary file survives a failed write either.
        EXPECT_EQ(temporaryFilesIn(dir.path()), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace df
