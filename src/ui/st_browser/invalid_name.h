// "Invalid file name" (dialog 455): lets the user edit the name that a PC file
// could not be created under. The name travels in AppState::nameBuffer.
#pragma once

#include <cstddef>

#include "ui/main_window/app.h"
#include "ui/ports.h"

namespace df {

namespace invid {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Name = 403;
}  // namespace invid

constexpr int kDialogInvalidName = 455;

// What the dialog ends with.
constexpr int kNameAccepted = 1;
constexpr int kNameRefused = 0;
// The longest name the dialog hands back.
constexpr std::size_t kMaxEditedName = 63;

class InvalidNameDialog {
public:
    InvalidNameDialog(App& app, Window& w) : app_(app), win_(w) {}

    // WM_INITDIALOG: the name buffer into the edit field.
    void init();
    // OK: the edited name (at most 63 characters) into the name buffer, end
    // with kNameAccepted; Cancel: end with kNameRefused.
    int command(int id, int code);

private:
    App& app_;
    Window& win_;
};

// Shows dialog 455 over the name buffer; true when the user accepted.
bool askForName(App& app);

}  // namespace df
