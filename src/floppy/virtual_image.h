// The virtual drive's disk in image files, by the extension of the file's
// name (in any case): .stt keeps every ID, order and data length (through the
// STT module's reader and writer); .msa (through the MSA module) and any
// other extension (a raw sector dump) hold the standard layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "floppy/geometry.h"
#include "floppy/virtual_disk.h"

namespace df {

// Geometry of a raw sector dump: from the boot sector (bytes 24, 26, 19-20)
// when plausible, else from the file size; nothing when neither fits.
std::optional<Geometry> rawImageGeometry(std::span<const std::uint8_t> file);

// The disk in the bytes of the file at `path` (not empty), read in the
// format of its extension: an STT file as it is (tracks of 12 or more
// sectors high density), an MSA or raw file in standard layout. Nothing
// when the file is damaged or fits no disk the drive holds (a raw image
// that holds part of a sector or less than one track is refused); `error`
// then says why, named after the format.
std::optional<VirtualDisk> readVirtualImage(const std::string& path, std::span<const std::uint8_t> file,
                                            std::string& error);

// The bytes of the file at `path` that holds the disk, in the format of its
// extension: an STT file of every track as it is, at least one cylinder; a
// raw or MSA file of the disk's standard geometry (standardGeometry), empty
// when nothing is formatted. Nothing when the disk does not fit the format:
// an STT track record over 65535 bytes or 255 sectors, a standard layout of
// more than 22 sectors.
std::optional<std::vector<std::uint8_t>> writeVirtualImage(const VirtualDisk& disk, const std::string& path);

}  // namespace df
