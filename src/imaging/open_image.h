// Open image file: makes an image file the current disk and identifies it.
#pragma once

#include "app/app.h"
#include "platform/ports.h"

namespace df {

void openImage(App& app);  // command 1024

// The Open dialog of the command.
FileDialogSpec openImageDialog();

}  // namespace df
