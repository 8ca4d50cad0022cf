/*
 * Emulates the floppy driver and its disk in memory: load reads an image file or starts a blank
 * disk, and open hands out a device whose ioctl goes through call and dispatch to a command
 * handler working on disk_. A simulated clock moves only forward, by call latency, head steps and
 * rotation, and feeds the counters and the trace. Faults can hide sectors, fail reads by CRC, or
 * report no disk or write protection. Writes and formats mark the disk changed, and closing the
 * drive device saves it to its file.
 */
#include "virtualdrive/virtual_drive.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "util/file.h"

namespace df {

namespace {

// Win32 error numbers the driver would leave.
constexpr std::uint32_t kErrInvalidFunction = 1;
constexpr std::uint32_t kErrFileNotFound = 2;
constexpr std::uint32_t kErrSharing = 32;
constexpr std::uint32_t kErrInvalidParameter = 87;

constexpr std::uint8_t kMaxSizeCode = 6;  // 8192 bytes

// 128 shifted by the size code: 2 gives 512 bytes, 6 gives 8192.
std::size_t sectorBytes(unsigned sizeCode) { return std::size_t{128} << sizeCode; }

// One open handle on the drive or the control device; destroying it frees the drive's slot for
// that device, and closing the drive may save the disk.
class VirtualDevice : public FloppyDevice {
public:
    VirtualDevice(VirtualDrive& d, bool control) : d_(d), control_(control) {}
    ~VirtualDevice() override { d_.deviceClosed(control_); }
    bool ioctl(std::uint32_t code, const void* in, std::size_t inLen, void* out,
               std::size_t outLen) override {
        return d_.call(control_, code, in, inLen, out, outLen);
    }

private:
    VirtualDrive& d_;
    bool control_;
};

}  // namespace

VirtualDrive::VirtualDrive() = default;

VirtualDrive::~VirtualDrive() = default;

// A new disk starts unchanged, with every flaky sector's failures counted afresh and every track's
// squeeze note due again.
void VirtualDrive::setDisk(VirtualDisk disk) {
    disk_ = std::move(disk);
    changed_ = false;
    flakyReadsSeen_.clear();
    squeezeNoted_.clear();
}

void VirtualDrive::setTiming(const VirtualTiming& t) {
    timing_ = t;
    squeezeNoted_.clear();
}

// No path: save() then refuses, and closing the drive writes no file.
void VirtualDrive::loadStandard(int cyls, int sides, int spt, const std::vector<std::uint8_t>& raw) {
    setDisk(standardDisk(cyls, sides, spt, raw));
    path_.clear();
}

// ---- files ------------------------------------------------------------------

bool VirtualDrive::load(const std::string& path) {
    loadError_.clear();
    const ImageFormat* mapFormat = nullptr;
    // Only a path that names nothing is a blank disk: an existing file that
    // holds no disk (an empty one too) is refused rather than taken as blank.
    const std::optional<std::string> existing = existingName(path);
    // path_ is still set below, so the first save after a change creates the file there.
    if (!existing) {
        setDisk(blankDisk(kBlankDiskCylinders, 2));
    } else if (std::error_code ec; std::filesystem::is_directory(*existing, ec)) {
        loadError_ = "It is a folder, not an image file";
        return false;
    } else {
        const std::optional<std::vector<std::uint8_t>> bytes = readWholeFile(*existing);
        if (!bytes) {
            loadError_ = "The file cannot be read";
            return false;
        }
        if (bytes->empty()) {
            loadError_ = "The file is empty";
            return false;
        }
        // The disk stays as it was when the file turns out damaged.
        const ImageFormat* format = recogniseImage(*bytes, path).format;
        // read reports its reason in loadError_; on failure the disk, the path and the map format
        // all stay as they were.
        auto disk = format->read(*bytes, loadError_);
        if (!disk) return false;
        setDisk(std::move(*disk));
        // A sector map (EDSK, IMD, ...) is saved in its own format whatever its name.
        if (format->sectorMap) mapFormat = format;
    }
    path_ = path;
    mapFormat_ = mapFormat;
    return true;
}

std::optional<std::vector<std::uint8_t>> VirtualDrive::fileImage(const std::string& path) const {
    // Saving to the map image's own path uses its format's writer, or gives nothing when that
    // format has none; any other path goes to writeImage.
    if (mapFormat_ && path == path_) return mapFormat_->write ? mapFormat_->write(disk_) : std::nullopt;
    return writeImage(disk_, path);
}

bool VirtualDrive::save() const {
    if (path_.empty()) return false;
    const auto bytes = fileImage(path_);
    return bytes && writeFileAtomic(path_, *bytes);
}

// ---- faults -----------------------------------------------------------------

bool VirtualDrive::parseFaults(const std::string& text, std::string* error) {
    return setFaults(parseVirtualFaults(text, error));
}

bool VirtualDrive::loadFaults(const std::string& path, std::string* error) {
    return setFaults(readVirtualFaults(path, error));
}

bool VirtualDrive::setFaults(std::optional<VirtualFaults> faults) {
    // Faults that did not parse leave the faults already set.
    if (!faults) return false;
    faults_ = std::move(*faults);
    flakyReadsSeen_.clear();
    return true;
}

// A fixed CRC fault fails every read. A flaky one with count N fails the first N reads of that
// cylinder, head and sector, then lets them pass: with 2, reads one and two fail and the third
// succeeds.
bool VirtualDrive::crcFault(int phead, int r) {
    if (faults_.hasCrc(headCyl_, phead, r)) return true;
    const auto key = std::make_tuple(headCyl_, phead, r);
    const auto f = faults_.flaky.find(key);
    if (f == faults_.flaky.end()) return false;
    int& seen = flakyReadsSeen_[key];
    if (seen >= f->second) return false;
    ++seen;
    return true;
}

// ---- devices and calls ------------------------------------------------------

std::unique_ptr<FloppyDevice> VirtualDrive::open(const std::string& name) {
    // Only the drive and control device names open, and only while the driver is present; each can
    // be open once, a second open failing with the sharing error.
    const bool control = name == kControlDevice;
    if ((!control && name != kDriveA) || !driverPresent()) {
        lastError_ = kErrFileNotFound;
        return nullptr;
    }
    bool& isOpen = control ? controlOpen_ : driveOpen_;
    if (isOpen) {
        lastError_ = kErrSharing;
        return nullptr;
    }
    isOpen = true;
    ++counters_.opens;
    return std::make_unique<VirtualDevice>(*this, control);
}

void VirtualDrive::deviceClosed(bool control) {
    ++counters_.closes;
    if (control) {
        controlOpen_ = false;
        return;
    }
    driveOpen_ = false;
    // After a failed save changed_ stays set, so the next close of the drive tries again.
    if (changed_ && !path_.empty() && save()) changed_ = false;
}

bool VirtualDrive::call(bool control, std::uint32_t code, const void* in, std::size_t inLen,
                        void* out, std::size_t outLen) {
    ++counters_.commands;
    // The latency passes before start, so the traced duration is only the command's own time. A
    // null buffer gets length 0, so the handlers' length checks refuse it.
    passTo(now_ + timing_.latencyUs);
    const std::int64_t start = now_;
    const auto* inBytes = static_cast<const std::uint8_t*>(in);
    if (!inBytes) inLen = 0;
    const bool ok = dispatch(control, code, inBytes, inLen, static_cast<std::uint8_t*>(out),
                             out ? outLen : 0);
    trace_.addCall(virtualTraceLine(code, {inBytes, inLen}, ok, lastError_), start, now_ - start);
    return ok;
}

// ---- the clock ----------------------------------------------------------------

void VirtualDrive::passTo(std::int64_t t) {
    if (t <= now_) return;
    const std::int64_t rev = revolutionUs(timing_);
    // Revolutions count the index boundaries crossed: with a 200000 us revolution, going from
    // 150000 to 450000 adds 2 - 0 = 2.
    counters_.revolutions += t / rev - now_ / rev;
    counters_.timeUs += t - now_;
    now_ = t;
}

bool VirtualDrive::notFound() {
    // Time first runs on to the index pulse that indexPulseAfter gives for 2, the time the search
    // takes, before the failure.
    passTo(indexPulseAfter(now_, 2, revolutionUs(timing_)));
    return fail(fderr::SectorNotFound);
}

TrackLayout VirtualDrive::layoutOf(int cyl, int head) {
    TrackLayout layout = layOutTrack(disk_.tracks[cyl][head], timing_);
    // Each track's squeeze note goes into the trace once, until setDisk, setTiming or a format of
    // that track makes it due again.
    if (!layout.squeeze.empty() && squeezeNoted_.insert({cyl, head}).second)
        trace_.addNote("track " + std::to_string(cyl) + "/" + std::to_string(head) + ": " + layout.squeeze);
    return layout;
}

// ---- the commands -------------------------------------------------------------

bool VirtualDrive::dispatch(bool control, std::uint32_t code, const std::uint8_t* in,
                            std::size_t inLen, std::uint8_t* out, std::size_t outLen) {
    if (code == ioctl::GetVersion) {
        // The version is answered on either device, as four little-endian bytes; the control
        // device takes no other command.
        if (outLen < 4) return fail(kErrInvalidParameter);
        for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(version_ >> (8 * i));
        return true;
    }
    if (control) return fail(kErrInvalidFunction);
    switch (code) {
    case ioctl::SetDataRate:
        // Reads, writes and scans find a track only when its rate equals the one set here.
        if (inLen < 1 || in[0] > 3) return fail(kErrInvalidParameter);
        rate_ = in[0];
        ++counters_.rateChanges;
        return true;
    case ioctl::Seek:
        ++counters_.seekCommands;
        return seek(in, inLen);
    case ioctl::ReadData:
        ++counters_.reads;
        return readData(in, inLen, out, outLen);
    case ioctl::WriteData:
        ++counters_.writes;
        return writeData(in, inLen, out, outLen);
    case ioctl::FormatTrack:
        ++counters_.formats;
        return formatTrack(in, inLen);
    case ioctl::ScanTrack:
        ++counters_.scans;
        return scanTrack(in, inLen, out, outLen);
    default: return fail(kErrInvalidFunction);
    }
}

// in[0] is the cylinder; in[1] must be 0 or 1 but moves nothing. From 3 to 10 with stepUs 3000 and
// settleUs 15000 takes 7 * 3000 + 15000 = 36000; staying on the cylinder costs nothing and counts
// no seek.
bool VirtualDrive::seek(const std::uint8_t* in, std::size_t inLen) {
    if (inLen < 2 || in[1] > 1) return fail(kErrInvalidParameter);
    if (in[0] != headCyl_) {
        ++counters_.seeks;
        passTo(now_ + std::abs(in[0] - headCyl_) * timing_.stepUs + timing_.settleUs);
    }
    headCyl_ = in[0];
    return true;
}

int VirtualDrive::findSector(const VirtualTrack& t, int phead, const IdHeader& id) const {
    // A hidden sector is matched by its number alone; otherwise the first sector whose whole ID
    // matches is taken, so of two equal IDs the earlier wins.
    if (faults_.hides(headCyl_, phead, id.sector)) return -1;
    for (std::size_t i = 0; i < t.sectors.size(); ++i)
        if (t.sectors[i].id == id) return static_cast<int>(i);
    return -1;
}

VirtualTrack* VirtualDrive::transferTrack(const std::uint8_t* in, std::size_t inLen, std::size_t bufLen,
                                          bool write, ReadWriteParams& rw) {
    auto failed = [&](std::uint32_t err) -> VirtualTrack* {
        fail(err);
        return nullptr;
    };
    if (inLen < ReadWriteParams::kSize) return failed(kErrInvalidParameter);
    rw = ReadWriteParams::from(in);
    // eot is one past the last sector, so at least one is asked for, and the buffer must hold them
    // all: sector 1 with eot 10 and size code 2 needs 9 * 512 = 4608 bytes.
    if (rw.phead > 1 || rw.size > kMaxSizeCode || rw.eot <= rw.sector) return failed(kErrInvalidParameter);
    if (bufLen < (rw.eot - rw.sector) * sectorBytes(rw.size)) return failed(kErrInvalidParameter);
    if (faults_.noDisk) return failed(fderr::NoDisk);
    if (write && faults_.protect) return failed(fderr::WriteProtect);
    // From here the controller searches the track, and finds nothing where it cannot read it.
    if (!(rw.flags & kFlagsMfm) || headCyl_ >= kMaxCylinders || disk_.tracks[headCyl_][rw.phead].rate != rate_) {
        notFound();
        return nullptr;
    }
    return &disk_.tracks[headCyl_][rw.phead];
}

template <class Each>
bool VirtualDrive::passSectors(VirtualTrack& t, const ReadWriteParams& rw, bool read, Each each) {
    // Sectors go in order from sector to eot - 1, time running on to nextPass for each ID and over
    // its length; the first missing or failing sector ends the pass after earlier ones were handed
    // to each.
    const TrackLayout layout = layoutOf(headCyl_, rw.phead);
    const std::int64_t rev = revolutionUs(timing_);
    for (int r = rw.sector; r < rw.eot; ++r) {
        const int i = findSector(t, rw.phead, {rw.cyl, rw.head, static_cast<std::uint8_t>(r), rw.size});
        if (i < 0) return notFound();
        const SectorPlace& place = layout.sectors[static_cast<std::size_t>(i)];
        passTo(nextPass(now_, place.idUs, rev) + place.lengthUs);
        // A fault from the faults file, or data the loaded image recorded with a CRC error.
        VirtualSector& s = t.sectors[static_cast<std::size_t>(i)];
        if (read && (crcFault(rw.phead, r) || s.dataError)) return fail(fderr::Crc);
        each(r, s);
    }
    return true;
}

bool VirtualDrive::readData(const std::uint8_t* in, std::size_t inLen, std::uint8_t* out,
                            std::size_t outLen) {
    ReadWriteParams rw;
    VirtualTrack* t = transferTrack(in, inLen, outLen, false, rw);
    if (!t) return false;
    // Find every sector first: a read that fails transfers nothing.
    std::vector<const VirtualSector*> found;
    if (!passSectors(*t, rw, true, [&](int, const VirtualSector& s) { found.push_back(&s); })) return false;
    const std::size_t each = sectorBytes(rw.size);
    for (std::size_t k = 0; k < found.size(); ++k) {
        const std::vector<std::uint8_t>& d = found[k]->data;
        std::uint8_t* dst = out + k * each;
        // Data shorter than the sector size is padded with zeros, longer data cut to it.
        const std::size_t n = std::min(each, d.size());
        std::copy_n(d.begin(), n, dst);
        std::fill(dst + n, dst + each, 0);
    }
    return true;
}

// The bytes to write arrive in the buffer dispatch passes as out. Each sector is written as the
// pass reaches it, so a pass that stops at a missing sector leaves the sectors before it written
// and the disk changed.
bool VirtualDrive::writeData(const std::uint8_t* in, std::size_t inLen, const std::uint8_t* data,
                             std::size_t dataLen) {
    ReadWriteParams rw;
    VirtualTrack* t = transferTrack(in, inLen, dataLen, true, rw);
    if (!t) return false;
    const std::size_t each = sectorBytes(rw.size);
    return passSectors(*t, rw, false, [&](int r, VirtualSector& s) {
        const std::uint8_t* src = data + (r - rw.sector) * each;
        s.data.assign(src, src + each);
        s.deleted = s.dataError = false;
        changed_ = true;
    });
}

bool VirtualDrive::formatTrack(const std::uint8_t* in, std::size_t inLen) {
    FormatParams fp;
    if (!in || !FormatParams::parse(in, inLen, fp)) return fail(kErrInvalidParameter);
    if (fp.phead > 1 || fp.size > kMaxSizeCode || !(fp.flags & kFlagsMfm))
        return fail(kErrInvalidParameter);
    if (faults_.noDisk) return fail(fderr::NoDisk);
    if (faults_.protect) return fail(fderr::WriteProtect);
    if (headCyl_ >= kMaxCylinders) return fail(fderr::SectorNotFound);
    // From one index pulse to the next.
    const std::int64_t rev = revolutionUs(timing_);
    passTo(nextPass(now_, 0, rev) + rev);
    VirtualTrack& t = disk_.tracks[headCyl_][fp.phead];
    // The new sectors take the headers' IDs in their order and fp.fill as data; what the track
    // held before is lost.
    t.sectors.clear();
    for (const IdHeader& id : fp.headers)
        t.sectors.push_back({id, std::vector<std::uint8_t>(sectorBytes(fp.size), fp.fill)});
    t.rate = rate_;
    t.gap3 = fp.gap;
    // The old note is dropped and the new layout computed at once, so a squeeze in it is noted
    // now.
    squeezeNoted_.erase({headCyl_, fp.phead});
    layoutOf(headCyl_, fp.phead);
    // Formatting past the last cylinder grows the disk, and formatting head 1 makes it two-sided.
    disk_.cyls = std::max(disk_.cyls, headCyl_ + 1);
    if (fp.phead == 1) disk_.sides = 2;
    changed_ = true;
    return true;
}

bool VirtualDrive::scanTrack(const std::uint8_t* in, std::size_t inLen, std::uint8_t* out,
                             std::size_t outLen) {
    if (inLen < 2 || in[1] > 1 || outLen < ScanResult::kSize) return fail(kErrInvalidParameter);
    if (faults_.noDisk) return fail(fderr::NoDisk);
    // One revolution of IDs, from the index.
    const std::int64_t rev = revolutionUs(timing_);
    passTo(nextPass(now_, 0, rev) + rev);
    ScanResult res;
    const int phead = in[1];
    // A track without MFM, out of range or at another rate gives an empty list yet still succeeds
    // after the revolution; hidden sectors are left out and at most kMaxHeaders are listed.
    if ((in[0] & kFlagsMfm) && headCyl_ < kMaxCylinders) {
        const VirtualTrack& t = disk_.tracks[headCyl_][phead];
        if (t.rate == rate_) {
            for (const VirtualSector& s : t.sectors) {
                if (res.headers.size() == ScanResult::kMaxHeaders) break;
                if (!faults_.hides(headCyl_, phead, s.id.sector)) res.headers.push_back(s.id);
            }
        }
    }
    const auto b = res.bytes();
    std::copy(b.begin(), b.end(), out);
    return true;
}

}  // namespace df
