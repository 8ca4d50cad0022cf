// Process-wide Win32 resources: the instance, the background brush, the
// system cursors and the loaded bitmaps. They live until the process ends.
#pragma once

#include <windows.h>

namespace df::win32 {

HINSTANCE instance();
// The one background brush of every dialog, RGB(217,217,217).
HBRUSH backgroundBrush();

void loadCursors();
HCURSOR waitCursor();
HCURSOR arrowCursor();

// Loads the bitmaps the main window swaps in and keeps them.
void preloadBitmaps();
// A bitmap resource by number, loaded on first use and kept (null if none).
HBITMAP bitmap(int number);

}  // namespace df::win32
