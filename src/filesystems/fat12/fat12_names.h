// The names and times of FAT12 directory entries as the browser and the
// transfers show and make them: list lines, display names, the path text,
// 8.3 names packed from typed text and PC names, MS-DOS dates and times.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "filesystems/fat12/fat12_volume.h"
#include "util/system_time.h"

namespace df {

// 'README  .TXT  1234': name and extension bytes as stored, two blanks, then
// "DIR", "VOL" or the size.
std::string listLine(std::span<const std::uint8_t> entry);
// 'README  TXT' -> 'README.TXT', 'GAMES      ' -> 'GAMES', 'MY FILE TXT' ->
// 'MY.TXT': each part up to its first blank.
std::string displayName(std::span<const std::uint8_t> entry);
// '/GAMES/PICS.PI1/': each level's 11-byte name without blanks and 0 bytes,
// a "." before the first character after a blank.
std::string pathText(const CurrentDir& dir);

// The 11 name bytes as text.
std::string nameText(const PackedName& name);
// The name as a slot holds it: a first byte 0xE5 (which marks a deleted
// slot) stored as 0x05.
PackedName storedName(PackedName name);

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

// Whether a volume checker takes the 11 bytes as a short name: no blank
// first, no byte below 0x20 (but 0x05 first, which stands for 0xE5), no
// 0x7F and none of " * / : < > ? \ | or ".".
bool shortNameSafe(const PackedName& name);

// The short name a PC name starts from, as other FAT tools make it: blanks
// at the end dropped, then dots and blanks at the start; the extension
// after the last dot. Of the first 8 characters before it and the first 3
// after it, blanks and dots are left out, letters become capitals, and
// control characters, characters outside ASCII and ; + = [ ] ' , " * / : < > ? \ |
// become "_". `needsTail` when anything but the case changed (then the name
// takes a "~1" tail). Nothing for a name of dots and blanks only.
struct ShortNameBasis {
    PackedName name{};
    bool needsTail = false;
};
std::optional<ShortNameBasis> shortNameBasis(const std::string& pcName);
// The name with the tail "~n" at the end of its first part, which gives up
// its last characters where the 8 do not hold both.
PackedName withNumericTail(const PackedName& name, unsigned n);
// The basis as stored when no tail is needed; else the first of ~1, ~2, ...
// that `taken` refuses (nothing when all are taken).
std::optional<PackedName> uniqueShortName(const ShortNameBasis& basis,
                                          const std::function<bool(const PackedName&)>& taken);

// The 8.3 name of an entry as the PC gets it: displayName, with a first
// byte 0x05 read back as the 0xE5 it stands for.
std::string shortPcName(std::span<const std::uint8_t> entry);
// shortPcName with the case byte 12 tells (Windows NT and mtools store a
// name of lower-case letters so, with no long name): bit 3 a lower-case
// base, bit 4 a lower-case extension.
std::string casedShortPcName(std::span<const std::uint8_t> entry);

// An MS-DOS date and time of a moment, taken as it is (no time zone). A
// moment before 1980 gives 1980-01-01 00:00:00, one after 2107 gives
// 2107-12-31 23:59:58: the range the fields hold.
struct DosDateTime {
    std::uint16_t date = 0, time = 0;
    bool operator==(const DosDateTime&) const = default;
};
DosDateTime systemTimeToDosDateTime(const SystemTime& t);

// An MS-DOS date and time (date: day bits 0-4, month 5-8, year - 1980 9-15;
// time: seconds / 2 bits 0-4, minute 5-10, hour 11-15) as a moment, taken as
// UTC; nothing when the fields name no real moment (month 0 or above 12, day 0
// or past the month's end, hour above 23, minute above 59, second above 59).
std::optional<SystemTime> dosDateTimeToSystemTime(std::uint16_t date, std::uint16_t time);
// The date (bytes 24-25) and time (22-23) of an entry.
DosDateTime entryDateTime(std::span<const std::uint8_t> entry);

}  // namespace df
