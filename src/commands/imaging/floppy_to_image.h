// Floppy to image as a command: the floppy in drive A, sector by sector, into
// a new raw (.ST, .DSK) or MSA image file, with retries and a bad-sector log;
// and what it shares with Image to floppy (imaging/image_to_floppy.h). The
// main window's buttons (app/imaging_buttons.h) show what they tell.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "disk/floppy/floppy.h"
#include "disk/geometry.h"

namespace df {

// Why the imaging commands refuse a geometry, as one line, or "" when they
// take it. They move whole tracks through a buffer of kTransferSectors
// sectors and address cylinders and heads with single bytes: sectors per
// track 1 to kTransferSectors, sides 1 or 2, cylinders 1 to kMaxCylinders.
std::string imagingGeometryProblem(const Geometry& g);

// What an imaging command tells as it goes, and how it hears an abort. Each
// member starts as doing nothing.
struct ImagingEvents {
    // Drive A is open and `tracks` tracks lie ahead.
    std::function<void(int tracks)> driveOpen = [](int) {};
    // The transfer begins: the drive is at the data rate of the tracks (and
    // Floppy to image's files are created).
    std::function<void()> transferring = [] {};
    // A sector that failed, as its line (readErrorLine): a read that failed
    // for good, or a write that found no sector.
    std::function<void(const std::string& line)> badSector = [](const std::string&) {};
    // Polled where the command may stop: true stops it.
    std::function<bool()> abort = [] { return false; };
    // A track is done and the next begins.
    std::function<void()> trackDone = [] {};
};

// How an imaging command ended.
enum class ImagingEnd {
    Done,
    Aborted,
    NoFloppy,          // no usable drive, or no disk in it
    WriteProtected,
    NoImage,           // the image file cannot be opened: nothing was done
    ImageNotCreated,
    LogNotCreated,     // no image is created
    ImageWriteFailed,  // the file refused bytes (a full disk) or its name: none is saved
    Refused,           // imagingGeometryProblem: nothing was done
};

struct FloppyToImageOptions {
    Geometry geometry;
    std::string imagePath;  // created, or replaced when it exists, once the read ends well
    bool msa = false;       // an MSA image, else a sector dump
    bool compress = false;  // MSA only: tracks run-length coded where that is shorter
    int retries = 0;        // further reads of a sector that fails; below 0 counts as 0
    std::string logPath;    // the bad-sector log; "" for none
    bool sideBHeadZero = false;  // the ID fields of side 1 carry head 0 (sideBHeadZero())
    bool perSector = false;      // one read call per sector, not one per track
    // After an abort, the tracks read so far become the image (the window's
    // right click: its count tells them), or nothing does (an interrupted
    // command line leaves what was there).
    bool keepAborted = true;
};

struct FloppyToImageResult {
    ImagingEnd end = ImagingEnd::Done;
    // Sectors whose bytes reached the image file: a track of a compressed
    // MSA image counts once its record is written. After an abort, those
    // read up to it, though the file is gone; 0 after any other end but Done.
    int saved = 0;
    // The lines of the sectors that could not be read, in order.
    std::vector<std::string> badSectors;
};

// Reads the floppy cylinder by cylinder, side 0 before side 1, at the data
// rate of its sectors per track, into the image file: each track with one
// read call of sectors 1 to spt, so that no sector waits a revolution for
// the next call. When that read fails (or with perSector), the track is read
// sector by sector, each with its own call; the failed track read is none of
// a sector's reads. A sector that cannot be read is read again `retries`
// times; then its slot holds what the one sector buffer held (the last
// sector read, zeros before the first) and the log gets its line with
// " Ls: " and its logical number. A disk that leaves the drive ends the
// command at once (NoFloppy), a track read that finds none included. Each
// track is flushed to the file before the abort is heard, so that a full
// disk is met at that track. The image is written under a temporary name
// beside imagePath (createTempBeside) and, when the run ends Done (bad
// sectors included), synced and renamed over imagePath; on every other end
// it is removed, so that a file of that name stays as it was and none is
// created. A folder, a device or a file that cannot be written under that
// name is ImageNotCreated before the floppy is read. The log is written in
// place, and stays whatever the end. Ends Done, Aborted, NoFloppy,
// ImageNotCreated, LogNotCreated, ImageWriteFailed or Refused.
// Leaves floppy.seekCache at kSeekCacheNone unless the geometry is refused.
FloppyToImageResult readFloppyToImage(Floppy& floppy, const FloppyToImageOptions& options,
                                      const ImagingEvents& events);

}  // namespace df
