// Blank Vand and SAM Coupe disks as raw images (80 cylinders, 2 sides, 10
// sectors a track of 512 bytes, sides interleaved by cylinder), and the test
// that an image's SAM directory is blank.
#pragma once

#include <cstdint>
#include <vector>

#include "disk/disk_access.h"
#include "filesystems/sam/sam_directory.h"

namespace df {

// Both sides with a catalogue: each header names the data area's first
// sector as the next free one; every slot empty, every other byte zero.
std::vector<std::uint8_t> blankVandImage();

// A SAM Coupe disk as SAMDOS leaves it formatted: zeros, so that every
// directory entry is free and no sector is mapped.
std::vector<std::uint8_t> blankSamImage();

// True when every byte of the directory tracks is zero: a SAM disk with
// no file that the boot sector cannot tell from others.
bool samDirectoryBlank(DiskAccess& disk);

}  // namespace df
