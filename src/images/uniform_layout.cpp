/*
 * Checks whether every formatted track of a disk holds one plain sector layout, and converts
 * between such tracks and flat sector data. uniformLayout takes the extent from standardGeometry
 * and the sector count and size code from the first sector of cylinder 0 side 0, then tests each
 * track in that extent with trackFits. appendTrackData and uniformTrack both place sector R at
 * offset (R - 1) * sectorBytes within a track's bytes.
 */
#include "images/uniform_layout.h"

#include <algorithm>

namespace df {

namespace {

// Whether a track holds sectors 1..spt once each, of the layout's size, with
// IDs naming this track.
bool trackFits(const VirtualTrack& t, int cyl, int head, const UniformLayout& l) {
    if (static_cast<int>(t.sectors.size()) != l.spt) return false;
    // One slot per sector number, so index 0 stays unused and seen[R] needs no offset.
    std::vector<bool> seen(static_cast<std::size_t>(l.spt) + 1, false);
    for (const VirtualSector& s : t.sectors) {
        const IdHeader& id = s.id;
        if (id.cyl != cyl || id.head != head || id.size != l.sizeCode) return false;
        // The range test runs before seen[id.sector], keeping the index within the vector.
        if (id.sector < 1 || id.sector > l.spt || seen[id.sector]) return false;
        // Empty data, a sector without a data field, still fits.
        if (!s.data.empty() && s.data.size() != l.sectorBytes()) return false;
        seen[id.sector] = true;
    }
    return true;
}

}  // namespace

std::optional<UniformLayout> uniformLayout(const VirtualDisk& disk) {
    const Geometry extent = standardGeometry(disk);
    if (extent.cyls == 0) return std::nullopt;
    const VirtualTrack& first = disk.tracks[0][0];
    // Testing the size code here keeps the shift in sectorBytes within 8192 bytes.
    if (first.sectors.empty() || first.sectors[0].id.size > kMaxSizeCode) return std::nullopt;
    UniformLayout l;
    l.cyls = extent.cyls;
    l.sides = extent.sides;
    l.spt = static_cast<int>(first.sectors.size());
    l.sizeCode = first.sectors[0].id.size;
    for (int c = 0; c < l.cyls; ++c)
        for (int h = 0; h < l.sides; ++h)
            if (!trackFits(disk.tracks[c][h], c, h, l)) return std::nullopt;
    return l;
}

void appendTrackData(std::vector<std::uint8_t>& out, const VirtualTrack& track, const UniformLayout& layout) {
    const std::size_t start = out.size();
    out.resize(start + layout.trackBytes(), 0);
    for (const VirtualSector& s : track.sectors) {
        // With size code 2 and sector 3, the data lands at start + 1024; the zeros from resize
        // remain wherever a sector has no data.
        const std::size_t at = start + (s.id.sector - 1u) * layout.sectorBytes();
        std::copy_n(s.data.begin(), std::min(s.data.size(), layout.sectorBytes()),
                    out.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

VirtualTrack uniformTrack(int cyl, int head, const UniformLayout& layout, std::span<const std::uint8_t> data) {
    VirtualTrack t;
    t.rate = rateForSpt(layout.spt);
    t.gap3 = standardGap3(layout.spt);
    for (int r = 1; r <= layout.spt; ++r) {
        VirtualSector s;
        s.id = {static_cast<std::uint8_t>(cyl), static_cast<std::uint8_t>(head), static_cast<std::uint8_t>(r),
                static_cast<std::uint8_t>(layout.sizeCode)};
        s.data.assign(layout.sectorBytes(), 0);
        const std::size_t at = (r - 1u) * layout.sectorBytes();
        // A sector starting past the end of `data` stays all zeros; one the end cuts through is
        // copied only in part.
        if (at < data.size())
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at),
                        std::min(layout.sectorBytes(), data.size() - at), s.data.begin());
        t.sectors.push_back(std::move(s));
    }
    return t;
}

}  // namespace df
