// Add files and New folder of the ST browser on a hand-laid 720K image: the
// packed names, the DOS times, and the entries, FAT copies and clusters on
// the disk after each command, read back from the image file's bytes.
#include "ui/st_browser/add_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "images/msa.h"
#include "support/fakes.h"
#include "support/fat12_fixture.h"
#include "ui/st_browser/st_browser.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::dirSlot;
using test::dosDate;
using test::dosTime;
using test::fileSlot;
using test::readFile;
using test::slot;
using test::writeFile;
using Lines = std::vector<std::string>;

// Turns the optional packed name into its 11 characters, or "(invalid)" when packing refused the
// text, so that valid and refused names can be compared with the same string check.
std::string packedText(const std::optional<PackedName>& p) {
    return p ? std::string(p->begin(), p->end()) : "(invalid)";
}

// The typed rules shown here: a name part over 8 characters with no dot is refused; the text
// splits at the first dot, so "A.B.C" keeps "B.C" as its extension; the extension is cut to 3
// ("LONGEXT" to "LON"); spaces are kept, and an all-space entry still packs.
TEST(PackedNames, TypedTextAndPcNames) {
    const std::pair<const char*, const char*> typed[] = {
        {"TEST", "TEST       "},          {"A.LONGEXT", "A       LON"}, {"VERYLONGNAME", "(invalid)"},
        {"ABCDEFGH", "ABCDEFGH   "},      {"ABCDEFGH.I", "ABCDEFGHI  "}, {"ABCDEFGHI.J", "(invalid)"},
        {"ABCDEFGHI", "(invalid)"},       {"A B.C D", "A B     C D"}, {".X", "        X  "},
        {"A.B.C", "A       B.C"},         {"   ", "           "},   {"AB.", "AB         "},
    };
    for (auto [text, want] : typed) EXPECT_EQ(packedText(packName83(text)), want) << text;

    // PC names are forced into 8.3 rather than refused: letters are raised, a space becomes '_',
    // the name is cut to 8 and the extension to 3, and "x..y" splits at the first dot. A few ASCII
    // signs are swapped (` { } ~ to @ [ ] ^), and a byte above 0x7F passes through unchanged.
    const std::pair<const char*, const char*> pc[] = {
        {"readme.txt", "README  TXT"},     {"my picture.pi1", "MY_PICTUPI1"}, {"archive.tar.gz", "ARCHIVE TAR"},
        {"longfilename", "LONGFILE   "},   {".profile", "        PRO"},  {"a`b{c}~.x", "A@B[C]^ X  "},
        {"verylongname.html", "VERYLONGHTM"}, {"x..y", "X       .Y "}, {"ABC.D", "ABC     D  "},
        {"\xe4pfel.pi1", "\xe4PFEL   PI1"}, {"1-2_3.$$$", "1-2_3   $$$"},
    };
    for (auto [name, want] : pc) EXPECT_EQ(packedText(pcNameToPacked(name)), want) << name;
}

// The DOS fields keep two-second steps, so 31 seconds store as 30 and milliseconds are dropped.
// Moments outside the range are clamped to the lowest or highest value. For example, 2107-12-31
// gives (127 << 9) | (12 << 5) | 31 = 0xFF9F, and 23:59:58 gives (23 << 11) | (59 << 5) | 29 =
// 0xBF7D; 1980-01-01 gives (1 << 5) | 1 = 0x0021.
TEST(PackedNames, DosDateTimeOfMoments) {
    const std::pair<SystemTime, DosDateTime> cases[] = {
        {{2003, 4, 5, 6, 7, 8, 9}, {dosDate(2003, 4, 5), dosTime(6, 7, 8)}},
        {{1980, 1, 1, 0, 0, 0, 0}, {0x0021, 0}},
        {{2107, 12, 31, 23, 59, 59, 999}, {0xFF9F, 0xBF7D}},
        {{2024, 2, 29, 13, 45, 31, 0}, {dosDate(2024, 2, 29), dosTime(13, 45, 30)}},
        {{1979, 12, 31, 23, 59, 59, 0}, {0x0021, 0}},       // before the fields' range
        {{2108, 1, 1, 0, 0, 0, 0}, {0xFF9F, 0xBF7D}},        // after it
    };
    for (const auto& [t, want] : cases) EXPECT_EQ(systemTimeToDosDateTime(t), want) << t.year;
}

// The image: FAT copy 1 at sector 1, copy 2 at sector 4, the root at sector
// 7 (112 slots), cluster c at sector 14 + (c - 2) x 2.
constexpr std::size_t kRoot = 7 * 512;
// Data clusters of 1 KB, numbered 2 to 714; the Usage lines below always add up to this many KB (2
// + 711, 8 + 705, 713 + 0).
constexpr unsigned kClusters = 713;

// Reads a 12-bit FAT entry from FAT copy 0 or 1 straight out of the image bytes.
unsigned fatOf(const Bytes& img, int copy, unsigned c) {
    // Entries take 1.5 bytes each. Cluster 3 of copy 0 starts at 512 + 4, and cluster 2 at 512 +
    // 3; copy 1 is 3 sectors later.
    const std::size_t at = (1 + 3 * copy) * 512u + c * 3 / 2;
    const unsigned w = img[at] | img[at + 1] << 8;
    // An odd cluster holds the high 12 bits of its 16-bit word and an even one the low 12, so
    // clusters 2 and 3 share byte 4.
    return c % 2 ? w >> 4 : w & 0xFFF;
}

// The 11-byte packed 8.3 name of the directory slot that starts at slotAt.
std::string nameAt(const Bytes& img, std::size_t slotAt) {
    return {img.begin() + static_cast<std::ptrdiff_t>(slotAt), img.begin() + static_cast<std::ptrdiff_t>(slotAt) + 11};
}

unsigned le16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// The image is laid out through img before open(). After that, every check reads the image file
// back from disk, never the dialog's own state.
class Writing : public ::testing::Test {
protected:
    // The PC folder must exist before pcFile writes into it, so it is made once for each test.
    Writing() { fs::create_directory(pcDir()); }

    std::string pcDir() const { return tmp.path() + "/pc/"; }
    std::string image() const { return tmp.file("disk.st"); }
    std::string pcFile(const std::string& name, const Bytes& data) {
        writeFile(pcDir() + name, data);
        return name;
    }
    // Wires the laid-out image into the rig, then builds and initialises the dialog. CurrentTime
    // is checked so added files take the fake clock's time; a test that wants file times clears it
    // after this call.
    void open() {
        img.useIn(rig, image());
        dlg = std::make_unique<StBrowserDialog>(rig.app, rig.win);
        dlg->init();
        rig.win.checks[stid::CurrentTime] = true;
    }
    // Add files with the Open dialog answering these names in pcDir.
    void add(const Lines& names) {
        // The fake Open dialog pops this answer: the folder plus the names picked in it. AddFiles
        // then reads those files from that folder.
        rig.host.multiAnswers.push_back(std::make_pair(std::string(pcDir()), Lines(names)));
        dlg->command(stid::AddFiles, 0);
    }
    void newFolder(const std::string& text) {
        // NewFolder takes its name from this text field, as if typed into the dialog.
        rig.win.texts[stid::FolderName] = text;
        dlg->command(stid::NewFolder, 0);
    }
    Bytes disk() const { return readFile(image()); }
    // Both FAT copies on the disk agree, entry for entry.
    void expectFatCopiesAgree() const {
        const Bytes d = disk();
        // This covers the two reserved entries as well as every data cluster. ASSERT stops at the
        // first cluster where the copies differ and names it.
        for (unsigned c = 0; c < kClusters + 2; ++c) ASSERT_EQ(fatOf(d, 0, c), fatOf(d, 1, c)) << c;
    }
    // The message boxes shown so far; an empty list means no command was refused.
    std::vector<test::ShownBox> boxes() const { return rig.host.boxes; }

    // Declared first, so the temporary folder outlives the image, rig and dialog that use its
    // files.
    test::TempDir tmp;
    test::Rig rig;
    test::Fat12Image img;
    std::unique_ptr<StBrowserDialog> dlg;
};

TEST_F(Writing, OneFileReachesTheDiskWhole) {
    open();
    // 1500 bytes need two 1 KB clusters, so the chain is 2 -> 3 -> end and cluster 4 stays free.
    const Bytes data = test::randomBytes(1500, 7);
    add({pcFile("readme.txt", data)});

    ASSERT_TRUE(boxes().empty());
    const Bytes d = disk();
    EXPECT_EQ(nameAt(d, kRoot), "README  TXT");
    EXPECT_EQ(d[kRoot + 11], 0);
    EXPECT_EQ(le16(d, kRoot + 22), dosTime(6, 7, 8));  // the fake clock: 2003-04-05 06:07:08
    EXPECT_EQ(le16(d, kRoot + 24), dosDate(2003, 4, 5));
    EXPECT_EQ(le16(d, kRoot + 26), 2u);
    // The size is checked in its low three bytes only; 1500 fits in the first two.
    EXPECT_EQ(d[kRoot + 28] | d[kRoot + 29] << 8 | d[kRoot + 30] << 16, 1500);
    EXPECT_EQ(fatOf(d, 0, 2), 3u);
    EXPECT_EQ(fatOf(d, 0, 3), 0xFFFu);
    EXPECT_EQ(fatOf(d, 0, 4), 0u);
    expectFatCopiesAgree();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), d.begin() + test::Fat12Image::clusterOffset(2)));
    // The rest of the last cluster is zero.
    EXPECT_TRUE(std::all_of(d.begin() + test::Fat12Image::clusterOffset(2) + 1500,
                            d.begin() + test::Fat12Image::clusterOffset(4), [](auto b) { return b == 0; }));

    EXPECT_EQ(rig.win.texts[stid::Name], "README  TXT");
    // A list line is the 8-character name padded with spaces, a dot, the 3-character extension,
    // two spaces, then the size (or DIR for a folder).
    EXPECT_EQ(rig.win.lists[stid::List], Lines{"README  .TXT  1500"});
    EXPECT_EQ(rig.win.texts[stid::Usage], "Used: 2 KB  Free: 711 KB");

    ASSERT_EQ(rig.host.fileDialogKinds, Lines{"open-multi"});
    const FileDialogRequest& dialog = rig.host.fileDialogs[0];
    ASSERT_EQ(dialog.filters.size(), 2u);
    EXPECT_EQ(dialog.filters[0].label, "ST Files (*.PRG;*.TOS;*.TTP;*.RSC;*.APP) *.bin");
    EXPECT_EQ(dialog.filters[0].patterns, "*.prg;*.tos;*.ttp;*.rsc;*.app;*.bin");
    EXPECT_EQ(dialog.filters[1].label, "All Files (*.*)");
    EXPECT_EQ(dialog.filters[1].patterns, "*.*");
    EXPECT_EQ(dialog.flags, 0x00081204u);  // Explorer, file must exist, multiple selection, no read-only box
    EXPECT_EQ(dialog.initialName, "");
    EXPECT_EQ(dialog.initialDir, "");
}

TEST_F(Writing, FileTimesComeFromTheCreationTimeWhenAsked) {
    open();
    rig.win.checks[stid::CurrentTime] = false;  // "else filetime"
    pcFile("A.PRG", Bytes(10, 1));
    pcFile("B.PRG", Bytes(10, 2));
    rig.host.creationTimes[pcDir() + "A.PRG"] = SystemTime{1999, 12, 31, 23, 58, 59, 500};
    add({"A.PRG", "B.PRG"});  // B has no creation time to give: the clock's
    const Bytes d = disk();
    // 59.500 seconds is stored as 58, because the half-second and the odd second are dropped.
    EXPECT_EQ(le16(d, kRoot + 22), dosTime(23, 58, 58));
    EXPECT_EQ(le16(d, kRoot + 24), dosDate(1999, 12, 31));
    EXPECT_EQ(le16(d, kRoot + 32 + 22), dosTime(6, 7, 8));
    EXPECT_EQ(le16(d, kRoot + 32 + 24), dosDate(2003, 4, 5));
}

// An empty file has start cluster 0 and no chain, as FAT file systems
// store it (fsck.fat takes a chain under a size of 0 for an error).
TEST_F(Writing, ZeroByteFileTakesNoCluster) {
    open();
    add({pcFile("EMPTY.DAT", {})});
    const Bytes d = disk();
    EXPECT_EQ(nameAt(d, kRoot), "EMPTY   DAT");
    EXPECT_EQ(d[kRoot + 28] | d[kRoot + 29] | d[kRoot + 30] | d[kRoot + 31], 0);
    EXPECT_EQ(le16(d, kRoot + 26), 0u);
    EXPECT_EQ(fatOf(d, 0, 2), 0u);
    EXPECT_EQ(fatOf(d, 1, 2), 0u);
}

TEST_F(Writing, BatchEndsAtTheFirstRefusalWithEarlierFilesComplete) {
    // B.TXT already takes cluster 2, so a.txt's chain starts at the next free cluster, 3.
    img.root(0, fileSlot("B       TXT", 2, 3));
    img.file({2}, Bytes{'o', 'l', 'd'});
    open();
    const Bytes a = test::randomBytes(3000, 1);
    // a.txt is written whole, b.txt runs into B.TXT and ends the batch, and c.txt is never tried.
    add({pcFile("a.txt", a), pcFile("b.txt", Bytes(5, 'x')), pcFile("c.txt", Bytes(5, 'y'))});

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Name exists!");
    EXPECT_EQ(boxes()[0].title, "Name already in Dir.");
    EXPECT_EQ(boxes()[0].icon, BoxIcon::Warning);
    const Bytes d = disk();
    EXPECT_EQ(nameAt(d, kRoot + 32), "A       TXT");
    EXPECT_EQ(le16(d, kRoot + 32 + 26), 3u);
    // 3000 bytes take three clusters: 3 -> 4 -> 5 -> end, with 6 still free.
    EXPECT_EQ((std::vector<unsigned>{fatOf(d, 0, 3), fatOf(d, 0, 4), fatOf(d, 0, 5), fatOf(d, 0, 6)}),
              (std::vector<unsigned>{4, 5, 0xFFF, 0}));
    expectFatCopiesAgree();
    EXPECT_TRUE(std::equal(a.begin(), a.end(), d.begin() + test::Fat12Image::clusterOffset(3)));
    EXPECT_EQ(d[kRoot + 64], 0);  // C.TXT is not there
    // The existing entry is listed first and the new file after it, in slot order.
    EXPECT_EQ(rig.win.lists[stid::List], (Lines{"B       .TXT  3", "A       .TXT  3000"}));
}

TEST_F(Writing, SameNameTwiceInOneBatch) {
    open();
    // Two PC files whose names differ only in case (this file system
    // keeps both).
    add({pcFile("README.TXT", Bytes(4, 'U')), pcFile("readme.txt", Bytes(4, 'l'))});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Name exists!");
    const Bytes d = disk();
    // The first of the two names wins its slot and its data; the second is refused before any slot
    // or cluster is taken.
    EXPECT_EQ(nameAt(d, kRoot), "README  TXT");
    EXPECT_EQ(d[kRoot + 32], 0);
    EXPECT_EQ(d[test::Fat12Image::clusterOffset(2)], 'U');
}

TEST_F(Writing, RefusalsAndTheirBoxes) {
    struct Case {
        const char* what;
        std::function<void(test::Fat12Image&)> disk;
        Lines names;   // in pcDir; "missing" is not created
        Bytes data;
        std::string text, title;
    };
    // This is the fixture's PC folder. Each case gets its own image but shares this folder, which
    // is emptied after each case.
    const std::string folderTitle = tmp.path() + "/pc/";
    const Case cases[] = {
        {"missing file", {}, {"missing.prg"}, {}, "File open error ", folderTitle + "missing.prg"},
        {"no place",
         [](test::Fat12Image& i) {
             std::vector<unsigned> all;
             // Clusters 2 to 713 are used and only 714 is free, while 1025 bytes need two
             // clusters.
             for (unsigned c = 2; c < kClusters + 2 - 1; ++c) all.push_back(c);  // one cluster stays free
             i.root(0, fileSlot("BIG     BIN", 2, static_cast<std::uint32_t>(all.size()) * 1024));
             i.chain(all);
         },
         {"two.prg"}, Bytes(1025, 1), "No place for file", folderTitle + "two.prg"},
        {"directory full",
         [](test::Fat12Image& i) {
             // Every one of the 112 root slots is taken, so no slot is free for a new entry.
             for (int s = 0; s < 112; ++s) i.root(s, fileSlot("F" + std::to_string(1000 + s) + "    BIN", 0, 0));
         },
         {"x.prg"}, Bytes(10, 1), "DIR full!", "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir t;
        test::Rig r;
        test::Fat12Image i;
        // The disk is laid out before useIn writes it to the image file.
        if (c.disk) c.disk(i);
        i.useIn(r, t.file("disk.st"));
        const Bytes before = readFile(t.file("disk.st"));
        StBrowserDialog b(r.app, r.win);
        b.init();
        for (const std::string& n : c.names)
            if (n != "missing.prg") writeFile(folderTitle + n, c.data);
        r.host.multiAnswers.push_back(std::make_pair(std::string(folderTitle), Lines(c.names)));
        b.command(stid::AddFiles, 0);
        ASSERT_EQ(r.host.boxes.size(), 1u);
        EXPECT_EQ(r.host.boxes[0].text, c.text);
        EXPECT_EQ(r.host.boxes[0].title, c.title);
        EXPECT_EQ(r.host.boxes[0].icon, BoxIcon::Warning);
        // The whole image is compared byte for byte, so a refusal may not even touch the FAT or
        // the root.
        EXPECT_TRUE(readFile(t.file("disk.st")) == before);
        // The case's PC files are removed so that the next case starts with an empty folder.
        fs::remove_all(folderTitle);
        fs::create_directory(folderTitle);
    }
}

TEST_F(Writing, TooLongFileIsRefusedBeforeAnythingIsWritten) {
    open();
    const Bytes before = disk();
    // A file larger than the whole data area is refused with its own text, not "No place for
    // file".
    add({pcFile("huge.bin", Bytes(1800001, 1))});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Too long file!");
    EXPECT_EQ(boxes()[0].title, pcDir() + "huge.bin");
    EXPECT_TRUE(disk() == before);
}

TEST_F(Writing, NothingIsWrittenToAnMsaImage) {
    // An MSA file, once by its kind and once behind a kind that says raw
    // (an imaging command names the kind from the file it wrote).
    const auto msa = msaFromRaw(img.bytes(), img.geometry, true);
    ASSERT_TRUE(msa);
    // Both kinds are tried, so the refusal holds even when the recorded kind says raw.
    for (ImageKind kind : {KindMsa, KindRaw}) {
        SCOPED_TRACE(kind);
        test::TempDir t;
        test::Rig r;
        img.useIn(r, t.file("disk.msa"));
        writeFile(t.file("disk.msa"), *msa);
        r.st.imageKind = kind;
        StBrowserDialog b(r.app, r.win);
        b.init();
        writeFile(t.file("A.PRG"), Bytes(10, 1));
        r.host.multiAnswers.push_back(std::make_pair(std::string(t.path() + "/"), Lines{"A.PRG"}));
        b.command(stid::AddFiles, 0);
        r.win.texts[stid::FolderName] = "NEW";
        b.command(stid::NewFolder, 0);
        // One box for each command: AddFiles and NewFolder are each refused.
        ASSERT_EQ(r.host.boxes.size(), 2u);
        for (const auto& box : r.host.boxes) {
            EXPECT_EQ(box.text, "Write to MSA images not supported");
            EXPECT_EQ(box.title, "Use ST format");
            EXPECT_EQ(box.icon, BoxIcon::Error);
        }
        // AddFiles is refused before the Open dialog is ever shown.
        EXPECT_TRUE(r.host.fileDialogKinds.empty());
        EXPECT_TRUE(readFile(t.file("disk.msa")) == *msa);
        // The sector layer itself refuses to write raw sectors into it.
        RawImageDisk raw(t.file("disk.msa"));
        const Bytes sector(512, 0xAA);
        EXPECT_FALSE(raw.write(1, 1, sector.data()));
        EXPECT_TRUE(readFile(t.file("disk.msa")) == *msa);
    }
}

TEST_F(Writing, FileLandsInADeletedFolderSlotAsAPlainFile) {
    // The only free slot is a deleted folder's.
    img.root(0, dirSlot("\xE5OLD       ", 0));
    for (int s = 1; s < 112; ++s) img.root(s, fileSlot("F" + std::to_string(1000 + s) + "    BIN", 0, 0));
    open();
    add({pcFile("new.txt", Bytes(3, 'n'))});
    const Bytes d = disk();
    EXPECT_EQ(nameAt(d, kRoot), "NEW     TXT");
    // The reused slot gets a plain file's attribute, not the deleted folder's 0x10.
    EXPECT_EQ(d[kRoot + 11], 0);
}

TEST_F(Writing, NameStartingWithE5IsStoredAs05) {
    open();
    add({pcFile("\xe5r.txt", Bytes(3, 'n'))});
    const Bytes d = disk();
    EXPECT_EQ(d[kRoot], 0x05);  // 0xE5 would mark the slot deleted
    EXPECT_EQ(nameAt(d, kRoot).substr(1), "R      TXT");
    // The list shows the 0x05 entry as a live file rather than skipping it.
    EXPECT_EQ(rig.win.lists[stid::List].size(), 1u);
}

TEST_F(Writing, NewFolderInTheRootAndOneLevelDown) {
    open();
    newFolder("TEST");
    ASSERT_TRUE(boxes().empty());
    Bytes d = disk();
    EXPECT_EQ(nameAt(d, kRoot), "TEST       ");
    EXPECT_EQ(d[kRoot + 11], 0x10);
    EXPECT_EQ(le16(d, kRoot + 26), 2u);
    EXPECT_EQ(le16(d, kRoot + 22), dosTime(6, 7, 8));
    EXPECT_EQ(le16(d, kRoot + 24), dosDate(2003, 4, 5));
    // Eight clusters of two sectors: 16 sectors, linked, the last 0xFFF.
    for (unsigned c = 2; c < 9; ++c) EXPECT_EQ(fatOf(d, 0, c), c + 1) << c;
    EXPECT_EQ(fatOf(d, 0, 9), 0xFFFu);
    EXPECT_EQ(fatOf(d, 0, 10), 0u);
    expectFatCopiesAgree();
    const std::size_t first = test::Fat12Image::clusterOffset(2);
    // "." points to the folder's own first cluster. ".." below holds cluster 0 for the root and
    // zero time and date.
    EXPECT_EQ(nameAt(d, first), ".          ");
    EXPECT_EQ(d[first + 11], 0x10);
    EXPECT_EQ(le16(d, first + 26), 2u);
    EXPECT_EQ(le16(d, first + 24), dosDate(2003, 4, 5));
    EXPECT_EQ(nameAt(d, first + 32), "..         ");
    EXPECT_EQ(d[first + 32 + 11], 0x10);
    EXPECT_EQ(le16(d, first + 32 + 26), 0u);
    EXPECT_EQ(le16(d, first + 32 + 22) | le16(d, first + 32 + 24), 0u);
    // Everything after the two dot entries, up to the end of the eight clusters, is zeroed.
    EXPECT_TRUE(std::all_of(d.begin() + first + 64, d.begin() + test::Fat12Image::clusterOffset(10),
                            [](auto b) { return b == 0; }));
    EXPECT_EQ(rig.win.texts[stid::Name], "TEST       ");
    EXPECT_EQ(rig.win.lists[stid::List], Lines{"TEST    .     DIR"});
    EXPECT_EQ(rig.win.texts[stid::Usage], "Used: 8 KB  Free: 705 KB");

    // One level down: ".." names TEST's first cluster.
    rig.win.listSetSelected(stid::List, 0, true);
    dlg->command(stid::OpenDir, 0);
    newFolder("SUB.DIR");
    d = disk();
    const std::size_t sub = test::Fat12Image::clusterOffset(10);
    EXPECT_EQ(nameAt(d, first + 64), "SUB     DIR");
    // The root folder took clusters 2 to 9, so the subfolder starts at 10.
    EXPECT_EQ(le16(d, first + 64 + 26), 10u);
    EXPECT_EQ(nameAt(d, sub), ".          ");
    EXPECT_EQ(le16(d, sub + 26), 10u);
    EXPECT_EQ(nameAt(d, sub + 32), "..         ");
    EXPECT_EQ(le16(d, sub + 32 + 26), 2u);
    EXPECT_EQ(rig.win.lists[stid::List], Lines{"SUB     .DIR  DIR"});
}

TEST_F(Writing, NewFolderRefusalsLeaveTheDiskAsItWas) {
    struct Case {
        const char* text;
        std::function<void(test::Fat12Image&)> disk;
        std::string boxText, boxTitle;
    };
    // An empty name, an all-space name part, a long name without a dot, a duplicate name, a full
    // root and a full data area are each refused with an Error box. Add files uses a Warning box
    // instead.
    const Case cases[] = {
        {"", {}, "Invalid filename!", "Enter something"},
        {"   ", {}, "Invalid filename!", "All the spaces..."},
        {"        .TXT", {}, "Invalid filename!", "All the spaces..."},
        {"VERYLONGNAME", {}, "Invalid filename!", "Must have dot before ext."},
        {"DUP", [](test::Fat12Image& i) { i.root(0, dirSlot("DUP        ", 2)); i.subdir(2, 0, {}); },
         "Name exists!", "Name already in Dir."},
        {"NEW",
         [](test::Fat12Image& i) {
             for (int s = 0; s < 112; ++s) i.root(s, fileSlot("F" + std::to_string(1000 + s) + "    BIN", 0, 0));
         },
         "DIR full!", "Error"},
        {"NEW",
         [](test::Fat12Image& i) {
             std::vector<unsigned> all;
             // All 713 clusters are in the chain, so not one is left for the folder.
             for (unsigned c = 2; c < kClusters + 2; ++c) all.push_back(c);
             i.root(0, fileSlot("BIG     BIN", 2, static_cast<std::uint32_t>(all.size()) * 1024));
             i.chain(all);
         },
         "Partition full!", "No place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        test::TempDir t;
        test::Rig r;
        test::Fat12Image i;
        if (c.disk) c.disk(i);
        i.useIn(r, t.file("disk.st"));
        const Bytes before = readFile(t.file("disk.st"));
        StBrowserDialog b(r.app, r.win);
        b.init();
        r.win.texts[stid::FolderName] = c.text;
        b.command(stid::NewFolder, 0);
        ASSERT_EQ(r.host.boxes.size(), 1u);
        EXPECT_EQ(r.host.boxes[0].text, c.boxText);
        EXPECT_EQ(r.host.boxes[0].title, c.boxTitle);
        EXPECT_EQ(r.host.boxes[0].icon, BoxIcon::Error);
        EXPECT_TRUE(readFile(t.file("disk.st")) == before);
    }
}

TEST_F(Writing, NewFolderNameWithLongExtension) {
    open();
    newFolder("A.LONGEXT");
    // A folder name is packed by the same rules as a typed file name, so the extension is cut to
    // three.
    EXPECT_EQ(nameAt(disk(), kRoot), "A       LON");
}

TEST_F(Writing, NewFolderTakesTheClustersThereAre) {
    // Three clusters free: the folder keeps those three.
    std::vector<unsigned> used;
    // Clusters 2 to 711 are taken, which leaves 712, 713 and 714 free.
    for (unsigned c = 2; c < kClusters + 2 - 3; ++c) used.push_back(c);
    img.root(0, fileSlot("BIG     BIN", 2, static_cast<std::uint32_t>(used.size()) * 1024));
    img.chain(used);
    open();
    newFolder("LAST");
    const Bytes d = disk();
    const unsigned first = kClusters + 2 - 3;
    // The folder gets fewer than the eight clusters it takes on an empty disk, 712 -> 713 -> 714,
    // rather than being refused.
    EXPECT_EQ(le16(d, kRoot + 32 + 26), first);
    EXPECT_EQ(fatOf(d, 0, first), first + 1);
    EXPECT_EQ(fatOf(d, 0, first + 1), first + 2);
    EXPECT_EQ(fatOf(d, 0, first + 2), 0xFFFu);
    EXPECT_EQ(rig.win.texts[stid::Usage], "Used: 713 KB  Free: 0 KB");
}

}  // namespace
}  // namespace df
