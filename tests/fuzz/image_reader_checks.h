// Checks shared by the fuzz targets of the image readers: each traps on a
// broken property.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "images/recognition.h"

namespace fuzz {

inline void require(bool ok) {
    if (!ok) __builtin_trap();
}

// The content test agrees with the reader: a file it calls damaged or not
// its own is refused, a damaged one with the damage the content test names;
// every refusal names its reason.
template <typename Recognise, typename Read>
void checkRecogniseAgrees(std::span<const std::uint8_t> data, Recognise recognise, Read read) {
    const df::Recognition r = recognise(data);
    std::string error;
    const bool readOk = read(data, error).has_value();
    require(readOk == error.empty());
    if (r.verdict != df::Verdict::Mine) require(!readOk);
    if (r.verdict == df::Verdict::Damaged) require(!r.damage.empty() && error == r.damage);
}

}  // namespace fuzz
