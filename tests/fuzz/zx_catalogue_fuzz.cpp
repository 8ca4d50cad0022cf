// Arbitrary bytes as the catalogue of side A of a Vand disk (header and
// catalogue sectors): list it, make its lines and usage, make the TAP and Z80
// files of its entries from the data they name, read them through the
// side's model, add a file and erase the last one. Nothing may read or write outside a buffer, a line never passes
// 30 characters, and no write may leave the side or put file data on its
// catalogue.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "disk/disk_access.h"
#include "fileformats/zx_export.h"
#include "filesystems/vand/vand_catalogue.h"
#include "filesystems/vand/vand_file_system.h"

namespace {

void require(bool ok) {
    if (!ok) __builtin_trap();
}

// A memory image that traps on writes the catalogue must never make.
class WatchedDisk : public df::MemoryDisk {
public:
    using df::MemoryDisk::MemoryDisk;
    bool writeMgt(int first, int count, const std::uint8_t* b) override {
        // Side A only: one catalogue sector, or data inside the data area.
        require(first >= 0 && first + count <= df::kVandSideSectors);
        require((count == 1 && first < df::kVandDataStart) || first >= df::kVandDataStart);
        return df::MemoryDisk::writeMgt(first, count, b);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Side A's first ten sectors are the image's first 5,120 bytes.
    std::vector<std::uint8_t> img(df::kVandCatalogueBytes, 0);
    std::copy_n(data, std::min(size, img.size()), img.begin());
    WatchedDisk disk(img);
    df::VandCatalogue cat;
    require(cat.load(disk, 0));
    const std::vector<df::VandEntry> entries = cat.entries();
    require(entries.size() <= static_cast<std::size_t>(df::kVandSlots));
    std::vector<std::uint8_t> file(255 * 512 + 512, 0x5A);
    for (const df::VandEntry& e : entries) {
        require(df::catalogueLine(e).size() <= 30);
        (void)df::pcFileName(e.name, ".tap");
        // Save sel. reads only entries whose bytes their sectors hold.
        const std::size_t held = std::size_t{e.sectorCount} * 512;
        if (held >= e.length) require(df::tapBlocks(e, std::span(file).first(held)).size() == 25u + e.length);
        if (e.isSnapshot()) {
            if (auto h = df::z80Header(e, std::span(file).first(df::kZxMemoryBytes))) require(h->size() == 30);
        }
    }
    (void)df::usageText(cat.usage());
    df::VandFileSystem side(disk, 0, cat);
    for (const df::FsEntry& f : side.list("").value) {
        const auto bytes = side.readFile(f.name);
        // Of two entries of one name, the first is read.
        require(!bytes.ok() || bytes.value.size() == cat.entry(side.slotOf(f.name)).length);
    }
    require(side.freeBytes().value <= std::uint64_t{790} * 512);
    df::VandEntry n;
    n.name = df::nameOf(size > 5120 ? "fuzzed" : "x");
    n.length = static_cast<std::uint16_t>(size);
    n.sectorCount = static_cast<std::uint8_t>(size > 5120 ? data[5120] : 1);
    const df::StoreResult r = cat.storeFile(disk, 0, n, std::span(data, size));
    // Into the first empty slot: slots used after a gap come into the list too.
    if (r == df::StoreResult::Stored) require(cat.entries().size() >= entries.size() + 1);
    const std::size_t count = cat.entries().size();
    if (count > 0) cat.eraseEntry(disk, 0, static_cast<int>(count - 1));
    require(cat.nextFreeSector() >= 0);
    return 0;
}
