/*
 * Builds, flattens and measures virtual disks in the standard layout. standardDisk lays raw bytes
 * onto fresh tracks, sector by sector. standardImage walks the same cylinder, head and sector
 * order to turn a disk back into bytes, and standardGeometry finds the figures to pass to it for a
 * disk of unknown shape. These functions index the fixed kMaxCylinders by 2 track grid directly,
 * while track() checks its indices.
 */
#include "disk/virtual_disk.h"

#include <algorithm>

namespace df {

namespace {

// True when any sector on the track has ID R equal to r, wherever it lies; standardGeometry uses
// it to count the unbroken run of R values from 1.
bool hasSector(const VirtualTrack& t, int r) {
    return std::any_of(t.sectors.begin(), t.sectors.end(),
                       [&](const VirtualSector& s) { return s.id.sector == r; });
}

}  // namespace

// Both overloads go through at(), so a cylinder or head outside the grid throws rather than
// reaching past it.
VirtualTrack& VirtualDisk::track(int cyl, int head) {
    return tracks.at(static_cast<std::size_t>(cyl)).at(static_cast<std::size_t>(head));
}

const VirtualTrack& VirtualDisk::track(int cyl, int head) const {
    return tracks.at(static_cast<std::size_t>(cyl)).at(static_cast<std::size_t>(head));
}

// Only the size figures change; the default grid stays all empty, so every track reads as
// unformatted.
VirtualDisk blankDisk(int cyls, int sides) {
    VirtualDisk d;
    d.cyls = cyls;
    d.sides = sides;
    return d;
}

VirtualDisk standardDisk(int cyls, int sides, int spt, std::span<const std::uint8_t> raw) {
    // Clamping first keeps the loops inside the grid, which the indexing below does not check.
    cyls = std::clamp(cyls, 0, kMaxCylinders);
    sides = std::clamp(sides, 1, 2);
    spt = std::clamp(spt, 0, 255);
    VirtualDisk d = blankDisk(cyls, sides);
    std::size_t at = 0;
    for (int c = 0; c < cyls; ++c) {
        for (int h = 0; h < sides; ++h) {
            VirtualTrack& t = d.tracks[c][h];
            t.rate = rateForSpt(spt);
            t.gap3 = standardGap3(spt);
            for (int r = 1; r <= spt; ++r) {
                VirtualSector s;
                // ID size code 2 means 128 << 2 = 512 bytes, matching the data length.
                s.id = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                        static_cast<std::uint8_t>(r), 2};
                s.data.assign(kSectorBytes, 0);
                if (at < raw.size())
                    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(at),
                                std::min<std::size_t>(kSectorBytes, raw.size() - at), s.data.begin());
                // at advances a whole sector even past the end of raw, so later sectors stay zero;
                // with 1000 raw bytes and 512-byte sectors, sector 1 is full and sector 2 gets 488
                // bytes, then zeros.
                at += kSectorBytes;
                t.sectors.push_back(std::move(s));
            }
        }
    }
    return d;
}

std::vector<std::uint8_t> standardImage(const VirtualDisk& disk, int cyls, int sides, int spt) {
    std::vector<std::uint8_t> out;
    // A zero or negative figure gives an empty image.
    if (cyls <= 0 || sides <= 0 || spt <= 0) return out;
    out.reserve(static_cast<std::size_t>(cyls) * sides * spt * kSectorBytes);
    for (int c = 0; c < cyls; ++c) {
        for (int h = 0; h < sides; ++h) {
            // Slots beyond the grid have no track and come out as zeros.
            const VirtualTrack* t = (c < kMaxCylinders && h < 2) ? &disk.tracks[c][h] : nullptr;
            for (int r = 1; r <= spt; ++r) {
                const std::size_t at = out.size();
                // The slot is zeroed and added before the sector is looked up, so the output
                // always holds cyls * sides * spt sectors, and a missing or short sector leaves
                // zeros.
                out.resize(at + kSectorBytes, 0);
                if (!t) continue;
                const auto s = std::find_if(t->sectors.begin(), t->sectors.end(),
                                            [&](const VirtualSector& x) { return x.id.sector == r; });
                if (s != t->sectors.end())
                    std::copy_n(s->data.begin(), std::min<std::size_t>(kSectorBytes, s->data.size()),
                                out.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
    }
    return out;
}

Geometry standardGeometry(const VirtualDisk& disk) {
    Geometry g{0, 0, 1};
    for (int c = 0; c < kMaxCylinders; ++c)
        for (int h = 0; h < 2; ++h) {
            const VirtualTrack& t = disk.tracks[c][h];
            if (t.sectors.empty()) continue;
            g.cyls = c + 1;
            if (h == 1) g.sides = 2;
            // The run stops at the first missing R: a track holding 1, 2, 3 and 5 counts 3.
            // Because the loop runs upward, cyls ends one past the last formatted cylinder.
            int run = 0;
            while (run < 255 && hasSector(t, run + 1)) ++run;
            g.spt = std::max(g.spt, run);
        }
    return g;
}

int markedSectors(const VirtualDisk& disk) {
    int n = 0;
    for (const auto& cylinder : disk.tracks)
        for (const VirtualTrack& t : cylinder)
            for (const VirtualSector& s : t.sectors) n += s.deleted || s.dataError;
    return n;
}

}  // namespace df
