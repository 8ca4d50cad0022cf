// Disk identification: the floppy button, the building blocks that Open image
// shares, and Scan floppy.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "app/app.h"
#include "floppy/fdraw.h"

namespace df {

enum class Side { Floppy, Image };

void identifyFloppy(App& app);  // command 1000
void scanFloppy(App& app);      // command 1026

// Each leaves app.floppy.seekCache at kSeekCacheNone when it touched the drive.
int readBootFloppy(App& app);
int readBootImage(App& app);
void showBootFigures(App& app, Side side);
void recogniseSam(App& app, Side side);
void probeVand(App& app);
// After probeVand: the Vand text on Info line 1 and the Vand geometry, when
// the probe found a Vand disk.
void showVandResult(App& app, Side side);
// After a boot sector was read: its figures when it gives a geometry, the
// SAM test, and the Vand probe when nothing else was recognised.
void recogniseBoot(App& app, Side side);
// Sets the badge of that side from diskSystem and the side's geometry.
void setBadgeAfterIdentification(App& app, Side side);
// "4" above 11 sectors per track, else "2".
void setSkewFor(App& app, int spt);

// Pure pieces, shared with other commands and tests.

// The FAT figures of a boot sector (bootSector must already be in `info`).
void setBootFigures(BootSectorInfo& info);
// Sectors per track (byte 24), sides (byte 26), and cylinders = total sectors
// (bytes 19-20) / (spt x sides), or 80 when spt or sides is 0.
Geometry bootGeometry(const std::array<std::uint8_t, 512>& boot);
// The header test of a Vand side: next free sector > 9, bytes 13 and 17 zero.
bool vandHeaderOk(std::span<const std::uint8_t> sector);
// vandLayout from the two probe outcomes (sideB: 0 none, 1 with ID head 1,
// 2 only with ID head 0).
int vandLayoutOf(bool sideA, int sideB);
// "ZxVand-" and the sides found, for a layout 0 to 5.
std::string vandText(int layout);

}  // namespace df
