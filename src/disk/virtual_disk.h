// The disk in the virtual drive. Each physical track (cylinder
// 0..kMaxCylinders-1, head 0..1) holds sectors in the order they pass the
// head, each with its ID field (C, H, R, N) and data, the data rate it was
// formatted at and its gap 3 (the bytes between one sector's data and the
// next sector's ID, which set where the sectors lie on the track). An empty
// track is unformatted.
//
// The standard layout: sectors 1..spt of 512 bytes in numbered order on
// every track, the tracks of up to 11 sectors double density (250 kbit/s),
// of 12 or more high density (500 kbit/s) (rateForSpt).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk/floppy/fdraw.h"
#include "disk/geometry.h"

namespace df {

struct VirtualSector {
    IdHeader id;
    std::vector<std::uint8_t> data;  // normally 128 << id.size bytes (at most 8192)
    // As an image recorded the sector: its data field written with a
    // deleted-data mark, and its data read with a CRC error. The formats that
    // hold these marks keep them.
    bool deleted = false;
    bool dataError = false;
};

// The gap 3 of the standard IBM layouts: 84 bytes for 9 sectors (and 18 at
// high density), 40 for 10, 1 for 11; any other count takes 84 (the virtual
// drive squeezes it where the sectors would not fit one revolution).
constexpr std::uint8_t standardGap3(int spt) { return spt == 10 ? 40 : spt == 11 ? 1 : 84; }

struct VirtualTrack {
    std::vector<VirtualSector> sectors;  // in the order they pass the head
    std::uint8_t rate = kRate250;        // the data rate the track was formatted at
    std::uint8_t gap3 = standardGap3(9); // the gap 3 it was formatted with
};

// A blank disk has this many cylinders until formatting goes further.
constexpr int kBlankDiskCylinders = 82;

// Every track the drive can reach, and the size the disk tells.
struct VirtualDisk {
    std::vector<std::vector<VirtualTrack>> tracks =  // [cylinder][head]
        std::vector<std::vector<VirtualTrack>>(kMaxCylinders, std::vector<VirtualTrack>(2));
    int cyls = kBlankDiskCylinders;
    int sides = 2;
    // The comment an image file carried (IMD, TeleDisk), kept when the disk
    // is written to a format that holds one.
    std::string comment;
    // What reading the image found worth telling and the disk cannot keep
    // ("track 3 side 0 is copy-protected: ..."), one line each.
    std::vector<std::string> notes;

    // cyl 0..kMaxCylinders-1, head 0..1 (std::out_of_range beyond).
    VirtualTrack& track(int cyl, int head);
    const VirtualTrack& track(int cyl, int head) const;
};

// An unformatted disk of that size.
VirtualDisk blankDisk(int cyls, int sides);
// A disk in standard layout with data from `raw` (track after track, side 0
// before side 1; zeros past its end). The figures are clamped to what the
// drive holds: cylinders 0..kMaxCylinders, sides 1..2, sectors 0..255.
VirtualDisk standardDisk(int cyls, int sides, int spt, std::span<const std::uint8_t> raw);
// Standard-layout bytes: sectors 1..spt of each track in numbered order (the
// first sector with that R, whatever its C, H, N; 512 bytes each, zeros for
// sectors the track lacks).
std::vector<std::uint8_t> standardImage(const VirtualDisk& disk, int cyls, int sides, int spt);
// The standard layout that holds the disk's formatted tracks: spt is the
// longest run 1, 2, .. found on any track, the cylinders run to the last
// formatted one and the sides are 2 when any head-1 track is formatted.
// spt and cyls are 0 when no track is formatted.
Geometry standardGeometry(const VirtualDisk& disk);

// The sectors of the disk's tracks that carry a deleted-data or data-error mark.
int markedSectors(const VirtualDisk& disk);

}  // namespace df
