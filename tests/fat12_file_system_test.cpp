// The FAT12 model behind the file-system face, over a hand-laid 720K image
// in memory with no window: listings, reads, writes, folders, removal and
// free space, checked against the bytes laid by hand and against mtools
// (mdir, mtype, mcopy) reading the image the face wrote.
#include "filesystems/fat12/fat12_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/disks.h"
#include "support/fakes.h"
#include "support/fat12_memory.h"

namespace df {
namespace {

using test::Bytes;
using test::dirSlot;
using test::fileSlot;
using test::quote;
using Names = std::vector<std::string>;

// Root: a label, README.TXT (1500 bytes, clusters 2-3), GAMES (cluster 4)
// holding PIC.PI1 (700 bytes, cluster 5).
test::Fat12Image sample() {
    test::Fat12Image img;
    // Attribute 0x08 marks this slot as a volume label, so it fills a root slot but list("") must
    // leave it out and readFile("MYDISK") must give NotFound.
    img.root(0, test::slot("MYDISK     ", 0x08, 0));
    img.root(1, fileSlot("README  TXT", 2, 1500));
    img.root(2, dirSlot("GAMES      ", 4));
    // At 1024 bytes a cluster, 1500 bytes need clusters 2 and 3. Seed 1 lets later checks rebuild
    // the same bytes with randomBytes(1500, 1).
    img.file({2, 3}, test::randomBytes(1500, 1));
    // GAMES' cluster 4 carries PIC.PI1 in its third slot, so the next entry written into this
    // folder lands in the fourth slot, at clusterOffset(4) + 3 * 32.
    img.subdir(4, 0, {fileSlot("PIC     PI1", 5, 700)});
    img.file({5}, test::randomBytes(700, 2));
    return img;
}

// Byte offset of the root directory: one boot sector plus two FAT copies of 3 sectors each puts it
// at sector 7 of this 720K layout.
constexpr std::size_t kRoot = 7 * 512;
// Seconds are even, so the 2-second DOS time field holds them exactly, and dosTime(8, 9, 10) can
// be compared as is.
constexpr FsTime kWhen{2010, 6, 7, 8, 9, 10};

// The 11-byte packed 8.3 name of the slot at `at`, with blanks kept, e.g. "NEW     BIN".
std::string nameAt(const Bytes& b, std::size_t at) { return {b.begin() + at, b.begin() + at + 11}; }
// Little-endian 16-bit read, used for the slot fields at +22 (time), +24 (date) and +26 (first
// cluster).
unsigned le16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// mtools' view of the image the face wrote.
class Peer {
public:
    // The image goes into a temporary file so each mtools run can open it with -i.
    explicit Peer(const Bytes& image) { test::writeFile(img(), image); }
    std::string img() const { return tmp.file("disk.img"); }
    Bytes type(const std::string& path) const {
        const std::string out = tmp.file("typed");
        // MTOOLS_SKIP_CHECK=1 stops mtools refusing the image on its sanity checks. mtype's output
        // goes to a file so binary bytes come back unchanged.
        EXPECT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mtype -i " + quote(img()) + " " + quote("::" + path) + " > " + quote(out)), 0);
        return test::readFile(out);
    }
    // The short names mdir lists in a folder (no "." entries).
    Names dir(const std::string& path) const {
        const std::string out = tmp.file("dir");
        // mdir -b prints one path per line. Its exit status is not checked here, so a failed run
        // simply lists nothing.
        test::run("MTOOLS_SKIP_CHECK=1 mdir -b -i " + quote(img()) + " " + quote("::" + path) + " > " + quote(out));
        const Bytes text = test::readFile(out);
        Names names;
        std::string line;
        // Only text followed by a newline is collected, and each line is reduced to its last path
        // part.
        for (char c : std::string(text.begin(), text.end())) {
            if (c != '\n') {
                line += c;
                continue;
            }
            // With the trailing '/' of a folder removed, "x/GAMES/" becomes "x/GAMES", and the
            // part after the last slash gives "GAMES".
            if (!line.empty() && line.back() == '/') line.pop_back();  // a folder
            const std::size_t slash = line.find_last_of('/');
            const std::string name = line.substr(slash == std::string::npos ? 0 : slash + 1);
            if (name != "." && name != "..") names.push_back(name);
            line.clear();
        }
        return names;
    }

private:
    // Holds the image and the captured outputs for as long as the Peer lives.
    test::TempDir tmp;
};

void needTools() {
    // An ASSERT inside a void helper only leaves the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    for (const char* t : {"mdir", "mtype", "mcopy"}) ASSERT_TRUE(test::haveTool(t)) << t << " is missing (Debian package mtools)";
}

TEST(Fat12FileSystem, ListsAndReadsByPath) {
    test::Fat12Image img = sample();
    test::MountedImage m(img);
    ASSERT_TRUE(m.mounted);
    Fat12FileSystem fs(m.vol);
    struct ListCase {
        std::string folder;
        FsError error;
        std::vector<FsEntry> entries;
    };
    // Folder paths match in any case and with leading or trailing slashes. A file named as a
    // folder gives NotAFolder, and entries come back in slot order with the label left out.
    const ListCase lists[] = {
        {"", FsError::None, {{"README.TXT", false, 1500}, {"GAMES", true, 0}}},
        {"/games/", FsError::None, {{"PIC.PI1", false, 700}}},
        {"GAMES/PIC.PI1", FsError::NotAFolder, {}},
        {"NOPE", FsError::NotFound, {}},
    };
    for (const ListCase& c : lists) {
        SCOPED_TRACE(c.folder);
        const auto r = fs.list(c.folder);
        EXPECT_EQ(r.error, c.error);
        // The count is asserted before indexing, so a short result stops the case instead of
        // reading past r.value.
        ASSERT_EQ(r.value.size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(r.value[i].name, c.entries[i].name);
            EXPECT_EQ(r.value[i].folder, c.entries[i].folder);
            EXPECT_EQ(r.value[i].size, c.entries[i].size);
        }
    }
    // Names match in any case, the empty path is the root folder and reads as IsAFolder, and a
    // failed read carries an empty value.
    const std::pair<std::string, FsResult<Bytes>> reads[] = {
        {"readme.txt", {test::randomBytes(1500, 1), FsError::None}},
        {"GAMES/PIC.PI1", {test::randomBytes(700, 2), FsError::None}},
        {"GAMES", {{}, FsError::IsAFolder}},
        {"", {{}, FsError::IsAFolder}},
        {"GAMES/NONE.PI1", {{}, FsError::NotFound}},
        {"MYDISK", {{}, FsError::NotFound}},  // a label is no file
    };
    for (const auto& [path, want] : reads) {
        SCOPED_TRACE(path);
        const auto r = fs.readFile(path);
        EXPECT_EQ(r.error, want.error);
        EXPECT_TRUE(r.value == want.value);
    }
    // 713 clusters, 4 taken: 709 of 1024 bytes.
    EXPECT_EQ(fs.freeBytes().value, 709u * 1024);
}

TEST(Fat12FileSystem, WritesWhatMtoolsReads) {
    ASSERT_NO_FATAL_FAILURE(needTools());
    test::Fat12Image img = sample();
    test::MountedImage m(img);
    Fat12FileSystem fs(m.vol);
    const Bytes data = test::randomBytes(2500, 3);
    // The lowercase path is stored as "NEW     BIN". The 2500 bytes take three clusters, the
    // lowest free ones after 2 to 5: 6, 7 and 8.
    ASSERT_TRUE(fs.writeFile("games/new.bin", data, kWhen).ok());
    ASSERT_TRUE(fs.makeFolder("SAVES.X", kWhen).ok());
    ASSERT_TRUE(fs.writeFile("SAVES.X/EMPTY", {}, kWhen).ok());

    // By hand: NEW.BIN in GAMES' fourth slot on clusters 6-8, SAVES.X in
    // the root's fourth slot on clusters 9-16 (16 sectors), EMPTY in its
    // third slot with no cluster.
    const Bytes& d = m.bytes();
    // GAMES' fourth slot: the start of cluster 4 plus 3 slots of 32 bytes.
    const std::size_t games = test::Fat12Image::clusterOffset(4) + 3 * 32;
    EXPECT_EQ(nameAt(d, games), "NEW     BIN");
    EXPECT_EQ(le16(d, games + 26), 6u);
    EXPECT_EQ(le16(d, games + 22), test::dosTime(8, 9, 10));
    EXPECT_EQ(le16(d, games + 24), test::dosDate(2010, 6, 7));
    // FAT copy 1, the second copy, is read here, so the chain 6 to 7 to 8 to end must have reached
    // both copies.
    EXPECT_EQ((std::vector<unsigned>{test::fatOf(d, 1, 6), test::fatOf(d, 1, 7), test::fatOf(d, 1, 8)}),
              (std::vector<unsigned>{7, 8, 0xFFF}));
    EXPECT_EQ(nameAt(d, kRoot + 3 * 32), "SAVES   X  ");
    // Attribute 0x10 marks the slot as a folder.
    EXPECT_EQ(d[kRoot + 3 * 32 + 11], 0x10);
    EXPECT_EQ(le16(d, kRoot + 3 * 32 + 26), 9u);
    EXPECT_EQ(test::fatOf(d, 0, 16), 0xFFFu);
    EXPECT_EQ(nameAt(d, test::Fat12Image::clusterOffset(9) + 64), "EMPTY      ");
    // A file of 0 bytes gets start cluster 0, and cluster 17, the next after the folder's 9 to 16,
    // stays free.
    EXPECT_EQ(le16(d, test::Fat12Image::clusterOffset(9) + 64 + 26), 0u);
    EXPECT_EQ(test::fatOf(d, 0, 17), 0u);

    // mtools reads its own copy of the bytes the face wrote, independent of the model.
    const Peer peer(d);
    EXPECT_TRUE(peer.type("GAMES/NEW.BIN") == data);
    EXPECT_TRUE(peer.type("README.TXT") == test::randomBytes(1500, 1));
    // mdir lists in slot order: the existing PIC.PI1, then the new file.
    EXPECT_EQ(peer.dir("GAMES"), (Names{"PIC.PI1", "NEW.BIN"}));
    EXPECT_EQ(peer.dir("SAVES.X"), (Names{"EMPTY"}));
    EXPECT_TRUE(peer.type("SAVES.X/EMPTY").empty());
    // NEW.BIN took 3 clusters, SAVES.X took 8 and EMPTY none: 698 clusters free.
    EXPECT_EQ(fs.freeBytes().value, (709u - 3 - 8) * 1024);
}

TEST(Fat12FileSystem, RemoveMarksTheEntryAndFreesTheChainInBothFats) {
    ASSERT_NO_FATAL_FAILURE(needTools());
    test::Fat12Image img = sample();
    test::MountedImage m(img);
    Fat12FileSystem fs(m.vol);
    // Removing a folder and removing a missing name are both refused before anything is changed.
    EXPECT_EQ(fs.remove("GAMES").error, FsError::IsAFolder);
    EXPECT_EQ(fs.remove("GONE.TXT").error, FsError::NotFound);
    ASSERT_TRUE(fs.remove("README.TXT").ok());
    const Bytes& d = m.bytes();
    // 0xE5 in byte 0 marks the slot deleted; the remaining ten name bytes are left as they were.
    EXPECT_EQ(d[kRoot + 32], 0xE5);
    EXPECT_EQ(nameAt(d, kRoot + 32).substr(1), "EADME  TXT");
    // Clusters 2 and 3 are freed in both FAT copies.
    for (int copy : {0, 1})
        for (unsigned c : {2u, 3u}) EXPECT_EQ(test::fatOf(d, copy, c), 0u) << copy << " " << c;
    // GAMES' cluster 4, which sits next to the freed chain in the FAT, keeps its end mark.
    EXPECT_EQ(test::fatOf(d, 1, 4), 0xFFFu);
    // The two freed clusters raise 709 free to 711.
    EXPECT_EQ(fs.freeBytes().value, 711u * 1024);
    EXPECT_EQ(Peer(d).dir(""), (Names{"GAMES"}));
}

TEST(Fat12FileSystem, RefusalsLeaveTheDiskAsItWas) {
    struct Case {
        const char* what;
        std::string path;
        std::size_t bytes;
        FsError error;
        void (*lay)(test::Fat12Image&);
    };
    // Each lay hook alters the sample before it is mounted, so the refusal is met on a disk with
    // no free cluster or a root with no free slot.
    const auto fullRoot = [](test::Fat12Image& i) { test::fillRoot(i, 3); };
    const auto fullDisk = [](test::Fat12Image& i) { test::takeClustersFrom(i, 6); };
    const Case cases[] = {
        {"long name", "TOOLONGNAME.TXT", 1, FsError::NameInvalid, nullptr},
        {"long extension", "A.LONG", 1, FsError::NameInvalid, nullptr},
        {"blank", "A B.TXT", 1, FsError::NameInvalid, nullptr},
        {"star", "A*B", 1, FsError::NameInvalid, nullptr},
        {"two dots", "A.B.C", 1, FsError::NameInvalid, nullptr},
        {"taken, any case", "readme.txt", 1, FsError::Exists, nullptr},
        {"the root", "/", 1, FsError::Exists, nullptr},
        {"no folder", "NOPE/X.TXT", 1, FsError::NotFound, nullptr},
        {"file as folder", "README.TXT/X.TXT", 1, FsError::NotAFolder, nullptr},
        {"too large", "BIG.BIN", 1800001, FsError::TooLarge, nullptr},
        {"disk full", "X.BIN", 1, FsError::DiskFull, fullDisk},
        {"root full", "X.BIN", 1, FsError::FolderFull, fullRoot},
    };
    // Each case mounts a fresh sample, so no refusal can leave traces that the next case inherits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Fat12Image img = sample();
        if (c.lay) c.lay(img);
        test::MountedImage m(img);
        Fat12FileSystem fs(m.vol);
        EXPECT_EQ(fs.writeFile(c.path, Bytes(c.bytes, 7), kWhen).error, c.error);
        // Only the cases with 1 byte also try makeFolder; "too large" concerns file bytes, which a
        // folder has none of.
        if (c.bytes == 1) {
            EXPECT_EQ(fs.makeFolder(c.path, kWhen).error, c.error);
        }
        // A refusal must write nothing: the mounted bytes still equal the image as laid.
        EXPECT_TRUE(m.bytes() == img.bytes());
    }
}

TEST(Fat12FileSystem, AFailedWriteTakesNothing) {
    // Cluster 6 (sectors 22-23) cannot be written; then the root cannot.
    for (int failing : {22, 7}) {
        SCOPED_TRACE(failing);
        test::Fat12Image img = sample();
        test::MountedImage m(img);
        // Writes to the listed sector fail, so the data write (22) or the root slot write (7) is
        // the step that breaks.
        m.disk.failing = {failing};
        Fat12FileSystem fs(m.vol);
        EXPECT_EQ(fs.writeFile("NEW.BIN", Bytes(10, 1), kWhen).error, FsError::WriteFailed);
        EXPECT_EQ(fs.makeFolder("NEW", kWhen).error, FsError::WriteFailed);
        // No cluster was kept by either failed call: still 709 free.
        EXPECT_EQ(fs.freeBytes().value, 709u * 1024);
        m.disk.failing.clear();
        // With writes working again, the file gets cluster 6 and root slot 3, which shows the
        // failed calls left both unclaimed.
        ASSERT_TRUE(fs.writeFile("NEW.BIN", Bytes(10, 1), kWhen).ok());
        // The first free cluster and slot were still free.
        EXPECT_EQ(le16(m.bytes(), kRoot + 3 * 32 + 26), 6u);
    }
}

}  // namespace
}  // namespace df
