#include "imaging/floppy_to_image.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "app/fields.h"
#include "app/ids.h"
#include "floppy/drive.h"
#include "imaging/sector_lines.h"
#include "formats/msa.h"
#include "util/file.h"
#include "util/text.h"

namespace df {

std::string imagingGeometryProblem(const Geometry& g) {
    if (g.spt < 1 || g.spt > kImagingMaxSpt) return "Sectors/track must be 1 to 22.";
    if (g.sides != 1 && g.sides != 2) return "Sides must be 1 or 2.";
    if (g.cyls < 1 || g.cyls > kImagingMaxCylinders) return "Cylinders must be 1 to 86.";
    return "";
}

namespace {

constexpr std::size_t kSector = 512;

// A name without an extension in its last component gets the dialog's
// default one, so that the kind and the log name always have one to go by.
std::string withDefaultExtension(std::string path, const std::string& ext) {
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', start) == std::string::npos) path += "." + ext;
    return path;
}

FileDialogSpec saveDialog() {
    FileDialogSpec dlg;
    dlg.filters = {{"ST img. files (*.ST)", "*.ST"},
                    {"MSA img. files (*.MSA)", "*.MSA"},
                    {"DSK img. files (*.DSK)", "*.DSK"},
                    {"All Files (*.*)", "*.*"}};
    dlg.defaultExtension = "ST";
    dlg.flags = ofn::Explorer | ofn::FileMustExist | ofn::HideReadOnly | ofn::OverwritePrompt;
    return dlg;
}

}  // namespace

void floppyToImage(App& app) {
    AppState& st = app.st;
    Window& win = app.win;

    const Geometry g = readGeometry(win, kFloppyFields);
    st.geometry = g;
    if (g.spt == 0) {
        setInfo(win, 1, kTextSaneChs);
        return;
    }
    if (const std::string problem = imagingGeometryProblem(g); !problem.empty()) {
        setInfo(win, 1, problem);
        return;
    }

    win.setBitmap(id::FloppyToImage, bmp::FloppyToImagePressed);
    const std::optional<std::string> chosen = app.host.saveFile(saveDialog());
    if (!chosen) {
        win.setBitmap(id::FloppyToImage, bmp::FloppyToImage);
        return;
    }
    const std::string path = withDefaultExtension(*chosen, "ST");

    win.repaint();
    setInfo(win, 1, " ");
    // The field is held in a signed byte; a negative count means no retry.
    int retries = static_cast<std::int8_t>(readField(win, id::Retries));
    if (retries < 0) retries = 0;
    const bool logging = win.checked(id::LogBox);
    st.busy = true;

    int counter = 0;
    std::unique_ptr<FloppyDevice> dev = app.drives.open(kDriveA);
    File image, log;
    bool imageFailed = false;
    std::string endInfo1;  // set when a fault ends the command early

    auto finish = [&] {
        dev.reset();
        if (image && !image.flush()) imageFailed = true;
        image.close();
        if (log) {
            log.write(std::string("\n"));
            log.close();
        }
        if (imageFailed) endInfo1 = kTextImageWriteFailed;
        if (!endInfo1.empty()) setInfo(win, 1, endInfo1);
        setInfo(win, 4, std::to_string(counter) + kTextSaved);
        app.floppy.seekCache = kSeekCacheNone;
        st.busy = false;
        win.setCursor(Cursor::Arrow);
        win.setBitmap(id::FloppyToImage, bmp::FloppyToImage);
    };

    if (!dev) {
        // No usable drive: told like a drive without a disk, before any file
        // is created.
        endInfo1 = kTextNoFloppy;
        finish();
        return;
    }
    app.floppy.rate = rateForSpt(g.spt);
    win.progressRange(0, g.cyls * g.sides);
    fdSetRate(*dev, app.floppy.rate);

    auto stopEarly = [&](const char* text) {
        dev.reset();
        image.close();
        setInfo(win, 1, text);
        app.floppy.seekCache = kSeekCacheNone;
        st.busy = false;
        win.setCursor(Cursor::Arrow);
        win.setBitmap(id::FloppyToImage, bmp::FloppyToImage);
    };
    if (!image.open(path, File::Write)) {
        stopEarly(kTextImageCreateFailed);
        return;
    }
    if (logging) {
        if (!log.open(derivedPath(path, ".log"), File::Write)) {
            stopEarly(kTextLogCreateFailed);
            return;
        }
        log.write(std::string("Bad sectors:\n\n"));
    }

    st.imageKind = static_cast<ImageKind>(kindFromName(path, st.imageKind));
    win.progressPos(0);
    setInfo(win, 4, kTextReading);
    const bool msa = st.imageKind == KindMsa;
    const bool compress = msa && win.checked(id::CompressMsa);
    if (msa && !image.write(msaHeaderVector(g))) {
        imageFailed = true;
        finish();
        return;
    }

    // False once the file refuses bytes (a full disk): the command then ends.
    auto put = [&](const void* bytes, std::size_t n) {
        if (image.write(bytes, n) != n) imageFailed = true;
        return !imageFailed;
    };

    // One sector's buffer for the whole command, not cleared between reads:
    // a sector that cannot be read keeps what the driver left in it.
    TransferBuffer sector(kSector);
    std::vector<std::uint8_t> track(compress ? static_cast<std::size_t>(g.spt) * kSector : 0);
    const bool headZero = st.diskSystem == Vand && (st.vandLayout == 3 || st.vandLayout == 5);

    for (int cyl = 0; cyl < g.cyls; ++cyl) {
        for (int hd = 0; hd < g.sides; ++hd) {
            fdSeek(*dev, cyl, hd);
            if (msa && !compress) {
                const std::uint8_t word[2] = {static_cast<std::uint8_t>(2 * g.spt), 0};
                if (!put(word, 2)) return finish();
            }
            int pending = 0;  // sectors held in the track buffer, not yet in the file
            for (int s = 1; s <= g.spt; ++s) {
                app.floppy.rw.target(hd, cyl, headZero ? 0 : hd, s, s + 1);
                bool ok = false;
                for (int attempt = 0; attempt <= retries && !ok; ++attempt)
                    ok = fdRead(*dev, app.floppy.rw, sector.data(), kSector);
                if (!ok) {
                    const std::uint32_t err = app.floppy.error();
                    if (err == fderr::NoDisk) {
                        // The sectors of an unfinished compressed track never
                        // reach the file, so they are not counted as saved.
                        counter -= pending;
                        endInfo1 = kTextNoFloppy;
                        finish();
                        return;
                    }
                    const std::string text = readErrorLine(cyl, hd, s, err);
                    setInfo(win, 1, text);
                    if (log) {
                        const int ls = g.spt * (hd + cyl * g.sides) + s - 1;
                        log.write(text + " Ls: " + std::to_string(ls) + "\n");
                    }
                }
                if (compress) {
                    std::memcpy(track.data() + static_cast<std::size_t>(s - 1) * kSector, sector.data(),
                                kSector);
                    ++pending;
                } else if (!put(sector.data(), kSector)) {
                    return finish();
                }
                ++counter;
            }
            // The track goes to the file before the abort check, so that the
            // final count always matches what the file holds.
            if (compress) {
                const std::vector<std::uint8_t> record = msaEncodeTrack(track, g.spt);
                if (!put(record.data(), record.size())) {
                    counter -= pending;
                    return finish();
                }
            }
            if (pollAbort(app, false)) {
                finish();
                return;
            }
            win.progressStep();
        }
    }
    finish();
}

}  // namespace df
