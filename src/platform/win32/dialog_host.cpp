/*
 * Runs every dialog through one procedure: createModeless and runModal pass a Launch with the
 * factory and the modality, WM_INITDIALOG builds an Instance (window wrapper plus logic) kept in
 * the window's user slot, and WM_NCDESTROY deletes it. A list of open handles, pushed on creation
 * and erased on destruction, gives topDialog.
 */
#include "platform/win32/dialog_host.h"

#include <vector>

#include "platform/win32/resources.h"

namespace df::win32 {

namespace {

struct Launch {
    const DialogFactory* factory;
    bool modal;
};

struct Instance {
    Win32Window window;
    std::unique_ptr<DialogLogic> logic;
    Instance(HWND h, bool modal) : window(h, modal) {}
};

// Open dialogs, outermost first.
std::vector<HWND> g_open;

// Messages that come before WM_INITDIALOG find no Instance in the user slot, so WM_COMMAND checks
// for null.
INT_PTR CALLBACK dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* inst = reinterpret_cast<Instance*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        // The Launch lives on the caller's stack; it is still valid here because WM_INITDIALOG is
        // sent before CreateDialogParamA or DialogBoxParamA returns.
        const auto* launch = reinterpret_cast<const Launch*>(lParam);
        inst = new Instance(hwnd, launch->modal);
        SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(inst));
        g_open.push_back(hwnd);
        inst->logic = (*launch->factory)(inst->window);
        if (inst->logic) inst->logic->init();
        return TRUE;
    }
    case WM_COMMAND:
        if (!inst || !inst->logic) return FALSE;
        return inst->logic->command(LOWORD(wParam), HIWORD(wParam));
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<INT_PTR>(backgroundBrush());
    }
    case WM_CTLCOLORDLG:
        return reinterpret_cast<INT_PTR>(backgroundBrush());
    // The slot is cleared before the Instance, its logic and its window wrapper are freed.
    case WM_NCDESTROY:
        if (inst) {
            SetWindowLongPtrA(hwnd, DWLP_USER, 0);
            delete inst;
        }
        for (auto it = g_open.begin(); it != g_open.end(); ++it)
            if (*it == hwnd) {
                g_open.erase(it);
                break;
            }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

HWND createModeless(LPCSTR templ, const DialogFactory& factory) {
    const Launch launch{&factory, false};
    return CreateDialogParamA(instance(), templ, nullptr, dialogProc, reinterpret_cast<LPARAM>(&launch));
}

INT_PTR runModal(int templateId, HWND owner, const DialogFactory& factory) {
    const Launch launch{&factory, true};
    return DialogBoxParamA(instance(), MAKEINTRESOURCEA(templateId), owner, dialogProc,
                           reinterpret_cast<LPARAM>(&launch));
}

HWND topDialog() { return g_open.empty() ? nullptr : g_open.back(); }

}  // namespace df::win32
