// The FAT12 file system of Atari ST and PC floppies, over the sector access
// of the disk in use (floppy, raw or MSA image, or memory).
//
// Layout, from the boot sector: 512 bytes a sector (bytes 11-12),
// `reservedSectors` (bytes 14-15, 0 taken as 1), `fatCount` FAT copies
// (byte 16, 0 taken as 2) of `sectorsPerFat` sectors (bytes 22-23), the root
// directory of `rootDirSectors` sectors (32-byte entries, their count in
// bytes 17-18), then the data clusters 2 .. N+1 of `sectorsPerCluster`
// sectors each, up to the total sectors (bytes 19-20, or 32-35 when those
// are 0). A volume of 4085 clusters or more is FAT16, not FAT12. A FAT entry is 12 bits: entry c lies at
// byte (3 x c) / 2, in the low 12 bits of the little-endian word there when c
// is even, in the high 12 bits when odd. 0 is free, 2..0xFF0 the next
// cluster, anything above 0xFF0 ends a chain.
//
// A directory entry is 32 bytes: name (0-7) and extension (8-10) padded with
// blanks, attribute (11: 0x10 directory, else 0x08 volume label), time
// (22-23) and date (24-25) in MS-DOS form, start cluster (26-27) and a 32-bit
// size (28-31). Byte 0 marks the slot:
// 0x00 never used (and no used slot follows), 0xE5 deleted, "." the "." and
// ".." entries of a subdirectory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/boot_sector.h"
#include "disk/disk_access.h"

namespace df {

constexpr std::size_t kDirEntryBytes = 32;
// The FAT buffer's size: what the largest floppy volumes need.
constexpr std::uint32_t kFatImageSectors = 82;
// The fewest clusters of a FAT16 volume.
constexpr std::uint32_t kFat16Clusters = 4085;
// The deepest folder level the path holds.
constexpr int kMaxDepth = 8;
// The file buffer: the largest file Add files accepts (1,800,000 bytes)
// rounded up to whole clusters of up to 64 sectors; larger than any file a
// floppy can carry (2880 sectors).
constexpr std::size_t kFileBufferBytes = 3584 * 512;
constexpr unsigned kEndOfChain = 0xFFF;
// The most sectors streamChainData reads at a time.
constexpr int kStreamSectors = 128;

struct VolumeLayout {
    std::uint32_t bytesPerSector = 0;
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t reservedSectors = 0;
    std::uint32_t fatCount = 0;
    std::uint32_t sectorsPerFat = 0;
    std::uint32_t rootDirSectors = 0;
    std::uint32_t totalSectors = 0;
    std::uint32_t rootStart = 0;
    std::uint32_t dataStart = 0;
    // N: clusters 2 .. N+1 exist; (totalSectors - dataStart) / SPC, but no
    // more than one FAT copy of sectorsPerFat sectors has entries for.
    std::uint32_t clusterCount = 0;
    // The clusters the data area holds, whatever the FAT has entries for:
    // what tells FAT12 from FAT16.
    std::uint32_t dataClusters = 0;
};

// Why a volume is not taken, found from its figures before anything is
// read; each refuses reading and writing alike.
enum class VolumeRefusal {
    None,
    NoVolume,     // the figures describe no volume the model holds
    SectorSize,   // sectors of other than 512 bytes
    Fat16,        // 4085 clusters or more
    FatsOutside,  // the FAT copies end past the disk
    RootOutside,  // the root directory ends past the disk
    DataOutside,  // the total sectors reach past the disk
};

// What stops a volume of layout `l` on a disk of `diskSectors` sectors
// (nothing: the disk's size is not known, so nothing lies outside it).
VolumeRefusal volumeRefusal(const VolumeLayout& l, std::optional<std::uint64_t> diskSectors);
// What a refusal names, for the command line: "FAT16 volume: writing is
// not supported", "the root directory lies outside the image"; empty for
// None and NoVolume.
std::string volumeRefusalText(VolumeRefusal r, const VolumeLayout& l, bool forWrite);

// The directory that the directory buffer holds, and the path to it.
struct CurrentDir {
    int depth = 0;                   // 0 the root, 1 to kMaxDepth below it
    unsigned startCluster = 0;       // 0 for the root
    std::uint32_t sizeSectors = 0;   // sectors loaded
    std::vector<std::uint32_t> chunkSectors;  // subdirectory: first sector of each loaded cluster
    // Bytes 0-10 of the entries of the folders on the path, levels 1 to 8
    // (index 0 unused).
    std::array<std::array<std::uint8_t, 11>, kMaxDepth + 1> pathStack{};
    // Per level 0 to 7: the slot offset at which Extract resumes a parent.
    std::array<std::int32_t, kMaxDepth> positionStack{};
};

using PackedName = std::array<std::uint8_t, 11>;

class Fat12Volume {
public:
    explicit Fat12Volume(DiskAccess& disk) : disk_(disk) {}

    // Derives the layout from the boot sector and its figures, reads FAT copy
    // 1 and loads the root. False, with nothing read, when volumeRefusal
    // refuses the layout on a disk of `diskSectors` sectors, or the figures
    // do not describe a volume the model holds (0 sectors per cluster, a
    // FAT above kFatImageSectors, or data starting past the end); a failed
    // read is not reported (the buffers keep what was read).
    bool mount(const BootSectorInfo& boot, std::optional<std::uint64_t> diskSectors = std::nullopt);
    bool mounted() const { return mounted_; }
    // Why the last mount refused the volume.
    VolumeRefusal refusal() const { return refusal_; }
    const VolumeLayout& layout() const { return layout_; }
    // The layout figures again from the boot sector (Dir Up to the root).
    void deriveLayout(const BootSectorInfo& boot);

    unsigned fatEntry(unsigned cluster) const;
    void setFatEntry(unsigned cluster, unsigned value);
    std::uint32_t clusterSector(unsigned cluster) const;
    // A cluster a chain may name: 2 .. N+1.
    bool validCluster(unsigned cluster) const;
    // Counted once, then kept as setFatEntry frees and takes clusters.
    unsigned countFreeClusters() const;
    std::optional<unsigned> firstFreeCluster() const;
    std::optional<unsigned> nextFreeCluster(unsigned after) const;
    // The lowest free clusters, at most `most` of them, ascending.
    std::vector<unsigned> lowestFreeClusters(std::size_t most) const;
    // Links the clusters into one chain in their order, the last 0xFFF.
    void linkChain(const std::vector<unsigned>& chain);

    bool loadRootDir();
    // Loads the whole chain from `start`; false on a failed read, or a chain
    // that leaves 2..N+1 or loops, and then the current directory stays as
    // it was. The 512 bytes after the loaded data are zero. The caller keeps
    // depth and pathStack.
    bool loadSubdir(unsigned start);
    // The current subdirectory one cluster longer: the lowest free cluster,
    // zeroed on the disk, linked after its last (the FAT image only). False
    // in the root, with no free cluster, or when the write fails (then the
    // FAT image is as it was).
    bool growSubdir();

    // The slot offset of a name in the current directory (from 64 in a
    // subdirectory, 0 in the root), or nothing. A subdirectory is a current
    // directory with a start cluster.
    std::optional<std::size_t> findEntryByName(const PackedName& name) const;
    // The first never-used slot, else the first deleted one, else nothing.
    std::optional<std::size_t> findFreeEntry() const;

    // The file's data into the file buffer from offset 0, runs of adjacent
    // clusters one read each. False on a failed read, a size above
    // kFileBufferBytes, or a chain that leaves 2..N+1 or loops before `size`
    // bytes are gathered, or whole clusters that would end past the buffer.
    // A chain that ends early succeeds with zeros after what it held. A
    // size of 0 with no valid start cluster reads nothing and succeeds.
    bool readChainData(unsigned start, std::uint32_t size);
    // The same file's bytes handed to `sink` piece by piece (at most
    // kStreamSectors sectors read at a time, what lies past `size` left
    // out), then zeros up to `size` where the chain ends early; memory stays
    // bounded whatever the file's size. False as readChainData fails, or
    // when `sink` does.
    bool streamChainData(unsigned start, std::uint32_t size,
                         const std::function<bool(const std::uint8_t* bytes, std::size_t n)>& sink);
    // The bytes the last readChainData or streamChainData found in its chain, at most its size
    // (fewer when the chain ended early).
    std::uint32_t chainBytesRead() const { return chainBytesRead_; }
    // The bytes of the whole clusters of the chain from `start` up to its
    // end; nothing when it leaves 2..N+1 or loops.
    std::optional<std::uint64_t> chainBytes(unsigned start) const;
    // The bytes of the data area's clusters 2..N+1: no file is larger.
    std::uint64_t dataAreaBytes() const;
    // Allocates the lowest free clusters for `size` bytes of the file buffer
    // (at least one cluster), links them, ending with 0xFFF, and writes them
    // in runs; the first cluster, or nothing when a write fails or too few
    // clusters are free (then the FAT image is as it was). The writes below fail
    // on a volume that is not mounted.
    std::optional<unsigned> writeChainData(std::uint32_t size);
    // False for a slot past the loaded directory.
    bool writeDirChunk(std::size_t slotOffset);
    bool writeRootDir();
    // The FAT image into every FAT copy, copy 1 first.
    bool writeFats();
    // The FAT image differs from what the disk's copies were last known to
    // hold (read at mount, or written whole by writeFats): true after a
    // failed writeFats until one succeeds.
    bool fatsChanged() const;

    // The directory buffer: sizeSectors x 512 bytes of entries and 512 zero
    // bytes after them.
    std::span<std::uint8_t> dir() { return dir_; }
    std::span<const std::uint8_t> dir() const { return dir_; }
    std::size_t dirBytes() const { return static_cast<std::size_t>(current_.sizeSectors) * kSectorBytes; }
    CurrentDir& current() { return current_; }
    const CurrentDir& current() const { return current_; }
    // The file buffer, grown to hold at least `bytes` (no more than
    // kFileBufferBytes): it takes memory only as files need it, so a listing
    // never pays for it, and bytes never written are zero.
    std::span<std::uint8_t> fileBuffer(std::size_t bytes = 0);
    // The sectors the volume lives on.
    DiskAccess& disk() { return disk_; }

private:
    // The runs of adjacent clusters of the chain from `start` (a valid
    // cluster) as far as `size` bytes reach, in order: each run's first
    // sector and cluster count to `run`. False when the chain leaves 2..N+1
    // or loops first, or `run` fails.
    bool chainRuns(unsigned start, std::uint32_t size,
                   const std::function<bool(std::uint32_t sector, std::size_t clusters)>& run) const;

    DiskAccess& disk_;
    std::uint32_t chainBytesRead_ = 0;
    bool mounted_ = false;
    VolumeRefusal refusal_ = VolumeRefusal::None;
    VolumeLayout layout_;
    // The free clusters of the FAT image, or -1 when not counted yet.
    mutable std::int64_t freeClusters_ = -1;
    // Every cluster below it is in use (the search for a free one starts there).
    mutable unsigned freeFrom_ = 2;
    // One FAT copy, its sectorsPerFat sectors (sized at mount: no more
    // memory is touched than the volume's FAT needs).
    std::vector<std::uint8_t> fat_;
    // The FAT copies as the disk holds them; empty when not known.
    std::vector<std::uint8_t> fatsOnDisk_;
    std::vector<std::uint8_t> dir_ = std::vector<std::uint8_t>(kSectorBytes);
    CurrentDir current_;
    std::vector<std::uint8_t> file_;
};

// Entry fields.
unsigned entryStartCluster(std::span<const std::uint8_t> entry);
std::uint32_t entrySize(std::span<const std::uint8_t> entry);
// The size as the browser's list line shows it: bytes 28-30 alone.
std::uint32_t entryListedSize(std::span<const std::uint8_t> entry);
bool entryIsDir(std::span<const std::uint8_t> entry);
bool entryIsLabel(std::span<const std::uint8_t> entry);  // not a directory, bit 0x08

}  // namespace df
