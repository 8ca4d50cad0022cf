/*
 * take removes one message for the window, keeps the raw MSG and tags the result with a new
 * serial. dispatch runs only the message that bears the latest serial.
 */
#include "platform/win32/win32_pump.h"

namespace df::win32 {

std::optional<PendingMessage> Win32Pump::take() {
    if (!hwnd_) return std::nullopt;
    MSG msg;
    if (!PeekMessageA(&msg, hwnd_, 0, 0, PM_REMOVE)) return std::nullopt;
    last_ = msg;
    PendingMessage m;
    m.rightButtonDown = msg.message == WM_RBUTTONDOWN;
    m.opaque = ++serial_;
    return m;
}

void Win32Pump::dispatch(const PendingMessage& m, bool translate) {
    if (m.opaque != serial_) return;  // only the message just taken can be dispatched
    if (translate) TranslateMessage(&last_);
    DispatchMessageA(&last_);
}

}  // namespace df::win32
