/*
 * Builds zero-filled raw images the size of a two-sided MGT disk, for Vand with a catalogue header
 * on each side and for SAM left all zeros, and tests whether a disk's SAM directory is all zero.
 */
#include "filesystems/blank_images.h"

#include <algorithm>
#include <array>

#include "filesystems/vand/vand_catalogue.h"
#include "util/bytes.h"

namespace df {

namespace {

constexpr std::size_t kTwoSidedMgtBytes = std::size_t{kMgtSectors} * kSectorBytes;

}  // namespace

std::vector<std::uint8_t> blankVandImage() {
    MemoryDisk disk(std::vector<std::uint8_t>(kTwoSidedMgtBytes, 0));
    std::array<std::uint8_t, kSectorBytes> header{};
    // The header's first little-endian word holds the data area's first sector; every other header
    // byte stays zero.
    setLe16(header, 0, unsigned{kVandDataStart});
    for (int side = 0; side < 2; ++side) disk.writeMgt(side * kVandSideSectors, 1, header.data());
    return std::move(disk.bytes());
}

std::vector<std::uint8_t> blankSamImage() { return std::vector<std::uint8_t>(kTwoSidedMgtBytes, 0); }

bool samDirectoryBlank(DiskAccess& disk) {
    SamDirectory dir{};
    // The count that is read, times the sectors a track, must equal the directory's sectors; a
    // short read counts as not blank.
    if (readSamDirectory(disk, dir) * kMgtSpt != kSamDirSectors) return false;
    return std::all_of(dir.begin(), dir.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace df
