/*
 * Builds expected trace lines as strings, and every number in them goes through hex2.
 */
#include "support/trace.h"

#include <cstdio>

namespace df::test {

std::string hex2(unsigned v) {
    char b[4];
    // The value is masked to one byte, so two digits and the terminator always fit in 4 chars; 300
    // gives "2c".
    std::snprintf(b, sizeof b, "%02x", v & 0xFF);
    return b;
}

std::string rateLine(unsigned rate) { return "IOCTL_FD_SET_DATA_RATE " + hex2(rate) + " ok"; }

std::string seekLine(int cyl, int head) {
    return "IOCTL_FDCMD_SEEK " + hex2(static_cast<unsigned>(cyl)) + " " + hex2(static_cast<unsigned>(head)) + " ok";
}

std::string rwLine(const char* op, int phead, int cyl, int head, int sector, int eot, const std::string& result) {
    auto h = [](int v) { return hex2(static_cast<unsigned>(v)); };
    return std::string("IOCTL_FDCMD_") + op + "_DATA 40 " + h(phead) + " " + h(cyl) + " " + h(head) + " " +
           h(sector) + " 02 " + h(eot) + " 0a ff " + result;
}

}  // namespace df::test
