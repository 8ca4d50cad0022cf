// The process-wide state that every command reads and writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "floppy/geometry.h"

namespace df {

struct BootSectorInfo {
    std::array<std::uint8_t, 512> bootSector{};
    int sectorsPerCluster = 0;
    int sectorsPerFat = 0;
    int rootDirSectors = 0;
    int mediaByte = 0;
};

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
    std::string startDir, viewDir, extractDir;
};

}  // namespace df
