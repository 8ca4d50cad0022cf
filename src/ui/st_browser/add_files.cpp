#include "ui/st_browser/add_files.h"

#include "ui/st_browser/st_browser.h"
#include "util/file.h"
#include "util/text.h"

namespace df {

namespace {

// Nothing may be written to an MSA image, nor to one of a format only read.
bool refuseMsa(App& app) {
    if (currentDiskTakesWrites(app)) return false;
    app.host.messageBox("Write to " + readOnlyImageName(app) + " images not supported", "Use ST format", BoxIcon::Error);
    return true;
}

// The packed name into 108; a refusal told in its box (titled `title`
// unless the reason has a title of its own), a failed write with "Error!".
TransferCallbacks writeCallbacks(StBrowserDialog& dlg, const std::string& title, BoxIcon icon) {
    TransferCallbacks cb;
    cb.line = [&dlg](const std::string& packed) { dlg.window().setText(stid::Name, packed); };
    cb.fileDone = [&dlg, title, icon](const FileResult& r) {
        const FatAddReason& why = fatAddReason(r.code);
        if (why.boxText)
            dlg.app().host.messageBox(why.boxText, why.boxTitle ? why.boxTitle : title, icon);
        else if (r.status == FileStatus::Failed)
            dlg.failStep();
    };
    return cb;
}

// After both FAT copies: the usage line and the listing of the current
// directory, then "Error!" when the FATs were not written.
FatBatchEvents finishEvents(StBrowserDialog& dlg) {
    return {[&dlg](bool fatsWritten) {
        dlg.showUsage();
        if (dlg.volume()->current().depth == 0)
            dlg.rootListing();
        else
            dlg.directoryListing();
        if (!fatsWritten) dlg.failStep();
    }};
}

// A command that writes the volume: the image locked and held for it, the
// volume read again as the file is now, `command` run on it and the image
// saved. A save that fails is shown as a failed write: the volume as the
// file still is, and "Error!".
template <class Command>
void writing(StBrowserDialog& dlg, Command command) {
    HeldCurrentDisk held(dlg.app(), HeldCurrentDisk::Writing);
    if (!held.ok()) return;
    dlg.readAgain();
    if (Fat12Volume* vol = dlg.volume()) command(*vol);
    if (held.save()) return;
    dlg.readAgain();
    dlg.failStep();
}

}  // namespace

FileDialogRequest addFilesDialog() {
    FileDialogRequest d;
    d.filters = {{"ST Files (*.PRG;*.TOS;*.TTP;*.RSC;*.APP) *.bin", "*.prg;*.tos;*.ttp;*.rsc;*.app;*.bin"},
                 {"All Files (*.*)", "*.*"}};
    d.flags = ofn::Explorer | ofn::FileMustExist | ofn::AllowMultiSelect | ofn::HideReadOnly;
    return d;
}

void addFilesClicked(StBrowserDialog& dlg) {
    App& app = dlg.app();
    if (refuseMsa(app)) return;
    if (!dlg.volume()) return;
    const auto chosen = app.host.openFiles(addFilesDialog());
    if (!chosen || chosen->second.empty()) return;
    Window& win = dlg.window();
    win.repaint();
    win.setCursor(Cursor::Wait);
    AddFilesOptions options;
    if (!win.checked(stid::CurrentTime))
        options.fileTime = [host = &app.host](const std::string& path) { return host->fileCreationTime(path); };
    options.now = [host = &app.host] { return host->utcNow(); };
    // A full folder stays full: "DIR full!".
    options.fullFolder = FullFolder::Refuse;
    const auto& [folder, names] = *chosen;
    std::vector<PcFileToAdd> files;
    for (const std::string& name : names) files.push_back({joinPath(folder, name), name});
    // The boxes are titled with the dialog's first string: the folder, or
    // the path of a single file.
    const std::string title = names.size() == 1 ? files[0].path : folder;
    writing(dlg, [&](Fat12Volume& v) {
        addFiles(v, files, options, writeCallbacks(dlg, title, BoxIcon::Warning), finishEvents(dlg));
    });
}

void newFolderClicked(StBrowserDialog& dlg) {
    App& app = dlg.app();
    if (refuseMsa(app)) return;
    if (!dlg.volume()) return;
    const std::string typed = dlg.window().text(stid::FolderName);
    writing(dlg, [&](Fat12Volume& v) {
        newFolder(v, typed, [host = &app.host] { return host->utcNow(); }, writeCallbacks(dlg, "", BoxIcon::Error),
                  finishEvents(dlg), FullFolder::Refuse);
    });
}

}  // namespace df
