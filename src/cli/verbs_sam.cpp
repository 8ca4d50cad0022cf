// The verbs over SAM Coupe images: sam ls and sam get. They read the
// directory through the SAM model and extract with extractSamFiles, as the
// extractor window does; get writes into a new folder inside DIR, from
// which the files move into DIR only where nothing would be replaced
// without --force.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "cli/common.h"
#include "cli/interrupt.h"
#include "cli/json.h"
#include "cli/results.h"
#include "cli/verb.h"
#include "commands/transfer/sam_extract.h"
#include "filesystems/sam/sam_disk.h"
#include "filesystems/sam/sam_file_system.h"
#include "util/text.h"

namespace df::cli {

namespace {

// A SAM image open with its directory read.
struct SamImageOpen {
    std::unique_ptr<FileLock> lock;  // first: held until the rest is gone
    ImageDisk disk;
    std::unique_ptr<SamFileSystem> sam;
};

// Nothing, with the failure told, when the image is not a SAM disk or an
// MSA image of another layout (its sectors would not be the ones asked for).
std::optional<SamImageOpen> openSam(const Ctx& ctx, const std::string& path) {
    std::unique_ptr<FileLock> lock = lockImage(ctx, path, false);
    if (!lock) return std::nullopt;
    const std::optional<ImageArg> img = openImageArg(ctx, path);
    if (!img) return std::nullopt;
    if (img->id.system != SamCoupe) {
        ctx.fail(path + ": not a SAM Coupe disk (identified as " + systemName(img->id.system) + ")");
        return std::nullopt;
    }
    if (img->kind == KindMsa && !msaFileHoldsSamLayout(img->path)) {
        ctx.fail(path + ": " + kSamMsaRefused);
        return std::nullopt;
    }
    SamImageOpen s{std::move(lock), openImageDisk(*img), nullptr};
    s.sam = std::make_unique<SamFileSystem>(*s.disk.disk);
    return s;
}

void writeEntryJson(JsonWriter& j, const SamFileSystem& sam, std::size_t line) {
    const auto e = sam.entry(line);
    j.beginObject().field("slot", static_cast<std::int64_t>(sam.listing().offsets[line] / kSamEntryBytes));
    j.field("name", samPathName(e)).field("type", std::string(samTypeText(e[0])));
    j.field("typeByte", unsigned{e[0]}).field("length", static_cast<std::int64_t>(samLength(e)));
    if (const auto exec = samExecAddress(e))
        j.field("exec", static_cast<std::int64_t>(*exec));
    else
        j.null("exec");
    j.field("start", static_cast<std::int64_t>(samStartAddress(e))).field("line", sam.listing().lines[line]);
    j.endObject();
}

int samLs(Ctx& ctx) {
    const std::optional<SamImageOpen> s = openSam(ctx, ctx.args.operands[0]);
    if (!s) return kExitFailed;
    const SamListing& listing = s->sam->listing();
    if (!ctx.args.has("--json")) {
        for (const std::string& l : listing.lines) ctx.io.out << escapedControlBytes(l) << "\n";
        return kExitOk;
    }
    JsonWriter j(ctx.io.out);
    j.beginObject().field("image", ctx.args.operands[0]).beginArray("entries");
    for (std::size_t i = 0; i < listing.lines.size(); ++i) writeEntryJson(j, *s->sam, i);
    j.endArray().endObject();
    return kExitOk;
}

// A failed result told on stderr: the image, the name without its blanks, why.
void warnResult(const Ctx& ctx, const FileResult& r) {
    ctx.warn(ctx.args.operands[0] + ": " + withoutTrailingBlanks(r.path) + ": " + r.reason);
}

// The entries to extract: every one, or those the NAME operands name (each
// once). A name no entry has is a failed result, told at once.
std::vector<std::size_t> entriesAsked(const Ctx& ctx, const SamFileSystem& sam, std::vector<FileResult>& results) {
    const std::vector<std::size_t>& offsets = sam.listing().offsets;
    if (ctx.args.operands.size() == 1) return offsets;
    std::vector<std::size_t> entries;
    for (auto n = ctx.args.operands.begin() + 1; n != ctx.args.operands.end(); ++n) {
        const std::optional<std::size_t> line = sam.find(*n);
        if (!line) {
            const FileResult missing{*n, FileStatus::Failed, samExtractReason(kSamNotOnDisk).reason, 0, kSamNotOnDisk};
            warnResult(ctx, missing);
            results.push_back(missing);
        } else if (std::find(entries.begin(), entries.end(), offsets[*line]) == entries.end()) {
            entries.push_back(offsets[*line]);
        }
    }
    return entries;
}

// The exit code, with the results on stdout first under --json.
int finishGet(const Ctx& ctx, std::vector<FileResult>& results, int code) {
    if (code == kExitFailed) markNotMoved(results);
    if (ctx.args.has("--json")) writeResultsJson(ctx.io.out, ctx.args.operands[0], results);
    return code;
}

int samGet(Ctx& ctx) {
    const std::optional<std::string> dirText = ctx.args.value("-d");
    if (!dirText) return ctx.usage("missing -d DIR");
    const std::unique_ptr<GetOutput> out = GetOutput::open(ctx, *dirText);
    if (!out) return kExitFailed;
    std::optional<SamImageOpen> s = openSam(ctx, ctx.args.operands[0]);
    if (!s) return kExitFailed;

    std::vector<FileResult> results;
    const std::vector<std::size_t> entries = entriesAsked(ctx, *s->sam, results);
    if (entries.empty()) return finishGet(ctx, results, results.empty() ? kExitOk : kExitFailed);
    TransferCallbacks callbacks = interruptible(entries.size(), "written");
    callbacks.fileDone = [&, counted = callbacks.fileDone](const FileResult& r) {
        counted(r);
        if (r.status != FileStatus::Done) warnResult(ctx, r);
        results.push_back(r);
    };
    // The system's own separator ends the folder, so that the names are joined with it.
    const std::string folder = out->scratch() + static_cast<char>(std::filesystem::path::preferred_separator);
    const SamExtractOptions options{folder, ctx.args.has("--log")};
    extractSamFiles(*s->disk.disk, s->sam->directory(), entries, options, callbacks);
    const int failures = countResults(results).failed;
    return finishGet(ctx, results, out->moveIntoPlace(ctx, ctx.args.has("--force"), failures));
}

}  // namespace

std::vector<VerbDecl> samVerbs() {
    return {
        {"sam ls", "IMAGE", "the directory of a SAM Coupe image",
         "One line a file as the extractor shows it: number, name, type, length, execution and start address.\n",
         {{"--json", "", "the result as JSON on stdout"}}, 1, 1, samLs},
        {"sam get", "IMAGE [NAME...] -d DIR", "files from a SAM Coupe image into DIR as the extractor's Extract writes them",
         std::string("Every file without NAME. With --log each file's header goes to NAME.log beside it.\n"
                     "Nothing in DIR is replaced without --force. A name the PC refuses is not extracted.\n") +
             kResultsJsonHelp,
         {{"-d", "DIR", "the folder to write into (it must exist)"},
          {"--log", "", "a header log beside each file"},
          {"--force", "", "replace files in DIR"},
          {"--json", "", "the results as JSON on stdout"}},
         1, -1, samGet},
    };
}

}  // namespace df::cli
