// The logic objects behind the dialog templates.
#pragma once

#include "app/app.h"
#include "platform/win32/dialog_host.h"

namespace df::win32 {

// The factory of a modal dialog opened from the main window (File transfer).
// Templates without logic of their own get one whose OK and Cancel close it.
DialogFactory dialogFactory(int templateId, App& app);

}  // namespace df::win32
