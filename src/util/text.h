// Small text rules shared by the commands.
#pragma once

#include <cstdint>
#include <string>

namespace df {

// A field's text as a signed decimal number: leading blanks skipped, an
// optional sign, digits up to the first non-digit; empty or non-numeric is 0.
// Only the first 64 characters count.
std::int32_t parseNumber(const std::string& text);

// A one-digit number gets a leading blank so that it is two characters wide.
std::string pad2(int n);

// The path of a file written beside `path`: `path` up to its last "."
// (searched from the end back to the second character, directory separators
// not considered; none found gives an empty stem) followed by `ext`.
std::string derivedPath(const std::string& path, const std::string& ext);

// `name` in `folder`: joined by the folder's own separator (a backslash,
// or a slash in a folder written with slashes only); a folder that already
// ends in one is not given another; an empty folder gives `name`.
std::string joinPath(const std::string& folder, const std::string& name);

// ASCII letters in upper or lower case; every other byte as it is.
char upperAscii(char c);
std::string upperAscii(std::string s);
std::string lowerAscii(std::string s);
// `s` without the blanks that pad it at the end.
std::string withoutTrailingBlanks(std::string s);
// `s` for a terminal: every control byte (0x00-0x1F, 0x7F) shown as "\xNN"
// (two lower-case hexadecimal digits), so that a name from a disk cannot move
// the cursor or clear the screen, yet stays recognisable. Every other byte is
// kept: bytes from 0x80 (an Atari or Spectrum character, a UTF-8 host path)
// and the backslash (a Windows path's separator).
std::string escapedControlBytes(const std::string& s);

// The extension of a path's last component (after its last "."), ASCII
// letters in lower case; "" when it has none.
std::string lowerExtension(const std::string& path);
// Two texts equal but for the case of their ASCII letters.
bool equalIgnoringAsciiCase(const std::string& a, const std::string& b);

// Lower-case hexadecimal without padding.
std::string hexLower(unsigned v);

}  // namespace df
