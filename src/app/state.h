// The process-wide state that every command reads and writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "floppy/fdraw.h"

namespace df {

enum DiskSource : int { FromFloppy = 0, FromImage = 1 };

enum ImageKind : int { KindNone = 0, KindRaw = 1, KindMsa = 2 };

enum DiskSystem : std::uint8_t { AtariSt = 0, Pc720K = 1, Pc1440K = 2, SamCoupe = 6, Vand = 7 };

struct Geometry {
    std::int32_t spt = 0;    // sectors per track
    std::int32_t cyls = 0;   // cylinders
    std::int32_t sides = 0;  // sides
    bool operator==(const Geometry&) const = default;
};

struct BootSectorInfo {
    std::array<std::uint8_t, 512> bootSector{};
    int sectorsPerCluster = 0;
    int sectorsPerFat = 0;
    int rootDirSectors = 0;
    int mediaByte = 0;
};

// A cylinder that no disk has: the next sector-layer access always seeks.
constexpr int kSeekCacheNone = 100;

struct AppState {
    DiskSource diskSource = FromFloppy;
    ImageKind imageKind = KindNone;
    std::uint8_t diskSystem = AtariSt;
    int vandLayout = 0;
    Geometry floppyGeometry;
    Geometry imageGeometry;
    Geometry geometry;  // the working geometry
    BootSectorInfo bootInfo;
    std::string imagePath;
    bool busy = false;
    std::uint8_t driveRate = kRate500;
    ReadWriteParams rw;  // ReadWriteRecord
    // Cylinder of the last seek of the sector layers. Every other command
    // that moves the head sets it to kSeekCacheNone.
    int seekCache = 0;
    std::string startDir, viewDir, extractDir;
};

}  // namespace df
