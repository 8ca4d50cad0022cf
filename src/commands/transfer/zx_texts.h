// The texts of the ZX transfers that the window shows (its Trinfo line and
// boxes) and the command line repeats in its messages.
#pragma once

#include <string>
#include <string_view>

namespace df::zxtext {

inline constexpr const char* WriteProtected = "Write protected.";
inline constexpr const char* WriteError = "Write error.";
inline constexpr const char* ReadError = "Read error.";
// "MSA image is read only.": an image of a format only read.
inline std::string ReadOnly(std::string_view format) { return std::string(format) + " image is read only."; }
inline constexpr const char* NotLast = "Not last file!";
inline constexpr const char* NoPlace = "No place in charea!";
inline constexpr const char* NoSlot = "No place in CAT!";
inline constexpr const char* SaveError = "Save error";
inline constexpr const char* Duplicate = "Name already exists!";
inline constexpr const char* ReplaceTitle = "Save sel.";

}  // namespace df::zxtext
