// The virtual drive's trace (--virtual-trace): one line per driver call, in
// call order:
//   <control code name> [<input bytes, two lower-case hex digits each,
//   separated by one blank>] ok|err <decimal error> (at <start> ms, <duration> ms)
// for example "IOCTL_FDCMD_READ_DATA 40 00 00 00 01 02 02 0a ff ok (at 3.000 ms, 20.040 ms)"
// and "IOCTL_FDRAW_GET_VERSION ok (at 1.000 ms, 0.000 ms)": the simulated time
// the call started at and how long it took (virtual_timing.h), in ms with
// three decimals. An unknown code shows as 0x and 8 hex digits. A line that
// starts with "# " is a note between calls ("# track 0/1: gap 3 squeezed
// from 40 to 36 bytes").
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

// " (at 1.000 ms, 0.000 ms)": what a call's line ends with.
std::string virtualTraceTimes(std::int64_t startUs, std::int64_t durationUs);

// Every line in memory, and each also in a file once one is set.
class VirtualTrace {
public:
    // Lines from now on also go to this file, started afresh ("" for none).
    // False when it cannot be written.
    bool setFile(const std::string& path);
    // A call's line (virtualTraceLine) and when it ran.
    void addCall(const std::string& line, std::int64_t startUs, std::int64_t durationUs);
    // A note: "# " + text.
    void addNote(const std::string& text);
    // The calls' lines without their times.
    const std::vector<std::string>& lines() const { return lines_; }
    // Every line as the file gets it: the calls with their times, and the notes.
    const std::vector<std::string>& timedLines() const { return timedLines_; }

private:
    void write(const std::string& line);

    File file_;
    std::vector<std::string> lines_;
    std::vector<std::string> timedLines_;
};

}  // namespace df
