// A simulated floppy controller and disk behind the FloppyPort: the test
// instrument of every floppy command, and a way to try them without a drive.
// The disk is a VirtualDisk (disk/virtual_disk.h), loaded from and saved to
// image files through the registry of image formats (images/image_formats.h); the faults it plays come from virtual_faults.h,
// the trace of its calls from virtual_trace.h, and the drive of the
// command-line options from virtual_options.h.
//
// The controller, as a real one behaves:
// - The head stays where the last seek put it (cylinder 0 at first), also
//   between opens; the data rate stays as last set.
// - READ_DATA / WRITE_DATA move sectors R .. eot-1 of the track under the
//   head `phead`, each found by matching C, H (the record's ID head), R and N
//   against the ID fields in track order (the first match wins). A read of a
//   cylinder the head is not on therefore finds nothing (27). A read fails as
//   a whole and then transfers nothing; a write moves sector after sector and
//   stops at the first failure, keeping the sectors written before it.
// - Reads, writes and scans at a rate other than the track's find nothing:
//   reads and writes fail with 27, a scan succeeds with 0 IDs. So does a
//   request without the MFM flag (FM is not simulated; an FM format fails 87).
// - SCAN_TRACK lists up to 32 IDs in track order. FORMAT_TRACK replaces the
//   track with the given IDs, each sector 128 << (the record's size code)
//   bytes of the fill byte, and gives the track the current rate.
// - GET_VERSION answers on both devices; the control device (kControlDevice)
//   answers nothing else (error 1). The drive device is kDriveA.
// - Errors (low byte of lastError): 19 write protected, 23 CRC, 27 sector not
//   found, 88 no disk; 87 for a malformed call: an input record too short, a
//   physical head above 1, a size code above 6, eot not above R, a data rate
//   above 3, or an output buffer too small for the data (nothing is copied
//   then, so a buffer is never overrun). 1 for an unknown control code.
//   Opening an unknown name fails with 2, opening a device that is already
//   open with 32 (the driver grants no sharing). Success leaves lastError.
// - Seeks succeed to any cylinder; data commands beyond kMaxCylinders - 1
//   fail with 27 (a scan there finds 0 IDs). A seek does not need a disk.
// - A write or format marks the disk changed; closing the drive device then
//   writes it back to its file (see save()).
//
// Its clock (virtual_timing.h has the disk's model and the track layout):
// - Every call (GET_VERSION and SET_DATA_RATE too) starts the host latency
//   after the previous one ended (the first one the latency after time 0).
//   Opening and closing the devices take no time.
// - SEEK: the step time per cylinder moved, then the head settle time; a
//   seek to the cylinder the head is on takes no time.
// - READ_DATA / WRITE_DATA wait for sector R's ID mark to come under the
//   head (a whole revolution when it has just gone by), move its data, then
//   do the same for R+1 .. eot-1 in turn, and end after the last data CRC.
//   A sector that is not found (missing, another rate, no MFM, a cylinder
//   beyond the drive) ends the call at the second index pulse after its
//   search began; a CRC fault ends it after that sector's data.
// - FORMAT_TRACK waits for the index and ends at the next one (one
//   revolution). SCAN_TRACK does the same: it reads one revolution of IDs.
// - A call refused before the disk turns (a malformed record, no disk,
//   write protected) takes no time beyond the latency.
// - A track whose sectors do not fit one revolution is squeezed (see
//   virtual_timing.h); the trace tells so once per track, when its layout is
//   first needed or when it is formatted.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "disk/floppy/fdraw.h"
#include "disk/floppy/floppy_port.h"
#include "disk/geometry.h"
#include "disk/virtual_disk.h"
#include "images/image_formats.h"
#include "virtualdrive/virtual_faults.h"
#include "virtualdrive/virtual_timing.h"
#include "virtualdrive/virtual_trace.h"

namespace df {

struct VirtualCounters {
    int opens = 0;     // successful opens of either device
    int closes = 0;    // closes of either device
    int commands = 0;  // every ioctl
    int seeks = 0;     // seek commands that moved the head to another cylinder
    int seekCommands = 0;
    int reads = 0;  // READ_DATA calls, failed ones included (likewise below)
    int writes = 0;
    int formats = 0;
    int scans = 0;
    int rateChanges = 0;  // successful SET_DATA_RATE calls
    std::int64_t timeUs = 0;       // simulated time passed, in µs
    std::int64_t revolutions = 0;  // index pulses passed
};

class VirtualDrive : public FloppyPort {
public:
    static constexpr int kMaxCylinders = df::kMaxCylinders;

    VirtualDrive();
    ~VirtualDrive() override;

    // The disk in drive A from PATH, in the format its content shows (see
    // readImage): an STT file keeps every ID and order, an MSA or raw file
    // (a sector dump) gives the standard layout. A PATH that names nothing (as Windows compares names)
    // is a blank, unformatted disk of 82 cylinders and 2 sides. False (disk
    // unchanged) when the file cannot be read, is empty or is damaged (a raw
    // image cut short included); loadError() then says why, as a phrase that
    // starts with a capital letter and has no full stop.
    bool load(const std::string& path);
    const std::string& loadError() const { return loadError_; }
    // A disk in standard layout: sectors 1..spt of 512 bytes in order, data
    // from `raw` (track after track, side 0 before side 1; zeros past its end).
    // The disk has no file: save() does nothing.
    void loadStandard(int cyls, int sides, int spt, const std::vector<std::uint8_t>& raw);
    // Writes the disk back to its file in the format of the extension, whole
    // or not at all (see writeImage). False when there is no file, the
    // disk does not fit the format or the file cannot be written.
    bool save() const;
    // The file bytes save() would write (nothing when they cannot be made).
    std::optional<std::vector<std::uint8_t>> fileImage(const std::string& path) const;
    const std::string& path() const { return path_; }

    // Text lines of a faults file (see virtual_faults.h); they replace the
    // current faults. False on a line it does not understand (faults
    // unchanged, `error` names it).
    bool loadFaults(const std::string& path, std::string* error = nullptr);
    bool parseFaults(const std::string& text, std::string* error = nullptr);
    VirtualFaults& faults() { return faults_; }
    // One line per driver call is written to this file from now on ("" for
    // none; the file is started afresh). trace() keeps every line in memory.
    bool setTraceFile(const std::string& path) { return trace_.setFile(path); }
    const std::vector<std::string>& trace() const { return trace_.lines(); }
    // The lines the trace file gets: each call's line with its times, and the notes.
    const std::vector<std::string>& timedTrace() const { return trace_.timedLines(); }

    // The clock's figures; the disk keeps turning where it is.
    void setTiming(const VirtualTiming& t);
    const VirtualTiming& timing() const { return timing_; }
    // Simulated µs since time 0 (resetCounters() leaves it).
    std::int64_t now() const { return now_; }

    // What GET_VERSION answers (0 behaves like a missing driver: no device opens).
    void setDriverVersion(std::uint32_t v) { version_ = v; }
    bool driverPresent() const { return version_ != 0; }

    int cylinders() const { return disk_.cyls; }
    int sides() const { return disk_.sides; }
    // Physical track; cyl 0..kMaxCylinders-1, head 0..1 (std::out_of_range beyond).
    VirtualTrack& track(int cyl, int head) { return disk_.track(cyl, head); }
    const VirtualTrack& track(int cyl, int head) const { return disk_.track(cyl, head); }
    // Standard-layout bytes of the disk (see df::standardImage).
    std::vector<std::uint8_t> standardImage(int cyls, int sides, int spt) const {
        return df::standardImage(disk_, cyls, sides, spt);
    }

    int headCylinder() const { return headCyl_; }
    std::uint8_t rate() const { return rate_; }
    const VirtualCounters& counters() const { return counters_; }
    void resetCounters() { counters_ = {}; }
    bool changed() const { return changed_; }

    // FloppyPort
    std::unique_ptr<FloppyDevice> open(const std::string& name) override;
    std::uint32_t lastError() override { return lastError_; }

    // Used by the open devices (which must not outlive the drive).
    bool call(bool control, std::uint32_t code, const void* in, std::size_t inLen, void* out,
              std::size_t outLen);
    void deviceClosed(bool control);

private:
    bool fail(std::uint32_t err) {
        lastError_ = err;
        return false;
    }
    bool dispatch(bool control, std::uint32_t code, const std::uint8_t* in, std::size_t inLen,
                  std::uint8_t* out, std::size_t outLen);
    // The track under the head for a READ_DATA (`write` false) or WRITE_DATA
    // record with a data buffer of `bufLen` bytes, or nothing when the call
    // fails before it moves a sector (lastError set).
    VirtualTrack* transferTrack(const std::uint8_t* in, std::size_t inLen, std::size_t bufLen, bool write,
                                ReadWriteParams& rw);
    bool readData(const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outLen);
    bool writeData(const std::uint8_t* in, std::size_t inLen, const std::uint8_t* data,
                   std::size_t dataLen);
    bool seek(const std::uint8_t* in, std::size_t inLen);
    bool formatTrack(const std::uint8_t* in, std::size_t inLen);
    bool scanTrack(const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outLen);
    // The sector of ID (c, h, r, n) on the track under the head, or -1.
    int findSector(const VirtualTrack& t, int phead, const IdHeader& id) const;
    // Whether the next read of that sector fails by a CRC fault (counting a flaky one's reads).
    bool crcFault(int phead, int r);
    // Moves sectors R .. eot-1 of `t` in turn, each found and timed; false
    // (lastError set) at the first one not found or, for a read, with a CRC
    // fault. `each(r, sector)` moves one.
    template <class Each>
    bool passSectors(VirtualTrack& t, const ReadWriteParams& rw, bool read, Each each);
    // The clock runs on to `t` (no earlier than now).
    void passTo(std::int64_t t);
    // A search that finds nothing: two index pulses, then error 27.
    bool notFound();
    // The layout of the track under the head, noting a squeeze in the trace once.
    TrackLayout layoutOf(int cyl, int head);
    // A new disk, unchanged.
    void setDisk(VirtualDisk disk);
    // New faults, when there are (false otherwise); flaky sectors count afresh.
    bool setFaults(std::optional<VirtualFaults> faults);

    VirtualDisk disk_;
    std::string path_;
    std::string loadError_;
    const ImageFormat* mapFormat_ = nullptr;  // the sector-map format the file was loaded in
    VirtualFaults faults_;
    std::map<std::tuple<int, int, int>, int> flakyReadsSeen_;
    VirtualTrace trace_;
    std::uint32_t version_ = 0x01000000;
    std::uint32_t lastError_ = 0;
    int headCyl_ = 0;
    std::uint8_t rate_ = kRate500;
    VirtualCounters counters_;
    VirtualTiming timing_;
    std::int64_t now_ = 0;
    std::set<std::pair<int, int>> squeezeNoted_;  // tracks whose squeeze the trace told
    bool changed_ = false;
    bool driveOpen_ = false;
    bool controlOpen_ = false;
};

}  // namespace df
