// What every command works with: the shared state and the ports.
#pragma once

#include "app/state.h"
#include "platform/ports.h"

namespace df {

struct App {
    AppState& st;
    Window& win;  // the main window
    Host& host;
    FloppyPort& drives;
    MessagePump& pump;
};

// Drains the main window's pending messages; true when a right click on the
// main window was among them ("abort"). `translate`: key messages are
// translated before dispatch (the STT commands do so).
bool pollAbort(App& app, bool translate);

}  // namespace df
