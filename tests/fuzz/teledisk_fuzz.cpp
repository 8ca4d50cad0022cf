// Arbitrary bytes as a TeleDisk file: the reader must not crash, and what it
// reads must stay inside what a drive holds. The same bytes as a packed
// stream must unpack within the limit asked, and packed they must unpack to
// themselves. Each check is one function.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "image_reader_checks.h"
#include "images/lzhuf.h"
#include "images/teledisk.h"

namespace {

using Span = std::span<const std::uint8_t>;
using fuzz::require;

// A refusal always names its reason; a disk stays inside the drive and
// every sector's data is its size code's length or empty.
void checkRead(Span data) {
    std::string error;
    const auto disk = df::readTd0(data, error);
    require(disk.has_value() == error.empty());
    if (!disk) return;
    require(disk->cyls >= 0 && disk->cyls <= df::kMaxCylinders && disk->sides >= 1 && disk->sides <= 2);
    for (const auto& cylinder : disk->tracks)
        for (const auto& track : cylinder)
            for (const auto& sector : track.sectors)
                require(sector.data.empty() || sector.data.size() == std::size_t{128} << sector.id.size);
}

// Unpacking arbitrary bytes stops at its limit; packing gives the bytes back
// (the up to 7 zero bits padding the last byte may decode to as many
// symbols, each a match of up to 60 bytes). The first 512 bytes are
// enough to reach every path and keep the target fast.
void checkLzhuf(Span whole) {
    constexpr std::size_t kLimit = 1 << 12;
    const Span data = whole.first(std::min<std::size_t>(whole.size(), 512));
    const auto unpacked = df::lzhufUnpack(data, kLimit);
    require(!unpacked || unpacked->size() <= kLimit);
    const auto back = df::lzhufUnpack(df::lzhufPack(data), data.size() + 7 * 60);
    require(back && back->size() >= data.size() && std::equal(data.begin(), data.end(), back->begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Span in(data, size);
    checkRead(in);
    checkLzhuf(in);
    fuzz::checkRecogniseAgrees(in, df::td0Recognise, df::readTd0);
    return 0;
}
