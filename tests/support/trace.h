// Expected VirtualDrive trace lines, and the lines a piece of code adds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "virtualdrive/virtual_drive.h"

namespace df::test {

// Two lower-case hex digits of the low byte of `v`.
std::string hex2(unsigned v);
// A successful SET_DATA_RATE / SEEK line.
std::string rateLine(unsigned rate);
std::string seekLine(int cyl, int head);
// A READ_DATA / WRITE_DATA line (`op` "READ" or "WRITE") of a 512-byte
// sector record with the usual flags, gap and data length, and `result`
// ("ok" or "err N").
std::string rwLine(const char* op, int phead, int cyl, int head, int sector, int eot,
                   const std::string& result = "ok");

// The trace lines of the driver calls made by `f`.
template <class F>
std::vector<std::string> callsDuring(const VirtualDrive& d, F f) {
    const std::size_t before = d.trace().size();
    f();
    return {d.trace().begin() + static_cast<std::ptrdiff_t>(before), d.trace().end()};
}

}  // namespace df::test
