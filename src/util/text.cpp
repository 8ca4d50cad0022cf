/*
 * Small byte-level string helpers: number parsing, padding, path stems, extensions and joins,
 * ASCII case changes and comparison, and hexadecimal and escaped forms for display.
 */
#include "util/text.h"

namespace df {

// Working in 64 bits and clamping at 0x7FFFFFFF after each digit keeps a long digit string from
// wrapping: "99999999999" gives 2147483647 and "-99999999999" gives -2147483647; a sign with no
// digit after it gives 0.
std::int32_t parseNumber(const std::string& text) {
    const std::string s = text.substr(0, 64);
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                            s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    std::int64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i++] - '0');
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;  // saturate rather than wrap
    }
    return static_cast<std::int32_t>(neg ? -v : v);
}

// Only a one-character text is padded: 5 gives " 5", while -5 and 12 stay as they are.
std::string pad2(int n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? " " + s : s;
}

// Index 0 is never taken as the dot, so ".cfg" keeps no stem and gives just `ext`; "game.dsk" with
// ".st" finds the dot at 4 and gives "game.st".
std::string derivedPath(const std::string& path, const std::string& ext) {
    std::size_t stem = 0;
    for (std::size_t i = path.size(); i-- > 1;) {
        if (path[i] == '.') {
            stem = i;
            break;
        }
    }
    return path.substr(0, stem) + ext;
}

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperAscii(std::string s) {
    for (char& c : s) c = upperAscii(c);
    return s;
}

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string withoutTrailingBlanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string escapedControlBytes(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) {
            out += c;
            continue;
        }
        out += "\\x";
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A dot before the last separator belongs to a folder name: "a.b/c" gives "", "disk.ST" gives
// "st", and "name." gives "" as well.
std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lowerAscii(path.substr(dot + 1));
}

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

// The do-while gives 0 its one digit, "0"; 255 gives "ff".
std::string hexLower(unsigned v) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return s;
}

// A folder with any backslash, or with no separator at all, gets a backslash: "dir" gives
// "dir\name", "/home/u" gives "/home/u/name".
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '\\' || folder.back() == '/') return folder + name;
    const bool slashOnly = folder.find('\\') == std::string::npos && folder.find('/') != std::string::npos;
    return folder + (slashOnly ? "/" : "\\") + name;
}

}  // namespace df
