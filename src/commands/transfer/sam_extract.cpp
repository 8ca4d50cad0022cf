#include "commands/transfer/sam_extract.h"

#include <set>
#include <span>

#include "util/file.h"
#include "util/pc_names.h"
#include "util/text.h"

namespace df {

namespace {

// The codes of a PC file that cannot be made: the extracted file's or its log's.
struct CreateCodes {
    SamExtractCode refused, twice, notCreated;
};
constexpr CreateCodes kFileCodes{kSamNameRefused, kSamNameTwice, kSamFileNotCreated};
constexpr CreateCodes kLogCodes{kSamLogNameRefused, kSamLogNameTwice, kSamLogNotCreated};

FileResult failed(FileResult r, SamExtractCode code) {
    r.status = FileStatus::Failed;
    r.code = code;
    r.reason = samExtractReason(code).reason;
    // The system's own words for a PC file it did not take.
    if (code == kSamNotWritten && !lastFileError().empty()) r.reason += ": " + lastFileError();
    return r;
}

// One run of Extract: its options, its reader and the names it has written.
class SamExtraction {
public:
    SamExtraction(DiskAccess& disk, const SamExtractOptions& options, const TransferCallbacks& callbacks)
        : disk_(disk), options_(options), callbacks_(callbacks) {}

    FileResult extract(std::span<const std::uint8_t> entry);

private:
    // Creates `name` in the destination; kSamExtracted, or why not.
    SamExtractCode create(File& f, const std::string& name, const CreateCodes& codes);

    DiskAccess& disk_;
    const SamExtractOptions& options_;
    const TransferCallbacks& callbacks_;
    SamFileReader reader_;
    // pcNameKey of each name written: a second entry of a name does not
    // replace the first (also where Windows takes two names for one).
    std::set<std::string> written_;
};

SamExtractCode SamExtraction::create(File& f, const std::string& name, const CreateCodes& codes) {
    // SAM names end in blanks, which Windows drops: the file is made under
    // the name Windows stores on every system.
    const std::string stored = windowsStoredName(name);
    if (!pcNameAllowed(stored)) return codes.refused;
    if (written_.count(pcNameKey(name))) return codes.twice;
    if (!f.open(joinPath(options_.destination, stored), File::Write)) return codes.notCreated;
    written_.insert(pcNameKey(name));
    return kSamExtracted;
}

FileResult SamExtraction::extract(std::span<const std::uint8_t> entry) {
    FileResult r;
    r.path = samName(entry);
    callbacks_.report(r.path);
    const SamFileContents file = reader_.read(disk_, entry);
    if (file.end == SamFileEnd::BadFirstSector) return failed(r, kSamNotWhole);
    File out;
    if (const SamExtractCode why = create(out, r.path, kFileCodes)) return failed(r, why);
    bool written = true;
    if (options_.headerLogs) {
        File log;
        if (const SamExtractCode why = create(log, r.path + ".log", kLogCodes)) return failed(r, why);
        written = log.write(samHeaderLog(file.header));
    }
    r.bytes = out.write(file.data.data(), file.data.size());
    written = out.flush() && written;
    out.close();
    if (file.end != SamFileEnd::Whole) return failed(r, kSamNotWhole);
    if (!written || r.bytes != samLength(entry)) return failed(r, kSamNotWritten);
    return r;
}

}  // namespace

const SamExtractReason& samExtractReason(int code) {
    return reasonRow(kSamExtractReasons, code);
}

std::vector<FileResult> extractSamFiles(DiskAccess& disk, const SamDirectory& directory,
                                        const std::vector<std::size_t>& entryOffsets,
                                        const SamExtractOptions& options, const TransferCallbacks& callbacks) {
    SamExtraction run(disk, options, callbacks);
    std::vector<FileResult> results;
    for (const std::size_t offset : entryOffsets) {
        if (offset % kSamEntryBytes != 0 || offset >= kSamDirBytes) continue;
        if (callbacks.aborted()) break;
        callbacks.add(results, run.extract({directory.data() + offset, kSamEntryBytes}));
    }
    return results;
}

}  // namespace df
