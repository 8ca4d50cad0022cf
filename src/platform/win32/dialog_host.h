// One generic dialog procedure for every dialog of the program. Each dialog
// has a logic object (built by a factory when WM_INITDIALOG arrives) that
// sees the dialog as a df::Window; the procedure routes WM_COMMAND to it by
// control id and answers the colour messages itself.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "platform/win32/win32_window.h"

namespace df::win32 {

class DialogLogic {
public:
    virtual ~DialogLogic() = default;
    // WM_INITDIALOG, after the dialog's controls exist.
    virtual void init() {}
    // WM_COMMAND: the control id and the notification code; the value the
    // dialog procedure returns.
    virtual INT_PTR command(int id, int code) = 0;
};

using DialogFactory = std::function<std::unique_ptr<DialogLogic>(Win32Window&)>;

// Creates a modeless dialog from `templ` (no owner); null on failure.
HWND createModeless(LPCSTR templ, const DialogFactory& factory);
// Runs a modal dialog from template `templateId`, owned by `owner`.
INT_PTR runModal(int templateId, HWND owner, const DialogFactory& factory);

// The innermost dialog that is open now (the owner of message boxes and
// common dialogs); null before the main window exists.
HWND topDialog();

}  // namespace df::win32
