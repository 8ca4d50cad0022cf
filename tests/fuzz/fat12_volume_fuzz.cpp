// Arbitrary bytes as a raw FAT12 image in memory: mount it from its own boot
// sector, list the root, walk into every folder (8 levels at most) and read
// every file. Nothing may read or write outside a buffer, and what the model
// reports must stay within its figures.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "commands/imaging/identify.h"
#include "disk/disk_access.h"
#include "filesystems/fat12/fat12_volume.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

// Bounds the whole walk: a folder tree can name the same folders again and again.
int budget = 0;

void walk(df::Fat12Volume& vol, int depth) {
    const df::CurrentDir& cur = vol.current();
    require(vol.dir().size() >= vol.dirBytes() + df::kSectorBytes);
    require(cur.chunkSectors.size() * vol.layout().sectorsPerCluster == cur.sizeSectors || cur.startCluster == 0);
    // The walk of the entries always meets a never-used slot within the buffer.
    require(std::all_of(vol.dir().begin() + vol.dirBytes(), vol.dir().begin() + vol.dirBytes() + 512,
                        [](std::uint8_t b) { return b == 0; }));
    if (auto f = vol.findFreeEntry()) require(*f < vol.dirBytes() && *f % 32 == 0 && (cur.startCluster == 0 || *f >= 64));
    const Bytes dir(vol.dir().begin(), vol.dir().begin() + vol.dirBytes());
    for (std::size_t o = 0; o + 32 <= dir.size() && budget > 0; o += 32) {
        const std::span<const std::uint8_t> e(dir.data() + o, 32);
        if (e[0] == 0x00) break;
        if (e[0] == 0xE5 || e[0] == '.') continue;
        --budget;
        if (df::entryIsDir(e)) {
            if (depth >= df::kMaxDepth) continue;
            if (vol.loadSubdir(df::entryStartCluster(e))) walk(vol, depth + 1);
        } else if (!df::entryIsLabel(e)) {
            vol.readChainData(df::entryStartCluster(e), df::entrySize(e));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 512) return 0;
    df::BootSector boot{};
    std::copy_n(data, boot.size(), boot.begin());
    // One disk and one volume for all inputs (the buffers are large), so
    // every mount must also forget the input before.
    static df::MemoryDisk disk;
    static df::Fat12Volume local(disk);
    disk.bytes().assign(data, data + size);
    // The image's size bounds the figures, and with them the buffers.
    if (!local.mount(df::bootSectorInfo(boot), size / df::kSectorBytes)) return 0;
    const df::VolumeLayout& l = local.layout();
    require(l.sectorsPerFat <= df::kFatImageSectors && l.dataStart <= size / df::kSectorBytes);
    require(local.countFreeClusters() <= l.clusterCount);
    if (auto c = local.firstFreeCluster()) require(local.validCluster(*c));
    budget = 512;
    walk(local, 0);
    // The same again after Dir Up to the root.
    local.deriveLayout(df::bootSectorInfo(boot));
    local.loadRootDir();
    budget = 64;
    walk(local, 0);
    return 0;
}
