/*
 * Erases the chosen catalogue slots one at a time through the side's erase and turns each outcome
 * into a FileResult. The first failed write stops the run.
 */
#include "commands/transfer/zx_erase.h"

#include <algorithm>

namespace df {

namespace {

FileResult notErased(const std::string& name, ZxEraseCode code) {
    return {name, FileStatus::Failed, reasonRow(kZxEraseReasons, code).reason, 0, static_cast<int>(code)};
}

FileResult eraseOne(VandFileSystem& side, int slot, const VandEntry& e) {
    const std::string name = shownName(e.name);
    switch (side.erase(slot)) {
    case EraseResult::Erased: return {name, FileStatus::Done, "", e.length, 0};
    case EraseResult::NotLast: return notErased(name, ZxEraseCode::NotLast);
    // WriteFailed, like any value not listed, falls through to the write-failure result after the
    // switch.
    case EraseResult::WriteFailed: break;
    }
    return notErased(name, ZxEraseCode::WriteFailed);
}

}  // namespace

std::vector<FileResult> eraseZxFiles(VandFileSystem& side, const std::vector<int>& slots,
                                     const TransferCallbacks& callbacks) {
    std::vector<FileResult> results;
    for (int slot : slots) {
        if (callbacks.aborted()) break;
        const VandEntry e = side.catalogue().entry(slot);
        // A slot whose name starts with a zero byte holds no file, such as a slot listed twice and
        // erased earlier; it gets no report and no result.
        if (e.name[0] == 0) continue;
        callbacks.report(shownName(e.name));
        callbacks.add(results, eraseOne(side, slot, e));
        callbacks.stepDone();
        // The check comes after stepDone, so the failed file still counts as a step before the
        // remaining slots are dropped.
        if (results.back().code == static_cast<int>(ZxEraseCode::WriteFailed)) break;
    }
    return results;
}

}  // namespace df
