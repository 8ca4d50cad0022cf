/*
 * Every device the drive opens is wrapped so that each ioctl is logged in the port's call list
 * before the hook may fail it. failSector builds such a hook, and `of` and `count` search the log
 * afterwards. Records are read only from READ_DATA / WRITE_DATA inputs of exactly
 * ReadWriteParams::kSize bytes.
 */
#include "support/ports.h"

namespace df::test {

std::optional<ReadWriteParams> PortCall::record() const {
    if ((code != ioctl::ReadData && code != ioctl::WriteData) || in.size() != ReadWriteParams::kSize)
        return std::nullopt;
    return ReadWriteParams::from(in.data());
}

class InterceptPort::Device : public FloppyDevice {
public:
    Device(InterceptPort& port, std::unique_ptr<FloppyDevice> inner) : port_(port), inner_(std::move(inner)) {}
    bool ioctl(std::uint32_t code, const void* in, std::size_t inLen, void* out, std::size_t outLen) override {
        // Cleared on every call, so lastError reports an injected error only for the latest call,
        // and only when the hook failed it.
        port_.injected_.reset();
        const auto* b = static_cast<const std::uint8_t*>(in);
        // A null input is logged as no bytes.
        port_.calls.push_back({code, b ? std::vector<std::uint8_t>(b, b + inLen) : std::vector<std::uint8_t>{}});
        if (port_.hook) {
            // The hook sees the entry just appended, so it can look at the call's position in
            // `calls`.
            if (auto err = port_.hook(port_.calls.back())) {
                port_.injected_ = *err;
                return false;
            }
        }
        return inner_->ioctl(code, in, inLen, out, outLen);
    }

private:
    InterceptPort& port_;
    std::unique_ptr<FloppyDevice> inner_;
};

std::unique_ptr<FloppyDevice> InterceptPort::open(const std::string& name) {
    auto inner = drive_.open(name);
    if (!inner) return nullptr;
    return std::make_unique<Device>(*this, std::move(inner));
}

void InterceptPort::failSector(std::uint32_t code, int cyl, int phead, int sector, std::uint32_t err) {
    // Captured by value, and it replaces any earlier hook. Example: a record with R 1 and eot 10
    // spans sectors 1 to 9, so sector 5 fails it (1 <= 5 < 10) while sector 10 lets it pass.
    hook = [=](const PortCall& c) -> std::optional<std::uint32_t> {
        const auto rw = c.record();
        // A record of several sectors (a whole track) fails when it reaches
        // that one, as a call that meets a bad sector does.
        if (c.code == code && rw && rw->cyl == cyl && rw->phead == phead && rw->sector <= sector &&
            sector < rw->eot)
            return err;
        return std::nullopt;
    };
}

std::vector<PortCall> InterceptPort::of(std::uint32_t code) const {
    std::vector<PortCall> out;
    for (const PortCall& c : calls)
        if (c.code == code) out.push_back(c);
    return out;
}

int InterceptPort::count(std::uint32_t code, int cyl, int phead, int sector) const {
    int n = 0;
    for (const PortCall& c : calls) {
        const auto rw = c.record();
        // Only the record's start sector R is matched, so a whole-track record counts for its
        // first sector alone.
        if (c.code == code && rw && rw->cyl == cyl && rw->phead == phead && rw->sector == sector) ++n;
    }
    return n;
}

}  // namespace df::test
