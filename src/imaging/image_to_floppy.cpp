/*
 * Writes the open raw or MSA image to the floppy in drive A one track at a time: each track is
 * optionally formatted with skewed sector IDs, filled from the image, then written sector by
 * sector. Exits before the drive is tried only restore the button, busy flag and cursor; from then
 * on every exit goes through finish, which closes the drive and the image and shows how many
 * sectors were counted.
 */
#include "imaging/image_to_floppy.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/fields.h"
#include "app/ids.h"
#include "floppy/drive.h"
#include "imaging/sector_lines.h"
#include "formats/msa.h"
#include "imaging/floppy_to_image.h"
#include "util/file.h"
#include "util/text.h"

namespace df {

// Track 0 gets IDs 1..spt in order, and each later track starts earlier by the normalised skew.
// With spt 9 and skew 2, track 1 gives (7 + i) mod 9 + 1, so its IDs run 8, 9, 1, 2 and on to 7.
FormatParams skewedFormat(int cyl, int side, int sides, int spt, int skew) {
    FormatParams fp = formatRecord(side, 2, formatGapForSpt(spt));
    // With no sectors the request carries no headers.
    if (spt < 1) return fp;
    // Brings a negative or large skew into 0..spt-1: skew -1 with 9 sectors gives 8.
    const int k = ((skew % spt) + spt) % spt;
    const int t = cyl * sides + side;
    for (int i = 0; i < spt; ++i) {
        const int number = (t * (spt - k) + i) % spt + 1;
        fp.headers.push_back({static_cast<std::uint8_t>(cyl), static_cast<std::uint8_t>(side),
                              static_cast<std::uint8_t>(number), 2});
    }
    return fp;
}

namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kTrackBuffer = kImagingMaxSpt * kSector;  // 11,264 bytes

}  // namespace

void imageToFloppy(App& app) {
    AppState& st = app.st;
    Window& win = app.win;

    win.setBitmap(id::ImageToFloppy, bmp::ImageToFloppyPressed);
    setInfo(win, 1, " ");

    auto release = [&] {
        win.setBitmap(id::ImageToFloppy, bmp::ImageToFloppy);
        st.busy = false;
        win.setCursor(Cursor::Arrow);
    };

    File image(st.imagePath, File::Read);
    if (!image) {
        release();
        return;
    }
    const Geometry g = readGeometry(win, kImageFields);
    st.geometry = g;
    if (g.spt == 0) {
        release();
        return;
    }
    if (const std::string problem = imagingGeometryProblem(g); !problem.empty()) {
        setInfo(win, 1, problem);
        release();
        return;
    }

    const bool format = win.checked(id::FormatBox);
    st.busy = true;
    // One progress step per track, taken after all of its sectors.
    win.progressRange(0, g.cyls * g.sides);
    app.floppy.rate = rateForSpt(g.spt);
    st.imageKind = static_cast<ImageKind>(kindFromName(st.imagePath, st.imageKind, false));

    int counter = 0;
    std::unique_ptr<FloppyDevice> dev = app.drives.open(kDriveA);
    auto finish = [&] {
        dev.reset();
        image.close();
        setInfo(win, 4, std::to_string(counter) + kTextWritten);
        // The head was moved here, so the next sector access elsewhere must seek.
        app.floppy.seekCache = kSeekCacheNone;
        release();
    };
    if (!dev) {
        // No usable drive: told like a drive without a disk.
        setInfo(win, 1, kTextFloppyInside);
        finish();
        return;
    }
    fdSetRate(*dev, app.floppy.rate);
    win.progressPos(0);
    setInfo(win, 4, kTextWriting);
    TransferBuffer track(kTrackBuffer);
    const std::size_t trackBytes = static_cast<std::size_t>(g.spt) * kSector;

    // Only the header's sectors per track decides whether a record is raw.
    int msaSpt = 0;
    std::vector<std::uint8_t> msaFile;
    std::vector<MsaRecord> records;
    std::size_t nextRecord = 0;
    if (st.imageKind == KindMsa) {
        msaFile = msaReadFile(st.imagePath).value_or(std::vector<std::uint8_t>{});
        // Byte 3 of the file, read only when the file has at least four bytes; otherwise 0.
        msaSpt = msaFile.size() > 3 ? msaFile[3] : 0;
        records = msaRecords(msaFile);
    }

    // Cylinder-major, head-minor order: a raw file is read sequentially in this order, and MSA
    // records are taken one per track in file order.
    for (int cyl = 0; cyl < g.cyls; ++cyl) {
        for (int hd = 0; hd < g.sides; ++hd) {
            fdSeek(*dev, cyl, hd);
            if (format) {
                // The record gap stays in the shared record for later commands.
                app.floppy.rw.gap = recordGapForSpt(g.spt);
                // The field is taken as a signed byte, so a value of 254 becomes -2, which
                // skewedFormat turns into 7 for 9 sectors.
                const int skew = static_cast<std::int8_t>(readField(win, id::SkewValue));
                fdFormat(*dev, skewedFormat(cyl, hd, g.sides, g.spt, skew));
            }

            // The track's data. What the image does not have (a short file or
            // record) is written as zeros rather than as a stale track.
            if (st.imageKind == KindRaw) {
                const std::size_t got = image.read(track.data(), trackBytes);
                std::memset(track.data() + got, 0, trackBytes - got);
            } else if (st.imageKind == KindMsa) {
                const std::span<std::uint8_t> data(track.data(), trackBytes);
                if (nextRecord < records.size())
                    msaUnpackRecord(records[nextRecord++], msaSpt, data);
                else
                    std::fill(data.begin(), data.end(), 0);
            }

            for (int s = 1; s <= g.spt; ++s) {
                app.floppy.rw.target(hd, cyl, hd, s, s + 1);
                // Sector s takes bytes (s-1) x 512 up to s x 512 of the track buffer.
                if (fdWrite(*dev, app.floppy.rw, track.data() + static_cast<std::size_t>(s - 1) * kSector,
                            kSector)) {
                    ++counter;
                } else {
                    const std::uint32_t code = app.floppy.error();
                    // These two end the whole command; finish still shows the count so far.
                    if (code == fderr::WriteProtect || code == fderr::NoDisk) {
                        setInfo(win, 1, code == fderr::WriteProtect ? kTextWriteProtected : kTextFloppyInside);
                        finish();
                        return;
                    }
                    if (code == fderr::SectorNotFound) setInfo(win, 1, readErrorLine(cyl, hd, s, code));
                    ++counter;  // other faults are passed over and still counted
                }
                // Checked after every sector, so an abort stops between sectors and can leave a
                // track partly written.
                if (pollAbort(app, false)) {
                    finish();
                    return;
                }
            }
            win.progressStep();
        }
    }
    finish();
}

}  // namespace df
