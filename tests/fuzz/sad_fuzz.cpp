// Arbitrary bytes as a SAD file: the content test and the reader agree and
// never fail on any input, and a disk read writes back to the very bytes it
// came from (header and sectors; bytes past them are not kept).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "images/sad.h"

namespace {

using Span = std::span<const std::uint8_t>;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

void checkRead(Span file) {
    const df::Recognition r = df::sadRecognise(file);
    std::string error;
    const auto disk = df::readSad(file, error);
    require(r.verdict != df::Verdict::Damaged || !r.damage.empty());
    require(disk.has_value() == error.empty());
    if (!disk) return;
    require(r.verdict == df::Verdict::Mine);
    const auto written = df::writeSad(*disk);
    require(written.has_value() && written->size() <= file.size());
    require(std::equal(written->begin(), written->end(), file.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkRead(Span(data, size));
    return 0;
}
