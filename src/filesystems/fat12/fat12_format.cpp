/*
 * Builds blank FAT12 disk images. The presets fill a FatFormat, and blankFatImage lays out a
 * zeroed image, writes the boot sector through the put helpers and then the first three bytes of
 * each FAT copy.
 */
#include "filesystems/fat12/fat12_format.h"

#include <span>

#include "disk/disk_access.h"
#include "util/bytes.h"

namespace df {

namespace {

constexpr unsigned kExecutableSum = 0x1234;

// Pads with spaces once the text's NUL is reached; longer text is cut at `width`.
void putText(std::span<std::uint8_t> b, std::size_t at, const char* text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) setU8(b, at + i, *text ? static_cast<std::uint8_t>(*text++) : ' ');
}

// Lowest byte first; with 3 bytes the serial's top byte is left out.
void putSerial(std::span<std::uint8_t> b, std::size_t at, std::uint32_t serial, int bytes) {
    for (int i = 0; i < bytes; ++i) setU8(b, at + static_cast<std::size_t>(i), serial >> (8 * i));
}

// Big-endian 16-bit words, as the 68000 reads them, summed modulo 0x10000.
unsigned wordSum(std::span<const std::uint8_t> b) {
    unsigned sum = 0;
    for (std::size_t at = 0; at < b.size(); at += 2) sum += be16(b, at);
    return sum & 0xFFFF;
}

void putJumpAndName(std::span<std::uint8_t> b, const FatFormat& f, std::uint32_t serial) {
    if (f.atari) {
        setU8(b, 0, 0x60);
        setU8(b, 1, 0x3C);
        putText(b, 2, "DFERRY", 6);
        putSerial(b, 8, serial, 3);
    } else {
        setU8(b, 0, 0xEB);
        setU8(b, 1, 0x3C);
        setU8(b, 2, 0x90);
        putText(b, 3, "DFERRY", 8);
    }
}

void putParameters(std::span<std::uint8_t> b, const FatFormat& f) {
    // One reserved sector (the boot sector) and two FAT copies; the total sector count is e.g. 9 ×
    // 2 × 80 = 1440 for the 720 KB disk.
    setLe16(b, 11, static_cast<unsigned>(kSectorBytes));
    setU8(b, 13, static_cast<unsigned>(f.sectorsPerCluster));
    setLe16(b, 14, 1);
    setU8(b, 16, 2);
    setLe16(b, 17, static_cast<unsigned>(f.rootEntries));
    setLe16(b, 19, static_cast<unsigned>(f.spt * f.sides * f.cyls));
    setU8(b, 21, f.media);
    setLe16(b, 22, static_cast<unsigned>(f.sectorsPerFat));
    setLe16(b, 24, static_cast<unsigned>(f.spt));
    setLe16(b, 26, static_cast<unsigned>(f.sides));
}

void putExtendedBlock(std::span<std::uint8_t> b, std::uint32_t serial) {
    setU8(b, 38, 0x29);
    putSerial(b, 39, serial, 4);
    putText(b, 43, "NO NAME", 11);
    putText(b, 54, "FAT12", 8);
}

// An ST boot sector whose words happen to sum to the boot program mark
// gets its last word changed.
void keepFromRunning(std::span<std::uint8_t> b) {
    // Adding 1 to the last word moves the sum by exactly 1 modulo 0x10000, so it can no longer
    // match.
    if (wordSum(b) == kExecutableSum) setBe16(b, kSectorBytes - 2, be16(b, kSectorBytes - 2) + 1);
}

}  // namespace

FatFormat pc720Format() { return {}; }

FatFormat pc1440Format() {
    FatFormat f;
    f.spt = 18;
    f.sectorsPerCluster = 1;
    f.rootEntries = 224;
    f.sectorsPerFat = 9;
    f.media = 0xF0;
    return f;
}

FatFormat atariStFormat(int spt) {
    FatFormat f;
    f.atari = true;
    f.spt = spt;
    f.sectorsPerFat = 5;
    return f;
}

std::vector<std::uint8_t> blankFatImage(const FatFormat& f, std::uint32_t serial) {
    // Everything not written below stays zero, among it drive number 0 at byte 36 and an empty
    // root directory.
    std::vector<std::uint8_t> image(sectorBytes(f.spt * f.sides * f.cyls), 0);
    const std::span<std::uint8_t> boot(image.data(), kSectorBytes);
    putJumpAndName(boot, f, serial);
    putParameters(boot, f);
    putExtendedBlock(boot, serial);
    if (f.atari)
        keepFromRunning(boot);
    else
        setBe16(boot, kSectorBytes - 2, 0x55AA);
    for (int copy = 0; copy < 2; ++copy) {
        // The FATs follow the one reserved sector: copy 0 at sector 1, copy 1 at sector 1 +
        // sectorsPerFat (4 on the 720 KB disk).
        const std::size_t at = sectorBytes(1 + copy * f.sectorsPerFat);
        image[at] = f.media;
        image[at + 1] = image[at + 2] = 0xFF;
    }
    return image;
}

}  // namespace df
