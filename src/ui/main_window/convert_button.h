// The main window's ST < > MSA button (1039): converts the open image into
// the other format, beside it, with the image fields' geometry.
#pragma once

#include "ui/main_window/app.h"

namespace df {

void convertStMsa(App& app);  // command 1039

}  // namespace df
