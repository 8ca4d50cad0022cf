// Atari ST PCS (compressed) and PCH (uncompressed) pictures as one 24-bit BMP.
//
// A picture holds two 320 x 200 low-resolution screens, A and B, each with
// 48 colours per line (three 16-colour palettes a line, plus the first
// palette of the next line); the BMP shows the sum of both screens' colours.
//
// Both files start with a 6-byte header whose byte 4 holds the flags: bit 0
// clear = screen B is stored XOR-ed with screen A, bit 1 clear = palettes B
// are stored XOR-ed with palettes A. A PCH file then holds screen A, palettes
// A, screen B and palettes B as they are (the layout of `PictureWorkArea`). A
// PCS file holds them as four compressed streams, one after the other:
// a big-endian 16-bit count of control bytes, then the control bytes with
// their data. The unit is a byte in a screen stream and a big-endian word in
// a palette stream; a control byte taken as signed means
//   -128..-1  that many units follow, copied as they are
//   0         a 16-bit count n and one unit: the unit n times
//   1         a 16-bit count n and n units, copied as they are
//   2..127    one unit: the unit that many times.
// A screen stream runs plane by plane, each plane line by line from the top,
// each line through its 20 words from the left.
//
// Damaged input is bounded: units past the end of their area are read and
// dropped (the next stream still starts after the last control's data), a
// stream whose input ends early ends there (whole units only), and whatever
// a file does not provide stays zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace df {

enum class PictureKind { Pcs, Pch };

constexpr std::size_t kPictureHeaderBytes = 6;
constexpr std::size_t kPictureScreenBytes = 32000;
constexpr std::size_t kPicturePaletteBytes = 19232;
constexpr std::size_t kPictureWorkBytes =
    kPictureHeaderBytes + 2 * (kPictureScreenBytes + kPicturePaletteBytes);  // 102470
constexpr std::size_t kPictureBmpBytes = 54 + 320 * 200 * 3;                 // 192054

// The picture as decoded, before the XOR flags are applied: header, screen
// A, palettes A, screen B, palettes B, one after the other.
struct PictureWorkArea {
    std::array<std::uint8_t, kPictureWorkBytes> bytes{};

    static constexpr std::size_t kScreenA = kPictureHeaderBytes;
    static constexpr std::size_t kPalettesA = kScreenA + kPictureScreenBytes;
    static constexpr std::size_t kScreenB = kPalettesA + kPicturePaletteBytes;
    static constexpr std::size_t kPalettesB = kScreenB + kPictureScreenBytes;

    std::span<std::uint8_t, kPictureHeaderBytes> header() { return std::span(bytes).first<kPictureHeaderBytes>(); }
    std::span<std::uint8_t, kPictureScreenBytes> screenA() {
        return std::span(bytes).subspan<kScreenA, kPictureScreenBytes>();
    }
    std::span<std::uint8_t, kPicturePaletteBytes> palettesA() {
        return std::span(bytes).subspan<kPalettesA, kPicturePaletteBytes>();
    }
    std::span<std::uint8_t, kPictureScreenBytes> screenB() {
        return std::span(bytes).subspan<kScreenB, kPictureScreenBytes>();
    }
    std::span<std::uint8_t, kPicturePaletteBytes> palettesB() {
        return std::span(bytes).subspan<kPalettesB, kPicturePaletteBytes>();
    }
};

// The file's header and its four parts in the work area: PCS streams
// decoded, PCH bytes copied (a PCH shorter than kPictureWorkBytes leaves
// the rest zero; bytes past that are ignored). The XOR flags are not applied.
PictureWorkArea loadPictureWorkArea(std::span<const std::uint8_t> file, PictureKind kind);

// Whether a file holds a whole picture of `kind`: a PCH file all 102470
// bytes, a PCS file its header and four streams to their last control's
// data (a file that ends inside one, such as a short text, is none).
bool pictureWhole(std::span<const std::uint8_t> file, PictureKind kind);

// The whole BMP (kPictureBmpBytes) for a PCS or PCH file: the 54-byte header
// (320 x 200, 24 bits, rows bottom-up, 20000 pixels per metre), the top row
// black (line 0 of the screens is not shown), every other pixel the sum of
// its colours in screen B and screen A. Any input gives a BMP of that size.
std::vector<std::uint8_t> pictureToBmp(std::span<const std::uint8_t> file, PictureKind kind);

}  // namespace df
