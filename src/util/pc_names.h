// Whether a name read from a disk may name a file or folder on the PC: the
// one check that FAT, Vand and SAM transfers use before they create a PC
// file. What a caller does with a refused name is its own policy (ask for
// another, substitute, refuse).
#pragma once

#include <string>

namespace df {

// A byte that may stand in a Windows file name: no control byte, no DEL,
// none of < > : " / \ | ? *.
bool pcNameCharAllowed(unsigned char c);

// A name Windows opens as a device whatever its extension (blanks before the
// extension ignored, any case): CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9,
// LPT1-9.
bool reservedDeviceName(const std::string& name);

// Whether `name` names a file or folder inside the folder it is created in:
// not empty, "." or "..", every byte allowed (so no separator or drive
// colon), no trailing dot or blank, and no reserved device name.
bool pcNameAllowed(const std::string& name);

// The name Windows gives a file created as `name`: trailing blanks and dots
// dropped.
std::string windowsStoredName(std::string name);

// `name` as Windows compares names within one folder: trailing blanks and
// dots dropped, ASCII letters upper-cased.
std::string pcNameKey(const std::string& name);

}  // namespace df
