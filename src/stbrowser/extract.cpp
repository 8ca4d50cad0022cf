#include "stbrowser/extract.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "floppy/floppy.h"
#include "stbrowser/invalid_name.h"
#include "stbrowser/st_browser.h"
#include "util/file.h"
#include "util/pc_names.h"
#include "util/text.h"

namespace df {

std::optional<SystemTime> dosDateTimeToSystemTime(std::uint16_t date, std::uint16_t time) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    SystemTime t;
    t.year = 1980 + (date >> 9);
    t.month = (date >> 5) & 0x0F;
    t.day = date & 0x1F;
    t.hour = time >> 11;
    t.minute = (time >> 5) & 0x3F;
    t.second = (time & 0x1F) * 2;
    if (t.month < 1 || t.month > 12 || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    const int days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    if (t.day < 1 || t.day > days) return std::nullopt;
    return t;
}

namespace {

}  // namespace

FileDialogRequest destDirDialog(const std::string& startDir) {
    FileDialogRequest d;
    d.initialName.push_back('d');  // the file need not exist: Dest Dir keeps its folder
    d.initialDir = startDir;
    d.flags = ofn::Explorer | ofn::HideReadOnly;
    return d;
}

void chooseExtractDir(StBrowserDialog& dlg) {
    App& app = dlg.app();
    const std::optional<std::string> path = app.host.openFile(destDirDialog(app.st.startDir));
    if (!path || path->empty()) return;
    // The name "d" left as it was: the chosen folder and its separator.
    app.st.extractDir = path->substr(0, path->size() - 1);
}

namespace {

using Entry = std::array<std::uint8_t, kDirEntryBytes>;

unsigned le16(const Entry& e, std::size_t at) { return e[at] | static_cast<unsigned>(e[at + 1]) << 8; }

std::string rawName(std::span<const std::uint8_t> name11) { return {name11.begin(), name11.begin() + 11}; }

// The walk of one Extract command. Entering a folder pushes (depth,
// extractionDepth, pathStack, positionStack, extractDir), leaving it pops;
// the folder's ".." entry names the parent to reload.
class Extraction {
public:
    explicit Extraction(StBrowserDialog& dlg, Fat12Volume& vol)
        : dlg_(dlg), app_(dlg.app()), win_(dlg.window()), vol_(vol), extractDir_(app_.st.extractDir) {}

    void run();

private:
    enum class Enter { Entered, Refused, Failed };
    enum class Leave { Resume, BackAtStart, Failed };

    Entry entryAt(std::size_t offset) const;
    bool extractFolder(const Entry& e);
    Enter enterFolder(const Entry& e, std::size_t resumeAt);
    Leave leaveFolder(std::size_t& resumeAt);
    void extractFile(const Entry& e, bool selected);
    void backToStart();

    StBrowserDialog& dlg_;
    App& app_;
    Window& win_;
    Fat12Volume& vol_;
    std::string& extractDir_;
    bool useFileTimes_ = false;
    int extractionDepth_ = 0;
    int startDepth_ = 0;
    unsigned startCluster_ = 0;
    std::string startExtractDir_;
    // extractDir's length before each folder name appended to it.
    std::vector<std::size_t> dirLengths_;
    // The PC files written by this run, upper-cased.
    std::set<std::string> written_;
};

Entry Extraction::entryAt(std::size_t offset) const {
    Entry e{};
    const auto dir = vol_.dir();
    if (offset + kDirEntryBytes <= dir.size())
        std::copy_n(dir.begin() + static_cast<std::ptrdiff_t>(offset), kDirEntryBytes, e.begin());
    return e;
}

void Extraction::run() {
    extractionDepth_ = 0;
    app_.floppy.seekCache = kSeekCacheNone;
    const std::vector<int> sel = dlg_.selection();
    if (sel.empty()) return;
    win_.setCursor(Cursor::Wait);
    useFileTimes_ = !win_.checked(stid::CurrentTime);
    // The starting directory is listed again after each folder, so the
    // offsets taken now keep naming the selected entries.
    const std::vector<std::size_t> offsets = dlg_.listEntryOffsets();
    const CurrentDir& cur = vol_.current();
    startDepth_ = cur.depth;
    startCluster_ = cur.startCluster;
    startExtractDir_ = extractDir_;
    for (int index : sel) {
        if (index < 0 || static_cast<std::size_t>(index) >= offsets.size()) continue;
        const Entry e = entryAt(offsets[static_cast<std::size_t>(index)]);
        if (entryIsLabel(e)) continue;
        dlg_.beginEntry(displayName(e));
        if (!entryIsDir(e)) {
            extractFile(e, true);
        } else if (!extractFolder(e)) {
            backToStart();
            return;
        }
    }
}

// False when a folder could not be read: the command ends.
bool Extraction::extractFolder(const Entry& e) {
    switch (enterFolder(e, 0)) {
    case Enter::Refused: return true;
    case Enter::Failed: return false;
    case Enter::Entered: break;
    }
    std::size_t offset = 0;
    int appended = 0;  // lines appended since this walk began or resumed
    for (;;) {
        bool entered = false;
        const std::size_t end = std::min(kSubdirLoadLimit, vol_.dirBytes());
        for (; offset + kDirEntryBytes <= end; offset += kDirEntryBytes) {
            const Entry s = entryAt(offset);
            if (s[0] == 0x00) break;
            if (s[0] == 0xE5 || s[0] == '.') continue;
            win_.listAdd(stid::List, listLine(s));
            ++appended;
            win_.listSetTopIndex(stid::List, appended - 1);
            win_.repaint();
            dlg_.beginEntry(displayName(s));
            if (entryIsDir(s)) {
                const Enter r = enterFolder(s, offset);
                if (r == Enter::Failed) return false;
                if (r == Enter::Entered) {
                    entered = true;
                    break;
                }
            } else if (!entryIsLabel(s)) {
                // A label (or a long-name slot, which looks like one) has no data.
                extractFile(s, false);
            }
        }
        if (entered) {
            offset = 0;
            appended = 0;
            continue;
        }
        switch (leaveFolder(offset)) {
        case Leave::Failed: return false;
        case Leave::BackAtStart: return true;
        case Leave::Resume: appended = 0; break;
        }
    }
}

Extraction::Enter Extraction::enterFolder(const Entry& e, std::size_t resumeAt) {
    CurrentDir& cur = vol_.current();
    const std::string name = displayName(e);
    // The path holds kMaxDepth levels; and a folder is made only under a name
    // that stays inside extractDir.
    if (cur.depth >= kMaxDepth || !pcNameAllowed(name)) {
        dlg_.failStep();
        return Enter::Refused;
    }
    ++extractionDepth_;
    cur.positionStack[static_cast<std::size_t>(cur.depth)] = static_cast<std::int32_t>(resumeAt);
    ++cur.depth;
    auto& level = cur.pathStack[static_cast<std::size_t>(cur.depth)];
    std::copy_n(e.begin(), level.size(), level.begin());
    win_.setText(stid::Path, rawName(level));
    if (!vol_.loadSubdir(entryStartCluster(e))) return Enter::Failed;
    win_.listClear(stid::List);
    const char sep = !extractDir_.empty() && (extractDir_.back() == '/' || extractDir_.back() == '\\')
                         ? extractDir_.back()
                         : '\\';
    dirLengths_.push_back(extractDir_.size());
    extractDir_ += name + sep;
    // An existing folder is fine; a failure shows when its files are created.
    makeFolder(extractDir_);
    return Enter::Entered;
}

Extraction::Leave Extraction::leaveFolder(std::size_t& resumeAt) {
    const auto dir = vol_.dir();
    const bool hasDotEntry = dir[0] == '.';
    const unsigned parent = entryStartCluster(dir.subspan(kDirEntryBytes, kDirEntryBytes));
    CurrentDir& cur = vol_.current();
    --cur.depth;
    --extractionDepth_;
    extractDir_.resize(dirLengths_.back());
    dirLengths_.pop_back();
    // Without its ".." entry the folder names no parent to go back to.
    if (!hasDotEntry) return Leave::Failed;
    if (cur.depth == 0) {
        if (!vol_.loadRootDir()) return Leave::Failed;
        win_.setText(stid::Path, "ROOT");
        dlg_.directoryListing();
        win_.repaint();
        return Leave::BackAtStart;
    }
    win_.setText(stid::Path, rawName(cur.pathStack[static_cast<std::size_t>(cur.depth)]));
    if (!vol_.loadSubdir(parent)) return Leave::Failed;
    if (extractionDepth_ > 0) {
        resumeAt = static_cast<std::size_t>(cur.positionStack[static_cast<std::size_t>(cur.depth)]) + kDirEntryBytes;
        return Leave::Resume;
    }
    dlg_.directoryListing();
    return Leave::BackAtStart;
}

// After a folder that could not be read: the browser shows the directory
// where Extract started again, with extractDir as it was.
void Extraction::backToStart() {
    CurrentDir& cur = vol_.current();
    extractDir_ = startExtractDir_;
    dirLengths_.clear();
    extractionDepth_ = 0;
    if (startDepth_ == 0) {
        vol_.loadRootDir();
        win_.setText(stid::Path, "ROOT");
    } else {
        vol_.loadSubdir(startCluster_);
        cur.depth = startDepth_;
        win_.setText(stid::Path, rawName(cur.pathStack[static_cast<std::size_t>(startDepth_)]));
    }
    cur.depth = startDepth_;
    dlg_.directoryListing();
    win_.repaint();
}

void Extraction::extractFile(const Entry& e, bool selected) {
    const std::uint32_t size = entrySize(e);
    // A file of no bytes has no clusters to read.
    if (size > 0 && !vol_.readChainData(entryStartCluster(e), size)) {
        dlg_.failStep();
        return;
    }
    std::string& name = app_.st.nameBuffer;
    name = displayName(e);
    File out;
    std::string path;
    for (;;) {
        path = extractDir_ + name;
        // A name that would leave extractDir, or replace a file this run has
        // already written, is handled as one the PC refuses.
        if (pcNameAllowed(name) && !written_.count(upperAscii(path)) && out.open(path, File::Write)) break;
        if (!askForName(app_)) {
            dlg_.failStep();
            return;
        }
    }
    written_.insert(upperAscii(path));
    out.unbuffered();  // the whole file in one write
    const std::size_t n = out.write(vol_.fileBuffer(size).data(), size);
    out.close();
    if (n < size) {
        dlg_.failStep();
        return;
    }
    if (!useFileTimes_) return;
    // The disk's date and time are taken as UTC. One that names no moment
    // leaves the file's own times.
    if (const auto t = dosDateTimeToSystemTime(static_cast<std::uint16_t>(le16(e, 24)),
                                               static_cast<std::uint16_t>(le16(e, 22)))) {
        app_.host.setFileTimes(path, FileTimes{t, std::nullopt, t});
    } else if (selected) {
        app_.host.messageBox("Bad timestamp of file", name, BoxIcon::Warning, BoxButtons::Ok, false);
    }
}

}  // namespace

void extractSelection(StBrowserDialog& dlg) {
    Fat12Volume* vol = dlg.volume();
    if (!vol) {
        dlg.app().floppy.seekCache = kSeekCacheNone;
        return;
    }
    Extraction(dlg, *vol).run();
}

}  // namespace df
