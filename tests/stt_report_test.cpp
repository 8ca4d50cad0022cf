// The STT report: its exact text, damaged tables and records shown as empty
// tracks, and the command's dialog and output file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/stt/stt_commands.h"
#include "images/stt.h"
#include "support/dialogs.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/stt_buttons.h"
#include "util/bytes.h"
#include "util/file.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ids;

// Two cylinders, two sides; records collected side 0 first.
Bytes smallImage() {
    // Tracks are added in table order, both cylinders of side 0 and then side 1, so the empty
    // third track lands at cylinder 0, side 1.
    SttImageWriter w;
    w.addTrack(ids(0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), {});
    // Size code 3 for the 0x42 sector shows as 66 x3 in the report; IDs made without a size show
    // as x2.
    std::vector<IdHeader> mixed = ids(1, 0, {0x42}, 3);
    // Two IDs both numbered 1; the report lists duplicates as they stand.
    for (const IdHeader& id : ids(1, 0, {1, 1})) mixed.push_back(id);
    w.addTrack(mixed, {});
    w.addTrack({}, {});
    w.addTrack(ids(1, 1, {255}, 6), {});
    return w.build(2, 2);
}

// Each ID is printed as its decimal sector number, "x" and its size code, followed by a comma and
// a space.
const std::string kNine = "Cyl: 0 Side: 0 Sectors: 9 #s: 1 x2, 2 x2, 3 x2, 4 x2, 5 x2, 6 x2, 7 x2, 8 x2, 9 x2, \n";

// Only tracks with at least one sector count as used: 3 of the 4 here.
const std::string kSmallReport =
    "STT image file param's:\n\n"
    "Cylinders: 2\n"
    "Sides: 2\n\n" +
    kNine +
    "Cyl: 0 Side: 1 Sectors: 0\n"
    "Cyl: 1 Side: 0 Sectors: 3 #s: 66 x3, 1 x2, 1 x2, \n"
    "Cyl: 1 Side: 1 Sectors: 1 #s: 255 x6, \n"
    "\nUsed tracks total: 3\n\n";

TEST(SttReportText, SmallImageByteExact) { EXPECT_EQ(sttReportText(smallImage()), kSmallReport); }

TEST(SttReportText, StandardDoubleSidedDisk) {
    SttImageWriter w;
    // Adding side by side matches the table index side x cylinders + cylinder, while the report
    // lists cylinder by cylinder.
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 80; ++c) w.addTrack(ids(c, s, {1, 2, 3, 4, 5, 6, 7, 8, 9}), {});
    const std::string r = sttReportText(w.build(80, 2));
    const std::string start = "STT image file param's:\n\nCylinders: 80\nSides: 2\n\n" + kNine;
    EXPECT_EQ(r.substr(0, start.size()), start);
    const std::string last =
        "\nCyl: 79 Side: 1 Sectors: 9 #s: 1 x2, 2 x2, 3 x2, 4 x2, 5 x2, 6 x2, 7 x2, 8 x2, 9 x2, \n"
        "\nUsed tracks total: 160\n\n";
    ASSERT_GE(r.size(), last.size());
    EXPECT_EQ(r.substr(r.size() - last.size()), last);
}

// Damage that the reader must not follow: the track is shown without sectors
// and not counted.
TEST(SttReportText, DamagedTracksAreEmpty) {
    const Bytes good = smallImage();
    // Table index of cylinder 1, side 0 is 0 x 2 + 1.
    const std::size_t entry = kSttHeaderSize + 6 * 1;
    const std::size_t rec = le24(good, entry);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::string c1s0, c1s1;
        int used;
    };
    const std::string c1s0Sound = "Cyl: 1 Side: 0 Sectors: 3 #s: 66 x3, 1 x2, 1 x2, \n";
    const std::string c1s0Empty = "Cyl: 1 Side: 0 Sectors: 0\n";
    const std::string c1s1Sound = "Cyl: 1 Side: 1 Sectors: 1 #s: 255 x6, \n";
    const std::string c1s1Empty = "Cyl: 1 Side: 1 Sectors: 0\n";
    // Each damage touches only cylinder 1, side 0, except the cut file, which spoils the last
    // record, cylinder 1, side 1. Byte 10 of a record holds its sector count. Raising it past the
    // record empties the track, while lowering it to 1 lists just the first ID and keeps the track
    // counted.
    const std::vector<Case> cases = {
        {"offset past the end", [&](Bytes& b) { setU8(b, entry + 2, 0x40); }, c1s0Empty, c1s1Sound, 2},
        {"length past the end", [&](Bytes& b) { setLe16(b, entry + 4, 0xFFFF); }, c1s0Empty, c1s1Sound, 2},
        {"zero length", [&](Bytes& b) { setLe16(b, entry + 4, 0); }, c1s0Empty, c1s1Sound, 2},
        {"count beyond the record", [&](Bytes& b) { setU8(b, rec + 10, 200); }, c1s0Empty, c1s1Sound, 2},
        {"file cut inside the last record", [&](Bytes& b) { b.resize(b.size() - 1); }, c1s0Sound, c1s1Empty, 2},
        {"count lowered stays sound", [&](Bytes& b) { setU8(b, rec + 10, 1); },
         "Cyl: 1 Side: 0 Sectors: 1 #s: 66 x3, \n", c1s1Sound, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        c.damage(b);
        const std::string expected = "STT image file param's:\n\nCylinders: 2\nSides: 2\n\n" + kNine +
                                     "Cyl: 0 Side: 1 Sectors: 0\n" + c.c1s0 + c.c1s1 +
                                     "\nUsed tracks total: " + std::to_string(c.used) + "\n\n";
        EXPECT_EQ(sttReportText(b), expected);
    }
}

// 255 cylinders x 4 sides need 1020 table entries; only the first 831 fit in
// the 5000 bytes the table is taken from. Every entry points at one record.
TEST(SttReportText, TableBeyondTheFirst5000BytesIsEmpty) {
    SttImageWriter w;
    w.addTrack(ids(0, 0, {7}), {});
    const Bytes one = w.build(1, 1);
    // The lone record: everything after the one-entry table.
    const Bytes record(one.begin() + kSttHeaderSize + 6, one.end());
    Bytes b(one.begin(), one.begin() + kSttHeaderSize);
    // Header words at bytes 10 and 12 give 255 cylinders and 4 sides.
    setLe16(b, 10, 255);
    setLe16(b, 12, 4);
    // Records start only after all 1020 entries, so every entry points past the 5000 bytes.
    const std::size_t at = kSttHeaderSize + 6 * 1020;
    for (int i = 0; i < 1020; ++i) {
        // Each entry is a 32-bit offset and a 16-bit length, 6 bytes in all.
        putLe32(b, static_cast<std::uint32_t>(at));
        putLe16(b, static_cast<unsigned>(record.size()));
    }
    b.insert(b.end(), record.begin(), record.end());

    const std::string r = sttReportText(b);
    // Index 830 (cylinder 65, side 3) is the last entry inside; 831 is not.
    EXPECT_NE(r.find("\nCyl: 65 Side: 3 Sectors: 1 #s: 7 x2, \nCyl: 66 Side: 0 Sectors: 1 #s: 7 x2, \n"),
              std::string::npos);
    // Index 575 (side 2 x 255 + cylinder 65) lies inside the limit.
    EXPECT_NE(r.find("\nCyl: 65 Side: 2 Sectors: 1 #s: 7 x2, \n"), std::string::npos);
    EXPECT_NE(r.find("\nCyl: 66 Side: 3 Sectors: 0\n"), std::string::npos);
    // Every entry from 831 on is empty, so the total counts exactly the 831 entries read.
    EXPECT_NE(r.find("\nCyl: 254 Side: 3 Sectors: 0\n\nUsed tracks total: 831\n\n"), std::string::npos);
}

TEST(SttReportText, ShortOrEmptyFiles) {
    // An empty file reads as 0 cylinders and 0 sides and lists no tracks.
    EXPECT_EQ(sttReportText({}), "STT image file param's:\n\nCylinders: 0\nSides: 0\n\n\nUsed tracks total: 0\n\n");
    // The magic is not checked; a header whose table is missing lists empty tracks.
    Bytes b = {'X', 'X', 'X', 'X', 1, 0, 0, 0, 1, 0, 1, 0, 2, 0};
    EXPECT_EQ(sttReportText(b),
              "STT image file param's:\n\nCylinders: 1\nSides: 2\n\n"
              "Cyl: 0 Side: 0 Sectors: 0\nCyl: 0 Side: 1 Sectors: 0\n\nUsed tracks total: 0\n\n");
}

TEST(SttReportCommand, WritesTextBesideTheFileOverwritingAnOldOne) {
    // The host fakes of Rig answer the file dialog and the message box from the queued answers.
    test::Rig rig;
    test::TempDir dir;
    const std::string stt = dir.file("X.STT");
    test::writeFile(stt, smallImage());
    // The old report is 10000 bytes, longer than the new text; the exact comparison below shows it
    // is replaced, not overwritten in part.
    test::writeFile(dir.file("X.txt"), Bytes(10000, 'z'));
    rig.host.fileAnswers.push_back(stt);
    rig.host.boxAnswers.push_back(BoxAnswer::Yes);

    sttReport(rig.app);

    const Bytes out = test::readFile(dir.file("X.txt"));
    EXPECT_EQ(std::string(out.begin(), out.end()), kSmallReport);
    ASSERT_EQ(rig.host.boxes.size(), 1u);
    EXPECT_EQ(rig.host.boxes[0].text, dir.file("X.txt") + " already exists.\nReplace it with the STT report?");
    ASSERT_EQ(rig.host.fileDialogKinds, std::vector<std::string>{"open"});
    test::expectFileDialog(rig.host.fileDialogs[0], "STT img. files (*.STT)", "*.STT", "STT", 0x81004u);
    // Not a long command: no busy flag, Info lines, cursor or bitmap.
    EXPECT_FALSE(rig.st.busy);
    EXPECT_TRUE(rig.win.textHistory.empty());
    EXPECT_TRUE(rig.win.bitmapHistory.empty());
    EXPECT_EQ(rig.win.cursor, Cursor::Arrow);
}

// An existing report is replaced only when the user says so (Yes/No box,
// No by default), found without regard to case and kept under its stored
// name; a report that would be the STT file itself is refused.
TEST(SttReportCommand, AsksBeforeReplacingAndNeverReplacesTheSttFile) {
    // The folder is shared by both passes: the No pass must leave GAME.TXT as zzzzz for the Yes
    // pass to replace.
    test::TempDir dir;
    test::writeFile(dir.file("Game.stt"), smallImage());
    test::writeFile(dir.file("GAME.TXT"), Bytes(5, 'z'));
    for (const BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
        test::Rig rig;
        rig.host.fileAnswers.push_back(dir.file("Game.stt"));
        // Only the Yes pass queues a box answer.
        if (answer == BoxAnswer::Yes) rig.host.boxAnswers.push_back(answer);
        sttReport(rig.app);
        ASSERT_EQ(rig.host.boxes.size(), 1u);
        const test::ShownBox& box = rig.host.boxes[0];
        EXPECT_EQ(box.text, dir.file("GAME.TXT") + " already exists.\nReplace it with the STT report?");
        EXPECT_EQ(box.title, "STT report");
        EXPECT_EQ(box.icon, BoxIcon::Warning);
        EXPECT_EQ(box.buttons, BoxButtons::YesNoDefaultNo);
        const Bytes out = test::readFile(dir.file("GAME.TXT"));
        EXPECT_EQ(std::string(out.begin(), out.end()), answer == BoxAnswer::Yes ? kSmallReport : "zzzzz");
        // Exactly the STT file and GAME.TXT remain, with no second report under another case.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
        EXPECT_TRUE(rig.win.textHistory.empty());
    }
    // STT files named with a text extension, each written into the shared folder before its pass.
    for (const char* name : {"X.txt", "Y.TXT"}) {
        test::Rig rig;
        test::writeFile(dir.file(name), smallImage());
        rig.host.fileAnswers.push_back(dir.file(name));
        sttReport(rig.app);
        ASSERT_EQ(rig.host.boxes.size(), 1u) << name;
        EXPECT_EQ(rig.host.boxes[0].text, "The report of " + dir.file(name) +
                                              " would replace the STT file itself.\n"
                                              "Give the STT file another extension, such as .STT.");
        EXPECT_EQ(rig.host.boxes[0].title, "STT report");
        EXPECT_EQ(rig.host.boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(rig.host.boxes[0].buttons, BoxButtons::Ok);
        // The STT file is unchanged after the error box.
        EXPECT_EQ(test::readFile(dir.file(name)), smallImage()) << name;
    }
}

TEST(SttReportCommand, CancelOrMissingFileWritesNothing) {
    test::TempDir dir;
    // The cancel pass queues no file answer; the other pass names a file that does not exist.
    for (bool cancel : {true, false}) {
        test::Rig rig;
        if (!cancel) rig.host.fileAnswers.push_back(dir.file("gone.STT"));
        sttReport(rig.app);
        EXPECT_EQ(rig.host.fileDialogs.size(), 1u);
        EXPECT_FALSE(fileExists(dir.file("gone.txt")));
        // Both passes leave the folder as empty as it started.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

}  // namespace
}  // namespace df
