// View (116) of the ST file browser: the first selected file copied into
// viewDir and opened with the program the PC associates with it. DOC and INF
// files are copied as .TXT, PCS and PCH pictures converted to a .BMP.
#pragma once

#include <string>

namespace df {

class StBrowserDialog;

// What View shows in 109 when it wrote a copy that it does not open.
inline constexpr const char* kNotOpened = "Not opened";

// Whether Windows runs or interprets a file of this name as a program, by
// its extension (any case): View writes such a copy but does not open it.
bool runnableName(const std::string& name);

void viewSelection(StBrowserDialog& dlg);

}  // namespace df
