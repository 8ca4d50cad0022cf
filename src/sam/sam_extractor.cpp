/*
 * Runs the SAM Coupe extraction dialog. init checks that an MSA image has the SAM layout, reads
 * the directory and fills the list with one line per entry, keeping each line's offset into the
 * directory bytes. Extract copies each selected entry to a PC file in the destination folder,
 * optionally with a header log beside it, and shows failures on the status line with a one-second
 * pause. DestDir picks the destination through the Open dialog and makes it the current directory.
 * msaRefused_, set by init, makes disk() return null, so Extract then skips every entry.
 */
#include "sam/sam_extractor.h"

#include <algorithm>
#include <set>

#include "floppy/floppy.h"
#include "filesystems/sam/sam_disk.h"
#include "stbrowser/extract.h"
#include "util/file.h"
#include "util/pc_names.h"
#include "util/text.h"

namespace df {

namespace {

// The most selected lines Extract takes.
constexpr std::size_t kMaxSelection = 256;


}  // namespace

bool samPcNameAllowed(const std::string& name) {
    // pcNameAllowed refuses what stays after Windows has dropped the
    // trailing blanks and dots: empty, "." and "..", separators, colons,
    // control characters, < > " | ? * and device names.
    return pcNameAllowed(windowsStoredName(name));
}

SamExtractorDialog::SamExtractorDialog(App& app, Window& w) : app_(app), win_(w) {}

SamExtractorDialog::~SamExtractorDialog() = default;

DiskAccess* SamExtractorDialog::disk() {
    const AppState& st = app_.st;
    if (st.diskSource == FromImage && st.imageKind == KindMsa && msaRefused_) return nullptr;
    return currentDisk(app_);
}

void SamExtractorDialog::init() {
    const AppState& st = app_.st;
    if (st.diskSource == FromImage && st.imageKind == KindMsa) {
        std::uint8_t header[10] = {};
        File f(st.imagePath, File::Read);
        // A missing or short file passes fewer than 10 bytes, and the span carries only the bytes
        // actually read.
        const std::size_t n = f ? f.read(header, sizeof header) : 0;
        f.close();
        if (!msaHoldsSamLayout(std::span<const std::uint8_t>(header, n))) {
            msaRefused_ = true;
            app_.host.messageBox(kSamMsaRefused, kSamCaption, BoxIcon::Error);
            return;
        }
    }
    DiskAccess* d = disk();
    if (!d) return;
    readSamDirectory(*d, dir_);
    SamListing l = samListing(dir_);
    // offsets_[i] is the directory offset for list line i, because the lines are added in the same
    // order.
    offsets_ = std::move(l.offsets);
    for (const std::string& line : l.lines) win_.listAdd(samid::List, line);
}

int SamExtractorDialog::command(int id, int) {
    switch (id) {
    case samid::Extract: extract(); break;
    case samid::DestDir: destDir(); break;
    case samid::Exit:
    case samid::Cancel: win_.endDialog(1); break;
    default: break;
    }
    return 1;
}

void SamExtractorDialog::failStep() {
    win_.setText(samid::Status, "Error!");
    app_.host.sleepMs(1000);
}

std::string SamExtractorDialog::destination() {
    // An empty startDir falls back to the process's current directory, which destDir also sets.
    return app_.st.startDir.empty() ? app_.host.currentDirectory() : app_.st.startDir;
}

void SamExtractorDialog::extract() {
    app_.floppy.seekCache = kSeekCacheNone;
    std::vector<int> sel = win_.listSelection(samid::List);
    if (sel.empty()) return;
    // Only the first 256 selected lines are processed; with 300 selected, the selection's
    // positions 256 to 299 are dropped.
    if (sel.size() > kMaxSelection) sel.resize(kMaxSelection);
    win_.setCursor(Cursor::Wait);
    DiskAccess* d = disk();
    const std::string dest = destination();
    // The names this command has written: a second entry of the same name
    // does not replace the first.
    std::set<std::string> written;
    for (int index : sel) {
        // An index outside the listing, or having no disk, skips the line with no message.
        if (!d || index < 0 || static_cast<std::size_t>(index) >= offsets_.size()) continue;
        const std::span<const std::uint8_t> e(dir_.data() + offsets_[static_cast<std::size_t>(index)], kSamEntryBytes);
        const std::string name = samName(e);
        win_.setText(samid::Name, name);
        const SamFileContents file = reader_.read(*d, e);
        // A bad first sector writes nothing and shows the error status; any other end still writes
        // the bytes that were read.
        if (file.end == SamFileEnd::BadFirstSector) {
            failStep();
            continue;
        }
        File out;
        // The file is refused when its name is not allowed, when a name with the same key was
        // already written by this command, or when it cannot be opened for writing.
        if (!samPcNameAllowed(name) || written.count(pcNameKey(name)) || !out.open(joinPath(dest, name), File::Write)) {
            app_.host.messageBox("File open error.", name, BoxIcon::Error, BoxButtons::Ok, false);
            failStep();
            continue;
        }
        written.insert(pcNameKey(name));
        // Any end other than Whole starts ok as false, so a partial file is still written but
        // reported as failed.
        bool ok = file.end == SamFileEnd::Whole;
        if (win_.checked(samid::LogHeader)) {
            const std::string logName = name + ".log";
            File log;
            if (!samPcNameAllowed(logName) || written.count(pcNameKey(logName)) ||
                !log.open(joinPath(dest, logName), File::Write)) {
                app_.host.messageBox("Log File open error.", logName, BoxIcon::Error, BoxButtons::Ok, false);
                failStep();
                continue;
            }
            written.insert(pcNameKey(logName));
            // A failed log write marks the entry as failed but does not stop the data write.
            ok = log.write(samHeaderLog(file.header)) && ok;
        }
        const std::size_t n = out.write(file.data.data(), file.data.size());
        ok = out.flush() && ok;
        out.close();
        // The entry also fails when fewer bytes were written than the length recorded in its
        // directory entry.
        if (!ok || n != samLength(e)) failStep();
    }
}

void SamExtractorDialog::destDir() {
    const std::optional<std::string> path = app_.host.openFile(destDirDialog(app_.st.startDir));
    if (!path || path->empty()) return;
    // The name "d" left as it was: the chosen folder and its separator.
    const std::string dir = path->substr(0, path->size() - 1);
    // If the folder cannot be made current, startDir and the status line stay unchanged.
    if (!app_.host.setCurrentDirectory(dir)) {
        failStep();
        return;
    }
    app_.st.startDir = dir;
    win_.setText(samid::Status, dir);
}

}  // namespace df
