// A large buffer whose bytes start undefined, for a whole disk image held in
// memory. Its pages are only touched when written. With `hugePages`, on
// Linux, it asks for huge pages, so touching all of a 1.44 MB image costs one
// page fault, not 360 (each one a small but real cost, and a large one
// inside some VMs), at the price of 2 MB counted as used once any byte is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace df {

struct BigBufferFree {
    void operator()(std::uint8_t* p) const;
};
using BigBuffer = std::unique_ptr<std::uint8_t[], BigBufferFree>;

// `n` bytes, not initialised (nothing for 0). Throws std::bad_alloc as new does.
BigBuffer bigBuffer(std::size_t n, bool hugePages);

}  // namespace df
