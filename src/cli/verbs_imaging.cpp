// The verbs over the imaging and format commands: identify, scan, convert,
// stt-report, image, write, pic.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <sstream>

#include "cli/common.h"
#include "cli/interrupt.h"
#include "cli/json.h"
#include "cli/results.h"
#include "cli/verb.h"
#include "commands/convert/msa_convert.h"
#include "commands/imaging/floppy_to_image.h"
#include "commands/imaging/identify.h"
#include "commands/imaging/image_to_floppy.h"
#include "commands/stt/stt_commands.h"
#include "fileformats/atari_picture.h"
#include "images/msa.h"
#include "images/stt.h"
#include "util/file.h"
#include "util/text.h"

namespace df::cli {

namespace {

// One wording for each state of the floppy, whichever verb meets it.
const std::string kNoDisk = "floppy: no disk in drive A";
const std::string kWriteProtected = "floppy: the disk is write-protected";
const std::string kBootUnread = "floppy: the boot sector cannot be read";

// KindNone prints as "none"; any other kind prints as its format's name in lower case, which is
// how JSON and text output both name kinds.
std::string kindName(ImageKind k) { return k == KindNone ? "none" : lowerAscii(std::string(imageFormat(k).name)); }

// For a geometry of 9, 80 and 2 this gives "9 sectors, 80 cylinders, 2 sides"; the refusals in
// convert and imaging use the same wording.
std::string geometryText(const Geometry& g) {
    return std::to_string(g.spt) + " sectors, " + std::to_string(g.cyls) + " cylinders, " + std::to_string(g.sides) +
           " sides";
}

// Writes an object under `key` with the three counts, so "geometry" and "bootGeometry" in
// identify's JSON share one shape.
void geometryJson(JsonWriter& j, const char* key, const Geometry& g) {
    j.beginObject(key).field("sectorsPerTrack", g.spt).field("cylinders", g.cyls).field("sides", g.sides).endObject();
}

// identify's output for the image or the floppy.
int showIdentification(const Ctx& ctx, const std::string& what, const std::optional<ImageKind> kind,
                       const Identification& id, bool floppySide) {
    // The geometry shown depends on the side: identify passes false for an image and true for the
    // floppy, and the same Identification can give a different field geometry for each.
    const Geometry fields = fieldGeometry(id, floppySide);
    std::ostream& out = ctx.io.out;
    // With --json, one object is written and the function returns; the text lines below are never
    // written in that case.
    if (ctx.args.has("--json")) {
        JsonWriter j(out);
        j.beginObject().field("source", what);
        // Only an image has a kind: the floppy passes nullopt, so its JSON has no "kind" key and
        // its text has no "Kind:" line.
        if (kind) j.field("kind", kindName(*kind));
        j.field("system", systemName(id.system)).field("recognised", id.line1);
        geometryJson(j, "geometry", fields);
        geometryJson(j, "bootGeometry", id.bootGeometry);
        // The "fat" key is always present: an object when the boot sector gave figures, else JSON
        // null. A consumer can test for null instead of a missing key.
        if (id.hasFigures())
            j.beginObject("fat")
                .field("sectorsPerFat", id.boot.sectorsPerFat)
                .field("sectorsPerCluster", id.boot.sectorsPerCluster)
                .field("rootDirSectors", id.boot.rootDirSectors)
                .field("mediaByte", id.boot.mediaByte)
                .endObject();
        else
            j.null("fat");
        // As with "fat", "vand" is an object holding the layout, its text and the side-B head
        // flag, or null when no Vand layout was found.
        if (id.vandLayout) {
            j.beginObject("vand").field("layout", *id.vandLayout).field("text", vandText(*id.vandLayout));
            j.field("sideBHeadZero", vandSideBHeadZero(*id.vandLayout)).endObject();
        } else {
            j.null("vand");
        }
        j.endObject();
        return kExitOk;
    }
    // In text mode the "Recognised:" line is left out when line1 is empty, whereas JSON always
    // writes "recognised", even as an empty string.
    out << "Source: " << what << "\n";
    if (kind) out << "Kind: " << kindName(*kind) << "\n";
    out << "System: " << systemName(id.system) << "\n";
    if (!id.line1.empty()) out << "Recognised: " << id.line1 << "\n";
    out << "Geometry: " << geometryText(fields) << "\n";
    if (id.hasFigures()) {
        // The FAT figures come as ready-made lines from figureLines; only the media byte is added
        // here.
        for (const std::string& line : figureLines(id.boot)) out << line << "\n";
        out << "Media byte: " << id.boot.mediaByte << "\n";
    }
    if (id.vandLayout) out << "Vand layout: " << *id.vandLayout << " (" << vandText(*id.vandLayout) << ")\n";
    return kExitOk;
}

int identify(Ctx& ctx) {
    // Exactly one of IMAGE and --floppy is allowed: the comparison is true when both are given
    // (true == true) or neither is (false == false), and either way the usage is shown.
    if (ctx.args.has("--floppy") == !ctx.args.operands.empty())
        return ctx.usage("give either an IMAGE or --floppy");
    if (!ctx.args.has("--floppy")) {
        // The lock is held until identify returns, so the image cannot be changed by another verb
        // while it is read and shown.
        const auto lock = lockImage(ctx, ctx.args.operands[0], false);
        if (!lock) return kExitFailed;
        // A raw image's first sector is checked against its identification; any non-empty problem
        // text ends identify with a failure instead of showing the disk.
        const std::optional<ImageArg> img = openImageArg(ctx, ctx.args.operands[0]);
        if (!img) return kExitFailed;
        // A disk whose system and geometry cannot be told is not shown as one.
        if (img->kind == KindRaw)
            if (const std::string problem = rawBootProblem(std::span(img->bytes).first(kSectorBytes), img->id); !problem.empty())
                return ctx.fail(img->path + ": a disk image, but damaged: " + problem);
        return showIdentification(ctx, img->path, img->kind, img->id, false);
    }
    // The floppy path: the drive is opened only after the argument checks above have passed.
    std::optional<Drive> d = openDrive(ctx);
    if (!d) return kExitFailed;
    const Identification id = identifyFloppyDisk(*d->floppy);
    // An identification that is not ok means the boot sector could not be read, which is reported
    // with the shared wording.
    if (!id.ok) return ctx.fail(kBootUnread);
    return showIdentification(ctx, "floppy", std::nullopt, id, true);
}

// The floppy's geometry for a command: --geometry, else what identifying
// it gives (which also sets the data rate its tracks are read at).
bool floppyGeometry(const Ctx& ctx, Drive& d, Geometry& g, Identification& id, int& code) {
    // The floppy is always identified first, even when --geometry is given, because identifying
    // also sets the data rate its tracks are read at.
    id = identifyFloppyDisk(*d.floppy);
    // geometryOption is true when --geometry was given. A negative `code` then means it parsed and
    // `g` holds it (true is returned); a code of zero or above is the refusal's exit code (false
    // is returned with it).
    if (geometryOption(ctx, g, code)) return code < 0;
    // Without --geometry the boot sector's geometry is used; a sectors-per-track of 0 means it
    // gave none.
    g = fieldGeometry(id, true);
    if (g.spt == 0) {
        // The refusal names --geometry as the way round an unreadable boot sector.
        code = ctx.fail(kBootUnread + " (give --geometry SPT,CYLS,SIDES)");
        return false;
    }
    return true;
}

// scan lists the sector IDs of each track. Unlike image, it can still run when the boot sector
// gives no geometry.
int scan(Ctx& ctx) {
    if (!ctx.args.has("--floppy")) return ctx.usage("scan needs --floppy");
    std::optional<Drive> d = openDrive(ctx);
    if (!d) return kExitFailed;
    Geometry g;
    Identification id;
    int code = 0;
    // Identifying first sets the data rate; a disk that has no boot sector
    // is scanned over 80 cylinders and 2 sides unless told otherwise.
    id = identifyFloppyDisk(*d->floppy);
    // The same convention as floppyGeometry applies: a code of zero or above from geometryOption
    // is a refusal and is returned as is.
    if (geometryOption(ctx, g, code)) {
        if (code >= 0) return code;
    } else {
        g = fieldGeometry(id, true);
        // Sectors per track stays 0 in the fallback because scanning reads whatever IDs each track
        // carries; only the cylinders and sides bound the scan.
        if (g.spt == 0) g = {0, 80, 2};
    }
    std::vector<std::string> lines;
    ScanEvents events;
    events.abort = interrupted;
    // The total is used only for the progress count; each line the scan reports counts as one
    // track.
    const int total = g.cyls * g.sides;
    // Each line is both kept for JSON and, in text mode, printed at once, so a long scan shows its
    // tracks as they come.
    events.line = [&](const std::string& line) {
        lines.push_back(line);
        ctx.progress("track", static_cast<int>(lines.size()), total);
        if (!ctx.args.has("--json")) ctx.io.out << line << "\n";
    };
    // The abort hook is `interrupted`, so an interrupt stops the scan with whatever lines were
    // already collected.
    const ScanOutcome r = scanTracks(*d->floppy, g.cyls, g.sides, events);
    // Progress is closed before any output, so the JSON or the failure does not mix with the
    // progress display.
    ctx.progressDone();
    // The JSON is built by parsing back the text lines the scan gave, so their format ("T<cyl>
    // S<head>" then hex IDs) must stay as the comment below describes.
    if (ctx.args.has("--json")) {
        JsonWriter j(ctx.io.out);
        j.beginObject().beginArray("tracks");
        for (const std::string& line : lines) {
            // "T<cyl> S<head>  " and the sector numbers in hexadecimal.
            std::istringstream in(line);
            // This `id` is a local string for one hex token; it shadows the Identification of the
            // same name for the rest of the loop.
            std::string t, s, id;
            in >> t >> s;
            // The leading letter is dropped before the number is parsed, so "T12" gives cylinder
            // 12 and "S1" gives head 1.
            j.beginObject().field("cylinder", std::stoi(t.substr(1))).field("head", std::stoi(s.substr(1)));
            j.beginArray("sectors");
            while (in >> id) j.value(static_cast<std::int64_t>(std::stoul(id, nullptr, 16)));
            j.endArray().endObject();
        }
        // "complete" is true only when the scan ran to its end; an interrupted or failed scan
        // still writes the tracks it found.
        j.endArray().field("complete", r.end == ScanEnd::Done).endObject();
    }
    // A missing disk fails after any JSON has been written; every other end of the scan returns
    // kExitOk.
    if (r.end == ScanEnd::NoFloppy) return ctx.fail(kNoDisk);
    return kExitOk;
}

// Bytes to a file, whole or not at all.
int writeOut(const Ctx& ctx, const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // writeFileAtomic either replaces `path` whole or reports failure, so a failed write does not
    // leave a partly written file under that name.
    if (!writeFileAtomic(path, bytes)) return ctx.fail(cannotBeWritten(path));
    return kExitOk;
}

// The formats convert writes and their extensions, as its refusal lists
// them: ".st, .dsk, ... (raw), .msa (MSA), ... or .dim (DIM); .dsk takes
// --as edsk or --as dsk". A format whose extension raw has too is named
// only through --as.
std::string convertExtensionsText() {
    // The raw format's extensions are joined first, for example ".st, .dsk", as the first item of
    // the list.
    const ImageFormat& raw = imageFormat(KindRaw);
    std::string rawExts;
    for (std::string_view e : raw.extensions) rawExts += (rawExts.empty() ? "." : ", .") + std::string(e);
    std::vector<std::string> items = {rawExts + " (raw)"};
    std::string asked;
    for (const ImageFormat& f : imageFormats()) {
        // Formats that cannot be written are left out, and raw is skipped because it is already
        // the first item.
        if (!f.write || f.kind == KindRaw) continue;
        // A format whose first extension, looked up by name, comes back as raw shares that
        // extension with raw, so it can only be chosen through --as and goes into the --as list.
        if (imageFormatNamed("x." + std::string(f.extensions.front()))->kind == KindRaw)
            asked += (asked.empty() ? "--as " : " or --as ") + lowerAscii(std::string(f.name));
        else
            items.push_back(std::string(".").append(f.extensions.front()).append(" (").append(f.name).append(")"));
    }
    std::string text;
    // Items are joined with ", " between them and " or " before the last, so three items A, B and
    // C give "A, B or C".
    for (std::size_t k = 0; k < items.size(); ++k) text += (k == 0 ? "" : k + 1 == items.size() ? " or " : ", ") + items[k];
    // The --as part is added only when some format needs it; its wording names .dsk as the shared
    // extension.
    return asked.empty() ? text : text + "; .dsk takes " + asked;
}

// The format convert writes OUT in: --as, else the name's. Nothing, with
// the refusal's exit code in `code`, when none fits.
const ImageFormat* convertOutputFormat(const Ctx& ctx, const std::string& outPath, int& code) {
    // Without --as, the output format is the one OUT's extension names; nullptr means the
    // extension names none.
    const ImageFormat* named = imageFormatNamed(outPath);
    // --as replaces the extension's choice, but only for a format that has OUT's extension among
    // its own.
    if (const std::optional<std::string> as = ctx.args.value("--as")) {
        const ImageFormat* f = imageFormatCalled(*as);
        // The comma operator stores the usage exit code in `code` and then returns nullptr, as do
        // the refusals below.
        if (!f) return code = ctx.usage("--as wants one of " + imageFormatNames() + ": \"" + *as + "\""), nullptr;
        const std::string ext = lowerExtension(outPath);
        // For example, `--as edsk` with OUT ending in .msa is refused, and the message tells the
        // name EDSK images take.
        if (std::find(f->extensions.begin(), f->extensions.end(), ext) == f->extensions.end())
            return code = ctx.usage(outPath + ": " + std::string(f->name) + " images are named ." +
                                    std::string(f->extensions.front())),
                   nullptr;
        named = f;
    }
    // A name that matches no format lists every writable extension so the user can pick one.
    if (!named) return code = ctx.usage(outPath + ": the name must end in " + convertExtensionsText()), nullptr;
    // Some formats can be read but not written; these are refused with the same list of what
    // convert writes.
    if (!named->write)
        return code = ctx.usage(outPath + ": " + std::string(named->name) + " images are only read; convert writes " +
                                convertExtensionsText()),
               nullptr;
    return named;
}

// A raw image's geometry for convert into `g`: the boot sector's, or
// --geometry when it gives the image's own number of sectors. False with
// the refusal's exit code in `code`.
bool rawConvertGeometry(const Ctx& ctx, const ImageArg& img, Geometry& g, int& code) {
    // The boot sector's geometry is the default, and it is kept whenever --geometry is absent.
    g = fieldGeometry(img.id, false);
    // A parsed --geometry is accepted only when it accounts for exactly the image's sectors; a
    // code of zero or above is a parse refusal and is returned as is.
    if (geometryOption(ctx, g, code)) {
        if (code >= 0) return false;
        // `has` uses integer division, so a trailing partial sector is not counted. For an image
        // of 1440 sectors, 9,80,2 wants 1440 and is kept, while 10,80,2 wants 1600 and is refused.
        const std::uint64_t has = img.size / kSectorBytes, wants = std::uint64_t(g.spt) * g.cyls * g.sides;
        if (wants != has)
            return code = ctx.fail(img.path + " has " + std::to_string(has) + " sectors; --geometry " +
                                   *ctx.args.value("--geometry") + " would need " + std::to_string(wants) +
                                   ": leave --geometry out to use the image's own"),
                   false;
    }
    // This check catches a boot sector that gives no geometry when no --geometry was given to
    // replace it.
    if (g.spt == 0)
        return code = ctx.fail(img.path + ": the boot sector gives no geometry (give --geometry SPT,CYLS,SIDES)"), false;
    return true;
}

// The options that suit only some inputs and outputs; false with the usage
// failure's exit code in `code`.
bool convertOptionsFit(const Ctx& ctx, const ImageArg& img, ImageKind outKind, int& code) {
    // Run-length compression exists only in MSA, so --compress with any other output is a usage
    // error.
    if (ctx.args.has("--compress") && outKind != KindMsa) return code = ctx.usage("--compress is for MSA output"), false;
    // Only raw input has no geometry of its own; MSA and sector-map images carry theirs, so
    // --geometry is refused for them with a reason that fits the kind.
    if (ctx.args.has("--geometry") && img.kind != KindRaw) {
        const std::string what = img.kind == KindMsa ? "an MSA image's header tells its own"
                                                     : "a " + kindName(img.kind) + " image tells its own tracks";
        return code = ctx.usage("--geometry is for raw input: " + what), false;
    }
    return true;
}

// What a conversion did: its exit code, and the sectors written when it was done.
struct Converted {
    // The exit code of the conversion; `sectors` is meaningful only when this is kExitOk.
    int code = kExitOk;
    // The number of sectors written, which convert reports and puts in its JSON.
    int sectors = 0;
};

// Between raw and MSA: the stream conversion, track by track.
Converted convertRawMsa(const Ctx& ctx, ImageArg& img, const std::string& outPath) {
    // `g` stays default-constructed for MSA input, whose geometry comes from its header; it is
    // filled only for raw input.
    Geometry g;
    if (img.kind == KindMsa) {
        // An MSA header whose geometry MSA cannot hold is refused before any bytes are read.
        if (!msaGeometryFits(img.msaGeometry))
            return {ctx.fail(img.path + ": not converted: its header tells no geometry an MSA image can have")};
    } else if (int code = 0; !rawConvertGeometry(ctx, img, g, code)) {
        return {code};
    } else if (!msaGeometryFits(g)) {
        return {ctx.fail(img.path + ": not converted: an MSA header cannot tell " + geometryText(g))};
    }
    // The image's bytes, all of them; a raw image is taken as far as its
    // geometry reaches.
    if (!readWholeImage(ctx, img)) return {kExitFailed};
    // writeConvertedBytes converts in either direction, chosen by the input kind; --compress
    // reaches it only for MSA output, because convertOptionsFit has already checked this.
    if (!writeConvertedBytes(img.bytes, img.kind, g, ctx.args.has("--compress"), outPath))
        return {ctx.fail(cannotBeWritten(outPath))};
    // The sector count comes from the geometry that was actually used: the MSA header's for MSA
    // input, the checked `g` for raw input.
    const Geometry& written = img.kind == KindMsa ? img.msaGeometry : g;
    return {kExitOk, written.spt * written.cyls * written.sides};
}

// The disk an image operand holds, for a conversion through the sector map.
std::optional<VirtualDisk> convertInputDisk(const Ctx& ctx, ImageArg& img, int& code) {
    // An image that was opened as a sector map is used as it is, with no need to decode it again.
    if (img.map) return *img.map;
    if (img.kind == KindRaw) {
        Geometry g;
        if (!rawConvertGeometry(ctx, img, g, code) || !readWholeImage(ctx, img)) return std::nullopt;
        // A raw image becomes a disk of uniform tracks built from its checked geometry and its
        // bytes.
        return standardDisk(g.cyls, g.sides, g.spt, img.bytes);
    }
    std::string error;  // an MSA image; its header and records were checked when it was opened
    // Any other kind is decoded by its format's reader; `code` is set only when decoding fails,
    // and the reader's error names the cause.
    std::optional<VirtualDisk> disk = imageFormat(img.kind).read(img.bytes, error);
    if (!disk) code = ctx.fail(img.path + ": " + error);
    return disk;
}

// How many of the disk's sectors carry a deleted-data or CRC-error mark that
// `where` cannot keep, when any do.
void warnMarksNotKept(const Ctx& ctx, const std::string& path, const VirtualDisk& disk, const std::string& where) {
    // No warning is given when no sector carries a mark.
    const int n = markedSectors(disk);
    if (n == 0) return;
    // For example, with 3 marked sectors: "IN: 3 sectors carry a deleted-data or CRC-error mark;
    // OUT gets the bytes, not the marks".
    ctx.warn(path + ": " + std::to_string(n) + (n == 1 ? " sector carries" : " sectors carry") +
             " a deleted-data or CRC-error mark; " + where + " gets the bytes, not the marks");
}

// Sectors of the disk up to its size, all tracks.
int sectorCount(const VirtualDisk& disk) {
    int n = 0;
    // The loops stop at kMaxCylinders and at 2 sides even when the disk claims more, which keeps
    // the tracks index in range.
    for (int c = 0; c < disk.cyls && c < kMaxCylinders; ++c)
        for (int s = 0; s < disk.sides && s < 2; ++s) n += static_cast<int>(disk.tracks[c][s].sectors.size());
    return n;
}

// Any other pair: the input decoded whole into its tracks and sectors, the
// output encoded from them.
Converted convertThroughMap(const Ctx& ctx, ImageArg& img, const ImageFormat& out, const std::string& outPath) {
    // `code` starts as kExitFailed because convertInputDisk can return nothing without setting it,
    // when readWholeImage fails.
    int code = kExitFailed;
    const std::optional<VirtualDisk> disk = convertInputDisk(ctx, img, code);
    if (!disk) return {code};
    // The format's writer returns nothing when the disk does not fit it, and the refusal then
    // tells how many sectors the disk has.
    const std::optional<std::vector<std::uint8_t>> bytes = out.write(*disk);
    if (!bytes)
        return {ctx.fail(img.path + ": not converted: " + withArticle(std::string(out.name)) +
                         " image cannot hold its tracks (" + std::to_string(sectorCount(*disk)) + " sectors)")};
    // The file is written first; marks are warned about only after the output exists.
    if (writeOut(ctx, outPath, *bytes) != kExitOk) return {kExitFailed};
    // A format that keeps deleted-data and CRC marks needs no warning.
    if (!out.keepsMarks) warnMarksNotKept(ctx, img.path, *disk, outPath);
    const Geometry g = standardGeometry(*disk);
    // Raw and MSA output holds whole uniform tracks, so its count comes from the standard
    // geometry; the other formats hold each sector, so their count is the disk's actual sectors.
    return {kExitOk, out.kind == KindRaw || out.kind == KindMsa ? g.spt * g.cyls * g.sides : sectorCount(*disk)};
}

// convert requires two operands and reads operands[0] and [1] without a check, relying on the
// verb's 2, 2 operand bounds.
int convert(Ctx& ctx) {
    const std::string& in = ctx.args.operands[0];
    const std::string& outPath = ctx.args.operands[1];
    // Only the input is locked; OUT is checked against it by sameFile further on.
    const auto lock = lockImage(ctx, in, false);
    if (!lock) return kExitFailed;
    std::optional<ImageArg> img = openImageArg(ctx, in);
    if (!img) return kExitFailed;
    int code = 0;
    const ImageFormat* out = convertOutputFormat(ctx, outPath, code);
    // `code` holds the exit code of the usage refusal from convertOutputFormat.
    if (!out) return code;
    // Converting to the same kind is refused as a usage error, before any option checks.
    if (out->kind == img->kind)
        return ctx.usage("both images are " + kindName(out->kind) + " (.st/.dsk is raw, .msa is MSA): nothing to convert");
    if (!convertOptionsFit(ctx, *img, out->kind, code)) return code;
    // Writing over the input would destroy it while it is being read, so this is refused.
    if (sameFile(in, outPath)) return ctx.fail(outPath + ": is the image itself");
    if (!mayWrite(ctx, outPath)) return kExitFailed;
    // Raw and MSA in either direction take the track-by-track stream path; every other pair goes
    // through a decoded sector map.
    const bool stream = (img->kind == KindRaw || img->kind == KindMsa) && (out->kind == KindRaw || out->kind == KindMsa);
    const Converted done = stream ? convertRawMsa(ctx, *img, outPath) : convertThroughMap(ctx, *img, *out, outPath);
    if (done.code != kExitOk) return done.code;
    reportDone(ctx, std::to_string(done.sectors) + " sectors written to " + outPath,
               {{"input", in}, {"output", outPath}, {"kind", kindName(out->kind)}, {"sectors", done.sectors}});
    return kExitOk;
}

// Why the bytes of an STT operand are no STT image, or a damaged one.
std::optional<std::string> sttProblem(std::span<const std::uint8_t> bytes) {
    // NotMine and Damaged give a reason; any other verdict means the bytes are usable and nothing
    // is returned.
    const Recognition r = sttRecognise(bytes);
    if (r.verdict == Verdict::NotMine) return sttNotMineText();
    if (r.verdict == Verdict::Damaged) return "a damaged STT image: " + r.damage;
    return std::nullopt;
}

int sttReport(Ctx& ctx) {
    const std::string& in = ctx.args.operands[0];
    std::error_code ec;
    if (!pathExists(in)) return ctx.fail(in + ": no such file");
    // regularFileSize gives nothing for a path that exists but is not a regular file, which is
    // reported here as a folder.
    if (!regularFileSize(in)) return ctx.fail(in + ": is a folder, not an STT file");
    const std::optional<std::vector<std::uint8_t>> bytes = readSttFile(in);
    if (!bytes) return ctx.fail(in + ": cannot be read");
    // Bytes that are not an STT image, or a damaged one, are refused before any report is written.
    if (const auto problem = sttProblem(*bytes)) return ctx.fail(in + ": " + *problem);
    if (ctx.args.has("--json")) {
        // JSON always goes to stdout, so an OUT operand alongside --json is a usage error.
        if (ctx.args.operands.size() > 1) return ctx.usage("--json writes to stdout: give no OUT");
        // The reader gets the file's head, capped at kSttReportHeadBytes or the file's size if
        // smaller, and the whole file as well.
        const SttReader reader(std::span<const std::uint8_t>(*bytes).first(std::min(bytes->size(), kSttReportHeadBytes)),
                               *bytes);
        JsonWriter j(ctx.io.out);
        j.beginObject().field("file", in).field("cylinders", reader.cylinders()).field("sides", reader.sides());
        j.beginArray("tracks");
        int used = 0;
        for (int c = 0; c < reader.cylinders(); ++c)
            for (int s = 0; s < reader.sides(); ++s) {
                const auto entries = sttTrackEntries(reader.record(c, s));
                // A track whose entries cannot be parsed is marked damaged and listed with an
                // empty sectors array.
                j.beginObject().field("cylinder", c).field("side", s).field("damaged", !entries);
                j.beginArray("sectors");
                if (entries)
                    for (const SttEntry& e : *entries) {
                        // Each ID byte is widened to unsigned so it is written as a number and not
                        // as a character.
                        j.beginObject().field("c", unsigned{e.id.cyl}).field("h", unsigned{e.id.head});
                        j.field("r", unsigned{e.id.sector}).field("n", unsigned{e.id.size}).endObject();
                    }
                j.endArray().endObject();
                // A track counts as used only when it parsed and holds at least one sector.
                if (entries && !entries->empty()) ++used;
            }
        j.endArray().field("usedTracks", used).endObject();
        return kExitOk;
    }
    const std::string text = sttReportText(*bytes);
    // Without OUT, the report goes beside the STT file with .txt as its extension.
    std::string out = ctx.args.operands.size() > 1 ? ctx.args.operands[1] : derivedPath(in, ".txt");
    // OUT "-" means stdout; no file checks are done in that case.
    if (out == "-") {
        ctx.io.out << text;
        return kExitOk;
    }
    // A report written over its own STT file would destroy the input, so this is refused.
    if (sameFile(out, in)) return ctx.fail(out + ": is the STT file itself");
    if (!mayWrite(ctx, out)) return kExitFailed;
    return writeOut(ctx, out, std::vector<std::uint8_t>(text.begin(), text.end()));
}

int pic(Ctx& ctx) {
    const std::string& in = ctx.args.operands[0];
    const std::string& outPath = ctx.args.operands[1];
    const std::string ext = lowerExtension(in);
    // Names are checked before the file is looked at, so a wrong extension is a usage error even
    // for a missing file.
    if (ext != "pcs" && ext != "pch") return ctx.usage(in + ": the name must end in .PCS or .PCH");
    if (lowerExtension(outPath) != "bmp") return ctx.usage(outPath + ": the name must end in .bmp (pic writes BMP pictures)");
    if (!pathExists(in)) return ctx.fail(in + ": no such file");
    if (!regularFileSize(in)) return ctx.fail(in + ": is a folder, not a picture");
    const auto bytes = readWholeFile(in);
    if (!bytes) return ctx.fail(in + ": cannot be read");
    // A file shorter than the picture header is refused before pictureWhole looks into it.
    if (bytes->size() < kPictureHeaderBytes) return ctx.fail(in + ": too short for a picture");
    const PictureKind kind = ext == "pcs" ? PictureKind::Pcs : PictureKind::Pch;
    // The two refusals differ by kind: a PCS picture ends inside its compressed streams, while a
    // PCH picture has the wrong size, and both sizes are told.
    if (!pictureWhole(*bytes, kind))
        return ctx.fail(in + (kind == PictureKind::Pcs ? ": not a PCS picture (the file ends inside its compressed streams)"
                                                       : ": not a PCH picture (it holds " + std::to_string(bytes->size()) +
                                                             " bytes, a PCH picture " + std::to_string(kPictureWorkBytes) + ")"));
    if (sameFile(in, outPath)) return ctx.fail(outPath + ": is the picture itself");
    if (!mayWrite(ctx, outPath)) return kExitFailed;
    // The BMP is built whole in memory and then written atomically through writeOut.
    const std::vector<std::uint8_t> bmp = pictureToBmp(*bytes, kind);
    if (writeOut(ctx, outPath, bmp) != kExitOk) return kExitFailed;
    reportDone(ctx, std::to_string(bmp.size()) + " bytes written to " + outPath,
               {{"input", in}, {"output", outPath}, {"bytes", static_cast<std::int64_t>(bmp.size())}});
    return kExitOk;
}

// How an imaging command ended; kExitOk for the ends that leave a count.
int imagingEnd(const Ctx& ctx, ImagingEnd end, const std::string& file) {
    // Maps each end of an imaging run to an exit code and, for a failure, one message; Done alone
    // returns kExitOk.
    switch (end) {
    case ImagingEnd::Done: return kExitOk;
    case ImagingEnd::Aborted: return kExitInterrupted;  // run() tells it
    case ImagingEnd::NoFloppy: return ctx.fail(kNoDisk);
    case ImagingEnd::WriteProtected: return ctx.fail(kWriteProtected);
    case ImagingEnd::NoImage: return ctx.fail(file + ": cannot be opened");
    case ImagingEnd::ImageNotCreated: return ctx.fail(cannotBeWritten(file));
    // The log's name is derived the same way imageLogPath derives it, by putting .log beside the
    // file.
    case ImagingEnd::LogNotCreated: return ctx.fail(cannotBeWritten(derivedPath(file, ".log")));
    case ImagingEnd::ImageWriteFailed: return ctx.fail(cannotBeWritten(file));
    case ImagingEnd::Refused: return ctx.fail("refused");
    }
    // This is reached only for a value outside the listed enumerators.
    return kExitFailed;
}

// The file of --virtual-drive is the disk in the drive: a verb that writes
// `path` while the drive holds it would write over its own source or target.
bool isVirtualDisk(const Ctx& ctx, const std::string& path) {
    // Without --virtual-drive, or when the path is another file, false is returned and nothing is
    // reported.
    const std::optional<std::string> disk = ctx.args.value("--virtual-drive");
    if (!disk || !sameFile(*disk, path)) return false;
    // The failure is reported here, so a caller that gets true only needs to return kExitFailed.
    ctx.fail(path + ": is the virtual drive's disk itself");
    return true;
}

// What an interrupt tells after `done` of the floppy's tracks.
void tellTracksRead(int done, int tracks, const std::string& outPath) {
    // tellDone sets the message an interrupt prints, so calling this again after each track keeps
    // that message current.
    tellDone(std::to_string(done) + " of " + std::to_string(tracks) + " tracks read, " + outPath + " not written");
}

// One more track read: its progress line, and what an interrupt then tells.
void trackRead(const Ctx& ctx, int& done, int tracks, const std::string& outPath) {
    // `done` is incremented before both uses, so the progress count and the interrupt message give
    // the same count.
    ctx.progress("track", ++done, tracks);
    tellTracksRead(done, tracks, outPath);
}

// The floppy into an STT file under a temporary name, renamed over
// `outPath` when it is whole (an interrupted read writes none); the exit
// code.
int readIntoStt(const Ctx& ctx, Drive& d, const Geometry& g, const std::string& outPath) {
    // The STT limits on cylinders and sides are checked before any output file is opened.
    if (!sttGeometryFits(g.cyls, g.sides)) return ctx.fail("an STT file cannot hold " + geometryText(g));
    // `out` writes under a temporary name beside outPath; outPath itself changes only when commit
    // succeeds.
    OutputBeside out;
    if (!out.open(outPath)) return ctx.fail(cannotBeWritten(outPath));
    const int tracks = g.cyls * g.sides;
    // `bad` counts read errors, and any non-zero count makes the exit code kExitPartial.
    int done = 0, bad = 0;
    FloppyToSttEvents events;
    events.readError = [&](const std::string& line) {
        ++bad;
        ctx.warn("floppy: " + line);
    };
    events.step = [&] { trackRead(ctx, done, tracks, outPath); };
    events.abort = interrupted;
    // The reader writes to the temporary path, never to outPath directly.
    const FloppyToSttResult r = readFloppyToStt(*d.floppy, g.cyls, g.sides, out.path(), events, ctx.args.has("--per-sector"));
    ctx.progressDone();
    if (r.end == SttRunEnd::NoFloppy) return ctx.fail(kNoDisk);
    // An interrupted read returns before commit, so outPath keeps whatever it held before.
    if (r.end == SttRunEnd::Aborted) return kExitInterrupted;
    // Both a reader that wrote nothing and a failed rename are reported as OUT not being writable.
    if (!r.written || !out.commit()) return ctx.fail(cannotBeWritten(outPath));
    reportDone(ctx, std::to_string(r.tracksSaved) + " tracks saved to " + outPath,
               {{"output", outPath}, {"kind", "stt"}, {"tracks", r.tracksSaved}, {"badTracks", bad}});
    return bad ? kExitPartial : kExitOk;
}

// What a whole image holds: "1439 of 1440 sectors read into OUT; 1
// unreadable, saved as the drive left them".
std::string sectorsReadText(const FloppyToImageResult& r, const Geometry& g, const std::string& outPath) {
    // `read` is the saved sectors minus the bad ones: with 1440 saved and 1 bad this gives 1439.
    const std::size_t bad = r.badSectors.size(), read = static_cast<std::size_t>(r.saved) - bad;
    // The total comes from the geometry, not from what was saved, so a short read shows as fewer
    // read than the total.
    std::string text = std::to_string(read) + " of " + std::to_string(g.spt * g.cyls * g.sides) + " sectors read into " + outPath;
    if (bad) text += "; " + std::to_string(bad) + " unreadable, saved as the drive left them";
    return text;
}

// The floppy into a raw or MSA image at `outPath` (which it takes only when
// the reading ended well); the exit code.
int readIntoImage(const Ctx& ctx, Drive& d, FloppyToImageOptions& options, const std::string& outPath) {
    // A geometry the imaging code cannot handle is refused before the options are filled in.
    if (const std::string problem = imagingGeometryProblem(options.geometry); !problem.empty()) return ctx.fail(problem);
    const ImageFormat* named = imageFormatNamed(outPath);
    options.imagePath = outPath;
    options.keepAborted = false;  // an interrupt leaves OUT as it was
    // Only an .msa name gives MSA output; any other name, including one that names no format, is
    // written raw.
    options.msa = named && named->kind == KindMsa;
    // --compress is checked here, after the MSA decision, because image has no convertOptionsFit
    // step.
    if (ctx.args.has("--compress") && !options.msa) return ctx.usage("--compress is for MSA images");
    options.compress = ctx.args.has("--compress");
    options.perSector = ctx.args.has("--per-sector");
    const int tracks = options.geometry.cyls * options.geometry.sides;
    int done = 0;
    ImagingEvents events;
    events.badSector = [&](const std::string& line) { ctx.warn("floppy: " + line); };
    events.trackDone = [&] { trackRead(ctx, done, tracks, outPath); };
    events.abort = interrupted;
    const FloppyToImageResult r = readFloppyToImage(*d.floppy, options, events);
    ctx.progressDone();
    // Every end other than Done goes through imagingEnd; an interrupt gives kExitInterrupted
    // without a report.
    if (r.end != ImagingEnd::Done) return imagingEnd(ctx, r.end, outPath);
    reportDone(ctx, sectorsReadText(r, options.geometry, outPath),
               {{"output", outPath}, {"kind", options.msa ? "msa" : "raw"}, {"sectors", r.saved},
                {"badSectors", static_cast<std::int64_t>(r.badSectors.size())}});
    // Unreadable sectors are still saved, but they make the exit code kExitPartial.
    return r.badSectors.empty() ? kExitOk : kExitPartial;
}

// The log's path beside the image into `logPath` ("" without --log);
// false, with the refusal told, when it cannot be written.
bool imageLogPath(const Ctx& ctx, const std::string& outPath, bool stt, std::string& logPath) {
    // Without --log, logPath keeps its empty default and true is returned.
    if (!ctx.args.has("--log")) return true;
    // The STT reader takes no log path, so --log with STT output is refused.
    if (stt) return ctx.usage("--log is for raw and MSA images"), false;
    logPath = derivedPath(outPath, ".log");
    // A log name that derives to the image's own name would overwrite the image.
    if (sameFile(logPath, outPath)) return ctx.fail(logPath + ": the log would be the image itself"), false;
    return mayWrite(ctx, logPath);
}

int image(Ctx& ctx) {
    const std::string& outPath = ctx.args.operands[0];
    // OUT is checked before the drive is opened, so a refused name does not touch the floppy.
    if (!mayWrite(ctx, outPath) || isVirtualDisk(ctx, outPath)) return kExitFailed;
    FloppyToImageOptions options;
    // A value that does not parse, or lies outside 0 to 127, is refused, and the text the user
    // gave is quoted.
    if (const auto v = ctx.args.value("--retries");
        v && (!parseInt(*v, options.retries) || options.retries < 0 || options.retries > 127))
        return ctx.usage("--retries wants a number 0 to 127: \"" + *v + "\"");
    const bool stt = lowerExtension(outPath) == "stt";
    // A sector-map format other than STT (EDSK, for example) cannot be read straight from the
    // floppy; the message points to reading into one of the three formats and then converting.
    if (const ImageFormat* named = imageFormatNamed(outPath); named && named->sectorMap && !stt)
        return ctx.usage(outPath + ": image writes raw, MSA and STT images: read the floppy into one, then convert it to " +
                         std::string(named->name));
    // The log check comes before openDrive, so every refusal that needs no drive is made first.
    if (!imageLogPath(ctx, outPath, stt, options.logPath)) return kExitFailed;
    std::optional<Drive> d = openDrive(ctx);
    if (!d) return kExitFailed;
    Identification id;
    int code = 0;
    // floppyGeometry either sets the geometry (from --geometry or the boot sector) or returns
    // false with its exit code.
    if (!floppyGeometry(ctx, *d, options.geometry, id, code)) return code;
    // A missing Vand layout is passed as 0.
    options.sideBHeadZero = sideBHeadZero(id.system, id.vandLayout.value_or(0));
    // The interrupt message is set to "0 of N tracks read" before reading starts, so an interrupt
    // before the first track still tells something.
    tellTracksRead(0, options.geometry.cyls * options.geometry.sides, outPath);
    return stt ? readIntoStt(ctx, *d, options.geometry, outPath) : readIntoImage(ctx, *d, options, outPath);
}

// What write wrote of a raw or MSA image.
void reportWritten(const Ctx& ctx, const std::string& in, const ImageToFloppyResult& r) {
    // Used both after a whole write and after a write-protected or missing disk, so the sectors
    // written so far are always told.
    reportDone(ctx, std::to_string(r.written) + " sectors written to the floppy",
               {{"input", in}, {"sectors", r.written}, {"failedSectors", r.failed}});
}

int write(Ctx& ctx) {
    const std::string& in = ctx.args.operands[0];
    // Writing the virtual drive's own disk from itself would overwrite its source while it is
    // being read.
    if (isVirtualDisk(ctx, in)) return kExitFailed;
    int skew = 0;
    const auto skewText = ctx.args.value("--skew");
    // A --skew that does not parse, or lies outside 0 to 127, is refused, and the text the user
    // gave is quoted.
    if (skewText && (!parseInt(*skewText, skew) || skew < 0 || skew > 127))
        return ctx.usage("--skew wants a number 0 to 127: \"" + *skewText + "\"");
    // An STT image is told by its content, and written with its own format.
    const auto lock = lockImage(ctx, in, false);
    if (!lock) return kExitFailed;
    const std::optional<ImageArg> img = openImageArg(ctx, in, true);
    if (!img) return kExitFailed;
    // STT images and sector maps keep their own track layout, so they take this path; raw and MSA
    // take the geometry path below.
    if (img->kind == KindStt || img->map) {
        // Formatting, skew and geometry all come from the image itself here, so these options are
        // refused.
        if (ctx.args.has("--no-format") || skewText || ctx.args.has("--geometry"))
            return ctx.usage(withArticle(std::string(imageFormat(img->kind).name)) + " image is written with its own format: no --no-format, --skew or --geometry");
        // A sector map goes onto the floppy as its tracks are, IDs and all: as the STT file that holds them.
        const std::optional<std::vector<std::uint8_t>> asStt = img->map ? imageFormat(KindStt).write(*img->map)
                                                                          : std::optional(img->bytes);
        // The STT writer returns nothing when a track goes over the STT limits named in the
        // message.
        if (!asStt) return ctx.fail(in + ": a track holds more than a floppy track can (over 255 sectors or 65535 bytes)");
        const std::vector<std::uint8_t>& bytes = *asStt;
        std::optional<Drive> d = openDrive(ctx);
        if (!d) return kExitFailed;
        // The marks warning comes after the drive opened and before any track is written.
        if (img->map) warnMarksNotKept(ctx, in, *img->map, "the floppy");
        SttToFloppyEvents events;
        int tracks = 0, done = 0, problems = 0;
        // The writer tells the track count at its start; until then progress has a total of 0.
        events.begin = [&](int n) { tracks = n; };
        events.problem = [&](const std::string& line) {
            ++problems;
            ctx.warn("floppy: " + line);
        };
        events.step = [&] { ctx.progress("track", ++done, tracks); };
        events.abort = interrupted;
        const SttToFloppyResult r = writeSttToFloppy(*d->floppy, bytes, events, ctx.args.has("--per-sector"));
        ctx.progressDone();
        // The virtual disk must be saved before the result is looked at, so even a failed run
        // leaves its changes saved or reports that they were not.
        if (!virtualDiskSaved(ctx, *d)) return kExitFailed;
        if (r.end == SttRunEnd::WriteProtected) return ctx.fail(kWriteProtected);
        if (r.end == SttRunEnd::NoFloppy) return ctx.fail(kNoDisk);
        reportDone(ctx, std::to_string(r.tracksWritten) + " tracks written to the floppy",
                   {{"input", in}, {"tracks", r.tracksWritten}, {"problems", problems}});
        // Problems on tracks still leave the write done, so they give kExitPartial and not a
        // failure.
        return problems ? kExitPartial : kExitOk;
    }
    // Raw and MSA images start from their boot sector's geometry.
    Geometry g = fieldGeometry(img->id, false);
    int code = 0;
    // A parse refusal returns its exit code; a parsed --geometry has already replaced `g`.
    if (geometryOption(ctx, g, code) && code >= 0) return code;
    // Without a boot geometry and without --geometry, nothing says how to lay out the tracks.
    if (g.spt == 0) return ctx.fail(in + ": the boot sector gives no geometry (give --geometry SPT,CYLS,SIDES)");
    if (const std::string problem = imagingGeometryProblem(g); !problem.empty()) return ctx.fail(problem);
    std::optional<Drive> d = openDrive(ctx);
    if (!d) return kExitFailed;
    ImageToFloppyOptions options;
    options.geometry = g;
    options.imagePath = in;
    options.kind = img->kind;
    // With --no-format, the sectors are written into the tracks as they already are.
    options.format = !ctx.args.has("--no-format");
    // The window's skew after an identification.
    options.skew = skewText ? skew : defaultSkew(g.spt);
    options.perSector = ctx.args.has("--per-sector");
    const int tracks = g.cyls * g.sides;
    int done = 0;
    ImagingEvents events;
    events.badSector = [&](const std::string& line) { ctx.warn("floppy: " + line); };
    // Unlike image, write does not update the interrupt message after each track; it updates
    // progress only.
    events.trackDone = [&] { ctx.progress("track", ++done, tracks); };
    events.abort = interrupted;
    const ImageToFloppyResult r = writeImageToFloppy(*d->floppy, options, events);
    ctx.progressDone();
    // The virtual disk is saved before the result is looked at, as on the STT path.
    if (!virtualDiskSaved(ctx, *d)) return kExitFailed;
    if (r.end != ImagingEnd::Done) {
        const int c = imagingEnd(ctx, r.end, in);
        // A write-protected or missing disk still reports the sectors written before the run
        // stopped, while keeping the failure's exit code.
        if (r.end == ImagingEnd::WriteProtected || r.end == ImagingEnd::NoFloppy)
            reportWritten(ctx, in, r);
        return c;
    }
    if (r.failed) ctx.warn("floppy: " + std::to_string(r.failed) + " sector writes failed");
    reportWritten(ctx, in, r);
    // Failed writes and sectors that were not found each make the exit code kExitPartial.
    return r.failed || !r.notFound.empty() ? kExitPartial : kExitOk;
}

// These declarations are shared by several verbs, so each one's help text reads the same wherever
// it appears.
const OptionDecl kJson{"--json", "", "the result as JSON on stdout"};
const OptionDecl kForce{"--force", "", "replace an existing output file"};
const OptionDecl kPerSector{"--per-sector", "", "one driver call per sector instead of one per track"};
const OptionDecl kGeometry{"--geometry", "SPT,CYLS,SIDES", "sectors per track, cylinders and sides instead of the boot sector's"};

// The drive options are added after the verb's own, so they are listed last in help.
std::vector<OptionDecl> withDrive(std::vector<OptionDecl> o) {
    for (const OptionDecl& d : driveOptions()) o.push_back(d);
    return o;
}

}  // namespace

// Each entry gives a name, an operand synopsis, a summary, a help text, the options and a handler.
// The two numbers match each verb's operand counts (identify 0 to 1, stt-report 1 to 2); convert,
// pic, image and write read their operands without a size check, so these bounds must stay as they
// are.
std::vector<VerbDecl> imagingVerbs() {
    return {
        {"identify", "IMAGE|--floppy", "geometry, disk system, FAT figures and Vand layout of an image or the floppy",
         "A raw image is .st or .dsk, an MSA image .msa; a name that tells neither is looked at.\n",
         withDrive({{"--floppy", "", "the floppy in drive A"}, kJson}), 0, 1, identify},
        {"scan", "--floppy", "the sector IDs found on every track of the floppy, one line a track",
         "The floppy is identified first (that sets the data rate); its geometry gives the tracks, else 80 cylinders\n"
         "and 2 sides.\n",
         withDrive({{"--floppy", "", "the floppy in drive A"}, kGeometry, kJson}), 0, 0, scan},
        {"convert", "IN OUT", "an image into another format: raw, MSA, STT, EDSK, DSK, IMD, DIM or SAD, by OUT's extension",
         "IN may be any image the tool reads, TeleDisk, CopyQM and STX too; its format is told by its content.\n"
         "A raw image is read with the geometry its boot sector gives. .dsk is raw unless --as edsk or --as dsk.\n"
         "With --json: {\"verb\": \"convert\", \"input\": IN, \"output\": OUT, \"kind\": FORMAT, \"sectors\": N}.\n",
         {{"--as", "FORMAT", "OUT's format where its extension is shared (.dsk: raw, edsk or dsk)"},
          {"--compress", "", "MSA tracks run-length coded where that is shorter"},
          kGeometry,
          kForce,
          kJson},
         2, 2, convert, true},
        {"stt-report", "FILE.stt [OUT]", "the text report of an STT image",
         "OUT defaults to the STT file's name with .txt; \"-\" writes to stdout.\n", {kJson, kForce}, 1, 2, sttReport},
        {"image", "OUT", "the floppy into an image: raw (.st, .dsk), MSA (.msa) or STT (.stt)",
         "The floppy is identified first; its boot sector gives the geometry.\n"
         "With --json: {\"verb\": \"image\", \"output\": OUT, \"kind\": \"raw\"|\"msa\", \"sectors\": N, \"badSectors\": N},\n"
         "or for STT {\"verb\": \"image\", \"output\": OUT, \"kind\": \"stt\", \"tracks\": N, \"badTracks\": N}.\n",
         withDrive({{"--retries", "N", "reads again of a sector that fails (default 0)"},
                    {"--log", "", "bad-sector log beside OUT, with .log"},
                    {"--compress", "", "MSA tracks run-length coded where that is shorter"},
                    kGeometry,
                    kPerSector,
                    kForce,
                    kJson}),
         1, 1, image, true},
        {"write", "IN", "an image onto the floppy (any format the tool reads)",
         "Each track is formatted first unless --no-format; the skew defaults to 2 for 10 or 11 sectors a track, 4 above 18, else 0.\n"
         "With --json: {\"verb\": \"write\", \"input\": IN, \"sectors\": N, \"failedSectors\": N}, or for STT\n"
         "{\"verb\": \"write\", \"input\": IN, \"tracks\": N, \"problems\": N}.\n",
         withDrive({{"--no-format", "", "write into the tracks as they are"},
                    {"--skew", "N", "sector numbering turned by N slots from track to track"},
                    kGeometry,
                    kPerSector,
                    kJson}),
         1, 1, write, true},
        {"pic", "IN.PCS|IN.PCH OUT.bmp", "an Atari ST PCS or PCH picture as a 24-bit BMP",
         "With --json: {\"verb\": \"pic\", \"input\": IN, \"output\": OUT, \"bytes\": N}.\n", {kForce, kJson}, 2, 2, pic,
         true},
    };
}

}  // namespace df::cli
