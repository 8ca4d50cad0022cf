// Image to floppy as a command: a raw or MSA image file onto the floppy in
// drive A, track by track, formatting each track first when asked to. The
// main window's button (app/imaging_buttons.h) shows what it tells.
#pragma once

#include <string>
#include <vector>

#include "commands/imaging/floppy_to_image.h"
#include "disk/floppy/fdraw.h"
#include "disk/floppy/floppy.h"
#include "disk/geometry.h"
#include "images/image_formats.h"

namespace df {

// The format request of track (cyl, side) with `spt` 512-byte sectors. The ID
// numbers of track t = cyl x sides + side are those of track t - 1 turned by
// `skew` slots: ((t x (spt - skew) + i) mod spt) + 1. A skew outside 0..spt-1
// is first taken modulo spt, so every ID lies in 1..spt.
FormatParams skewedFormat(int cyl, int side, int sides, int spt, int skew);

// The skew Image to floppy formats with unless told otherwise. Timed on the
// virtual drive (tools/bench_imaging) at 1 ms host latency, a track that
// leaves room after its last sector for the step to the next cylinder (up
// to 9 double-density sectors, up to 18 high-density ones) writes and reads
// fastest with none; the full tracks need the next track's first sector
// turned away from the index: 2 for 10 or 11 sectors, 4 above 18. A
// geometry not known yet (0) takes 2.
constexpr int defaultSkew(int spt) {
    if (spt > 18) return 4;
    return (spt >= 1 && spt <= 9) || spt >= 12 ? 0 : 2;
}

struct ImageToFloppyOptions {
    Geometry geometry;  // the tracks written
    std::string imagePath;
    // KindRaw: a sector dump; KindMsa: an MSA file, whose header's sectors per
    // track tells raw records from compressed ones; KindNone: nothing is read
    // and every sector is written from the zeroed track buffer.
    ImageKind kind = KindRaw;
    bool format = false;  // each track formatted (skewedFormat) before it is written
    int skew = 0;
    bool perSector = false;  // one write call per sector, not one per track
};

struct ImageToFloppyResult {
    ImagingEnd end = ImagingEnd::Done;
    // Sectors whose write call succeeded.
    int written = 0;
    // The writes that failed for another reason than write protection or a
    // missing disk (they are passed over, and not written).
    int failed = 0;
    // The lines of the writes that found no sector, in order.
    std::vector<std::string> notFound;
};

// Writes the image track by track, cylinder by cylinder, side 0 before side
// 1: a seek, the format when asked (the record gap of the sectors per track
// then stays in floppy.rw for later commands), and one write call of sectors
// 1 to spt. When that write fails (or with perSector), the track is written
// again with one call per sector, so that the counts and lines tell each
// sector as they would without the track write. What the image lacks (a
// short file or record) is written as zeros. Write protection or a missing
// disk ends the command at the sector that met it; the abort is heard once
// a sector (after a whole track's write, once for each of its sectors, the
// count then holding the whole track). Ends Done, Aborted, NoFloppy,
// WriteProtected, NoImage or Refused. Sets floppy.rate to the data rate of
// the sectors per track and leaves floppy.seekCache at kSeekCacheNone once
// the image is open.
ImageToFloppyResult writeImageToFloppy(Floppy& floppy, const ImageToFloppyOptions& options,
                                       const ImagingEvents& events);

}  // namespace df
