// Arbitrary bytes as an STT file, through the report and the walk that writes
// a file to the floppy (against a drive stub that records nothing and fails
// some calls), checking that neither reads outside the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/stt/stt_commands.h"
#include "disk/floppy/fdraw.h"
#include "disk/floppy/floppy.h"

namespace {

using namespace df;

// Accepts every call but fails every seventh write, with an error taken from
// the call number, so that every branch of the error handling runs.
struct StubDisk {
    bool ioctl(std::uint32_t code, const void* in, std::size_t inLen, void* out, std::size_t outLen) {
        const auto* b = static_cast<const std::uint8_t*>(in);
        if (code == ioctl::FormatTrack) {
            // The request carries exactly its count of headers, each with the
            // track's size code.
            if (inLen < 6 || inLen != 6 + 4u * b[3]) __builtin_trap();
            for (std::size_t i = 0; i < b[3]; ++i)
                if (b[6 + 4 * i + 3] != b[2]) __builtin_trap();
        }
        if (code == ioctl::WriteData) {
            if (inLen != ReadWriteParams::kSize || !out) __builtin_trap();
            // Sectors R .. eot-1 (one, or a whole track), each 128 << N bytes;
            // a one-sector record for ID 255 has its eot wrapped to 0.
            const std::size_t sectors = b[6] > b[4] ? b[6] - b[4] : 1;
            const std::size_t want = sectors * (std::size_t{128} << b[5]);
            if (outLen != want) __builtin_trap();
            // Touch every byte handed over: the sanitizer catches a short buffer.
            const auto* d = static_cast<const std::uint8_t*>(out);
            for (std::size_t i = 0; i < outLen; ++i) sum += d[i];
            if (++writes % 7 == 0) {
                static const std::uint32_t errors[] = {19, 27, 88, 5, 0x100 | 27};
                error = errors[(writes / 7) % 5];
                return false;
            }
        }
        return true;
    }
    std::uint32_t error = 0;
    unsigned writes = 0;
    unsigned sum = 0;
};

class StubDevice : public FloppyDevice {
public:
    explicit StubDevice(StubDisk& d) : disk_(d) {}
    bool ioctl(std::uint32_t code, const void* in, std::size_t inLen, void* out, std::size_t outLen) override {
        return disk_.ioctl(code, in, inLen, out, outLen);
    }

private:
    StubDisk& disk_;
};

class StubPort : public FloppyPort {
public:
    std::unique_ptr<FloppyDevice> open(const std::string&) override { return std::make_unique<StubDevice>(disk); }
    std::uint32_t lastError() override { return disk.error; }
    StubDisk disk;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    // Table entries past the first 831 all take the same path (beyond what
    // either reader takes its table from), so most runs keep at most 1020 of
    // them and the time goes to the records; a first byte 0xFF keeps the
    // header as it is.
    if (size > 12 && data[0] != 0xFF && data[10] * data[12] > 1020 && bytes[12] > 4) bytes[12] = 4;
    const std::span<const std::uint8_t> file(bytes);

    const std::string report = sttReportText(file);
    if (report.rfind("STT image file param's:\n\n", 0) != 0) __builtin_trap();

    StubPort port;
    Floppy floppy(port);
    int tracks = -1, steps = 0;
    SttToFloppyEvents events;
    events.begin = [&](int n) { tracks = n; };
    events.step = [&] { ++steps; };
    const SttToFloppyResult r = writeSttToFloppy(floppy, file, events);
    const int cyls = size > 10 ? bytes[10] : 0, sides = size > 12 ? bytes[12] : 0;
    // Every track written is a progress step; damaged tracks are steps too,
    // but not counted as written.
    if (tracks != cyls * sides) __builtin_trap();
    if (r.tracksWritten < 0 || r.tracksWritten > steps || steps > tracks) __builtin_trap();
    // Nothing asks to abort, and the floppy is written at 250 kbit/s.
    if (r.end == SttRunEnd::Aborted || r.end == SttRunEnd::Refused || floppy.rate != kRate250) __builtin_trap();
    return 0;
}
