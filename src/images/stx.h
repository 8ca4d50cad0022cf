// STX (Pasti) disk images of the Atari ST, read only. All numbers are
// little-endian.
//
// File header, 16 bytes:
//   0  4  "RSY\0"
//   4  2  version, 3
//   6  2  the tool that made the file
//   8  2  reserved
//  10  1  the number of track records
//  11  1  revision
//  12  4  reserved
// Then the track records, one after the other. A record:
//   0  4  record size, this header included (the next record follows it)
//   4  4  fuzzy-mask size in bytes
//   8  2  sector count
//  10  2  flags: bit 0 sector descriptors present, bit 6 a track image
//         present, bit 7 (with bit 6) the track image header holds the
//         offset of the first sync mark
//  12  2  track length in bytes (about 6250 at double density)
//  14  1  track number: bit 7 the side, bits 0..6 the cylinder
//  15  1  track type
// then
//   - without descriptors: `count` sectors of 512 bytes, R 1..count;
//   - with descriptors: `count` 16-byte sector descriptors
//       0  4  data offset, counted from the start of the track data
//       4  2  bit position of the ID field from the index
//       6  2  read time (0: the standard time)
//       8  4  ID field C, H, R, N
//      12  2  ID field CRC
//      14  1  FDC flags (the WD1772's status after the read): bit 7 fuzzy
//              bits, bit 5 a deleted-data mark, bit 4 no data field found,
//              bit 3 a data CRC error, bit 0 bit-width variation (timing)
//      15  1  reserved
//     the fuzzy mask (fuzzy-mask size bytes), then the track data: the track
//     image when present (a header of the sync offset word when flag bit 7
//     is set and the image size word, then the image), and the sector data,
//     each sector's 128 << N bytes at its descriptor's offset.
// The plain sectors of a track without descriptors follow its fuzzy mask
// and track image too, when it has them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/virtual_disk.h"
#include "images/recognition.h"

namespace df {

constexpr std::size_t kStxHeaderSize = 16;

// The content test: not mine without "RSY\0"; damaged when the 16-byte header
// is cut, its version is not 3 or it tells no tracks.
Recognition stxRecognise(std::span<const std::uint8_t> file);

// The disk in the file, or nothing with `error` naming the damage. Sectors
// lie in descriptor order, their IDs as stored, their data 128 << N bytes;
// a sector without a data field (or with N above 6) gets empty data. Each
// track with fuzzy bits, timing data, a track image or such a large sector
// adds one line to `notes` (when given): its sectors are read, its
// protection is not kept.
std::optional<VirtualDisk> readStx(std::span<const std::uint8_t> file, std::string& error,
                                   std::vector<std::string>* notes = nullptr);

}  // namespace df
