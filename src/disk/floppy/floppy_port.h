// The port to the floppy driver: devices opened by name and their control
// calls. The Win32 layer implements it over CreateFileA and DeviceIoControl,
// the VirtualDrive over a simulated controller and disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace df {

// One open driver device (\\.\fdrawcmd or \\.\fdraw0). Closed on destruction.
class FloppyDevice {
public:
    virtual ~FloppyDevice() = default;
    // DeviceIoControl: true when the driver reports success.
    virtual bool ioctl(std::uint32_t code, const void* in, std::size_t inLen, void* out,
                       std::size_t outLen) = 0;
};

// Opens driver devices by name and keeps the thread's last error.
class FloppyPort {
public:
    virtual ~FloppyPort() = default;
    // Nothing when the device cannot be opened.
    virtual std::unique_ptr<FloppyDevice> open(const std::string& name) = 0;
    // The thread's last error after the most recent failed call.
    virtual std::uint32_t lastError() = 0;
};

}  // namespace df
