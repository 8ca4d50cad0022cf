// The process-wide state that every command reads and writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "commands/imaging/identify.h"  // BootSectorInfo
#include "disk/geometry.h"
#include "images/image_formats.h"  // ImageKind
#include "ui/zx_window/zx_state.h"

namespace df {

enum DiskSource : int { FromFloppy = 0, FromImage = 1 };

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
    std::string nameBuffer;  // the PC name of the entry in work; InvalidNameDialog edits it
    ZxState zx;  // the ZX transfer window's, kept between openings
};

}  // namespace df
