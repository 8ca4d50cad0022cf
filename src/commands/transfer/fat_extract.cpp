#include "commands/transfer/fat_extract.h"

#include <algorithm>
#include <optional>
#include <set>

#include "filesystems/fat12/fat12_dir.h"
#include "filesystems/fat12/fat12_long_names.h"
#include "util/file.h"
#include "util/pc_names.h"
#include "util/text.h"

namespace df {

const FatExtractReason& fatExtractReason(int code) {
    return reasonRow(kFatExtractReasons, code);
}

namespace {

std::string rawName(std::span<const std::uint8_t> name11) { return {name11.begin(), name11.begin() + 11}; }

template <class F, class... A>
void tell(const F& f, A&&... a) {
    if (f) f(std::forward<A>(a)...);
}

// The walk of one Extract command. Entering a folder pushes (depth,
// extractionDepth, the slot to resume the parent at, folder name), leaving it
// pops; the folder's ".." entry names the parent to reload. The volume's
// path and position stacks, which the window shows, follow the first
// kMaxDepth levels; a walk of any depth keeps its own resume slots.
class Extraction {
public:
    Extraction(Fat12Volume& vol, const ExtractOptions& o, const TransferCallbacks& cb, const ExtractView& view)
        : vol_(vol), options_(o), cb_(cb), view_(view) {}

    std::vector<FileResult> run(const std::vector<std::size_t>& slots);

private:
    enum class Enter { Entered, Refused, Failed };
    enum class Walk { Entered, End, Failed };
    enum class Leave { Resume, BackAtStart, Failed };

    bool extractFolder(const DirEntry& e, std::size_t slot);
    Walk walkEntries(std::size_t& offset);
    Enter enterFolder(const DirEntry& e, std::size_t slot, std::size_t resumeAt);
    Leave leaveFolder(std::size_t& resumeAt);
    Leave backInParent(unsigned parent, std::size_t& resumeAt);
    void backToStart();
    void extractFile(const DirEntry& e, std::size_t slot, bool selected);
    int writePcFile(const DirEntry& e, std::uint32_t size, NewFile& out);
    std::optional<std::uint32_t> bytesToWrite(const DirEntry& e) const;
    int damageCode(const DirEntry& e, std::uint32_t written) const;
    // The PC name of the entry in `slot` of the loaded folder.
    std::string pcName(const DirEntry& e, std::size_t slot) const;
    int openPcFile(std::string name, NewFile& out, std::string& path);

    // The PC folder the walk writes into, and a name's path below the start.
    std::string destination() const;
    std::string pathOf(const std::string& name) const;
    void add(const std::string& path, int code, std::uint64_t bytes = 0);
    int unreadableFolderCode() const {
        return options_.goOnAfterUnreadableFolder ? kExtractFolderPassedOver : kExtractFolderUnreadable;
    }

    Fat12Volume& vol_;
    const ExtractOptions& options_;
    const TransferCallbacks& cb_;
    const ExtractView& view_;
    std::vector<FileResult> results_;
    int extractionDepth_ = 0;
    int startDepth_ = 0;
    unsigned startCluster_ = 0;
    // The PC names of the folders entered, and where each parent resumes.
    std::vector<std::string> folders_;
    std::vector<std::size_t> resumeAt_;
    // The PC files written by this run, upper-cased.
    std::set<std::string> written_;
};

std::vector<FileResult> Extraction::run(const std::vector<std::size_t>& slots) {
    startDepth_ = vol_.current().depth;
    startCluster_ = vol_.current().startCluster;
    for (std::size_t offset : slots) {
        if (cb_.aborted()) break;
        const DirEntry e = entryAt(vol_, offset);
        if (entryIsLabel(e)) continue;
        cb_.report(displayName(e));
        if (!entryIsDir(e)) {
            extractFile(e, offset, true);
        } else if (!extractFolder(e, offset)) {
            backToStart();
            if (!options_.goOnAfterUnreadableFolder) break;
        }
    }
    return std::move(results_);
}

std::string Extraction::destination() const {
    const std::string& d = options_.destination;
    const char sep = !d.empty() && (d.back() == '/' || d.back() == '\\') ? d.back() : '\\';
    std::string path = d;
    for (const std::string& f : folders_) path += f + sep;
    return path;
}

std::string Extraction::pathOf(const std::string& name) const {
    std::string path;
    for (const std::string& f : folders_) path += f + "/";
    return path + name;
}

void Extraction::add(const std::string& path, int code, std::uint64_t bytes) {
    const bool failed = code != kExtractDone && code != kExtractBadTime;
    std::string reason = fatExtractReason(code).reason;
    // The system's own words for a PC file it did not take.
    if (code == kExtractNotWritten && !lastFileError().empty()) reason += ": " + lastFileError();
    cb_.add(results_, FileResult{path, failed ? FileStatus::Failed : FileStatus::Done, reason, bytes, code});
}

// False when a folder could not be read: the command ends.
bool Extraction::extractFolder(const DirEntry& e, std::size_t slot) {
    switch (enterFolder(e, slot, 0)) {
    case Enter::Refused: return true;
    case Enter::Failed: return false;
    case Enter::Entered: break;
    }
    std::size_t offset = 0;
    for (;;) {
        const Walk w = walkEntries(offset);
        if (w == Walk::Failed) return false;
        if (w == Walk::Entered) {
            offset = 0;
            continue;
        }
        switch (leaveFolder(offset)) {
        case Leave::Failed: return false;
        case Leave::BackAtStart: return true;
        case Leave::Resume: break;
        }
    }
}

// The entries of the loaded folder from `offset` on, until one is a folder
// that is entered.
Extraction::Walk Extraction::walkEntries(std::size_t& offset) {
    int appended = 0;  // lines since this walk began or resumed
    const std::size_t end = vol_.dirBytes();
    for (; offset + kDirEntryBytes <= end; offset += kDirEntryBytes) {
        const DirEntry s = entryAt(vol_, offset);
        if (s[0] == 0x00) break;
        if (s[0] == 0xE5 || s[0] == '.' || isLongNameSlot(s)) continue;
        tell(view_.walkLine, listLine(s), appended++);
        cb_.report(displayName(s));
        if (entryIsDir(s)) {
            const Enter r = enterFolder(s, offset, offset);
            if (r == Enter::Failed && !options_.goOnAfterUnreadableFolder) return Walk::Failed;
            if (r == Enter::Entered) return Walk::Entered;
        } else if (!entryIsLabel(s)) {
            // A label has no data.
            extractFile(s, offset, false);
        }
    }
    return Walk::End;
}

Extraction::Enter Extraction::enterFolder(const DirEntry& e, std::size_t slot, std::size_t resumeAt) {
    CurrentDir& cur = vol_.current();
    const std::string name = pcName(e, slot);
    // The path holds kMaxDepth levels; and a folder is made only under a name
    // that stays inside the destination.
    if ((!options_.anyDepth && cur.depth >= kMaxDepth) || !pcNameAllowed(name)) {
        add(pathOf(name), kExtractFolderRefused);
        return Enter::Refused;
    }
    ++extractionDepth_;
    resumeAt_.push_back(resumeAt);
    if (cur.depth < kMaxDepth) cur.positionStack[static_cast<std::size_t>(cur.depth)] = static_cast<std::int32_t>(resumeAt);
    ++cur.depth;
    if (cur.depth <= kMaxDepth) {
        auto& level = cur.pathStack[static_cast<std::size_t>(cur.depth)];
        std::copy_n(e.begin(), level.size(), level.begin());
        tell(view_.path, rawName(level));
    }
    if (!vol_.loadSubdir(entryStartCluster(e))) {
        add(pathOf(name), unreadableFolderCode());
        // The folder as it was: the walk may go on with the next entry.
        --extractionDepth_;
        resumeAt_.pop_back();
        --cur.depth;
        return Enter::Failed;
    }
    tell(view_.clearList);
    folders_.push_back(name);
    // An existing folder is fine; a failure shows when its files are created.
    makeFolder(destination());
    return Enter::Entered;
}

Extraction::Leave Extraction::leaveFolder(std::size_t& resumeAt) {
    const auto dir = vol_.dir();
    const bool hasDotEntry = dir[0] == '.';
    const unsigned parent = entryStartCluster(dir.subspan(kDirEntryBytes, kDirEntryBytes));
    const std::string here = pathOf("");
    --vol_.current().depth;
    --extractionDepth_;
    folders_.pop_back();
    const std::size_t parentResume = resumeAt_.back();
    resumeAt_.pop_back();
    // Without its ".." entry the folder names no parent to go back to.
    resumeAt = parentResume;
    const Leave l = hasDotEntry ? backInParent(parent, resumeAt) : Leave::Failed;
    if (l == Leave::Failed) add(here.substr(0, here.size() - 1), unreadableFolderCode());
    return l;
}

Extraction::Leave Extraction::backInParent(unsigned parent, std::size_t& resumeAt) {
    CurrentDir& cur = vol_.current();
    if (cur.depth == 0) {
        if (!vol_.loadRootDir()) return Leave::Failed;
        tell(view_.path, std::string("ROOT"));
        tell(view_.relist);
        tell(view_.repaint);
        return Leave::BackAtStart;
    }
    if (cur.depth <= kMaxDepth) tell(view_.path, rawName(cur.pathStack[static_cast<std::size_t>(cur.depth)]));
    if (!vol_.loadSubdir(parent)) return Leave::Failed;
    if (extractionDepth_ > 0) {
        resumeAt += kDirEntryBytes;
        return Leave::Resume;
    }
    tell(view_.relist);
    return Leave::BackAtStart;
}

// After a folder that could not be read: the directory where Extract
// started is loaded and shown again.
void Extraction::backToStart() {
    CurrentDir& cur = vol_.current();
    folders_.clear();
    resumeAt_.clear();
    extractionDepth_ = 0;
    if (startDepth_ == 0) {
        vol_.loadRootDir();
        tell(view_.path, std::string("ROOT"));
    } else {
        vol_.loadSubdir(startCluster_);
        tell(view_.path, rawName(cur.pathStack[static_cast<std::size_t>(startDepth_)]));
    }
    cur.depth = startDepth_;
    tell(view_.relist);
    tell(view_.repaint);
}

std::string Extraction::pcName(const DirEntry& e, std::size_t slot) const {
    if (options_.longNames) {
        if (const std::optional<std::string> name = longNameAt(vol_.dir(), slot); name && pcNameAllowed(*name))
            return *name;
        return casedShortPcName(e);
    }
    return options_.firstByteE5 ? shortPcName(e) : displayName(e);
}

void Extraction::extractFile(const DirEntry& e, std::size_t slot, bool selected) {
    const std::string name = pcName(e, slot);
    const std::string diskPath = pathOf(name);
    const std::optional<std::uint32_t> size = bytesToWrite(e);
    if (!size) return add(diskPath, kExtractUnreadable);
    // A file of no bytes has no clusters to read.
    if (!options_.stream && *size > 0 && !vol_.readChainData(entryStartCluster(e), *size))
        return add(diskPath, kExtractUnreadable);
    NewFile out;
    std::string path;
    if (const int refused = openPcFile(name, out, path)) return add(diskPath, refused);
    if (const int failed = writePcFile(e, *size, out)) return add(diskPath, failed);
    const int damage = damageCode(e, *size);
    if (!options_.useDiskTimes) return add(diskPath, damage, *size);
    // The disk's date and time are taken as UTC. One that names no moment
    // leaves the file's own times.
    const DosDateTime dos = entryDateTime(e);
    const std::optional<SystemTime> t = dosDateTimeToSystemTime(dos.date, dos.time);
    if (t) tell(options_.setFileTimes, path, *t);
    if (damage != kExtractDone) return add(diskPath, damage, *size);
    add(diskPath, !t && selected ? kExtractBadTime : kExtractDone, *size);
}

// The bytes written for the entry: its size, or, when that is larger than
// the data area (a damaged entry), the whole clusters of its chain, never
// more; nothing when that chain cannot be followed.
std::optional<std::uint32_t> Extraction::bytesToWrite(const DirEntry& e) const {
    const std::uint32_t size = entrySize(e);
    if (size <= vol_.dataAreaBytes()) return size;
    const std::optional<std::uint64_t> chain = vol_.chainBytes(entryStartCluster(e));
    if (!chain) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(*chain, size));
}

// With reportShortChains, a file written short of its size is a failed
// result naming why: a size larger than the disk, or a chain that ends early.
int Extraction::damageCode(const DirEntry& e, std::uint32_t written) const {
    if (!options_.reportShortChains || written == 0) return kExtractDone;
    if (entrySize(e) > vol_.dataAreaBytes()) return kExtractSizeBeyondDisk;
    return vol_.chainBytesRead() < written ? kExtractChainShort : kExtractDone;
}

// The file's bytes into the open PC file, which is kept only when they all
// reached it: kExtractDone, or why not.
int Extraction::writePcFile(const DirEntry& e, std::uint32_t size, NewFile& out) {
    File& f = out.file();
    if (!options_.stream) {
        f.unbuffered();  // the whole file in one write
        if (f.write(vol_.fileBuffer(size).data(), size) < size) return kExtractNotWritten;
    } else if (size > 0) {
        bool writeFailed = false;
        const auto sink = [&](const std::uint8_t* bytes, std::size_t n) {
            writeFailed = f.write(bytes, n) < n;
            return !writeFailed;
        };
        if (!vol_.streamChainData(entryStartCluster(e), size, sink))
            return writeFailed ? kExtractNotWritten : kExtractUnreadable;
    }
    return out.commit() ? kExtractDone : kExtractNotWritten;
}

// The PC file for `name` in the destination, opened, and its path; or why
// not. A name that would leave the destination, or replace a file this run
// has already written, is handled as one the PC refuses.
int Extraction::openPcFile(std::string name, NewFile& out, std::string& path) {
    for (;;) {
        path = destination() + name;
        if (pcNameAllowed(name) && !written_.count(upperAscii(path))) {
            if (out.open(path, options_.replaceFiles)) {
                written_.insert(upperAscii(path));
                return kExtractDone;
            }
            if (!options_.replaceFiles && regularFileSize(path)) return kExtractExists;
        }
        const std::optional<std::string> other = cb_.otherName(name);
        if (!other) return kExtractNameRefused;
        name = *other;
    }
}

}  // namespace

std::vector<FileResult> extractEntries(Fat12Volume& vol, const std::vector<std::size_t>& slots,
                                       const ExtractOptions& options, const TransferCallbacks& cb,
                                       const ExtractView& view) {
    return Extraction(vol, options, cb, view).run(slots);
}

}  // namespace df
