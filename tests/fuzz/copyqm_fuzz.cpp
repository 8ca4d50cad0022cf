// Arbitrary bytes as a CopyQM file: the reader must not crash, and what it
// reads must match the geometry its header tells. Each check is one function.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "image_reader_checks.h"
#include "images/copyqm.h"

namespace {

using Span = std::span<const std::uint8_t>;
using fuzz::require;

// A refusal always names its reason; a disk has the same number of sectors
// of the same size on every track of its cylinders and sides.
void checkRead(Span data) {
    std::string error;
    const auto disk = df::readCqm(data, error);
    require(disk.has_value() == error.empty());
    if (!disk) return;
    require(disk->cyls >= 0 && disk->cyls <= df::kMaxCylinders && disk->sides >= 1 && disk->sides <= 2);
    const std::size_t spt = disk->cyls > 0 ? disk->track(0, 0).sectors.size() : 0;
    for (int c = 0; c < disk->cyls; ++c)
        for (int h = 0; h < disk->sides; ++h) {
            const auto& sectors = disk->track(c, h).sectors;
            require(sectors.size() == spt);
            for (const auto& s : sectors) require(s.data.size() == std::size_t{128} << s.id.size);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Span in(data, size);
    checkRead(in);
    fuzz::checkRecogniseAgrees(in, df::cqmRecognise, df::readCqm);
    return 0;
}
