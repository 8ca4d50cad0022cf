/*
 * Reads the FAT figures and the geometry out of a boot sector's parameter block, byte by byte at
 * fixed offsets through the util/bytes.h helpers, so no struct is laid over the sector.
 */
#include "disk/boot_sector.h"

#include <span>

#include "util/bytes.h"

namespace df {

namespace {

// Boot sector offsets.
constexpr std::size_t kSpc = 13, kRootEntries = 17, kTotal = 19, kMedia = 21, kSpf = 22, kSpt = 24, kSides = 26;

}  // namespace

BootSectorInfo bootSectorInfo(const BootSector& sector) {
    const std::span<const std::uint8_t> b(sector);
    BootSectorInfo info;
    info.bootSector = sector;
    info.sectorsPerCluster = u8(b, kSpc);
    info.sectorsPerFat = u8(b, kSpf);
    // The sector count is the byte at offset 17 divided by 16, the number of 32-byte entries in a
    // 512-byte sector; e.g. 112 gives 7.
    info.rootDirSectors = u8(b, kRootEntries) / 16;
    info.mediaByte = u8(b, kMedia);
    return info;
}

Geometry bootGeometry(const BootSector& boot) {
    const std::span<const std::uint8_t> b(boot);
    Geometry g;
    g.spt = u8(b, kSpt);
    g.sides = u8(b, kSides);
    // The check stops a zero spt or sides from dividing by zero. Example: 1440 sectors / (9 x 2)
    // gives 80 cylinders, and any remainder is dropped.
    g.cyls = g.spt && g.sides ? le16(b, kTotal) / (g.spt * g.sides) : 80;
    return g;
}

}  // namespace df
