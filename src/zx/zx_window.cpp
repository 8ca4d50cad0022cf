/*
 * Runs the ZX transfer window over one side of a Vand disk, keeping the side, selection, catalogue
 * and prefixes in the app's ZxState. init and switchSide load the side's catalogue and fill the
 * list, and clicks in it build a selection of slot numbers. Save sel. turns the selected entries
 * into PC files; Erase sel. and PC > Vand write the side through the catalogue and refill the
 * list. selectionShown marks that the Selected list shows a command's result, so the next click
 * starts a new selection.
 */
#include "zx/zx_window.h"

#include <algorithm>

#include "floppy/floppy.h"
#include "util/file.h"
#include "util/text.h"
#include "zx/zx_export.h"

namespace df {

namespace {

// Every entry of a tape takes at most a 19-byte header and a 49,154-byte
// block with their length words; 145 of them fill any side's catalogue.
constexpr std::uint64_t kTapReadLimit = 8u << 20;

}  // namespace

// One filter lists the importable kinds plus .bin, the other all files; several files may be
// picked, and each must exist.
FileDialogRequest zxOpenDialog() {
    FileDialogRequest d;
    d.filters = {{"ZX Files (*.scr;*.sna;*.tap;*.z80) *.bin", "*.scr;*.sna;*.tap;*.z80;*.bin"},
                 {"All Files (*.*)", "*.*"}};
    d.flags = ofn::Explorer | ofn::AllowMultiSelect | ofn::FileMustExist | ofn::HideReadOnly;
    return d;
}

ZxTransferDialog::ZxTransferDialog(App& app, Window& w) : app_(app), win_(w), zx_(app.st.zx) {}

ZxTransferDialog::~ZxTransferDialog() = default;

DiskAccess* ZxTransferDialog::disk() { return currentDisk(app_); }

void ZxTransferDialog::init() {
    win_.setChecked(zxid::SideA, true);
    win_.setChecked(zxid::SideB, false);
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

// Every message returns 1; from the catalogue list only a selection change is acted on.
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
    for (const VandEntry& e : zx_.catalogue.entries()) win_.listAdd(zxid::Catalogue, catalogueLine(e));
    // A side that could not be read has no figures to show.
    win_.setText(zxid::UFinfo, zx_.catalogue.valid() ? usageText(zx_.catalogue.usage()) : "");
}

// Without a disk, or when the side cannot be read, the catalogue is emptied and Trinfo shows the
// read error; the list is refilled either way.
void ZxTransferDialog::reload() {
    DiskAccess* d = disk();
    if (!d || !zx_.catalogue.load(*d, zx_.side)) {
        zx_.catalogue.clear();
        win_.setText(zxid::Trinfo, zxtext::ReadError);
    }
    fillCatalogue();
}

// After a command showed its result in Selected, the first click clears it and starts a fresh
// selection. Clicks beyond 32 entries, or with the caret outside the list, add nothing. Selected
// shows only the first kVandNameBytes characters of the catalogue line.
void ZxTransferDialog::addToSelection() {
    if (zx_.selectionShown) {
        win_.listClear(zxid::Selected);
        zx_.selection.clear();
    }
    zx_.selectionShown = false;
    if (zx_.selection.size() >= kMaxZxSelection) return;
    const int slot = win_.listCaret(zxid::Catalogue);
    if (slot < 0 || slot >= win_.listCount(zxid::Catalogue)) return;
    zx_.selection.push_back(slot);
    win_.listAdd(zxid::Selected, win_.listText(zxid::Catalogue, slot).substr(0, kVandNameBytes));
}

void ZxTransferDialog::clearSelection() {
    win_.listClear(zxid::Selected);
    zx_.selection.clear();
}

// Selected keeps its lines until the next click, which clears them because selectionShown is set
// here.
void ZxTransferDialog::switchSide(int side) {
    win_.listClear(zxid::Catalogue);
    zx_.side = side;
    zx_.selectionShown = true;
    zx_.selection.clear();
    reload();
}

void ZxTransferDialog::warn(const std::string& text, const std::string& caption) {
    app_.host.messageBox(text, caption, BoxIcon::Warning, BoxButtons::Ok, true);
}

// The write-protect test is taken before reload, whose reads could leave a different floppy error
// behind.
void ZxTransferDialog::writeFailed() {
    const bool wp = app_.st.diskSource == FromFloppy && app_.floppy.error() == fderr::WriteProtect;
    win_.listClear(zxid::Catalogue);
    reload();
    win_.setText(zxid::Trinfo, wp ? zxtext::WriteProtected : zxtext::WriteError);
}

bool ZxTransferDialog::mayWrite(const std::string& name) {
    if (!fileExists(name)) return true;
    return app_.host.messageBox(name + " exists. Replace it?", zxtext::ReplaceTitle, BoxIcon::Warning,
                                BoxButtons::YesNoDefaultNo, true) == BoxAnswer::Yes;
}

// Entries are handled in click order. Non-TAP results each go to their own file, and a refused
// replacement skips just that file. All TAP results are appended to one tape file opened for the
// first of them and named after it. If its replacement is refused, every later TAP entry is
// skipped too. A read or write failure ends the command with the message in Trinfo, keeping the
// files already written.
void ZxTransferDialog::saveSelection() {
    win_.setCursor(Cursor::Wait);
    const bool bin = win_.checked(zxid::SaveBin);
    DiskAccess* d = disk();
    File tap;
    bool tapRefused = false;
    int taps = 0, others = 0;
    auto cannotWrite = [&](const std::string& name) { win_.setText(zxid::Trinfo, "Cannot write " + name + "."); };
    // A copy: a click that a message box's loop passes on may change the
    // selection while the command runs.
    const std::vector<int> slots = zx_.selection;
    for (int slot : slots) {
        const VandEntry e = zx_.catalogue.entry(slot);
        // An entry whose sectors leave its side, or whose bytes its sectors
        // do not hold, is not taken for a file.
        const auto sectors = readVandEntry(d, zx_.side, e, !bin && e.isSnapshot());
        const auto file = sectors ? zxPcFile(e, *sectors, bin) : std::nullopt;
        if (!file) {
            win_.setText(zxid::Trinfo, zxtext::ReadError);
            return;
        }
        if (!file->tap) {
            if (!mayWrite(file->name)) continue;
            File f;
            if (!f.open(file->name, File::Write) || !f.write(file->bytes)) {
                cannotWrite(file->name);
                return;
            }
            ++others;
            continue;
        }
        if (tapRefused) continue;
        if (!tap) {
            if (!mayWrite(file->name)) {
                tapRefused = true;
                continue;
            }
            if (!tap.open(file->name, File::Write)) {
                cannotWrite(file->name);
                return;
            }
            // Only one tape file is ever written, so the count is 1 rather than the number of TAP
            // entries.
            taps = 1;
        }
        if (!tap.write(file->bytes)) {
            cannotWrite(file->name);
            return;
        }
    }
    tap.close();
    win_.setText(zxid::Trinfo,
                 std::to_string(taps) + " TAP, " + std::to_string(others) + " Z80/bin file saved.");
    // Only a completed save marks the selection as shown, so a failed one can be retried with the
    // same clicks.
    zx_.selectionShown = true;
}

// Slots are tried in click order. A slot that is not the last file gets a warning and the next
// slot is tried. Any other failure, including having no disk, rereads the side through writeFailed
// and ends without a count, keeping the selection.
void ZxTransferDialog::eraseSelection() {
    if (!currentDiskTakesWrites(app_)) {
        win_.setText(zxid::Trinfo, zxtext::MsaReadOnly);
        return;
    }
    win_.setCursor(Cursor::Wait);
    DiskAccess* d = disk();
    int erased = 0;
    const std::vector<int> slots = zx_.selection;  // as in Save sel.
    for (int slot : slots) {
        const VandEntry e = zx_.catalogue.entry(slot);
        // A slot emptied earlier in this command has nothing left to erase.
        if (e.name[0] == 0) continue;
        const EraseResult r = d ? zx_.catalogue.eraseEntry(*d, zx_.side, slot) : EraseResult::WriteFailed;
        if (r == EraseResult::NotLast) {
            warn(zxtext::NotLast, nameText(e.name));
        } else if (r == EraseResult::Erased) {
            ++erased;
        } else {
            writeFailed();
            return;
        }
    }
    win_.setText(zxid::Trinfo, std::to_string(erased) + " files erased.");
    zx_.selectionShown = true;
    zx_.selection.clear();
    // Refilled from the catalogue in memory, without reading the side again.
    fillCatalogue();
}

// The loop runs at most twice. With renameOnce, a duplicate name is renamed once with the naming
// prefixes and stored again; a second duplicate, or one without renameOnce, is refused with a
// warning. NoPlace and NoSlot refuse only this item and leave endAll unset.
bool ZxTransferDialog::store(ZxItem& item, bool renameOnce, bool& endAll) {
    DiskAccess* d = disk();
    for (bool renamed = false;;) {
        const StoreResult r =
            d ? zx_.catalogue.storeFile(*d, zx_.side, item.entry, item.data) : StoreResult::WriteFailed;
        switch (r) {
        case StoreResult::Stored: win_.listAdd(zxid::Selected, nameText(item.entry.name)); return true;
        case StoreResult::NoPlace: warn(zxtext::NoPlace, zxtext::SaveError); return false;
        case StoreResult::NoSlot: warn(zxtext::NoSlot, zxtext::SaveError); return false;
        case StoreResult::WriteFailed:
            writeFailed();
            endAll = true;
            return false;
        case StoreResult::Duplicate:
            if (renameOnce && !renamed) {
                renameEntry(item.entry, zx_.naming);
                renamed = true;
                continue;
            }
            win_.setText(zxid::Trinfo, nameText(item.entry.name));
            warn(zxtext::Duplicate, nameText(item.entry.name));
            return false;
        }
    }
}

// The prefixes are taken from the edit boxes first, so they are kept even when the command is
// refused or the Open dialog is cancelled.
void ZxTransferDialog::importFiles() {
    zx_.naming.headerlessPrefix = prefixOf(win_.text(zxid::HeaderlessPrefix));
    zx_.naming.renamePrefix = prefixOf(win_.text(zxid::RenamePrefix));
    // Nothing can be written to an MSA image, and a side that could not be
    // read has no catalogue to add to.
    if (!currentDiskTakesWrites(app_)) {
        win_.setText(zxid::Trinfo, zxtext::MsaReadOnly);
        return;
    }
    if (!zx_.catalogue.valid()) {
        win_.setText(zxid::Trinfo, zxtext::ReadError);
        return;
    }
    const auto chosen = app_.host.openFiles(zxOpenDialog());
    if (!chosen) return;
    win_.repaint();
    win_.setCursor(Cursor::Wait);
    win_.listClear(zxid::Selected);
    zx_.selection.clear();
    zx_.selectionShown = true;
    bool endAll = false;
    // chosen->first is the folder; chosen->second holds the names picked in it.
    for (const std::string& n : chosen->second) {
        const std::string path = joinPath(chosen->first, n);
        const std::string name = baseName(path);
        win_.setText(zxid::Trinfo, name);
        File f;
        if (!f.open(path, File::Read)) {
            warn(zxmsg::LoadError.text, zxmsg::LoadError.caption);
            continue;
        }
        const std::int64_t size = f.size();
        const ZxKind kind = zxKindOf(name);
        // A kind to skip is passed over without a box.
        if (kind == ZxKind::Skip) continue;
        if (size < 0) {
            warn(zxmsg::LoadError.text, zxmsg::LoadError.caption);
            continue;
        }
        if (auto r = sizeRefusal(kind, static_cast<std::uint64_t>(size))) {
            warn(r->text, r->caption);
            continue;
        }
        // A tape is walked until a refusal, a full catalogue or a full side
        // stops it, which comes long before its first 8 MB are used up.
        const std::uint64_t take = kind == ZxKind::Tap ? std::min<std::uint64_t>(static_cast<std::uint64_t>(size), kTapReadLimit)
                                                       : static_cast<std::uint64_t>(size);
        // For example, a 20 MB tape reads only its first 8,388,608 bytes, while a 50 KB tape is
        // read whole.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(take));
        // A short read is treated like a failed open.
        const bool whole = f.read(bytes.data(), bytes.size()) == bytes.size();
        f.close();
        if (!whole) {
            warn(zxmsg::LoadError.text, zxmsg::LoadError.caption);
            continue;
        }
        // A refusal, or an item store turns down, ends this tape with its remaining blocks unread;
        // the next chosen file is still imported. Tape items may be renamed once when their name
        // is taken.
        if (kind == ZxKind::Tap) {
            TapWalk walk(name, bytes);
            while (auto step = walk.next(zx_.naming)) {
                if (!step->item) {
                    warn(step->refusal.text, step->refusal.caption);
                    break;
                }
                if (!store(*step->item, true, endAll)) break;
            }
        } else {
            // Any kind other than Scr, Code or Sna is imported as Z80, and these items are never
            // renamed, so a taken name is refused.
            ZxImport imp = kind == ZxKind::Scr    ? importScr(name, bytes)
                           : kind == ZxKind::Code ? importCode(name, bytes)
                           : kind == ZxKind::Sna  ? importSna(name, bytes)
                                                  : importZ80(name, bytes);
            if (!imp.item)
                warn(imp.refusal.text, imp.refusal.caption);
            else
                store(*imp.item, false, endAll);
        }
        // A failed write already reread the side and refilled the list in writeFailed, so the
        // command just ends.
        if (endAll) return;
    }
    // The list is refilled once, after every chosen file has been tried.
    win_.listClear(zxid::Catalogue);
    fillCatalogue();
}

}  // namespace df
