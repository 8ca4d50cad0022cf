// Process entry: the main window as a modeless dialog and the message loop.
//
// Command-line options, for trying the program without a floppy drive and for
// tests: --virtual-drive PATH uses a simulated drive A with the disk in PATH
// (--virtual-faults FILE and --virtual-trace FILE add faults and a trace).
// Without them the real fdrawcmd driver is used. Any other argument is
// answered with a box that lists the options, and exit code 2.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/dialog_host.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/resources.h"
#include "platform/win32/win32_floppy.h"
#include "platform/win32/win32_host.h"
#include "platform/win32/win32_pump.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/main_window.h"
#include "virtualdrive/virtual_drive.h"
#include "virtualdrive/virtual_options.h"

namespace df::win32 {
namespace {

// Everything the main window works with; lives as long as the process.
struct Program {
    AppState state;
    Win32Host host;
    Win32Pump pump;
    Win32FloppyPort driver;
    std::unique_ptr<VirtualDrive> virtualDrive;
    FloppyPort& drives() { return virtualDrive ? static_cast<FloppyPort&>(*virtualDrive) : driver; }
};

// The main window: the platform's start-up steps, then the portable logic.
class MainDialog : public DialogLogic {
public:
    MainDialog(Win32Window& w, Program& p)
        : w_(w), p_(p), app_{p.state, w, p.host, p.drives(), p.pump}, logic_(app_) {}

    void init() override {
        HWND hwnd = w_.hwnd();
        centre(hwnd);
        setIcons(hwnd);
        p_.host.attach(&app_);
        p_.pump.setWindow(hwnd);
        loadCursors();
        preloadBitmaps();
        createProgressBar(hwnd);
        logic_.init();
    }

    INT_PTR command(int id, int) override { return logic_.command(id); }

private:
    // The window is still at the screen origin, so its right and bottom
    // edges are its width and height.
    static void centre(HWND hwnd) {
        RECT desk, win;
        GetWindowRect(GetDesktopWindow(), &desk);
        GetWindowRect(hwnd, &win);
        SetWindowPos(hwnd, nullptr, (desk.right - win.right) / 2, (desk.bottom - win.bottom) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
    }

    static void setIcons(HWND hwnd) {
        HANDLE big = LoadImageA(instance(), MAKEINTRESOURCEA(id::AppIcon), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                GetSystemMetrics(SM_CYICON), 0);
        HANDLE small = LoadImageA(instance(), MAKEINTRESOURCEA(id::AppIcon), IMAGE_ICON,
                                  GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0);
        SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
        SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    }

    static void createProgressBar(HWND hwnd) {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&icc);
        // The bar's pixel place, unless the client area (sized by the
        // dialog font) is too small for it: then its place in dialog units.
        RECT client{}, units{kProgressUnits.x, kProgressUnits.y, kProgressUnits.x + kProgressUnits.w,
                             kProgressUnits.y + kProgressUnits.h};
        GetClientRect(hwnd, &client);
        MapDialogRect(hwnd, &units);
        const PixelRect at = progressBarPlace(client.right, client.bottom,
                                              {units.left, units.top, units.right - units.left, units.bottom - units.top});
        HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, nullptr, WS_CHILD | WS_VISIBLE | PBS_SMOOTH, at.x, at.y, at.w,
                                   at.h, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id::Progress)), instance(),
                                   nullptr);
        if (!bar) MessageBoxA(nullptr, "Progress Bar Failed.", "Error", MB_OK | MB_ICONERROR);
    }

    Win32Window& w_;
    Program& p_;
    App app_;
    MainWindow logic_;
};

// The command line as narrow strings, without the program name.
std::vector<std::string> arguments() {
    std::vector<std::string> args;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return args;
    for (int i = 1; i < argc; ++i) {
        const int n = WideCharToMultiByte(CP_ACP, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
        if (n > 0) WideCharToMultiByte(CP_ACP, 0, argv[i], -1, s.data(), n, nullptr, nullptr);
        s.resize(s.size() - 1);
        args.push_back(std::move(s));
    }
    LocalFree(argv);
    return args;
}

}  // namespace

int run() {
    static Program program;
    std::string error;
    int exitCode = 0;
    program.virtualDrive = makeVirtualDriveFromOptions(arguments(), error, &exitCode);
    if (!error.empty()) {
        MessageBoxA(nullptr, error.c_str(), "Disk Ferry", MB_OK | MB_ICONERROR);
        return exitCode;
    }

    const DialogFactory factory = [](Win32Window& w) { return std::make_unique<MainDialog>(w, program); };
    HWND main = createModeless("DIALOG_NAME", factory);
    if (!main) return 1;  // without its window the program could never end

    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) == 1) {
        if (IsDialogMessageA(main, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace df::win32

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return df::win32::run(); }
