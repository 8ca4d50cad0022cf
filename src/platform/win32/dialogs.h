// The logic objects behind the dialog templates.
//
// A modal dialog's logic is a portable class constructed from (App&, Window&)
// with `void init()` (optional) and `command(id)` or `command(id, code)`
// returning the dialog procedure's result for WM_COMMAND. To hook one up,
// return `adapt<TheDialog>(app)` for its template number in dialogFactory().
#pragma once

#include <memory>
#include <type_traits>

#include "platform/win32/dialog_host.h"
#include "ui/main_window/app.h"

namespace df::win32 {

// The factory of a modal dialog opened from the main window (File transfer).
// Templates without logic of their own get one whose OK and Cancel close it.
DialogFactory dialogFactory(int templateId, App& app);

// Wraps a portable dialog class as DialogLogic.
template <class Logic>
class LogicAdapter : public DialogLogic {
public:
    LogicAdapter(App& app, Win32Window& w) : logic_(app, w) {}
    void init() override {
        if constexpr (requires(Logic& l) { l.init(); }) logic_.init();
    }
    INT_PTR command(int id, int code) override {
        if constexpr (requires(Logic& l) { l.command(id, code); })
            return static_cast<INT_PTR>(logic_.command(id, code));
        else
            return static_cast<INT_PTR>(logic_.command(id));
    }

private:
    Logic logic_;
};

template <class Logic>
DialogFactory adapt(App& app) {
    return [&app](Win32Window& w) { return std::make_unique<LogicAdapter<Logic>>(app, w); };
}

}  // namespace df::win32
