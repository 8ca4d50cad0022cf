// Image to floppy (button 1012): the open raw or MSA image onto the floppy in
// drive A, track by track, formatting each track first when asked to.
#pragma once

#include <cstdint>

#include "app/app.h"
#include "floppy/fdraw.h"

namespace df {

void imageToFloppy(App& app);  // command 1012

// The format request of track (cyl, side) with `spt` 512-byte sectors. The ID
// numbers of track t = cyl x sides + side are those of track t - 1 turned by
// `skew` slots: ((t x (spt - skew) + i) mod spt) + 1. A skew outside 0..spt-1
// is first taken modulo spt, so every ID lies in 1..spt.
FormatParams skewedFormat(int cyl, int side, int sides, int spt, int skew);

// Texts of the command.
inline constexpr const char* kTextWriting = "Writing to floppy... Right click to abort ";
inline constexpr const char* kTextWritten = " sectors written to floppy";
inline constexpr const char* kTextWriteProtected = "Write protected.";
inline constexpr const char* kTextFloppyInside = "Floppy inside?";

}  // namespace df
