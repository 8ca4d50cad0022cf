// The main window's message queue for the right-click abort.
#pragma once

#include <windows.h>

#include "ui/ports.h"

namespace df::win32 {

class Win32Pump : public MessagePump {
public:
    void setWindow(HWND hwnd) { hwnd_ = hwnd; }

    // PeekMessage with removal, filtered on the main window (which takes in
    // its child controls).
    std::optional<PendingMessage> take() override;
    // Dispatches the message last taken, without dialog keyboard handling.
    void dispatch(const PendingMessage& m, bool translate) override;

private:
    HWND hwnd_ = nullptr;
    MSG last_{};
    std::uintptr_t serial_ = 0;
};

}  // namespace df::win32
