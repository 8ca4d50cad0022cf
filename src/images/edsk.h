// CPC disk images: the extended kind ("EXTENDED CPC DSK File\r\nDisk-Info\r\n")
// and the older one ("MV - CPCEMU Disk-File\r\nDisk-Info\r\n", told by its first
// eight bytes "MV - CPC").
//
// Disk header, 256 bytes:
//   0x00  34  signature
//   0x22  14  creator name
//   0x30   1  tracks (cylinders)
//   0x31   1  sides
//   0x32   2  older kind: size of every track block, little-endian, header included
//   0x34  ..  extended kind: one byte a track (size / 256; 0 = unformatted,
//             no block), in the order of the blocks
// Track blocks follow at 0x100: cylinder 0 side 0, cylinder 0 side 1,
// cylinder 1 side 0, ... Each starts with a 256-byte header:
//   0x00  12  "Track-Info\r\n"
//   0x10   1  cylinder      0x11  1  side
//   0x12   1  data rate (1 = single/double density, 2 = high density, 0 = not told)
//   0x13   1  recording mode (1 = FM, 2 = MFM)
//   0x14   1  sector size N of the track
//   0x15   1  sector count (at most 29: the list must end inside the header)
//   0x16   1  gap 3         0x17  1  filler byte
//   0x18  8 x count  sector list: C, H, R, N, ST1, ST2, and (extended kind
//             only) the stored data length, 16 bits little-endian
// then the sectors' data at 0x100, one after the other in list order.
// ST1 and ST2 are the controller's status after reading the sector: ST2 bit
// 6 (control mark) a deleted-data mark, ST2 bit 5 (and ST1 bit 5) a data
// CRC error, ST1 bit 0 / ST2 bit 0 no data field; the first two are kept.
//
// Data lengths: the extended kind stores each sector's real length; a
// length that is 2 or more whole copies of 128 << N holds a weak sector's
// several readings, of which the first is kept. The older kind gives every
// sector a slot of 128 << N bytes for the track's N (0x1800 bytes for N 6
// and above: an 8K sector never fits a track whole), holding 128 << N bytes
// for the sector's own N, at most the slot.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/virtual_disk.h"
#include "images/recognition.h"

namespace df {

// Whether the file starts with the extended kind's signature.
bool dskIsExtended(std::span<const std::uint8_t> file);

// The content test: NotMine without either signature; Damaged (`damage`
// naming what is wrong) when the 256-byte disk header is cut or tells no
// disk a drive can hold; Mine otherwise. Header checks only.
Recognition edskRecognise(std::span<const std::uint8_t> file);

// The disk in a file of either kind, or nothing with `error` naming the
// damage ("track 3 side 0: it tells 40 sectors, more than the 29 its header
// holds", "the file ends inside track 12 side 1").
std::optional<VirtualDisk> readEdsk(std::span<const std::uint8_t> file, std::string& error);

// The extended file of tracks 0..disk.cyls-1, heads 0..disk.sides-1: every
// sector's ID, order and data length kept, an empty track unformatted.
// Nothing when a track has more than 29 sectors or more than 0xFE00 bytes of
// data, or the disk is not 1 or 2 sides of 0..86 cylinders.
std::optional<std::vector<std::uint8_t>> writeEdsk(const VirtualDisk& disk);

// The older file: one block size for every track. Nothing when the sectors
// of the disk differ in N, when a sector's data is not the slot for its N
// (128 << N, 0x1800 from N 6), when a track has more than 29 sectors, or
// when the largest track does not fit the 16-bit block size: the single
// size field could not tell such a disk.
std::optional<std::vector<std::uint8_t>> writeDsk(const VirtualDisk& disk);

}  // namespace df
