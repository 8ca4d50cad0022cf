#include "ui/main_window/imaging_buttons.h"

#include <cstdint>
#include <optional>
#include <string>

#include "commands/imaging/floppy_to_image.h"
#include "commands/imaging/image_to_floppy.h"
#include "ui/main_window/derived_files.h"
#include "ui/main_window/fields.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/open_image.h"
#include "util/file.h"
#include "util/text.h"

namespace df {

namespace {

// A name without an extension in its last component gets the dialog's
// default one, so that the kind and the log name always have one to go by.
std::string withDefaultExtension(std::string path, const std::string& ext) {
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', start) == std::string::npos) path += "." + ext;
    return path;
}

FileDialogRequest saveDialog() {
    FileDialogRequest dlg;
    dlg.filters = {{"ST img. files (*.ST)", "*.ST"},
                   {"MSA img. files (*.MSA)", "*.MSA"},
                   {"DSK img. files (*.DSK)", "*.DSK"},
                   {"All Files (*.*)", "*.*"}};
    dlg.defaultExtension = "ST";
    dlg.flags = ofn::Explorer | ofn::FileMustExist | ofn::HideReadOnly | ofn::OverwritePrompt;
    return dlg;
}

// Info line 1 for how an imaging command ended (`noFloppy`: the command's
// own text for a missing disk), then `count` on line 4 unless the command
// ended before there was anything to count.
void showEnd(Window& win, ImagingEnd end, const char* noFloppy, const std::string& count) {
    const char* line = nullptr;
    bool counted = true;
    switch (end) {
    case ImagingEnd::Done:
    case ImagingEnd::Aborted: break;
    case ImagingEnd::NoFloppy: line = noFloppy; break;
    case ImagingEnd::WriteProtected: line = kTextWriteProtected; break;
    case ImagingEnd::ImageWriteFailed: line = kTextImageWriteFailed; break;
    case ImagingEnd::ImageNotCreated:
        line = kTextImageCreateFailed;
        counted = false;
        break;
    case ImagingEnd::LogNotCreated:
        line = kTextLogCreateFailed;
        counted = false;
        break;
    case ImagingEnd::NoImage:
    case ImagingEnd::Refused: counted = false; break;
    }
    if (line) setInfo(win, 1, line);
    if (counted) setInfo(win, 4, count);
}

// What both buttons show alike as their command goes: a failed sector's
// line on Info line 1, a progress step per track, and a right click on the
// main window as the abort.
ImagingEvents mainWindowEvents(App& app) {
    ImagingEvents events;
    events.badSector = [&app](const std::string& line) { setInfo(app.win, 1, line); };
    events.abort = [&app] { return pollAbort(app, false); };
    events.trackDone = [&app] { app.win.progressStep(); };
    return events;
}

}  // namespace

namespace {

// The floppy fields' geometry as the working one; nothing, with the reason
// on Info line 1, when it cannot be imaged.
std::optional<Geometry> imagingGeometry(App& app) {
    const Geometry g = readGeometry(app.win, kFloppyFields);
    app.st.geometry = g;
    if (g.spt == 0) {
        setInfo(app.win, 1, kTextSaneChs);
        return std::nullopt;
    }
    if (const std::string problem = imagingGeometryProblem(g); !problem.empty()) {
        setInfo(app.win, 1, problem);
        return std::nullopt;
    }
    return g;
}

// The log beside the image, when the box asks for one. The log is not chosen
// in the Save dialog as the image is: it never is the image itself, and it
// replaces a file only when the user says so. False when the command ends.
bool chooseLog(App& app, FloppyToImageOptions& options) {
    if (!app.win.checked(id::LogBox)) return true;
    options.logPath = derivedPath(options.imagePath, ".log");
    if (samePath(options.logPath, options.imagePath)) {
        app.host.messageBox(logIsImageText(options.imagePath), kTitleImaging, BoxIcon::Error);
        return false;
    }
    if (!mayReplace(app.host, options.logPath, kWhatLog, kTitleImaging)) {
        setInfo(app.win, 1, kTextLogKept);
        return false;
    }
    options.logPath = existingName(options.logPath).value_or(options.logPath);
    return true;
}

// The image file and its log chosen, the fields read; nothing when the user
// gave up or the log may not be written.
std::optional<FloppyToImageOptions> floppyToImageOptions(App& app, const Geometry& g) {
    const std::optional<std::string> chosen = app.host.saveFile(saveDialog());
    if (!chosen) return std::nullopt;
    app.win.repaint();
    setInfo(app.win, 1, " ");
    FloppyToImageOptions options;
    options.geometry = g;
    options.imagePath = withDefaultExtension(*chosen, "ST");
    if (!chooseLog(app, options)) return std::nullopt;
    // The field is held in a signed byte; a negative count means no retry.
    options.retries = static_cast<std::int8_t>(readField(app.win, id::Retries));
    options.sideBHeadZero = sideBHeadZero(app.st.diskSystem, app.st.vandLayout);
    return options;
}

// Reads the floppy into the image and shows how it ended.
void runFloppyToImage(App& app, FloppyToImageOptions& options) {
    AppState& st = app.st;
    Window& win = app.win;
    // The name's last letter tells the kind; any other keeps the last one.
    const auto kind = kindFromName(options.imagePath, st.imageKind);
    options.msa = kind == KindMsa;
    options.compress = options.msa && win.checked(id::CompressMsa);
    st.busy = true;
    ImagingEvents events = mainWindowEvents(app);
    events.driveOpen = [&](int tracks) { win.progressRange(0, tracks); };
    // The kind is the image's once the file is created.
    events.transferring = [&] {
        st.imageKind = kind;
        win.progressPos(0);
        setInfo(win, 4, kTextReading);
    };
    const FloppyToImageResult result = readFloppyToImage(app.floppy, options, events);
    showEnd(win, result.end, kTextNoFloppy, std::to_string(result.saved) + kTextSaved);
    st.busy = false;
    win.setCursor(Cursor::Arrow);
}

}  // namespace

void floppyToImage(App& app) {
    const std::optional<Geometry> g = imagingGeometry(app);
    if (!g) return;
    app.win.setBitmap(id::FloppyToImage, bmp::FloppyToImagePressed);
    if (std::optional<FloppyToImageOptions> options = floppyToImageOptions(app, *g)) runFloppyToImage(app, *options);
    app.win.setBitmap(id::FloppyToImage, bmp::FloppyToImage);
}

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

    if (!fileExists(st.imagePath)) return release();
    const Geometry g = readGeometry(win, kImageFields);
    st.geometry = g;
    if (g.spt == 0) return release();
    if (const std::string problem = imagingGeometryProblem(g); !problem.empty()) {
        setInfo(win, 1, problem);
        return release();
    }

    ImageToFloppyOptions options;
    options.geometry = g;
    options.imagePath = st.imagePath;
    options.format = win.checked(id::FormatBox);
    st.busy = true;
    win.progressRange(0, g.cyls * g.sides);
    // The name's last letter tells the kind (not K here); any other keeps it.
    st.imageKind = kindFromName(st.imagePath, st.imageKind, false);
    options.kind = st.imageKind;
    // The skew selector holds a signed byte.
    options.skew = static_cast<std::int8_t>(readField(win, id::SkewValue));

    // The progress bar's range is set above, before the drive is opened.
    ImagingEvents events = mainWindowEvents(app);
    events.transferring = [&] {
        win.progressPos(0);
        setInfo(win, 4, kTextWriting);
    };
    const ImageToFloppyResult result = writeImageToFloppy(app.floppy, options, events);
    showEnd(win, result.end, kTextFloppyInside, std::to_string(result.written) + kTextWritten);
    release();
}

}  // namespace df
