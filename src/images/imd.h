// ImageDisk (.IMD) disk images: every track as it was read, sector IDs kept.
//
// A text header, "IMD v.vv: DD/MM/YYYY HH:MM:SS" and CR LF, then a free
// comment, ended by one 0x1A byte. Then track records until the file ends,
// in any order, each:
//   +0  1  mode: 0/1/2 FM at 500/300/250 kbit/s, 3/4/5 MFM at 500/300/250
//   +1  1  cylinder
//   +2  1  head 0 or 1; bit 7 set: a cylinder map follows, bit 6: a head map
//   +3  1  sector count n
//   +4  1  size code 0..6 (128 << code bytes a sector), or 0xFF: a size table
//   +5  n  sector numbering map (each sector's R)
//       n  cylinder map (each sector's C), when flagged; else C = the cylinder
//       n  head map (each sector's H), when flagged; else H = the head
//      2n  size table (16-bit little-endian byte counts), with size code 0xFF
//   then one data record per sector, in map order: a kind byte and
//       0        nothing: the data could not be read
//       1 3 5 7  the sector's bytes (normal, deleted, read error, both)
//       2 4 6 8  one byte that fills the sector (the same four, compressed)
//
// A sector's deleted-data and data-error marks are kept (VirtualSector).
// A VirtualDisk does not hold the encoding: FM tracks are read at their
// data rate like MFM ones and written back as MFM. A sector with a
// size-table entry gets the smallest size code whose size holds it (a
// 300-byte sector N = 2), its data at its real length.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/virtual_disk.h"
#include "images/recognition.h"

namespace df {

// Most data bytes the sectors of one track record may hold (those without
// data count nothing); a track of a real disk holds far less, so a record
// over it is damage, not a disk.
constexpr std::size_t kImdMaxTrackBytes = 65536;

// The content test: NotMine without "IMD " at the start; Damaged when no
// 0x1A ends the header and comment.
Recognition imdRecognise(std::span<const std::uint8_t> file);

// The disk in the file: cylinders up to the highest recorded one, 2 sides
// when a track of head 1 is recorded; missing tracks unformatted; the
// comment (without the "IMD ..." line) in disk.comment. Nothing, with
// `error` naming the damage, for a cut or impossible file.
std::optional<VirtualDisk> readImd(std::span<const std::uint8_t> file, std::string& error);

// The file that holds the disk's formatted tracks (cylinders 0..cyls-1, heads
// 0..sides-1), its header dated `when`, then disk.comment. Nothing when the
// disk cannot be told: a rate other than 250/300/500 kbit/s, more than 255
// sectors on a track, a sector whose data length its size code does not
// give, a comment holding 0x1A.
std::optional<std::vector<std::uint8_t>> writeImd(const VirtualDisk& disk, const std::tm& when);

}  // namespace df
