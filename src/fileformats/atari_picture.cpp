#include "fileformats/atari_picture.h"

#include <algorithm>
#include <array>
#include <memory>

namespace df {

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr std::size_t kLineBytes = 160;
constexpr std::size_t kPaletteBlockBytes = 96;  // 48 colour words a shown line
constexpr std::size_t kPlaneBytes = kPictureScreenBytes / 4;
// Palettes B XOR-ed with palettes A: the blocks of lines 1-199 and the first
// palette after them, which line 199 reads.
constexpr std::size_t kPaletteXorBytes = 199 * kPaletteBlockBytes + 32;

// The file from a position on; a read past its end fails and leaves nothing
// for later reads, so that every stream after it is empty.
class Input {
public:
    Input(std::span<const std::uint8_t> bytes, std::size_t pos) : bytes_(bytes), pos_(std::min(pos, bytes.size())) {}

    bool unit(std::size_t size, std::uint16_t& value) {
        if (bytes_.size() - pos_ < size) {
            pos_ = bytes_.size();
            ranShort_ = true;
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < size; ++i) value = static_cast<std::uint16_t>(value << 8 | bytes_[pos_++]);
        return true;
    }
    bool byte(std::uint8_t& value) {
        std::uint16_t v;
        if (!unit(1, v)) return false;
        value = static_cast<std::uint8_t>(v);
        return true;
    }
    bool word(std::uint16_t& value) { return unit(2, value); }
    // Whether a read wanted more than the file holds.
    bool ranShort() const { return ranShort_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
    bool ranShort_ = false;
};

// Decodes one stream of `unitBytes`-sized units; put(k, unit) stores the
// k-th unit for k < capacity, later units are counted and dropped.
template <typename Put>
void decodeStream(Input& in, std::size_t unitBytes, std::size_t capacity, Put put) {
    std::uint16_t controls;
    if (!in.word(controls)) return;
    std::size_t produced = 0;
    auto emit = [&](std::uint16_t unit, std::size_t n) {
        const std::size_t stored = produced < capacity ? std::min(n, capacity - produced) : 0;
        for (std::size_t i = 0; i < stored; ++i) put(produced + i, unit);
        produced += n;
    };
    for (unsigned i = 0; i < controls; ++i) {
        std::uint8_t c;
        if (!in.byte(c)) return;
        const int control = static_cast<std::int8_t>(c);
        std::uint16_t n16 = 0, unit = 0;
        if ((control == 0 || control == 1) && !in.word(n16)) return;
        if (control < 0 || control == 1) {
            const std::size_t n = control < 0 ? static_cast<std::size_t>(-control) : n16;
            for (std::size_t j = 0; j < n; ++j) {
                if (!in.unit(unitBytes, unit)) return;
                emit(unit, 1);
            }
        } else {
            if (!in.unit(unitBytes, unit)) return;
            emit(unit, control == 0 ? n16 : static_cast<std::size_t>(control));
        }
    }
}

// Screen stream byte k lies in plane k / 8000, line (k mod 8000) / 40, word
// (k mod 40) / 2 of that line, high byte first.
void decodeScreen(Input& in, std::span<std::uint8_t, kPictureScreenBytes> screen) {
    decodeStream(in, 1, kPictureScreenBytes, [&](std::size_t k, std::uint16_t unit) {
        const std::size_t plane = k / kPlaneBytes, y = k % kPlaneBytes / 40, g = k % 40 / 2, b = k % 2;
        screen[y * kLineBytes + g * 8 + plane * 2 + b] = static_cast<std::uint8_t>(unit);
    });
}

void decodePalettes(Input& in, std::span<std::uint8_t, kPicturePaletteBytes> palettes) {
    decodeStream(in, 2, kPicturePaletteBytes / 2, [&](std::size_t k, std::uint16_t unit) {
        palettes[2 * k] = static_cast<std::uint8_t>(unit >> 8);
        palettes[2 * k + 1] = static_cast<std::uint8_t>(unit);
    });
}

// Which of the four 16-colour palettes of a line colour index c uses at x.
constexpr int paletteFor(int x, int c) {
    if (x < 64) return x > 4 * c ? 1 : 0;
    if (x < 144) return x > 4 * c + 76 && c <= 13 ? 2 : 1;
    if (x < 160) return x > 4 * c + 76 && (c <= 13 || (c == 14 && x > 148) || (c == 15 && x > 152)) ? 2 : 1;
    if (x < 176) return 2;
    const int t = c % 2 ? 10 * c - 6 : 10 * c;
    return x - 176 > t && c <= 13 ? 3 : 2;
}

// The byte offset of each colour index's word in a line's palettes, by x.
constexpr auto kColourOffset = [] {
    std::array<std::array<std::uint8_t, kWidth>, 16> t{};
    for (int c = 0; c < 16; ++c)
        for (int x = 0; x < kWidth; ++x) t[c][x] = static_cast<std::uint8_t>(32 * paletteFor(x, c) + 2 * c);
    return t;
}();

// A 4-bit component (bit 3 the lowest bit of the intensity, bits 0-2 the
// higher ones) as its intensity times 8: 0 to 120.
constexpr std::uint8_t level(unsigned n) { return static_cast<std::uint8_t>((n & 7) << 4 | (n & 8)); }

// Adds lines 1-199 of a screen into the BMP rows 198-0 (pass 1 adds to the
// zeros the BMP starts with, so it stores).
void addScreen(std::span<const std::uint8_t> screen, std::span<const std::uint8_t> palettes,
               std::span<std::uint8_t> bmp) {
    for (int y = 1; y < kHeight; ++y) {
        const std::uint8_t* line = screen.data() + y * kLineBytes;
        const std::uint8_t* block = palettes.data() + (y - 1) * kPaletteBlockBytes;
        std::uint8_t* pixel = bmp.data() + 54 + static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 3;
        for (int g = 0; g < 20; ++g) {
            const std::uint8_t* group = line + g * 8;
            const unsigned p0 = group[0] << 8 | group[1], p1 = group[2] << 8 | group[3], p2 = group[4] << 8 | group[5],
                           p3 = group[6] << 8 | group[7];
            for (int i = 0; i < 16; ++i, pixel += 3) {
                const unsigned bit = 15 - i;
                const unsigned c = (p0 >> bit & 1) | (p1 >> bit & 1) << 1 | (p2 >> bit & 1) << 2 | (p3 >> bit & 1) << 3;
                const std::uint8_t* w = block + kColourOffset[c][16 * g + i];
                pixel[0] = static_cast<std::uint8_t>(pixel[0] + level(w[1]));
                pixel[1] = static_cast<std::uint8_t>(pixel[1] + level(w[1] >> 4));
                pixel[2] = static_cast<std::uint8_t>(pixel[2] + level(w[0]));
            }
        }
    }
}

void putLe(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A PCS file's header and four streams into `area`; false when the file
// ends inside a stream.
bool decodePcs(std::span<const std::uint8_t> file, PictureWorkArea& area) {
    std::copy_n(file.begin(), std::min(file.size(), kPictureHeaderBytes), area.bytes.begin());
    Input in(file, kPictureHeaderBytes);
    decodeScreen(in, area.screenA());
    decodePalettes(in, area.palettesA());
    decodeScreen(in, area.screenB());
    decodePalettes(in, area.palettesB());
    return file.size() >= kPictureHeaderBytes && !in.ranShort();
}

}  // namespace

PictureWorkArea loadPictureWorkArea(std::span<const std::uint8_t> file, PictureKind kind) {
    PictureWorkArea area;
    if (kind == PictureKind::Pch) {
        std::copy_n(file.begin(), std::min(file.size(), kPictureWorkBytes), area.bytes.begin());
        return area;
    }
    decodePcs(file, area);
    return area;
}

bool pictureWhole(std::span<const std::uint8_t> file, PictureKind kind) {
    if (kind == PictureKind::Pch) return file.size() >= kPictureWorkBytes;
    const auto area = std::make_unique<PictureWorkArea>();
    return decodePcs(file, *area);
}

std::vector<std::uint8_t> pictureToBmp(std::span<const std::uint8_t> file, PictureKind kind) {
    PictureWorkArea area = loadPictureWorkArea(file, kind);
    const std::uint8_t flags = area.header()[4];
    if (!(flags & 1)) {
        auto a = area.screenA(), b = area.screenB();
        for (std::size_t i = 0; i < b.size(); ++i) b[i] ^= a[i];
    }
    if (!(flags & 2)) {
        auto a = area.palettesA(), b = area.palettesB();
        for (std::size_t i = 0; i < kPaletteXorBytes; ++i) b[i] ^= a[i];
    }

    std::vector<std::uint8_t> bmp(kPictureBmpBytes, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    putLe(bmp, 2, kPictureBmpBytes, 4);
    putLe(bmp, 10, 54, 4);
    putLe(bmp, 14, 40, 4);
    putLe(bmp, 18, kWidth, 4);
    putLe(bmp, 22, kHeight, 4);
    putLe(bmp, 26, 1, 2);
    putLe(bmp, 28, 24, 2);
    putLe(bmp, 34, kWidth * kHeight * 3, 4);
    putLe(bmp, 38, 20000, 4);
    putLe(bmp, 42, 20000, 4);
    // The top row (line 0) stays black; B is stored first, A added to it.
    addScreen(area.screenB(), area.palettesB(), bmp);
    addScreen(area.screenA(), area.palettesA(), bmp);
    return bmp;
}

}  // namespace df
