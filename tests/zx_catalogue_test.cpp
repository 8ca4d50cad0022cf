// The Vand catalogue with no window: its lines, usage and name rules, and
// adding and erasing files on a Vand image held in memory.
#include "filesystems/vand/vand_catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "disk/disk_access.h"
#include "support/zx_fixture.h"

namespace df {
namespace {

using test::Bytes;
using test::vandSlot;

VandEntry entryOf(const test::SlotBytes& s) { return VandEntry::fromBytes(s); }

// Each slot is turned into its catalogue line. A param1 of 0 is still padded to five places. Type
// 0 shows B, while types 1, 3 and 0xFF all show C. The name runs unpadded into the columns, so
// "hello" keeps its lower case.
TEST(ZxCatalogueText, LinesCutAndPadded) {
    struct Case {
        test::SlotBytes slot;
        std::string line;
    };
    // vandSlot takes, in order, type, name, length, param1, param2, first sector and sector count,
    // as the slots written by storeFile below show.
    test::SlotBytes zeroInName = vandSlot(3, "AB", 5, 1, 0, 10, 1);
    // Slot byte 0 is the type and the name starts at byte 1, so index 3 follows "AB". The expected
    // line shows that a zero byte in the name reads like padding.
    zeroInName[3] = 0;  // the byte after "AB"
    const Case cases[] = {
        // name in 0-14, B/C in 17, param1 from 19 padded to 23, "," in 24
        {vandSlot(3, "GAME", 6912, 32768, 0, 10, 14), "GAME             C 32768,6912"},
        {vandSlot(3, "GAME", 6912, 0, 0, 10, 14), "GAME             C 0    ,6912"},
        {vandSlot(0, "hello", 100, 10, 50, 10, 1), "hello            B 10   ,100"},
        {vandSlot(1, "arr", 7, 3, 0, 10, 1), "arr              C 3    ,7"},
        {vandSlot(3, "FIFTEEN-CHARSXY", 65535, 65535, 0, 10, 128), "FIFTEEN-CHARSXY  C 65535,65535"},
        {vandSlot(0xFF, "x", 0, 0, 0, 10, 0), "x                C 0    ,0"},
        {zeroInName, "AB               C 1    ,5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalogueLine(entryOf(c.slot)), c.line);
        // 30 characters is the widest line. The 15-character name with two five-digit numbers
        // reaches it exactly: 15 + 2 + "C" + space + 5 + "," + 5 = 30.
        EXPECT_LE(catalogueLine(entryOf(c.slot)).size(), 30u);
    }
}

// The figures come from the next-free-sector word, with 512-byte sectors counted as half a KB
// each. Used is (next - 10) / 2 and free is (800 - next) / 2, both cut towards zero. For example,
// next 11 gives 0.5 → 0 used and 394.5 → 394 free. Next 1 gives -4.5 → -4 used. Next 801 gives
// -0.5 → 0 free.
TEST(ZxCatalogueText, UsageFiguresTruncateTowardsZero) {
    const std::pair<int, std::string> cases[] = {
        {10, "Used: 0 KB, Free: 395 KB"}, {11, "Used: 0 KB, Free: 394 KB"}, {12, "Used: 1 KB, Free: 394 KB"},
        {800, "Used: 395 KB, Free: 0 KB"}, {0, "Used: -5 KB, Free: 400 KB"}, {1, "Used: -4 KB, Free: 399 KB"},
        {801, "Used: 395 KB, Free: 0 KB"}, {803, "Used: 396 KB, Free: -1 KB"},
    };
    for (const auto& [next, text] : cases) {
        VandCatalogue c;
        // The word is written low byte first straight into the in-memory catalogue, with no disk
        // behind it.
        c.bytes()[0] = static_cast<std::uint8_t>(next);
        c.bytes()[1] = static_cast<std::uint8_t>(next >> 8);
        EXPECT_EQ(usageText(c.usage()), text) << next;
    }
}

// normaliseName turns a first character that is not a letter or digit into '9': '_', '.', ' ',
// 0x85 and 0x1F all become 9, while '0' and 'Z' stay. Later bytes such as 0x01, 0x1F, 0x80 and
// 0xFF become '?', while space and '~' are kept. The two sides are compared through nameOf so that
// their padding matches.
TEST(ZxCatalogueText, NameRulesAndSectorCounts) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"_abc", "9abc"}, {"a", "a"}, {"Z9", "Z9"}, {"0x", "0x"}, {".x", "9x"}, {" x", "9x"},
        {"a\x80\xff", "a??"}, {"a\x1f\x01", "a??"}, {"\x85q", "9q"}, {"\x1fq", "9q"}, {"a b~", "a b~"},
    };
    for (const Case& c : cases) {
        VandName n = nameOf(c.in);
        normaliseName(n);
        EXPECT_EQ(nameText(n), nameText(nameOf(c.out))) << c.in;
    }
    // sectorsFor rounds a byte count up to 512-byte sectors: 513 gives 2, 6912 / 512 = 13.5 gives
    // 14, and 65535 gives 128. A length of 0 gives 0 sectors.
    const std::pair<std::size_t, int> sizes[] = {{0, 0}, {1, 1}, {512, 1}, {513, 2}, {6912, 14}, {49152, 96}, {65535, 128}};
    for (const auto& [len, sectors] : sizes) EXPECT_EQ(sectorsFor(len), sectors) << len;
}

using test::FlakyDisk;

// The casts keep only the low 16 and 8 bits of length and sectors. param2 and firstSector keep
// their defaults. The slots stored later show param2 0, and a first sector taken from the header's
// next free sector.
VandEntry newEntry(const std::string& name, unsigned length, unsigned sectors, std::uint8_t type = 3) {
    VandEntry e;
    e.type = type;
    e.name = nameOf(name);
    e.length = static_cast<std::uint16_t>(length);
    e.param1 = 25000;
    e.sectorCount = static_cast<std::uint8_t>(sectors);
    return e;
}

// The slot "ghost" lies past the empty slot 2, so listing stops at the first empty slot and only
// two entries come back. The 25 read back by nextFreeSector comes from side 1's header word.
TEST(ZxCatalogue, LoadsEitherSideAndListsUpToTheFirstEmptySlot) {
    Bytes img = test::vandImage(10, 25);
    test::putSlot(img, 1, 0, vandSlot(3, "one", 600, 1, 2, 10, 2));
    test::putSlot(img, 1, 1, vandSlot(0, "two", 10, 3, 4, 12, 1));
    test::putSlot(img, 1, 3, vandSlot(3, "ghost", 10, 3, 4, 13, 1));  // after the empty slot 2
    MemoryDisk disk(img);
    VandCatalogue c;
    ASSERT_TRUE(c.load(disk, 1));
    EXPECT_TRUE(c.valid());
    EXPECT_EQ(c.nextFreeSector(), 25);
    const auto entries = c.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], entryOf(vandSlot(3, "one", 600, 1, 2, 10, 2)));
    EXPECT_EQ(entries[1].type, 0);
    EXPECT_EQ(entries[1].firstSector, 12);
    // Loading side 0 into the same object replaces everything taken from side 1. Side 0 has no
    // slots and a next-free word of 10, which gives the usage text below.
    ASSERT_TRUE(c.load(disk, 0));
    EXPECT_TRUE(c.entries().empty());
    EXPECT_EQ(usageText(c.usage()), "Used: 0 KB, Free: 395 KB");

    // All 144 slots used: every one is listed.
    for (int s = 0; s < 144; ++s) test::putSlot(img, 0, s, vandSlot(3, "f" + std::to_string(s), 1, 0, 0, 10 + s, 1));
    // With no empty slot, listing ends at the 144th slot.
    MemoryDisk full(img);
    ASSERT_TRUE(c.load(full, 0));
    EXPECT_EQ(c.entries().size(), 144u);

    // A read that fails leaves nothing to show or write over.
    class NoRead : public MemoryDisk {
    public:
        // The override writes one byte and then fails, so load must drop the partly filled buffer.
        // bytes()[0] reads 0 again afterwards.
        bool readMgt(int, int, std::uint8_t* b) override {
            b[0] = 0x55;  // half a read
            return false;
        }
    } noRead;
    EXPECT_FALSE(c.load(noRead, 0));
    EXPECT_FALSE(c.valid());
    EXPECT_TRUE(c.entries().empty());
    EXPECT_EQ(c.bytes()[0], 0);
    // After the failed load the catalogue is all zeros. Its next-free word 0 lies below the data
    // area, so store gives NoPlace, as a word of 5 does in the next test. With no entries there is
    // no last file, so erase gives NotLast.
    EXPECT_EQ(c.storeFile(noRead, 0, newEntry("x", 1, 1), Bytes{1}), StoreResult::NoPlace);
    EXPECT_EQ(c.eraseEntry(noRead, 0, 0), EraseResult::NotLast);
}

// Each file starts at the header's next free sector, which then advances by its sector count. Here
// that is 10, then 10 + 2 = 12, then 13, and finally 14.
TEST(ZxCatalogue, StoresFilesOneAfterAnother) {
    Bytes img = test::vandImage();
    const Bytes original = img;
    MemoryDisk disk(img);
    VandCatalogue c;
    ASSERT_TRUE(c.load(disk, 1));
    // 513 bytes need two sectors, 512 exactly one, and the single byte one.
    const Bytes a = test::randomBytes(513, 1), b = test::randomBytes(512, 2), one{0x42};
    VandEntry ea = newEntry("alpha", 513, 2);
    ea.param2 = 0x1234;
    ASSERT_EQ(c.storeFile(disk, 1, ea, a), StoreResult::Stored);
    ASSERT_EQ(c.storeFile(disk, 1, newEntry("beta", 512, 1, 0), b), StoreResult::Stored);
    ASSERT_EQ(c.storeFile(disk, 1, newEntry("one", 1, 1), one), StoreResult::Stored);

    const Bytes& out = disk.bytes();
    EXPECT_EQ(test::nextFreeOf(out, 1), 14u);
    EXPECT_EQ(test::slotAt(out, 1, 0), vandSlot(3, "alpha", 513, 25000, 0x1234, 10, 2));
    EXPECT_EQ(test::slotAt(out, 1, 1), vandSlot(0, "beta", 512, 25000, 0, 12, 1));
    EXPECT_EQ(test::slotAt(out, 1, 2), vandSlot(3, "one", 1, 25000, 0, 13, 1));
    // Data in whole sectors, padded with zeros.
    Bytes wantA = a;
    wantA.resize(1024, 0);
    Bytes wantOne = one;
    wantOne.resize(512, 0);
    EXPECT_EQ(test::sideSectors(out, 1, 10, 2), wantA);
    EXPECT_EQ(test::sideSectors(out, 1, 12, 1), b);
    EXPECT_EQ(test::sideSectors(out, 1, 13, 1), wantOne);
    // Side A, the rest of the header and the data area after the files are
    // as they were.
    EXPECT_EQ(test::sideSectors(out, 0, 0, 800), test::sideSectors(original, 0, 0, 800));
    // A side has 800 sectors, so sectors 14 to 799 are the 786 after the three files.
    EXPECT_EQ(test::sideSectors(out, 1, 14, 786), test::sideSectors(original, 1, 14, 786));
    // Only bytes 0 and 1 of side 1's first sector, the next-free word, may differ from the
    // original image.
    EXPECT_TRUE(std::equal(out.begin() + 2 + static_cast<long>(test::sideOffset(1, 0)),
                           out.begin() + 512 + static_cast<long>(test::sideOffset(1, 0)),
                           original.begin() + 2 + static_cast<long>(test::sideOffset(1, 0))));
    // What the disk holds is what memory holds.
    VandCatalogue again;
    ASSERT_TRUE(again.load(disk, 1));
    // A fresh load from the disk must give exactly the bytes the storing catalogue holds in
    // memory.
    EXPECT_EQ(again.bytes(), c.bytes());
}

TEST(ZxCatalogue, RefusesWithoutWriting) {
    struct Case {
        int nextFree;
        int sectors;
        StoreResult result;
    };
    // A store fits while next free + sectors stays at or below 800: 790 + 10 = 800 is taken, 790 +
    // 11 = 801 is not. A header word of 5, below sector 10 where the data area starts, is refused.
    const Case cases[] = {
        {790, 10, StoreResult::Stored},   // ends at sector 799
        {790, 11, StoreResult::NoPlace},  // would pass it
        {800, 0, StoreResult::Stored},    // an empty file at the very end
        {800, 1, StoreResult::NoPlace},
        {5, 1, StoreResult::NoPlace},     // a header word inside the catalogue
    };
    for (const Case& k : cases) {
        FlakyDisk disk(test::vandImage(k.nextFree));
        const Bytes before = disk.bytes();
        VandCatalogue c;
        ASSERT_TRUE(c.load(disk, 0));
        // Each file is exactly k.sectors whole sectors long, so its length and its sector count
        // agree.
        EXPECT_EQ(c.storeFile(disk, 0, newEntry("f", static_cast<unsigned>(k.sectors) * 512, static_cast<unsigned>(k.sectors)),
                              Bytes(static_cast<std::size_t>(k.sectors) * 512, 7)),
                  k.result)
            << k.nextFree << " " << k.sectors;
        if (k.result != StoreResult::Stored) {
            // A refusal must leave both the record of writes and the image untouched.
            EXPECT_TRUE(disk.writes.empty());
            EXPECT_EQ(disk.bytes(), before);
        } else {
            EXPECT_EQ(test::nextFreeOf(disk.bytes(), 0), static_cast<unsigned>(k.nextFree + k.sectors));
        }
    }

    // The same 15 name bytes: refused; another case or a trailing character is another name.
    Bytes img = test::vandImage(12);
    // "game" takes sectors 10 and 11, which matches the header word 12 given to vandImage.
    test::putSlot(img, 0, 0, vandSlot(3, "game", 1, 0, 0, 10, 2));
    FlakyDisk disk(img);
    VandCatalogue c;
    ASSERT_TRUE(c.load(disk, 0));
    EXPECT_EQ(c.storeFile(disk, 0, newEntry("game", 1, 1), Bytes{1}), StoreResult::Duplicate);
    EXPECT_TRUE(disk.writes.empty());
    // Name bytes are compared as they are, so upper case makes a different name.
    EXPECT_EQ(c.storeFile(disk, 0, newEntry("GAME", 1, 1), Bytes{1}), StoreResult::Stored);

    // All 144 slots used.
    Bytes fullImg = test::vandImage(154);
    for (int s = 0; s < 144; ++s) test::putSlot(fullImg, 0, s, vandSlot(3, "f" + std::to_string(s), 1, 0, 0, 10 + s, 1));
    FlakyDisk full(fullImg);
    ASSERT_TRUE(c.load(full, 0));
    EXPECT_EQ(c.storeFile(full, 0, newEntry("new", 1, 1), Bytes{1}), StoreResult::NoSlot);
    EXPECT_TRUE(full.writes.empty());
    // A duplicate among them is told first.
    EXPECT_EQ(c.storeFile(full, 0, newEntry("f3", 1, 1), Bytes{1}), StoreResult::Duplicate);
}

TEST(ZxCatalogue, AFailedWriteLeavesTheCatalogueAsItWas) {
    // Writes of storeFile: 0 the data, 1 the header, 2 the slot's sector.
    for (int failing = 0; failing < 3; ++failing) {
        FlakyDisk disk(test::vandImage());
        // The lambda holds failing by reference and fails only the write with that call index. A
        // failed write is not recorded in writes, which is why failing 0 leaves writes empty.
        disk.failWrite = [&](int call, int, int) { return call == failing; };
        VandCatalogue c;
        ASSERT_TRUE(c.load(disk, 0));
        const auto before = c.bytes();
        EXPECT_EQ(c.storeFile(disk, 0, newEntry("x", 600, 2), Bytes(600, 9)), StoreResult::WriteFailed) << failing;
        // Whichever write fails, the in-memory catalogue keeps its bytes from before the call.
        EXPECT_EQ(c.bytes(), before);
        EXPECT_TRUE(c.entries().empty());
        // No slot reaches the disk without its data and its header.
        EXPECT_EQ(test::slotAt(disk.bytes(), 0, 0), test::SlotBytes{});
        if (failing == 0) {
            EXPECT_TRUE(disk.writes.empty());
        }
        if (failing == 2) {
            // The data and header writes succeeded, so the header has moved to 10 + 2 = 12 for the
            // 600-byte file. Its slot was never written.
            EXPECT_EQ(test::nextFreeOf(disk.bytes(), 0), 12u);  // the sectors are lost, nothing overlaps
        }
    }
    // Erase: 0 the slot's sector, 1 the header.
    for (int failing = 0; failing < 2; ++failing) {
        // "a" holds sector 10 and "b" sectors 11 and 12, so the header word is 13. Erasing "b",
        // the last file, writes the slot's sector first and the header second. Whichever of the
        // two fails, memory keeps both entries.
        Bytes img = test::vandImage(13);
        test::putSlot(img, 0, 0, vandSlot(3, "a", 1, 0, 0, 10, 1));
        test::putSlot(img, 0, 1, vandSlot(3, "b", 1000, 0, 0, 11, 2));
        FlakyDisk disk(img);
        disk.failWrite = [&](int call, int, int) { return call == failing; };
        VandCatalogue c;
        ASSERT_TRUE(c.load(disk, 0));
        const auto before = c.bytes();
        EXPECT_EQ(c.eraseEntry(disk, 0, 1), EraseResult::WriteFailed);
        EXPECT_EQ(c.bytes(), before);
        EXPECT_EQ(c.entries().size(), 2u);
    }
}

TEST(ZxCatalogue, ErasesOnlyTheLastFile) {
    // The header word 24 follows from "a" at 10 (1 sector), "b" at 11 (6 sectors) and "c" at 17 (7
    // sectors). Erasing "c" brings it back to 17, and erasing "b" after that brings it to 11.
    Bytes img = test::vandImage(24);
    test::putSlot(img, 0, 0, vandSlot(3, "a", 512, 0, 0, 10, 1));
    test::putSlot(img, 0, 1, vandSlot(3, "b", 3000, 0, 0, 11, 6));
    test::putSlot(img, 0, 2, vandSlot(0, "c", 3500, 0, 0, 17, 7));
    FlakyDisk disk(img);
    VandCatalogue c;
    ASSERT_TRUE(c.load(disk, 0));
    // Slots 0 and 1 are not the last file, so both are refused before any write.
    EXPECT_EQ(c.eraseEntry(disk, 0, 1), EraseResult::NotLast);
    EXPECT_EQ(c.eraseEntry(disk, 0, 0), EraseResult::NotLast);
    EXPECT_TRUE(disk.writes.empty());
    EXPECT_EQ(c.eraseEntry(disk, 0, 2), EraseResult::Erased);
    EXPECT_EQ(test::nextFreeOf(disk.bytes(), 0), 17u);
    EXPECT_EQ(test::slotAt(disk.bytes(), 0, 2), test::SlotBytes{});
    EXPECT_EQ(test::slotAt(disk.bytes(), 0, 1), vandSlot(3, "b", 3000, 0, 0, 11, 6));
    EXPECT_EQ(test::slotAt(disk.bytes(), 0, 0), vandSlot(3, "a", 512, 0, 0, 10, 1));
    // The slot's sector, then the header.
    EXPECT_EQ(disk.writes, (std::vector<std::pair<int, int>>{{1, 1}, {0, 1}}));
    // Now "b" is the last one.
    EXPECT_EQ(c.eraseEntry(disk, 0, 1), EraseResult::Erased);
    EXPECT_EQ(test::nextFreeOf(disk.bytes(), 0), 11u);

    // Slot 143 is the last slot: it is always the last file. Slot 16 lies in
    // the second catalogue sector.
    Bytes fullImg = test::vandImage(154);
    for (int s = 0; s < 144; ++s) test::putSlot(fullImg, 1, s, vandSlot(3, "f" + std::to_string(s), 1, 0, 0, 10 + s, 1));
    FlakyDisk full(fullImg);
    // vandImage(154) does not set side 1's header word, so its low byte is set here to 154 to
    // match the 144 files.
    full.bytes()[test::sideOffset(1, 0)] = 154;
    ASSERT_TRUE(c.load(full, 1));
    EXPECT_EQ(c.eraseEntry(full, 1, 143), EraseResult::Erased);
    EXPECT_EQ(test::nextFreeOf(full.bytes(), 1), 153u);
    // Slot 143 lies in the ninth catalogue sector, 1 + 143 / 16 = 9. With side 1 numbered from
    // 800, its first write goes to sector 809.
    EXPECT_EQ(full.writes.front(), (std::pair<int, int>{809, 1}));
    // After slot 143 is erased, slot 142 is the last, so slot 16 is still refused.
    EXPECT_EQ(c.eraseEntry(full, 1, 16), EraseResult::NotLast);

    // A damaged header word never goes below the data area.
    Bytes low = test::vandImage(12);
    test::putSlot(low, 0, 0, vandSlot(3, "big", 1, 0, 0, 10, 50));
    FlakyDisk lowDisk(low);
    ASSERT_TRUE(c.load(lowDisk, 0));
    EXPECT_EQ(c.eraseEntry(lowDisk, 0, 0), EraseResult::Erased);
    // 12 less the entry's 50 sectors would fall below 10. The word stops at 10, the start of the
    // data area and the entry's first sector.
    EXPECT_EQ(test::nextFreeOf(lowDisk.bytes(), 0), 10u);
}

}  // namespace
}  // namespace df
