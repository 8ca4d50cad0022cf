// A FloppyPort in front of a VirtualDrive that records every driver call and
// can make chosen calls fail, for the error paths a virtual disk cannot
// produce by itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/floppy/fdraw.h"
#include "ui/ports.h"
#include "virtualdrive/virtual_drive.h"

namespace df::test {

// One driver call as the port saw it: the control code and the input bytes.
struct PortCall {
    std::uint32_t code;
    std::vector<std::uint8_t> in;
    // The READ_DATA / WRITE_DATA record, when the input is exactly one.
    std::optional<ReadWriteParams> record() const;
};

class InterceptPort : public FloppyPort {
public:
    explicit InterceptPort(VirtualDrive& d) : drive_(d) {}

    // Every call, in order, failed ones included.
    std::vector<PortCall> calls;
    // Sees each call once it is recorded. An error code makes the call fail
    // with it before it reaches the drive (the output buffer untouched, the
    // drive unchanged); nothing passes the call on.
    std::function<std::optional<std::uint32_t>(const PortCall&)> hook;

    // Sets the hook: the `code` calls (ReadData or WriteData) whose record
    // names cylinder `cyl`, physical head `phead` and a run of sectors from
    // R to eot - 1 that holds `sector` fail with `err`; the rest pass.
    void failSector(std::uint32_t code, int cyl, int phead, int sector, std::uint32_t err);
    // The calls of one control code, in order.
    std::vector<PortCall> of(std::uint32_t code) const;
    // How many `code` calls named cylinder `cyl`, physical head `phead` and
    // sector `sector` in their record.
    int count(std::uint32_t code, int cyl, int phead, int sector) const;

    std::unique_ptr<FloppyDevice> open(const std::string& name) override;
    // The injected error after a call the hook failed, else the drive's.
    std::uint32_t lastError() override { return injected_ ? *injected_ : drive_.lastError(); }

private:
    class Device;
    VirtualDrive& drive_;
    std::optional<std::uint32_t> injected_;
};

}  // namespace df::test
