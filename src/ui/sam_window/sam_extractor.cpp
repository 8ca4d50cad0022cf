/*
 * Shows the directory of the SAM disk in use and copies selected files from it to a PC folder.
 * init reads the directory once, keeps it in dir_ and keeps each list line's entry offset in
 * offsets_, so list index i names the entry at offsets_[i]. Extract holds the disk for reading and
 * checks an image's directory against dir_. It then maps the selected lines to offsets and passes
 * them, with the destination and the header-log choice, to extractSamFiles, whose callbacks show
 * each name and each failure. An MSA image refused in init stays refused, because disk() then
 * returns null.
 */
#include "ui/sam_window/sam_extractor.h"

#include "commands/transfer/sam_extract.h"
#include "disk/floppy/floppy.h"
#include "filesystems/sam/sam_disk.h"
#include "ui/st_browser/extract.h"

namespace df {

namespace {

// The most selected lines Extract takes.
constexpr std::size_t kMaxSelection = 256;

}  // namespace

SamExtractorDialog::SamExtractorDialog(App& app, Window& w) : app_(app), win_(w) {}

SamExtractorDialog::~SamExtractorDialog() = default;

DiskAccess* SamExtractorDialog::disk() {
    const AppState& st = app_.st;
    // After init has refused an MSA image, every later command gets no disk and does nothing.
    if (st.diskSource == FromImage && st.imageKind == KindMsa && msaRefused_) return nullptr;
    return currentDisk(app_);
}

void SamExtractorDialog::init() {
    const AppState& st = app_.st;
    // The layout is checked before the disk is held, so a refused image shows its box and leaves
    // the list empty.
    if (st.diskSource == FromImage && st.imageKind == KindMsa && !msaFileHoldsSamLayout(st.imagePath)) {
        msaRefused_ = true;
        app_.host.messageBox(kSamMsaRefused, kSamCaption, BoxIcon::Error);
        return;
    }
    HeldCurrentDisk held(app_, HeldCurrentDisk::Reading);
    // The list is filled only when the lock was granted and a current disk exists; otherwise the
    // window opens empty.
    DiskAccess* d = held.ok() ? disk() : nullptr;
    if (d) list(SamFileSystem(*d));
}

void SamExtractorDialog::list(const SamFileSystem& sam) {
    dir_ = sam.directory();
    offsets_ = sam.listing().offsets;
    for (const std::string& line : sam.listing().lines) win_.listAdd(samid::List, line);
}

bool SamExtractorDialog::directoryAsListed(DiskAccess& d) {
    // The floppy is never read again, so its list is always taken as current.
    if (app_.st.diskSource == FromFloppy) return true;
    const SamFileSystem sam(d);
    // On a mismatch the list is rebuilt from the new read and false stops Extract, so the user
    // must select again from the new lines.
    if (sam.directory() == dir_) return true;
    win_.listClear(samid::List);
    list(sam);
    return false;
}

int SamExtractorDialog::command(int id, int) {
    switch (id) {
    case samid::Extract: extract(); break;
    case samid::DestDir: destDir(); break;
    case samid::Exit:
    case samid::Cancel: win_.endDialog(1); break;
    default: break;
    }
    // Every id, known or not, returns 1.
    return 1;
}

void SamExtractorDialog::failStep() {
    win_.setText(samid::Status, "Error!");
    app_.host.sleepMs(1000);
}

std::string SamExtractorDialog::destination() {
    // An empty startDir falls back to the host's current directory.
    return app_.st.startDir.empty() ? app_.host.currentDirectory() : app_.st.startDir;
}

std::vector<std::size_t> SamExtractorDialog::selectedEntries(std::vector<int> sel) const {
    // Truncation happens before mapping, and indices outside the list are dropped: with 3 lines,
    // sel {0, 5} gives {offsets_[0]}.
    if (sel.size() > kMaxSelection) sel.resize(kMaxSelection);
    std::vector<std::size_t> entries;
    for (const int index : sel)
        if (index >= 0 && static_cast<std::size_t>(index) < offsets_.size())
            entries.push_back(offsets_[static_cast<std::size_t>(index)]);
    return entries;
}

void SamExtractorDialog::show(const FileResult& result) {
    // Only Done is silent; any other status ends in "Error!", even when its reason has no box.
    if (result.status == FileStatus::Done) return;
    const SamExtractReason& why = samExtractReason(result.code);
    if (why.box) app_.host.messageBox(why.box, result.path + why.titleSuffix, BoxIcon::Error, BoxButtons::Ok, false);
    failStep();
}

void SamExtractorDialog::extract() {
    app_.floppy.seekCache = kSeekCacheNone;
    const std::vector<int> sel = win_.listSelection(samid::List);
    // An empty selection returns before the cursor changes or the disk is held.
    if (sel.empty()) return;
    win_.setCursor(Cursor::Wait);
    HeldCurrentDisk held(app_, HeldCurrentDisk::Reading);
    DiskAccess* d = held.ok() ? disk() : nullptr;
    // A changed directory returns after relisting, so nothing is extracted.
    if (!d || !directoryAsListed(*d)) return;
    TransferCallbacks callbacks;
    callbacks.line = [this](const std::string& name) { win_.setText(samid::Name, name); };
    callbacks.fileDone = [this](const FileResult& r) { show(r); };
    const SamExtractOptions options{destination(), win_.checked(samid::LogHeader)};
    extractSamFiles(*d, dir_, selectedEntries(sel), options, callbacks);
}

void SamExtractorDialog::destDir() {
    const std::optional<std::string> path = app_.host.openFile(destDirDialog(app_.st.startDir));
    if (!path || path->empty()) return;
    // The name "d" left as it was: the chosen folder and its separator.
    const std::string dir = path->substr(0, path->size() - 1);
    // If the directory cannot be set, startDir keeps its old value.
    if (!app_.host.setCurrentDirectory(dir)) {
        failStep();
        return;
    }
    // From here on destination() returns this folder.
    app_.st.startDir = dir;
    win_.setText(samid::Status, dir);
}

}  // namespace df
