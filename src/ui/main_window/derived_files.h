// Files that a command writes beside one the user chose (the converted
// image, the STT report, the bad-sector log): they are not named in a Save
// dialog, so the user is asked before one replaces a file that exists.
#pragma once

#include <string>

#include "ui/ports.h"

namespace df {

// True when no file has the name `path` (as Windows compares names, so
// GAME.st finds GAME.ST; a folder does not count) or the user answers Yes
// to the box
//   "<existing name> already exists.\nReplace it with the <what>?"
// with title `title`; its default answer is No.
bool mayReplace(Host& host, const std::string& path, const std::string& what, const std::string& title);

// The two paths name the same file as Windows compares names (the letters
// of their ASCII range without regard to case).
bool samePath(const std::string& a, const std::string& b);

// Texts of the boxes and lines about derived files.
inline constexpr const char* kTitleConvert = "ST < > MSA";
inline constexpr const char* kWhatConverted = "converted image";
inline constexpr const char* kTextNotConverted = "Not converted: the file is kept.";
inline constexpr const char* kTitleReport = "STT report";
inline constexpr const char* kWhatReport = "STT report";
inline constexpr const char* kTitleImaging = "Floppy to image";
inline constexpr const char* kWhatLog = "bad-sector log";
inline constexpr const char* kTextLogKept = "Not imaged: the log is kept.";

// The box when a derived file would be the chosen file itself: the log of
// an image named X.log, the report of an STT file named X.txt.
std::string logIsImageText(const std::string& imagePath);
std::string reportIsSttText(const std::string& sttPath);

}  // namespace df
