#include "virtualdrive/virtual_trace.h"

#include <cstdio>

#include "disk/floppy/fdraw.h"

namespace df {

namespace {

std::string hexByte(unsigned b) {
    static const char digits[] = "0123456789abcdef";
    return {digits[(b >> 4) & 15], digits[b & 15]};
}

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
    for (std::uint8_t b : in) line += " " + hexByte(b);
    line += ok ? " ok" : " err " + std::to_string(error);
    return line;
}

bool VirtualTrace::setFile(const std::string& path) {
    file_.close();
    if (path.empty()) return true;
    return file_.open(path, File::Write);
}

void VirtualTrace::add(const std::string& line) {
    lines_.push_back(line);
    if (file_) {
        file_.write(line + "\n");
        file_.flush();
    }
}

}  // namespace df
