#include "commands/transfer/zx_save.h"

#include <algorithm>

#include "fileformats/zx_export.h"
#include "util/file.h"
#include "util/text.h"

namespace df {

namespace {

const ZxSaveReason& reasonOf(ZxSaveCode code) {
    return reasonRow(kZxSaveReasons, code);
}

FileResult done(const std::string& name, std::size_t bytes) { return {name, FileStatus::Done, "", bytes, 0}; }

FileResult notSaved(const std::string& name, ZxSaveCode code, const std::string& pcName = "") {
    const FileStatus status = code == ZxSaveCode::NotReplaced ? FileStatus::Skipped : FileStatus::Failed;
    return {name, status, reasonOf(code).reason + pcName, 0, static_cast<int>(code)};
}

// One Save sel.: the entries in turn, the run's TAP file open from its
// first entry on.
class SaveRun {
public:
    SaveRun(VandFileSystem& side, const ZxSaveOptions& options, const TransferCallbacks& callbacks)
        : side_(side), options_(options), cb_(callbacks) {}

    // Saves the entry in `slot`; false when the command ends there.
    bool save(int slot) {
        const VandEntry e = side_.catalogue().entry(slot);
        const std::string name = shownName(e.name);
        cb_.report(name);
        FileResult r = saveEntry(e, name);
        const bool goOn = r.status != FileStatus::Failed || !options_.stopAtFailure;
        cb_.add(results_, std::move(r));
        cb_.stepDone();
        return goOn;
    }
    std::vector<FileResult> finish() {
        tap_.close();
        return std::move(results_);
    }

private:
    FileResult saveEntry(const VandEntry& e, const std::string& name) {
        const auto sectors = side_.entrySectors(e, !options_.bin && e.isSnapshot());
        if (!sectors) return notSaved(name, ZxSaveCode::Unreadable);
        const ZxPcFile file = zxPcFile(e, *sectors, options_.bin);
        if (file.problem == ZxPcProblem::StateOutside) return notSaved(name, ZxSaveCode::StateOutside);
        if (file.problem == ZxPcProblem::TooLongForTape) return notSaved(name, ZxSaveCode::TooLongForTape);
        return file.tap ? toTape(file, name) : toOwnFile(file, name);
    }

    // A PC file that is there is written over only when the user lets it.
    bool mayWrite(const std::string& path) const { return !fileExists(path) || cb_.mayReplace(path); }

    FileResult toOwnFile(const ZxPcFile& file, const std::string& name) {
        const std::string path = joinPath(options_.folder, file.name);
        if (!mayWrite(path)) return notSaved(name, ZxSaveCode::NotReplaced);
        File f;
        if (!f.open(path, File::Write) || !f.write(file.bytes)) return notSaved(name, ZxSaveCode::CannotWrite, file.name);
        return done(name, file.bytes.size());
    }

    // The TAP file is asked for once: refused, no later entry goes on it.
    FileResult toTape(const ZxPcFile& file, const std::string& name) {
        if (tapRefused_) return notSaved(name, ZxSaveCode::NotReplaced);
        if (!tap_) {
            const std::string path = joinPath(options_.folder, file.name);
            if (!mayWrite(path)) {
                tapRefused_ = true;
                return notSaved(name, ZxSaveCode::NotReplaced);
            }
            if (!tap_.open(path, File::Write)) return notSaved(name, ZxSaveCode::CannotWrite, file.name);
        }
        if (!tap_.write(file.bytes)) return notSaved(name, ZxSaveCode::CannotWrite, file.name);
        return done(name, file.bytes.size());
    }

    VandFileSystem& side_;
    const ZxSaveOptions& options_;
    const TransferCallbacks& cb_;
    std::vector<FileResult> results_;
    File tap_;
    bool tapRefused_ = false;
};

}  // namespace

std::vector<FileResult> saveZxFiles(VandFileSystem& side, const std::vector<int>& slots, const ZxSaveOptions& options,
                                    const TransferCallbacks& callbacks) {
    SaveRun run(side, options, callbacks);
    for (int slot : slots)
        if (callbacks.aborted() || !run.save(slot)) break;
    return run.finish();
}

std::string zxSaveWindowText(const FileResult& result) {
    if (result.status == FileStatus::Done) return "";
    const ZxSaveReason& r = reasonOf(static_cast<ZxSaveCode>(result.code));
    if (!r.windowText) return "";
    if (static_cast<ZxSaveCode>(result.code) != ZxSaveCode::CannotWrite) return r.windowText;
    // The PC file's name follows the reason's words.
    const std::string pcName = result.reason.substr(std::string(r.reason).size());
    return r.windowText + pcName + ".";
}

std::string zxSavedText(const VandCatalogue& catalogue, const std::vector<int>& slots, bool bin,
                        const std::vector<FileResult>& results) {
    int taps = 0, others = 0;
    for (std::size_t k = 0; k < results.size() && k < slots.size(); ++k) {
        if (results[k].status != FileStatus::Done) continue;
        if (onTape(catalogue.entry(slots[k]), bin))
            taps = 1;
        else
            ++others;
    }
    return std::to_string(taps) + " TAP, " + std::to_string(others) + " Z80/bin file saved.";
}

}  // namespace df
