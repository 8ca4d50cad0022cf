/*
 * Keeps process-wide Win32 handles in file-scope variables: a grey brush made at static
 * initialisation, two system cursors filled in by loadCursors, and a cache of bitmap resources
 * keyed by resource number. waitCursor and arrowCursor return null until loadCursors has run.
 */
#include "platform/win32/resources.h"

#include <map>

namespace df::win32 {

namespace {
// Created during static initialisation, before any window exists.
const HBRUSH g_brush = CreateSolidBrush(RGB(217, 217, 217));
HCURSOR g_wait = nullptr;
HCURSOR g_arrow = nullptr;
std::map<int, HBITMAP> g_bitmaps;
}  // namespace

HINSTANCE instance() { return GetModuleHandleA(nullptr); }

HBRUSH backgroundBrush() { return g_brush; }

void loadCursors() {
    g_wait = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT));
    g_arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
}

HCURSOR waitCursor() { return g_wait; }
HCURSOR arrowCursor() { return g_arrow; }

void preloadBitmaps() {
    for (int n : {1, 2, 5, 6, 7, 8, 11, 12, 13, 14, 17, 18, 19, 20, 38, 39, 41, 42, 43, 45}) bitmap(n);
}

HBITMAP bitmap(int number) {
    auto it = g_bitmaps.find(number);
    if (it != g_bitmaps.end()) return it->second;
    HBITMAP b = LoadBitmapA(instance(), MAKEINTRESOURCEA(number));
    // A failed load is not cached, so a later call for the same number tries LoadBitmapA again.
    if (b) g_bitmaps.emplace(number, b);
    return b;
}

}  // namespace df::win32
