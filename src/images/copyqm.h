// CopyQM disk images (.CQM), read only.
//
// Little-endian words. A 133-byte header:
//   0 "CQ" 0x14, 3 sector size in bytes (word), 5 sectors per cluster,
//   6 reserved sectors (word), 8 FATs, 9 root entries (word), 11 total
//   sectors (word), 13 media byte, 14 sectors per FAT (word), 16 sectors per
//   track (word), 18 heads (word), 20 hidden sectors (dword), 24 total
//   sectors (dword), 28 description (60 bytes, NUL-ended), 88 blind flag
//   (0 DOS, 1 blind, 2 HFS), 89 density (0 double, 1 high, 2 extra),
//   90 cylinders in the image, 91 cylinders of the disk, 92 CRC-32 of the
//   unpacked data (dword; not checked: CopyQM's table lookup differs from
//   the usual CRC-32), 96 volume label (11 bytes), 107 time (word), 109 date
//   (word), 111 comment length (word), 113 first sector number - 1,
//   114 unknown (word), 116 interleave, 117 skew, 118 drive type,
//   119-131 unknown, 132 check byte: the 133 header bytes sum to 0 mod 256.
// Then the comment (its length as told) and the run-length stream of the
// raw image: a signed word n; n >= 0: n bytes as they are; n < 0: one byte
// written -n times. The raw image holds the cylinders in the image, each
// cylinder's heads in turn, sectors first..first+spt-1 of each track.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "disk/virtual_disk.h"
#include "images/recognition.h"

namespace df {

constexpr std::size_t kCqmHeaderSize = 133;

// The content test: NotMine without "CQ" 0x14; Damaged when the header is
// cut or its bytes do not sum to zero; Mine otherwise.
Recognition cqmRecognise(std::span<const std::uint8_t> file);

// The disk in the file, or nothing with `error` naming the damage. Every
// track of the disk's cylinders is formatted with spt sectors numbered from
// the first sector number in order, at the header's sector size; whatever
// the stream does not reach (it ends early, or the disk has more cylinders
// than the image) reads as zeros. A stream cut inside a run is damage. The
// comment is kept up to its first NUL.
std::optional<VirtualDisk> readCqm(std::span<const std::uint8_t> file, std::string& error);

}  // namespace df
