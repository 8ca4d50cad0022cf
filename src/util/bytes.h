// Bounds-checked byte access that names the byte order in every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace df {

// Reads return 0 for bytes outside the span.
inline std::uint8_t u8(std::span<const std::uint8_t> b, std::size_t at) {
    // A read beyond the end gives 0, so a multi-byte value that crosses the end is filled with
    // zeros: be16 of {0x12} at 0 gives 0x1200.
    return at < b.size() ? b[at] : 0;
}
inline std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(u8(b, at) << 8 | u8(b, at + 1));
}
inline std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    // The first byte is the low one: {0x34, 0x12} gives 0x1234.
    return static_cast<std::uint16_t>(u8(b, at) | u8(b, at + 1) << 8);
}
inline std::uint32_t le24(std::span<const std::uint8_t> b, std::size_t at) {
    return u8(b, at) | u8(b, at + 1) << 8 | static_cast<std::uint32_t>(u8(b, at + 2)) << 16;
}
inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    // The fourth byte is widened first because shifting an int 24 bits would overflow for bytes of
    // 0x80 and above.
    return le24(b, at) | static_cast<std::uint32_t>(u8(b, at + 3)) << 24;
}

// Appending writers.
inline void putBe16(std::vector<std::uint8_t>& v, unsigned x) {
    // Only the low 16 bits of x are written; higher bits are dropped.
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
}
inline void putLe16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
inline void putLe32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    // The low half goes first, giving four bytes lowest first.
    putLe16(v, x & 0xFFFF);
    putLe16(v, x >> 16);
}

// Writers in place; bytes outside the span are not touched.
inline void setU8(std::span<std::uint8_t> b, std::size_t at, unsigned x) {
    if (at < b.size()) b[at] = static_cast<std::uint8_t>(x);
}
inline void setBe16(std::span<std::uint8_t> b, std::size_t at, unsigned x) {
    // At the last byte of the span only the high byte is stored: setBe16 of 0x1234 at 0 in a
    // one-byte span writes 0x12.
    setU8(b, at, x >> 8);
    setU8(b, at + 1, x);
}
inline void setLe16(std::span<std::uint8_t> b, std::size_t at, unsigned x) {
    setU8(b, at, x);
    setU8(b, at + 1, x >> 8);
}

}  // namespace df
