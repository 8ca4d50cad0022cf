// make_zx_demo_disk: writes a ZX Spectrum Vand demo disk image (raw layout,
// 80 cylinders, 2 sides, 10 sectors a track) with a catalogue on side A only
// and two files stored as the ZX window's PC > Vand stores them:
//   make_zx_demo_disk OUT.DSK
//
//   SCREEN$   a screen (6912 bytes at 16384): a checkerboard of attribute
//             squares over a striped bitmap
//   DEMOCODE  a short code file: a Z80 routine that sets the border colour
//
// An empty side's header holds the next free sector, 10; the catalogue code
// of the program fills in the slots and moves it on. The contents are fixed.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "disk/disk_access.h"
#include "fileformats/zx_import.h"
#include "filesystems/vand/vand_catalogue.h"
#include "util/file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kSides = 2;

// 6144 bitmap bytes (every other pixel line set), then 768 attributes in a
// checkerboard of blue and yellow paper squares.
Bytes screen() {
    Bytes s(df::kScrBytes, 0);
    for (std::size_t i = 0; i < 6144; ++i) s[i] = (i / 256) % 2 ? 0xAA : 0x55;
    for (int row = 0; row < 24; ++row)
        for (int col = 0; col < 32; ++col) s[6144 + row * 32 + col] = ((row / 4 + col / 4) % 2) ? 0x30 : 0x08;
    return s;
}

// LD A,2 ; OUT (254),A ; RET : a red border.
Bytes code() { return {0x3E, 0x02, 0xD3, 0xFE, 0xC9}; }

bool store(df::DiskAccess& disk, df::VandCatalogue& cat, const df::ZxImport& made) {
    return made.item && cat.storeFile(disk, 0, made.item->entry, made.item->data) == df::StoreResult::Stored;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_zx_demo_disk OUT.DSK\n");
        return 2;
    }
    df::MemoryDisk disk(Bytes(static_cast<std::size_t>(kSides) * df::kVandSideSectors * 512, 0));
    std::uint8_t header[512] = {df::kVandDataStart, 0};
    df::VandCatalogue cat;
    const Bytes scr = screen(), bin = code();
    const bool ok = disk.writeMgt(0, 1, header) && cat.load(disk, 0) &&
                    store(disk, cat, df::importScr("SCREEN$.scr", scr)) &&
                    store(disk, cat, df::importCode("DEMOCODE.bin", bin));
    if (!ok || !df::writeFileAtomic(argv[1], disk.bytes())) {
        std::fprintf(stderr, "make_zx_demo_disk: cannot make %s\n", argv[1]);
        return 1;
    }
    return 0;
}
