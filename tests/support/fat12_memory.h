// A hand-laid FAT12 image (support/fat12_fixture.h) mounted from memory,
// with no window: for the model's face and the transfer commands. Writes
// to chosen sectors can be made to fail.
#pragma once

#include <algorithm>
#include <set>

#include "commands/imaging/identify.h"
#include "disk/disk_access.h"
#include "filesystems/fat12/fat12_volume.h"
#include "support/fat12_fixture.h"

namespace df::test {

// A memory disk whose writes that touch one of `failing` fail.
class FaultyMemoryDisk : public MemoryDisk {
public:
    using MemoryDisk::MemoryDisk;
    std::set<int> failing;
    bool write(int first, int count, const std::uint8_t* buffer) override {
        for (int s : failing)
            if (s >= first && s < first + count) return false;
        return MemoryDisk::write(first, count, buffer);
    }
};

struct MountedImage {
    explicit MountedImage(Fat12Image& img) : disk(img.bytes()) {
        BootSector boot{};
        std::copy_n(img.bytes().begin(), boot.size(), boot.begin());
        mounted = vol.mount(bootSectorInfo(boot));
    }
    const Bytes& bytes() const { return disk.bytes(); }

    FaultyMemoryDisk disk;
    Fat12Volume vol{disk};
    bool mounted = false;
};

// FAT entry c of copy 0 or 1 of the 720K layout.
inline unsigned fatOf(const Bytes& img, int copy, unsigned c) {
    const std::size_t at = (1 + 3 * copy) * 512u + c * 3 / 2;
    const unsigned w = img[at] | img[at + 1] << 8;
    return c % 2 ? w >> 4 : w & 0xFFF;
}

// The root's slots from `from` on taken by empty files F10NN.BIN.
inline void fillRoot(Fat12Image& img, int from) {
    for (int s = from; s < 112; ++s) img.root(s, fileSlot("F" + std::to_string(1000 + s) + "    BIN", 0, 0));
}
// Every cluster from `first` to the last (714) taken, as one chain.
inline void takeClustersFrom(Fat12Image& img, unsigned first) {
    std::vector<unsigned> rest;
    for (unsigned c = first; c < 715; ++c) rest.push_back(c);
    img.chain(rest);
}

}  // namespace df::test
