/*
 * Gives each file status its name, records each transfer result while reporting it through
 * fileDone, and counts how many results have each status.
 */
#include "commands/transfer/file_results.h"

namespace df {

const char* statusName(FileStatus s) {
    switch (s) {
    case FileStatus::Done: return "done";
    case FileStatus::Skipped: return "skipped";
    case FileStatus::Failed: return "failed";
    }
    // Reached only for a value outside the three statuses, which is then named "failed".
    return "failed";
}

void TransferCallbacks::add(std::vector<FileResult>& results, FileResult r) const {
    results.push_back(std::move(r));
    // back() is the result just stored, so fileDone sees it rather than the moved-from `r`.
    if (fileDone) fileDone(results.back());
}

ResultCounts countResults(const std::vector<FileResult>& results) {
    ResultCounts c;
    for (const FileResult& r : results) {
        switch (r.status) {
        case FileStatus::Done: ++c.done; break;
        case FileStatus::Skipped: ++c.skipped; break;
        case FileStatus::Failed: ++c.failed; break;
        }
    }
    return c;
}

}  // namespace df
