#include "commands/transfer/fat_add.h"

#include <algorithm>
#include <filesystem>

#include "filesystems/fat12/fat12_dir.h"
#include "filesystems/fat12/fat12_long_names.h"
#include "util/file.h"
#include "util/pc_names.h"

namespace df {

const FatAddReason& fatAddReason(int code) {
    return reasonRow(kFatAddReasons, code);
}

namespace {

FileResult result(const std::string& path, int code, std::uint64_t bytes = 0) {
    const FileStatus status = code == kAddDone ? FileStatus::Done : FileStatus::Failed;
    return {path, status, fatAddReason(code).reason, bytes, code};
}

// The code of a refused place for a new entry.
int placeCode(FsError e, int diskFull) {
    switch (e) {
    case FsError::DiskFull: return diskFull;
    case FsError::Exists: return kAddNameExists;
    case FsError::WriteFailed: return kAddNotWritten;
    default: return kAddDirFull;
    }
}

// The 8.3 name other FAT tools make, with the first free tail.
std::optional<PackedName> toolShortName(const Fat12Volume& vol, const std::string& pcName) {
    const std::optional<ShortNameBasis> basis = shortNameBasis(pcName);
    if (!basis) return std::nullopt;
    return uniqueShortName(*basis, [&](const PackedName& n) { return vol.findEntryByName(storedName(n)).has_value(); });
}

// The code of a new entry's write.
int writeCode(EntryWrite w) {
    switch (w) {
    case EntryWrite::Written: return kAddDone;
    case EntryWrite::FatsNotWritten: return kAddFatsNotWritten;
    default: return kAddNotWritten;
    }
}

// After its clusters and the FATs (`clusters`), the entry into its slot
// from `place` on, after its long name's: the code. When the entry cannot
// be written, its chain is freed again in the FAT image.
int writeNamed(Fat12Volume& vol, EntryWrite clusters, std::size_t place, const EntryName& name, const DirEntry& entry) {
    if (clusters != EntryWrite::Written) return writeCode(clusters);
    if (writeNamedEntry(vol, place, name, entry)) return kAddDone;
    freeChain(vol, entryStartCluster(entry));
    return kAddNotWritten;
}

SystemTime timeOf(const std::function<SystemTime()>& now) { return now ? now() : SystemTime{}; }

// The end of a batch: each done file's FATs were written before its
// entry; a write that failed after them left chains the FAT image has
// freed again, so both copies are written once more.
void endBatch(Fat12Volume& vol, const FatBatchEvents& events) {
    const bool written = !vol.fatsChanged() || vol.writeFats();
    if (events.batchEnd) events.batchEnd(written);
}

// The slot of a file of that name that the file replaces, when it may (a
// folder of that name is never replaced).
std::optional<std::size_t> replacedSlot(const Fat12Volume& vol, const EntryName& name, const AddFilesOptions& o) {
    if (!o.replaceFiles) return std::nullopt;
    const std::optional<std::size_t> slot =
        name.pcName.empty() ? vol.findEntryByName(storedName(name.packed)) : findShown(vol, name.pcName);
    if (slot && entryIsDir(entryAt(vol, *slot))) return std::nullopt;
    return slot;
}

// Where the file's entry goes: the slot of the file it replaces (its new
// chain must fit beside the old one), or a new place.
FsResult<std::size_t> placeOrReplace(Fat12Volume& vol, const EntryName& name, std::optional<std::size_t> replaced,
                                     std::uint32_t size, const AddFilesOptions& o) {
    const std::size_t clusters = clustersFor(vol, size);
    if (!replaced) return placeNamed(vol, name, clusters, o.fullFolder);
    return {*replaced, vol.countFreeClusters() < clusters ? FsError::DiskFull : FsError::None};
}

// After the new chain and the FATs (`clusters`), the replaced file's entry
// rewritten in its slot (its name and case byte kept), then its old chain
// freed in the FAT image (the batch's end writes the copies).
int replaceEntry(Fat12Volume& vol, EntryWrite clusters, std::size_t slot, std::uint32_t size,
                 const DosDateTime& time, unsigned first) {
    if (clusters != EntryWrite::Written) return writeCode(clusters);
    const DirEntry old = entryAt(vol, slot);
    PackedName stored{};
    std::copy_n(old.begin(), stored.size(), stored.begin());
    DirEntry entry = fileEntry(stored, size, time, first);
    entry[12] = old[12];
    if (!writeEntryAt(vol, slot, entry)) {
        freeChain(vol, first);
        return kAddNotWritten;
    }
    freeChain(vol, entryStartCluster(old));
    return kAddDone;
}

// The PC file's bytes into the file buffer; false when they cannot be read.
bool readPcFile(Fat12Volume& vol, File& in, std::uint32_t size) {
    const bool read = in.read(vol.fileBuffer(size).data(), size) == size;
    in.close();
    return read;
}

FileResult addFile(Fat12Volume& vol, const PcFileToAdd& f, const AddFilesOptions& o, const TransferCallbacks& cb) {
    const std::optional<EntryName> name = entryName(vol, f.name, o.naming);
    if (!name) return result(f.path, kAddNameInvalid);
    cb.report(nameText(name->packed));
    std::optional<SystemTime> created;
    if (o.fileTime) created = o.fileTime(f.path);
    File in(f.path, File::Read);
    if (!in) return result(f.path, kAddCannotOpen);
    // Read whole in one call: a stream buffer would only add calls.
    in.unbuffered();
    const std::int64_t length = in.size();
    if (length < 0 || length > kMaxAddedFile) return result(f.path, kAddTooLong);
    const auto size = static_cast<std::uint32_t>(length);
    const std::optional<std::size_t> replaced = replacedSlot(vol, *name, o);
    const FsResult<std::size_t> place = placeOrReplace(vol, *name, replaced, size, o);
    if (!place.ok()) return result(f.path, placeCode(place.error, kAddNoPlace));
    const DosDateTime time = systemTimeToDosDateTime(created.value_or(timeOf(o.now)));
    if (!readPcFile(vol, in, size)) return result(f.path, kAddNotWritten);
    unsigned first = 0;
    const EntryWrite clusters = writeFileClusters(vol, size, first);
    const int code = replaced ? replaceEntry(vol, clusters, *replaced, size, time, first)
                              : writeNamed(vol, clusters, place.value, *name,
                                           fileEntry(storedName(name->packed), size, time, first));
    return result(f.path, code, code == kAddDone ? size : 0);
}

// A refusal ends a batch; a file that could not be written does not.
bool refused(const FileResult& r) {
    return r.status != FileStatus::Done && r.code != kAddNotWritten && r.code != kAddFatsNotWritten;
}

// The typed folder name packed, or the code of its refusal.
int packFolderName(const std::string& text, PackedName& packed) {
    if (text.empty()) return kAddNameEmpty;
    if (text.substr(0, 8).find_first_not_of(' ') == std::string::npos) return kAddNameBlank;
    const std::optional<PackedName> p = packName83(text);
    if (!p) return kAddNameTooLong;
    packed = *p;
    return kAddDone;
}

FileResult makeFolder(Fat12Volume& vol, const std::string& typed, const std::function<SystemTime()>& now,
                      const TransferCallbacks& cb, FullFolder full) {
    const std::string text = typed.substr(0, kMaxFolderName);
    PackedName packed{};
    if (const int refusal = packFolderName(text, packed)) return result(typed, refusal);
    // A packed name that FAT checkers reject takes the short name other FAT
    // tools make of the typed text.
    if (!shortNameSafe(storedName(packed))) {
        const std::optional<PackedName> shortName = toolShortName(vol, text);
        if (!shortName) return result(typed, kAddNameInvalid);
        packed = *shortName;
    }
    cb.report(nameText(packed));
    const PackedName stored = storedName(packed);
    const FsResult<std::size_t> place = placeOrGrow(vol, stored, 1, full);
    if (!place.ok()) return result(typed, placeCode(place.error, kAddDiskFull));
    const DosDateTime time = systemTimeToDosDateTime(timeOf(now));
    return result(typed, writeCode(writeFolderEntry(vol, place.value, stored, time)));
}

FileResult makeNamedFolder(Fat12Volume& vol, const std::string& pcName, FatNaming naming,
                           const std::function<SystemTime()>& now, const TransferCallbacks& cb, FullFolder full) {
    if (pcName.empty()) return result(pcName, kAddNameEmpty);
    const std::optional<EntryName> name = longNameAllowed(pcName) ? entryName(vol, pcName, naming) : std::nullopt;
    if (!name) return result(pcName, kAddNameInvalid);
    cb.report(nameText(name->packed));
    const FsResult<std::size_t> place = placeNamed(vol, *name, 1, full);
    if (!place.ok()) return result(pcName, placeCode(place.error, kAddDiskFull));
    const DosDateTime time = systemTimeToDosDateTime(timeOf(now));
    unsigned first = 0;
    const EntryWrite clusters = writeFolderClusters(vol, time, first);
    return result(pcName, writeNamed(vol, clusters, place.value, *name, folderEntry(storedName(name->packed), time, first)));
}

// A new folder's one result; the batch ends when the FATs were written or
// tried.
std::vector<FileResult> folderResults(Fat12Volume& vol, const FileResult& made, const TransferCallbacks& cb,
                                      const FatBatchEvents& events) {
    std::vector<FileResult> results;
    cb.add(results, made);
    if (results.back().status == FileStatus::Done || vol.fatsChanged()) endBatch(vol, events);
    return results;
}

}  // namespace

std::optional<EntryName> entryName(const Fat12Volume& vol, const std::string& pcName, FatNaming naming) {
    if (naming == FatNaming::Browser) {
        const PackedName packed = pcNameToPacked(pcName);
        if (shortNameSafe(storedName(packed))) return EntryName{packed, "", ""};
    }
    const std::optional<PackedName> shortName = toolShortName(vol, pcName);
    if (!shortName) return std::nullopt;
    EntryName name{*shortName, "", naming == FatNaming::Browser ? "" : windowsStoredName(pcName)};
    if (naming == FatNaming::Long && name.pcName != displayName(*shortName) && longNameAllowed(name.pcName))
        name.longName = name.pcName;
    return name;
}

// placeForEntry's checks, then the name among the long names, then room
// for the long name's slots too.
FsResult<std::size_t> placeNamed(Fat12Volume& vol, const EntryName& name, std::size_t clusters, FullFolder full) {
    // A name the folder shows already is refused before the folder grows.
    if (!name.pcName.empty() && findShown(vol, name.pcName)) return {0, FsError::Exists};
    const FsResult<std::size_t> place = placeOrGrow(vol, storedName(name.packed), clusters, full);
    if (!place.ok() || name.longName.empty()) return place;
    const std::size_t slots = longNameSlots(name.longName, name.packed).size() + 1;
    std::optional<std::size_t> run = freeSlotRun(vol, slots);
    if (!run && full == FullFolder::Grow && vol.current().startCluster != 0 &&
        vol.countFreeClusters() >= clusters + 1 && vol.growSubdir())
        run = freeSlotRun(vol, slots);
    if (!run) return {0, FsError::FolderFull};
    return {*run, FsError::None};
}

bool writeNamedEntry(Fat12Volume& vol, std::size_t place, const EntryName& name, const DirEntry& entry) {
    const auto writeEntry = [&](std::size_t slot) { return writeEntryAt(vol, slot, entry); };
    return name.longName.empty()
        ? writeEntry(place)
        : writeWithLongName(vol, place, longNameSlots(name.longName, storedName(name.packed)), writeEntry);
}

std::vector<FileResult> addFiles(Fat12Volume& vol, const std::vector<PcFileToAdd>& files,
                                 const AddFilesOptions& options, const TransferCallbacks& cb,
                                 const FatBatchEvents& events) {
    std::vector<FileResult> results;
    for (const PcFileToAdd& f : files) {
        if (cb.aborted()) break;
        cb.add(results, addFile(vol, f, options, cb));
        if (options.eachFileAlone)
            endBatch(vol, events);
        else if (refused(results.back()) && !options.goOnAfterRefusal)
            break;
    }
    if (!options.eachFileAlone) endBatch(vol, events);
    return results;
}

std::vector<FileResult> newFolder(Fat12Volume& vol, const std::string& typed,
                                  const std::function<SystemTime()>& now, const TransferCallbacks& cb,
                                  const FatBatchEvents& events, FullFolder fullFolder) {
    return folderResults(vol, makeFolder(vol, typed, now, cb, fullFolder), cb, events);
}

std::vector<FileResult> makeFolderNamed(Fat12Volume& vol, const std::string& name, FatNaming naming,
                                        const std::function<SystemTime()>& now, const TransferCallbacks& cb,
                                        const FatBatchEvents& events, FullFolder fullFolder) {
    return folderResults(vol, makeNamedFolder(vol, name, naming, now, cb, fullFolder), cb, events);
}

}  // namespace df

namespace df {

namespace {

namespace fs = std::filesystem;

// A walk of PC folders: the options and callbacks of the whole tree, the
// disk's folders from the root to the one in work, and the results so far.
struct TreeWalk {
    Fat12Volume& vol;
    const AddFilesOptions& options;
    const TransferCallbacks& cb;
    std::vector<std::string> diskPath;
    std::vector<FileResult> results;
};

// The folder `pcName` of the current directory entered, made first when it
// is not there; its display name, or nothing with the failure kept.
std::optional<std::string> enterOrMake(TreeWalk& w, const fs::path& pcFolder) {
    const std::string pcName = pcFolder.filename().string(), pcPath = pcFolder.string();
    std::optional<std::size_t> slot = findShown(w.vol, pcName);
    if (!slot) {
        const std::optional<EntryName> name = entryName(w.vol, pcName, w.options.naming);
        FileResult made = makeFolderNamed(w.vol, pcName, w.options.naming, w.options.now, w.cb, {}, w.options.fullFolder).front();
        made.path = pcPath;
        w.results.push_back(made);
        if (made.status != FileStatus::Done || !name) return std::nullopt;
        slot = findShown(w.vol, displayName(name->packed));
    }
    const DirEntry e = slot ? entryAt(w.vol, *slot) : DirEntry{};
    if (!slot || !entryIsDir(e)) {
        w.results.push_back(result(pcPath, kAddFileInTheWay));
        return std::nullopt;
    }
    if (!openFolder(w.vol, e)) {
        w.results.push_back(result(pcPath, w.vol.current().depth >= kMaxDepth ? kAddTooDeep : kAddNotWritten));
        return std::nullopt;
    }
    return displayName(e);
}

// The entries of a PC folder in name order: its files, its folders, and
// whatever else it holds.
struct FolderContents {
    std::vector<PcFileToAdd> files;
    std::vector<fs::path> folders, others;
};
FolderContents contentsOf(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) entries.push_back(e);
    std::sort(entries.begin(), entries.end());
    FolderContents c;
    for (const fs::directory_entry& e : entries) {
        if (e.is_directory(ec)) c.folders.push_back(e.path());
        else if (e.is_regular_file(ec)) c.files.push_back({e.path().string(), e.path().filename().string()});
        else c.others.push_back(e.path());
    }
    return c;
}

void addTree(TreeWalk& w, const fs::path& pcFolder) {
    if (w.cb.aborted()) return;
    const std::optional<std::string> diskName = enterOrMake(w, pcFolder);
    if (!diskName) return;
    w.diskPath.push_back(*diskName);
    const FolderContents c = contentsOf(pcFolder);
    for (const fs::path& other : c.others) w.results.push_back(result(other.string(), kAddNotAFile));
    const std::vector<FileResult> added = addFiles(w.vol, c.files, w.options, w.cb);
    w.results.insert(w.results.end(), added.begin(), added.end());
    for (const fs::path& sub : c.folders) {
        addTree(w, sub);
        enterFromRoot(w.vol, w.diskPath);
    }
    w.diskPath.pop_back();
}

// The display names of the current directory's folders from the root.
std::vector<std::string> currentNames(const Fat12Volume& vol) {
    std::vector<std::string> names;
    const CurrentDir& cur = vol.current();
    for (int level = 1; level <= cur.depth; ++level) names.push_back(displayName(cur.pathStack[static_cast<std::size_t>(level)]));
    return names;
}

}  // namespace

std::vector<FileResult> addFolderTree(Fat12Volume& vol, const std::string& pcFolder, const AddFilesOptions& options,
                                      const TransferCallbacks& cb) {
    TreeWalk w{vol, options, cb, currentNames(vol), {}};
    const std::vector<std::string> start = w.diskPath;
    fs::path folder(pcFolder);
    if (!folder.has_filename()) folder = folder.parent_path();
    addTree(w, folder);
    enterFromRoot(vol, start);
    return std::move(w.results);
}

}  // namespace df
