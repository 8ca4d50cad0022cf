// Extract (102) and Dest Dir (110) of the ST file browser: the selected files
// and folders of the current directory copied to the PC folder extractDir.
#pragma once

#include <string>

#include "ui/ports.h"

namespace df {

class StBrowserDialog;

// Copies the selected entries, walking into folders, and leaves the browser
// in the directory where it started.
void extractSelection(StBrowserDialog& dlg);
// Dest Dir: the Open dialog with the name "d"; extractDir becomes the chosen
// path without its last character.
void chooseExtractDir(StBrowserDialog& dlg);
FileDialogRequest destDirDialog(const std::string& startDir);

}  // namespace df
