// A moment as the system clock and the file systems' time fields name it,
// shared by the file systems, the commands and the ports.
#pragma once

namespace df {

// A moment as the system clock gives it (Win32 SYSTEMTIME without its day
// of the week): year in full (1601 to 30827), month 1 to 12, day 1 to 31,
// hour 0 to 23, minute and second 0 to 59, milliseconds 0 to 999.
struct SystemTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, milliseconds = 0;
    bool operator==(const SystemTime&) const = default;
};

}  // namespace df
