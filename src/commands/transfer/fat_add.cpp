#include "commands/transfer/fat_add.h"

#include "filesystems/fat12/fat12_dir.h"
#include "util/file.h"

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
    const PackedName packed = pcNameToPacked(f.name);
    cb.report(nameText(packed));
    std::optional<SystemTime> created;
    if (o.fileTime) created = o.fileTime(f.path);
    File in(f.path, File::Read);
    if (!in) return result(f.path, kAddCannotOpen);
    const std::int64_t length = in.size();
    if (length < 0 || length > kMaxAddedFile) return result(f.path, kAddTooLong);
    const auto size = static_cast<std::uint32_t>(length);
    const PackedName stored = storedName(packed);
    const FsResult<std::size_t> place = placeOrGrow(vol, stored, clustersFor(vol, size), o.fullFolder);
    if (!place.ok()) return result(f.path, placeCode(place.error, kAddNoPlace));
    const SystemTime now = timeOf(o.now);
    const DosDateTime time = systemTimeToDosDateTime(created.value_or(now));
    const bool read = in.read(vol.fileBuffer(size).data(), size) == size;
    in.close();
    if (!read || !writeFileEntry(vol, place.value, stored, size, time)) return result(f.path, kAddNotWritten);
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
    cb.report(nameText(packed));
    const PackedName stored = storedName(packed);
    const FsResult<std::size_t> place = placeOrGrow(vol, stored, 1, full);
    if (!place.ok()) return result(typed, placeCode(place.error, kAddDiskFull));
    const DosDateTime time = systemTimeToDosDateTime(timeOf(now));
    if (!writeFolderEntry(vol, place.value, stored, time)) return result(typed, kAddNotWritten);
    return result(typed, kAddDone);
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
        } else if (refused(results.back())) {
            break;
        }
    }
    if (!options.eachFileAlone) endBatch(vol, results, batchStart, events);
    return results;
}

std::vector<FileResult> newFolder(Fat12Volume& vol, const std::string& typed,
                                  const std::function<SystemTime()>& now, const TransferCallbacks& cb,
                                  const FatBatchEvents& events, FullFolder fullFolder) {
    std::vector<FileResult> results;
    cb.add(results, makeFolder(vol, typed, now, cb, fullFolder));
    if (results.back().status == FileStatus::Done) endBatch(vol, results, 0, events);
    return results;
}

}  // namespace df
