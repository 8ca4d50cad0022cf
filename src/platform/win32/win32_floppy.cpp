/*
 * Opens devices by name with CreateFileA and wraps each handle in a device whose ioctl forwards to
 * DeviceIoControl. Failures from the open and from any device's ioctl go to the same port through
 * recordError, so lastError reports the most recent one.
 */
#include "platform/win32/win32_floppy.h"

#include <windows.h>

namespace df::win32 {

namespace {

class Win32Device : public FloppyDevice {
public:
    // The device holds a reference to its port, so the port must outlive every device it opened;
    // the handle is owned and closed in the destructor.
    Win32Device(HANDLE h, Win32FloppyPort& port) : h_(h), port_(port) {}
    ~Win32Device() override { CloseHandle(h_); }

    bool ioctl(std::uint32_t code, const void* in, std::size_t inLen, void* out, std::size_t outLen) override {
        DWORD returned = 0;
        const BOOL ok = DeviceIoControl(h_, code, const_cast<void*>(in), static_cast<DWORD>(inLen), out,
                                        static_cast<DWORD>(outLen), &returned, nullptr);
        // The error is kept at once: later API calls may change the thread's value.
        if (!ok) port_.recordError(GetLastError());
        return ok != 0;
    }

private:
    HANDLE h_;
    Win32FloppyPort& port_;
};

}  // namespace

std::unique_ptr<FloppyDevice> Win32FloppyPort::open(const std::string& name) {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        recordError(GetLastError());
        return nullptr;
    }
    return std::make_unique<Win32Device>(h, *this);
}

}  // namespace df::win32
