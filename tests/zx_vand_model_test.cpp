// One side of a Vand disk through the shared file-system face, with no
// window: listing, reading, writing a code file, erasing the last file and
// free space, over an image held in memory.
#include "filesystems/vand/vand_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/zx_fixture.h"

namespace df {

// Found by the vector's comparison where FsEntry is declared.
bool operator==(const FsEntry& a, const FsEntry& b) {
    // Compares only the name, the folder flag and the size, so EXPECT_EQ on whole listings checks
    // exactly these three fields of each entry.
    return a.name == b.name && a.folder == b.folder && a.size == b.size;
}

namespace {

using test::Bytes;
using test::vandSlot;

// A side of an image in memory with its catalogue loaded.
struct Side {
    test::FlakyDisk disk;
    VandCatalogue catalogue;
    VandFileSystem fs;
    // Members are built in declaration order, so disk and catalogue exist before fs is built over
    // them. The catalogue is loaded only in the body, after fs already holds it.
    Side(const Bytes& img, int side) : disk(img), fs(disk, side, catalogue) { catalogue.load(disk, side); }
};

TEST(VandModel, ListsTheRootOnly) {
    const test::VandSample v;
    Side a(v.img, 0), b(v.img, 1);
    // Entries come back in slot order, as the sample puts GAME, prog and snap into slots 0, 1 and
    // 2.
    const auto root = a.fs.list("");
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(root.value, (std::vector<FsEntry>{{"GAME", false, 700}, {"prog", false, 20}, {"snap", false, 49152}}));
    EXPECT_EQ(b.fs.list("").value, (std::vector<FsEntry>{{"bside", false, 5}}));
    // A file's name used as a folder gives NotAFolder, while a name that matches no slot gives
    // NotFound.
    EXPECT_EQ(a.fs.list("GAME").error, FsError::NotAFolder);
    EXPECT_EQ(a.fs.list("GAMES").error, FsError::NotFound);
    EXPECT_EQ(a.fs.makeFolder("GAMES", {}).error, FsError::NotSupported);

    // Never loaded, so every call on `none` below fails with ReadFailed, whatever the disk holds.
    VandCatalogue unread;  // a side whose catalogue could not be read
    VandFileSystem none(a.disk, 0, unread);
    EXPECT_EQ(none.list("").error, FsError::ReadFailed);
    EXPECT_EQ(none.freeBytes().error, FsError::ReadFailed);
    EXPECT_EQ(none.writeFile("x", Bytes{1}, {}).error, FsError::ReadFailed);
    EXPECT_EQ(none.remove("GAME").error, FsError::ReadFailed);
}

TEST(VandModel, ReadsAFilesBytes) {
    test::VandSample v;
    // Starts at 799 with two sectors, so it needs sector 800, beyond the last data sector. It has
    // to be read as 2 sectors from 799 to see this.
    test::putSlot(v.img, 0, 3, vandSlot(3, "past", 3, 0, 0, 799, 2));    // leaves the side
    // One sector holds 512 bytes, fewer than the 1000 the slot claims.
    test::putSlot(v.img, 0, 4, vandSlot(3, "long", 1000, 0, 0, 10, 1));  // more bytes than its sectors
    Side a(v.img, 0), b(v.img, 1);
    EXPECT_EQ(a.fs.readFile("GAME").value, v.game);
    EXPECT_EQ(a.fs.readFile("GAME           ").value, v.game);  // the name as the slot holds it
    EXPECT_EQ(a.fs.readFile("prog").value, v.prog);
    EXPECT_EQ(a.fs.readFile("snap").value, v.snap);
    EXPECT_EQ(b.fs.readFile("bside").value, v.bside);
    // Lookup is case-sensitive ("game" is not "GAME"), and the empty name is the root, hence
    // IsAFolder.
    const std::pair<std::string, FsError> refused[] = {
        {"game", FsError::NotFound}, {"", FsError::IsAFolder}, {"past", FsError::ReadFailed}, {"long", FsError::ReadFailed}};
    for (const auto& [name, error] : refused) EXPECT_EQ(a.fs.readFile(name).error, error) << name;
}

TEST(VandModel, WritesCodeFilesAsTheCatalogueHoldsThem) {
    const test::VandSample v;
    struct Case {
        std::string name;
        std::size_t size;
        FsError error;
    };
    // Names may have up to 15 characters; 16, none, a leading underscore or a control character
    // are refused. 49152 bytes is the most a file may hold. A taken name gives Exists whatever the
    // size.
    const Case cases[] = {
        {"code", 1000, FsError::None},           {"FIFTEEN-LETTERS", 1, FsError::None},
        {"SIXTEEN-LETTERS!", 1, FsError::NameInvalid}, {"", 1, FsError::NameInvalid},
        {"_x", 1, FsError::NameInvalid},          {"a\x01", 1, FsError::NameInvalid},
        {"big", 49153, FsError::TooLarge},         {"GAME", 1, FsError::Exists},
        {"snap", 5, FsError::Exists},
    };
    for (const Case& c : cases) {
        // A fresh Side over the unchanged sample for each case, so one case's write never shows in
        // the next.
        Side a(v.img, 0);
        const Bytes data = test::randomBytes(c.size, 7);
        EXPECT_EQ(a.fs.writeFile(c.name, data, {}).error, c.error) << c.name;
        // A refused write must leave the image byte for byte as it was.
        if (c.error != FsError::None) {
            EXPECT_EQ(a.disk.bytes(), v.img) << c.name;
            continue;
        }
        // The new file takes slot 3, the first free one, at the sample's next free sector 109,
        // with address 25000. Sectors are rounded up: 1000 bytes gives (1000 + 511) / 512 = 2, and
        // 1 byte gives 1.
        EXPECT_EQ(test::slotAt(a.disk.bytes(), 0, 3),
                  vandSlot(3, c.name, static_cast<unsigned>(c.size), 25000, 0, 109, (c.size + 511) / 512));
        EXPECT_EQ(test::bytesAt(test::sideSectors(a.disk.bytes(), 0, 109, 2), 0, c.size), data);
        EXPECT_EQ(a.fs.readFile(c.name).value, data);
    }
    // A full side, a full catalogue, a failed write.
    Side full(test::vandImage(799), 0);
    // A side whose next free sector is 799 has one 512-byte sector left. 513 bytes needs two, so
    // DiskFull, and the image stays as it was for the 512-byte write that fits.
    EXPECT_EQ(full.fs.writeFile("two", Bytes(513), {}).error, FsError::DiskFull);
    EXPECT_TRUE(full.fs.writeFile("one", Bytes(512), {}).ok());
    // 144 one-sector files at sectors 10 to 153 fill every slot, so next free is 154.
    Bytes slots = test::vandImage(154);
    for (int s = 0; s < 144; ++s) test::putSlot(slots, 0, s, vandSlot(3, "f" + std::to_string(s), 1, 0, 0, 10 + s, 1));
    Side noSlot(slots, 0);
    EXPECT_EQ(noSlot.fs.writeFile("x", Bytes(1), {}).error, FsError::FolderFull);
    Side flaky(v.img, 0);
    // Every write fails, whatever the track, side and sector.
    flaky.disk.failWrite = [](int, int, int) { return true; };
    EXPECT_EQ(flaky.fs.writeFile("x", Bytes(1), {}).error, FsError::WriteFailed);
    // The failed write leaves the listing at the three sample files.
    EXPECT_EQ(flaky.fs.list("").value.size(), 3u);
}

TEST(VandModel, RemovesOnlyTheLastFile) {
    const test::VandSample v;
    Side a(v.img, 0);
    // Only the file at the end of the used area can go; the refusals and the unknown name leave
    // the image untouched.
    EXPECT_EQ(a.fs.remove("GAME").error, FsError::NotLast);
    EXPECT_EQ(a.fs.remove("prog").error, FsError::NotLast);
    EXPECT_EQ(a.fs.remove("none").error, FsError::NotFound);
    EXPECT_EQ(a.disk.bytes(), v.img);
    EXPECT_TRUE(a.fs.remove("snap").ok());
    // Erasing snap gives its start sector, 13, back as the next free sector and zeroes its slot.
    // prog then becomes last and can go too, giving back 12.
    EXPECT_EQ(test::nextFreeOf(a.disk.bytes(), 0), 13u);
    EXPECT_EQ(test::slotAt(a.disk.bytes(), 0, 2), test::SlotBytes{});
    EXPECT_TRUE(a.fs.remove("prog").ok());
    EXPECT_EQ(test::nextFreeOf(a.disk.bytes(), 0), 12u);
    EXPECT_EQ(a.fs.list("").value, (std::vector<FsEntry>{{"GAME", false, 700}}));
    EXPECT_STREQ(fsErrorText(FsError::NotLast), "only the last file of the side can be erased");

    Side flaky(v.img, 0);
    flaky.disk.failWrite = [](int, int, int) { return true; };
    EXPECT_EQ(flaky.fs.remove("snap").error, FsError::WriteFailed);
    // After the failed write the catalogue still lists all three files.
    EXPECT_EQ(flaky.fs.list("").value.size(), 3u);
}

TEST(VandModel, FreeBytesAfterTheLastFile) {
    // (next free sector, bytes): 790 data sectors in all; a header word
    // outside the data area counts as its nearest end.
    const std::pair<int, std::uint64_t> cases[] = {
        {10, 404480}, {109, 353792}, {799, 512}, {800, 0}, {0, 404480}, {900, 0},
    };
    for (const auto& [next, bytes] : cases) {
        // Free bytes are (800 - next) * 512. For example 109 gives 691 * 512 = 353792, and 0 is
        // taken as 10, giving 790 * 512 = 404480.
        Side s(test::vandImage(next), 0);
        const auto free = s.fs.freeBytes();
        ASSERT_TRUE(free.ok()) << next;
        EXPECT_EQ(free.value, bytes) << next;
    }
}

}  // namespace
}  // namespace df
