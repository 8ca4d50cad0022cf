// The verbs over FAT12 images: ls, get, cat, put, mkdir, rm, mv. They run
// the FAT12 model and the transfer commands that the ST browser runs.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli/common.h"
#include "cli/interrupt.h"
#include "cli/json.h"
#include "cli/pc_times.h"
#include "cli/results.h"
#include "cli/verb.h"
#include "commands/transfer/fat_add.h"
#include "commands/transfer/fat_extract.h"
#include "commands/transfer/fat_remove.h"
#include "filesystems/fat12/fat12_dir.h"
#include "filesystems/fat12/fat12_long_names.h"
#include "filesystems/fat12/fat12_names.h"
#include "filesystems/fat12/fat12_volume.h"
#include "filesystems/fat12/fat12_wildcards.h"
#include "util/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <iostream>
#endif

namespace df::cli {

namespace {

namespace fs = std::filesystem;

// ---- The image --------------------------------------------------------------

std::string two(unsigned v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// An image's FAT12 volume, mounted, in its root; the image as opened (the
// sectors it uses held by the disk).
struct FatImage {
    std::unique_ptr<FileLock> lock;  // first: held until the rest is gone
    ImageArg img;
    ImageDisk disk;
    std::unique_ptr<Fat12Volume> vol;
};

// The sectors an image holds: a raw file's whole sectors, an MSA image's
// tracks.
std::uint64_t imageSectors(const ImageArg& img) {
    const Geometry& g = img.msaGeometry;
    if (g.spt > 0) return std::uint64_t(g.spt) * std::uint64_t(std::max(g.cyls, 0)) * std::uint64_t(std::max(g.sides, 0));
    return img.size / kSectorBytes;
}

// The image's FAT12 volume mounted, or the failure told: a volume the
// model does not take is named, and nothing of the image is read past its
// boot sector.
bool mountOrFail(const Ctx& ctx, const ImageArg& img, FatImage& f, bool forWrite) {
    f.vol.reset();
    if (img.id.geometry.spt != 0 && f.disk.disk) f.vol = std::make_unique<Fat12Volume>(*f.disk.disk);
    if (f.vol && f.vol->mount(img.id.boot, imageSectors(img))) return true;
    const std::string refusal = f.vol ? volumeRefusalText(f.vol->refusal(), f.vol->layout(), forWrite) : "";
    ctx.fail(img.path + ": " +
             (refusal.empty() ? "holds no FAT12 volume (the boot sector's figures describe none)" : refusal));
    return false;
}

// Nothing with the failure told. The sectors of the image a verb uses are
// read once and held in memory; a verb that writes saves them at its end.
std::unique_ptr<FatImage> openVolume(const Ctx& ctx, const std::string& path, bool forWrite) {
    auto f = std::make_unique<FatImage>();
    f->lock = lockImage(ctx, path, forWrite);
    if (!f->lock) return nullptr;
    std::optional<ImageArg> img = openImageArg(ctx, path);
    if (!img) return nullptr;
    if (img->id.system == SamCoupe || img->id.system == Vand) {
        ctx.fail(path + ": a " + systemName(img->id.system) + " disk, not a FAT12 volume");
        return nullptr;
    }
    f->disk = holdImageDisk(*img, forWrite);
    f->img = std::move(*img);
    if (forWrite && !f->disk.writable) {
        if (const auto why = readOnlyFormatText(f->img)) return ctx.fail(path + ": " + *why), nullptr;
        ctx.fail(path + ": Write to MSA images not supported (convert it to a raw .st image first)");
        return nullptr;
    }
    if (!mountOrFail(ctx, f->img, *f, forWrite)) return nullptr;
    return f;
}

// Goes down the folders of `names` from the root; false with "not on the
// disk" told for the first that is missing (or no folder).
bool enterOrFail(const Ctx& ctx, Fat12Volume& vol, const std::string& image, const std::vector<std::string>& names) {
    const std::optional<std::size_t> failed = enterFolders(vol, names);
    if (!failed) return true;
    ctx.fail(image + ": " + joinNames({names.begin(), names.begin() + static_cast<std::ptrdiff_t>(*failed) + 1}) +
             ": not on the disk");
    return false;
}

// An operand as a verb works on it: a path on the disk, or a pattern that
// nothing matched.
struct Wanted {
    std::string path;
    bool noMatch = false;
};

// The operands, each with wildcards replaced by the paths it matches, in
// the folders' order. The volume is left in the root.
std::vector<Wanted> expandOperands(Fat12Volume& vol, const std::vector<std::string>& operands, WildcardTargets targets) {
    std::vector<Wanted> out;
    for (const std::string& operand : operands) {
        if (!hasWildcards(operand)) {
            out.push_back({operand});
            continue;
        }
        const std::vector<std::vector<std::string>> paths = expandWildcards(vol, splitPath(operand), targets);
        if (paths.empty()) out.push_back({operand, true});
        for (const std::vector<std::string>& p : paths) out.push_back({joinNames(p)});
    }
    return out;
}

FileResult noMatch(const std::string& pattern) { return {pattern, FileStatus::Failed, "no file matches", 0, kChangeNotFound}; }

// ---- ls ---------------------------------------------------------------------

// An entry's date field as "yyyy-mm-dd", its time field as "hh:mm",
// whatever the fields hold.
std::string dateText(std::uint16_t d) { return std::to_string(1980 + (d >> 9)) + "-" + two((d >> 5) & 15) + "-" + two(d & 31); }
std::string timeText(std::uint16_t t) { return two(t >> 11) + ":" + two((t >> 5) & 63); }

// The date and time of an entry: each null when it names no real day or
// time of day, and its raw 16-bit value beside it.
void dateTimeFields(JsonWriter& j, const DosDateTime& t) {
    // A date checked with midnight, a time with 1980-01-01.
    if (dosDateTimeToSystemTime(t.date, 0))
        j.field("date", dateText(t.date));
    else
        j.null("date");
    if (dosDateTimeToSystemTime(0x21, t.time))
        j.field("time", timeText(t.time) + ":" + two((t.time & 31) * 2));
    else
        j.null("time");
    j.field("dateRaw", unsigned{t.date}).field("timeRaw", unsigned{t.time});
}

void lsJson(const Ctx& ctx, const std::string& image, const Fat12Volume& vol, const std::vector<std::size_t>& slots) {
    const VolumeLayout& l = vol.layout();
    const std::uint64_t clusterBytes = std::uint64_t{l.sectorsPerCluster} * kSectorBytes;
    JsonWriter j(ctx.io.out);
    j.beginObject().field("image", image).field("path", pathText(vol.current()));
    j.beginArray("entries");
    for (std::size_t off : slots) {
        const DirEntry e = entryAt(vol, off);
        j.beginObject().field("name", shortPcName(e));
        if (const std::optional<std::string> longName = longNameAt(vol.dir(), off))
            j.textField("longName", *longName);
        else
            j.null("longName");
        j.field("type", entryIsDir(e) ? "dir" : entryIsLabel(e) ? "label" : "file");
        j.field("size", static_cast<std::int64_t>(entrySize(e)));
        dateTimeFields(j, entryDateTime(e));
        j.field("cluster", entryStartCluster(e)).field("line", listLine(e)).endObject();
    }
    const std::uint64_t freeClusters = vol.countFreeClusters();
    j.endArray()
        .field("freeBytes", static_cast<std::int64_t>(freeClusters * clusterBytes))
        .field("usedBytes", static_cast<std::int64_t>((l.clusterCount - freeClusters) * clusterBytes))
        .endObject();
}

// The slots ls shows for PATH: its folder's, or the file's alone. Nothing
// with the failure told.
std::optional<std::vector<std::size_t>> lsSlots(const Ctx& ctx, Fat12Volume& vol, const std::string& image,
                                                const std::vector<std::string>& path) {
    if (path.empty()) return shownSlots(vol);
    if (!enterOrFail(ctx, vol, image, {path.begin(), path.end() - 1})) return std::nullopt;
    const std::optional<std::size_t> off = findShown(vol, path.back());
    if (!off) return ctx.fail(image + ": " + joinNames(path) + ": not on the disk"), std::nullopt;
    // A path that ends in a file lists that file alone.
    if (!entryIsDir(entryAt(vol, *off))) return std::vector<std::size_t>{*off};
    if (enterFolders(vol, {path.back()})) return ctx.fail(image + ": " + joinNames(path) + ": cannot be read"), std::nullopt;
    return shownSlots(vol);
}

// The browser's line of an entry (a first byte 0x05 shown as the 0xE5 it
// stands for) in a column as wide as the longest, its date and time, and
// two blanks and its long name after them when it has one.
std::string lsLine(const Fat12Volume& vol, std::size_t off) {
    DirEntry e = entryAt(vol, off);
    if (e[0] == 0x05) e[0] = 0xE5;
    std::string line = listLine(e);
    line.resize(std::max<std::size_t>(line.size(), 22), ' ');
    const std::optional<std::string> longName = longNameAt(vol.dir(), off);
    return line + "  " + dateText(entryDateTime(e).date) + " " + timeText(entryDateTime(e).time) + (longName ? "  " + *longName : "");
}

// The last line of ls: "2 files, 4500 bytes; 726016 bytes free" (the
// files listed and their bytes; folders and the label are not counted).
std::string lsTotals(const Fat12Volume& vol, const std::vector<std::size_t>& slots) {
    std::uint64_t files = 0, bytes = 0;
    for (std::size_t off : slots) {
        const DirEntry e = entryAt(vol, off);
        if (entryIsDir(e) || entryIsLabel(e)) continue;
        ++files;
        bytes += entrySize(e);
    }
    const std::uint64_t freeBytes = vol.countFreeClusters() * vol.layout().sectorsPerCluster * kSectorBytes;
    return std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(bytes) +
           (bytes == 1 ? " byte; " : " bytes; ") + std::to_string(freeBytes) + " bytes free";
}

int ls(Ctx& ctx) {
    const std::string& image = ctx.args.operands[0];
    const auto f = openVolume(ctx, image, false);
    if (!f) return kExitFailed;
    const std::vector<std::string> path = ctx.args.operands.size() > 1 ? splitPath(ctx.args.operands[1]) : std::vector<std::string>{};
    const auto slots = lsSlots(ctx, *f->vol, image, path);
    if (!slots) return kExitFailed;
    if (ctx.args.has("--json")) {
        lsJson(ctx, image, *f->vol, *slots);
        return kExitOk;
    }
    for (std::size_t off : *slots) ctx.io.out << escapedControlBytes(lsLine(*f->vol, off)) << "\n";
    ctx.io.out << lsTotals(*f->vol, *slots) << "\n";
    return kExitOk;
}

// ---- get --------------------------------------------------------------------

// A file of DIR that get leaves as it is (no --force): told, and its result
// says it was not put into DIR.
void keptFile(const Ctx& ctx, const std::string& dir, FileResult& r) {
    ctx.warn((fs::path(dir) / fs::path(r.path)).string() + ": exists (use --force to replace it)");
    r.reason = "not moved into DIR";
}

// Extracts `slots` of the volume's current folder into the folder DIR,
// with the disk's times, each file written straight into place (a file
// there replaced only with --force); each failure and bad time told.
std::vector<FileResult> extractInto(const Ctx& ctx, const std::string& image, Fat12Volume& vol,
                                    const std::vector<std::size_t>& slots, const std::string& dir) {
    const bool endsInSeparator = !dir.empty() && (dir.back() == '/' || dir.back() == '\\');
    const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
    const TimeZone zone = timeZoneOf(ctx);
    ExtractOptions options{endsInSeparator ? dir : dir + separator, true,
                           [zone](const std::string& path, const SystemTime& t) { setPcFileTime(path, t, zone); }};
    options.longNames = !ctx.args.has("--short");
    options.firstByteE5 = true;
    options.reportShortChains = true;
    options.anyDepth = true;
    options.goOnAfterUnreadableFolder = true;
    options.replaceFiles = ctx.args.has("--force");
    options.stream = true;
    std::vector<FileResult> results = extractEntries(vol, slots, options, interruptible());
    for (FileResult& r : results)
        if (r.code == kExtractExists)
            keptFile(ctx, dir, r);
        else if (r.status == FileStatus::Failed || r.code == kExtractBadTime)
            ctx.warn(image + ": " + r.path + ": " + r.reason);
    return results;
}

// The slot of a wanted PATH in a freshly opened volume, which is left in
// its folder.
std::optional<std::size_t> wantedSlot(Fat12Volume& vol, const std::string& wanted) {
    const std::vector<std::string> names = splitPath(wanted);
    if (names.empty() || enterFolders(vol, {names.begin(), names.end() - 1})) return std::nullopt;
    return findShown(vol, names.back());
}

// As exitCodeOf, a file written short of its size on a damaged disk (zeros
// after its short chain, or its chain alone for a size larger than the
// disk) counting as written: 1 when some of them are in DIR.
int getExitCode(const std::vector<FileResult>& results) {
    const int code = exitCodeOf(results);
    const bool shortWritten = std::any_of(results.begin(), results.end(),
                                          [](const FileResult& r) {
                                              return r.code == kExtractChainShort || r.code == kExtractSizeBeyondDisk;
                                          });
    return code == kExitFailed && shortWritten ? kExitPartial : code;
}

int get(Ctx& ctx) {
    const std::string& image = ctx.args.operands[0];
    const std::optional<std::string> dirText = ctx.args.value("-d");
    if (!dirText) return ctx.usage("missing -d DIR");
    if (!outputFolderOk(ctx, *dirText)) return kExitFailed;
    const auto f = openVolume(ctx, image, false);
    if (!f) return kExitFailed;
    const std::string& destination = *dirText;
    const std::vector<std::string> operands(ctx.args.operands.begin() + 1, ctx.args.operands.end());
    std::vector<FileResult> results;
    const auto take = [&](const std::vector<FileResult>& r) { results.insert(results.end(), r.begin(), r.end()); };
    if (operands.empty()) take(extractInto(ctx, image, *f->vol, shownSlots(*f->vol), destination));
    for (const Wanted& w : expandOperands(*f->vol, operands, WildcardTargets::FilesAndFolders)) {
        // Each path from the root of a volume mounted afresh.
        if (!mountOrFail(ctx, f->img, *f, false)) return kExitFailed;
        const std::optional<std::size_t> slot = w.noMatch ? std::nullopt : wantedSlot(*f->vol, w.path);
        if (slot) {
            take(extractInto(ctx, image, *f->vol, {*slot}, destination));
        } else {
            results.push_back(w.noMatch ? noMatch(w.path) : FileResult{w.path, FileStatus::Failed, "not on the disk", 0, 0});
            ctx.warn(image + ": " + w.path + ": " + results.back().reason);
        }
    }
    if (ctx.args.has("--json")) writeResultsJson(ctx.io.out, image, results);
    reportResults(ctx, results);
    return getExitCode(results);
}

// ---- put, mkdir -------------------------------------------------------------

// A result of put or mkdir as the line that says what went wrong.
std::string failureText(const FileResult& r, const std::string& image, bool put) {
    const bool notWritten = r.code == kAddNotWritten || r.code == kAddFatsNotWritten;
    return r.reason + (put && notWritten ? " to " + image : "");
}

// The clock of new entries: now, in the verb's time zone.
std::function<SystemTime()> clockOf(const Ctx& ctx) {
    return [zone = timeZoneOf(ctx)] { return timeNow(zone); };
}

FatNaming namingOf(const Ctx& ctx) { return ctx.args.has("--long-names") ? FatNaming::Long : FatNaming::Short; }

bool isFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fs::path(path), ec);
}

// What put needs to know of the options.
AddFilesOptions putOptions(const Ctx& ctx) {
    const TimeZone zone = timeZoneOf(ctx);
    AddFilesOptions options;
    options.fileTime = [zone](const std::string& path) { return pcFileTime(path, zone); };
    options.now = [zone] { return timeNow(zone); };
    options.goOnAfterRefusal = true;
    options.fullFolder = FullFolder::Grow;
    options.naming = namingOf(ctx);
    options.replaceFiles = ctx.args.has("--force");
    return options;
}

// The PC files into the volume's current folder, one batch that goes on
// past a refused file; one result per
// file, its path the operand. A file that is no regular file (a folder:
// put -r takes those) is told so and not tried; an interrupt ends the batch
// before the next file.
std::vector<FileResult> putFiles(Fat12Volume& vol, const std::vector<std::string>& pcFiles, const AddFilesOptions& options) {
    std::vector<std::optional<std::string>> problems;
    std::vector<PcFileToAdd> batch;
    for (const std::string& file : pcFiles) {
        problems.push_back(isFolder(file) ? "is a folder: use -r" : pcFileProblem(file, "put"));
        if (problems.back()) continue;
        batch.push_back({file, fs::path(file).filename().string()});
    }
    const std::vector<FileResult> added = addFiles(vol, batch, options, interruptible(batch.size(), "stored"));
    std::vector<FileResult> results;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pcFiles.size(); ++i) {
        if (interrupted() && next == added.size()) break;
        if (problems[i]) {
            results.push_back({pcFiles[i], FileStatus::Failed, *problems[i], 0, 0});
        } else {
            results.push_back(added[next++]);
            results.back().path = pcFiles[i];
        }
    }
    return results;
}

// The operands in their order: each run of files one batch, each folder
// (with -r) with all it holds.
std::vector<FileResult> putOperands(const Ctx& ctx, Fat12Volume& vol, const std::vector<std::string>& operands) {
    const AddFilesOptions options = putOptions(ctx);
    std::vector<FileResult> results;
    std::vector<std::string> files;
    const auto take = [&](const std::vector<FileResult>& r) { results.insert(results.end(), r.begin(), r.end()); };
    const auto putRun = [&] {
        if (!files.empty()) take(putFiles(vol, files, options));
        files.clear();
    };
    for (const std::string& operand : operands) {
        if (!ctx.args.has("-r") || !isFolder(operand)) {
            files.push_back(operand);
            continue;
        }
        putRun();
        take(addFolderTree(vol, operand, options, interruptible()));
    }
    putRun();
    return results;
}

// Done results whose bytes the image file did not take.
void markNotSaved(std::vector<FileResult>& results) {
    for (FileResult& r : results)
        if (r.status == FileStatus::Done) r = {r.path, FileStatus::Failed, fatAddReason(kAddNotWritten).reason, 0, kAddNotWritten};
}

int put(Ctx& ctx) {
    const std::string& image = ctx.args.operands[0];
    const auto f = openVolume(ctx, image, true);
    if (!f) return kExitFailed;
    if (const auto to = ctx.args.value("--to"))
        if (!enterOrFail(ctx, *f->vol, image, splitPath(*to))) return kExitFailed;
    std::vector<FileResult> results = putOperands(ctx, *f->vol, {ctx.args.operands.begin() + 1, ctx.args.operands.end()});
    if (!f->disk.save()) markNotSaved(results);
    for (const FileResult& r : results)
        if (r.status != FileStatus::Done) ctx.warn(r.path + ": " + failureText(r, image, true));
    if (ctx.args.has("--json")) writeResultsJson(ctx.io.out, image, results);
    reportResults(ctx, results);
    return exitCodeOf(results);
}

// The folders of `names` made where they are missing (each one's result
// kept when it fails), the volume left in the last; existing folders are
// entered. One result for the whole path.
FileResult makeParents(const Ctx& ctx, Fat12Volume& vol, const std::vector<std::string>& names) {
    vol.loadRootDir();
    for (const std::string& name : names) {
        if (!enterFolders(vol, {name})) continue;
        if (findShown(vol, name)) return {joinNames(names), FileStatus::Failed, "a file of that name is in the way", 0, kAddNameExists};
        const FileResult made = makeFolderNamed(vol, name, namingOf(ctx), clockOf(ctx), {}, {}, FullFolder::Grow).front();
        if (made.status != FileStatus::Done) return made;
        if (enterFolders(vol, {name})) return {joinNames(names), FileStatus::Failed, "cannot be read", 0, kAddNotWritten};
    }
    return {joinNames(names), FileStatus::Done, "", 0, kAddDone};
}

int makeFolder(Ctx& ctx) {
    const std::string& image = ctx.args.operands[0];
    const std::vector<std::string> names = splitPath(ctx.args.operands[1]);
    if (names.empty()) return ctx.usage("no folder name in \"" + ctx.args.operands[1] + "\"");
    const auto f = openVolume(ctx, image, true);
    if (!f) return kExitFailed;
    std::vector<FileResult> results;
    if (ctx.args.has("-p")) {
        results = {makeParents(ctx, *f->vol, names)};
    } else {
        if (!enterOrFail(ctx, *f->vol, image, {names.begin(), names.end() - 1})) return kExitFailed;
        results = makeFolderNamed(*f->vol, names.back(), namingOf(ctx), clockOf(ctx), {}, {}, FullFolder::Grow);
    }
    results.front().path = joinNames(names);
    if (!f->disk.save()) markNotSaved(results);
    if (ctx.args.has("--json")) writeResultsJson(ctx.io.out, image, results);
    const FileResult& r = results.front();
    if (r.status != FileStatus::Done) ctx.warn(image + ": " + r.path + ": " + failureText(r, image, false));
    reportResults(ctx, results);
    return r.status == FileStatus::Done ? kExitOk : kExitFailed;
}

// ---- rm, mv, cat ------------------------------------------------------------

// The end of a verb that changes the image: the image saved when something
// was done (else it stays as it was), each failure told as "PATH: reason"
// unless `told`, the results as JSON when asked; the exit code.
int finishChange(const Ctx& ctx, const FatImage& f, std::vector<FileResult>& results, bool told = false) {
    if (countResults(results).done > 0 && !f.disk.save()) markNotSaved(results);
    for (const FileResult& r : results)
        if (r.status != FileStatus::Done && !told) ctx.warn(r.path + ": " + r.reason);
    if (ctx.args.has("--json")) writeResultsJson(ctx.io.out, f.img.path, results);
    reportResults(ctx, results);
    return exitCodeOf(results);
}

// The slot of PATH's last name in its folder, the volume left in that
// folder; or the failed result of PATH.
std::optional<std::size_t> pathSlot(Fat12Volume& vol, const std::string& path, std::vector<FileResult>& results) {
    const std::vector<std::string> names = splitPath(path);
    const int code = names.empty() || enterFromRoot(vol, {names.begin(), names.end() - 1}) ? kChangeNoFolder
                     : findShown(vol, names.back())                                          ? kChangeDone
                                                                                             : kChangeNotFound;
    if (code == kChangeDone) return findShown(vol, names.back());
    results.push_back({path, FileStatus::Failed, fatChangeReason(code).reason, 0, code});
    return std::nullopt;
}

int rm(Ctx& ctx) {
    const auto f = openVolume(ctx, ctx.args.operands[0], true);
    if (!f) return kExitFailed;
    const TransferCallbacks cb = interruptible();
    const bool folders = ctx.args.has("-r");
    std::vector<FileResult> results;
    const std::vector<Wanted> wanted = expandOperands(
        *f->vol, {ctx.args.operands.begin() + 1, ctx.args.operands.end()},
        folders ? WildcardTargets::FilesAndFolders : WildcardTargets::FilesOnly);
    for (auto w = wanted.begin(); w != wanted.end() && !cb.aborted(); ++w) {
        if (w->noMatch) {
            results.push_back(noMatch(w->path));
            continue;
        }
        const std::optional<std::size_t> slot = pathSlot(*f->vol, w->path, results);
        if (!slot) continue;
        const std::vector<std::string> names = splitPath(w->path);
        results.push_back(removeEntry(*f->vol, {names.begin(), names.end() - 1}, *slot, folders, w->path, cb));
    }
    return finishChange(ctx, *f, results);
}

int mv(Ctx& ctx) {
    const std::string &from = ctx.args.operands[1], &to = ctx.args.operands[2];
    const auto f = openVolume(ctx, ctx.args.operands[0], true);
    if (!f) return kExitFailed;
    const MoveOptions options{namingOf(ctx), ctx.args.has("--force")};
    std::vector<FileResult> results{moveEntry(*f->vol, splitPath(from), splitPath(to), options, interruptible())};
    FileResult& r = results.front();
    r.path = from;
    // A refusal that is about TO names TO.
    const bool aboutTo = r.code == kChangeExists || r.code == kChangeIntoItself || r.code == kChangeNoFolder ||
                         r.code == kChangeNameInvalid;
    if (r.status != FileStatus::Done) ctx.warn((aboutTo ? to : from) + ": " + r.reason);
    return finishChange(ctx, *f, results, true);
}

// Standard output takes bytes as they are (Windows would turn LF into CRLF).
void binaryOutput(const Ctx& ctx) {
#ifdef _WIN32
    if (&ctx.io.out != &std::cout) return;
    std::cout.flush();
    _setmode(_fileno(stdout), _O_BINARY);
#else
    (void)ctx;
#endif
}

int cat(Ctx& ctx) {
    const auto f = openVolume(ctx, ctx.args.operands[0], false);
    if (!f) return kExitFailed;
    binaryOutput(ctx);
    const auto sink = [&](const std::uint8_t* bytes, std::size_t n) {
        ctx.io.out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
        return bool(ctx.io.out);
    };
    std::vector<FileResult> results;
    for (const Wanted& w : expandOperands(*f->vol, {ctx.args.operands.begin() + 1, ctx.args.operands.end()},
                                          WildcardTargets::FilesOnly)) {
        if (w.noMatch)
            results.push_back(noMatch(w.path));
        else if (const std::optional<std::size_t> slot = pathSlot(*f->vol, w.path, results))
            results.push_back(readEntry(*f->vol, *slot, w.path, sink));
    }
    for (const FileResult& r : results)
        if (r.status != FileStatus::Done) ctx.warn(r.path + ": " + r.reason);
    return exitCodeOf(results);
}

const OptionDecl kJson{"--json", "", "the result as JSON on stdout"};
const char* const kWildcardHelp =
    "Names of PATH may hold * (any characters) and ? (any one), quoted, matched as mtools matches them:\n"
    "*.PRG matches GAME.PRG, * every name; a pattern that matches nothing fails as \"no file matches\".\n";
const OptionDecl kLongNames{"--long-names", "", "a long name beside the 8.3 name of each name that is not one"};

}  // namespace

std::vector<VerbDecl> fatVerbs() {
    return {
        {"ls", "IMAGE [PATH]", "the files and folders of a FAT12 image's folder (the root without PATH)",
         "One line an entry: name and extension as the browser shows them, then DIR, VOL or the size; the date\n"
         "and time the entry holds (yyyy-mm-dd hh:mm, local time as FAT keeps it); then two blanks and the long\n"
         "name where the entry has one. A last line counts the files listed, their bytes and the free bytes.\n",
         {kJson}, 1, 2, ls},
        {"get", "IMAGE [PATH...] -d DIR", "files and folders (with all they hold) from a FAT12 image into DIR",
         std::string("Everything in the root without PATH. Files keep the disk's date and time (local time, or UTC\n"
                     "with --utc).\n") +
             kWildcardHelp +
             std::string(
                     "Files and folders take their long names where they have ones the PC takes.\n"
                     "Nothing in DIR is replaced without --force.\n") + kResultsJsonHelp,
         {{"-d", "DIR", "the folder to write into (it must exist)"},
          {"--force", "", "replace files in DIR"},
          {"--short", "", "the 8.3 names, never the long names"},
          kUtcOption,
          kJson},
         1, -1, get, true},
        {"put", "IMAGE FILE...", "PC files (and with -r folders, with all they hold) into a FAT12 image (raw images only)",
         std::string("Names become 8.3 names as other FAT tools make them: capitals, \"_\" for characters a short name\n"
                     "cannot hold, a ~1 tail when the name had to change; an existing name on the disk is never replaced.\n"
                     "Each file gets its last-write time in local time (UTC with --utc).\n") + kResultsJsonHelp,
         {{"--to", "PATH", "the folder on the disk (default: the root)"},
          {"--force", "", "replace a file of that name (its old clusters freed once the new ones are in place)"},
          {"-r", "", "folders with all they hold, made as mkdir makes them (a folder already there is filled)"},
          kLongNames,
          kUtcOption,
          kJson},
         2, -1, put, true},
        {"mkdir", "IMAGE PATH", "a new folder in a FAT12 image (raw images only)",
         std::string("The name becomes an 8.3 name as put makes it; \".\", \"..\" and names with \" * / : < > ? \\ |\n"
                     "or control characters are refused.\n") + kResultsJsonHelp,
         {{"-p", "", "make the folders on the path as needed; no error when the folder exists"}, kLongNames, kUtcOption,
          kJson},
         2, 2, makeFolder, true},
        {"rm", "IMAGE PATH...", "files (and with -r folders, with all they hold) from a FAT12 image",
         std::string("The image is written whole or not at all.\n") + kWildcardHelp + kResultsJsonHelp,
         {{"-r", "", "remove folders with all they hold"}, kJson}, 2, -1, rm, true},
        {"mv", "IMAGE FROM TO", "rename a file or folder of a FAT12 image, or move it to another folder",
         std::string("TO an existing folder: FROM moves into it under its own name. Otherwise FROM takes TO's\n"
                     "folder and last name (made an 8.3 name as put makes it). An existing TO is replaced only with\n"
                     "--force, and only when both are files. A moved folder's \"..\" names its new parent.\n") +
             kResultsJsonHelp,
         {{"--force", "", "replace an existing file TO"}, kLongNames, kJson}, 3, 3, mv, true},
        {"ren", "IMAGE FROM TO", "the same as mv", "", {{"--force", "", "replace an existing file TO"}, kLongNames, kJson},
         3, 3, mv, true},
        {"cat", "IMAGE PATH...", "the bytes of files of a FAT12 image to stdout", kWildcardHelp, {}, 2, -1, cat},
    };
}

}  // namespace df::cli
