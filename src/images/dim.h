// DIM disk images (FastCopy Pro, Atari ST).
//
// A 32-byte header, then the sectors as in a raw image: cylinder by
// cylinder from the first track to the last, side 0 before side 1, sectors
// 1..spt of 512 bytes each. Header fields (bytes; words big-endian):
//   0   2  0x42 0x42 ("BB")
//   2   1  1 when the geometry was read from the disk's boot sector
//   3   1  0: all sectors stored, 1: only the used sectors
//   4   2  0
//   6   1  sides - 1
//   8   1  sectors per track
//   10  1  first track stored
//   12  1  last track stored
//   13  1  0: double density, 1: high density
//   14  18 the disk's BIOS parameter block as TOS gives it (sector size,
//          sectors per cluster, cluster bytes, root directory sectors, FAT
//          sectors, second FAT's sector, first data sector, clusters) and a
//          pad word; readers need none of it, and the writer leaves it zero.
// A used-sectors image leaves out sectors its file system does not use; how
// it tells which are kept is not published, so such an image is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/virtual_disk.h"
#include "images/recognition.h"

namespace df {

constexpr std::size_t kDimHeaderSize = 32;

// The content test. "BB" is a weak signature, so a file is claimed only when
// its header is plausible too: flags of 0 or 1, one or two sides, 1 to 22
// sectors per track, first track <= last. Then it is Mine when its size is
// the header's (an all-sectors image) or whole sectors no more than that (a
// used-sectors one), and Damaged otherwise or when the header tells more
// tracks than a drive reaches. A file shorter than the header is Damaged.
Recognition dimRecognise(std::span<const std::uint8_t> file);

// The disk in the file: tracks first..last of sectors 1..spt, C = track,
// H = side, N = 2; the tracks before the first unformatted. Nothing, with
// `error` naming the damage, for a file dimRecognise does not call Mine or
// one that holds only the used sectors.
std::optional<VirtualDisk> readDim(std::span<const std::uint8_t> file, std::string& error);

// An all-sectors image of the disk from track 0 (see uniformLayout): nothing
// when its tracks are not all sectors 1..spt of 512 bytes, spt 1 to 22.
std::optional<std::vector<std::uint8_t>> writeDim(const VirtualDisk& disk);

}  // namespace df
