// The texts of the ZX transfers that the window shows (its Trinfo line and
// boxes) and the command line repeats in its messages.
#pragma once

namespace df::zxtext {

inline constexpr const char* WriteProtected = "Write protected.";
inline constexpr const char* WriteError = "Write error.";
inline constexpr const char* ReadError = "Read error.";
inline constexpr const char* MsaReadOnly = "MSA image is read only.";
inline constexpr const char* NotLast = "Not last file!";
inline constexpr const char* NoPlace = "No place in charea!";
inline constexpr const char* NoSlot = "No place in CAT!";
inline constexpr const char* SaveError = "Save error";
inline constexpr const char* Duplicate = "Name already exists!";
inline constexpr const char* ReplaceTitle = "Save sel.";

}  // namespace df::zxtext
