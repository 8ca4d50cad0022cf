// The STT commands below the window: Floppy to STT and STT to floppy as runs
// over the floppy that tell what they do through callbacks and return what
// they did, the STT report as text, and the pieces they share, callable on
// bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/floppy/floppy.h"

namespace df {

// How many bytes of an STT file each reader takes its header and table from.
constexpr std::size_t kSttWriteHeadBytes = 2048;
constexpr std::size_t kSttReportHeadBytes = 5000;
// No table entry can reach past a 24-bit offset plus a 16-bit length, so
// reading more of a file than this is never useful.
constexpr std::size_t kSttMaxUsefulBytes = (std::size_t{1} << 24) + 0xFFFF;

// The first kSttMaxUsefulBytes of a file, or nothing when it cannot be
// opened.
std::optional<std::vector<std::uint8_t>> readSttFile(const std::string& path);

// One sector entry of a track record: its ID field and where its data starts
// (from the start of the record).
struct SttEntry {
    IdHeader id;
    unsigned dataOffset = 0;
    bool operator==(const SttEntry&) const = default;
};

// The sector entries of one track record, or nothing when the record is
// damaged: missing (its table entry lies beyond the bytes read at the start
// or points outside the file) or too short for the entries its count claims.
std::optional<std::vector<SttEntry>> sttTrackEntries(std::span<const std::uint8_t> record);

// Whether one READ_DATA or WRITE_DATA (R = 1, eot = n + 1) moves the n
// sectors of `ids` in their order: they are numbered 1 to n (n at most 254)
// and all carry the first one's cylinder and head and size code `sizeCode`.
bool wholeTrackIds(std::span<const IdHeader> ids, int sizeCode);
// Points `rw` at all the sectors of such `ids` on the track under physical
// head `physHead`, moved as `sizeCode` bytes, with the record of
// targetSingleSector.
void targetWholeTrack(ReadWriteParams& rw, int physHead, std::span<const IdHeader> ids, int sizeCode);

// The whole text of the report of an STT file given as bytes (the table is
// taken from its first kSttReportHeadBytes). Damaged tracks are listed as
// tracks without sectors.
std::string sttReportText(std::span<const std::uint8_t> file);

// How a run of an STT command over the floppy ended.
enum class SttRunEnd {
    Done,            // every track of the run was taken
    Aborted,         // the abort callback said so
    NoFloppy,        // the drive did not open, a scan failed or a write found no disk
    WriteProtected,  // a write found the disk write protected
    Refused,         // a geometry that cannot be imaged; nothing was touched
};

// ---- Floppy to STT ----------------------------------------------------------

// The geometries Floppy to STT images: an STT file holds cylinders and sides
// in a byte each, and a drive has two heads.
constexpr bool sttGeometryFits(int cyls, int sides) { return cyls >= 1 && cyls <= 255 && sides >= 0 && sides <= 2; }

// What Floppy to STT tells as it goes. Each member does nothing until set.
struct FloppyToSttEvents {
    // A track was scanned and will be stored: its scan line (see scanLine).
    std::function<void(const std::string& line)> scanned = [](const std::string&) {};
    // A sector of that track could not be read: its read-error line.
    std::function<void(const std::string& line)> readError = [](const std::string&) {};
    // A track is stored.
    std::function<void()> step = [] {};
    // Asked once a track, after its scan: true stops the run before the
    // track is stored.
    std::function<bool()> abort = [] { return false; };
};

struct FloppyToSttResult {
    SttRunEnd end = SttRunEnd::Done;
    bool written = false;  // the file was written whole
    int tracksSaved = 0;   // the tracks the file holds; 0 when it was not written
};

// Scans every track of `cyls` cylinders and `sides` sides (side 0 first) at
// the floppy's data rate, reads exactly the sectors found, each as 512 bytes
// with the ID it was found under, and writes the STT file to `path` in one
// go. A track whose IDs allow it (wholeTrackIds, size code 2) is read with
// one call; when that fails, or with `perSector`, or for other tracks, each
// sector is read with its own. An abort keeps what was read in the layout that holds the most whole
// tracks; without a floppy nothing is written. The head moves: the seek
// cache is left at kSeekCacheNone.
FloppyToSttResult readFloppyToStt(Floppy& floppy, int cyls, int sides, const std::string& path,
                                  const FloppyToSttEvents& events, bool perSector = false);

// ---- STT to floppy ----------------------------------------------------------

// What STT to floppy tells as it goes. Each member does nothing until set.
struct SttToFloppyEvents {
    // The drive is open: the file's cylinders x sides tracks follow.
    std::function<void(int tracks)> begin = [](int) {};
    // Track (cyl, side) is next, with the sector count its record gives (0
    // for a damaged record).
    std::function<void(int cyl, int side, int sectors)> track = [](int, int, int) {};
    // A line about the track: damaged in the file, or its last write failed.
    std::function<void(const std::string& line)> problem = [](const std::string&) {};
    // A track is done, or passed over as damaged.
    std::function<void()> step = [] {};
    // Asked after each track: true stops the run.
    std::function<bool()> abort = [] { return false; };
};

struct SttToFloppyResult {
    SttRunEnd end = SttRunEnd::Done;
    // Tracks whose format and every write succeeded (a blank track: its
    // format); damaged, skipped and failed tracks are not among them.
    int tracksWritten = 0;
};

// Formats every track of the floppy with the ID fields an STT file (given
// as bytes; the table is taken from its first kSttWriteHeadBytes) keeps and
// writes the sectors back, cylinder by cylinder, at 250 kbit/s (the
// floppy's rate is left so). Damaged tracks leave the floppy's track as it
// is; empty ones from cylinder 80 on are not touched. A track whose IDs
// allow it (wholeTrackIds) is written with one call after its format; when
// that fails, or with `perSector`, or for other tracks, each sector is
// written with its own. The seek cache is left at kSeekCacheNone.
SttToFloppyResult writeSttToFloppy(Floppy& floppy, std::span<const std::uint8_t> file,
                                   const SttToFloppyEvents& events, bool perSector = false);

}  // namespace df
