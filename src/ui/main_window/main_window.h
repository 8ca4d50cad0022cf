// The main window's logic: start-up, command routing and the controls that
// several commands share (skew selector, system badges, File transfer).
#pragma once

#include "ui/main_window/app.h"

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

// A rectangle: left, top, width, height.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};

// The progress bar's place in pixels in the client area.
inline constexpr PixelRect kProgressPixels{24, 296, 560, 14};
// Its place in dialog units (the template is 405 x 194): below every other
// control, across the window.
inline constexpr PixelRect kProgressUnits{16, 182, 373, 9};

// Where the progress bar goes in a client area of that size: at
// kProgressPixels when it fits there whole, else at `fromUnits`
// (kProgressUnits mapped to pixels by the dialog's font), which always lies
// inside the client area.
PixelRect progressBarPlace(int clientWidth, int clientHeight, PixelRect fromUnits);

// The driver check of start-up: true when the control device answers
// GET_VERSION with 0x0100 in its upper 16 bits.
bool driverVersionOk(FloppyPort& drives);

}  // namespace df
