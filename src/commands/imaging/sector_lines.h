// The lines that tell of tracks and sectors: where a sector is, why a read
// failed, and which sector IDs a track holds. Every imaging command and the
// scan share them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "disk/floppy/fdraw.h"

namespace df {

// "Tr " + pad2(cyl) + " Side " + side + " Sec " + pad2(sector): the start of
// every bad-sector line.
std::string sectorPlace(int cyl, int side, int sector);

// The ending of a failed read's line by the driver's error: " CRC error.",
// " RNF error.", otherwise " read error.".
std::string readErrorEnding(std::uint32_t err);
// sectorPlace and the ending together.
std::string readErrorLine(int cyl, int side, int sector, std::uint32_t err);

// One line of a scan: "T<cyl> S<head>  " and each sector number in
// lower-case hexadecimal followed by a blank (at most the 32 IDs a scan
// result holds).
std::string scanLine(int cyl, int head, std::span<const IdHeader> ids);

}  // namespace df
