// Add files (111) and New folder (112) of the ST file browser: PC files
// copied into the current directory of the FAT12 volume, and folders made
// there. Both write data, then the directory, then both FAT copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ports.h"
#include "filesystems/fat12/fat12_volume.h"

namespace df {

class StBrowserDialog;

// The largest PC file Add files takes.
constexpr std::uint32_t kMaxAddedFile = 1800000;

// A name as typed, packed into the 11 name and extension bytes: the part
// before the first "." padded to 8, the first three characters after it
// padded to 3. Nothing when the part before the dot is longer than 8.
// Characters are taken as they are.
std::optional<PackedName> packName83(const std::string& text);

// A PC file name as the disk stores it: letters and the characters above
// 0x40 up to 0x7F lose bit 0x20 (so "a".."z" become capitals), a blank
// becomes "_", the name is cut to 8 characters and the extension (from the
// first "." that is not the first character, later dots included) to a dot
// and 3; then packName83.
PackedName pcNameToPacked(const std::string& pcName);

// An MS-DOS date and time of a moment, taken as it is (no time zone). A
// moment before 1980 gives 1980-01-01 00:00:00, one after 2107 gives
// 2107-12-31 23:59:58: the range the fields hold.
struct DosDateTime {
    std::uint16_t date = 0, time = 0;
    bool operator==(const DosDateTime&) const = default;
};
DosDateTime systemTimeToDosDateTime(const SystemTime& t);

// The Open dialog of Add files.
FileDialogRequest addFilesDialog();

void addFiles(StBrowserDialog& dlg);
void newFolder(StBrowserDialog& dlg);

}  // namespace df
