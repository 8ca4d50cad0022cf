/*
 * Checks that a name from a disk can be created as a PC file under that same name, and gives the
 * name and comparison key Windows would store it under.
 */
#include "util/pc_names.h"

#include <cstring>

#include "util/text.h"

namespace df {

bool pcNameCharAllowed(unsigned char c) {
    return c >= 0x20 && c != 0x7F && !std::strchr("/\\:<>\"|?*", static_cast<char>(c));
}

bool reservedDeviceName(const std::string& name) {
    // Only the part before the first dot counts, trailing blanks dropped: "con .txt" gives CON,
    // while COM0 and COM10 are not reserved.
    const std::string base = upperAscii(withoutTrailingBlanks(name.substr(0, name.find('.'))));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
           base[3] <= '9';
}

bool pcNameAllowed(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (!pcNameCharAllowed(static_cast<unsigned char>(c))) return false;
    // Windows would drop such a trailing dot or blank (windowsStoredName) and store a different
    // name.
    if (name.back() == '.' || name.back() == ' ') return false;
    return !reservedDeviceName(name);
}

std::string windowsStoredName(std::string name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    return name;
}

std::string pcNameKey(const std::string& name) { return upperAscii(windowsStoredName(name)); }

}  // namespace df
