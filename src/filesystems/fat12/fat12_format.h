// Blank FAT12 volumes as raw images: a boot sector with its BIOS parameter
// block, the FAT copies with only their first entry (the media byte) and
// the end mark of entry 1, an empty root directory, and zeros after it.
//
// The boot sector: a jump (0xEB 0x3C 0x90 on a PC disk, the 68000's BRA.S
// 0x60 0x3C on an ST disk), an OEM name (bytes 3-10; on an ST disk bytes
// 2-7 and a 24-bit serial in 8-10), the BIOS parameter block (bytes 11-29),
// then the extended block that volume checkers read: drive 0 (36), 0x29
// (38), the serial (39-42), "NO NAME" (43-53) and "FAT12" (54-61). A PC
// disk ends with 0x55 0xAA; an ST disk's 16-bit word sum is kept off
// 0x1234, so that TOS never runs it as a boot program.
#pragma once

#include <cstdint>
#include <vector>

namespace df {

struct FatFormat {
    bool atari = false;
    int spt = 9;
    int sides = 2;
    int cyls = 80;
    int sectorsPerCluster = 2;
    int rootEntries = 112;
    int sectorsPerFat = 3;
    std::uint8_t media = 0xF9;
};

// The PC 720 KB and 1.44 MB disks as mformat lays them out, and the ST's
// double-sided 80-cylinder disks of `spt` sectors a track as its desktop
// formats them (5 sectors a FAT, 112 root entries, 2 sectors a cluster).
FatFormat pc720Format();
FatFormat pc1440Format();
FatFormat atariStFormat(int spt);

// The whole raw image of a blank volume of `f`, its serial `serial`.
std::vector<std::uint8_t> blankFatImage(const FatFormat& f, std::uint32_t serial);

}  // namespace df
