// Open image file (button 1024): the Open dialog, then the image's kind and
// identification shown on the image side of the main window.
#pragma once

#include "ui/main_window/app.h"
#include "ui/ports.h"

namespace df {

void openImage(App& app);  // command 1024

// The Open dialog of the command.
FileDialogRequest openImageDialog();

}  // namespace df
