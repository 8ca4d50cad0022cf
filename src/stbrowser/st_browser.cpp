/*
 * Runs the ST file browser dialog over a FAT12 volume. init mounts the volume on the current disk
 * from the stored boot figures and lists the root. Each listing fills the list box and offsets_
 * side by side, so a list index maps to the byte offset of its slot in the loaded directory;
 * openDir and the extraction use that mapping. openDir and dirUp move through the volume's depth
 * and pathStack, and reload the directory they left when a load fails. command routes each button
 * to these methods or to the add, extract and view helpers.
 */
#include "stbrowser/st_browser.h"

#include <algorithm>
#include <array>

#include "stbrowser/add_files.h"
#include "stbrowser/extract.h"
#include "stbrowser/view.h"

namespace df {

namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kDeleted = 0xE5;

std::string bytesText(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

// The part of `b` up to its first blank.
std::string upToBlank(std::span<const std::uint8_t> b) {
    // The whole span when it holds no blank.
    const auto end = std::find(b.begin(), b.end(), kBlank);
    return {b.begin(), end};
}

}  // namespace

std::string listLine(std::span<const std::uint8_t> entry) {
    // Fixed-width name: "README  TXT" of 1234 bytes gives "README  .TXT  1234".
    std::string line = bytesText(entry.subspan(0, 8)) + "." + bytesText(entry.subspan(8, 3)) + "  ";
    // The directory bit is checked first, so an entry with both bits shows as DIR.
    if (entryIsDir(entry)) return line + "DIR";
    if (entryIsLabel(entry)) return line + "VOL";
    return line + std::to_string(entrySize(entry));
}

std::string displayName(std::span<const std::uint8_t> entry) {
    std::string name = upToBlank(entry.subspan(0, 8));
    // "README  TXT" gives "README.TXT"; with a blank extension only "README" is left.
    if (entry[8] != kBlank) name += "." + upToBlank(entry.subspan(8, 3));
    return name;
}

std::string pathText(const CurrentDir& dir) {
    std::string path = "/";
    // Level 0 is not used; levels run from 1 to depth, never past kMaxDepth.
    for (int level = 1; level <= dir.depth && level <= kMaxDepth; ++level) {
        bool afterBlank = false, dotted = false;
        for (std::uint8_t c : dir.pathStack[static_cast<std::size_t>(level)]) {
            if (c == kBlank) {
                afterBlank = true;
                continue;
            }
            if (c == 0) continue;
            // Blanks are dropped, and a dot goes before the first character after a blank: "FOLDER
            // AB " gives "FOLDER.AB", and "MY DIR" gives "MY.DIR".
            if (afterBlank && !dotted) {
                path += '.';
                dotted = true;
            }
            path += static_cast<char>(c);
        }
        path += '/';
    }
    return path;
}

std::string usageLine(std::uint32_t clusters, std::uint32_t freeClusters, std::uint32_t sectorsPerCluster) {
    // Clamped to 0 when more clusters are reported free than exist. Example: 711 clusters, 100
    // free, 2 sectors each give "Used: 611 KB  Free: 100 KB".
    const std::uint64_t used = clusters >= freeClusters ? clusters - freeClusters : 0;
    return "Used: " + std::to_string(used * sectorsPerCluster / 2) + " KB  Free: " +
           std::to_string(std::uint64_t{freeClusters} * sectorsPerCluster / 2) + " KB";
}

StBrowserDialog::StBrowserDialog(App& app, Window& w) : app_(app), win_(w) {}

StBrowserDialog::~StBrowserDialog() = default;

void StBrowserDialog::init() {
    // No disk identified yet: the list stays empty and 114 keeps "uf".
    if (app_.st.geometry.spt == 0) return;
    DiskAccess* disk = currentDisk(app_);
    if (!disk) return;
    auto volume = std::make_unique<Fat12Volume>(*disk);
    // Figures that describe no volume the buffers hold: as without a disk.
    if (!volume->mount(app_.st.bootInfo)) return;
    // The volume is kept only once mount succeeds; until then every command sees no volume and
    // returns.
    volume_ = std::move(volume);
    win_.setText(stid::Path, "ROOT");
    rootListing();
    showUsage();
}

int StBrowserDialog::command(int id, int code) {
    switch (id) {
    case stid::List:
        if (code == lbn::DblClk) openDir();
        break;
    case stid::OpenDir: openDir(); break;
    case stid::DirUp: dirUp(); break;
    case stid::Extract: extract(); break;
    case stid::DestDir: destDir(); break;
    case stid::AddFiles: addFiles(*this); break;
    case stid::NewFolder: newFolder(*this); break;
    case stid::View: viewSelection(*this); break;
    case stid::Exit:
    case stid::Cancel: win_.endDialog(1); break;
    default: break;
    }
    // Every command is reported as handled.
    return 1;
}

std::vector<int> StBrowserDialog::selection() {
    std::vector<int> sel = win_.listSelection(stid::List);
    // Only the first kMaxSelection picks are used.
    if (sel.size() > kMaxSelection) sel.resize(kMaxSelection);
    return sel;
}

void StBrowserDialog::listing(std::size_t end, bool skipDots) {
    win_.listClear(stid::List);
    offsets_.clear();
    if (!volume_) return;
    const auto dir = volume_->dir();
    // The limit passed in may exceed what the buffer holds.
    end = std::min(end, dir.size());
    for (std::size_t off = 0; off + kDirEntryBytes <= end; off += kDirEntryBytes) {
        const auto slot = dir.subspan(off, kDirEntryBytes);
        // A first byte of 0 marks the end of the used slots.
        if (slot[0] == 0) break;
        if (slot[0] == kDeleted || (skipDots && slot[0] == '.')) continue;
        win_.listAdd(stid::List, listLine(slot));
        offsets_.push_back(off);
    }
}

void StBrowserDialog::rootListing() {
    // The root's size comes from the layout; subdirectories use the loaded size and hide their dot
    // entries.
    listing(volume_ ? std::size_t{volume_->layout().rootDirSectors} * kSectorBytes : 0, false);
}

void StBrowserDialog::directoryListing() { listing(volume_ ? volume_->dirBytes() : 0, true); }

void StBrowserDialog::showUsage() {
    if (!volume_) return;
    const VolumeLayout& l = volume_->layout();
    win_.setText(stid::Usage, usageLine(l.clusterCount, volume_->countFreeClusters(), l.sectorsPerCluster));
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
    // Only the first selected line is opened.
    if (sel.empty() || sel[0] < 0 || static_cast<std::size_t>(sel[0]) >= offsets_.size()) return;
    const std::size_t off = offsets_[static_cast<std::size_t>(sel[0])];
    std::array<std::uint8_t, kDirEntryBytes> entry{};
    std::copy_n(volume_->dir().begin() + static_cast<std::ptrdiff_t>(off), kDirEntryBytes, entry.begin());
    if (!entryIsDir(entry)) return;
    CurrentDir& cur = volume_->current();
    // The path holds no ninth level.
    if (cur.depth >= kMaxDepth) return;
    win_.setCursor(Cursor::Wait);
    // Remembered so that a failed load can return to the directory the list still shows.
    const unsigned from = cur.startCluster;
    cur.depth += 1;
    std::copy_n(entry.begin(), 11, cur.pathStack[static_cast<std::size_t>(cur.depth)].begin());
    if (!volume_->loadSubdir(entryStartCluster(entry))) {
        // Back to the directory the list still shows.
        cur.depth -= 1;
        if (cur.depth == 0)
            volume_->loadRootDir();
        else
            volume_->loadSubdir(from);
        return;
    }
    win_.setText(stid::Path, pathText(cur));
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
    // The ".." entry gives the parent's start cluster; 0 means the parent is the root.
    const unsigned parent = entryStartCluster(dir.subspan(kDirEntryBytes, kDirEntryBytes));
    if (parent == 0) {
        // The layout is derived again from the boot figures before the root is reloaded.
        volume_->deriveLayout(app_.st.bootInfo);
        volume_->loadRootDir();
        win_.setText(stid::Path, "ROOT");
        rootListing();
        showUsage();
        return;
    }
    const unsigned from = cur.startCluster;
    const int depth = cur.depth;
    // Never below 0.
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
