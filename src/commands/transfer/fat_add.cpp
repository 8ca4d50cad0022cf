#include "commands/transfer/fat_add.h"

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

// A new entry's name: its 8.3 name as made (`packed`), its long name when
// one is written, and the PC name looked for among the long names.
struct EntryName {
    PackedName packed{};
    std::string longName, pcName;
};

// The 8.3 name other FAT tools make, with the first free tail.
std::optional<PackedName> toolShortName(const Fat12Volume& vol, const std::string& pcName) {
    const std::optional<ShortNameBasis> basis = shortNameBasis(pcName);
    if (!basis) return std::nullopt;
    return uniqueShortName(*basis, [&](const PackedName& n) { return vol.findEntryByName(storedName(n)).has_value(); });
}

// Nothing when no entry can take the name.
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

// Where the new entry's slots begin: placeForEntry's checks, then the name
// among the long names, then room for the long name's slots too.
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

// The entry written by `writeEntry` into its slot, after its long name's.
bool writeNamed(Fat12Volume& vol, std::size_t first, const EntryName& name,
                const std::function<bool(std::size_t slot)>& writeEntry) {
    if (name.longName.empty()) return writeEntry(first);
    return writeWithLongName(vol, first, longNameSlots(name.longName, storedName(name.packed)), writeEntry);
}

SystemTime timeOf(const std::function<SystemTime()>& now) { return now ? now() : SystemTime{}; }

// Writes both FAT copies at the end of a batch (the results from `first`
// on): when they cannot be written, its done files are not whole on the
// disk.
void endBatch(Fat12Volume& vol, std::vector<FileResult>& results, std::size_t first, const FatBatchEvents& events) {
    const bool written = vol.writeFats();
    if (!written)
        for (std::size_t i = first; i < results.size(); ++i)
            if (results[i].status == FileStatus::Done) results[i] = result(results[i].path, kAddFatsNotWritten);
    if (events.batchEnd) events.batchEnd(written);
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
    const FsResult<std::size_t> place = placeNamed(vol, *name, clustersFor(vol, size), o.fullFolder);
    if (!place.ok()) return result(f.path, placeCode(place.error, kAddNoPlace));
    const DosDateTime time = systemTimeToDosDateTime(created.value_or(timeOf(o.now)));
    const bool read = in.read(vol.fileBuffer(size).data(), size) == size;
    in.close();
    const auto write = [&](std::size_t slot) {
        return writeFileEntry(vol, slot, storedName(name->packed), size, time);
    };
    if (!read || !writeNamed(vol, place.value, *name, write)) return result(f.path, kAddNotWritten);
    return result(f.path, kAddDone, size);
}

// A refusal ends a batch; a file that could not be written does not.
bool refused(const FileResult& r) { return r.status != FileStatus::Done && r.code != kAddNotWritten; }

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
    if (!writeFolderEntry(vol, place.value, stored, time)) return result(typed, kAddNotWritten);
    return result(typed, kAddDone);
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
    const auto write = [&](std::size_t slot) { return writeFolderEntry(vol, slot, storedName(name->packed), time); };
    if (!writeNamed(vol, place.value, *name, write)) return result(pcName, kAddNotWritten);
    return result(pcName, kAddDone);
}

// A new folder's one result; the FATs written when it was made.
std::vector<FileResult> folderResults(Fat12Volume& vol, const FileResult& made, const TransferCallbacks& cb,
                                      const FatBatchEvents& events) {
    std::vector<FileResult> results;
    cb.add(results, made);
    if (results.back().status == FileStatus::Done) endBatch(vol, results, 0, events);
    return results;
}

}  // namespace

std::vector<FileResult> addFiles(Fat12Volume& vol, const std::vector<PcFileToAdd>& files,
                                 const AddFilesOptions& options, const TransferCallbacks& cb,
                                 const FatBatchEvents& events) {
    std::vector<FileResult> results;
    std::size_t batchStart = 0;
    for (const PcFileToAdd& f : files) {
        if (cb.aborted()) break;
        cb.add(results, addFile(vol, f, options, cb));
        if (options.eachFileAlone) {
            endBatch(vol, results, batchStart, events);
            batchStart = results.size();
        } else if (refused(results.back()) && !options.goOnAfterRefusal) {
            break;
        }
    }
    if (!options.eachFileAlone) endBatch(vol, results, batchStart, events);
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
