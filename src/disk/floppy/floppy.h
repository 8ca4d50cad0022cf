// Drive A through the driver, with what the controller keeps between
// commands: the read/write record, the data rate last set and the cylinder
// of the last seek of the sector layers.
#pragma once

#include <cstdint>
#include <memory>

#include "disk/floppy/fdraw.h"
#include "disk/floppy/floppy_port.h"

namespace df {

// A cylinder that no disk has: the next sector-layer access always seeks.
constexpr int kSeekCacheNone = 100;

struct Floppy {
    explicit Floppy(FloppyPort& p) : port(p) {}

    FloppyPort& port;
    // The one read/write record of all floppy reads and writes. Flags, gap
    // and data length persist between commands.
    ReadWriteParams rw;
    std::uint8_t rate = kRate500;
    // Cylinder of the last seek of the sector layers. Every other command
    // that moves the head sets it to kSeekCacheNone.
    int seekCache = 0;

    // Drive A; nothing when it cannot be opened.
    std::unique_ptr<FloppyDevice> open() { return port.open(kDriveA); }
    // The low 8 bits of the port's last error (compare with fderr codes).
    std::uint32_t error() { return port.lastError() & 0xFF; }
};

}  // namespace df
