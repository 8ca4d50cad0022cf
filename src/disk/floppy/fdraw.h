// The fdrawcmd driver's control codes and byte records, in one place.
// Every record is a plain array of unsigned bytes in the driver's field order;
// nothing here is a struct cast over a buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace df {

inline constexpr const char* kControlDevice = "\\\\.\\fdrawcmd";
inline constexpr const char* kDriveA = "\\\\.\\fdraw0";

namespace ioctl {
constexpr std::uint32_t GetVersion = 0x0022E220;   // IOCTL_FDRAW_GET_VERSION
constexpr std::uint32_t SetDataRate = 0x0022E410;  // IOCTL_FD_SET_DATA_RATE
constexpr std::uint32_t Seek = 0x0022E03C;         // IOCTL_FDCMD_SEEK
constexpr std::uint32_t ReadData = 0x0022E01A;     // IOCTL_FDCMD_READ_DATA
constexpr std::uint32_t WriteData = 0x0022E015;    // IOCTL_FDCMD_WRITE_DATA
constexpr std::uint32_t FormatTrack = 0x0022E034;  // IOCTL_FDCMD_FORMAT_TRACK
constexpr std::uint32_t ScanTrack = 0x0022E400;    // IOCTL_FD_SCAN_TRACK
}  // namespace ioctl

// The control code's name as traces show it ("" for unknown codes).
std::string ioctlName(std::uint32_t code);

// Data rates for SetDataRate.
constexpr std::uint8_t kRate500 = 0;  // 500 kbit/s, high density
constexpr std::uint8_t kRate300 = 1;  // 300 kbit/s, double density in a 360 rpm drive
constexpr std::uint8_t kRate250 = 2;  // 250 kbit/s, double density

constexpr std::uint8_t kFlagsMfm = 0x40;

// Driver errors, as the low 8 bits of the thread's last error.
namespace fderr {
constexpr std::uint32_t WriteProtect = 19;
constexpr std::uint32_t Crc = 23;
constexpr std::uint32_t SectorNotFound = 27;
constexpr std::uint32_t NoDisk = 88;
}  // namespace fderr

// FD_SEEK_PARAMS: cylinder, head.
struct SeekParams {
    std::uint8_t cyl = 0, head = 0;
    std::array<std::uint8_t, 2> bytes() const { return {cyl, head}; }
};

// FD_READ_WRITE_PARAMS, 9 bytes in this order.
struct ReadWriteParams {
    std::uint8_t flags = kFlagsMfm;
    std::uint8_t phead = 0;
    std::uint8_t cyl = 0;
    std::uint8_t head = 0;
    std::uint8_t sector = 1;
    std::uint8_t size = 2;
    std::uint8_t eot = 2;  // one past the last sector transferred
    std::uint8_t gap = 10;
    std::uint8_t datalen = 0xFF;

    static constexpr std::size_t kSize = 9;

    // Points the record at sectors `first` .. `eot` - 1 of the track under
    // physical head `phead` whose ID fields carry cylinder `idCyl` and head
    // `idHead`; flags, gap and data length stay as they are.
    void target(int physHead, int idCyl, int idHead, int first, int end, int sizeCode = 2) {
        phead = static_cast<std::uint8_t>(physHead);
        cyl = static_cast<std::uint8_t>(idCyl);
        head = static_cast<std::uint8_t>(idHead);
        sector = static_cast<std::uint8_t>(first);
        size = static_cast<std::uint8_t>(sizeCode);
        eot = static_cast<std::uint8_t>(end);
    }

    std::array<std::uint8_t, kSize> bytes() const {
        return {flags, phead, cyl, head, sector, size, eot, gap, datalen};
    }
    static ReadWriteParams from(const std::uint8_t* b) {
        return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]};
    }
};

// One ID field: cylinder, head, sector number, size code.
struct IdHeader {
    std::uint8_t cyl = 0, head = 0, sector = 0, size = 2;
    bool operator==(const IdHeader&) const = default;
};

// FD_FORMAT_PARAMS: 6 bytes and 4 per ID header.
struct FormatParams {
    std::uint8_t flags = kFlagsMfm;
    std::uint8_t phead = 0;
    std::uint8_t size = 2;
    std::uint8_t gap = 0x20;
    std::uint8_t fill = 0xA5;
    std::vector<IdHeader> headers;  // sector count = headers.size()

    std::vector<std::uint8_t> bytes() const;
    // Parses `len` bytes; false when they are too short for the count they give.
    static bool parse(const std::uint8_t* b, std::size_t len, FormatParams& out);
};

// FD_SCAN_PARAMS: flags, head.
struct ScanParams {
    std::uint8_t flags = kFlagsMfm, head = 0;
    std::array<std::uint8_t, 2> bytes() const { return {flags, head}; }
};

// FD_SCAN_RESULT: a count and up to 32 ID headers, 129 bytes.
struct ScanResult {
    static constexpr std::size_t kSize = 129;
    static constexpr std::size_t kMaxHeaders = 32;
    std::vector<IdHeader> headers;

    std::array<std::uint8_t, kSize> bytes() const;
    static ScanResult parse(const std::uint8_t* b);  // takes kSize bytes
};

}  // namespace df
