// The fdrawcmd driver's devices through CreateFile and DeviceIoControl.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "disk/floppy/floppy_port.h"

namespace df::win32 {

class Win32FloppyPort : public FloppyPort {
public:
    // Opens for reading and writing, without sharing, an existing device.
    std::unique_ptr<FloppyDevice> open(const std::string& name) override;
    std::uint32_t lastError() override { return lastError_; }

    void recordError(std::uint32_t e) { lastError_ = e; }

private:
    std::uint32_t lastError_ = 0;
};

}  // namespace df::win32
