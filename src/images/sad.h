// SAD disk images (Aley Keprt's SAM Coupe disk backup).
//
// A 22-byte header, then every track of side 0 (track 0 upwards), then every
// track of side 1, each track its sectors 1..n in numbered order:
//   0   18 "Aley's disk backup"
//   18  1  sides
//   19  1  tracks per side
//   20  1  sectors per track
//   21  1  sector size / 64
// Files compressed with gzip wrap the whole image (they start with the gzip
// signature, not the header); they are not SAD files to this test.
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

constexpr std::size_t kSadHeaderSize = 22;
inline constexpr char kSadSignature[] = "Aley's disk backup";

// The content test: NotMine without the signature; Damaged when the header
// is cut, tells no disk (sides other than 1 or 2, no tracks or sectors, a
// sector size other than 128 << 0..6, more tracks than a drive reaches) or
// the file ends before the sectors it tells; Mine otherwise (bytes past them
// are not read).
Recognition sadRecognise(std::span<const std::uint8_t> file);

// The disk in the file: sectors 1..n with C = track, H = side and N from the
// sector size. Nothing, with `error` naming the damage, for a file
// sadRecognise does not call Mine.
std::optional<VirtualDisk> readSad(std::span<const std::uint8_t> file, std::string& error);

// The image of the disk (see uniformLayout): nothing when its tracks do not
// all hold the same count and size of sectors numbered 1..n.
std::optional<std::vector<std::uint8_t>> writeSad(const VirtualDisk& disk);

}  // namespace df
