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
    // The TAP file under its name; when it cannot be, none of its entries
    // is saved.
    std::vector<FileResult> finish() {
        if (!tapFailed_ && !onTape_.empty() && !tap_.commit()) tapLost();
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
        // Whole or not at all: a file replaced stays as it was until the new
        // one is written.
        NewFile f;
        if (!f.open(path, true) || !f.file().write(file.bytes) || !f.commit())
            return notSaved(name, ZxSaveCode::CannotWrite, file.name);
        return done(name, file.bytes.size());
    }

    // The TAP file is asked for once: refused, no later entry goes on it.
    // The TAP file is written whole or not at all: after a failed write,
    // the entries already on it are not saved either.
    FileResult toTape(const ZxPcFile& file, const std::string& name) {
        if (tapRefused_) return notSaved(name, ZxSaveCode::NotReplaced);
        if (tapFailed_) return notSaved(name, ZxSaveCode::CannotWrite, file.name);
        if (onTape_.empty()) {
            const std::string path = joinPath(options_.folder, file.name);
            if (!mayWrite(path)) {
                tapRefused_ = true;
                return notSaved(name, ZxSaveCode::NotReplaced);
            }
            tapName_ = file.name;
            if (!tap_.open(path, true)) return notSaved(name, ZxSaveCode::CannotWrite, file.name);
        }
        onTape_.push_back(results_.size());
        if (!tap_.file().write(file.bytes) || !tap_.file().flush()) {
            tapLost();
            return notSaved(name, ZxSaveCode::CannotWrite, file.name);
        }
        return done(name, file.bytes.size());
    }

    // The TAP file removed; its entries saved so far failed.
    void tapLost() {
        tap_.discard();
        tapFailed_ = true;
        for (std::size_t i : onTape_)
            if (i < results_.size()) results_[i] = notSaved(results_[i].path, ZxSaveCode::CannotWrite, tapName_);
    }

    VandFileSystem& side_;
    const ZxSaveOptions& options_;
    const TransferCallbacks& cb_;
    std::vector<FileResult> results_;
    NewFile tap_;
    std::string tapName_;
    std::vector<std::size_t> onTape_;  // the results of the entries on the TAP file
    bool tapRefused_ = false;
    bool tapFailed_ = false;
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
