// Text as code points: UTF-8 from the PC's names and UTF-16 of the long
// names FAT keeps beside its 8.3 names.
#pragma once

#include <optional>
#include <string>

namespace df {

// The code points of UTF-8 text; a byte that starts no valid sequence is
// taken as the code point of its value (as Latin-1).
std::u32string decodeUtf8(const std::string& text);
std::string encodeUtf8(const std::u32string& text);

// UTF-16 code units of code points (above 0xFFFF as surrogate pairs).
std::u16string encodeUtf16(const std::u32string& text);
// Nothing when a surrogate stands alone.
std::optional<std::u32string> decodeUtf16(const std::u16string& text);

}  // namespace df
