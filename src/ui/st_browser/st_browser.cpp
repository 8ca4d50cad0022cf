#include "ui/st_browser/st_browser.h"

#include <algorithm>
#include <array>

#include "filesystems/fat12/fat12_dir.h"
#include "ui/st_browser/add_files.h"
#include "ui/st_browser/extract.h"
#include "ui/st_browser/view.h"
#include "util/file.h"

namespace df {

namespace {

// The sectors of the disk in use where they are known: an image's, by its
// working geometry or, for a raw file, its whole sectors when they are
// more; not the floppy's.
std::optional<std::uint64_t> diskSectors(const AppState& st) {
    if (st.diskSource == FromFloppy) return std::nullopt;
    const Geometry& g = st.geometry;
    const std::uint64_t tracks = std::uint64_t(std::max(g.cyls, 0)) * std::uint64_t(std::max(g.sides, 0));
    const std::uint64_t mapped = tracks * std::uint64_t(std::max(g.spt, 0));
    if (st.imageKind != KindRaw) return mapped;
    File f(st.imagePath, File::Read);
    const std::int64_t bytes = f ? f.size() : 0;
    return std::max(mapped, std::uint64_t(std::max<std::int64_t>(bytes, 0)) / kSectorBytes);
}

// The box of a volume the model does not take; nothing for figures that
// describe no volume at all (the window stays as without a disk).
const char* refusalBox(VolumeRefusal r) {
    switch (r) {
    case VolumeRefusal::SectorSize: return "Sector size not supported";
    case VolumeRefusal::Fat16: return "FAT16 not supported";
    case VolumeRefusal::FatsOutside:
    case VolumeRefusal::RootOutside:
    case VolumeRefusal::DataOutside: return "Bad FAT figures";
    default: return nullptr;
    }
}

}  // namespace

std::string usageLine(std::uint32_t clusters, std::uint32_t freeClusters, std::uint32_t sectorsPerCluster) {
    const std::uint64_t used = clusters >= freeClusters ? clusters - freeClusters : 0;
    return "Used: " + std::to_string(used * sectorsPerCluster / 2) + " KB  Free: " +
           std::to_string(std::uint64_t{freeClusters} * sectorsPerCluster / 2) + " KB";
}

StBrowserDialog::StBrowserDialog(App& app, Window& w) : app_(app), win_(w), disk_(app) {}

StBrowserDialog::~StBrowserDialog() = default;

void StBrowserDialog::init() {
    // No disk identified yet: the list stays empty and 114 keeps "uf".
    if (app_.st.geometry.spt == 0) return;
    HeldCurrentDisk held(app_, HeldCurrentDisk::Reading);
    if (!held.ok() || !currentDisk(app_)) return;
    auto volume = std::make_unique<Fat12Volume>(disk_);
    // A volume the model does not take: as without a disk, told in a box
    // when the figures name what is not supported.
    if (!volume->mount(app_.st.bootInfo, diskSectors(app_.st))) {
        if (const char* box = refusalBox(volume->refusal())) app_.host.messageBox(box, "Error", BoxIcon::Error);
        return;
    }
    volume_ = std::move(volume);
    win_.setText(stid::Path, "ROOT");
    rootListing();
    showUsage();
}

int StBrowserDialog::command(int id, int code) {
    switch (id) {
    case stid::List:
        if (code == lbn::DblClk) reading([this] { openDir(); });
        break;
    case stid::OpenDir: reading([this] { openDir(); }); break;
    case stid::DirUp: reading([this] { dirUp(); }); break;
    case stid::Extract: reading([this] { extract(); }); break;
    case stid::DestDir: destDir(); break;
    case stid::AddFiles: addFilesClicked(*this); break;
    case stid::NewFolder: newFolderClicked(*this); break;
    case stid::View: reading([this] { viewSelection(*this); }); break;
    case stid::Exit:
    case stid::Cancel: win_.endDialog(1); break;
    default: break;
    }
    return 1;
}

std::vector<int> StBrowserDialog::selection() {
    std::vector<int> sel = win_.listSelection(stid::List);
    if (sel.size() > kMaxSelection) sel.resize(kMaxSelection);
    return sel;
}

void StBrowserDialog::showSlots(std::vector<std::size_t> slots) {
    win_.listClear(stid::List);
    offsets_ = std::move(slots);
    for (std::size_t off : offsets_) win_.listAdd(stid::List, listLine(entryAt(*volume_, off)));
}

void StBrowserDialog::rootListing() { showSlots(volume_ ? rootSlots(*volume_) : std::vector<std::size_t>{}); }

void StBrowserDialog::directoryListing() { showSlots(volume_ ? directorySlots(*volume_) : std::vector<std::size_t>{}); }

void StBrowserDialog::showUsage() {
    if (!volume_) return;
    const VolumeLayout& l = volume_->layout();
    win_.setText(stid::Usage, usageLine(l.clusterCount, volume_->countFreeClusters(), l.sectorsPerCluster));
}

template <class Command>
void StBrowserDialog::reading(Command command) {
    // Without a volume the commands do nothing, and nothing is locked.
    if (!volume_) return command();
    HeldCurrentDisk held(app_, HeldCurrentDisk::Reading);
    if (held.ok() && readAgain()) command();
}

void StBrowserDialog::showDirectory() {
    const CurrentDir& cur = volume_->current();
    win_.setText(stid::Path, cur.depth == 0 ? "ROOT" : pathText(cur));
    if (cur.depth == 0)
        rootListing();
    else
        directoryListing();
    showUsage();
}

bool StBrowserDialog::readAgain() {
    if (!volume_ || app_.st.diskSource == FromFloppy) return true;
    const std::vector<std::uint8_t> shown(volume_->dir().begin(), volume_->dir().end());
    const unsigned freeBefore = volume_->countFreeClusters();
    const CurrentDir where = volume_->current();
    if (!volume_->mount(app_.st.bootInfo, diskSectors(app_.st))) {
        // No volume the window takes any more: as without a disk.
        volume_.reset();
        showSlots({});
        return false;
    }
    CurrentDir& cur = volume_->current();
    if (where.depth > 0 && volume_->loadSubdir(where.startCluster)) {
        cur.depth = where.depth;
        cur.pathStack = where.pathStack;
        cur.positionStack = where.positionStack;
    }
    const auto dir = volume_->dir();
    const bool same = cur.depth == where.depth && std::equal(dir.begin(), dir.end(), shown.begin(), shown.end());
    if (!same)
        showDirectory();
    else if (volume_->countFreeClusters() != freeBefore)
        showUsage();
    return same;
}

void StBrowserDialog::beginEntry(const std::string& name) {
    win_.setText(stid::Name, name);
    win_.setText(stid::Status, " ");
}

void StBrowserDialog::failStep() {
    win_.setText(stid::Status, "Error!");
    app_.host.sleepMs(1000);
}

void StBrowserDialog::openDir() {
    if (!volume_) return;
    const std::vector<int> sel = selection();
    if (sel.empty() || sel[0] < 0 || static_cast<std::size_t>(sel[0]) >= offsets_.size()) return;
    const DirEntry entry = entryAt(*volume_, offsets_[static_cast<std::size_t>(sel[0])]);
    // The path holds no ninth level.
    if (!entryIsDir(entry) || volume_->current().depth >= kMaxDepth) return;
    win_.setCursor(Cursor::Wait);
    // A folder that cannot be read leaves the directory the list still shows.
    if (!openFolder(*volume_, entry)) return;
    win_.setText(stid::Path, pathText(volume_->current()));
    directoryListing();
}

void StBrowserDialog::dirUp() {
    if (!volume_) return;
    const auto dir = volume_->dir();
    CurrentDir& cur = volume_->current();
    // A subdirectory starts with its "." entry; slot 1 is "..". A root entry
    // whose name starts with "." does not make the root one.
    if (dir[0] != '.' || cur.depth == 0) return;
    win_.setCursor(Cursor::Wait);
    const unsigned parent = entryStartCluster(dir.subspan(kDirEntryBytes, kDirEntryBytes));
    if (parent == 0) {
        volume_->deriveLayout(app_.st.bootInfo);
        volume_->loadRootDir();
        win_.setText(stid::Path, "ROOT");
        rootListing();
        showUsage();
        return;
    }
    const unsigned from = cur.startCluster;
    const int depth = cur.depth;
    cur.depth = std::max(depth - 1, 0);
    if (!volume_->loadSubdir(parent)) {
        // Back to the directory the list still shows.
        cur.depth = depth;
        volume_->loadSubdir(from);
        return;
    }
    win_.setText(stid::Path, pathText(cur));
    directoryListing();
}

void StBrowserDialog::extract() { extractSelection(*this); }

void StBrowserDialog::destDir() { chooseExtractDir(*this); }

}  // namespace df
