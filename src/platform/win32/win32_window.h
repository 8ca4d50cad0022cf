// df::Window over a dialog's HWND: every call goes to the control of that id.
#pragma once

#include <windows.h>

#include "ui/ports.h"

namespace df::win32 {

class Win32Window : public Window {
public:
    // `modal`: the dialog was made by DialogBoxParam (endDialog uses
    // EndDialog); otherwise it is the modeless main window.
    Win32Window(HWND hwnd, bool modal) : hwnd_(hwnd), modal_(modal) {}

    HWND hwnd() const { return hwnd_; }

    std::string text(int id) override;
    void setText(int id, const std::string& text) override;
    bool checked(int id) override;
    void setChecked(int id, bool on) override;
    void setBitmap(int id, int bitmapId) override;

    void progressRange(int low, int high) override;
    void progressPos(int pos) override;
    void progressSetStep(int step) override;
    void progressStep() override;

    void listClear(int id) override;
    void listAdd(int id, const std::string& line) override;
    int listCount(int id) override;
    std::string listText(int id, int index) override;
    std::vector<int> listSelection(int id) override;
    void listSetSelected(int id, int index, bool on) override;
    int listCaret(int id) override;
    int listTopIndex(int id) override;
    void listSetTopIndex(int id, int index) override;

    void setCursor(Cursor c) override;
    void repaint() override;
    void endDialog(int result) override;

private:
    LRESULT send(int id, UINT msg, WPARAM w = 0, LPARAM l = 0);
    bool multiSelect(int id);

    HWND hwnd_;
    bool modal_;
};

}  // namespace df::win32
