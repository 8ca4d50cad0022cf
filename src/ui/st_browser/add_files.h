// Add files (111) and New folder (112) of the ST file browser: PC files
// copied into the current directory of the FAT12 volume, and folders made
// there. Both write data, then the directory, then both FAT copies.
#pragma once

#include "commands/transfer/fat_add.h"
#include "filesystems/fat12/fat12_names.h"
#include "ui/ports.h"

namespace df {

class StBrowserDialog;

// The Open dialog of Add files.
FileDialogRequest addFilesDialog();

// The buttons: the files chosen in the Open dialog, and a folder of the
// name typed into 113.
void addFilesClicked(StBrowserDialog& dlg);
void newFolderClicked(StBrowserDialog& dlg);

}  // namespace df
