// Open image file (1024): the dialog, the kind from the name, identification
// of raw and MSA images, and what must stay untouched.
#include <gtest/gtest.h>

#include "support/dialogs.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/open_image.h"
#include "ui/main_window/open_image_window.h"

namespace df {
namespace {

using test::Bytes;
using test::Rig;

// Bundles a test rig with a temporary directory so each test can write an image file and open it.
// Every OpenRig starts from the same seeded state, so the cases can compare against known values.
struct OpenRig {
    Rig r;
    test::TempDir dir;
    // Sets the Info and image fields to "old" so a test can see which of them openImage wrote.
    // Seeds the Vand system with layout 3, so cases for other systems show whether the layout was
    // left alone.
    OpenRig() {
        // The floppy side as an earlier identification left it.
        r.win.texts[id::FloppySpt] = "11";
        r.win.texts[id::FloppyCyl] = "82";
        r.win.texts[id::FloppySides] = "1";
        r.win.bitmaps[id::BadgeFloppy] = bmp::BadgeSam;
        r.st.floppyGeometry = {11, 82, 1};
        for (int id : {id::Info1, id::Info2, id::Info3, id::Info4, id::ImageSpt, id::ImageCyl, id::ImageSides})
            r.win.texts[id] = "old";
        r.st.diskSystem = Vand;
        r.st.vandLayout = 3;
    }
    // Writes `bytes` as `name` and opens it through the dialog.
    std::string open(const std::string& name, const Bytes& bytes) {
        const std::string path = dir.file(name);
        test::writeFile(path, bytes);
        // The fake host answers the file dialog from this list, so the path must be queued before
        // openImage runs.
        r.host.fileAnswers.push_back(path);
        openImage(r.app);
        return path;
    }
};

// Builds a packed MSA file; the BootSectorOfTheImage test covers the unpacked form by calling
// test::msaFile with packed false.
Bytes msaOf(const Geometry& header, const Bytes& raw) { return test::msaFile(header, raw, true); }

TEST(OpenImage, TheOpenDialog) {
    OpenRig o;
    // A nullopt answer stands for the user cancelling, so only the dialog request itself is
    // checked.
    o.r.host.fileAnswers.push_back(std::nullopt);
    openImage(o.r.app);
    ASSERT_EQ(o.r.host.fileDialogs.size(), 1u);
    EXPECT_EQ(o.r.host.fileDialogKinds[0], "open");
    const FileDialogRequest& s = o.r.host.fileDialogs[0];
    // The filter text, the pattern and an empty third field are compared, and the four flag bits
    // are compared as one OR-ed word.
    test::expectFileDialog(s, "Atari ST img. files (*.ST;*.MSA;*.DSK)", "*.ST;*.MSA;*.DSK", "",
                           0x00080000u | 0x00001000u | 0x00000008u | 0x00000004u);
    EXPECT_EQ(s.initialDir, "");
}

// Each case gets a fresh OpenRig, so the "old" texts, the layout 3 and the floppy seeds are its
// starting point.
TEST(OpenImage, IdentifiesRawAndMsaImages) {
    const Bytes pc720 = test::rawDisk({9, 80, 2}, 1, test::fatBootSector(test::pc720kBoot()));
    const Bytes pc1440 = test::rawDisk({18, 80, 2}, 2, test::fatBootSector(test::pc1440kBoot()));
    const Bytes st10 = test::rawDisk({10, 80, 2}, 3, test::fatBootSector(test::atariStBoot(10, 80, 2)));
    const Bytes sam = test::rawDisk({10, 80, 2}, 4, test::samDirectorySector());
    const Bytes vandAB = test::vandDisk(true, true);
    const std::string pcLines[3] = {"Sectors/FAT: 3", "Sectors/Cluster: 2", "Sectors/Root dir: 7"};
    // Expected results for one image. info holds the four info lines, spt, cyls, sides and skew
    // are the shown texts, and layout is the expected vandLayout. image and working are the
    // expected image geometry and working geometry.
    const struct {
        const char* name;
        Bytes bytes;
        std::string info[4];
        std::string spt, cyls, sides, skew;
        int badge;
        std::uint8_t system;
        ImageKind kind;
        int layout;
        Geometry image, working;
    } cases[] = {
        {"pc720.ST", pc720, {"PC 720K format", pcLines[0], pcLines[1], pcLines[2]}, "9", "80", "2", "0",
         bmp::BadgeSt, Pc720K, KindRaw, 3, {9, 80, 2}, {9, 80, 2}},
        {"pc1440.st", pc1440, {"PC 1440K format", "Sectors/FAT: 9", "Sectors/Cluster: 1", "Sectors/Root dir: 14"},
         "18", "80", "2", "0", bmp::BadgeSt, Pc1440K, KindRaw, 3, {18, 80, 2}, {18, 80, 2}},
        {"st10.dsk", st10, {"", "Sectors/FAT: 5", "Sectors/Cluster: 2", "Sectors/Root dir: 7"}, "10", "80", "2", "2",
         bmp::BadgeSt, AtariSt, KindRaw, 3, {10, 80, 2}, {10, 80, 2}},
        {"pc720.MSA", msaOf({9, 80, 2}, pc720), {"PC 720K format", pcLines[0], pcLines[1], pcLines[2]}, "9", "80",
         "2", "0", bmp::BadgeSt, Pc720K, KindMsa, 3, {9, 80, 2}, {9, 80, 2}},
        // The header's geometry wins over the boot sector's (which says 9 x 80 x 2).
        {"other.msa", msaOf({10, 82, 1}, pc720), {"", pcLines[0], pcLines[1], pcLines[2]}, "10", "82", "1", "2",
         bmp::BadgeSt, AtariSt, KindMsa, 3, {10, 82, 1}, {10, 82, 1}},
        {"hd.msa", msaOf({12, 80, 2}, st10), {"", "Sectors/FAT: 5", "Sectors/Cluster: 2", "Sectors/Root dir: 7"},
         "12", "80", "2", "0", bmp::BadgeSt, AtariSt, KindMsa, 3, {12, 80, 2}, {12, 80, 2}},
        {"sam.dsk", sam, {"SamCoupe format", "", "", ""}, "10", "80", "2", "2", bmp::BadgeSam, SamCoupe, KindRaw, 3,
         {10, 80, 2}, {10, 80, 2}},
        {"vanda.DSK", test::vandDisk(true, false), {"ZxVand-A", "", "", ""}, "10", "80", "1", "2", bmp::BadgeZx,
         Vand, KindRaw, 1, {10, 80, 1}, {10, 80, 1}},
        {"vandab.dsk", test::vandDisk(true, true), {"ZxVand-AB", "", "", ""}, "10", "80", "2", "2", bmp::BadgeZx,
         Vand, KindRaw, 2, {10, 80, 2}, {10, 80, 2}},
        {"vandb.st", test::vandDisk(false, true), {"ZxVand-B", "", "", ""}, "10", "80", "2", "2", bmp::BadgeZx,
         Vand, KindRaw, 4, {10, 80, 2}, {10, 80, 2}},
        {"blank.st", test::vandDisk(false, false), {"", "", "", ""}, "", "", "", "2", bmp::BadgeBad, AtariSt,
         KindRaw, 0, {0, 80, 0}, {0, 80, 0}},
        // Only sector 0 in the file: side B is not found, whatever the
        // buffer still holds from side A.
        {"onesector.st", test::vandHeaderSector(10), {"ZxVand-A", "", "", ""}, "10", "80", "1", "2", bmp::BadgeZx,
         Vand, KindRaw, 1, {10, 80, 1}, {10, 80, 1}},
        // Sector 10 cut short: its header bytes are there, but the image does
        // not hold the whole sector.
        {"partial.st", Bytes(vandAB.begin(), vandAB.begin() + 10 * 512 + 100), {"ZxVand-A", "", "", ""}, "10", "80",
         "1", "2", bmp::BadgeZx, Vand, KindRaw, 1, {10, 80, 1}, {10, 80, 1}},
    };
    // Rows with layout 3 are non-Vand images, so they show that vandLayout keeps the rig's seed.
    // The blank Vand disk, with no side found, sets it to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenRig o;
        const std::string path = o.open(c.name, c.bytes);
        auto& t = o.r.win.texts;
        EXPECT_EQ(t[id::Info1], c.info[0]);
        EXPECT_EQ(t[id::Info2], c.info[1]);
        EXPECT_EQ(t[id::Info3], c.info[2]);
        EXPECT_EQ(t[id::Info4], c.info[3]);
        EXPECT_EQ(t[id::ImageSpt], c.spt);
        EXPECT_EQ(t[id::ImageCyl], c.cyls);
        EXPECT_EQ(t[id::ImageSides], c.sides);
        EXPECT_EQ(t[id::SkewValue], c.skew);
        EXPECT_EQ(t[id::ImagePath], path);
        // The badge follows the detected system: St for PC and Atari ST, Sam for SamCoupe, Zx for
        // Vand, and Bad for the blank disk.
        EXPECT_EQ(o.r.win.bitmaps[id::BadgeImage], c.badge);
        EXPECT_EQ(int(o.r.st.diskSystem), int(c.system));
        EXPECT_EQ(o.r.st.imageKind, c.kind);
        EXPECT_EQ(o.r.st.vandLayout, c.layout);
        EXPECT_EQ(o.r.st.imageGeometry, c.image);
        EXPECT_EQ(o.r.st.geometry, c.working);
        EXPECT_EQ(o.r.st.imagePath, path);
        // Every successful open switches the disk source to the image, whatever the kind.
        EXPECT_EQ(o.r.st.diskSource, FromImage);
        EXPECT_EQ(o.r.win.bitmaps[id::FloppyButton], bmp::Floppy);
        EXPECT_EQ(o.r.win.bitmaps[id::OpenImage], bmp::OpenAnother);
        // The floppy side is not touched, nor the drive.
        EXPECT_EQ(t[id::FloppySpt], "11");
        EXPECT_EQ(t[id::FloppyCyl], "82");
        EXPECT_EQ(t[id::FloppySides], "1");
        EXPECT_EQ(o.r.win.bitmaps[id::BadgeFloppy], bmp::BadgeSam);
        EXPECT_EQ(o.r.st.floppyGeometry, (Geometry{11, 82, 1}));
        // Identification reads only the file; the drive counters show it was never opened.
        EXPECT_EQ(o.r.drive.counters().opens, 0);
        // No message box is shown even for the blank disk, which gets the Bad badge and empty
        // geometry texts.
        EXPECT_TRUE(o.r.host.boxes.empty());
        // The file is only read.
        EXPECT_EQ(test::readFile(path), c.bytes);
    }
}

TEST(OpenImage, BootSectorOfTheImage) {
    {  // raw: offset 0; side B's probe replaces it on a Vand image
        OpenRig o;
        const Bytes img = test::vandDisk(true, true);
        o.open("v.dsk", img);
        const auto& b = o.r.st.bootInfo.bootSector;
        // On a Vand image holding both sides, the probe of sector 10 replaces sector 0 in
        // bootInfo.
        EXPECT_EQ(Bytes(b.begin(), b.end()), test::sectorOf(img, 10));
    }
    {  // no sector 10 in the file: side A's header stays
        OpenRig o;
        o.open("one.dsk", test::vandHeaderSector(12));
        const auto& b = o.r.st.bootInfo.bootSector;
        EXPECT_EQ(Bytes(b.begin(), b.end()), test::vandHeaderSector(12));
    }
    {  // MSA: the first 512 bytes of the first track record, packed or not
        for (const bool packed : {false, true}) {
            OpenRig o;
            const Bytes img = test::rawDisk({9, 80, 2}, 5, test::fatBootSector(test::pc720kBoot()));
            o.open("p.msa", test::msaFile({9, 80, 2}, img, packed));
            const auto& b = o.r.st.bootInfo.bootSector;
            // The boot sector is taken from the decoded first track, so packed and unpacked MSA
            // give the same sector 0 and FAT values.
            EXPECT_EQ(Bytes(b.begin(), b.end()), test::sectorOf(img, 0));
            EXPECT_EQ(o.r.st.bootInfo.sectorsPerFat, 3);
            EXPECT_EQ(o.r.st.bootInfo.sectorsPerCluster, 2);
            EXPECT_EQ(o.r.st.bootInfo.rootDirSectors, 7);
            EXPECT_EQ(o.r.st.bootInfo.mediaByte, 0xF9);
        }
    }
    {  // a raw file shorter than 512 bytes: the rest is what was there
        OpenRig o;
        // Pre-filling with 0xAB shows which bytes openImage wrote. Only the 100 file bytes are
        // copied, and the other 412 keep 0xAB.
        o.r.st.bootInfo.bootSector.fill(0xAB);
        const Bytes part = test::randomBytes(100, 3);
        o.open("tiny.st", part);
        Bytes want(512, 0xAB);
        std::copy(part.begin(), part.end(), want.begin());
        const auto& b = o.r.st.bootInfo.bootSector;
        EXPECT_EQ(Bytes(b.begin(), b.end()), want);
    }
}

TEST(OpenImage, CancelChangesNothing) {
    OpenRig o;
    o.r.st.imagePath = "C:\\old.st";
    o.r.st.imageKind = KindMsa;
    o.r.st.diskSource = FromFloppy;
    // Both histories are cleared after the rig's setup, so any write made during openImage would
    // show up in them.
    o.r.win.textHistory.clear();
    o.r.win.bitmapHistory.clear();
    openImage(o.r.app);  // no answer scripted: cancelled
    EXPECT_TRUE(o.r.win.textHistory.empty());
    EXPECT_TRUE(o.r.win.bitmapHistory.empty());
    EXPECT_EQ(o.r.st.imagePath, "C:\\old.st");
    EXPECT_EQ(o.r.st.imageKind, KindMsa);
    EXPECT_EQ(o.r.st.diskSource, FromFloppy);
    // The disk system is still the rig's seed, so identification never ran.
    EXPECT_EQ(o.r.st.diskSystem, Vand);
}

TEST(OpenImage, UnreadableFileChangesOnlyPathAndButton) {
    OpenRig o;
    o.r.st.imageKind = KindMsa;
    o.r.st.diskSource = FromFloppy;
    o.r.win.textHistory.clear();
    o.r.win.bitmapHistory.clear();
    // This path is in the temporary directory but is never written, so reading it fails.
    const std::string path = o.dir.file("gone.st");
    o.r.host.fileAnswers.push_back(path);
    openImage(o.r.app);
    // The path text is the only window write. The info texts, geometry and badges keep their
    // seeds.
    EXPECT_EQ(o.r.win.textHistory, (std::vector<std::pair<int, std::string>>{{id::ImagePath, path}}));
    EXPECT_EQ(o.r.win.bitmapHistory, (std::vector<std::pair<int, int>>{{id::OpenImage, bmp::OpenAnother}}));
    EXPECT_EQ(o.r.st.imagePath, path);
    // Kind, source and system stay as they were, so a failed read updates only the remembered path
    // and the button.
    EXPECT_EQ(o.r.st.imageKind, KindMsa);
    EXPECT_EQ(o.r.st.diskSource, FromFloppy);
    EXPECT_EQ(o.r.st.diskSystem, Vand);
}

TEST(OpenImage, KindFromTheLastCharacter) {
    const Geometry g{9, 80, 2};
    const Bytes raw = test::rawDisk(g, 6, test::fatBootSector(test::pc720kBoot()));
    const Bytes msa = test::msaFile(g, raw, true);
    const struct {
        const char* name;
        ImageKind before, after;
        bool msaFile;
    } cases[] = {
        {"a.st", KindNone, KindRaw, false},   {"a.ST", KindMsa, KindRaw, false},
        {"a.dsk", KindMsa, KindRaw, false},   {"a.DSK", KindNone, KindRaw, false},
        {"a.msa", KindRaw, KindMsa, true},    {"a.MSA", KindNone, KindMsa, true},
        {"a.img", KindMsa, KindMsa, true},    {"a.img", KindRaw, KindRaw, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenRig o;
        o.r.st.imageKind = c.before;
        o.open(c.name, c.msaFile ? msa : raw);
        EXPECT_EQ(o.r.st.imageKind, c.after);
        // The same PC 720K result for every name shows the image was read with the kind chosen
        // from the name.
        EXPECT_EQ(o.r.win.texts[id::Info1], "PC 720K format");
    }
}

TEST(OpenImage, NoKindYetShowsOnlySkewAndButton) {
    OpenRig o;
    // This geometry is left over from before the open. The info and geometry texts are still
    // expected to be cleared.
    o.r.st.imageGeometry = {19, 80, 2};  // left by a badge click, say
    o.r.win.bitmapHistory.clear();
    o.open("disk.img", test::rawDisk({9, 80, 2}, 1, test::fatBootSector(test::pc720kBoot())));
    for (int id : {id::Info1, id::Info2, id::Info3, id::Info4, id::ImageSpt, id::ImageCyl, id::ImageSides})
        EXPECT_EQ(o.r.win.texts[id], "") << id;
    // The skew text is written even though no kind was chosen.
    EXPECT_EQ(o.r.win.texts[id::SkewValue], "4");
    // Only the open-image button bitmap is written; no badge is set.
    EXPECT_EQ(o.r.win.bitmapHistory, (std::vector<std::pair<int, int>>{{id::OpenImage, bmp::OpenAnother}}));
    EXPECT_EQ(o.r.st.imageKind, KindNone);
    EXPECT_EQ(o.r.st.diskSource, FromImage);
    // The disk system falls back to AtariSt while the kind stays none.
    EXPECT_EQ(o.r.st.diskSystem, AtariSt);
}

TEST(OpenImage, MtoolsImages) {
    // Fails rather than skips when mformat is absent, as the message tells.
    ASSERT_TRUE(test::haveTool("mformat")) << "mtools is needed (Debian package mtools)";
    test::TempDir files;
    const std::string note = files.file("notes.txt");
    test::writeFile(note, test::randomBytes(3000, 2));
    const struct {
        const char* size;
        const char* name;
        const char* text;
        const char* spt;
        const char* skew;
    } cases[] = {{"720", "dos720.ST", "PC 720K format", "9", "0"}, {"1440", "dos144.DSK", "PC 1440K format", "18", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        OpenRig o;
        const std::string img = o.dir.file(c.name);
        // mformat lays a FAT file system into the image, and mcopy adds a 3000-byte file. The
        // image is then a real DOS disk rather than a test::rawDisk fixture.
        ASSERT_EQ(test::run("mformat -C -f " + std::string(c.size) + " -i " + img + " :: && mcopy -i " + img + " " +
                            note + " ::NOTES.TXT"),
                  0);
        // The image already exists, made by the tools, so the path is queued directly instead of
        // going through OpenRig::open.
        o.r.host.fileAnswers.push_back(img);
        openImage(o.r.app);
        EXPECT_EQ(o.r.win.texts[id::Info1], c.text);
        EXPECT_EQ(o.r.win.texts[id::ImageSpt], c.spt);
        EXPECT_EQ(o.r.win.texts[id::ImageCyl], "80");
        EXPECT_EQ(o.r.win.texts[id::ImageSides], "2");
        EXPECT_EQ(o.r.win.texts[id::SkewValue], c.skew);
        EXPECT_EQ(o.r.win.bitmaps[id::BadgeImage], bmp::BadgeSt);
    }
}

// Case fields are plain ints; the other test shows that 1 is the raw kind and 2 the MSA kind.
// Names ending in T give raw and names ending in A give MSA. A final K gives raw only when withK
// is true; otherwise, as with IMG or an empty name, the current kind is returned.
TEST(KindFromName, LastCharacterDecides) {
    const struct {
        const char* name;
        int current;
        bool withK;
        int kind;
    } cases[] = {
        {"GAME.ST", 0, true, 1},   {"game.st", 2, true, 1},  {"GAME.MSA", 1, true, 2},
        {"game.msa", 0, true, 2},  {"GAME.DSK", 2, true, 1}, {"game.dsk", 0, true, 1},
        {"GAME.DSK", 2, false, 2}, {"GAME.IMG", 2, true, 2}, {"GAME.IMG", 0, true, 0},
        {"", 1, true, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(kindFromName(c.name, static_cast<ImageKind>(c.current), c.withK), c.kind) << c.name;
}

}  // namespace
}  // namespace df
