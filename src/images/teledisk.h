// TeleDisk disk images (.TD0), read only.
//
// Little-endian words. The layout read here:
//   header, 12 bytes: 0 "TD" (or "td": all that follows the header is
//     packed with advanced compression, see lzhuf.h, and unpacked first),
//     2 sequence, 3 check sequence,
//     4 version, 5 data rate (bits 0-1: 0 250, 1 300, 2 500 kbit/s; bit 7
//     FM), 6 drive type, 7 stepping (bit 7: a comment block follows),
//     8 DOS allocation flag, 9 sides (1 one, any other value two),
//     10 CRC of bytes 0-9 (word).
//   comment block, when stepping bit 7 is set: 0 CRC of bytes 2-9 and the
//     comment text (word), 2 text length (word), 4 year - 1900, month 0-11,
//     day, hour, minute, second, 10 the text: lines each ended by a NUL.
//   track records until a sector count of 255: 0 sector count, 1 cylinder,
//     2 head (bit 7: FM), 3 low byte of the CRC of bytes 0-2; then for each
//     sector a 6-byte header: C, H, R, N, flags, low byte of the CRC of the
//     sector's data; flags 0x02 (read with a CRC error) and 0x04 (a
//     deleted-data mark) are kept; unless flags 0x10 (skipped as
//     unallocated) or 0x20 (no data field) are set, a data block follows: block length (word,
//     counting the encoding byte), encoding, then
//       0: the 128 << N data bytes as they are;
//       1: entries of a count word and a 2-byte pattern written count times;
//       2: entries of a code byte: 0, a length L and L bytes as they are;
//          otherwise a repeat count R and 2^code bytes written R times.
// The CRC is CRC-16 with polynomial 0xA097 from 0, most significant bit
// first. Every CRC the file carries is checked: the header's, the
// comment's, each track header's and each sector's data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "disk/virtual_disk.h"
#include "images/recognition.h"

namespace df {

// The content test: NotMine without "TD" or "td" at the start; Damaged when
// the header is cut or its CRC is wrong; Mine otherwise.
Recognition td0Recognise(std::span<const std::uint8_t> file);

// The disk in the file, or nothing with `error` naming the damage. Every
// sector keeps its ID field and position on the track; a sector the file
// holds no data for has empty data. The comment's lines are joined with
// "\r\n". Tracks recorded in FM are read like the others (the virtual drive
// knows MFM only).
std::optional<VirtualDisk> readTd0(std::span<const std::uint8_t> file, std::string& error);

}  // namespace df
