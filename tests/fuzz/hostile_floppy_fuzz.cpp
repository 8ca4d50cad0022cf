// The imaging commands against a floppy driver whose every answer comes
// from the fuzz input: success or failure and the error of each call, the
// bytes a read returns, the count and ID fields of a scan (IDs of any
// cylinder, head, number and size code; counts above 32), a drive that does
// not open. Bytes 0-3 set the run: geometry, retries, image kind and the
// per-sector flag; the rest is the driver's answers, call after call (when
// they run out, every call fails with "no disk").
//
// Runs identifyFloppyDisk, readFloppyToImage, readFloppyToStt and
// scanTracks in turn. Checks: every request the commands make is well
// formed and hands a buffer at least as long as the record asks for (the
// driver would write that much), and every byte handed over is written, so
// that the sanitizers catch a short buffer; the results tell what happened:
// a Vand layout 0..5; an image run tells each bad sector once and its line
// is in the log, saves no more sectors than the geometry has and exactly
// all of them when Done (a raw file of that many sectors); an STT run
// writes a file exactly when it says so, which our reader walks with every
// sector of 512 bytes and as many tracks as it says it saved; a scan tells
// one line per track when Done and never more.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/imaging/floppy_to_image.h"
#include "commands/imaging/identify.h"
#include "commands/stt/stt_commands.h"
#include "fuzz_scratch.h"
#include "images/stt.h"
#include "util/file.h"

namespace {

using namespace df;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

class HostilePort;

class HostileDevice : public FloppyDevice {
public:
    explicit HostileDevice(HostilePort& port) : port_(port) {}
    bool ioctl(std::uint32_t code, const void* in, std::size_t inLen, void* out, std::size_t outLen) override;

private:
    HostilePort& port_;
};

class HostilePort : public FloppyPort {
public:
    HostilePort(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::unique_ptr<FloppyDevice> open(const std::string& name) override {
        require(name == kDriveA);
        if (next() == 0xFF) {
            error_ = 2;
            return nullptr;
        }
        return std::make_unique<HostileDevice>(*this);
    }
    std::uint32_t lastError() override { return error_; }

    // One call's outcome: true for success, else the error is set.
    bool outcome() {
        if (at_ >= size_ || ++calls_ > kMaxCalls) {
            error_ = fderr::NoDisk;
            return false;
        }
        const std::uint8_t b = next();
        if (b & 1) return true;
        // Mostly the driver's own errors, sometimes any number.
        static const std::uint32_t kErrors[] = {fderr::Crc, fderr::SectorNotFound, fderr::NoDisk, fderr::WriteProtect};
        error_ = (b & 2) ? kErrors[(b >> 2) & 3] : static_cast<std::uint32_t>(next()) | 0x100u * next();
        return false;
    }
    // Every byte of `out` written from the input.
    void fill(std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out[i] = next();
    }

private:
    static constexpr int kMaxCalls = 3000;
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
    int calls_ = 0;
    std::uint32_t error_ = 0;
};

// The bytes a READ_DATA or WRITE_DATA record moves: sectors R .. eot-1 of
// 128 << N bytes (one sector when eot is not above R, as the controller
// stops after R then).
std::size_t recordBytes(const std::uint8_t* rw) {
    const std::size_t sectors = rw[6] > rw[4] ? std::size_t(rw[6] - rw[4]) : 1;
    return sectors * (std::size_t{128} << std::min<std::uint8_t>(rw[5], 7));
}

bool HostileDevice::ioctl(std::uint32_t code, const void* in, std::size_t inLen, void* out, std::size_t outLen) {
    const auto* b = static_cast<const std::uint8_t*>(in);
    auto* o = static_cast<std::uint8_t*>(out);
    switch (code) {
    case ioctl::GetVersion:
        require(o && outLen >= 4);
        port_.fill(o, 4);
        return true;
    case ioctl::SetDataRate: require(b && inLen == 1 && b[0] <= 3); break;
    case ioctl::Seek: require(b && inLen == 2 && b[1] <= 1); break;
    case ioctl::ScanTrack:
        require(b && inLen == 2 && b[1] <= 1 && o && outLen >= ScanResult::kSize);
        if (!port_.outcome()) return false;
        port_.fill(o, ScanResult::kSize);
        return true;
    case ioctl::ReadData:
    case ioctl::WriteData: {
        require(b && inLen == ReadWriteParams::kSize && b[1] <= 1 && o && outLen >= recordBytes(b));
        if (code == ioctl::WriteData) {
            std::uint8_t sum = 0;  // every byte handed over is read
            for (std::size_t i = 0; i < recordBytes(b); ++i) sum ^= o[i];
            (void)sum;
        }
        if (!port_.outcome()) return false;
        if (code == ioctl::ReadData) port_.fill(o, recordBytes(b));
        return true;
    }
    case ioctl::FormatTrack:
        require(b && inLen >= 6 && inLen == 6 + 4u * b[3] && b[1] <= 1);
        break;
    default: require(false);
    }
    return port_.outcome();
}

struct Run {
    Geometry g;
    int retries;
    bool msa, compress, perSector;
};

Run runOf(const std::uint8_t* d) {
    // Sectors 0..23 (0 and 23 are refused), 1..3 cylinders, 1 or 2 sides.
    return {{d[0] % 24, 1 + (d[0] >> 5) % 3, 1 + (d[1] & 1)}, (d[1] >> 1) % 3, (d[2] & 1) != 0, (d[2] & 2) != 0,
            (d[3] & 1) != 0};
}

void identify(Floppy& floppy) {
    const Identification id = identifyFloppyDisk(floppy);
    if (id.vandLayout) require(*id.vandLayout >= 0 && *id.vandLayout <= 5);
}

std::vector<std::string> logLines(const std::string& path) {
    const auto bytes = readWholeFile(path);
    std::vector<std::string> lines;
    if (!bytes) return lines;
    std::string line;
    for (std::uint8_t c : *bytes) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += static_cast<char>(c);
        }
    }
    return lines;
}

void toImage(Floppy& floppy, const Run& r, const FuzzScratch& scratch) {
    FloppyToImageOptions o{r.g, scratch.at(r.msa ? "f.msa" : "f.st"), r.msa, r.compress, r.retries, scratch.at("bad.log"),
                           false, r.perSector};
    std::vector<std::string> told;
    ImagingEvents e;
    e.badSector = [&](const std::string& line) { told.push_back(line); };
    const FloppyToImageResult res = readFloppyToImage(floppy, o, e);
    const bool refused = r.g.spt < 1 || r.g.spt > 22;
    require((res.end == ImagingEnd::Refused) == refused);
    const int total = r.g.spt * r.g.cyls * r.g.sides;
    require(res.badSectors == told && res.saved >= 0 && res.saved <= total);
    if (res.end != ImagingEnd::Done) return;
    require(res.saved == total);
    if (!r.msa) require(readWholeFile(o.imagePath)->size() == std::size_t(total) * 512);
    // The log: its heading, then each bad sector's line with its logical number.
    std::vector<std::string> want = {"Bad sectors:", ""};
    want.insert(want.end(), told.begin(), told.end());
    want.push_back("");
    const std::vector<std::string> got = logLines(o.logPath);
    require(got.size() == want.size());
    for (std::size_t i = 2; i + 1 < got.size(); ++i) require(got[i].rfind(want[i] + " Ls: ", 0) == 0);
}

void toStt(Floppy& floppy, const Run& r, const FuzzScratch& scratch) {
    const std::string path = scratch.at("f.stt");
    const FloppyToSttResult res = readFloppyToStt(floppy, r.g.cyls, r.g.sides, path, {}, r.perSector);
    const auto file = readWholeFile(path);
    require(file.has_value() == res.written);
    if (!file) return;
    const SttReader rd{*file, *file};
    require(rd.cylinders() * rd.sides() == res.tracksSaved && res.tracksSaved <= r.g.cyls * r.g.sides);
    for (int s = 0; s < rd.sides(); ++s)
        for (int c = 0; c < rd.cylinders(); ++c) {
            const auto rec = rd.record(c, s);
            for (int k = 0; k < SttReader::sectorCount(rec); ++k) {
                const auto sector = SttReader::sector(rec, k);
                require(sector && sector->data.size() == 512);
            }
        }
}

void scan(Floppy& floppy, const Run& r) {
    int lines = 0;
    ScanEvents e{[] { return false; }, [&](const std::string&) { ++lines; }};
    const ScanOutcome out = scanTracks(floppy, r.g.cyls, r.g.sides, e);
    require(out.lines == lines && lines <= r.g.cyls * r.g.sides);
    if (out.end == ScanEnd::Done) require(lines == r.g.cyls * r.g.sides);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzScratch scratch("hostile_floppy");
    if (size < 4) return 0;
    const Run r = runOf(data);
    scratch.fresh();
    HostilePort port(data + 4, size - 4);
    Floppy floppy(port);
    identify(floppy);
    toImage(floppy, r, scratch);
    toStt(floppy, r, scratch);
    scan(floppy, r);
    return 0;
}
