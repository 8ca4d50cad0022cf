// A hand-laid FAT12 image for the browser tests: a 720K volume (2 sectors a
// cluster, 1 reserved sector, two FATs of 3 sectors, 7 root sectors, 1440
// sectors), so FAT copy 1 is sectors 1-3, copy 2 sectors 4-6, the root
// sectors 7-13 and cluster c begins at sector 14 + (c - 2) x 2. The browser
// opens it as a raw image file.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/disks.h"
#include "support/fakes.h"

namespace df::test {

using Slot = std::array<std::uint8_t, 32>;

// A directory entry: `name11` is the 11 name and extension bytes as stored.
inline Slot slot(const std::string& name11, std::uint8_t attr, unsigned cluster, std::uint32_t size = 0,
                 std::uint16_t time = 0, std::uint16_t date = 0) {
    Slot s{};
    std::memcpy(s.data(), name11.data(), std::min<std::size_t>(11, name11.size()));
    s[11] = attr;
    s[22] = time & 0xFF;
    s[23] = time >> 8;
    s[24] = date & 0xFF;
    s[25] = date >> 8;
    s[26] = cluster & 0xFF;
    s[27] = (cluster >> 8) & 0xFF;
    s[28] = size & 0xFF;
    s[29] = (size >> 8) & 0xFF;
    s[30] = (size >> 16) & 0xFF;
    return s;
}
inline Slot fileSlot(const std::string& name11, unsigned cluster, std::uint32_t size, std::uint16_t time = 0,
                     std::uint16_t date = 0) {
    return slot(name11, 0x20, cluster, size, time, date);
}
inline Slot dirSlot(const std::string& name11, unsigned cluster) { return slot(name11, 0x10, cluster); }

// MS-DOS date and time fields.
constexpr std::uint16_t dosDate(int y, int m, int d) { return static_cast<std::uint16_t>((y - 1980) << 9 | m << 5 | d); }
constexpr std::uint16_t dosTime(int h, int mi, int s) { return static_cast<std::uint16_t>(h << 11 | mi << 5 | s / 2); }

class Fat12Image {
public:
    static constexpr int kClusterBytes = 1024;
    Geometry geometry{9, 80, 2};

    Fat12Image() : img_(rawDisk(geometry, 77, fatBootSector(pc720kBoot()))) {
        // FATs and root empty; the media byte in FAT entries 0 and 1.
        std::fill(img_.begin() + 512, img_.begin() + 14 * 512, 0);
        for (int copy = 0; copy < 2; ++copy) {
            const std::size_t fat = (1 + 3 * copy) * 512u;
            img_[fat] = 0xF9;
            img_[fat + 1] = 0xFF;
            img_[fat + 2] = 0xFF;
        }
    }

    static std::size_t clusterOffset(unsigned c) { return (14 + (c - 2) * 2) * 512u; }

    // FAT entry c in both copies.
    void fat(unsigned c, unsigned v) {
        for (int copy = 0; copy < 2; ++copy) {
            const std::size_t o = (1 + 3 * copy) * 512u + c * 3 / 2;
            if (c % 2 == 0) {
                img_[o] = v & 0xFF;
                img_[o + 1] = static_cast<std::uint8_t>((img_[o + 1] & 0xF0) | ((v >> 8) & 0x0F));
            } else {
                img_[o] = static_cast<std::uint8_t>((img_[o] & 0x0F) | ((v & 0x0F) << 4));
                img_[o + 1] = (v >> 4) & 0xFF;
            }
        }
    }
    // The chain through `clusters`, ending with 0xFFF.
    void chain(const std::vector<unsigned>& clusters) {
        for (std::size_t i = 0; i < clusters.size(); ++i)
            fat(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0xFFF);
    }
    void root(int index, const Slot& s) { std::copy(s.begin(), s.end(), img_.begin() + 7 * 512 + index * 32); }
    // A one-cluster subdirectory at `c`: ".", ".." (parent's cluster) and the
    // entries, the rest of the cluster zero.
    void subdir(unsigned c, unsigned parent, const std::vector<Slot>& entries) {
        std::vector<Slot> all{slot(".          ", 0x10, c), slot("..         ", 0x10, parent)};
        all.insert(all.end(), entries.begin(), entries.end());
        rawDir(c, all);
    }
    // A one-cluster directory holding exactly `entries`.
    void rawDir(unsigned c, const std::vector<Slot>& entries) {
        const std::size_t at = clusterOffset(c);
        std::fill(img_.begin() + at, img_.begin() + at + kClusterBytes, 0);
        for (std::size_t i = 0; i < entries.size(); ++i)
            std::copy(entries[i].begin(), entries[i].end(), img_.begin() + at + i * 32);
        chain({c});
    }
    // `data` into `clusters` in order, chained.
    void file(const std::vector<unsigned>& clusters, const Bytes& data) {
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            const std::size_t from = i * kClusterBytes;
            if (from >= data.size()) break;
            const std::size_t n = std::min<std::size_t>(kClusterBytes, data.size() - from);
            std::copy_n(data.begin() + from, n, img_.begin() + clusterOffset(clusters[i]));
        }
        chain(clusters);
    }
    Bytes& bytes() { return img_; }

    // Writes the image to `path` and makes it the disk in use of `rig`, with
    // the boot sector's figures.
    void useIn(Rig& rig, const std::string& path) {
        writeFile(path, img_);
        rig.st.diskSource = FromImage;
        rig.st.imageKind = KindRaw;
        rig.st.imagePath = path;
        rig.st.geometry = geometry;
        std::copy_n(img_.begin(), 512, rig.st.bootInfo.bootSector.begin());
        rig.st.bootInfo.sectorsPerCluster = 2;
        rig.st.bootInfo.sectorsPerFat = 3;
        rig.st.bootInfo.rootDirSectors = 7;
        rig.st.bootInfo.mediaByte = 0xF9;
    }

private:
    Bytes img_;
};

// Nine nested folders: D1 in the root (cluster 2) holds D2, ... D8 holds D9;
// folder Dd is on cluster d + 1. `inEach`, when given, is added to every
// folder as well.
inline void nineNestedFolders(Fat12Image& img, const std::optional<Slot>& inEach = std::nullopt) {
    img.root(0, dirSlot("D1         ", 2));
    for (unsigned d = 1; d <= 9; ++d) {
        std::vector<Slot> inside;
        if (d < 9) inside.push_back(dirSlot("D" + std::to_string(d + 1) + "         ", d + 2));
        if (inEach) inside.push_back(*inEach);
        img.subdir(d + 1, d == 1 ? 0 : d, inside);
    }
}

}  // namespace df::test
