// The verbs over Vand images (ZX Spectrum): zx ls, zx get, zx put, zx rm,
// over the model of one side and the transfers the ZX window runs too: get
// is Save sel. into -d DIR, put is PC > Vand, rm is Erase sel.
#include <filesystem>
#include <memory>
#include <ostream>

#include "cli/common.h"
#include "cli/interrupt.h"
#include "cli/json.h"
#include "cli/results.h"
#include "cli/verb.h"
#include "commands/transfer/zx_erase.h"
#include "commands/transfer/zx_put.h"
#include "commands/transfer/zx_save.h"
#include "util/text.h"

namespace df::cli {

namespace {

// The side of --side: 0 (A, also without the option), 1 (B), or -1 with
// the usage failure told.
int sideOption(const Ctx& ctx, int& code) {
    const std::optional<std::string> v = ctx.args.value("--side");
    if (!v || *v == "A" || *v == "a") return 0;
    if (*v == "B" || *v == "b") return 1;
    code = ctx.usage("unknown side \"" + *v + "\" (A or B)");
    return -1;
}

const char* sideName(int side) { return side ? "B" : "A"; }

// One side of the image operand with its catalogue read.
struct VandImage {
    std::unique_ptr<FileLock> lock;  // first: held until the rest is gone
    ImageDisk image;
    VandCatalogue catalogue;
    std::unique_ptr<VandFileSystem> side;
    const std::string& path;
};

// The side of the image operand; nothing with the failure told.
std::unique_ptr<VandImage> openVand(const Ctx& ctx, bool forWrite, int& code) {
    code = kExitFailed;
    const int side = sideOption(ctx, code);
    if (side < 0) return nullptr;
    const std::string& path = ctx.args.operands[0];
    std::unique_ptr<FileLock> lock = lockImage(ctx, path, forWrite);
    if (!lock) return nullptr;
    const std::optional<ImageArg> img = openImageArg(ctx, path);
    if (!img) return nullptr;
    if (img->id.system != Vand) {
        ctx.fail(path + ": not a ZX Vand disk (identified as " + systemName(img->id.system) + ")");
        return nullptr;
    }
    auto v = std::unique_ptr<VandImage>(new VandImage{std::move(lock), holdImageDisk(*img, forWrite), {}, nullptr, path});
    if (forWrite && !v->image.writable) {
        if (const auto why = readOnlyFormatText(*img)) return ctx.fail(path + ": " + *why), nullptr;
        ctx.fail(path + ": " + zxtext::ReadOnly("MSA") + " (convert it to a raw image first)");
        return nullptr;
    }
    if (!v->catalogue.load(*v->image.disk, side)) {
        ctx.fail(path + ": side " + sideName(side) + ": " + zxtext::ReadError + " (its catalogue cannot be read)");
        return nullptr;
    }
    v->side = std::make_unique<VandFileSystem>(*v->image.disk, side, v->catalogue);
    return v;
}

void writeListingJson(const Ctx& ctx, VandImage& v) {
    const VandUsage u = v.catalogue.usage();
    JsonWriter j(ctx.io.out);
    j.beginObject().field("image", v.path).field("side", sideName(v.side->side()));
    j.beginArray("entries");
    for (const VandEntry& e : v.catalogue.entries()) {
        j.beginObject().field("name", shownName(e.name)).field("type", e.type == 0 ? "B" : "C");
        j.field("length", unsigned{e.length}).field("param1", unsigned{e.param1}).field("param2", unsigned{e.param2});
        j.field("firstSector", unsigned{e.firstSector}).field("sectors", unsigned{e.sectorCount});
        j.field("snapshot", e.isSnapshot()).field("line", catalogueLine(e)).endObject();
    }
    j.endArray().field("usedKb", u.usedKb).field("freeKb", u.freeKb).endObject();
}

int zxLs(Ctx& ctx) {
    int code = kExitFailed;
    auto v = openVand(ctx, false, code);
    if (!v) return code;
    if (ctx.args.has("--json")) {
        writeListingJson(ctx, *v);
        return kExitOk;
    }
    for (const VandEntry& e : v->catalogue.entries()) ctx.io.out << escapedControlBytes(catalogueLine(e)) << "\n";
    ctx.io.out << usageText(v->catalogue.usage()) << "\n";
    return kExitOk;
}

// The entries named after the image, in the order named; a name not on the
// side is told and failed in `results`.
struct Named {
    std::vector<int> slots;
    std::vector<std::string> names;
};
Named namedEntries(const Ctx& ctx, VandImage& v, std::vector<FileResult>& results) {
    Named n;
    const std::string notOnSide = std::string("not on side ") + sideName(v.side->side());
    for (auto name = ctx.args.operands.begin() + 1; name != ctx.args.operands.end(); ++name) {
        const int slot = v.side->slotOf(*name);
        if (slot >= 0) {
            n.slots.push_back(slot);
            n.names.push_back(*name);
            continue;
        }
        ctx.warn(v.path + ": " + *name + ": " + notOnSide);
        results.push_back({*name, FileStatus::Failed, notOnSide, 0, 0});
    }
    return n;
}

// Save sel. of the named entries into `folder`: a later PC file of an
// earlier one's name is not written over it (the window would ask and be
// told no). Every entry that is not saved is told.
std::vector<FileResult> saveNamed(const Ctx& ctx, VandImage& v, const Named& named, const std::string& folder) {
    TransferCallbacks cb = interruptible(named.slots.size(), "written");
    cb.replacePcFile = [&](const std::string& pcPath) {
        ctx.warn(v.path + ": " + baseName(pcPath) + ": an earlier file of this get has that name; not written");
        return false;
    };
    std::vector<FileResult> saved = saveZxFiles(*v.side, named.slots, {ctx.args.has("--bin"), folder, false}, cb);
    for (std::size_t k = 0; k < saved.size(); ++k)
        if (saved[k].status == FileStatus::Failed) ctx.warn(v.path + ": " + named.names[k] + ": " + saved[k].reason);
    return saved;
}

int zxGet(Ctx& ctx) {
    const std::optional<std::string> dirText = ctx.args.value("-d");
    if (!dirText) return ctx.usage("missing -d DIR");
    const std::unique_ptr<GetOutput> out = GetOutput::open(ctx, *dirText);
    if (!out) return kExitFailed;
    int code = kExitFailed;
    auto v = openVand(ctx, false, code);
    if (!v) return code;
    std::vector<FileResult> results;
    const Named named = namedEntries(ctx, *v, results);
    // The system's own separator ends the folder, so that the names are joined with it.
    const std::string folder = out->scratch() + static_cast<char>(std::filesystem::path::preferred_separator);
    const std::vector<FileResult> saved = saveNamed(ctx, *v, named, folder);
    results.insert(results.end(), saved.begin(), saved.end());
    const ResultCounts counts = countResults(results);
    code = out->moveIntoPlace(ctx, ctx.args.has("--force"), counts.failed + counts.skipped);
    if (code == kExitFailed) markNotMoved(results);
    if (ctx.args.has("--json")) writeResultsJson(ctx.io.out, v->path, results);
    reportResults(ctx, results);
    return code;
}

// A file that PC > Vand does not take: told and failed, as a named file that
// is skipped is.
void tellPut(const Ctx& ctx, const std::string& image, const std::string& file, std::vector<FileResult>& stored) {
    for (FileResult& r : stored) {
        if (r.status == FileStatus::Done) continue;
        r.status = FileStatus::Failed;
        if (r.code == static_cast<int>(ZxPutCode::WriteFailed))
            ctx.warn(file + ": " + r.reason + " (" + image + " cannot be written)");
        else
            ctx.warn(file + ": " + r.reason);
    }
}

// Whether a file's results end the put: the image could not be written.
bool writeFailed(const std::vector<FileResult>& stored) {
    return !stored.empty() && stored.back().code == static_cast<int>(ZxPutCode::WriteFailed);
}

// --load ADDR of zx put: the start address of code files; false with the
// usage failure told when it is not 0 to 65535.
bool loadOption(const Ctx& ctx, std::optional<std::uint16_t>& load, int& code) {
    const std::optional<std::string> v = ctx.args.value("--load");
    if (!v) return true;
    int n = 0;
    if (parseInt(*v, n) && n >= 0 && n <= 0xFFFF) {
        load = static_cast<std::uint16_t>(n);
        return true;
    }
    code = ctx.usage("--load " + *v + ": not an address (0 to 65535)");
    return false;
}

// Why an operand is not put: the PC file's problem, or a start address for
// a file that is not code.
std::optional<std::string> putProblem(const std::string& file, std::optional<std::uint16_t> load) {
    if (std::optional<std::string> problem = pcFileProblem(file, "zx put")) return problem;
    if (load && zxKindOf(baseName(file)) != ZxKind::Code)
        return std::string("not a code file: --load sets the start address of code files only; not stored");
    return std::nullopt;
}

// One operand of zx put stored, its results told and added.
void putOne(const Ctx& ctx, VandImage& v, const std::string& file, TapNaming& naming, std::optional<std::uint16_t> load,
            std::vector<FileResult>& results) {
    if (const std::optional<std::string> problem = putProblem(file, load)) {
        ctx.warn(file + ": " + *problem);
        results.push_back({file, FileStatus::Failed, *problem, 0, 0});
        return;
    }
    std::vector<FileResult> stored = putZxFiles(*v.side, {file}, naming, {}, load);
    tellPut(ctx, v.path, file, stored);
    results.insert(results.end(), stored.begin(), stored.end());
}

// After the image file could not be replaced: the results that were done
// are failed (as a write that failed on the way) and told, each under the
// name it was given by (`told[i]` for results[i]).
void markNotSaved(const Ctx& ctx, const std::string& image, std::vector<FileResult>& results,
                  const std::vector<std::string>& told, int code) {
    for (std::size_t i = 0; i < results.size(); ++i) {
        FileResult& r = results[i];
        if (r.status != FileStatus::Done) continue;
        r = {r.path, FileStatus::Failed, zxtext::WriteError, 0, code};
        ctx.warn(told[i] + ": " + r.reason + " (" + image + " cannot be written)");
    }
}

// What an interrupt tells after the files of `results`.
void tellStored(const std::vector<FileResult>& results, std::size_t files) {
    tellDone(std::to_string(countResults(results).done) + " of " + std::to_string(files) + " files stored");
}

// The exit code: 0 when every file was stored, 1 when some were, 2 when
// none was. After a failed write the files not tried are failed and told.
int zxPut(Ctx& ctx) {
    int code = kExitFailed;
    std::optional<std::uint16_t> load;
    if (!loadOption(ctx, load, code)) return code;
    auto v = openVand(ctx, true, code);
    if (!v) return code;
    TapNaming naming;
    std::vector<FileResult> results;
    std::vector<std::string> operandOf;  // the PC file of each result
    bool ended = false;
    tellStored(results, ctx.args.operands.size() - 1);
    for (auto f = ctx.args.operands.begin() + 1; f != ctx.args.operands.end() && !interrupted(); ++f) {
        if (ended) {
            const std::string notTried = "not stored (an earlier write to the image failed)";
            ctx.warn(*f + ": " + notTried);
            results.push_back({*f, FileStatus::Failed, notTried, 0, 0});
        } else {
            putOne(ctx, *v, *f, naming, load, results);
            ended = writeFailed(results);
        }
        operandOf.resize(results.size(), *f);
        tellStored(results, ctx.args.operands.size() - 1);
    }
    if (!v->image.save()) {
        markNotSaved(ctx, v->path, results, operandOf, static_cast<int>(ZxPutCode::WriteFailed));
        tellStored(results, ctx.args.operands.size() - 1);
    }
    if (ctx.args.has("--json")) writeResultsJson(ctx.io.out, v->path, results);
    reportResults(ctx, results);
    return exitCodeOf(results);
}

int zxRm(Ctx& ctx) {
    int code = kExitFailed;
    auto v = openVand(ctx, true, code);
    if (!v) return code;
    const std::string& name = ctx.args.operands[1];
    const int slot = v->side->slotOf(name);
    if (slot < 0) return ctx.fail(v->path + ": " + name + ": not on side " + sideName(v->side->side()));
    std::vector<FileResult> results = eraseZxFiles(*v->side, {slot}, {});
    if (!v->image.save())
        markNotSaved(ctx, v->path, results, std::vector<std::string>(results.size(), name),
                     static_cast<int>(ZxEraseCode::WriteFailed));
    if (ctx.args.has("--json")) writeResultsJson(ctx.io.out, v->path, results);
    for (const FileResult& r : results)
        if (r.status == FileStatus::Failed) ctx.warn(v->path + ": " + name + ": " + r.reason);
    reportResults(ctx, results);
    return exitCodeOf(results);
}

const OptionDecl kSide{"--side", "A|B", "the side of the disk (default: A)"};
const OptionDecl kJson{"--json", "", "the result as JSON on stdout"};

}  // namespace

std::vector<VerbDecl> zxVerbs() {
    return {
        {"zx ls", "IMAGE", "the catalogue of one side of a ZX Vand image",
         "One line a file as the ZX window shows it: name, B (program) or C, param1, length;\n"
         "then the side's usage line.\n",
         {kSide, kJson}, 1, 1, zxLs},
        {"zx get", "IMAGE NAME... -d DIR", "files from a ZX Vand image into DIR as the window's Save sel. writes them",
         std::string("Snapshots become .z80 files, all other files one .tap named after the first of them;\n"
                     "with --bin each file its raw bytes as NAME.bin. Nothing in DIR is replaced without --force.\n") +
             kResultsJsonHelp,
         {kSide,
          {"--bin", "", "each file as its raw bytes (.bin)"},
          {"-d", "DIR", "the folder to write into (it must exist)"},
          {"--force", "", "replace files in DIR"},
          kJson},
         2, -1, zxGet, true},
        {"zx put", "IMAGE FILE...", "SCR, SNA, Z80, TAP and code files into a ZX Vand image (raw images only)",
         std::string("The kind is told by the name's last letter, as PC > Vand takes it: .scr, .sna, .z80, .tap;\n"
                     ".bin, .cod and the like are code. Tape blocks of a name already there are renamed once.\n"
                     "--load ADDR gives code files that start address (refused for any other file).\n") +
             kResultsJsonHelp,
         {kSide, {"--load", "ADDR", "the start address of code files (0 to 65535)"}, kJson}, 2, -1, zxPut, true},
        {"zx rm", "IMAGE NAME", "erases a file from a ZX Vand image: the last one of its side only (raw images only)",
         kResultsJsonHelp, {kSide, kJson}, 2, 2, zxRm, true},
    };
}

}  // namespace df::cli
