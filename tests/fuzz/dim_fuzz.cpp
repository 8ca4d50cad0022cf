// Arbitrary bytes as a DIM file: the content test and the reader agree and
// never fail on any input, and a disk read from an image that starts at
// track 0 writes and reads back to the same sectors.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "images/dim.h"

namespace {

using Span = std::span<const std::uint8_t>;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

bool sameSectors(const df::VirtualDisk& a, const df::VirtualDisk& b) {
    for (std::size_t c = 0; c < a.tracks.size(); ++c)
        for (std::size_t h = 0; h < 2; ++h) {
            const auto& x = a.tracks[c][h];
            const auto& y = b.tracks[c][h];
            if (x.rate != y.rate || x.sectors.size() != y.sectors.size()) return false;
            for (std::size_t k = 0; k < x.sectors.size(); ++k)
                if (!(x.sectors[k].id == y.sectors[k].id) || x.sectors[k].data != y.sectors[k].data) return false;
        }
    return true;
}

void checkRead(Span file) {
    const df::Recognition r = df::dimRecognise(file);
    std::string error;
    const auto disk = df::readDim(file, error);
    // Damage is always named; a disk comes only from a file the test claims.
    require(r.verdict != df::Verdict::Damaged || !r.damage.empty());
    require(disk.has_value() == error.empty());
    if (disk) require(r.verdict == df::Verdict::Mine);
    if (!disk || disk->tracks[0][0].sectors.empty()) return;
    const auto written = df::writeDim(*disk);
    require(written.has_value() && written->size() == file.size());
    std::string again;
    const auto back = df::readDim(*written, again);
    require(back.has_value() && sameSectors(*disk, *back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkRead(Span(data, size));
    return 0;
}
