// MGT-order reads of a SAM Coupe disk held in an MSA image. The MSA reader
// serves FAT order; with 10 sectors a track and 2 sides both orders hold
// the same sectors under other numbers (MGT sector n is FAT sector
// mgtOffset(n) / 512), so each track run of an MGT read becomes one FAT read.
#pragma once

#include <cstdint>
#include <span>

#include "floppy/disk_access.h"

namespace df {

// Read only; `fat` must number its sectors with 10 sectors a track and 2
// sides.
class MgtThroughFatDisk : public DiskAccess {
public:
    explicit MgtThroughFatDisk(DiskAccess& fat) : fat_(fat) {}
    bool read(int first, int count, std::uint8_t* buffer) override { return fat_.read(first, count, buffer); }
    bool write(int, int, const std::uint8_t*) override { return false; }
    bool readMgt(int first, int count, std::uint8_t* buffer) override;
    bool writeMgt(int, int, const std::uint8_t*) override { return false; }

private:
    DiskAccess& fat_;
};

// Whether the first bytes of an MSA file describe the layout a SAM disk
// needs for MgtThroughFatDisk: 10 sectors a track, 2 sides, from track 0.
bool msaHoldsSamLayout(std::span<const std::uint8_t> header);

}  // namespace df
