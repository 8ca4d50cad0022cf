// The virtual drive's trace (--virtual-trace): one line per driver call, in
// call order:
//   <control code name> [<input bytes, two lower-case hex digits each,
//   separated by one blank>] ok|err <decimal error>
// for example "IOCTL_FDCMD_READ_DATA 40 00 00 00 01 02 02 0a ff ok" and
// "IOCTL_FDRAW_GET_VERSION ok". An unknown code shows as 0x and 8 hex digits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "util/file.h"

namespace df {

// The line of one call: its control code, its input bytes and how it ended
// (`error` is shown only when it failed).
std::string virtualTraceLine(std::uint32_t code, std::span<const std::uint8_t> in, bool ok,
                             std::uint32_t error);

// Every line in memory, and each also in a file once one is set.
class VirtualTrace {
public:
    // Lines from now on also go to this file, started afresh ("" for none).
    // False when it cannot be written.
    bool setFile(const std::string& path);
    void add(const std::string& line);
    const std::vector<std::string>& lines() const { return lines_; }

private:
    File file_;
    std::vector<std::string> lines_;
};

}  // namespace df
