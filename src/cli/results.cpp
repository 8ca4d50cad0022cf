#include "cli/results.h"

#include "cli/cli.h"
#include "cli/json.h"

namespace df::cli {

const char* const kResultsJsonHelp =
    "With --json: {\"image\": IMAGE, \"files\": [{\"path\": ..., \"status\": \"done\"|\"skipped\"|\"failed\",\n"
    "\"reason\": null or why, \"bytes\": N}, ...]}, one object per file.\n";

void writeResultsJson(std::ostream& out, const std::string& image, const std::vector<FileResult>& results) {
    JsonWriter j(out);
    j.beginObject().field("image", image).beginArray("files");
    for (const FileResult& r : results) {
        j.beginObject().field("path", r.path).field("status", statusName(r.status));
        if (r.status == FileStatus::Done)
            j.null("reason");
        else
            j.field("reason", r.reason);
        j.field("bytes", static_cast<std::int64_t>(r.bytes)).endObject();
    }
    j.endArray().endObject();
}

void markNotMoved(std::vector<FileResult>& results) {
    for (FileResult& r : results)
        if (r.status == FileStatus::Done) r = {r.path, FileStatus::Failed, "not moved into DIR", 0, 0};
}

int exitCodeOf(const std::vector<FileResult>& results) {
    const ResultCounts c = countResults(results);
    if (c.failed == 0 && c.skipped == 0) return kExitOk;
    return c.done ? kExitPartial : kExitFailed;
}

}  // namespace df::cli
