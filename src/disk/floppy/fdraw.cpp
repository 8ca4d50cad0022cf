/*
 * Names control codes for traces and converts two driver records to and from bytes. One is the
 * variable-length format record and the other the fixed 129-byte scan result. Each is a header
 * followed by 4 bytes per ID field, in cylinder, head, sector and size order.
 */
#include "disk/floppy/fdraw.h"

namespace df {

std::string ioctlName(std::uint32_t code) {
    switch (code) {
    case ioctl::GetVersion: return "IOCTL_FDRAW_GET_VERSION";
    case ioctl::SetDataRate: return "IOCTL_FD_SET_DATA_RATE";
    case ioctl::Seek: return "IOCTL_FDCMD_SEEK";
    case ioctl::ReadData: return "IOCTL_FDCMD_READ_DATA";
    case ioctl::WriteData: return "IOCTL_FDCMD_WRITE_DATA";
    case ioctl::FormatTrack: return "IOCTL_FDCMD_FORMAT_TRACK";
    case ioctl::ScanTrack: return "IOCTL_FD_SCAN_TRACK";
    default: return "";
    }
}

std::vector<std::uint8_t> FormatParams::bytes() const {
    // The header is flags, physical head, size code, sector count, gap and fill. Example: 9 IDs
    // give 6 + 36 = 42 bytes.
    std::vector<std::uint8_t> b{flags, phead, size, static_cast<std::uint8_t>(headers.size()), gap,
                                fill};
    for (const IdHeader& h : headers) {
        b.push_back(h.cyl);
        b.push_back(h.head);
        b.push_back(h.sector);
        b.push_back(h.size);
    }
    return b;
}

bool FormatParams::parse(const std::uint8_t* b, std::size_t len, FormatParams& out) {
    // The 6 header bytes must be present before the count at b[3] is read. The length must then
    // cover the ID fields, e.g. count 9 needs 42 bytes. A failure leaves out unchanged.
    if (len < 6) return false;
    const std::size_t n = b[3];
    if (len < 6 + 4 * n) return false;
    out.flags = b[0];
    out.phead = b[1];
    out.size = b[2];
    out.gap = b[4];
    out.fill = b[5];
    out.headers.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* h = b + 6 + 4 * i;
        out.headers.push_back({h[0], h[1], h[2], h[3]});
    }
    return true;
}

std::array<std::uint8_t, ScanResult::kSize> ScanResult::bytes() const {
    std::array<std::uint8_t, kSize> b{};
    // Headers beyond 32 are dropped, so the record stays 1 + 32 x 4 = 129 bytes. Unused slots stay
    // zero.
    const std::size_t n = headers.size() < kMaxHeaders ? headers.size() : kMaxHeaders;
    b[0] = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[1 + 4 * i] = headers[i].cyl;
        b[2 + 4 * i] = headers[i].head;
        b[3 + 4 * i] = headers[i].sector;
        b[4 + 4 * i] = headers[i].size;
    }
    return b;
}

ScanResult ScanResult::parse(const std::uint8_t* b) {
    ScanResult r;
    // A count above 32 is clamped, so parsing never reads past the 129 bytes.
    const std::size_t n = b[0] < kMaxHeaders ? b[0] : kMaxHeaders;
    for (std::size_t i = 0; i < n; ++i)
        r.headers.push_back({b[1 + 4 * i], b[2 + 4 * i], b[3 + 4 * i], b[4 + 4 * i]});
    return r;
}

}  // namespace df
