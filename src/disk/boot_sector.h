// The boot sector of a disk (cylinder 0, head 0, sector 1) and what its
// BIOS parameter block tells: the FAT figures and the geometry.
#pragma once

#include <array>
#include <cstdint>

#include "disk/geometry.h"

namespace df {

using BootSector = std::array<std::uint8_t, kSectorBytes>;

// A boot sector and the FAT figures taken from it.
struct BootSectorInfo {
    BootSector bootSector{};
    int sectorsPerCluster = 0;
    int sectorsPerFat = 0;
    int rootDirSectors = 0;
    int mediaByte = 0;
};

// The FAT figures of a boot sector.
BootSectorInfo bootSectorInfo(const BootSector& sector);
// Sectors per track (byte 24), sides (byte 26), and cylinders = total sectors
// (bytes 19-20) / (spt x sides), or 80 when spt or sides is 0.
Geometry bootGeometry(const BootSector& boot);

}  // namespace df
