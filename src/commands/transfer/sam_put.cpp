/*
 * Stores PC files on a SAM disk one at a time. For each file, putOne checks the name, reads the
 * file and checks its size against the disk and the memory. It then hands the file to storeSamFile
 * as a CODE file at the options' load address. putSamFiles runs that for each path in order, and
 * once a write has failed it gives the later files a not-tried result without touching the image.
 */
#include "commands/transfer/sam_put.h"

#include "fileformats/zx_import.h"
#include "filesystems/sam/sam_writer.h"
#include "util/file.h"

namespace df {

namespace {

// Only a stored file carries its byte count; a failure carries the table's reason and its code,
// with zero bytes.
FileResult result(const std::string& path, SamPutCode code, std::uint64_t bytes = 0) {
    if (code == kSamPut) return {path, FileStatus::Done, "", bytes, 0};
    return {path, FileStatus::Failed, samPutReason(code).reason, 0, code};
}

SamPutCode codeOf(SamStoreResult r) {
    switch (r) {
    case SamStoreResult::Stored: return kSamPut;
    case SamStoreResult::NameTaken: return kSamPutNameTaken;
    case SamStoreResult::NoEntry: return kSamPutNoEntry;
    case SamStoreResult::NoSpace: return kSamPutNoSpace;
    case SamStoreResult::WriteFailed: return kSamPutWriteFailed;
    }
    // Reached only for a value outside the listed ones, which is then reported as a write failure.
    return kSamPutWriteFailed;
}

// Why the name cannot be a new SAM name, or kSamPut.
SamPutCode nameProblem(const std::string& name) {
    // Length is tested first, so an 11-character name that also has refused characters reports too
    // long. kSamPut is 0, so the caller's if-statement treats it as no problem.
    if (name.size() > kSamNameMax) return kSamPutNameTooLong;
    return samNameAllowed(name) ? kSamPut : kSamPutNameRefused;
}

// The PC file's bytes, up to one more than the disk holds (so that a larger
// one is told as such); false when it cannot be read.
bool load(const std::string& path, std::vector<std::uint8_t>& bytes) {
    File f;
    if (!f.open(path, File::Read)) return false;
    const std::int64_t size = f.size();
    if (size < 0) return false;
    // Reading stops at kSamLargestFile + 1 bytes, so a larger file ends up one byte over the
    // limit, and putOne's size check reports it as too large without the rest being read.
    bytes.resize(static_cast<std::size_t>(std::min<std::int64_t>(size, kSamLargestFile + 1)));
    return f.read(bytes.data(), bytes.size()) == bytes.size();
}

FileResult putOne(DiskAccess& disk, SamDirectory& dir, const std::string& path, const SamPutOptions& options) {
    const std::string name = baseName(path);
    if (const SamPutCode why = nameProblem(name)) return result(path, why);
    std::vector<std::uint8_t> bytes;
    if (!load(path, bytes)) return result(path, kSamPutUnreadable);
    // The load address plus the length must not pass kSamMemoryEnd, so a higher load address
    // leaves room for only a shorter file.
    if (bytes.size() > kSamLargestFile || options.load + bytes.size() > kSamMemoryEnd)
        return result(path, kSamPutTooLarge);
    const SamStoreResult stored = storeSamFile(disk, dir, {name, kSamCodeType, options.load, bytes});
    return result(path, codeOf(stored), bytes.size());
}

}  // namespace

const SamPutReason& samPutReason(int code) {
    return reasonRow(kSamPutReasons, code);
}

std::vector<FileResult> putSamFiles(DiskAccess& disk, SamDirectory& directory, const std::vector<std::string>& pcPaths,
                                    const SamPutOptions& options, const TransferCallbacks& callbacks) {
    std::vector<FileResult> results;
    bool writeFailed = false;
    for (const std::string& path : pcPaths) {
        if (callbacks.aborted()) break;
        callbacks.report(baseName(path));
        // After a failed write, later files are still reported and counted as steps, but they get
        // kSamPutNotTried instead of being stored.
        FileResult r = writeFailed ? result(path, kSamPutNotTried) : putOne(disk, directory, path, options);
        writeFailed = writeFailed || r.code == kSamPutWriteFailed;
        callbacks.stepDone();
        callbacks.add(results, std::move(r));
    }
    return results;
}

}  // namespace df
