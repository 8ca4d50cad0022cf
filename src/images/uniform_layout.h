// Disks whose every track holds the same sectors: numbered 1..spt, all of
// one size, each track's IDs telling its own cylinder and head. Image
// formats that keep only a geometry and the sector data (DIM, SAD) hold
// exactly these disks; the helpers here turn such a disk into its sector
// data and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "disk/virtual_disk.h"

namespace df {

// The largest size code whose sectors a VirtualSector holds (8192 bytes).
constexpr int kMaxSizeCode = 6;

struct UniformLayout {
    int cyls = 0;
    int sides = 0;
    int spt = 0;
    int sizeCode = 2;  // sectors of 128 << sizeCode bytes

    std::size_t sectorBytes() const { return std::size_t{128} << sizeCode; }
    std::size_t trackBytes() const { return sectorBytes() * static_cast<std::size_t>(spt); }
};

// The layout of the disk's formatted tracks: cylinders 0 to the last
// formatted one, two sides when any head-1 track is formatted. Nothing when
// no track is formatted, or when any track within that extent differs from
// the first: another sector count or size code, a sector number outside
// 1..spt or twice, an ID whose C or H is not the track's, data neither
// missing nor of the sector's size, or a size code above kMaxSizeCode.
std::optional<UniformLayout> uniformLayout(const VirtualDisk& disk);

// Appends the track's sectors 1..spt in numbered order; a sector whose data
// is missing counts as zeros. The track must fit the layout.
void appendTrackData(std::vector<std::uint8_t>& out, const VirtualTrack& track, const UniformLayout& layout);

// The track of sectors 1..spt with IDs (cyl, head, R, sizeCode) and their
// data taken in order from `data` (layout.trackBytes() bytes; zeros past its
// end), at rateForSpt(spt) and standardGap3(spt).
VirtualTrack uniformTrack(int cyl, int head, const UniformLayout& layout, std::span<const std::uint8_t> data);

}  // namespace df
