// Runs of 512-byte logical sectors of the current disk (the floppy in drive A
// or the open image), in FAT order and in MGT order.
//
// FAT order numbers sectors cylinder by cylinder, head 0 before head 1, with
// the working geometry; MGT order (SAM Coupe and Vand disks) numbers the 800
// sectors of side 0 first, then the 800 of side 1, always 80 tracks of 10.
// Both layers share st.seekCache, st.rw and st.driveRate, and transfer one
// track run per driver command through a page-aligned buffer of at most
// kTransferSectors sectors, allocated per call.
#pragma once

#include <cstdint>

#include "app/app.h"

namespace df {

// FAT order: cylinder by cylinder, head 0 before head 1, with the working
// geometry. 1 on success, 0 on failure.
//
// Calls that could not be carried out safely fail with 0 before anything is
// touched: count below 1, first below 0, a run that overflows; on the floppy
// a working geometry outside 1..kTransferSectors sectors per track or 1..2
// sides, or a cylinder beyond 255; on an MSA image sectors per track outside
// 1..kMsaMaxSpt. A raw image does not use the geometry (sector n is at
// n x 512).
int ReadSectors(App& app, int first, int count, std::uint8_t* buffer);
int WriteSectors(App& app, int first, int count, const std::uint8_t* buffer);

// MGT order: the 800 sectors of side 0, then side 1 (80 tracks of 10).
// first >= 0, count >= 1 and first + count <= kMgtSectors, else 0.
int ReadMgtSectors(App& app, int first, int count, std::uint8_t* buffer);
int WriteMgtSectors(App& app, int first, int count, const std::uint8_t* buffer);

// 22 sectors: the most one floppy call transfers.
constexpr int kTransferSectors = 22;
constexpr int kSectorBytes = 512;
constexpr int kMgtSectors = 1600;
// The most sectors per track an MSA track record can describe (2 x spt must
// fit the high byte of its length word).
constexpr int kMsaMaxSpt = 127;

}  // namespace df
