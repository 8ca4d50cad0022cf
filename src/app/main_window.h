// The main window's logic: start-up, command routing and the controls that
// several commands share (skew selector, system badges, File transfer).
#pragma once

#include "app/app.h"

namespace df {

class MainWindow {
public:
    explicit MainWindow(App& app) : app_(app) {}

    // The start-up steps after the platform has centred the window, set its
    // icon and created the progress bar: driver check and defaults.
    void init();
    // WM_COMMAND with the control id; the value the window procedure returns.
    int command(int id);

    // Command pieces, public for tests.
    void skewDown();
    void skewUp();
    void badgeClick(int badgeId);
    void fileTransfer();
    void help();

    // The text of the main window's caption.
    static const char* caption();

private:
    App& app_;
};

// The driver check of start-up: true when the control device answers
// GET_VERSION with 0x0100 in its upper 16 bits.
bool driverVersionOk(FloppyPort& drives);

}  // namespace df
