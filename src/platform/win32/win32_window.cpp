/*
 * Implements the Window port by sending each call to the dialog control with the given id, mostly
 * through SendDlgItemMessageA; the progress calls always address id::Progress. List calls turn
 * LB_ERR into empty or zero results, and the control's style decides between the single- and
 * multiple-selection messages. Cursors and bitmaps come from the process-wide resources.
 */
#include "platform/win32/win32_window.h"

#include <commctrl.h>

#include "platform/win32/resources.h"
#include "ui/main_window/ids.h"

namespace df::win32 {

// The build fails if the port's list notification codes differ from LBN_SELCHANGE and LBN_DBLCLK.
static_assert(lbn::SelChange == LBN_SELCHANGE && lbn::DblClk == LBN_DBLCLK);

LRESULT Win32Window::send(int id, UINT msg, WPARAM w, LPARAM l) {
    return SendDlgItemMessageA(hwnd_, id, msg, w, l);
}

std::string Win32Window::text(int id) {
    HWND ctrl = GetDlgItem(hwnd_, id);
    if (!ctrl) return {};
    const int n = GetWindowTextLengthA(ctrl);
    if (n <= 0) return {};
    // One extra character holds the NUL that GetDlgItemTextA writes. The string is then cut to the
    // count actually copied.
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    const UINT got = GetDlgItemTextA(hwnd_, id, s.data(), n + 1);
    s.resize(got);
    return s;
}

void Win32Window::setText(int id, const std::string& text) { SetDlgItemTextA(hwnd_, id, text.c_str()); }

bool Win32Window::checked(int id) { return IsDlgButtonChecked(hwnd_, id) == BST_CHECKED; }

void Win32Window::setChecked(int id, bool on) { CheckDlgButton(hwnd_, id, on ? BST_CHECKED : BST_UNCHECKED); }

void Win32Window::setBitmap(int id, int bitmapId) {
    // An unknown bitmap number leaves the control's image as it was.
    if (HBITMAP b = bitmap(bitmapId))
        send(id, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b));
}

// PBM_SETRANGE32 takes both bounds as full ints.
void Win32Window::progressRange(int low, int high) { send(id::Progress, PBM_SETRANGE32, low, high); }

void Win32Window::progressPos(int pos) { send(id::Progress, PBM_SETPOS, pos, 0); }

void Win32Window::progressSetStep(int step) { send(id::Progress, PBM_SETSTEP, step, 0); }

void Win32Window::progressStep() { send(id::Progress, PBM_STEPIT, 0, 0); }

bool Win32Window::multiSelect(int id) {
    HWND ctrl = GetDlgItem(hwnd_, id);
    // Either extended or multiple selection style counts as multi-select; a missing control counts
    // as single-select.
    return ctrl && (GetWindowLongA(ctrl, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
}

void Win32Window::listClear(int id) { send(id, LB_RESETCONTENT); }

void Win32Window::listAdd(int id, const std::string& line) {
    send(id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

int Win32Window::listCount(int id) {
    const LRESULT n = send(id, LB_GETCOUNT);
    return n < 0 ? 0 : static_cast<int>(n);
}

std::string Win32Window::listText(int id, int index) {
    const LRESULT n = send(id, LB_GETTEXTLEN, static_cast<WPARAM>(index));
    if (n < 0) return {};  // LB_ERR: no such line
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    const LRESULT got = send(id, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return s;
}

std::vector<int> Win32Window::listSelection(int id) {
    // For a single-selection box, LB_GETCURSEL gives one index, or LB_ERR when nothing is
    // selected, which yields an empty list.
    if (!multiSelect(id)) {
        const LRESULT i = send(id, LB_GETCURSEL);
        if (i < 0) return {};
        return {static_cast<int>(i)};
    }
    const LRESULT n = send(id, LB_GETSELCOUNT);
    if (n <= 0) return {};
    std::vector<int> items(static_cast<std::size_t>(n));
    // The count just read bounds the array; the box may report fewer items, and the vector is
    // trimmed to that number.
    const LRESULT got = send(id, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(items.data()));
    items.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return items;
}

void Win32Window::listSetSelected(int id, int index, bool on) {
    if (multiSelect(id)) {
        // LB_SETSEL takes -1 as every line and refuses other indexes
        // outside the list.
        send(id, LB_SETSEL, on ? TRUE : FALSE, index);
        return;
    }
    // LB_SETCURSEL selects one line or, with -1, none; it is only sent for a
    // line in the list, and deselects only when the line named is the
    // selected one (or -1).
    if (on) {
        if (index >= 0 && index < listCount(id)) send(id, LB_SETCURSEL, static_cast<WPARAM>(index));
    } else if (index == -1 || send(id, LB_GETCURSEL) == index) {
        send(id, LB_SETCURSEL, static_cast<WPARAM>(-1));
    }
}

int Win32Window::listCaret(int id) {
    const LRESULT i = send(id, LB_GETCARETINDEX);
    // On LB_ERR the first line, 0, is reported.
    return i < 0 ? 0 : static_cast<int>(i);
}

int Win32Window::listTopIndex(int id) {
    const LRESULT i = send(id, LB_GETTOPINDEX);
    return i < 0 ? 0 : static_cast<int>(i);
}

void Win32Window::listSetTopIndex(int id, int index) { send(id, LB_SETTOPINDEX, index); }

void Win32Window::setCursor(Cursor c) { SetCursor(c == Cursor::Wait ? waitCursor() : arrowCursor()); }

void Win32Window::repaint() {
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Win32Window::endDialog(int result) {
    // Modal: EndDialog makes the DialogBoxParam call return result. Modeless main window: the
    // window is destroyed and WM_QUIT is posted with result as its code.
    if (modal_) {
        EndDialog(hwnd_, result);
    } else {
        DestroyWindow(hwnd_);
        PostQuitMessage(result);
    }
}

}  // namespace df::win32
