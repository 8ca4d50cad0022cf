// Fixture builders: boot sectors and whole disks of the systems the tool
// recognises (PC and Atari ST FAT12, SAM Coupe, Vand), as raw and MSA image
// bytes and on the VirtualDrive. Everything is deterministic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/floppy/fdraw.h"
#include "disk/geometry.h"
#include "virtualdrive/virtual_drive.h"

namespace df::test {

using Bytes = std::vector<std::uint8_t>;

// The BIOS parameter block fields of a FAT12 boot sector.
struct FatBoot {
    std::uint8_t jump = 0xEB;  // 0xE9 / 0xEB on PC disks; an ST boot sector starts otherwise
    int sectorsPerCluster = 2;
    int reservedSectors = 1;
    int fats = 2;
    int rootEntries = 112;
    int totalSectors = 1440;
    std::uint8_t media = 0xF9;
    int sectorsPerFat = 3;
    int spt = 9;
    int sides = 2;
};

// As mformat writes them for a 720K and a 1.44M disk.
FatBoot pc720kBoot();
FatBoot pc1440kBoot();
// An Atari ST disk as the ST's own formatter lays it out (BRA.S jump, 7
// root sectors, 2 sectors a cluster).
FatBoot atariStBoot(int spt, int cyls, int sides);

// 512 bytes: the jump, an OEM name, the fields above (little-endian), and
// the 0x55AA signature for PC jumps.
Bytes fatBootSector(const FatBoot& b);
// 512 bytes: a SAM Coupe directory sector whose first entry is a CODE file
// starting at track 4, sector 1, with the first bit of its map set.
Bytes samDirectorySector();
// 512 bytes: a Vand side header with the next free sector `nextFree`
// (bytes 13, 17 and 24 are 0). `nextFree` <= 9 makes a header that fails.
Bytes vandHeaderSector(int nextFree = 10);

// A whole raw image of `g` in FAT order: every sector stamped with its
// logical number and `seed` (so that sectors tell apart), sector 0 replaced
// by `boot` when it is given.
Bytes rawDisk(const Geometry& g, std::uint32_t seed, const Bytes& boot = {});
// The 512 bytes of logical sector n of a FAT-order image.
Bytes sectorOf(const Bytes& image, int n);
void putSector(Bytes& image, int n, const Bytes& sector);
// Bytes [at, at + n) of `b`.
Bytes bytesAt(const Bytes& b, std::size_t at, std::size_t n);
// ID fields (c, h, r, n) for each sector number r of `rs`, in that order.
std::vector<IdHeader> ids(int c, int h, const std::vector<int>& rs, int n = 2);
// Byte offset of MGT logical sector n in a raw image (80 tracks of 10, 2 sides).
std::size_t mgtByteOffset(int n);

// An MSA file of a FAT-order raw image of geometry `g`: header, then one
// record per track, stored raw, or with runs of 5 or more equal bytes (and
// every 0xE5) coded as 4-byte items when `compress`. Written here, not with
// the program's own encoder, so that readers are checked against an
// independent writer.
Bytes msaFile(const Geometry& g, const Bytes& raw, bool compress);
// One MSA track record (length word and stored bytes) for `track`.
Bytes msaRecord(const Bytes& track, bool compress);

// The length words of an MSA file's track records, walked from the header on.
std::vector<unsigned> msaLengthWords(const Bytes& msa);
// The raw image an MSA file holds, read here from the header and the
// records as they stand: a record as long as a track is stored raw, any
// other is unpacked (0xE5, byte, 16-bit count). Nothing is padded or cut, so
// a record that unpacks to the wrong length shows in the result.
Bytes rawOfMsa(const Bytes& msa);

// A 10-sector, 2-sided, 80-track Vand disk in FAT order bytes: side A's
// header in MGT sector 0 when `sideA` (else a zero sector), side B's in MGT
// sector 800 when `sideB` (else zeros); the rest stamped.
Bytes vandDisk(bool sideA, bool sideB, std::uint32_t seed = 7);
// The same disk on the VirtualDrive; `sideBHead0`: the ID fields of every
// side-1 track carry head 0.
void loadVandDisk(VirtualDrive& d, bool sideA, bool sideB, bool sideBHead0);

// Checks that `tool` can be run (exit code of `command -v`); tests that need a
// peer program fail rather than skip when it is missing.
bool haveTool(const std::string& tool);

// CRC-16, polynomial 0xA097 from 0, most significant bit first: TeleDisk's
// check of its header, track headers and sector data.
std::uint16_t teleDiskCrc(const Bytes& b);
// Runs a shell command; its exit code (-1 when it could not run).
int run(const std::string& command);
// A path as one shell word (the tests' paths hold no single quote).
inline std::string quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace df::test
