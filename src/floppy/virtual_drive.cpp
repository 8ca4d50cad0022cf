/*
 * Simulates a floppy controller and its disk in memory, exposed as a port whose devices forward
 * driver calls to the drive. Each call is counted, logged as one trace line and dispatched to
 * read, write, format or scan handlers. These act on the track under headCyl_ at the current data
 * rate, applying faults from a parsed list. The disk is loaded from an STT, MSA or raw sector file
 * chosen by extension, and closing the drive device writes it back when a write or format changed
 * it. A command-line helper builds a drive from its options in the order image, faults, trace.
 */
#include "floppy/virtual_drive.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "formats/msa.h"
#include "util/bytes.h"
#include "util/file.h"

namespace df {

namespace {

// Win32 error numbers the driver would leave.
constexpr std::uint32_t kErrInvalidFunction = 1;
constexpr std::uint32_t kErrFileNotFound = 2;
constexpr std::uint32_t kErrSharing = 32;
constexpr std::uint32_t kErrInvalidParameter = 87;

constexpr std::size_t kSectorSize = kSectorBytes;
constexpr std::uint8_t kMaxSizeCode = 6;  // 8192 bytes
constexpr int kMaxStandardSpt = kTransferSectors;

// Maps an ID size code to a byte count: code 2 gives 128 << 2 = 512, code 6 gives 8192.
std::size_t sectorBytes(unsigned sizeCode) { return std::size_t{128} << sizeCode; }

// Standard tracks of up to 11 sectors are double density, longer ones high density.
std::uint8_t rateForCount(std::size_t n) { return n <= 11 ? kRate250 : kRate500; }

// Returns the lowercased suffix from the last dot, dot included, so "DISK.MSA" gives ".msa". A dot
// before the last slash or backslash, as in "a.b/disk", gives "" because it belongs to a folder
// name.
std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Two lowercase hex digits of the low byte, so 0xA7 gives "a7"; used to list input bytes in trace
// lines.
std::string hexByte(unsigned b) {
    static const char digits[] = "0123456789abcdef";
    return {digits[(b >> 4) & 15], digits[b & 15]};
}

// A handle returned by open for either the drive or the control device; it holds a reference, so
// the drive must outlive every handle it returned.
class VirtualDevice : public FloppyDevice {
public:
    VirtualDevice(VirtualDrive& d, bool control) : d_(d), control_(control) {}
    // Telling the drive on destruction is what frees the device for the next open and, for the
    // drive device, may write the image back.
    ~VirtualDevice() override { d_.deviceClosed(control_); }
    bool ioctl(std::uint32_t code, const void* in, std::size_t inLen, void* out,
               std::size_t outLen) override {
        // Every ioctl is routed through call so it is counted and traced, tagged with which device
        // issued it.
        return d_.call(control_, code, in, inLen, out, outLen);
    }

private:
    VirtualDrive& d_;
    bool control_;
};

}  // namespace

// A new drive starts with the blank disk, the same state load gives for a missing or empty file.
VirtualDrive::VirtualDrive() { clearDisk(kBlankCylinders, 2); }

VirtualDrive::~VirtualDrive() = default;

// Resets all kMaxCylinders by 2 tracks to empty, unformatted ones whatever cyls is; cyls and sides
// only record the disk's extent. Flaky-read counts restart, so a flaky sector fails its full
// number of times again on the new disk.
void VirtualDrive::clearDisk(int cyls, int sides) {
    tracks_.assign(kMaxCylinders, std::vector<VirtualTrack>(2));
    cyls_ = cyls;
    sides_ = sides;
    changed_ = false;
    flakyReadsSeen_.clear();
}

// Bounds are checked by at, so a cylinder at or past kMaxCylinders or a head above 1 throws
// std::out_of_range.
VirtualTrack& VirtualDrive::track(int cyl, int head) {
    return tracks_.at(static_cast<std::size_t>(cyl)).at(static_cast<std::size_t>(head));
}

const VirtualTrack& VirtualDrive::track(int cyl, int head) const {
    return tracks_.at(static_cast<std::size_t>(cyl)).at(static_cast<std::size_t>(head));
}

// Out-of-range arguments are clamped, not rejected: 90 cylinders becomes kMaxCylinders and 0 sides
// becomes 1. The disk path is cleared, so closing the drive device will not save this content
// anywhere.
void VirtualDrive::loadStandard(int cyls, int sides, int spt, const std::vector<std::uint8_t>& raw) {
    cyls = std::clamp(cyls, 0, kMaxCylinders);
    sides = std::clamp(sides, 1, 2);
    spt = std::clamp(spt, 0, 255);
    clearDisk(cyls, sides);
    path_.clear();
    std::size_t at = 0;
    for (int c = 0; c < cyls; ++c) {
        for (int h = 0; h < sides; ++h) {
            // Each sector gets ID (c, h, r, 2), size code 2 being 512 bytes, and the track's rate
            // follows from the count: 9 sectors give kRate250, 18 give kRate500.
            VirtualTrack& t = tracks_[c][h];
            t.rate = rateForCount(static_cast<std::size_t>(spt));
            for (int r = 1; r <= spt; ++r) {
                VirtualSector s;
                s.id = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                        static_cast<std::uint8_t>(r), 2};
                // Sectors are zeroed before copying, so a short raw buffer leaves the tail of its
                // last sector and every later sector zero; at keeps advancing past the end so no
                // later sector reads from the buffer.
                s.data.assign(kSectorSize, 0);
                if (at < raw.size())
                    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(at),
                                std::min(kSectorSize, raw.size() - at), s.data.begin());
                at += kSectorSize;
                t.sectors.push_back(std::move(s));
            }
        }
    }
}

// Builds cyls*sides*spt sectors of 512 bytes in track order. Sector r of a track is the first
// sector whose ID number is r, whatever its ID cylinder, head or size; its data is truncated or
// zero-padded to 512. A track holding only sectors 1 and 3 yields sector 2 as 512 zero bytes;
// tracks outside the table are all zeros.
std::vector<std::uint8_t> VirtualDrive::standardImage(int cyls, int sides, int spt) const {
    std::vector<std::uint8_t> out;
    // Any non-positive dimension yields an empty image.
    if (cyls <= 0 || sides <= 0 || spt <= 0) return out;
    out.reserve(static_cast<std::size_t>(cyls) * sides * spt * kSectorSize);
    for (int c = 0; c < cyls; ++c) {
        for (int h = 0; h < sides; ++h) {
            const VirtualTrack* t = (c < kMaxCylinders && h < 2) ? &tracks_[c][h] : nullptr;
            for (int r = 1; r <= spt; ++r) {
                const std::size_t at = out.size();
                out.resize(at + kSectorSize, 0);
                if (!t) continue;
                for (const VirtualSector& s : t->sectors) {
                    if (s.id.sector != r) continue;
                    std::copy_n(s.data.begin(), std::min(kSectorSize, s.data.size()),
                                out.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                }
            }
        }
    }
    return out;
}

// ---- devices and calls --------------------------------------------------

std::unique_ptr<FloppyDevice> VirtualDrive::open(const std::string& name) {
    // Only the drive A name and the control device name exist; any other name, or a drive whose
    // version is 0, fails as file not found.
    const bool control = name == kControlDevice;
    if ((!control && name != kDriveA) || !driverPresent()) {
        lastError_ = kErrFileNotFound;
        return nullptr;
    }
    // Each device may be open once at a time; a second open of the same one fails with the sharing
    // error until the first handle is destroyed.
    bool& isOpen = control ? controlOpen_ : driveOpen_;
    if (isOpen) {
        lastError_ = kErrSharing;
        return nullptr;
    }
    isOpen = true;
    ++counters_.opens;
    return std::make_unique<VirtualDevice>(*this, control);
}

// Closing the drive device saves the disk if a write or format changed it and it came from a file.
// changed_ stays set when the save fails, so the next close tries again.
void VirtualDrive::deviceClosed(bool control) {
    ++counters_.closes;
    if (control) {
        controlOpen_ = false;
        return;
    }
    driveOpen_ = false;
    if (changed_ && !path_.empty() && save()) changed_ = false;
}

// The trace line records the input even when the call fails. It holds the ioctl name, or the code
// as "0x%08x" when ioctlName gives nothing, then each input byte as two hex digits, then " ok" or
// " err " with lastError_.
bool VirtualDrive::call(bool control, std::uint32_t code, const void* in, std::size_t inLen,
                        void* out, std::size_t outLen) {
    ++counters_.commands;
    const auto* inBytes = static_cast<const std::uint8_t*>(in);
    // A null input pointer is treated as no input, and a null output pointer as zero output room,
    // so handlers only ever see lengths they can index.
    if (!inBytes) inLen = 0;
    std::string line = ioctlName(code);
    if (line.empty()) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(code));
        line = buf;
    }
    for (std::size_t i = 0; i < inLen; ++i) line += " " + hexByte(inBytes[i]);
    const bool ok = dispatch(control, code, inBytes, inLen, static_cast<std::uint8_t*>(out),
                             out ? outLen : 0);
    line += ok ? " ok" : " err " + std::to_string(lastError_);
    // The in-memory trace grows with every call; the file is flushed per line so each line reaches
    // it as soon as the call returns.
    trace_.push_back(line);
    if (traceFile_.is_open()) {
        traceFile_ << line << '\n';
        traceFile_.flush();
    }
    return ok;
}

// GET_VERSION is answered on either device; every other code is for the drive device only and
// fails as an invalid function on the control device.
bool VirtualDrive::dispatch(bool control, std::uint32_t code, const std::uint8_t* in,
                            std::size_t inLen, std::uint8_t* out, std::size_t outLen) {
    if (code == ioctl::GetVersion) {
        if (outLen < 4) return fail(kErrInvalidParameter);
        // The version goes out little-endian, so 0x01000000 is written as 00 00 00 01.
        for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(version_ >> (8 * i));
        return true;
    }
    if (control) return fail(kErrInvalidFunction);
    switch (code) {
    case ioctl::SetDataRate:
        // in[0] is the rate code 0..3; reads, writes and scans only see tracks formatted at the
        // same rate.
        if (inLen < 1 || in[0] > 3) return fail(kErrInvalidParameter);
        rate_ = in[0];
        ++counters_.rateChanges;
        return true;
    case ioctl::Seek: {
        ++counters_.seekCommands;
        // in[0] is the target cylinder and in[1] the head; seekCommands counts every command but
        // seeks only those that change the cylinder. Any cylinder up to 255 is accepted; past the
        // table, later reads fail as sector not found.
        if (inLen < 2 || in[1] > 1) return fail(kErrInvalidParameter);
        if (in[0] != headCyl_) ++counters_.seeks;
        headCyl_ = in[0];
        return true;
    }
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

// Missing faults are keyed by the physical cylinder under the head and the physical head, with the
// ID's sector number, not the ID's own cylinder and head.
bool VirtualDrive::hidden(int phead, int r) const {
    const auto key = std::make_tuple(headCyl_, phead, r);
    return std::find(faults_.missing.begin(), faults_.missing.end(), key) != faults_.missing.end();
}

// A sector matches only when all four ID bytes equal the request, so a read asking for size code 3
// does not find a sector whose ID has size code 2.
int VirtualDrive::findSector(const VirtualTrack& t, int phead, const IdHeader& id) const {
    if (hidden(phead, id.sector)) return -1;
    for (std::size_t i = 0; i < t.sectors.size(); ++i)
        if (t.sectors[i].id == id) return static_cast<int>(i);
    return -1;
}

// Sectors rw.sector up to but excluding rw.eot are read, so sector 1 and eot 10 with size code 2
// need 9 * 512 = 4608 bytes of output.
bool VirtualDrive::readData(const std::uint8_t* in, std::size_t inLen, std::uint8_t* out,
                            std::size_t outLen) {
    if (inLen < ReadWriteParams::kSize) return fail(kErrInvalidParameter);
    const ReadWriteParams rw = ReadWriteParams::from(in);
    // eot must exceed the first sector, so every accepted request covers at least one sector.
    if (rw.phead > 1 || rw.size > kMaxSizeCode || rw.eot <= rw.sector)
        return fail(kErrInvalidParameter);
    const std::size_t each = sectorBytes(rw.size);
    if (outLen < (rw.eot - rw.sector) * each) return fail(kErrInvalidParameter);
    // Parameter errors win over disk errors, which win over lookup errors; this order decides
    // which code a caller sees when several apply.
    if (faults_.noDisk) return fail(fderr::NoDisk);
    // A non-MFM request or a head beyond the table finds nothing; so does a track formatted at a
    // rate other than the current one.
    if (!(rw.flags & kFlagsMfm) || headCyl_ >= kMaxCylinders) return fail(fderr::SectorNotFound);
    const VirtualTrack& t = tracks_[headCyl_][rw.phead];
    if (t.rate != rate_) return fail(fderr::SectorNotFound);
    // Find every sector first: a read that fails transfers nothing.
    std::vector<const VirtualSector*> found;
    for (int r = rw.sector; r < rw.eot; ++r) {
        const int i = findSector(t, rw.phead, {rw.cyl, rw.head, static_cast<std::uint8_t>(r), rw.size});
        if (i < 0) return fail(fderr::SectorNotFound);
        // Faults use the physical position and the requested sector number; a CRC fault fails
        // every read, a flaky fault fails its first N reads and then succeeds. With flaky count 2,
        // reads one and two fail and the third returns data.
        const auto key = std::make_tuple(headCyl_, static_cast<int>(rw.phead), r);
        if (std::find(faults_.crc.begin(), faults_.crc.end(), key) != faults_.crc.end())
            return fail(fderr::Crc);
        if (auto f = faults_.flaky.find(key); f != faults_.flaky.end()) {
            int& seen = flakyReadsSeen_[key];
            if (seen < f->second) {
                ++seen;
                return fail(fderr::Crc);
            }
        }
        found.push_back(&t.sectors[i]);
    }
    // Data shorter than the requested size is zero-padded in the output; longer data is cut to the
    // requested size.
    for (std::size_t k = 0; k < found.size(); ++k) {
        const std::vector<std::uint8_t>& d = found[k]->data;
        std::uint8_t* dst = out + k * each;
        const std::size_t n = std::min(each, d.size());
        std::copy_n(d.begin(), n, dst);
        std::fill(dst + n, dst + each, 0);
    }
    return true;
}

// Same parameter rules as readData, with data holding (eot - sector) sectors of the requested size
// in order.
bool VirtualDrive::writeData(const std::uint8_t* in, std::size_t inLen, const std::uint8_t* data,
                             std::size_t dataLen) {
    if (inLen < ReadWriteParams::kSize) return fail(kErrInvalidParameter);
    const ReadWriteParams rw = ReadWriteParams::from(in);
    if (rw.phead > 1 || rw.size > kMaxSizeCode || rw.eot <= rw.sector)
        return fail(kErrInvalidParameter);
    const std::size_t each = sectorBytes(rw.size);
    if (dataLen < (rw.eot - rw.sector) * each) return fail(kErrInvalidParameter);
    if (faults_.noDisk) return fail(fderr::NoDisk);
    if (faults_.protect) return fail(fderr::WriteProtect);
    if (!(rw.flags & kFlagsMfm) || headCyl_ >= kMaxCylinders) return fail(fderr::SectorNotFound);
    VirtualTrack& t = tracks_[headCyl_][rw.phead];
    if (t.rate != rate_) return fail(fderr::SectorNotFound);
    // Unlike readData, sectors are written as they are found, so when sector 4 of 1..5 is missing,
    // sectors 1 to 3 are already replaced and the disk is marked changed. Each written sector's
    // data becomes exactly the requested size.
    for (int r = rw.sector; r < rw.eot; ++r) {
        const int i = findSector(t, rw.phead, {rw.cyl, rw.head, static_cast<std::uint8_t>(r), rw.size});
        if (i < 0) return fail(fderr::SectorNotFound);
        const std::uint8_t* src = data + (r - rw.sector) * each;
        t.sectors[i].data.assign(src, src + each);
        changed_ = true;
    }
    return true;
}

// Replaces the track under the head with the given ID headers in order, each holding
// sectorBytes(size) bytes of the fill value, and stamps it with the current rate. An empty header
// list leaves the track unformatted.
bool VirtualDrive::formatTrack(const std::uint8_t* in, std::size_t inLen) {
    FormatParams fp;
    if (!in || !FormatParams::parse(in, inLen, fp)) return fail(kErrInvalidParameter);
    if (fp.phead > 1 || fp.size > kMaxSizeCode || !(fp.flags & kFlagsMfm))
        return fail(kErrInvalidParameter);
    if (faults_.noDisk) return fail(fderr::NoDisk);
    if (faults_.protect) return fail(fderr::WriteProtect);
    if (headCyl_ >= kMaxCylinders) return fail(fderr::SectorNotFound);
    VirtualTrack& t = tracks_[headCyl_][fp.phead];
    t.sectors.clear();
    for (const IdHeader& id : fp.headers)
        t.sectors.push_back({id, std::vector<std::uint8_t>(sectorBytes(fp.size), fp.fill)});
    t.rate = rate_;
    // Formatting beyond the recorded extent grows it: a format at cylinder 83 makes cyls_ at least
    // 84, and any format on head 1 makes the disk two-sided.
    cyls_ = std::max(cyls_, headCyl_ + 1);
    if (fp.phead == 1) sides_ = 2;
    changed_ = true;
    return true;
}

// in[0] holds the flags and in[1] the head. A missing disk is the only disk-level failure: a
// non-MFM scan, a head cylinder beyond the table or a rate mismatch still succeeds with no
// headers.
bool VirtualDrive::scanTrack(const std::uint8_t* in, std::size_t inLen, std::uint8_t* out,
                             std::size_t outLen) {
    if (inLen < 2 || in[1] > 1 || outLen < ScanResult::kSize) return fail(kErrInvalidParameter);
    if (faults_.noDisk) return fail(fderr::NoDisk);
    ScanResult res;
    const int phead = in[1];
    if ((in[0] & kFlagsMfm) && headCyl_ < kMaxCylinders) {
        const VirtualTrack& t = tracks_[headCyl_][phead];
        if (t.rate == rate_) {
            for (const VirtualSector& s : t.sectors) {
                // Headers come back in track order, at most kMaxHeaders of them, with
                // missing-fault sectors left out.
                if (res.headers.size() == ScanResult::kMaxHeaders) break;
                if (!hidden(phead, s.id.sector)) res.headers.push_back(s.id);
            }
        }
    }
    const auto b = res.bytes();
    std::copy(b.begin(), b.end(), out);
    return true;
}

// ---- faults and trace ---------------------------------------------------

bool VirtualDrive::parseFaults(const std::string& text, std::string* error) {
    // Builds the new faults apart and assigns them only after every line parsed, so a bad line
    // leaves the current faults and flaky counts as they were.
    VirtualFaults f;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    auto bad = [&](const std::string& why) {
        if (error) *error = "faults line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        // Strips a trailing carriage return so files with CRLF line ends parse the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        // Blank lines and lines whose first word starts with # are skipped.
        if (w.empty() || w[0][0] == '#') continue;
        // Decimal numbers only, each within its range.
        std::vector<int> n;
        for (std::size_t i = 1; i < w.size(); ++i) {
            const std::string& s = w[i];
            // At most six digits keeps stoi within int range, its largest value being 999999;
            // signs are rejected, so no number is negative.
            if (s.empty() || s.size() > 6 ||
                !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return bad("not a decimal number: " + s);
            n.push_back(std::stoi(s));
        }
        const std::string& k = w[0];
        // protect and nodisk take no numbers, crc and missing take cylinder, head and sector, and
        // flaky adds the failure count; 99 marks an unknown word. "flaky 10 1 3 2" makes the first
        // two reads of cylinder 10, head 1, sector 3 fail.
        const std::size_t want = (k == "protect" || k == "nodisk") ? 0
                                 : (k == "crc" || k == "missing") ? 3
                                 : k == "flaky"                   ? 4
                                                                  : 99;
        if (want == 99) return bad("unknown fault: " + k);
        if (n.size() != want) return bad(k + " takes " + std::to_string(want) + " numbers");
        if (want >= 3 && (n[0] > 255 || n[1] > 1 || n[2] > 255))
            return bad("C 0..255, H 0..1 and R 0..255 expected");
        // Repeated crc or missing lines add duplicate entries; a repeated flaky line for the same
        // sector replaces the count.
        if (k == "protect") f.protect = true;
        else if (k == "nodisk") f.noDisk = true;
        else if (k == "crc") f.crc.emplace_back(n[0], n[1], n[2]);
        else if (k == "missing") f.missing.emplace_back(n[0], n[1], n[2]);
        else f.flaky[{n[0], n[1], n[2]}] = n[3];
    }
    faults_ = std::move(f);
    // Counts restart so every flaky sector fails its full number of reads again.
    flakyReadsSeen_.clear();
    return true;
}

// A file that cannot be read is reported here; otherwise error receives the parse message with its
// line number.
bool VirtualDrive::loadFaults(const std::string& path, std::string* error) {
    const auto bytes = readWholeFile(path);
    if (!bytes) {
        if (error) *error = "cannot read faults file " + path;
        return false;
    }
    return parseFaults(std::string(bytes->begin(), bytes->end()), error);
}

// Closes any current trace file first, so an empty path turns file tracing off; a new file is
// truncated rather than appended to. The in-memory trace is kept either way.
bool VirtualDrive::setTraceFile(const std::string& path) {
    if (traceFile_.is_open()) traceFile_.close();
    if (path.empty()) return true;
    traceFile_.open(path, std::ios::binary | std::ios::trunc);
    return traceFile_.is_open();
}

// ---- files --------------------------------------------------------------

std::optional<Geometry> rawImageGeometry(std::span<const std::uint8_t> file) {
    // Rounds up, so a partial last sector still counts: 1000 bytes give 2 sectors.
    const std::size_t sectors = (file.size() + kSectorSize - 1) / kSectorSize;
    // The boot sector's figures, when they describe a disk this drive can
    // hold and that holds the whole file.
    if (file.size() >= kSectorSize) {
        // Reads the little-endian boot sector words for sectors per track, sides and total
        // sectors. With 9, 2 and 1440, perCyl is 18 and cyls 80.
        const int spt = le16(file, 24), sides = le16(file, 26), total = le16(file, 19);
        if (spt >= 1 && spt <= kMaxStandardSpt && sides >= 1 && sides <= 2 && total > 0 &&
            total % (spt * sides) == 0) {
            const std::size_t perCyl = static_cast<std::size_t>(spt) * sides;
            // The cylinder count covers the boot sector's total or the file, whichever is larger,
            // so a file longer than the boot sector says is not cut.
            const std::size_t cyls =
                std::max<std::size_t>(total / perCyl, (sectors + perCyl - 1) / perCyl);
            if (cyls <= static_cast<std::size_t>(VirtualDrive::kMaxCylinders))
                return Geometry{spt, static_cast<int>(cyls), sides};
        }
    }
    // Else the file size: the first exact fit, by cylinder count 80 to the
    // drive's last, then 79 down to 1; two sides before one; 8 to 22 sectors.
    if (file.empty() || file.size() % kSectorSize != 0) return std::nullopt;
    // A 1600-sector file with no usable boot sector tries 80 cylinders and 2 sides first: 1600 /
    // 160 gives 10 sectors per track. Fewer than 8 or more than kMaxStandardSpt sectors per track
    // fails the fit.
    std::vector<int> cylOrder;
    for (int c = 80; c <= VirtualDrive::kMaxCylinders; ++c) cylOrder.push_back(c);
    for (int c = 79; c >= 1; --c) cylOrder.push_back(c);
    for (int c : cylOrder)
        for (int sides = 2; sides >= 1; --sides) {
            const std::size_t perSpt = static_cast<std::size_t>(c) * sides;
            if (sectors % perSpt) continue;
            const std::size_t spt = sectors / perSpt;
            if (spt >= 8 && spt <= kMaxStandardSpt) return Geometry{static_cast<int>(spt), c, sides};
        }
    return std::nullopt;
}

// A failed existence check counts as existing, so the read is attempted and its failure reported
// instead of a blank disk silently replacing the file.
bool VirtualDrive::load(const std::string& path) {
    loadError_.clear();
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec) || ec;
    std::vector<std::uint8_t> bytes;
    if (exists) {
        auto b = readWholeFile(path);
        if (!b) {
            loadError_ = "cannot read " + path;
            return false;
        }
        bytes = std::move(*b);
    }
    // Keep the disk as it was when the file turns out damaged.
    auto keepTracks = tracks_;
    // On failure tracks and extent are restored and path_ keeps the previous file, so the next
    // save still goes to it.
    const int keepCyls = cyls_, keepSides = sides_;
    bool ok = true;
    // A missing or empty file gives the blank disk of kBlankCylinders cylinders and 2 sides;
    // otherwise the extension picks the format and any unrecognized one is read as raw sectors.
    if (bytes.empty()) {
        clearDisk(kBlankCylinders, 2);
    } else {
        const std::string ext = lowerExtension(path);
        ok = ext == ".stt" ? loadStt(bytes) : ext == ".msa" ? loadMsa(bytes) : loadRaw(bytes);
    }
    if (!ok) {
        tracks_ = std::move(keepTracks);
        cyls_ = keepCyls;
        sides_ = keepSides;
        return false;
    }
    // The new path is where closing the drive device saves; the loaded disk starts unchanged and
    // flaky counts restart.
    path_ = path;
    changed_ = false;
    flakyReadsSeen_.clear();
    return true;
}

// Copies the whole file into standard layout; a partial last sector is zero-padded by
// loadStandard.
bool VirtualDrive::loadRaw(std::span<const std::uint8_t> file) {
    const auto g = rawImageGeometry(file);
    if (!g) {
        loadError_ = "raw image: no disk geometry fits " + std::to_string(file.size()) + " bytes";
        return false;
    }
    loadStandard(g->cyls, g->sides, g->spt, std::vector<std::uint8_t>(file.begin(), file.end()));
    return true;
}

bool VirtualDrive::loadMsa(std::span<const std::uint8_t> file) {
    // The header must be long enough and start with the expected big-endian word; the header's
    // side field is stored as sides minus one.
    if (file.size() < kMsaHeaderSize || be16(file, 0) != 0x0E0F) {
        loadError_ = "MSA image: not an MSA file";
        return false;
    }
    const int spt = be16(file, 2), sides = be16(file, 4) + 1, first = be16(file, 6),
              last = be16(file, 8);
    // Rejects too many sectors per track, more than two sides, a reversed cylinder range or a last
    // cylinder beyond the table.
    if (spt < 1 || spt > kMaxStandardSpt || sides > 2 || first > last || last >= kMaxCylinders) {
        loadError_ = "MSA image: damaged header";
        return false;
    }
    const std::size_t trackBytes = static_cast<std::size_t>(spt) * kSectorSize;
    // The buffer spans cylinders 0 to last so loadStandard can lay it out by index; tracks before
    // first stay zero here.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(last + 1) * sides * trackBytes, 0);
    std::size_t at = kMsaHeaderSize;
    for (int c = first; c <= last; ++c)
        for (int h = 0; h < sides; ++h) {
            // Each track record is a 2-byte big-endian length then that many bytes, checked
            // against the file end before decoding.
            if (at + 2 > file.size()) {
                loadError_ = "MSA image: damaged, ends before cylinder " + std::to_string(c);
                return false;
            }
            const unsigned len = be16(file, at);
            if (at + 2 + len > file.size()) {
                loadError_ = "MSA image: damaged track record at cylinder " + std::to_string(c);
                return false;
            }
            const auto track = msaDecodeTrack(file.subspan(at + 2, len), len, spt, trackBytes);
            std::copy(track.begin(), track.end(),
                      raw.begin() + static_cast<std::ptrdiff_t>((c * sides + h) * trackBytes));
            at += 2 + len;
        }
    // loadStandard also clears path_, which load sets again once this returns true.
    loadStandard(last + 1, sides, spt, raw);
    // Cylinders before the first stored one are not on the disk.
    for (int c = 0; c < first; ++c)
        for (int h = 0; h < 2; ++h) tracks_[c][h] = VirtualTrack{};
    return true;
}

// Parses into a local table and installs it only once every track and sector entry checked out, so
// a damaged file leaves the disk untouched.
bool VirtualDrive::loadStt(std::span<const std::uint8_t> file) {
    const int cyls = le16(file, 10), sides = le16(file, 12);
    if (file.size() < 14 || cyls > kMaxCylinders || sides < 1 || sides > 2) {
        loadError_ = "STT image: damaged header";
        return false;
    }
    std::vector<std::vector<VirtualTrack>> tracks(kMaxCylinders, std::vector<VirtualTrack>(2));
    // The track table is side-major: every cylinder of side 0, then every cylinder of side 1, each
    // entry 6 bytes from offset 14 holding a 24-bit record offset and a 16-bit record length.
    for (int s = 0; s < sides; ++s)
        for (int c = 0; c < cyls; ++c) {
            const std::size_t entry = 14 + 6 * static_cast<std::size_t>(s * cyls + c);
            const std::size_t off = le24(file, entry), len = le16(file, entry + 4);
            if (entry + 6 > file.size() || off + len > file.size() || len < 12) {
                loadError_ = "STT image: damaged track table at cylinder " + std::to_string(c) +
                             " side " + std::to_string(s);
                return false;
            }
            const auto rec = file.subspan(off, len);
            // Byte 10 of the track record is its sector count. The 12-byte header is followed by
            // 10-byte sector entries: four ID bytes first, then data offset and length at bytes 6
            // and 8, relative to the record.
            const std::size_t count = u8(rec, 10);
            VirtualTrack& t = tracks[c][s];
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t e = 12 + 10 * k;
                const std::size_t dOff = le16(rec, e + 6), dLen = le16(rec, e + 8);
                if (e + 10 > rec.size() || dOff + dLen > rec.size()) {
                    loadError_ = "STT image: damaged sector entry at cylinder " + std::to_string(c) +
                                 " side " + std::to_string(s);
                    return false;
                }
                VirtualSector sec;
                sec.id = {rec[e], rec[e + 1], rec[e + 2], rec[e + 3]};
                sec.data.assign(rec.begin() + static_cast<std::ptrdiff_t>(dOff),
                                rec.begin() + static_cast<std::ptrdiff_t>(dOff + dLen));
                t.sectors.push_back(std::move(sec));
            }
            // The rate follows the sector count as in loadStandard: up to 11 sectors, kRate250.
            t.rate = rateForCount(count);
        }
    // clearDisk sets the extent and resets state before the parsed tracks replace its empty ones.
    clearDisk(cyls, sides);
    tracks_ = std::move(tracks);
    return true;
}

// Finds the standard layout the content fills: cylinders up to the last one with any sector, two
// sides if any head 1 track has sectors. Sectors per track is the longest run numbered 1, 2, 3 ...
// on any track, so a track holding 1, 2, 3 and 5 counts 3. A disk with nothing formatted gives spt
// 0 and cyls 0.
Geometry VirtualDrive::contentGeometry() const {
    Geometry g{0, 0, 1};
    for (int c = 0; c < kMaxCylinders; ++c)
        for (int h = 0; h < 2; ++h) {
            const VirtualTrack& t = tracks_[c][h];
            if (t.sectors.empty()) continue;
            g.cyls = c + 1;
            if (h == 1) g.sides = 2;
            int run = 0;
            while (run < 255 && std::any_of(t.sectors.begin(), t.sectors.end(), [&](const VirtualSector& s) {
                       return s.id.sector == run + 1;
                   }))
                ++run;
            g.spt = std::max(g.spt, run);
        }
    return g;
}

// STT keeps every sector and ID as stored; raw and MSA keep only the standard layout from
// contentGeometry, so extra or odd sectors are dropped there. nullopt means the disk cannot be
// expressed in the chosen format.
std::optional<std::vector<std::uint8_t>> VirtualDrive::fileImage(const std::string& path) const {
    const std::string ext = lowerExtension(path);
    std::vector<std::uint8_t> out;
    if (ext == ".stt") {
        // At least one cylinder is written even on an unformatted disk; the table covers cyls_
        // cylinders and sides_ sides, so tracks outside that extent are not saved.
        const int cyls = std::max(cyls_, 1), sides = sides_;
        const std::size_t entries = static_cast<std::size_t>(cyls) * sides;
        std::vector<std::uint8_t> records;
        // The 14-byte header: the four tag bytes, three 16-bit words 1, 0 and 1, then cylinders
        // and sides, the layout loadStt reads back.
        out = {'S', 'T', 'E', 'M'};
        putLe16(out, 1);
        putLe16(out, 0);
        putLe16(out, 1);
        putLe16(out, static_cast<unsigned>(cyls));
        putLe16(out, static_cast<unsigned>(sides));
        // Records start right after the table; the offset accumulates each record's length.
        std::size_t offset = 14 + 6 * entries;
        for (int s = 0; s < sides; ++s)
            for (int c = 0; c < cyls; ++c) {
                const VirtualTrack& t = tracks_[c][s];
                std::size_t dataBytes = 0;
                for (const VirtualSector& sec : t.sectors) dataBytes += sec.data.size();
                const std::size_t len = 12 + 10 * t.sectors.size() + dataBytes;
                // The table holds 16-bit lengths, 24-bit offsets and a byte count.
                if (len > 0xFFFF || offset + len > 0xFFFFFF || t.sectors.size() > 255)
                    return std::nullopt;
                // A 24-bit offset, a zero byte and the 16-bit length make the 6-byte entry loadStt
                // reads.
                out.push_back(static_cast<std::uint8_t>(offset));
                out.push_back(static_cast<std::uint8_t>(offset >> 8));
                out.push_back(static_cast<std::uint8_t>(offset >> 16));
                out.push_back(0);
                putLe16(out, static_cast<unsigned>(len));
                // Record header: tag, 16-bit 1, 32-bit length and 16-bit count, 12 bytes in all,
                // so the count lands at byte 10 where loadStt reads it.
                records.insert(records.end(), {'T', 'R', 'C', 'K'});
                putLe16(records, 1);
                putLe32(records, static_cast<std::uint32_t>(len));
                putLe16(records, static_cast<unsigned>(t.sectors.size()));
                // Data follows the entries, so the first sector's data starts at 12 + 10 * count
                // within the record; each entry carries its 4 ID bytes, a zero word, then data
                // offset and length.
                std::size_t dOff = 12 + 10 * t.sectors.size();
                for (const VirtualSector& sec : t.sectors) {
                    records.insert(records.end(), {sec.id.cyl, sec.id.head, sec.id.sector, sec.id.size});
                    putLe16(records, 0);
                    putLe16(records, static_cast<unsigned>(dOff));
                    putLe16(records, static_cast<unsigned>(sec.data.size()));
                    dOff += sec.data.size();
                }
                for (const VirtualSector& sec : t.sectors)
                    records.insert(records.end(), sec.data.begin(), sec.data.end());
                offset += len;
            }
        out.insert(out.end(), records.begin(), records.end());
        return out;
    }
    const Geometry g = contentGeometry();
    if (g.spt == 0 || g.cyls == 0) return out;  // nothing formatted: an empty file
    // Raw and MSA layouts cannot hold more than kMaxStandardSpt sectors per track.
    if (g.spt > kMaxStandardSpt) return std::nullopt;
    const std::vector<std::uint8_t> raw = standardImage(g.cyls, g.sides, g.spt);
    // Any extension other than .msa is saved as raw sectors.
    if (ext != ".msa") return raw;
    const auto h = msaHeaderBytes(g);
    out.assign(h.begin(), h.end());
    const std::size_t trackBytes = static_cast<std::size_t>(g.spt) * kSectorSize;
    // Each MSA record encodes one track of spt * 512 bytes, in the same cylinder-then-side order
    // as the raw image.
    for (std::size_t at = 0; at < raw.size(); at += trackBytes) {
        const auto rec = msaEncodeTrack(std::span(raw).subspan(at, trackBytes), g.spt);
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}

// Writes the image through writeFileAtomic; no path or an image the format cannot hold gives false
// without touching any file.
bool VirtualDrive::save() const {
    if (path_.empty()) return false;
    const auto bytes = fileImage(path_);
    return bytes && writeFileAtomic(path_, *bytes);
}

// ---- command line -------------------------------------------------------

std::unique_ptr<VirtualDrive> makeVirtualDriveFromOptions(const std::vector<std::string>& args,
                                                          std::string& error) {
    // Both "--name value" and "--name=value" forms are accepted; a later occurrence overrides an
    // earlier one, arguments that match no option are ignored, and an empty value is an error.
    error.clear();
    std::optional<std::string> drive, faults, trace;
    const std::pair<const char*, std::optional<std::string>*> options[] = {
        {"--virtual-drive", &drive}, {"--virtual-faults", &faults}, {"--virtual-trace", &trace}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        for (const auto& [name, value] : options) {
            const std::string n = name;
            if (args[i] == n) {
                if (i + 1 >= args.size()) {
                    error = n + " needs a value";
                    return nullptr;
                }
                *value = args[++i];
            } else if (args[i].rfind(n + "=", 0) == 0) {
                *value = args[i].substr(n.size() + 1);
            } else {
                continue;
            }
            if ((*value)->empty()) {
                error = n + " needs a value";
                return nullptr;
            }
            break;
        }
    }
    // Without --virtual-drive the result is null with an empty error, meaning no virtual drive was
    // asked for, unless one of the other two options was given.
    if (!drive) {
        if (faults || trace) error = "--virtual-faults and --virtual-trace need --virtual-drive";
        return nullptr;
    }
    // The image loads before faults and trace are set up, and any failure discards the drive with
    // the reason in error.
    auto d = std::make_unique<VirtualDrive>();
    if (!d->load(*drive)) {
        error = d->loadError();
        return nullptr;
    }
    if (faults && !d->loadFaults(*faults, &error)) return nullptr;
    if (trace && !d->setTraceFile(*trace)) {
        error = "cannot write trace file " + *trace;
        return nullptr;
    }
    return d;
}

}  // namespace df
