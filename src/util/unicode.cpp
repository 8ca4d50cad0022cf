/*
 * Converts between code points and UTF-8 or UTF-16. Decoding UTF-8 never fails, since a byte that
 * begins no valid sequence stands for itself, while decoding UTF-16 fails on a lone surrogate. The
 * encoders write each code point in the form its value selects.
 */
#include "util/unicode.h"

namespace df {

namespace {

// The length of the valid UTF-8 sequence at `at` and its code point, or 0.
std::size_t utf8Sequence(const std::string& s, std::size_t at, char32_t& cp) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
    const unsigned lead = b(0);
    // Lead bytes 0xC2-0xDF start two-byte sequences, 0xE0-0xEF three and 0xF0-0xF4 four;
    // continuation bytes, 0xC0 and 0xC1 start none, and a sequence cut off by the end of the text
    // is invalid.
    const std::size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (n == 0 || at + n > s.size()) return 0;
    // The lead keeps its low 7 - n bits (0x1F, 0x0F or 0x07) and each continuation adds six: C3 A9
    // gives 0x03 << 6 | 0x29 = 0xE9.
    char32_t v = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        v = v << 6 | (b(i) & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 80 decodes to 0, below 0x800, and ED A0 80 to the surrogate 0xD800; both are refused.
    if (v < least[n] || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return 0;
    cp = v;
    return n;
}

}  // namespace

std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) {
        char32_t cp = static_cast<unsigned char>(text[at]);
        const std::size_t n = cp < 0x80 ? 1 : utf8Sequence(text, at, cp);
        // An invalid byte is consumed alone, so the bytes after it are tried again as the start of
        // a sequence.
        at += n ? n : 1;
        out += cp;
    }
    return out;
}

std::string encodeUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string encodeUtf16(const std::u32string& text) {
    std::u16string out;
    for (char32_t c : text) {
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // U+1F600 gives 0xF600 after the subtraction, so 0xD83D and then 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::optional<std::u32string> decodeUtf16(const std::u16string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c < 0xD800 || c > 0xDFFF) {
            out += c;
            continue;
        }
        // A low surrogate first, or a high one not followed by a low one, fails the whole text.
        if (c > 0xDBFF || i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
        out += 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    return out;
}

}  // namespace df
