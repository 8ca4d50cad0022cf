// Extract (102) and Dest Dir (110) of the ST file browser: the selected files
// and folders of the current directory copied to the PC folder extractDir.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ports.h"

namespace df {

class StBrowserDialog;

// Copies the selected entries, walking into folders, and leaves the browser
// in the directory where it started.
void extractSelection(StBrowserDialog& dlg);
// Dest Dir: the Open dialog with the name "d"; extractDir becomes the chosen
// path without its last character.
void chooseExtractDir(StBrowserDialog& dlg);
FileDialogRequest destDirDialog(const std::string& startDir);

// An MS-DOS date and time (date: day bits 0-4, month 5-8, year - 1980 9-15;
// time: seconds / 2 bits 0-4, minute 5-10, hour 11-15) as a moment, taken as
// UTC; nothing when the fields name no real moment (month 0 or above 12, day 0
// or past the month's end, hour above 23, minute above 59, second above 59).
std::optional<SystemTime> dosDateTimeToSystemTime(std::uint16_t date, std::uint16_t time);

}  // namespace df
