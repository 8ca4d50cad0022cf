// The verbs over SAM Coupe images: sam ls, sam get and sam put. They read
// the directory through the SAM model and extract with extractSamFiles, as
// the extractor window does; get writes into a new folder inside DIR, from
// which the files move into DIR only where nothing would be replaced
// without --force. put stores CODE files with putSamFiles into the image
// held in memory, which replaces the image file at the end.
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
#include "commands/transfer/sam_put.h"
#include "filesystems/blank_images.h"
#include "filesystems/sam/sam_disk.h"
#include "filesystems/sam/sam_file_system.h"
#include "filesystems/sam/sam_writer.h"
#include "util/text.h"

namespace df::cli {

namespace {

// A SAM image open with its directory read.
struct SamImageOpen {
    std::unique_ptr<FileLock> lock;  // first: held until the rest is gone
    ImageDisk disk;
    std::unique_ptr<SamFileSystem> sam;
};

// A raw image of a SAM disk's size with nothing in its directory tracks (as
// new makes it, or SAMDOS formats it): its boot sector cannot tell it.
bool blankSamImageArg(const ImageArg& img) {
    if ((img.kind != KindRaw && !img.map) || img.size != std::uint64_t{kMgtSectors} * kSectorBytes) return false;
    const ImageDisk d = openImageDisk(img);
    return d.disk && samDirectoryBlank(*d.disk);
}

// Nothing, with the failure told, when the image is not a SAM disk or an
// MSA image of another layout (its sectors would not be the ones asked for),
// or, for a write, one that cannot be written (an MSA image). A write goes
// to the image held in memory until it is saved.
std::optional<SamImageOpen> openSam(const Ctx& ctx, const std::string& path, bool forWrite = false) {
    std::unique_ptr<FileLock> lock = lockImage(ctx, path, forWrite);
    if (!lock) return std::nullopt;
    const std::optional<ImageArg> img = openImageArg(ctx, path);
    if (!img) return std::nullopt;
    if (img->id.system != SamCoupe && !blankSamImageArg(*img)) {
        ctx.fail(path + ": not a SAM Coupe disk (identified as " + systemName(img->id.system) + ")");
        return std::nullopt;
    }
    if (img->kind == KindMsa && !msaFileHoldsSamLayout(img->path)) {
        ctx.fail(path + ": " + kSamMsaRefused);
        return std::nullopt;
    }
    SamImageOpen s{std::move(lock), forWrite ? holdImageDisk(*img, true) : openImageDisk(*img), nullptr};
    if (forWrite && !s.disk.writable) {
        if (const auto why = readOnlyFormatText(*img)) return ctx.fail(path + ": " + *why), std::nullopt;
        ctx.fail(path + ": an MSA image is only read (convert it to a raw image first)");
        return std::nullopt;
    }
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
        ctx.io.out << "File Name         Type           Length    Execute at  Start\n";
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
    reportResults(ctx, results);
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

// --load ADDR: the start address of the put files (32768 without it);
// false with the usage failure told when it is not one a SAM file takes.
bool loadOption(const Ctx& ctx, std::uint32_t& load, int& code) {
    const std::optional<std::string> v = ctx.args.value("--load");
    if (!v) return true;
    int n = 0;
    if (parseInt(*v, n) && n >= static_cast<int>(kSamLowestAddress) && n < static_cast<int>(kSamMemoryEnd)) {
        load = static_cast<std::uint32_t>(n);
        return true;
    }
    code = ctx.usage("--load " + *v + ": not a SAM load address (" + std::to_string(kSamLowestAddress) + " to " +
                     std::to_string(kSamMemoryEnd - 1) + ")");
    return false;
}

// After the image file could not be replaced nothing is stored: every file
// done is failed and told.
void failUnsaved(const Ctx& ctx, std::vector<FileResult>& results) {
    for (FileResult& r : results) {
        if (r.status != FileStatus::Done) continue;
        r = {r.path, FileStatus::Failed, samPutReason(kSamPutWriteFailed).reason, 0, kSamPutWriteFailed};
        ctx.warn(r.path + ": " + r.reason + " (" + ctx.args.operands[0] + " cannot be written)");
    }
}

// The PC files that can be put; the others failed and told in `results`.
std::vector<std::string> puttableFiles(const Ctx& ctx, std::vector<FileResult>& results) {
    std::vector<std::string> files;
    for (auto f = ctx.args.operands.begin() + 1; f != ctx.args.operands.end(); ++f) {
        if (const std::optional<std::string> problem = pcFileProblem(*f, "sam put")) {
            ctx.warn(*f + ": " + *problem);
            results.push_back({*f, FileStatus::Failed, *problem, 0, 0});
        } else {
            files.push_back(*f);
        }
    }
    return files;
}

// The exit code: 0 when every file was stored, 1 when some were, 2 when none was.
int samPut(Ctx& ctx) {
    SamPutOptions options;
    int code = kExitFailed;
    if (!loadOption(ctx, options.load, code)) return code;
    std::optional<SamImageOpen> s = openSam(ctx, ctx.args.operands[0], true);
    if (!s) return kExitFailed;
    if (!s->sam->directoryWhole())
        return ctx.fail(ctx.args.operands[0] + ": the directory cannot be read whole; nothing stored");
    std::vector<FileResult> results;
    const std::vector<std::string> files = puttableFiles(ctx, results);
    TransferCallbacks callbacks = interruptible(files.size(), "stored");
    callbacks.fileDone = [&, counted = callbacks.fileDone](const FileResult& r) {
        counted(r);
        if (r.status != FileStatus::Done) ctx.warn(r.path + ": " + r.reason);
        results.push_back(r);
    };
    SamDirectory dir = s->sam->directory();
    putSamFiles(*s->disk.disk, dir, files, options, callbacks);
    if (!s->disk.save()) failUnsaved(ctx, results);
    if (ctx.args.has("--json")) writeResultsJson(ctx.io.out, ctx.args.operands[0], results);
    reportResults(ctx, results);
    return exitCodeOf(results);
}

}  // namespace

std::vector<VerbDecl> samVerbs() {
    return {
        {"sam ls", "IMAGE", "the directory of a SAM Coupe image",
         "A row naming the columns, then one line a file as the extractor shows it: number, name, type, length,\n"
         "execution and start address.\n",
         {{"--json", "", "the result as JSON on stdout"}}, 1, 1, samLs},
        {"sam get", "IMAGE [NAME...] -d DIR", "files from a SAM Coupe image into DIR as the extractor's Extract writes them",
         std::string("Every file without NAME. With --log each file's header goes to NAME.log beside it.\n"
                     "Nothing in DIR is replaced without --force. A name the PC refuses is not extracted.\n") +
             kResultsJsonHelp,
         {{"-d", "DIR", "the folder to write into (it must exist)"},
          {"--log", "", "a header log beside each file"},
          {"--force", "", "replace files in DIR"},
          {"--json", "", "the results as JSON on stdout"}},
         1, -1, samGet, true},
        {"sam put", "IMAGE FILE...", "PC files into a SAM Coupe image as CODE files (raw images only)",
         std::string("Each file under its PC name (1 to 10 characters of printable ASCII, no blank first or last),\n"
                     "loaded at 32768 or --load ADDR, with no execution address. A name already on the disk\n"
                     "(ASCII case ignored) is refused. The file's sectors are written before its directory entry.\n") +
             kResultsJsonHelp,
         {{"--load", "ADDR", "the load address of the files (16384 to 540671; default 32768)"},
          {"--json", "", "the results as JSON on stdout"}},
         2, -1, samPut, true},
    };
}

}  // namespace df::cli
