/*
 * Runs the three STT buttons of the main window over the STT commands. Each asks for a file
 * through sttFileDialog, gives the command callbacks that move the progress bar, poll for a
 * right-click abort and write Info lines, then shows the outcome. The two floppy buttons show a
 * pressed picture and end through PressedButton::finish on every path, since nothing else restores
 * the button, cursor or busy flag. The report button sets no busy flag and writes a text file
 * beside the STT file.
 */
#include "ui/main_window/stt_buttons.h"

#include "commands/stt/stt_commands.h"
#include "ui/main_window/derived_files.h"
#include "ui/main_window/fields.h"
#include "ui/main_window/imaging_buttons.h"
#include "util/file.h"
#include "util/text.h"

namespace df {

namespace {

// Shows a button pressed; finish() clears the busy flag, brings back the
// arrow cursor and shows the button normal again.
struct PressedButton {
    App& app;
    int control, normal;

    PressedButton(App& a, int id, int pressed, int normalBitmap) : app(a), control(id), normal(normalBitmap) {
        app.win.setBitmap(control, pressed);
    }
    void finish() {
        app.st.busy = false;
        app.win.setCursor(Cursor::Arrow);
        app.win.setBitmap(control, normal);
    }
};

constexpr const char* kSttFilter = "STT img. files (*.STT)";

// FileMustExist is set for both the open and save dialogs; moreFlags can only add to it.
FileDialogRequest sttFileDialog(const std::string& filter, const std::string& defaultExtension, unsigned moreFlags) {
    FileDialogRequest dialog;
    dialog.filters = {{filter, "*.STT"}, {"All Files (*.*)", "*.*"}};
    dialog.defaultExtension = defaultExtension;
    dialog.flags = ofn::Explorer | ofn::FileMustExist | ofn::HideReadOnly | moreFlags;
    return dialog;
}

// A step moves the progress bar; a right click on the main window aborts.
template <typename Events>
Events progressEvents(App& app) {
    Events events;
    // The lambdas hold app by reference, so the events must not outlive it.
    events.step = [&app] { app.win.progressStep(); };
    // pollAbort dispatches the other waiting messages with key translation, so the window keeps
    // handling them during the run.
    events.abort = [&app] { return pollAbort(app, true); };
    return events;
}

}  // namespace

void floppyToStt(App& app) {
    Window& w = app.win;
    PressedButton button(app, id::FloppyToStt, bmp::FloppyToSttPressed, bmp::FloppyToStt);
    app.st.busy = true;

    const int cyls = readField(w, id::FloppyCyl);
    const int sides = readField(w, id::FloppySides);
    // The fields reach the working geometry before the check, so a rejected size still stays
    // there.
    app.st.geometry.cyls = cyls;
    app.st.geometry.sides = sides;
    // A size that does not fit ends the command with no message.
    if (!sttGeometryFits(cyls, sides)) return button.finish();
    const std::optional<std::string> path = app.host.saveFile(sttFileDialog(kSttFilter, "STT", ofn::OverwritePrompt));
    if (!path) return button.finish();

    w.repaint();
    setInfo(w, 1, " ");
    // One unit per track: 80 cylinders by 2 sides give a range of 160.
    w.progressRange(0, cyls * sides);
    w.progressPos(0);
    w.progressSetStep(1);
    setInfo(w, 4, "Reading from floppy... Right click to abort ");

    FloppyToSttEvents events = progressEvents<FloppyToSttEvents>(app);
    events.scanned = [&w](const std::string& line) { w.setText(id::ScanInfo, line); };
    events.readError = [&w](const std::string& line) { setInfo(w, 1, line); };
    const FloppyToSttResult r = readFloppyToStt(app.floppy, cyls, sides, *path, events);
    // Only a missing floppy skips the count; every other end reports the tracks saved.
    if (r.end == SttRunEnd::NoFloppy) {
        setInfo(w, 1, kTextFloppyInside);
        setInfo(w, 4, " ");
    } else {
        setInfo(w, 4, std::to_string(r.tracksSaved) + " tracks saved to STT file");
    }
    button.finish();
}

void sttToFloppy(App& app) {
    Window& w = app.win;
    PressedButton button(app, id::SttToFloppy, bmp::SttToFloppyPressed, bmp::SttToFloppy);

    const std::optional<std::string> path = app.host.openFile(sttFileDialog("Steem STT img. files (*.STT;)", "", 0));
    if (!path) return button.finish();
    const std::optional<std::vector<std::uint8_t>> file = readSttFile(*path);
    if (!file) return button.finish();

    // Busy is set only after the file has been read; finish clears it on the earlier returns too.
    app.st.busy = true;
    setInfo(w, 4, "Writing to floppy... Right click to abort ");
    setInfo(w, 1, " ");

    SttToFloppyEvents events = progressEvents<SttToFloppyEvents>(app);
    // The range comes from the track count the command finds in the file.
    events.begin = [&w](int tracks) {
        w.progressRange(0, tracks);
        w.progressPos(0);
        w.progressSetStep(1);
    };
    // The side is ignored; Info 2 and 3 show the cylinder and sectors per track and are cleared at
    // the end.
    events.track = [&w](int cyl, int, int sectors) {
        setInfo(w, 2, "Tr: " + std::to_string(cyl));
        setInfo(w, 3, std::to_string(sectors) + " sec/tr");
    };
    events.problem = [&w](const std::string& line) { setInfo(w, 1, line); };
    const SttToFloppyResult r = writeSttToFloppy(app.floppy, *file, events);
    if (r.end == SttRunEnd::WriteProtected) setInfo(w, 1, "Write protected.");
    if (r.end == SttRunEnd::NoFloppy) setInfo(w, 1, kTextFloppyInside);
    // The count is shown for every end, after any problem line.
    setInfo(w, 4, std::to_string(r.tracksWritten) + " tracks written to floppy");
    setInfo(w, 2, " ");
    setInfo(w, 3, " ");
    button.finish();
}

void sttReport(App& app) {
    const std::optional<std::string> path = app.host.openFile(sttFileDialog(kSttFilter, "STT", 0));
    if (!path) return;
    const std::optional<std::vector<std::uint8_t>> bytes = readSttFile(*path);
    if (!bytes) return;
    // The report never replaces the STT file, and another file only when the
    // user says so.
    const std::string report = derivedPath(*path, ".txt");
    // When the derived .txt name is the chosen file itself, an error box ends the command.
    if (samePath(report, *path)) {
        app.host.messageBox(reportIsSttText(*path), kTitleReport, BoxIcon::Error);
        return;
    }
    // A declined replacement ends the command with nothing written.
    if (!mayReplace(app.host, report, kWhatReport, kTitleReport)) return;
    const std::string text = sttReportText(*bytes);
    // Written whole or not at all, under the stored name of a file replaced.
    writeFileAtomic(existingName(report).value_or(report), std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace df
