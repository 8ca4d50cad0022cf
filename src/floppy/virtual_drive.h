// A simulated floppy controller and disk behind the FloppyPort: the test
// instrument of every floppy command, and a way to try them without a drive.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "floppy/fdraw.h"
#include "platform/ports.h"

namespace df {

struct VirtualSector {
    IdHeader id;
    std::vector<std::uint8_t> data;  // 128 << id.size bytes (at most 8192)
};

struct VirtualTrack {
    std::vector<VirtualSector> sectors;  // in the order they pass the head
    std::uint8_t rate = kRate250;        // the data rate the track was formatted at
};

struct VirtualCounters {
    int opens = 0;
    int commands = 0;  // every ioctl
    int seeks = 0;     // seek commands that moved the head to another cylinder
    int seekCommands = 0;
    int reads = 0;
    int writes = 0;
    int formats = 0;
    int scans = 0;
    int rateChanges = 0;
};

// Faults: physical cylinder, physical head, ID sector number.
struct VirtualFaults {
    bool protect = false;  // writes and formats fail with 19
    bool noDisk = false;   // reads, writes, formats and scans fail with 88
    std::vector<std::tuple<int, int, int>> crc;      // reads fail with 23
    std::vector<std::tuple<int, int, int>> missing;  // no such ID: reads fail with 27
    std::map<std::tuple<int, int, int>, int> flaky;  // first N reads fail with 23
};

class VirtualDrive : public FloppyPort {
public:
    static constexpr int kMaxCylinders = 86;

    VirtualDrive();
    ~VirtualDrive() override;

    // The disk in drive A from PATH (.stt, .msa or raw; see the README).
    // A PATH that does not exist is a blank, unformatted disk of 82
    // cylinders and 2 sides. False when the file exists but cannot be read.
    bool load(const std::string& path);
    // A disk in standard layout: sectors 1..spt of 512 bytes in order, data
    // from `raw` (track after track, side 0 before side 1; zeros past its end).
    void loadStandard(int cyls, int sides, int spt, const std::vector<std::uint8_t>& raw);
    // Writes the disk back to PATH in the format of its extension.
    bool save() const;
    // Text lines of a faults file; false on a line it does not understand.
    bool loadFaults(const std::string& path);
    bool parseFaults(const std::string& text);
    VirtualFaults& faults() { return faults_; }
    // One line per driver call is appended to this file ("" for none).
    void setTraceFile(const std::string& path) { tracePath_ = path; }
    const std::vector<std::string>& trace() const { return trace_; }

    // What GET_VERSION answers (0 behaves like a missing driver).
    void setDriverVersion(std::uint32_t v) { version_ = v; }
    bool driverPresent() const { return version_ != 0; }

    int cylinders() const { return static_cast<int>(tracks_.size()); }
    int sides() const { return sides_; }
    VirtualTrack& track(int cyl, int head);
    const VirtualTrack& track(int cyl, int head) const;
    // Standard-layout bytes: sectors 1..spt of each track in numbered order
    // (zeros for sectors the track lacks).
    std::vector<std::uint8_t> standardImage(int cyls, int sides, int spt) const;

    int headCylinder() const { return headCyl_; }
    std::uint8_t rate() const { return rate_; }
    const VirtualCounters& counters() const { return counters_; }
    void resetCounters() { counters_ = {}; }
    bool changed() const { return changed_; }

    // FloppyPort
    std::unique_ptr<FloppyDevice> open(const std::string& name) override;
    std::uint32_t lastError() override { return lastError_; }

    // Used by the open devices.
    bool call(bool control, std::uint32_t code, const void* in, std::size_t inLen, void* out,
              std::size_t outLen);
    void deviceClosed(bool control);

private:
    std::vector<std::vector<VirtualTrack>> tracks_;  // [cylinder][head]
    int sides_ = 2;
    std::string path_;
    VirtualFaults faults_;
    std::map<std::tuple<int, int, int>, int> flakyReadsSeen_;
    std::string tracePath_;
    std::vector<std::string> trace_;
    std::uint32_t version_ = 0x01000000;
    std::uint32_t lastError_ = 0;
    int headCyl_ = 0;
    std::uint8_t rate_ = kRate500;
    VirtualCounters counters_;
    bool changed_ = false;
    int openDevices_ = 0;
};

}  // namespace df
