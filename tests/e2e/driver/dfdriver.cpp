// dfdriver: drives the Windows program from outside for the end-to-end
// tests. It reads a script (one command a line; blank lines and lines that
// start with '#' are skipped; words are separated by blanks, "double quotes"
// group words, \" and \\ escape inside them) and stops at the first command
// that fails, with exit code 1 (0 when every command passed, 2 on a bad
// script). Every wait is bounded by the timeout (default 20000 ms).
//
// Commands:
//   timeout MS                 bound of every later wait
//   cd DIR                     working folder of the next launch
//   launch EXE [ARG...]        starts the program (its resources are used by `bitmap`)
//   main PREFIX                waits for the program's visible dialog whose caption starts with PREFIX
//   main-hidden PREFIX         the program's dialog with that caption exists but is not shown yet
//   box TITLE TEXT [BUTTON]    waits for a message box with exactly that title and text;
//                              BUTTON (ok, cancel, yes, no) presses it
//   box-lines TITLE BUTTON LINE...  the same for a text of several lines; BUTTON is ok, cancel,
//                              yes or no (pressed), or - (left open)
//   box-default TITLE BUTTON   the open box with that title has BUTTON (ok, cancel, yes, no) as its
//                              default button
//   no-box                     the program shows no window but the main window now
//   centred                    the main window sits where the centring formula puts it
//   click ID                   WM_COMMAND for control ID, sent: returns when the command has run
//   post-click ID              the same, posted (for commands that open dialogs)
//   post-batch ITEM...         posts, in order and while the program's main thread is held
//                              still, WM_COMMAND for each ITEM that is a control id and a
//                              right click for each ITEM "right-click": the program finds
//                              them all queued when it takes the first
//   press ID                   BM_CLICK on button ID (a check box toggles and tells the window)
//   mouse ID                   a real left click in the middle of control ID
//   right-click                a right button press and release on the main window, posted
//   key NAME                   escape, enter, alt-f4: a real key press to the main window
//   close                      the close box (WM_SYSCOMMAND SC_CLOSE), posted
//   text ID EXPECTED           waits until control ID shows exactly EXPECTED
//   set-text ID TEXT           sets the text of control ID
//   checked ID 0|1             waits until check box ID has that state
//   progress LOW HIGH POS      waits until the progress bar 1099 has that range and position
//   control-rect ID X Y W H    control ID's rectangle in the main window's client area, in pixels
//   control-inside ID          control ID's rectangle lies whole inside the client area (prints both)
//   style ID MASK              control ID has every style bit of MASK
//   color ID X Y RRGGBB        waits until the screen pixel at X,Y of control ID's client area
//                              (ID 0: the main window's) has that colour
//   bitmap ID N                waits until control ID shows bitmap resource N, pixel for pixel
//   file-dialog PATH           waits for a common file dialog, types PATH as the name, presses OK
//   file-cancel                waits for a common file dialog and presses Cancel
//   park-dialog                waits for a common file dialog and moves it below the main window
//   dialog TITLE               waits for a dialog of the program with exactly that title
//   modal ID [close]           waits for a dialog owned by the main window that has a control ID;
//                              `close` presses its Cancel and waits until it is gone
//   dialog-close TITLE         presses Cancel in that dialog and waits until it is gone
//   file PATH SIZE             waits until the file PATH exists with exactly SIZE bytes
//   exit CODE                  waits for the program to end with that exit code
//   running                    the program has not ended
//   screenshot FILE            the whole screen as a 24-bit BMP file
//   window-shot FILE           the main window (or the entered dialog) as a 24-bit BMP file
//   settle MS                  waits MS milliseconds (only before screenshots)
//   echo TEXT                  prints TEXT
//   kill                       ends the program
//
// Control commands (click, post-click, press, mouse, text, set-text, checked,
// control-rect, style, color, bitmap, window-shot and the list commands) work
// on the main window, or after `enter` on a dialog of the program:
//   enter ID                   waits for a visible dialog of the program, other than the
//                              main window, that has a control ID; later control commands
//                              work on it (and print its caption)
//   gone                       waits until the entered dialog has closed; control commands
//                              work on the main window again
//   leave                      control commands work on the main window again
//   caption TEXT               the entered dialog's (or main window's) caption is exactly TEXT
//   list ID [LINE...]          waits until list box ID holds exactly these lines, in order
//   select ID [INDEX...]       selects exactly these lines of list box ID (none: clears)
//   selected ID [INDEX...]     list box ID has exactly these lines selected
//   dblclick ID INDEX          a real double click on line INDEX of list box ID
//   lineclick ID INDEX         a real single click on line INDEX of list box ID
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

DWORD g_timeout = 20000;
PROCESS_INFORMATION g_proc{};
bool g_launched = false;
std::string g_exe;
std::string g_launchDir;
HWND g_main = nullptr;
HWND g_target = nullptr;  // the dialog of `enter`; null: the main window
std::string g_lastDetail;  // why the last wait did not succeed

struct Failure {
    std::string what;
};

[[noreturn]] void fail(const std::string& what) { throw Failure{what}; }

std::string windowText(HWND h) {
    char buf[4096] = {};
    DWORD_PTR n = 0;
    // WM_GETTEXT through SendMessageTimeout so that a hung window cannot hang the driver.
    if (!SendMessageTimeoutA(h, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, &n))
        return {};
    return std::string(buf, strnlen(buf, sizeof buf));
}

std::string className(HWND h) {
    char buf[256] = {};
    GetClassNameA(h, buf, sizeof buf);
    return buf;
}

bool isDialog(HWND h) { return className(h) == "#32770"; }

bool ownedByProgram(HWND h) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    return g_launched && pid == g_proc.dwProcessId;
}

std::vector<HWND> programWindows() {
    std::vector<HWND> out;
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            if (ownedByProgram(h)) reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

bool programEnded() { return g_launched && WaitForSingleObject(g_proc.hProcess, 0) == WAIT_OBJECT_0; }

DWORD exitCode() {
    DWORD code = 0;
    GetExitCodeProcess(g_proc.hProcess, &code);
    return code;
}

// Polls `ok` until it holds or the timeout passes.
void waitUntil(const std::string& what, const std::function<bool()>& ok) {
    const DWORD start = GetTickCount();
    g_lastDetail.clear();
    for (;;) {
        if (ok()) return;
        if (GetTickCount() - start > g_timeout) {
            fail("timed out waiting for " + what + (g_lastDetail.empty() ? "" : " (" + g_lastDetail + ")"));
        }
        if (programEnded() && what.rfind("exit", 0) != 0) {
            if (ok()) return;
            fail("the program ended (exit code " + std::to_string(exitCode()) + ") while waiting for " + what);
        }
        Sleep(50);
    }
}

HWND needMain() {
    if (!g_main || !IsWindow(g_main)) fail("no main window (use `main` first)");
    return g_main;
}

// The window the control commands work on.
HWND target() {
    if (!g_target) return needMain();
    if (!IsWindow(g_target)) fail("the entered dialog has closed");
    return g_target;
}

HWND control(int id) {
    HWND c = GetDlgItem(target(), id);
    if (!c) fail("no control " + std::to_string(id));
    return c;
}

// The visible dialogs of the program other than the main window.
std::vector<HWND> otherDialogs() {
    std::vector<HWND> out;
    for (HWND h : programWindows())
        if (h != g_main && IsWindowVisible(h) && isDialog(h)) out.push_back(h);
    return out;
}

// The text of a message box: its static text control.
std::string boxText(HWND box) {
    for (int id : {0xFFFF, 100}) {
        HWND c = GetDlgItem(box, id);
        if (c && className(c) == "Static") {
            std::string t = windowText(c);
            if (!t.empty()) return t;
        }
    }
    std::string best;
    EnumChildWindows(
        box,
        [](HWND c, LPARAM p) -> BOOL {
            if (className(c) == "Static") {
                std::string t = windowText(c);
                auto* b = reinterpret_cast<std::string*>(p);
                if (t.size() > b->size()) *b = t;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&best));
    return best;
}

void pressButton(HWND dlg, int id) {
    HWND b = GetDlgItem(dlg, id);
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
}

int buttonId(const std::string& name) {
    if (name == "ok") return IDOK;
    if (name == "cancel") return IDCANCEL;
    if (name == "yes") return IDYES;
    if (name == "no") return IDNO;
    fail("unknown button " + name);
}

// A bitmap's pixels as 0xRRGGBB values, top row first.
std::vector<std::uint32_t> dibPixels(HDC dc, HBITMAP bmp, int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    GetDIBits(dc, bmp, 0, h, px.data(), &bi, DIB_RGB_COLORS);
    for (auto& p : px) p &= 0xFFFFFF;
    return px;
}

// Pixels of a screen rectangle, 0xRRGGBB each, top row first.
std::vector<std::uint32_t> screenPixels(int x, int y, int w, int h) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, x, y, SRCCOPY);
    SelectObject(mem, old);
    std::vector<std::uint32_t> px = dibPixels(mem, bmp, w, h);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return px;
}

// A bitmap resource of the program, 32 bits a pixel, top row first.
std::vector<std::uint32_t> resourcePixels(int number, int& w, int& h) {
    HMODULE mod = LoadLibraryExA(g_exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!mod) fail("cannot load the resources of " + g_exe);
    HBITMAP bmp = static_cast<HBITMAP>(
        LoadImageA(mod, MAKEINTRESOURCEA(number), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bmp) fail("no bitmap resource " + std::to_string(number));
    BITMAP info{};
    GetObjectA(bmp, sizeof info, &info);
    w = info.bmWidth;
    h = info.bmHeight;
    HDC dc = GetDC(nullptr);
    std::vector<std::uint32_t> px = dibPixels(dc, bmp, w, h);
    ReleaseDC(nullptr, dc);
    DeleteObject(bmp);
    FreeLibrary(mod);
    return px;
}

void writeBmp(const std::string& path, int x, int y, int w, int h) {
    const std::vector<std::uint32_t> px = screenPixels(x, y, w, h);
    const int stride = (w * 3 + 3) & ~3;
    std::vector<unsigned char> data(static_cast<std::size_t>(stride) * h, 0);
    for (int row = 0; row < h; ++row) {
        unsigned char* out = &data[static_cast<std::size_t>(h - 1 - row) * stride];
        for (int col = 0; col < w; ++col) {
            const std::uint32_t p = px[static_cast<std::size_t>(row) * w + col];
            out[col * 3] = p & 0xFF;
            out[col * 3 + 1] = (p >> 8) & 0xFF;
            out[col * 3 + 2] = (p >> 16) & 0xFF;
        }
    }
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = static_cast<DWORD>(fh.bfOffBits + data.size());
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biSizeImage = static_cast<DWORD>(data.size());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(&fh), sizeof fh);
    f.write(reinterpret_cast<const char*>(&ih), sizeof ih);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!f) fail("cannot write " + path);
}

void writeScreenshot(const std::string& path) {
    writeBmp(path, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

void sendInputs(std::vector<INPUT> in) { SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT)); }

INPUT keyInput(WORD vk, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return i;
}

void bringToFront(HWND h) {
    SetForegroundWindow(h);
    waitUntil("the window in front", [&] { return GetForegroundWindow() == h; });
}

// A real left click, or several, at a screen point. The pointer is moved
// there first; every event carries the position, so the click lands there
// even if the pointer is moved meanwhile.
void clickAt(POINT at, const std::string& where, int clicks) {
    SetCursorPos(at.x, at.y);
    waitUntil("the mouse pointer on " + where, [&] {
        POINT p{};
        GetCursorPos(&p);
        return p.x == at.x && p.y == at.y;
    });
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // A move, then a press and a release for each click.
    std::vector<INPUT> in(1 + 2 * static_cast<std::size_t>(clicks));
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i].type = INPUT_MOUSE;
        in[i].mi.dx = static_cast<LONG>((at.x * 65535LL + sw / 2) / (sw - 1));
        in[i].mi.dy = static_cast<LONG>((at.y * 65535LL + sh / 2) / (sh - 1));
        in[i].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        if (i > 0) in[i].mi.dwFlags |= i % 2 ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    }
    sendInputs(in);
}

// Words of a script line.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::string w;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    w += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    w += line[i++];
                }
            }
            if (!closed) throw std::runtime_error("unclosed quote");
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w += line[i++];
        }
        out.push_back(w);
    }
    return out;
}

using Args = std::vector<std::string>;

// The words a[from..] joined by `sep`.
std::string joined(const Args& a, std::size_t from, const char* sep) {
    std::string out;
    for (std::size_t i = from; i < a.size(); ++i) out += (i > from ? sep : "") + a[i];
    return out;
}

int number(const std::string& s) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 0);
    if (s.empty() || *end) fail("not a number: " + s);
    return static_cast<int>(v);
}

std::string quoteArg(const std::string& a) {
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string q = "\"";
    for (char c : a) {
        if (c == '"') q += '\\';
        q += c;
    }
    return q + "\"";
}

// A message to a window of the program, bounded so that a hung program
// cannot hang the driver; its result (0 when it was not answered).
DWORD_PTR ask(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    DWORD_PTR r = 0;
    SendMessageTimeoutA(w, msg, wp, lp, SMTO_NORMAL, 5000, &r);
    return r;
}

void setText(HWND c, const std::string& text) {
    DWORD_PTR r = 0;
    SendMessageTimeoutA(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, g_timeout, &r);
}

// WM_COMMAND for control `id` of window `w`, posted (BN_CLICKED and
// STN_CLICKED are both 0).
void postCommand(HWND w, int id) {
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
}

// A right button press and release on a window, posted.
void postRightClick(HWND w) {
    const LPARAM at = MAKELPARAM(10, 10);
    PostMessageA(w, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageA(w, WM_RBUTTONUP, 0, at);
}

void printCaption(HWND h) { std::printf("  \"%s\"\n", windowText(h).c_str()); }

// Waits for a visible dialog of the program, other than the main window,
// that `fits`. With `listOpen`, a timeout names the dialogs that are open.
HWND waitOtherDialog(const std::string& what, const std::function<bool(HWND)>& fits, bool listOpen = false) {
    HWND found = nullptr;
    waitUntil(what, [&] {
        std::string open;
        for (HWND h : otherDialogs()) {
            if (fits(h)) {
                found = h;
                return true;
            }
            if (listOpen) open += "open: \"" + windowText(h) + "\" ";
        }
        if (listOpen) g_lastDetail = open;
        return false;
    });
    return found;
}

// Waits for the dialog with exactly that title; `noun` names it in a timeout.
HWND waitDialogTitled(const char* noun, const std::string& title, bool listOpen = false) {
    return waitOtherDialog(
        std::string(noun) + " \"" + title + "\"", [&](HWND h) { return windowText(h) == title; }, listOpen);
}

void waitClosed(HWND dlg, const std::string& what) {
    waitUntil(what, [&] { return !IsWindow(dlg) || !IsWindowVisible(dlg); });
}

void pressAndWaitClosed(HWND dlg, int button, const std::string& what) {
    pressButton(dlg, button);
    waitClosed(dlg, what);
}

// The name field of a common file dialog (explorer style: combo box 0x47C
// or its edit; old style: edit 0x480).
HWND fileNameField(HWND dlg) {
    HWND f = GetDlgItem(dlg, 0x47C);
    if (f) {
        if (className(f) == "Edit") return f;
        HWND e = FindWindowExA(f, nullptr, "Edit", nullptr);
        if (!e) {
            HWND combo = FindWindowExA(f, nullptr, "ComboBox", nullptr);
            if (combo) e = FindWindowExA(combo, nullptr, "Edit", nullptr);
        }
        if (e) return e;
        return f;
    }
    return GetDlgItem(dlg, 0x480);
}

HWND waitFileDialog() {
    return waitOtherDialog("a file dialog", [](HWND h) { return fileNameField(h) != nullptr; });
}

// Control `c`'s rectangle in the client area of the window the control
// commands work on.
RECT rectInTarget(HWND c) {
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, target(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Line i of a list box. Wide text: the narrow form of LB_GETTEXT is not
// converted between processes under Wine.
std::string listLine(HWND c, int i) {
    DWORD_PTR len = 0;
    SendMessageTimeoutW(c, LB_GETTEXTLEN, i, 0, SMTO_NORMAL, 5000, &len);
    std::wstring wide(static_cast<std::size_t>(len) + 1, L'\0');
    DWORD_PTR r = 0;
    SendMessageTimeoutW(c, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide.data()), SMTO_NORMAL, 5000, &r);
    wide.resize(wcsnlen(wide.c_str(), wide.size()));
    std::string line(wide.size() * 4 + 1, '\0');
    const int n8 = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), line.data(),
                                       static_cast<int>(line.size()), nullptr, nullptr);
    line.resize(n8 > 0 ? static_cast<std::size_t>(n8) : 0);
    return line;
}

std::vector<std::string> listLines(HWND c) {
    std::vector<std::string> lines;
    const int n = static_cast<int>(ask(c, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) lines.push_back(listLine(c, i));
    return lines;
}

std::vector<int> selectedLines(HWND c) {
    std::vector<int> selected;
    const int n = static_cast<int>(ask(c, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        if (static_cast<int>(ask(c, LB_GETSEL, i, 0)) > 0) selected.push_back(i);
    return selected;
}

// The numbers a[from..].
std::vector<int> numbers(const Args& a, std::size_t from) {
    std::vector<int> out;
    for (std::size_t i = from; i < a.size(); ++i) out.push_back(number(a[i]));
    return out;
}

void needLaunched() {
    if (!g_launched) fail("nothing launched");
}

void endProgram() {
    if (g_launched && !programEnded()) TerminateProcess(g_proc.hProcess, 99);
}

// ---- The script commands: a[0] is the command, a[1..] its arguments. ----

void setTimeout(const Args& a) { g_timeout = static_cast<DWORD>(number(a[1])); }

void setLaunchDir(const Args& a) { g_launchDir = a[1]; }

void launch(const Args& a) {
    g_exe = a[1];
    Args quoted;
    for (std::size_t i = 1; i < a.size(); ++i) quoted.push_back(quoteArg(a[i]));
    const std::string line = joined(quoted, 0, " ");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    if (!CreateProcessA(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        g_launchDir.empty() ? nullptr : g_launchDir.c_str(), &si, &g_proc))
        fail("cannot start " + line + " (error " + std::to_string(GetLastError()) + ")");
    g_launched = true;
}

// Waits for the program's dialog whose caption starts with `prefix`: the
// main window from now on. `hidden`: it exists but is not shown yet.
void findMain(const std::string& prefix, bool hidden) {
    waitUntil("the main window \"" + prefix + "\"", [&] {
        for (HWND h : programWindows())
            if (isDialog(h) && windowText(h).rfind(prefix, 0) == 0) {
                g_main = h;
                return hidden || IsWindowVisible(h);
            }
        return false;
    });
    if (hidden && IsWindowVisible(g_main)) fail("the main window is already shown");
}

void mainShown(const Args& a) { findMain(a[1], false); }

void mainHidden(const Args& a) { findMain(a[1], true); }

void expectBox(const Args& a) {
    HWND box = waitDialogTitled("the box", a[1], true);
    std::string text;
    waitUntil("the box's text", [&] { return !(text = boxText(box)).empty(); });
    if (text != a[2]) fail("box text is \"" + text + "\", expected \"" + a[2] + "\"");
    if (a.size() > 3) pressAndWaitClosed(box, buttonId(a[3]), "the box to close");
}

void expectBoxLines(const Args& a) {
    Args asBox = {"box", a[1], joined(a, 3, "\n")};
    if (a[2] != "-") asBox.push_back(a[2]);
    expectBox(asBox);
}

// The default button: the one with the default push-button style, which
// also has the focus.
void expectDefaultButton(const Args& a) {
    HWND box = waitDialogTitled("the box", a[1]);
    const int want = buttonId(a[2]);
    HWND button = GetDlgItem(box, want);
    if (!button) fail("the box has no button " + a[2]);
    waitUntil("the default button " + a[2], [&] {
        const LONG style = GetWindowLongA(button, GWL_STYLE);
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &gui);
        const int focus = gui.hwndFocus ? GetDlgCtrlID(gui.hwndFocus) : 0;
        g_lastDetail = "style " + std::to_string(style & 0xF) + ", focus on " + std::to_string(focus);
        return (style & 0xF) == BS_DEFPUSHBUTTON && focus == want;
    });
}

void expectNoBox(const Args&) {
    std::vector<HWND> others = otherDialogs();
    if (!others.empty()) fail("a window is open: \"" + windowText(others[0]) + "\"");
}

void expectCentred(const Args&) {
    RECT d, w;
    GetWindowRect(GetDesktopWindow(), &d);
    GetWindowRect(needMain(), &w);
    const int width = w.right - w.left, height = w.bottom - w.top;
    const int x = (d.right - width) / 2, y = (d.bottom - height) / 2;
    std::printf("  desktop %ldx%ld, window %dx%d at %ld,%ld\n", d.right, d.bottom, width, height, w.left, w.top);
    if (w.left != x || w.top != y)
        fail("window at " + std::to_string(w.left) + "," + std::to_string(w.top) + ", expected " +
             std::to_string(x) + "," + std::to_string(y));
}

void sendClick(const Args& a) {
    const int id = number(a[1]);
    HWND w = target();
    const LPARAM c = reinterpret_cast<LPARAM>(GetDlgItem(w, id));
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutA(w, WM_COMMAND, MAKEWPARAM(id, 0), c, SMTO_NORMAL, g_timeout, &r) && !programEnded())
        fail("the command of " + a[1] + " did not return");
}

void postClick(const Args& a) {
    const int id = number(a[1]);
    postCommand(target(), id);
}

void postBatch(const Args& a) {
    HWND m = needMain();
    if (SuspendThread(g_proc.hThread) == static_cast<DWORD>(-1)) fail("cannot hold the program's thread");
    for (std::size_t i = 1; i < a.size(); ++i) {
        if (a[i] == "right-click")
            postRightClick(m);
        else
            postCommand(m, number(a[i]));
    }
    ResumeThread(g_proc.hThread);
}

void pressControl(const Args& a) {
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutA(control(number(a[1])), BM_CLICK, 0, 0, SMTO_NORMAL, g_timeout, &r) && !programEnded())
        fail("BM_CLICK on " + a[1] + " did not return");
}

void mouseClick(const Args& a) {
    HWND c = control(number(a[1]));
    bringToFront(target());
    RECT r;
    GetWindowRect(c, &r);
    clickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2}, "control " + a[1], 1);
}

void rightClick(const Args&) { postRightClick(needMain()); }

void pressKey(const Args& a) {
    bringToFront(needMain());
    if (a[1] == "escape")
        sendInputs({keyInput(VK_ESCAPE, false), keyInput(VK_ESCAPE, true)});
    else if (a[1] == "enter")
        sendInputs({keyInput(VK_RETURN, false), keyInput(VK_RETURN, true)});
    else if (a[1] == "alt-f4")
        sendInputs({keyInput(VK_MENU, false), keyInput(VK_F4, false), keyInput(VK_F4, true),
                    keyInput(VK_MENU, true)});
    else
        fail("unknown key " + a[1]);
}

void closeMain(const Args&) { PostMessageA(needMain(), WM_SYSCOMMAND, SC_CLOSE, 0); }

void expectText(const Args& a) {
    HWND c = control(number(a[1]));
    waitUntil("text \"" + a[2] + "\" in " + a[1], [&] {
        const std::string t = windowText(c);
        g_lastDetail = "it shows \"" + t + "\"";
        return t == a[2];
    });
}

void setControlText(const Args& a) { setText(control(number(a[1])), a[2]); }

void expectChecked(const Args& a) {
    HWND c = control(number(a[1]));
    const bool want = number(a[2]) != 0;
    waitUntil("check state " + a[2] + " of " + a[1], [&] { return (ask(c, BM_GETCHECK, 0, 0) == BST_CHECKED) == want; });
}

void expectProgress(const Args& a) {
    HWND c = control(1099);
    waitUntil("progress range " + a[1] + ".." + a[2] + " at " + a[3], [&] {
        const int lo = static_cast<int>(ask(c, WM_USER + 7, TRUE, 0));  // PBM_GETRANGE
        const int hi = static_cast<int>(ask(c, WM_USER + 7, FALSE, 0));
        const int pos = static_cast<int>(ask(c, WM_USER + 8, 0, 0));  // PBM_GETPOS
        g_lastDetail = "range " + std::to_string(lo) + ".." + std::to_string(hi) + " at " + std::to_string(pos);
        return lo == number(a[1]) && hi == number(a[2]) && pos == number(a[3]);
    });
}

void expectControlRect(const Args& a) {
    const RECT r = rectInTarget(control(number(a[1])));
    const long got[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    for (int i = 0; i < 4; ++i)
        if (got[i] != number(a[2 + i]))
            fail("control " + a[1] + " is at " + std::to_string(got[0]) + "," + std::to_string(got[1]) + " size " +
                 std::to_string(got[2]) + "x" + std::to_string(got[3]));
}

void expectControlInside(const Args& a) {
    const RECT r = rectInTarget(control(number(a[1])));
    RECT client;
    GetClientRect(target(), &client);
    const std::string where = "control " + a[1] + " at " + std::to_string(r.left) + "," + std::to_string(r.top) +
                              " size " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) +
                              ", client area " + std::to_string(client.right) + "x" + std::to_string(client.bottom);
    std::printf("  %s\n", where.c_str());
    if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom || r.right <= r.left ||
        r.bottom <= r.top)
        fail(where + ": not inside");
}

void expectStyle(const Args& a) {
    const DWORD style = static_cast<DWORD>(GetWindowLongA(control(number(a[1])), GWL_STYLE));
    const DWORD mask = static_cast<DWORD>(std::strtoul(a[2].c_str(), nullptr, 0));
    if ((style & mask) != mask) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "style 0x%08lx lacks 0x%08lx", style, mask);
        fail(buf);
    }
}

// Pixels of a rectangle of a window's client area, as on the screen.
std::vector<std::uint32_t> clientPixels(HWND w, POINT at, int width, int height) {
    ClientToScreen(w, &at);
    return screenPixels(at.x, at.y, width, height);
}

void expectColour(const Args& a) {
    const int id = number(a[1]);
    HWND w = id == 0 ? target() : control(id);
    const unsigned long want = std::strtoul(a[4].c_str(), nullptr, 16);
    waitUntil("colour " + a[4] + " at " + a[2] + "," + a[3] + " of " + a[1], [&] {
        const std::uint32_t px = clientPixels(w, POINT{number(a[2]), number(a[3])}, 1, 1)[0];  // 0xRRGGBB
        char buf[16];
        std::snprintf(buf, sizeof buf, "%06lx", static_cast<unsigned long>(px));
        g_lastDetail = std::string("it is ") + buf;
        return px == want;
    });
}

void expectBitmap(const Args& a) {
    HWND c = control(number(a[1]));
    int w = 0, h = 0;
    const std::vector<std::uint32_t> want = resourcePixels(number(a[2]), w, h);
    waitUntil("bitmap " + a[2] + " on " + a[1], [&] {
        const std::vector<std::uint32_t> got = clientPixels(c, POINT{0, 0}, w, h);
        std::size_t diff = 0;
        for (std::size_t i = 0; i < got.size(); ++i) diff += got[i] != want[i];
        g_lastDetail = std::to_string(diff) + " of " + std::to_string(got.size()) + " pixels differ";
        return diff == 0;
    });
}

void fileDialog(const Args& a) {
    HWND dlg = waitFileDialog();
    setText(fileNameField(dlg), a[1]);
    pressAndWaitClosed(dlg, IDOK, "the file dialog to close");
}

// Moves the file dialog below the main window, so that screen checks of the
// main window's controls are not hidden by it.
void parkDialog(const Args&) {
    HWND dlg = waitFileDialog();
    RECT m{};
    GetWindowRect(needMain(), &m);
    SetWindowPos(dlg, nullptr, 0, m.bottom + 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void fileCancel(const Args&) { pressAndWaitClosed(waitFileDialog(), IDCANCEL, "the file dialog to close"); }

void expectModal(const Args& a) {
    const int id = number(a[1]);
    HWND main = needMain();
    HWND dlg = waitOtherDialog("a dialog with control " + a[1],
                               [&](HWND h) { return GetDlgItem(h, id) && GetWindow(h, GW_OWNER) == main; });
    printCaption(dlg);
    if (IsWindowEnabled(main)) fail("the main window is not disabled while the dialog is open");
    if (a.size() > 2 && a[2] == "close") pressAndWaitClosed(dlg, IDCANCEL, "the dialog to close");
}

void waitDialog(const Args& a) { waitDialogTitled("the dialog", a[1]); }

void closeDialog(const Args& a) {
    pressAndWaitClosed(waitDialogTitled("the dialog", a[1]), IDCANCEL, "the dialog to close");
}

void expectFile(const Args& a) {
    const long long want = std::strtoll(a[2].c_str(), nullptr, 10);
    waitUntil("the file " + a[1], [&] {
        WIN32_FILE_ATTRIBUTE_DATA d{};
        if (!GetFileAttributesExA(a[1].c_str(), GetFileExInfoStandard, &d)) {
            g_lastDetail = "it does not exist";
            return false;
        }
        const long long size = static_cast<long long>(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
        g_lastDetail = "it has " + std::to_string(size) + " bytes";
        return size == want;
    });
}

void expectExit(const Args& a) {
    needLaunched();
    waitUntil("exit of the program", [] { return programEnded(); });
    const DWORD code = exitCode();
    if (static_cast<int>(code) != number(a[1])) fail("exit code " + std::to_string(code) + ", expected " + a[1]);
}

void expectRunning(const Args&) {
    needLaunched();
    if (programEnded()) fail("the program has ended");
}

void screenshot(const Args& a) { writeScreenshot(a[1]); }

void windowShot(const Args& a) {
    RECT r;
    GetWindowRect(target(), &r);
    writeBmp(a[1], r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void settle(const Args& a) { Sleep(static_cast<DWORD>(number(a[1]))); }

void echoText(const Args& a) { std::printf("%s\n", joined(a, 1, " ").c_str()); }

void enterDialog(const Args& a) {
    const int id = number(a[1]);
    g_target = waitOtherDialog(
        "a dialog with control " + a[1], [&](HWND h) { return GetDlgItem(h, id) != nullptr; }, true);
    printCaption(g_target);
}

void waitEnteredClosed(const Args&) {
    if (!g_target) fail("no dialog entered");
    waitClosed(g_target, "the dialog to close");
    g_target = nullptr;
}

void leaveDialog(const Args&) { g_target = nullptr; }

void expectCaption(const Args& a) {
    const std::string t = windowText(target());
    if (t != a[1]) fail("the caption is \"" + t + "\"");
}

void expectListLines(const Args& a) {
    HWND c = control(number(a[1]));
    const Args want(a.begin() + 2, a.end());
    waitUntil("the lines of list " + a[1], [&] {
        const Args got = listLines(c);
        g_lastDetail = std::to_string(got.size()) + " lines:";
        for (const std::string& l : got) g_lastDetail += " '" + l + "'";
        return got == want;
    });
}

void waitSelection(HWND c, const std::string& id, const std::vector<int>& want) {
    waitUntil("the selection of list " + id, [&] {
        const std::vector<int> got = selectedLines(c);
        g_lastDetail = "selected:";
        for (int i : got) {
            g_lastDetail += ' ';
            g_lastDetail += std::to_string(i);
        }
        return got == want;
    });
}

void selectListLines(const Args& a) {
    HWND c = control(number(a[1]));
    const std::vector<int> want = numbers(a, 2);
    if (GetWindowLongA(c, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) {
        ask(c, LB_SETSEL, FALSE, -1);
        for (int i : want) {
            ask(c, LB_SETSEL, TRUE, i);
            ask(c, LB_SETCARETINDEX, i, FALSE);
        }
    } else {
        if (want.size() > 1) fail("list " + a[1] + " has single selection");
        ask(c, LB_SETCURSEL, want.empty() ? -1 : want[0], 0);
    }
    waitSelection(c, a[1], want);
}

void expectSelection(const Args& a) {
    HWND c = control(number(a[1]));
    waitSelection(c, a[1], numbers(a, 2));
}

// A real click, or several, on line INDEX of list box ID (its first lines
// in view), as a user picks a line.
void clickLine(const Args& a, int clicks) {
    HWND c = control(number(a[1]));
    const int index = number(a[2]);
    ask(c, LB_SETTOPINDEX, 0, 0);
    RECT item{};
    if (SendMessageA(c, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item)) == LB_ERR)
        fail("list " + a[1] + " has no line " + a[2]);
    POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(c, &at);
    bringToFront(target());
    clickAt(at, "line " + a[2], clicks);
}

void doubleClickLine(const Args& a) { clickLine(a, 2); }

void singleClickLine(const Args& a) { clickLine(a, 1); }

void killProgram(const Args&) { endProgram(); }

struct Command {
    const char* name;
    std::size_t minArgs;  // arguments after the name
    void (*handler)(const Args&);
};

const Command kCommands[] = {
    {"timeout", 1, setTimeout},
    {"cd", 1, setLaunchDir},
    {"launch", 1, launch},
    {"main", 1, mainShown},
    {"main-hidden", 1, mainHidden},
    {"box-lines", 3, expectBoxLines},
    {"box-default", 2, expectDefaultButton},
    {"box", 2, expectBox},
    {"no-box", 0, expectNoBox},
    {"centred", 0, expectCentred},
    {"click", 1, sendClick},
    {"post-click", 1, postClick},
    {"post-batch", 1, postBatch},
    {"press", 1, pressControl},
    {"mouse", 1, mouseClick},
    {"right-click", 0, rightClick},
    {"key", 1, pressKey},
    {"close", 0, closeMain},
    {"text", 2, expectText},
    {"set-text", 2, setControlText},
    {"checked", 2, expectChecked},
    {"progress", 3, expectProgress},
    {"control-rect", 5, expectControlRect},
    {"control-inside", 1, expectControlInside},
    {"style", 2, expectStyle},
    {"color", 4, expectColour},
    {"bitmap", 2, expectBitmap},
    {"file-dialog", 1, fileDialog},
    {"park-dialog", 0, parkDialog},
    {"file-cancel", 0, fileCancel},
    {"modal", 1, expectModal},
    {"dialog", 1, waitDialog},
    {"dialog-close", 1, closeDialog},
    {"file", 2, expectFile},
    {"exit", 1, expectExit},
    {"running", 0, expectRunning},
    {"screenshot", 1, screenshot},
    {"window-shot", 1, windowShot},
    {"settle", 1, settle},
    {"echo", 0, echoText},
    {"enter", 1, enterDialog},
    {"gone", 0, waitEnteredClosed},
    {"leave", 0, leaveDialog},
    {"caption", 1, expectCaption},
    {"list", 1, expectListLines},
    {"select", 1, selectListLines},
    {"selected", 1, expectSelection},
    {"dblclick", 2, doubleClickLine},
    {"lineclick", 2, singleClickLine},
    {"kill", 0, killProgram},
};

void run(const Args& a) {
    const std::string& cmd = a[0];
    for (const Command& c : kCommands) {
        if (cmd != c.name) continue;
        if (a.size() < c.minArgs + 1) fail(cmd + " needs " + std::to_string(c.minArgs) + " argument(s)");
        c.handler(a);
        return;
    }
    throw std::runtime_error("unknown command " + cmd);
}

// Runs the script's commands up to the first that fails: 0 when all passed,
// 1 when a command failed, 2 on a bad script.
int runScript(std::istream& in) {
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        Args a;
        try {
            a = words(line);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "dfdriver: line %d: %s\n", lineNo, e.what());
            return 2;
        }
        if (a.empty() || a[0][0] == '#') continue;
        std::printf("> %s\n", line.c_str());
        std::fflush(stdout);
        try {
            run(a);
        } catch (const Failure& f) {
            std::printf("FAIL line %d: %s\n", lineNo, f.what.c_str());
            return 1;
        } catch (const std::exception& e) {
            std::printf("dfdriver: line %d: %s\n", lineNo, e.what());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dfdriver SCRIPT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "dfdriver: cannot read %s\n", argv[1]);
        return 2;
    }
    const int status = runScript(in);
    std::fflush(stdout);
    // A failed script leaves a picture of the screen (when DF_FAILURE_SHOT
    // names a file) and nothing running behind it.
    if (status != 0) {
        if (const char* shot = std::getenv("DF_FAILURE_SHOT")) {
            try {
                writeScreenshot(shot);
            } catch (const Failure&) {
            }
        }
        endProgram();
    }
    return status;
}
