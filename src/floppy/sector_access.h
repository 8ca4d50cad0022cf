// Runs of 512-byte logical sectors of the current disk (the floppy in drive A
// or the open image), in FAT order and in MGT order.
#pragma once

#include <cstdint>

#include "app/app.h"

namespace df {

// FAT order: cylinder by cylinder, head 0 before head 1, with the working
// geometry. 1 on success, 0 on failure.
int ReadSectors(App& app, int first, int count, std::uint8_t* buffer);
int WriteSectors(App& app, int first, int count, const std::uint8_t* buffer);

// MGT order: the 800 sectors of side 0, then side 1 (80 tracks of 10).
int ReadMgtSectors(App& app, int first, int count, std::uint8_t* buffer);
int WriteMgtSectors(App& app, int first, int count, const std::uint8_t* buffer);

// 22 sectors: the most one floppy call transfers.
constexpr int kTransferSectors = 22;

}  // namespace df
