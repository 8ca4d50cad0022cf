#include "ui/main_window/app.h"

namespace df {

bool pollAbort(App& app, bool translate) {
    while (std::optional<PendingMessage> m = app.pump.take()) {
        // A right click is consumed, not dispatched; later messages stay queued.
        if (m->rightButtonDown) return true;
        app.pump.dispatch(*m, translate);
        app.win.setCursor(Cursor::Wait);
    }
    return false;
}

}  // namespace df
