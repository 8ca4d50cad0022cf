/*
 * Drives the ZX transfer window: init resets it to side A, and command sends each control to one
 * action, which works through a VandFileSystem that side() builds over the current disk. The
 * catalogue, the selection and the naming prefixes live in the App's ZxState, so they outlast this
 * object. Erase and import hold the disk for writing, check with catalogueAsListed that the side
 * still matches the list, run the transfer and then save the held disk; a failed save or write
 * goes to writeFailed. selectionShown marks a used selection, so the next click starts a new one.
 */
#include "ui/zx_window/zx_window.h"

#include "commands/transfer/zx_erase.h"
#include "commands/transfer/zx_put.h"
#include "commands/transfer/zx_save.h"
#include "disk/floppy/floppy.h"
#include "util/text.h"

namespace df {

namespace {

// The side of a window without a disk: every transfer fails.
class NoDisk : public DiskAccess {
public:
    // Each call ignores its arguments and reports failure, so a transfer over this side stops at
    // its first access instead of touching a null disk.
    bool read(int, int, std::uint8_t*) override { return false; }
    bool write(int, int, const std::uint8_t*) override { return false; }
    bool readMgt(int, int, std::uint8_t*) override { return false; }
    bool writeMgt(int, int, const std::uint8_t*) override { return false; }
};

}  // namespace

FileDialogRequest zxOpenDialog() {
    FileDialogRequest d;
    d.filters = {{"ZX Files (*.scr;*.sna;*.tap;*.z80) *.bin", "*.scr;*.sna;*.tap;*.z80;*.bin"},
                 {"All Files (*.*)", "*.*"}};
    // With AllowMultiSelect the dialog returns a folder and separate names, which chosenFiles
    // joins.
    d.flags = ofn::Explorer | ofn::AllowMultiSelect | ofn::FileMustExist | ofn::HideReadOnly;
    return d;
}

// zx_ refers to the App's state, so side, selection and prefixes survive closing and reopening the
// window.
ZxTransferDialog::ZxTransferDialog(App& app, Window& w) : app_(app), win_(w), zx_(app.st.zx) {}

ZxTransferDialog::~ZxTransferDialog() = default;

DiskAccess* ZxTransferDialog::disk() { return currentDisk(app_); }

void ZxTransferDialog::init() {
    win_.setChecked(zxid::SideA, true);
    win_.setChecked(zxid::SideB, false);
    // Set directly rather than through switchSide, so selectionShown keeps its value from the last
    // opening.
    zx_.side = 0;
    win_.listClear(zxid::Catalogue);
    zx_.selection.clear();
    // The head may be anywhere after the main window's commands: the first
    // read seeks.
    app_.floppy.seekCache = kSeekCacheNone;
    reload();
    win_.setText(zxid::HeaderlessPrefix, zx_.naming.headerlessPrefix);
    win_.setText(zxid::RenamePrefix, zx_.naming.renamePrefix);
}

// Every id returns 1, unknown ones included; the catalogue list reacts only to SelChange
// notifications.
int ZxTransferDialog::command(int id, int code) {
    switch (id) {
    case zxid::Catalogue:
        if (code == lbn::SelChange) addToSelection();
        break;
    case zxid::SaveSel: saveSelection(); break;
    case zxid::EraseSel: eraseSelection(); break;
    case zxid::ClearSel: clearSelection(); break;
    case zxid::PcToVand: importFiles(); break;
    case zxid::SideA: switchSide(0); break;
    case zxid::SideB: switchSide(1); break;
    case zxid::Exit:
    case zxid::Cancel: win_.endDialog(1); break;
    default: break;
    }
    return 1;
}

void ZxTransferDialog::fillCatalogue() {
    win_.listClear(zxid::Catalogue);
    // Lines are added in catalogue order, so a list index is a catalogue slot; addToSelection
    // relies on this.
    for (const VandEntry& e : zx_.catalogue.entries()) win_.listAdd(zxid::Catalogue, catalogueLine(e));
    // A side that could not be read has no figures to show.
    win_.setText(zxid::UFinfo, zx_.catalogue.valid() ? usageText(zx_.catalogue.usage()) : "");
}

void ZxTransferDialog::reload() {
    HeldCurrentDisk held(app_, HeldCurrentDisk::Reading);
    DiskAccess* d = held.ok() ? disk() : nullptr;
    // A failed hold and a failed load are handled the same way: an empty catalogue, ReadError, and
    // an empty list from fillCatalogue.
    if (!d || !zx_.catalogue.load(*d, zx_.side)) {
        zx_.catalogue.clear();
        win_.setText(zxid::Trinfo, zxtext::ReadError);
    }
    fillCatalogue();
}

bool ZxTransferDialog::catalogueAsListed() {
    // A floppy is not read again: the listed catalogue is taken as current.
    if (app_.st.diskSource == FromFloppy) return true;
    const VandCatalogue listed = zx_.catalogue;
    DiskAccess* d = disk();
    if (!d || !zx_.catalogue.load(*d, zx_.side)) zx_.catalogue.clear();
    // Validity and raw bytes are both compared, so a changed entry anywhere on the side counts as
    // a change.
    if (zx_.catalogue.valid() == listed.valid() && zx_.catalogue.bytes() == listed.bytes()) return true;
    if (!zx_.catalogue.valid()) win_.setText(zxid::Trinfo, zxtext::ReadError);
    fillCatalogue();
    // Slots chosen against the old list may now name other files, hence the cleared selection and
    // the false result.
    clearSelection();
    return false;
}

void ZxTransferDialog::addToSelection() {
    if (zx_.selectionShown) {
        win_.listClear(zxid::Selected);
        zx_.selection.clear();
    }
    zx_.selectionShown = false;
    // A click beyond 32 entries is ignored and does not replace an earlier one.
    if (zx_.selection.size() >= kMaxZxSelection) return;
    const int slot = win_.listCaret(zxid::Catalogue);
    if (slot < 0 || slot >= win_.listCount(zxid::Catalogue)) return;
    zx_.selection.push_back(slot);
    // The selected list shows only the name part of the catalogue line, its first kVandNameBytes
    // characters.
    win_.listAdd(zxid::Selected, win_.listText(zxid::Catalogue, slot).substr(0, kVandNameBytes));
}

void ZxTransferDialog::clearSelection() {
    win_.listClear(zxid::Selected);
    zx_.selection.clear();
}

void ZxTransferDialog::switchSide(int side) {
    win_.listClear(zxid::Catalogue);
    zx_.side = side;
    // The selected list is left on screen; selectionShown makes the next click clear it.
    zx_.selectionShown = true;
    zx_.selection.clear();
    reload();
}

void ZxTransferDialog::warn(const std::string& text, const std::string& caption) {
    app_.host.messageBox(text, caption, BoxIcon::Warning, BoxButtons::Ok, true);
}

std::unique_ptr<VandFileSystem> ZxTransferDialog::side() {
    DiskAccess* d = disk();
    if (!d) {
        // Created once and kept in noDisk_, so the reference handed to VandFileSystem stays valid
        // while the dialog lives.
        if (!noDisk_) noDisk_ = std::make_unique<NoDisk>();
        d = noDisk_.get();
    }
    return std::make_unique<VandFileSystem>(*d, zx_.side, zx_.catalogue);
}

void ZxTransferDialog::writeFailed() {
    // Write protection is recognised only for a floppy; any other failure shows the general write
    // error.
    const bool wp = app_.st.diskSource == FromFloppy && app_.floppy.error() == fderr::WriteProtect;
    win_.listClear(zxid::Catalogue);
    // reload runs first because it may put ReadError into Trinfo; the write message then replaces
    // it.
    reload();
    win_.setText(zxid::Trinfo, wp ? zxtext::WriteProtected : zxtext::WriteError);
}

bool ZxTransferDialog::mayReplace(const std::string& name) {
    // No is the default button, so Enter keeps the existing PC file.
    return app_.host.messageBox(name + " exists. Replace it?", zxtext::ReplaceTitle, BoxIcon::Warning,
                                BoxButtons::YesNoDefaultNo, true) == BoxAnswer::Yes;
}

void ZxTransferDialog::saveSelection() {
    win_.setCursor(Cursor::Wait);
    const bool bin = win_.checked(zxid::SaveBin);
    HeldCurrentDisk held(app_, HeldCurrentDisk::Reading);
    if (!held.ok() || !catalogueAsListed()) return;
    // A copy: a click that a message box's loop passes on may change the
    // selection while the command runs.
    const std::vector<int> slots = zx_.selection;
    TransferCallbacks cb;
    cb.replacePcFile = [this](const std::string& name) { return mayReplace(name); };
    const std::vector<FileResult> results = saveZxFiles(*side(), slots, {bin, "", true}, cb);
    // Only the last result is checked for failure; selectionShown stays unset, so the same
    // selection can be saved again.
    if (!results.empty() && results.back().status == FileStatus::Failed) {
        win_.setText(zxid::Trinfo, zxSaveWindowText(results.back()));
        return;
    }
    win_.setText(zxid::Trinfo, zxSavedText(zx_.catalogue, slots, bin, results));
    zx_.selectionShown = true;
}

void ZxTransferDialog::eraseSelection() {
    // The read-only check comes before the wait cursor and the hold, so a refusal leaves the disk
    // untouched.
    if (!currentDiskTakesWrites(app_)) {
        win_.setText(zxid::Trinfo, zxtext::ReadOnly(readOnlyImageName(app_)));
        return;
    }
    win_.setCursor(Cursor::Wait);
    HeldCurrentDisk held(app_, HeldCurrentDisk::Writing);
    if (!held.ok() || !catalogueAsListed()) return;
    const std::vector<int> slots = zx_.selection;  // as in Save sel.
    TransferCallbacks cb;
    cb.fileDone = [this](const FileResult& r) {
        // Erase refuses a file that is not the side's last one; each such refusal gets its own
        // box.
        if (r.code == static_cast<int>(ZxEraseCode::NotLast)) warn(zxtext::NotLast, nameText(nameOf(r.path)));
    };
    const std::vector<FileResult> results = eraseZxFiles(*side(), slots, cb);
    // The held disk is saved before the results are judged, so a save failure is caught even when
    // every erase succeeded.
    const bool saved = held.save();
    if (!saved || (!results.empty() && results.back().code == static_cast<int>(ZxEraseCode::WriteFailed))) {
        writeFailed();
        return;
    }
    win_.setText(zxid::Trinfo, std::to_string(countResults(results).done) + " files erased.");
    zx_.selectionShown = true;
    zx_.selection.clear();
    // Redrawn from the catalogue in memory, without reading the side again.
    fillCatalogue();
}

TransferCallbacks ZxTransferDialog::importCallbacks() {
    TransferCallbacks cb;
    cb.line = [this](const std::string& name) { win_.setText(zxid::Trinfo, name); };
    cb.fileDone = [this](const FileResult& r) {
        const std::string name = nameText(nameOf(r.path));
        if (r.status == FileStatus::Done) win_.listAdd(zxid::Selected, name);
        // A duplicate leaves its name in Trinfo after the per-file line.
        if (r.code == static_cast<int>(ZxPutCode::Duplicate)) win_.setText(zxid::Trinfo, name);
        const ZxRefusal box = zxPutBox(r);
        if (!box.text.empty()) warn(box.text, box.caption);
    };
    return cb;
}

std::optional<std::vector<std::string>> ZxTransferDialog::chosenFiles() {
    const auto chosen = app_.host.openFiles(zxOpenDialog());
    if (!chosen) return std::nullopt;
    std::vector<std::string> paths;
    for (const std::string& n : chosen->second) paths.push_back(joinPath(chosen->first, n));
    return paths;
}

void ZxTransferDialog::importFiles() {
    // The prefixes are stored before any check, so they are kept even when the import stops early.
    zx_.naming.headerlessPrefix = prefixOf(win_.text(zxid::HeaderlessPrefix));
    zx_.naming.renamePrefix = prefixOf(win_.text(zxid::RenamePrefix));
    // Nothing can be written to an MSA image, and a side that could not be
    // read has no catalogue to add to.
    if (!currentDiskTakesWrites(app_)) {
        win_.setText(zxid::Trinfo, zxtext::ReadOnly(readOnlyImageName(app_)));
        return;
    }
    if (!zx_.catalogue.valid()) {
        win_.setText(zxid::Trinfo, zxtext::ReadError);
        return;
    }
    const auto paths = chosenFiles();
    if (!paths) return;
    // Repainting first redraws the area the closed Open dialog covered before the wait starts.
    win_.repaint();
    win_.setCursor(Cursor::Wait);
    HeldCurrentDisk held(app_, HeldCurrentDisk::Writing);
    if (!held.ok()) return;
    // The files go after what the side holds now, whatever the list showed.
    catalogueAsListed();
    if (!zx_.catalogue.valid()) return;
    // The selected list is emptied so it can show the entries this import stores.
    win_.listClear(zxid::Selected);
    zx_.selection.clear();
    zx_.selectionShown = true;
    const std::vector<FileResult> results = putZxFiles(*side(), *paths, zx_.naming, importCallbacks());
    const bool saved = held.save();
    if (!saved || (!results.empty() && results.back().code == static_cast<int>(ZxPutCode::WriteFailed))) {
        writeFailed();
        return;
    }
    win_.listClear(zxid::Catalogue);
    fillCatalogue();
}

}  // namespace df
