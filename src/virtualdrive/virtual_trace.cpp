/*
 * Builds the virtual drive's trace lines and keeps them, in memory and optionally in a file.
 * virtualTraceLine names the control code, appends each input byte and then how the call ended.
 * addCall stores that bare line in lines_ and passes the line with its times to write, which
 * appends it to timedLines_ and, when a file is open, to the file. Notes go only through write, so
 * lines() never holds them.
 */
#include "virtualdrive/virtual_trace.h"

#include <cstdio>

#include "disk/floppy/fdraw.h"
#include "virtualdrive/virtual_timing.h"

namespace df {

namespace {

// Two lower-case digits, high nibble first: 10 gives "0a".
std::string hexByte(unsigned b) {
    static const char digits[] = "0123456789abcdef";
    return {digits[(b >> 4) & 15], digits[b & 15]};
}

// A code ioctlName returns "" for is shown as "0x" and eight hex digits, which fits the 16-byte
// buffer with its terminator.
std::string codeName(std::uint32_t code) {
    std::string name = ioctlName(code);
    if (!name.empty()) return name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(code));
    return buf;
}

}  // namespace

std::string virtualTraceLine(std::uint32_t code, std::span<const std::uint8_t> in, bool ok,
                             std::uint32_t error) {
    std::string line = codeName(code);
    for (std::uint8_t b : in) line.append(" ").append(hexByte(b));
    line += ok ? " ok" : " err " + std::to_string(error);
    return line;
}

// The old file is closed first, so it gets no further lines even when the new one cannot be
// opened; "" leaves no file and reports success.
bool VirtualTrace::setFile(const std::string& path) {
    file_.close();
    if (path.empty()) return true;
    return file_.open(path, File::Write);
}

std::string virtualTraceTimes(std::int64_t startUs, std::int64_t durationUs) {
    return " (at " + millisecondsText(startUs) + " ms, " + millisecondsText(durationUs) + " ms)";
}

void VirtualTrace::addCall(const std::string& line, std::int64_t startUs, std::int64_t durationUs) {
    lines_.push_back(line);
    write(line + virtualTraceTimes(startUs, durationUs));
}

void VirtualTrace::addNote(const std::string& text) { write("# " + text); }

void VirtualTrace::write(const std::string& line) {
    timedLines_.push_back(line);
    if (file_) {
        file_.write(line + "\n");
        // Flushing after every line keeps the file up to date with every line written so far.
        file_.flush();
    }
}

}  // namespace df
