// Arbitrary bytes as a PCS and as a PCH picture: the decoders must stay
// inside the work area, and every input gives a whole BMP.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fileformats/atari_picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

// Traps instead of returning, so the fuzzer stops on the first broken property and records the
// input as a crash.
void require(bool ok) {
    if (!ok) __builtin_trap();
}

const std::uint8_t kHeader[54] = {
    'B', 'M', 0x36, 0xEE, 0x02, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0x40, 0x01, 0, 0, 200, 0, 0, 0, 1, 0, 24, 0,
    0, 0, 0, 0, 0x00, 0xEE, 0x02, 0x00, 0x20, 0x4E, 0, 0, 0x20, 0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// The header, a black top row, no component above 240.
void checkBmp(const Bytes& bmp) {
    require(bmp.size() == df::kPictureBmpBytes);
    require(std::equal(bmp.begin(), bmp.begin() + 54, kHeader));
    require(std::all_of(bmp.begin() + 54 + 199 * 960, bmp.end(), [](std::uint8_t b) { return b == 0; }));
    // Every byte after the header must also be a multiple of 8: 240 and 8 pass, 244 and 248 fail.
    require(std::all_of(bmp.begin() + 54, bmp.end(), [](std::uint8_t b) { return b <= 240 && b % 8 == 0; }));
}

void checkPcs(Span data) {
    const df::PictureWorkArea area = df::loadPictureWorkArea(data, df::PictureKind::Pcs);
    // A PCS input shorter than the header fills only its first bytes, and the rest of the header
    // must be zero; the work area past the header is not checked.
    const std::size_t header = std::min(data.size(), df::kPictureHeaderBytes);
    require(std::equal(data.begin(), data.begin() + header, area.bytes.begin()));
    require(std::all_of(area.bytes.begin() + header, area.bytes.begin() + df::kPictureHeaderBytes,
                        [](std::uint8_t b) { return b == 0; }));
    checkBmp(df::pictureToBmp(data, df::PictureKind::Pcs));
}

void checkPch(Span data) {
    const df::PictureWorkArea area = df::loadPictureWorkArea(data, df::PictureKind::Pch);
    // A PCH input is copied as is up to the work area's size; an input of 10 bytes gives those 10
    // bytes, then zeros.
    const std::size_t n = std::min(data.size(), df::kPictureWorkBytes);
    require(std::equal(data.begin(), data.begin() + n, area.bytes.begin()));
    require(std::all_of(area.bytes.begin() + n, area.bytes.end(), [](std::uint8_t b) { return b == 0; }));
    checkBmp(df::pictureToBmp(data, df::PictureKind::Pch));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Span in(data, size);
    // Both kinds read the same input, and the two checks share no state.
    checkPcs(in);
    checkPch(in);
    return 0;
}
