/*
 * Turns the per-file results of a verb into its output: JSON on stdout, stderr report lines, and
 * an exit code. writeResultsJson and reportResults read the same FileResult list. reportDone is
 * the shared closing line for every verb, and it also emits the verb's JSON object. exitCodeOf
 * reduces the result counts to one of three codes.
 */
#include "cli/results.h"

#include "cli/cli.h"
#include "cli/interrupt.h"
#include "cli/json.h"
#include "util/text.h"

namespace df::cli {

const char* const kResultsJsonHelp =
    "With --json: {\"image\": IMAGE, \"files\": [{\"path\": ..., \"status\": \"done\"|\"skipped\"|\"failed\",\n"
    "\"reason\": null or why, \"bytes\": N}, ...]}, one object per file.\n";

void writeResultsJson(std::ostream& out, const std::string& image, const std::vector<FileResult>& results) {
    JsonWriter j(out);
    j.beginObject().field("image", image).beginArray("files");
    for (const FileResult& r : results) {
        j.beginObject().field("path", r.path).field("status", statusName(r.status));
        // A done file has no reason, so "reason" is written as JSON null.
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

namespace {

// 1 gives "1 byte"; 0 and 2 give "0 bytes" and "2 bytes".
std::string bytesText(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string countsText(const ResultCounts& c) {
    std::string s = std::to_string(c.done) + " done";
    // Counts of 3 done, 0 skipped and 2 failed give "3 done, 2 failed".
    if (c.skipped) s += ", " + std::to_string(c.skipped) + " skipped";
    if (c.failed) s += ", " + std::to_string(c.failed) + " failed";
    return s;
}

}  // namespace

void reportResults(const Ctx& ctx, const std::vector<FileResult>& results) {
    if (ctx.args.has("-v"))
        for (const FileResult& r : results)
            if (r.status == FileStatus::Done) reportDone(ctx, r.path + " done (" + bytesText(r.bytes) + ")");
    // An interrupt is told after the verb, with what was done.
    if (!interrupted()) reportDone(ctx, countsText(countResults(results)));
}

void reportDone(const Ctx& ctx, const std::string& what, const std::vector<ResultField>& json) {
    // JSON appears only when fields were given and --json was passed, so a call with no fields
    // writes nothing to stdout.
    if (!json.empty() && ctx.args.has("--json")) {
        JsonWriter j(ctx.io.out);
        j.beginObject().field("verb", ctx.verb.name);
        for (const ResultField& f : json)
            std::visit([&](const auto& v) { j.field(f.key, v); }, f.value);
        j.endObject();
    }
    // -q silences only stderr; any JSON has already been written.
    if (ctx.args.has("-q")) return;
    ctx.progressDone();
    ctx.io.err << ctx.verb.name << ": " << escapedControlBytes(what) << "\n";
}

int exitCodeOf(const std::vector<FileResult>& results) {
    const ResultCounts c = countResults(results);
    if (c.failed == 0 && c.skipped == 0) return kExitOk;
    // 2 done and 1 failed gives the partial code; 0 done and 3 failed gives the failed code; an
    // empty list has no failures, so it gives kExitOk.
    return c.done ? kExitPartial : kExitFailed;
}

}  // namespace df::cli
