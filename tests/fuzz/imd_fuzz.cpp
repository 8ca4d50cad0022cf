// Arbitrary bytes as an ImageDisk file: the reader never crashes, agrees
// with the content test, and a disk it reads writes and reads back to the
// same sectors (marks included), rates and comment.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>

#include "images/imd.h"

namespace {

using Span = std::span<const std::uint8_t>;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

bool sameTrack(const df::VirtualTrack& a, const df::VirtualTrack& b) {
    if (a.sectors.size() != b.sectors.size()) return false;
    for (std::size_t k = 0; k < a.sectors.size(); ++k)
        if (!(a.sectors[k].id == b.sectors[k].id) || a.sectors[k].data != b.sectors[k].data ||
            a.sectors[k].deleted != b.sectors[k].deleted || a.sectors[k].dataError != b.sectors[k].dataError)
            return false;
    return a.sectors.empty() || (a.rate == b.rate && a.gap3 == b.gap3);
}

void checkRoundTrip(const df::VirtualDisk& disk) {
    const std::tm when{};
    const auto file = df::writeImd(disk, when);
    require(file.has_value());
    std::string error;
    const auto back = df::readImd(*file, error);
    require(back.has_value() && back->comment == disk.comment);
    for (int c = 0; c < df::kMaxCylinders; ++c)
        for (int h = 0; h < 2; ++h) require(sameTrack(disk.tracks[c][h], back->tracks[c][h]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Span in(data, size);
    const df::Recognition r = df::imdRecognise(in);
    std::string error;
    const auto disk = df::readImd(in, error);
    require(disk.has_value() == error.empty());
    if (!disk) return 0;
    require(r.verdict == df::Verdict::Mine);
    require(disk->cyls <= df::kMaxCylinders && disk->sides >= 1 && disk->sides <= 2);
    checkRoundTrip(*disk);
    return 0;
}
