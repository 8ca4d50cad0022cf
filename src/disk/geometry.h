// Disk geometries and the disk systems the program knows, as data.
//
// Every limit that several layers share stands here once: the sector size,
// the most sectors one track (and one driver call) holds, the cylinders the
// imaging commands and the virtual drive address, and the sector count at
// which a track is high density.
#pragma once

#include <cstdint>

#include "floppy/fdraw.h"

namespace df {

enum DiskSystem : std::uint8_t { AtariSt = 0, Pc720K = 1, Pc1440K = 2, SamCoupe = 6, Vand = 7 };

struct Geometry {
    std::int32_t spt = 0;    // sectors per track
    std::int32_t cyls = 0;   // cylinders
    std::int32_t sides = 0;  // sides
    bool operator==(const Geometry&) const = default;
};

constexpr int kSectorBytes = 512;
// The most sectors a track may have for one driver call: 22 x 512 bytes.
constexpr int kTransferSectors = 22;
// Cylinders the imaging commands and the virtual drive address (0..85).
constexpr int kMaxCylinders = 86;
// Tracks of this many sectors or more are high density (500 kbit/s).
constexpr int kHighDensitySpt = 12;
// MGT order: 80 tracks of 10 sectors a side, side 0 before side 1.
constexpr int kMgtSpt = 10;
constexpr int kMgtTracks = 80;
constexpr int kMgtSideSectors = kMgtSpt * kMgtTracks;
constexpr int kMgtSectors = 2 * kMgtSideSectors;

// The data rate of a track of `spt` sectors.
constexpr std::uint8_t rateForSpt(int spt) { return spt < kHighDensitySpt ? kRate250 : kRate500; }
// Gap 3 of a formatted track, and the record gap of writes to it.
constexpr std::uint8_t formatGapForSpt(int spt) { return spt <= 14 ? 0x20 : 0x2E; }
constexpr std::uint8_t recordGapForSpt(int spt) { return spt <= 14 ? 10 : 20; }

// One disk system the program recognises, with its standard layout.
struct DiskSystemEntry {
    DiskSystem system;
    Geometry geometry;
    std::uint8_t rate;       // data rate of its tracks
    std::uint8_t formatGap;  // gap 3 when formatting its tracks
    // Whether side-B sector IDs may carry head 0 (a Vand layout tells).
    bool sideBHeadZeroPossible;
};

inline constexpr DiskSystemEntry kDiskSystems[] = {
    {AtariSt, {9, 80, 2}, rateForSpt(9), formatGapForSpt(9), false},
    {Pc720K, {9, 80, 2}, rateForSpt(9), formatGapForSpt(9), false},
    {Pc1440K, {18, 80, 2}, rateForSpt(18), formatGapForSpt(18), false},
    {SamCoupe, {kMgtSpt, kMgtTracks, 2}, rateForSpt(kMgtSpt), formatGapForSpt(kMgtSpt), false},
    {Vand, {kMgtSpt, kMgtTracks, 2}, rateForSpt(kMgtSpt), formatGapForSpt(kMgtSpt), true},
};

// The entry of a system; an unknown value gets the Atari ST entry.
constexpr const DiskSystemEntry& diskSystemEntry(std::uint8_t system) {
    for (const DiskSystemEntry& s : kDiskSystems)
        if (s.system == system) return s;
    return kDiskSystems[0];
}

// Vand layouts 0 to 5 tell which sides carry a catalogue: 1 side A only,
// 2 A and B, 3 A and B with head 0 in side B's IDs, 4 B only, 5 B only with
// head 0 in its IDs.
constexpr bool vandSideBHeadZero(int layout) { return layout == 3 || layout == 5; }

// Whether the side-B sector IDs of this disk carry head 0 instead of 1.
constexpr bool sideBHeadZero(std::uint8_t system, int vandLayout) {
    return diskSystemEntry(system).sideBHeadZeroPossible && vandSideBHeadZero(vandLayout);
}

// A Vand disk's geometry: one side for layout 1, else two.
constexpr Geometry vandGeometry(int layout) {
    Geometry g = diskSystemEntry(Vand).geometry;
    if (layout == 1) g.sides = 1;
    return g;
}

}  // namespace df
