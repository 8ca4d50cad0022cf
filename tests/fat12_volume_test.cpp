// The FAT12 volume model over disks in memory: layout figures, FAT entry
// coding, chain walks with their read and write requests counted, directory
// slots, and hostile volumes that must fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "commands/imaging/identify.h"
#include "disk/disk_access.h"
#include "filesystems/fat12/fat12_volume.h"
#include "support/disks.h"
#include "support/fakes.h"

namespace df {
namespace {

using test::Bytes;
using test::FatBoot;
using Call = std::pair<int, int>;  // first sector, count

// A disk in memory that logs every request.
class CountingDisk : public DiskAccess {
public:
    explicit CountingDisk(Bytes bytes) : mem(std::move(bytes)) {}
    // The request is logged before failReads is checked, so refused reads still show in the log.
    bool read(int first, int count, std::uint8_t* buffer) override {
        reads.emplace_back(first, count);
        return failReads ? false : mem.read(first, count, buffer);
    }
    // Logged the same way as reads, so tests can check that a refusal wrote nothing.
    bool write(int first, int count, const std::uint8_t* buffer) override {
        writes.emplace_back(first, count);
        return failWrites ? false : mem.write(first, count, buffer);
    }
    // These two overrides always fail and touch no bytes.
    bool readMgt(int, int, std::uint8_t*) override { return false; }
    bool writeMgt(int, int, const std::uint8_t*) override { return false; }
    // Called after mount so the logs hold only the requests of the step under test.
    void clear() { reads.clear(), writes.clear(); }

    MemoryDisk mem;
    std::vector<Call> reads, writes;
    bool failReads = false, failWrites = false;
};

// Copies the first s.size() bytes, so `b` must be at least a boot sector long.
BootSector asBoot(const Bytes& b) {
    BootSector s{};
    std::copy_n(b.begin(), s.size(), s.begin());
    return s;
}

FatBoot volumeBoot(int spc, int reserved, int spf, int rootEntries, int total) {
    FatBoot b;
    b.sectorsPerCluster = spc;
    b.reservedSectors = reserved;
    b.sectorsPerFat = spf;
    b.rootEntries = rootEntries;
    b.totalSectors = total;
    return b;
}

// Bytes of cluster data that tell clusters apart.
std::uint8_t stamp(unsigned cluster, std::size_t i) { return static_cast<std::uint8_t>(cluster * 37 + i * 11 + i / 256); }

// A volume: the boot sector, empty FATs and root, each data sector stamped
// with its cluster. Geometry and offsets computed here by hand from the
// boot figures.
struct Volume {
    FatBoot boot;
    std::uint32_t dataStart;
    Bytes img;

    explicit Volume(FatBoot b) : boot(b) {
        const int reserved = b.reservedSectors ? b.reservedSectors : 1;
        // Reserved sectors, two FAT copies, then the root at 16 entries of 32 bytes per 512-byte
        // sector. For pc720: 1 + 2 * 3 + 112 / 16 = 14.
        dataStart = static_cast<std::uint32_t>(reserved + 2 * b.sectorsPerFat + b.rootEntries / 16);
        img.assign(static_cast<std::size_t>(b.totalSectors) * 512, 0);
        const Bytes bs = test::fatBootSector(b);
        std::copy(bs.begin(), bs.end(), img.begin());
        // Each data sector is stamped with its cluster and its byte offset inside that cluster. At
        // SPC 2, sector 15 is cluster 2, bytes 512 to 1023.
        for (std::size_t s = dataStart; s < static_cast<std::size_t>(b.totalSectors); ++s) {
            const unsigned c = static_cast<unsigned>((s - dataStart) / b.sectorsPerCluster + 2);
            const std::size_t within = (s - dataStart) % b.sectorsPerCluster * 512;
            for (std::size_t i = 0; i < 512; ++i) img[s * 512 + i] = stamp(c, within + i);
        }
    }
    std::size_t clusterBytes() const { return static_cast<std::size_t>(boot.sectorsPerCluster) * 512; }
    // Cluster 2 is the first data cluster. At pc720, cluster 5 starts at 14 + 3 * 2 = 20.
    std::uint32_t sectorOf(unsigned c) const { return dataStart + (c - 2) * boot.sectorsPerCluster; }
    // Byte offset of FAT copy `copy`, with 0 reserved taken as 1 as in the constructor.
    std::size_t fatAt(int copy) const {
        return static_cast<std::size_t>((boot.reservedSectors ? boot.reservedSectors : 1) + copy * boot.sectorsPerFat) * 512;
    }
    void fat(unsigned c, unsigned v) {
        for (int copy = 0; copy < 2; ++copy) {
            // Entry c starts at byte c * 3 / 2. Even entries own that byte and the low nibble of
            // the next. Odd entries own the high nibble of that byte and the whole next byte.
            const std::size_t o = fatAt(copy) + c * 3 / 2;
            if (c % 2 == 0) {
                img[o] = v & 0xFF;
                img[o + 1] = static_cast<std::uint8_t>((img[o + 1] & 0xF0) | (v >> 8));
            } else {
                // Odd case, e.g. entry 5 at byte 7 with 0x456: byte 7 gets 6 in its high nibble
                // and byte 8 gets 0x45, leaving the neighbouring entry's nibble as it was.
                img[o] = static_cast<std::uint8_t>((img[o] & 0x0F) | (v & 0x0F) << 4);
                img[o + 1] = static_cast<std::uint8_t>(v >> 4);
            }
        }
    }
    // Links each cluster to the next and the last one to `end`. Tests pass loop targets, bad marks
    // or out-of-range values as `end`.
    void chain(const std::vector<unsigned>& cs, unsigned end = 0xFFF) {
        for (std::size_t i = 0; i < cs.size(); ++i) fat(cs[i], i + 1 < cs.size() ? cs[i + 1] : end);
    }
    Bytes cluster(unsigned c) const {
        const std::size_t at = static_cast<std::size_t>(sectorOf(c)) * 512;
        return Bytes(img.begin() + at, img.begin() + at + clusterBytes());
    }
    BootSectorInfo info() const { return bootSectorInfo(asBoot(img)); }
};

// SPC 2, 1 reserved sector, 3 sectors a FAT, 112 root entries (7 sectors), 1440 sectors: data
// starts at 14, and (1440 - 14) / 2 gives 713 clusters.
Volume pc720() { return Volume(volumeBoot(2, 1, 3, 112, 1440)); }

FatBoot withFats(FatBoot b, int fats) {
    // Sets the FAT count field, which the constructor does not use; only layout cases that build
    // no Volume use it.
    b.fats = fats;
    return b;
}

TEST(Fat12Layout, FiguresFromTheBootSector) {
    struct Case {
        FatBoot boot;
        std::uint32_t reserved, rootStart, dataStart, clusters;
    } cases[] = {
        {volumeBoot(2, 1, 3, 112, 1440), 1, 7, 14, 713},
        {volumeBoot(2, 0, 3, 112, 1440), 1, 7, 14, 713},   // 0 reserved taken as 1
        {volumeBoot(1, 1, 9, 224, 2880), 1, 19, 33, 2847},  // 1.44M
        {volumeBoot(2, 1, 5, 112, 1440), 1, 11, 18, 711},   // Atari ST 720K
        {volumeBoot(4, 3, 2, 64, 1000), 3, 7, 11, 247},     // 3 reserved sectors
        // A FAT of 1 sector has entries up to 340: 339 clusters, not 2870.
        {volumeBoot(1, 1, 1, 112, 2880), 1, 3, 10, 339},
        // The FAT count of byte 16: the root follows the last copy.
        {withFats(volumeBoot(1, 1, 9, 224, 2880), 1), 1, 10, 24, 2856},
        {withFats(volumeBoot(1, 1, 9, 224, 2880), 3), 1, 28, 42, 2838},
        // Root entry counts past 255 (both bytes), and a part sector rounds up.
        {volumeBoot(1, 1, 9, 512, 2880), 1, 19, 51, 2829},
        {volumeBoot(1, 1, 9, 1024, 2880), 1, 19, 83, 2797},
        {volumeBoot(1, 1, 9, 100, 2880), 1, 19, 26, 2854},
    };
    // The expected figures follow rootStart = reserved + FATs * sectors a FAT, then dataStart =
    // rootStart + entries / 16 rounded up, then clusters = (total - dataStart) / SPC, capped by
    // the entries the FAT can hold. E.g. 100 entries give 7 sectors, so 19 + 7 = 26.
    for (const Case& c : cases) {
        MemoryDisk disk(test::fatBootSector(c.boot));
        Fat12Volume vol(disk);
        ASSERT_TRUE(vol.mount(bootSectorInfo(asBoot(test::fatBootSector(c.boot)))));
        const VolumeLayout& l = vol.layout();
        EXPECT_EQ(l.reservedSectors, c.reserved);
        EXPECT_EQ(l.sectorsPerCluster, static_cast<std::uint32_t>(c.boot.sectorsPerCluster));
        EXPECT_EQ(l.sectorsPerFat, static_cast<std::uint32_t>(c.boot.sectorsPerFat));
        EXPECT_EQ(l.totalSectors, static_cast<std::uint32_t>(c.boot.totalSectors));
        EXPECT_EQ(l.rootStart, c.rootStart);
        EXPECT_EQ(l.dataStart, c.dataStart);
        EXPECT_EQ(l.clusterCount, c.clusters);
        // Valid clusters run from 2 to N + 1; 1 and N + 2 are outside.
        EXPECT_FALSE(vol.validCluster(1));
        EXPECT_TRUE(vol.validCluster(c.clusters + 1));
        EXPECT_FALSE(vol.validCluster(c.clusters + 2));
    }
}

// What the boot sector's figures refuse before any sector is read, and the
// text the command line gives for reading and for writing.
TEST(Fat12Layout, RefusalsFromTheFiguresAlone) {
    struct Case {
        const char* what;
        FatBoot boot;
        unsigned bytesPerSector;
        std::optional<std::uint64_t> diskSectors;
        VolumeRefusal refusal;
        const char *readText, *writeText;
    } cases[] = {
        {"720K", volumeBoot(2, 1, 3, 112, 1440), 512, 1440, VolumeRefusal::None, "", ""},
        {"disk size unknown", volumeBoot(2, 1, 3, 112, 1440), 512, std::nullopt, VolumeRefusal::None, "", ""},
        {"1024-byte sectors", volumeBoot(1, 1, 3, 112, 720), 1024, 1440, VolumeRefusal::SectorSize,
         "1024-byte sectors: reading is not supported", "1024-byte sectors: writing is not supported"},
        {"256-byte sectors", volumeBoot(2, 1, 3, 112, 1440), 256, 1440, VolumeRefusal::SectorSize,
         "256-byte sectors: reading is not supported", "256-byte sectors: writing is not supported"},
        {"no sector size", volumeBoot(2, 1, 3, 112, 1440), 0, 1440, VolumeRefusal::NoVolume, "", ""},
        // dataStart 1 + 24 + 14 = 39: 4084 clusters are FAT12, 4085 FAT16.
        {"4084 clusters", volumeBoot(1, 1, 12, 224, 39 + 4084), 512, 39 + 4084, VolumeRefusal::None, "", ""},
        {"4085 clusters", volumeBoot(1, 1, 12, 224, 39 + 4085), 512, 39 + 4085, VolumeRefusal::Fat16,
         "FAT16 volume: reading is not supported", "FAT16 volume: writing is not supported"},
        {"FATs past the end", volumeBoot(2, 1, 3, 112, 1440), 512, 6, VolumeRefusal::FatsOutside,
         "the FATs lie outside the image", "the FATs lie outside the image"},
        {"root past the end", volumeBoot(2, 1, 3, 112, 1440), 512, 13, VolumeRefusal::RootOutside,
         "the root directory lies outside the image", "the root directory lies outside the image"},
        {"data past the end", volumeBoot(2, 1, 3, 112, 1440), 512, 1439, VolumeRefusal::DataOutside,
         "the data area lies outside the image", "the data area lies outside the image"},
        {"image longer than the volume", volumeBoot(2, 1, 3, 112, 1440), 512, 1476, VolumeRefusal::None, "", ""},
    };
    for (const Case& c : cases) {
        Bytes boot = test::fatBootSector(c.boot);
        // Bytes per sector sit at boot offsets 11 and 12 and are overwritten after the sector is
        // built.
        boot[11] = static_cast<std::uint8_t>(c.bytesPerSector);
        boot[12] = static_cast<std::uint8_t>(c.bytesPerSector >> 8);
        // The disk holds only the boot sector. The volume's extent comes from diskSectors, which
        // std::nullopt leaves unchecked.
        CountingDisk disk(Bytes(boot.begin(), boot.end()));
        Fat12Volume vol(disk);
        const bool ok = c.refusal == VolumeRefusal::None;
        // The edge cases follow pc720's layout: the FATs end at sector 7, the root at 14 and the
        // data at 1440, so 6, 13 and 1439 sectors each fall one short.
        EXPECT_EQ(vol.mount(bootSectorInfo(asBoot(boot)), c.diskSectors), ok) << c.what;
        EXPECT_EQ(vol.refusal(), c.refusal) << c.what;
        EXPECT_EQ(volumeRefusalText(vol.refusal(), vol.layout(), false), c.readText) << c.what;
        EXPECT_EQ(volumeRefusalText(vol.refusal(), vol.layout(), true), c.writeText) << c.what;
        if (!ok) {
            // A refusal comes from the figures alone: not even the FAT is read.
            EXPECT_TRUE(disk.reads.empty()) << c.what;
        }
    }
}

TEST(Fat12Layout, MountReadsFatCopyOneAndTheRoot) {
    Volume v = pc720();
    // Entries 2 and 3 come from bytes 3 to 5: 0x003, and 0x004 from the 4 in 0x40's high nibble.
    // Entries 4 and 5 come from bytes 6 to 8: 0x321 and 0x654.
    const Bytes fatBytes{0xF0, 0xFF, 0xFF, 0x03, 0x40, 0x00, 0x21, 0x43, 0x65};
    std::copy(fatBytes.begin(), fatBytes.end(), v.img.begin() + 512);
    // Byte 4 * 512 starts FAT copy 2. Its junk must not reach fatEntry, which shows that only copy
    // 1 is loaded.
    std::fill_n(v.img.begin() + 4 * 512, 9, 0x77);  // copy 2 differs and is not read
    for (std::size_t i = 0; i < 7 * 512; ++i) v.img[7 * 512 + i] = static_cast<std::uint8_t>(i * 3 + 1);
    CountingDisk disk(v.img);
    Fat12Volume vol(disk);
    ASSERT_TRUE(vol.mount(v.info()));
    EXPECT_TRUE(vol.mounted());
    // Exactly two requests: FAT copy 1 (sectors 1 to 3) and the whole root (sectors 7 to 13).
    EXPECT_EQ(disk.reads, (std::vector<Call>{{1, 3}, {7, 7}}));
    const std::pair<unsigned, unsigned> entries[] = {{2, 0x003}, {3, 0x004}, {4, 0x321}, {5, 0x654}, {6, 0}};
    for (auto [c, want] : entries) EXPECT_EQ(vol.fatEntry(c), want) << "entry " << c;
    EXPECT_EQ(vol.current().depth, 0);
    EXPECT_EQ(vol.current().startCluster, 0u);
    EXPECT_EQ(vol.current().sizeSectors, 7u);
    EXPECT_EQ(vol.dirBytes(), 7u * 512);
    EXPECT_TRUE(std::equal(vol.dir().begin(), vol.dir().begin() + 7 * 512, v.img.begin() + 7 * 512));
    // The buffer reaches at least one sector past the root, and that sector is zero.
    EXPECT_TRUE(std::all_of(vol.dir().begin() + 7 * 512, vol.dir().begin() + 8 * 512, [](auto b) { return b == 0; }));
}

TEST(Fat12Fat, SetEntryChangesOnlyItsTwelveBitsAndWritesBothCopies) {
    Volume v = pc720();
    // Every byte 0xFF makes every entry read 0xFFF, so any nibble the setter touches by mistake
    // shows in the bytes.
    std::fill_n(v.img.begin() + 512, 3 * 512, 0xFF);
    CountingDisk disk(v.img);
    Fat12Volume vol(disk);
    ASSERT_TRUE(vol.mount(v.info()));
    vol.setFatEntry(2, 0x123);  // bytes 3, 4 (low nibble)
    vol.setFatEntry(5, 0x456);  // bytes 7 (high nibble), 8
    vol.setFatEntry(8, 0x000);  // bytes 12, 13 (low nibble)
    disk.clear();
    ASSERT_TRUE(vol.writeFats());
    // writeFats writes the whole of copy 1, then the whole of copy 2, each from the one table in
    // memory.
    EXPECT_EQ(disk.writes, (std::vector<Call>{{1, 3}, {4, 3}}));  // copy 1, then copy 2
    // Byte 4 is 0xF1: entry 2's high nibble 1 below entry 3's untouched F. Byte 13 is 0xF0 for the
    // same reason with entries 8 and 9.
    const Bytes want{0xFF, 0xFF, 0xFF, 0x23, 0xF1, 0xFF, 0xFF, 0x6F, 0x45, 0xFF, 0xFF, 0xFF, 0x00, 0xF0, 0xFF};
    for (int copy = 0; copy < 2; ++copy)
        EXPECT_EQ(test::bytesAt(disk.mem.bytes(), v.fatAt(copy), want.size()), want) << "copy " << copy;
    EXPECT_EQ(vol.fatEntry(2), 0x123u);
    EXPECT_EQ(vol.fatEntry(3), 0xFFFu);
    EXPECT_EQ(vol.fatEntry(4), 0xFFFu);
    EXPECT_EQ(vol.fatEntry(5), 0x456u);
    EXPECT_EQ(vol.fatEntry(8), 0u);
    EXPECT_EQ(vol.fatEntry(9), 0xFFFu);
}

TEST(Fat12Fat, FreeClusters) {
    Volume v = pc720();
    // Clusters 2 to 4, the 0xFF7 mark on 6 and cluster 714 count as taken: 713 - 5 free.
    v.chain({2, 3, 4});
    v.fat(6, 0xFF7);
    v.fat(714, 0xFFF);  // the last cluster, N+1
    MemoryDisk disk(v.img);
    Fat12Volume vol(disk);
    ASSERT_TRUE(vol.mount(v.info()));
    EXPECT_EQ(vol.countFreeClusters(), 713u - 5);
    EXPECT_EQ(vol.firstFreeCluster(), 5u);
    // nextFreeCluster searches strictly after its argument and skips the marked cluster 6. Past
    // 713 nothing is free, because 714 is taken.
    EXPECT_EQ(vol.nextFreeCluster(5), 7u);
    EXPECT_EQ(vol.nextFreeCluster(712), 713u);
    EXPECT_EQ(vol.nextFreeCluster(713), std::nullopt);
    EXPECT_EQ(vol.clusterSector(2), 14u);
    // The last cluster, N + 1 = 714, starts at 14 + (714 - 2) * 2.
    EXPECT_EQ(vol.clusterSector(714), 14u + 712 * 2);
}

// Reads of a file's chain: one request per run of adjacent clusters.
TEST(Fat12Chain, ReadsRunsOfAdjacentClusters) {
    struct Case {
        std::vector<unsigned> chain;
        unsigned end;
        std::uint32_t size;
        std::vector<Call> reads;  // SPC 2, cluster c at 14 + (c - 2) x 2
        std::size_t gathered;     // clusters whose bytes land in the buffer
    } cases[] = {
        {{5, 6, 7, 10}, 0xFFF, 4 * 1024, {{20, 6}, {30, 2}}, 4},
        {{5, 6, 7, 10}, 0xFFF, 3 * 1024 + 1, {{20, 6}, {30, 2}}, 4},
        {{5, 6, 7, 10}, 0xFFF, 3 * 1024, {{20, 6}}, 3},  // size reached: cluster 10 not read
        {{5, 6, 7, 10}, 0xFF7, 4 * 1024, {{20, 6}, {30, 2}}, 4},
        {{9, 8, 20, 21}, 0xFFF, 4000, {{28, 2}, {26, 2}, {50, 4}}, 4},
        {{5, 6}, 0xFF7, 1024, {{20, 2}}, 1},
        {{5, 6}, 0xFF1, 5000, {{20, 4}}, 2},  // chain ends before the size
        {{5}, 0xFFF, 0, {{20, 2}}, 1},         // a size of 0 still reads its cluster
    };
    // Runs join only when the next cluster is c + 1: 9 then 8 is two requests. Reading stops once
    // size bytes are gathered, so the end mark of an unreached cluster is not checked. An end mark
    // met early (0xFF1) ends the read with success.
    for (const Case& c : cases) {
        Volume v = pc720();
        v.chain(c.chain, c.end);
        CountingDisk disk(v.img);
        Fat12Volume vol(disk);
        ASSERT_TRUE(vol.mount(v.info()));
        // A new buffer grows to the whole file, also when the chain ends early.
        ASSERT_TRUE(vol.readChainData(c.chain.front(), c.size)) << c.size;
        EXPECT_GE(vol.fileBuffer().size(), c.size);
        // The buffer is spoiled with 0xAB so the second read must set every byte itself, including
        // the zeros past an early end.
        std::fill_n(vol.fileBuffer(8192).begin(), 8192, 0xAB);
        disk.clear();
        ASSERT_TRUE(vol.readChainData(c.chain.front(), c.size)) << c.size;
        EXPECT_EQ(disk.reads, c.reads) << c.size;
        Bytes want;
        for (std::size_t i = 0; i < c.gathered; ++i) {
            const Bytes cl = v.cluster(c.chain[i]);
            want.insert(want.end(), cl.begin(), cl.end());
        }
        if (want.size() < c.size) want.resize(c.size, 0);  // an early end leaves zeros
        EXPECT_TRUE(std::equal(want.begin(), want.end(), vol.fileBuffer().begin())) << c.size;
    }
}

TEST(Fat12Chain, EmptyFileWithoutClusterReadsNothing) {
    Volume v = pc720();
    CountingDisk disk(v.img);
    Fat12Volume vol(disk);
    ASSERT_TRUE(vol.mount(v.info()));
    disk.clear();
    // Start cluster 0 is accepted only with size 0, and neither call reads anything.
    EXPECT_TRUE(vol.readChainData(0, 0));
    EXPECT_FALSE(vol.readChainData(0, 1));
    EXPECT_TRUE(disk.reads.empty());
}

TEST(Fat12Chain, FailedReadFails) {
    Volume v = pc720();
    v.chain({5, 6, 9});
    // Cluster 3 gets a one-cluster chain so loadSubdir reaches the disk and fails there, not on
    // the chain check.
    v.chain({3});
    CountingDisk disk(v.img);
    Fat12Volume vol(disk);
    ASSERT_TRUE(vol.mount(v.info()));
    // Every read now fails, and both the file read and the folder load must report it.
    disk.failReads = true;
    EXPECT_FALSE(vol.readChainData(5, 3000));
    EXPECT_FALSE(vol.loadSubdir(3));
}

// Subdirectories load every cluster of their chain, however long.
TEST(Fat12Subdir, LoadLimit) {
    struct Case {
        int spc;
        unsigned length;
        unsigned end;
        std::size_t loaded;
    } cases[] = {
        {1, 40, 0xFFF, 40}, {2, 40, 0xFFF, 40}, {1, 20, 0xFFF, 20}, {2, 3, 0xFF7, 3},
        {3, 40, 0xFFF, 40}, {1, 28, 0xFFF, 28}, {1, 1, 0xFF8, 1},
        {1, 500, 0xFFF, 500},  // 8000 entries

    };
    for (const Case& c : cases) {
        // SPC varies with 5 sectors a FAT and 2400 sectors in total: data starts at 1 + 10 + 7 =
        // 18.
        Volume v(volumeBoot(c.spc, 1, 5, 112, 2400));
        // A chain that wanders: odd clusters downwards, from 2 x length + 1.
        std::vector<unsigned> chain;
        // Length 40 gives 81, 79, ... 3. No two are adjacent, so each cluster must be its own
        // read.
        for (unsigned i = 0; i < c.length; ++i) chain.push_back(2 * (c.length - i) + 1);
        v.chain(chain, c.end);
        CountingDisk disk(v.img);
        Fat12Volume vol(disk);
        ASSERT_TRUE(vol.mount(v.info()));
        disk.clear();
        ASSERT_TRUE(vol.loadSubdir(chain.front())) << c.spc << " " << c.length;
        const CurrentDir& cur = vol.current();
        EXPECT_EQ(cur.startCluster, chain.front());
        EXPECT_EQ(cur.sizeSectors, c.loaded * c.spc);
        // chunkSectors records each cluster's first sector in chain order. The tests of
        // writeDirChunk below rely on it to map a slot back to its sector.
        ASSERT_EQ(cur.chunkSectors.size(), c.loaded);
        ASSERT_EQ(disk.reads.size(), c.loaded);
        for (std::size_t i = 0; i < c.loaded; ++i) {
            EXPECT_EQ(cur.chunkSectors[i], v.sectorOf(chain[i]));
            EXPECT_EQ(disk.reads[i], Call(static_cast<int>(v.sectorOf(chain[i])), c.spc));
            const Bytes cl = v.cluster(chain[i]);
            EXPECT_TRUE(std::equal(cl.begin(), cl.end(), vol.dir().begin() + i * v.clusterBytes())) << i;
        }
        const std::size_t bytes = c.loaded * v.clusterBytes();
        EXPECT_EQ(vol.dirBytes(), bytes);
        // The sector after the loaded clusters reads as zero.
        EXPECT_TRUE(std::all_of(vol.dir().begin() + bytes, vol.dir().begin() + bytes + 512, [](auto b) { return b == 0; }));
    }
}

// Slots: 32 bytes each, byte 0 marking never-used (0x00) and deleted (0xE5).
void putSlot(std::span<std::uint8_t> dir, std::size_t at, const char* name11) {
    std::copy_n(name11, 11, dir.begin() + at);
}

TEST(Fat12Slots, FreeEntryPrefersNeverUsed) {
    struct Case {
        bool subdir;
        std::vector<std::pair<std::size_t, std::uint8_t>> marks;  // slot offset, byte 0; the rest of the slots used
        std::optional<std::size_t> want;
    } cases[] = {
        {false, {{32, 0xE5}, {96, 0x00}}, 96},
        {false, {{32, 0xE5}, {96, 0xE5}}, 32},
        {false, {{0, 0x00}, {32, 0xE5}}, 0},
        {false, {}, std::nullopt},
        {true, {{0, 0x00}, {32, 0x00}, {320, 0xE5}}, 320},
        {true, {{0, 0xE5}, {32, 0xE5}, {64, 0xE5}, {1000 & ~31, 0x00}}, 992},
        {true, {{0, 0x00}, {32, 0xE5}}, std::nullopt},
    };
    for (const Case& c : cases) {
        Volume v = pc720();
        v.chain({4});
        CountingDisk disk(v.img);
        Fat12Volume vol(disk);
        ASSERT_TRUE(vol.mount(v.info()));
        if (c.subdir) {
            ASSERT_TRUE(vol.loadSubdir(4));
        }
        const auto dir = vol.dir();
        // Every slot starts with 'A' (in use) before the case marks its free ones.
        for (std::size_t o = 0; o < vol.dirBytes(); o += 32) dir[o] = 'A';
        // A never-used slot (0x00) wins over an earlier deleted one (0xE5). Otherwise the first
        // deleted slot is taken. In a folder, slots 0 and 32 are never offered, even when they are
        // marked free.
        for (auto [o, b] : c.marks) dir[o] = b;
        EXPECT_EQ(vol.findFreeEntry(), c.want) << c.subdir << " " << c.marks.size();
    }
}

TEST(Fat12Slots, FindByName) {
    Volume v = pc720();
    v.chain({4});
    MemoryDisk disk(v.img);
    Fat12Volume vol(disk);
    ASSERT_TRUE(vol.mount(v.info()));
    const PackedName dot{'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const PackedName readme{'R', 'E', 'A', 'D', 'M', 'E', ' ', ' ', 'T', 'X', 'T'};
    const PackedName deleted{0xE5, 'E', 'A', 'D', 'M', 'E', ' ', ' ', 'T', 'X', 'T'};
    const PackedName nothing{};
    auto dir = vol.dir();
    std::fill_n(dir.begin(), 7 * 512, 'Z');
    putSlot(dir, 0, ".          ");
    putSlot(dir, 64, "README  TXT");
    putSlot(dir, 96, "\xE5" "EADME  TXT");
    // The root's last slot is still found, so the search covers the whole 7 sectors.
    putSlot(dir, 7 * 512 - 32, "README  TXu");
    // Slot 128's name bytes are zero and the search still finds it, so a 0x00 first byte does not
    // end the scan.
    std::fill_n(dir.begin() + 128, 11, 0);
    EXPECT_EQ(vol.findEntryByName(dot), 0u);
    EXPECT_EQ(vol.findEntryByName(readme), 64u);
    // A 0xE5 first byte is compared like any other byte; deleted slots are not skipped here.
    EXPECT_EQ(vol.findEntryByName(deleted), 96u);
    EXPECT_EQ(vol.findEntryByName(nothing), 128u);
    EXPECT_EQ(vol.findEntryByName({'R', 'E', 'A', 'D', 'M', 'E', ' ', ' ', 'T', 'X', 'u'}), 7u * 512 - 32);
    EXPECT_EQ(vol.findEntryByName({'R', 'E', 'A', 'D', 'M', 'E', ' ', ' ', 'T', 'X', 'v'}), std::nullopt);

    ASSERT_TRUE(vol.loadSubdir(4));
    dir = vol.dir();
    std::fill_n(dir.begin(), 1024, 'Z');
    putSlot(dir, 0, ".          ");
    // The copy in slot 32 is skipped like slot 0, so the match found is the one in the cluster's
    // last slot.
    putSlot(dir, 32, "README  TXT");
    putSlot(dir, 992, "README  TXT");
    EXPECT_EQ(vol.findEntryByName(dot), std::nullopt);  // "." and ".." are not compared
    EXPECT_EQ(vol.findEntryByName(readme), 992u);
}

TEST(Fat12Write, ChainAllocatesLowestFreeAndWritesRuns) {
    struct Case {
        std::vector<unsigned> used;
        std::uint32_t size;
        std::vector<unsigned> chain;
        std::vector<Call> writes;  // SPC 2, cluster c at 14 + (c - 2) x 2
    } cases[] = {
        {{2, 3, 5, 9}, 4 * 1024 + 1, {4, 6, 7, 8, 10}, {{18, 2}, {22, 6}, {30, 2}}},
        {{2, 3, 5, 9}, 0, {4}, {{18, 2}}},  // a file of 0 bytes gets one cluster
        {{}, 3 * 1024, {2, 3, 4}, {{14, 6}}},
        {{3}, 1, {2}, {{14, 2}}},
        {{2, 4, 6}, 2048, {3, 5}, {{16, 2}, {20, 2}}},
    };
    // With 2, 3, 5 and 9 taken, 4097 bytes need five clusters, lowest free first: 4, 6, 7, 8 and
    // 10. They are written as runs 4 (sector 18), 6 to 8 (sector 22, 6 sectors) and 10 (sector
    // 30). Size 0 still gets one cluster.
    for (const Case& c : cases) {
        Volume v = pc720();
        for (unsigned u : c.used) v.fat(u, 0xFFF);
        CountingDisk disk(v.img);
        Fat12Volume vol(disk);
        ASSERT_TRUE(vol.mount(v.info()));
        const Bytes data = test::randomBytes(c.size, c.size + 1);
        // 0x77 behind the data shows that the writer pads the last cluster with zeros instead of
        // writing stale buffer bytes.
        std::fill_n(vol.fileBuffer(16384).begin(), 16384, 0x77);
        std::copy(data.begin(), data.end(), vol.fileBuffer().begin());
        disk.clear();
        // Returns the first cluster of the new chain, which is what the slot's start field needs.
        EXPECT_EQ(vol.writeChainData(c.size), c.chain.front()) << c.size;
        EXPECT_EQ(disk.writes, c.writes) << c.size;
        for (std::size_t i = 0; i < c.chain.size(); ++i)
            EXPECT_EQ(vol.fatEntry(c.chain[i]), i + 1 < c.chain.size() ? c.chain[i + 1] : 0xFFFu);
        Bytes want = data;
        want.resize(c.chain.size() * 1024, 0);  // the last cluster padded with zeros
        for (std::size_t i = 0; i < c.chain.size(); ++i)
            EXPECT_EQ(test::bytesAt(disk.mem.bytes(), v.sectorOf(c.chain[i]) * 512u, 1024),
                          test::bytesAt(want, i * 1024, 1024))
                    << "cluster " << c.chain[i];
        for (unsigned u : c.used) EXPECT_EQ(vol.fatEntry(u), 0xFFFu);
    }
}

TEST(Fat12Write, TooFewFreeClustersOrFailedWrite) {
    Volume v = pc720();
    // Every cluster except 100 and 500 is marked taken.
    for (unsigned c = 2; c <= 714; ++c)
        if (c != 100 && c != 500) v.fat(c, 0xFFF);
    CountingDisk disk(v.img);
    Fat12Volume vol(disk);
    ASSERT_TRUE(vol.mount(v.info()));
    EXPECT_EQ(vol.countFreeClusters(), 2u);
    disk.clear();
    // Three clusters are needed and two are free, so the call is refused before any write and the
    // FAT is left unchanged.
    EXPECT_EQ(vol.writeChainData(2049), std::nullopt);  // 3 clusters
    EXPECT_TRUE(disk.writes.empty());
    EXPECT_EQ(vol.fatEntry(100), 0u);
    EXPECT_EQ(vol.fatEntry(500), 0u);
    disk.failWrites = true;
    // The first run, cluster 100 at 14 + 98 * 2, fails, and no further write is tried.
    EXPECT_EQ(vol.writeChainData(2048), std::nullopt);
    EXPECT_EQ(disk.writes, (std::vector<Call>{{14 + 98 * 2, 2}}));
    // A size past the file buffer is refused outright.
    EXPECT_EQ(vol.writeChainData(kFileBufferBytes + 1), std::nullopt);
}

TEST(Fat12Write, DirChunks) {
    struct Case {
        bool subdir;
        std::size_t slot;
        std::optional<Call> write;  // nothing: refused
        std::size_t from;           // directory buffer offset written
    } cases[] = {
        {false, 0, Call{7, 2}, 0},
        {false, 1023, Call{7, 2}, 0},
        {false, 1024, Call{9, 2}, 1024},
        {false, 3 * 1024 + 32, Call{13, 1}, 3072},  // the last root sector alone
        {false, 7 * 512, std::nullopt, 0},
        {true, 0, Call{14 + 7 * 2, 2}, 0},
        {true, 1024 + 64, Call{14 + 3 * 2, 2}, 1024},
        {true, 2 * 1024 + 992, Call{14 + 20 * 2, 2}, 2048},
        {true, 3 * 1024, std::nullopt, 0},
    };
    // Root chunks are one cluster's worth (2 sectors) from sector 7, so slot 3104 falls in the
    // last chunk, which is the seventh root sector alone. In the folder, slots map through the
    // chain 9, 5, 22 to sectors 28, 20 and 54. Slots past the directory are refused with no write.
    for (const Case& c : cases) {
        Volume v = pc720();
        v.chain({9, 5, 22});
        CountingDisk disk(v.img);
        Fat12Volume vol(disk);
        ASSERT_TRUE(vol.mount(v.info()));
        if (c.subdir) {
            ASSERT_TRUE(vol.loadSubdir(9));
        }
        // A patterned buffer shows which directory bytes reached the disk.
        for (std::size_t i = 0; i < vol.dirBytes(); ++i) vol.dir()[i] = static_cast<std::uint8_t>(i * 7 + 3);
        disk.clear();
        EXPECT_EQ(vol.writeDirChunk(c.slot), c.write.has_value()) << c.slot;
        if (!c.write) {
            EXPECT_TRUE(disk.writes.empty());
            continue;
        }
        ASSERT_EQ(disk.writes, std::vector<Call>{*c.write}) << c.slot;
        const std::size_t n = static_cast<std::size_t>(c.write->second) * 512;
        EXPECT_TRUE(std::equal(vol.dir().begin() + c.from, vol.dir().begin() + c.from + n,
                               disk.mem.bytes().begin() + c.write->first * 512));
    }
}

TEST(Fat12Write, RootDir) {
    Volume v = pc720();
    CountingDisk disk(v.img);
    Fat12Volume vol(disk);
    ASSERT_TRUE(vol.mount(v.info()));
    for (std::size_t i = 0; i < vol.dirBytes(); ++i) vol.dir()[i] = static_cast<std::uint8_t>(i * 5);
    disk.clear();
    ASSERT_TRUE(vol.writeRootDir());
    // writeRootDir writes all 7 root sectors in one request.
    EXPECT_EQ(disk.writes, std::vector<Call>{Call(7, 7)});
    EXPECT_TRUE(std::equal(vol.dir().begin(), vol.dir().begin() + 3584, disk.mem.bytes().begin() + 3584));
}

// Hostile chains: each fails without reading outside its buffers, and a
// failed subdirectory load keeps the directory that was loaded.
TEST(Fat12Hostile, BadChainsFail) {
    struct Case {
        const char* what;
        std::vector<unsigned> chain;
        unsigned end;
    } cases[] = {
        {"loop", {5, 6, 7}, 5},
        {"loop on itself", {5}, 5},
        {"into cluster 0", {5, 6}, 0},
        {"into cluster 1", {5, 6}, 1},
        {"past N+1", {5, 6}, 715},
        {"far past N+1", {5, 6}, 0xFF0},
    };
    for (const Case& c : cases) {
        // With SPC 1 and 727 sectors, data starts at 14 and N = 713, so 715 and 0xFF0 lie past N +
        // 1 = 714.
        Volume v(volumeBoot(1, 1, 3, 112, 727));  // SPC 1, N = 713
        v.chain(c.chain, c.end);
        MemoryDisk disk(v.img);
        Fat12Volume vol(disk);
        ASSERT_TRUE(vol.mount(v.info()));
        ASSERT_EQ(vol.layout().clusterCount, 713u);
        // The marker must survive the failed load: the root stays loaded and unchanged.
        vol.dir()[0] = 'Q';
        EXPECT_FALSE(vol.loadSubdir(5)) << c.what;
        EXPECT_EQ(vol.current().startCluster, 0u);
        EXPECT_EQ(vol.current().sizeSectors, 7u);
        EXPECT_EQ(vol.dir()[0], 'Q');
        EXPECT_FALSE(vol.readChainData(5, 100000)) << c.what;
    }
    Volume v(volumeBoot(1, 1, 3, 112, 727));
    MemoryDisk disk(v.img);
    Fat12Volume vol(disk);
    ASSERT_TRUE(vol.mount(v.info()));
    // Start clusters outside 2 to N + 1 fail before any chain is walked.
    for (unsigned start : {0u, 1u, 715u, 0xFFFu}) {
        EXPECT_FALSE(vol.loadSubdir(start)) << start;
        EXPECT_FALSE(vol.readChainData(start, 10)) << start;
    }
}

TEST(Fat12Hostile, SizesBeyondTheFileBuffer) {
    Volume v = pc720();
    std::vector<unsigned> all;
    // One chain through every cluster, all adjacent.
    for (unsigned c = 2; c <= 714; ++c) all.push_back(c);
    v.chain(all);
    CountingDisk disk(v.img);
    Fat12Volume vol(disk);
    ASSERT_TRUE(vol.mount(v.info()));
    disk.clear();
    EXPECT_FALSE(vol.readChainData(2, 0xFFFFFF));  // the largest 24-bit size
    EXPECT_FALSE(vol.readChainData(2, kFileBufferBytes + 1));
    // Both sizes pass the file buffer and are refused without reading, though the chain would
    // serve them.
    EXPECT_TRUE(disk.reads.empty());
    EXPECT_TRUE(vol.readChainData(2, 713 * 1024));  // the whole disk in one run
    // 713 clusters of 2 sectors read as one request of 1426 sectors.
    EXPECT_EQ(disk.reads, std::vector<Call>{Call(14, 1426)});
}

TEST(Fat12Hostile, ClustersLargerThanTheBuffers) {
    // 255 sectors a cluster: 15 clusters pass the file buffer; a folder of
    // them loads whole, one read a cluster.
    Volume v(volumeBoot(255, 1, 3, 112, 14 + 20 * 255));
    v.chain({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
    CountingDisk disk(v.img);
    Fat12Volume vol(disk);
    ASSERT_TRUE(vol.mount(v.info()));
    disk.clear();
    // The chain covers 16 clusters, but the file buffer size is refused before any read.
    EXPECT_FALSE(vol.readChainData(2, kFileBufferBytes));
    EXPECT_TRUE(disk.reads.empty());
    EXPECT_TRUE(vol.readChainData(2, 14 * 255 * 512));
    EXPECT_TRUE(vol.loadSubdir(2));
    // 14 clusters of 255 sectors read as one adjacent run. loadSubdir then reads all 16 clusters
    // one request each, since folders are read a cluster at a time.
    std::vector<Call> want{Call(14, 14 * 255)};
    for (int i = 0; i < 16; ++i) want.emplace_back(14 + i * 255, 255);
    EXPECT_EQ(disk.reads, want);
    EXPECT_EQ(vol.current().sizeSectors, 16u * 255);
    // Two clusters of 40 sectors: 80 sectors, then a zero sector.
    Volume w(volumeBoot(40, 1, 3, 112, 14 + 5 * 40));
    // The folder here is 80 sectors long, and the buffer holds all of them plus a zero sector
    // after.
    w.chain({2, 3});
    MemoryDisk wd(w.img);
    Fat12Volume wv(wd);
    ASSERT_TRUE(wv.mount(w.info()));
    ASSERT_TRUE(wv.loadSubdir(2));
    EXPECT_EQ(wv.current().sizeSectors, 80u);
    EXPECT_TRUE(std::equal(wv.dir().begin(), wv.dir().begin() + 80 * 512, w.img.begin() + 14 * 512));
    EXPECT_TRUE(std::all_of(wv.dir().begin() + 80 * 512, wv.dir().begin() + 81 * 512, [](auto b) { return b == 0; }));
}

TEST(Fat12Hostile, MountRefusesFiguresTheBuffersCannotHold) {
    struct Case {
        const char* what;
        int spc, spf, rootSectors, total;
        bool ok;
    } cases[] = {
        {"82 FAT sectors", 2, 82, 7, 1440, true},    {"83 FAT sectors", 2, 83, 7, 1440, false},
        {"255 FAT sectors", 2, 255, 7, 1440, false}, {"40 root sectors", 2, 3, 40, 1440, true},
        {"41 root sectors", 2, 3, 41, 1440, true},   {"0 sectors a cluster", 0, 3, 7, 1440, false},
        {"1000 root sectors", 2, 3, 1000, 1440, true}, {"1434 root sectors", 2, 3, 1434, 1440, false},
        {"data past the end", 2, 3, 7, 13, false},   {"no data clusters", 2, 3, 7, 14, true},
    };
    for (const Case& c : cases) {
        const Volume v = pc720();
        BootSectorInfo info = v.info();
        info.sectorsPerCluster = c.spc;
        info.sectorsPerFat = c.spf;
        info.rootDirSectors = c.rootSectors;
        // Offsets 19 and 20 carry the 16-bit total sector count.
        info.bootSector[19] = static_cast<std::uint8_t>(c.total);
        info.bootSector[20] = static_cast<std::uint8_t>(c.total >> 8);
        CountingDisk disk(v.img);
        Fat12Volume vol(disk);
        // 1434 root sectors put the data past 1440; 14 sectors in total leave a data area with no
        // clusters, which is still accepted.
        EXPECT_EQ(vol.mount(info), c.ok) << c.what;
        EXPECT_EQ(vol.mounted(), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_TRUE(disk.reads.empty()) << c.what;
            // An unmounted volume refuses every write and sends nothing to the disk.
            EXPECT_FALSE(vol.writeFats());
            EXPECT_FALSE(vol.writeRootDir());
            EXPECT_FALSE(vol.writeDirChunk(0));
            EXPECT_EQ(vol.writeChainData(10), std::nullopt);
            EXPECT_TRUE(disk.writes.empty()) << c.what;
        }
    }
}

TEST(Fat12Entry, Fields) {
    std::array<std::uint8_t, 32> e{};
    e[11] = 0x10;
    e[26] = 0x34;
    e[27] = 0x12;
    e[28] = 0x56;
    e[29] = 0x34;
    e[30] = 0x12;
    // Start cluster from bytes 26 and 27, size from 28 to 31, both little-endian.
    e[31] = 0x99;  // the size's top byte; the list line shows the low three
    EXPECT_EQ(entryStartCluster(e), 0x1234u);
    EXPECT_EQ(entrySize(e), 0x99123456u);
    EXPECT_EQ(entryListedSize(e), 0x123456u);
    const std::pair<std::uint8_t, std::pair<bool, bool>> attrs[] = {
        {0x10, {true, false}}, {0x18, {true, false}}, {0x08, {false, true}}, {0x28, {false, true}},
        {0x20, {false, false}}, {0x00, {false, false}}, {0x07, {false, false}},
    };
    // 0x10 wins over the label bit (0x18 is a folder). 0x08 is a label with or without 0x20. 0x07
    // marks neither.
    for (auto [attr, want] : attrs) {
        e[11] = attr;
        EXPECT_EQ(entryIsDir(e), want.first) << int(attr);
        EXPECT_EQ(entryIsLabel(e), want.second) << int(attr);
    }
}

}  // namespace
}  // namespace df
