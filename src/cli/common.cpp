/*
 * Serves the verbs with shared steps: opening and checking image operands, parsing small option
 * values, building drive A as the real driver or a simulated drive, and writing outputs without
 * leaving half-written files. An image operand passes through openImageArg in a fixed order: file
 * size, content recognition, sector-map decoding, identification, then a completeness test for its
 * kind. Each step tells its own failure through ctx.fail, so callers see only an empty optional.
 * Outputs go through OutputBeside, a temporary file next to the target renamed over it on commit,
 * or GetOutput, a scratch folder inside the destination that is checked for clashes and then moved
 * in.
 */
#include "cli/common.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <system_error>

#include "images/image_disks.h"
#include "commands/stt/stt_commands.h"
#include "images/msa.h"
#include "images/stt.h"
#include "util/file.h"
#include "util/text.h"
#include "virtualdrive/virtual_options.h"

namespace df::cli {

namespace fs = std::filesystem;

std::optional<std::string> pcFileProblem(const std::string& path, const std::string& verb) {
    // An error from status leaves a status that does not exist, so an unreadable path is reported
    // as missing; a folder and any other non-regular file get their own reasons.
    std::error_code ec;
    const fs::file_status st = fs::status(fs::path(path), ec);
    if (!fs::exists(st)) return "no such file";
    if (fs::is_directory(st)) return "is a folder (" + verb + " takes files)";
    if (!fs::is_regular_file(st)) return "is not a regular file";
    return std::nullopt;
}

std::vector<std::string> splitPath(const std::string& path) {
    // Both '/' and '\\' separate names and empty names are dropped: "/A//B\\" gives {"A","B"}, and
    // "" or "/" gives no names, the root.
    std::vector<std::string> names;
    std::string cur;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!cur.empty()) names.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) names.push_back(cur);
    return names;
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string s;
    // Joins with '/', the inverse of splitPath for names without separators.
    for (const std::string& n : names) s += (s.empty() ? "" : "/") + n;
    return s;
}

bool parseInt(const std::string& text, int& v) {
    // At most 9 characters keeps std::stoi within int range, 999999999 being the largest value. An
    // optional leading minus is taken, but a lone "-" and a plus sign are not, and v is written
    // only on success.
    if (text.empty() || text.size() > 9) return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    v = std::stoi(text);
    return true;
}

std::unique_ptr<FileLock> lockImage(const Ctx& ctx, const std::string& path, bool forWrite) {
    auto lock = std::make_unique<FileLock>();
    // Reading takes a shared lock and writing an exclusive one, waiting up to kImageLockWaitMs; on
    // failure the image is reported as in use and null is returned.
    if (lock->take(path, forWrite ? FileLock::Exclusive : FileLock::Shared, kImageLockWaitMs)) return lock;
    ctx.fail(imageInUseText(path));
    return nullptr;
}

ImageDisk holdImageDisk(const ImageArg& img, bool forWrite) {
    // Only raw images no larger than kImageReadLimit are held with the bytes already read; every
    // other image goes through openImageDisk.
    if (img.kind != KindRaw || img.size > kImageReadLimit) return openImageDisk(img);
    ImageDisk d;
    const auto reads = forWrite ? HeldImageDisk::Reads::Kept : HeldImageDisk::Reads::Passed;
    auto disk = std::make_unique<HeldImageDisk>(img.path, img.size, img.bytes, reads);
    // held is a non-owning pointer into the disk that d.disk owns.
    d.held = disk.get();
    d.disk = std::move(disk);
    d.writable = imageFormat(img.kind).writableInPlace;
    return d;
}

ImageDisk openImageDisk(const ImageArg& img) {
    ImageDisk d;
    const ImageFormat& format = imageFormat(img.kind);
    if (img.map) {
        // A geometry of 0 sectors per track means identification found none, so the geometry the
        // decoded map holds is used.
        const Geometry g = img.id.geometry.spt > 0 ? img.id.geometry : standardGeometry(*img.map);
        auto disk = std::make_unique<SectorMapImageDisk>(img.path, format, *img.map, g);
        d.map = disk.get();
        d.disk = std::move(disk);
        // A sector-map image is writable when its format has a write function.
        d.writable = format.write != nullptr;
        return d;
    }
    // An MSA disk is built from the bytes already read; any other kind is opened from its file by
    // path.
    if (img.kind == KindMsa)
        d.disk = std::make_unique<MsaImageDisk>(img.bytes, img.id.geometry.spt);
    else
        d.disk = std::make_unique<RawImageDisk>(img.path);
    // The content test has already told a raw image from any other.
    d.writable = format.writableInPlace;
    return d;
}

// "an MSA", "a DIM": the article as the name is spoken (letter by letter or as a word).
std::string withArticle(const std::string& name) {
    for (const char* spelled : {"MSA", "STT", "STX", "IMD", "EDSK"})
        if (name == spelled) return "an " + name;
    return "a " + name;
}

std::optional<std::string> readOnlyFormatText(const ImageArg& img) {
    const ImageFormat& format = imageFormat(img.kind);
    // Only sector-map formats without a write function are read-only; raw and MSA images and
    // writable maps give nothing.
    if (!format.sectorMap || format.write) return std::nullopt;
    return withArticle(std::string(format.name)) + " image is only read (convert it to another format first)";
}

Geometry fieldGeometry(const Identification& id, bool) {
    // An unidentified image gives the zero geometry. SAM and Vand keep the identified geometry,
    // and the others take the boot sector's figures when it has them.
    if (!id.ok) return {};
    if (id.system == SamCoupe || id.system == Vand) return id.geometry;
    if (id.hasFigures()) return id.bootGeometry;
    return {};
}

std::string systemName(std::uint8_t system) {
    // Any system value not listed is named Atari ST.
    switch (system) {
    case Pc720K: return "PC 720K";
    case Pc1440K: return "PC 1440K";
    case SamCoupe: return "SAM Coupe";
    case Vand: return "ZX Vand";
    default: return "Atari ST";
    }
}

namespace {

// 1 gives "1 byte", any other count "N bytes".
std::string sizeText(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The most bytes of any image operand read.
constexpr std::size_t kWholeReadLimit = std::max(kImageReadLimit, kSttMaxUsefulBytes);

// The size of an image operand's file; nothing, with the failure told, when
// it is missing, a folder, unreadable or empty.
std::optional<std::uint64_t> imageFileSize(const Ctx& ctx, const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(fs::path(path), ec);
    // Each failure returns through the comma operator: the failure is told first, then an empty
    // optional is returned.
    if (!fs::exists(st)) return ctx.fail(path + ": no such file"), std::nullopt;
    if (fs::is_directory(st)) return ctx.fail(path + ": is a folder, not an image file"), std::nullopt;
    const std::optional<std::uint64_t> size = regularFileSize(path);
    // Both regularFileSize and fileExists must succeed before the size is used, and a size of 0 is
    // refused next.
    if (!size || !fileExists(path)) return ctx.fail(path + ": cannot be read as an image file"), std::nullopt;
    if (*size == 0) return ctx.fail(path + ": is empty"), std::nullopt;
    return size;
}

// The first `limit` bytes of an image operand; nothing, with the failure told.
std::optional<std::vector<std::uint8_t>> imageFilePrefix(const Ctx& ctx, const std::string& path, std::size_t limit) {
    std::optional<std::vector<std::uint8_t>> bytes = readFilePrefix(path, limit);
    if (!bytes) ctx.fail(path + ": cannot be read as an image file");
    return bytes;
}

// The format of an image operand found by its content. A raw image is told
// from its first kImagePrefixBytes, and its file is read no further; any
// other is read whole (up to the limit) and recognised on all of it. False,
// with the failure told, when the file cannot be read or its format's test
// refuses it.
bool recogniseOrFail(const Ctx& ctx, ImageArg& a) {
    // The first pass reads only the prefix. If that names a format other than raw and the file is
    // longer than what was read, the file is reread up to kWholeReadLimit and recognised again,
    // which may name another format.
    std::optional<std::vector<std::uint8_t>> bytes = imageFilePrefix(ctx, a.path, kImagePrefixBytes);
    if (!bytes) return false;
    FoundImage found = recogniseImage(*bytes, a.path);
    if (found.format->kind != KindRaw && a.size > bytes->size()) {
        bytes = imageFilePrefix(ctx, a.path, kWholeReadLimit);
        if (!bytes) return false;
        found = recogniseImage(*bytes, a.path);
    }
    // The kind and bytes are stored before the verdict is checked, so they are set even when the
    // operand is refused.
    a.kind = found.format->kind;
    a.bytes = std::move(*bytes);
    const Recognition& r = found.recognition;
    if (r.verdict == Verdict::Mine) return true;
    const std::string formatName(found.format->name);
    // A damaged image gets the damage text; any other verdict that is not Mine is reported as not
    // being of the format, with its own text for STT.
    if (r.verdict == Verdict::Damaged)
        ctx.fail(a.path + ": a damaged " + formatName + " image: " + r.damage);
    else
        ctx.fail(a.path + ": " + (a.kind == KindStt ? sttNotMineText() : "not " + withArticle(formatName) + " image (its header is not one)"));
    return false;
}

// A raw image's file is a disk image and not a damaged one; false, with the failure told, when not.
bool rawImageIsDisk(const Ctx& ctx, const ImageArg& a) {
    // The judgement uses only the first sector, the identification and the file size.
    const RawImageVerdict v = judgeRawImage(std::span(a.bytes).first(kSectorBytes), a.id, a.size);
    if (v.look == RawImageLook::NotADisk)
        return ctx.fail(a.path + ": not a disk image (no boot sector, Vand or SAM layout found)"), false;
    if (v.look == RawImageLook::Damaged) return ctx.fail(a.path + ": a disk image, but damaged: " + v.damage), false;
    return true;
}

// A raw image holds as many bytes as its geometry needs; false, with the failure told, when not.
bool rawImageWhole(const Ctx& ctx, const ImageArg& a) {
    const Geometry& g = a.id.geometry;
    // The size needed is sectors per track times cylinders times sides times kSectorBytes, in 64
    // bits; 9 sectors, 80 cylinders and 2 sides give 1440 sectors. A geometry with any figure at
    // or below 0 needs 0 bytes and always passes.
    const std::uint64_t needed = g.spt > 0 && g.cyls > 0 && g.sides > 0
                                     ? std::uint64_t(g.spt) * std::uint64_t(g.cyls) * std::uint64_t(g.sides) * kSectorBytes
                                     : 0;
    if (a.size >= needed) return true;
    ctx.fail(a.path + ": truncated: holds " + sizeText(a.size) + ", its geometry (" + std::to_string(g.spt) +
             " sectors, " + std::to_string(g.cyls) + " cylinders, " + std::to_string(g.sides) + " sides) needs " +
             std::to_string(needed));
    return false;
}

// A sector-map image decoded: its disk in `a.map`, its sectors in FAT
// order in `a.bytes`; false, with the damage told, when it cannot be.
bool decodeSectorMap(const Ctx& ctx, ImageArg& a) {
    const ImageFormat& format = imageFormat(a.kind);
    std::string error;
    // The format's read function decodes the whole file into a VirtualDisk; on failure
    // sectorMapReadProblem puts its error into words.
    std::optional<VirtualDisk> disk = format.read(a.bytes, error);
    if (!disk) return ctx.fail(a.path + ": " + sectorMapReadProblem(format, error)), false;
    // Notes from decoding are warnings only and do not stop the operand.
    for (const std::string& note : disk->notes) ctx.warn(a.path + ": " + note);
    // From here on, the bytes are the decoded sectors in FAT order and the size is their count, so
    // the later steps treat the map like a raw image.
    a.bytes = sectorMapBytes(*disk);
    a.size = a.bytes.size();
    if (a.bytes.empty()) return ctx.fail(a.path + ": " + std::string(format.name) + " image with no formatted track"), false;
    // The decoded disk is kept shared and const, for openImageDisk to build its disk on.
    a.map = std::make_shared<const VirtualDisk>(std::move(*disk));
    return true;
}

// A sector map holds every sector its boot sector's geometry tells; false,
// with the failure told, when it does not.
bool sectorMapWhole(const Ctx& ctx, const ImageArg& a) {
    const Geometry& g = a.id.geometry, has = standardGeometry(*a.map);
    // Each figure the boot sector tells must fit what the map holds; a map larger than the boot
    // sector's geometry passes.
    if (g.spt <= has.spt && g.cyls <= has.cyls && g.sides <= has.sides) return true;
    ctx.fail(a.path + ": truncated: it holds " + std::to_string(has.cyls) + " cylinders of " + std::to_string(has.sides) +
             " sides with sectors 1 to " + std::to_string(has.spt) + ", its boot sector tells " + std::to_string(g.cyls) +
             " of " + std::to_string(g.sides) + " with 1 to " + std::to_string(g.spt));
    return false;
}

// An MSA image holds every track record its header tells; false, with the failure told, when not.
bool msaImageWhole(const Ctx& ctx, ImageArg& a) {
    // The header's geometry is stored in a.msaGeometry along the way, and negative figures count
    // as 0 tracks.
    const Geometry g = a.msaGeometry = msaParseHeader(a.bytes);
    const std::size_t tracks = std::size_t(std::max(0, g.cyls)) * std::size_t(std::max(0, g.sides));
    const std::vector<MsaRecord> records = msaRecords(a.bytes, tracks);
    // A last record with fewer stored bytes than its length is cut and not counted as whole. With
    // 80 cylinders and 2 sides the header tells 160 tracks, and 160 records with a cut last one
    // are reported as 159 whole ones.
    const bool cut = !records.empty() && records.back().stored.size() < records.back().length;
    if (records.size() >= tracks && !cut) return true;
    ctx.fail(a.path + ": truncated: its header tells " + std::to_string(tracks) + " tracks, the file holds " +
             std::to_string(records.size() - (cut ? 1 : 0)) + " whole ones");
    return false;
}

}  // namespace

std::optional<ImageArg> openImageArg(const Ctx& ctx, const std::string& path, bool sttTaken) {
    ImageArg a;
    a.path = path;
    const std::optional<std::uint64_t> size = imageFileSize(ctx, path);
    if (!size) return std::nullopt;
    a.size = *size;
    // The image is read once, as far as finding its format and identifying it need.
    if (!recogniseOrFail(ctx, a)) return std::nullopt;
    // An STT operand for a verb that takes STT images is returned right after recognition, without
    // identification or completeness checks.
    if (a.kind == KindStt && sttTaken) return a;
    // A raw file shorter than one sector cannot hold a boot sector.
    if (a.kind == KindRaw && a.size < kSectorBytes) {
        ctx.fail(path + ": too short for a disk image (" + sizeText(a.size) + ")");
        return std::nullopt;
    }
    const bool map = imageFormat(a.kind).sectorMap;
    if (map && !decodeSectorMap(ctx, a)) return std::nullopt;
    // A sector map is identified by its sectors, as a raw image would be.
    a.id = identifyImageBytes(a.bytes, map ? KindRaw : a.kind);
    // Without a readable boot sector nothing later can be derived, so every kind stops here.
    if (!a.id.ok) {
        ctx.fail(path + ": the boot sector cannot be read");
        return std::nullopt;
    }
    // A sector map is checked against its boot sector's geometry, and a raw image must look like a
    // disk and be long enough. Any other kind is checked as an MSA against its header.
    if (map) return sectorMapWhole(ctx, a) ? std::optional(std::move(a)) : std::nullopt;
    if (a.kind == KindRaw && !rawImageIsDisk(ctx, a)) return std::nullopt;
    if (!(a.kind == KindRaw ? rawImageWhole(ctx, a) : msaImageWhole(ctx, a))) return std::nullopt;
    return a;
}

bool readWholeImage(const Ctx& ctx, ImageArg& img) {
    // Only raw images can be short of bytes here, since recognition read every other kind whole up
    // to the limit. A raw image is reread when it holds fewer bytes than the smaller of its size
    // and kWholeReadLimit.
    if (img.kind != KindRaw || img.bytes.size() >= std::min<std::uint64_t>(img.size, kWholeReadLimit)) return true;
    std::optional<std::vector<std::uint8_t>> bytes = imageFilePrefix(ctx, img.path, kWholeReadLimit);
    if (!bytes) return false;
    img.bytes = std::move(*bytes);
    return true;
}

// True means the option was given: code is then -1 with g set, or the usage exit code when the
// value is bad. False leaves g and code untouched.
bool geometryOption(const Ctx& ctx, Geometry& g, int& code) {
    const std::optional<std::string> v = ctx.args.value("--geometry");
    if (!v) return false;
    int n[3] = {};
    std::size_t pos = 0;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        // The first two numbers end at a comma and the third at the end of the text, so "9,80,2"
        // gives 9, 80 and 2. "9,80" lacks the second comma and "9,80,2,1" makes the third field
        // "2,1"; both are refused, as is any figure of 0 or below.
        const std::size_t comma = i < 2 ? v->find(',', pos) : v->size();
        ok = comma != std::string::npos && parseInt(v->substr(pos, comma - pos), n[i]) && n[i] > 0;
        pos = comma + 1;
    }
    if (!ok || pos <= v->size()) {
        code = ctx.usage("--geometry wants SPT,CYLS,SIDES, three numbers above 0: \"" + *v + "\"");
        return true;
    }
    g = {n[0], n[1], n[2]};
    code = -1;
    return true;
}

bool sameFile(const std::string& a, const std::string& b) {
    // When both names exist, the filesystem decides whether they are one file. Otherwise, or when
    // it says no, names equal apart from ASCII case count as the same file.
    const auto ea = existingName(a), eb = existingName(b);
    if (ea && eb) {
        std::error_code ec;
        if (fs::equivalent(fs::path(*ea), fs::path(*eb), ec)) return true;
    }
    return equalIgnoringAsciiCase(a, b);
}

OutputBeside::~OutputBeside() {
    // A temporary file still named here was never committed, and it is deleted.
    if (!temp_.empty()) removeFile(temp_);
}

bool OutputBeside::open(const std::string& target) {
    // The file error is cleared first so that cannotBeWritten reports only a failure of this
    // output; the target is recorded only once the temporary file exists.
    clearFileError();
    File f;
    const std::optional<std::string> temp = createTempBeside(target, f);
    if (!temp) return false;
    target_ = target;
    temp_ = *temp;
    return true;
}

bool OutputBeside::commit() {
    // The temporary file is reopened, synced to disk and closed before it is renamed over the
    // target. On any failure temp_ stays set, so the destructor deletes it.
    File f(temp_, File::ReadWrite);
    const bool synced = f && f.sync();
    f.close();
    if (!synced || !renameReplacing(temp_, target_)) return false;
    temp_.clear();
    return true;
}

std::string cannotBeWritten(const std::string& path) {
    // The reason is the last file error, added only when there is one.
    const std::string reason = lastFileError();
    return path + ": cannot be written" + (reason.empty() ? "" : ": " + reason);
}

bool mayWrite(const Ctx& ctx, const std::string& path) {
    std::error_code ec;
    // A folder is always refused, and an existing file only without --force. A path whose status
    // cannot be read is allowed, so the write itself tells any error.
    const fs::file_status st = fs::status(fs::path(path), ec);
    if (fs::is_directory(st)) {
        ctx.fail(path + ": is a folder");
        return false;
    }
    if (fs::exists(st) && !ctx.args.has("--force")) {
        ctx.fail(path + ": exists (use --force to replace it)");
        return false;
    }
    return true;
}

std::vector<OptionDecl> driveOptions() {
    return {{"--virtual-drive", "PATH", "a simulated drive A holding the image PATH (.st, .msa, .stt; a new path: a blank disk)"},
            {"--virtual-faults", "FILE", "faults the simulated drive plays"},
            {"--virtual-trace", "FILE", "every call to the simulated drive, written to FILE"},
            {"--virtual-timing", "", "the simulated time the drive took, on stderr at the end"},
            {"--virtual-latency", "MS", "the host's time between two calls to the simulated drive (default 1 ms)"},
            {"--virtual-rpm", "RPM", "the simulated disk's speed, 300 (default) or 360"}};
}

namespace {

// These options act only on a simulated drive, so openDrive refuses each of them without
// --virtual-drive.
constexpr const char* kTimingOptions[] = {"--virtual-timing", "--virtual-latency", "--virtual-rpm"};

// The µs of a number of milliseconds, 0 to 10000 with up to 3 decimals.
std::optional<std::int64_t> microsecondsOf(const std::string& ms) {
    // The whole part may have up to 5 digits and the fraction up to 3. "1.5" gives 1000 + 500 =
    // 1500 µs, and "10000" gives 10,000,000, the limit; "1.", ".5" and "10000.001" are refused.
    const std::size_t dot = ms.find('.');
    const std::string whole = ms.substr(0, dot), frac = dot == std::string::npos ? "" : ms.substr(dot + 1);
    const auto digits = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || whole.size() > 5 || frac.size() > 3 || (dot != std::string::npos && frac.empty()) ||
        !digits(whole) || !digits(frac))
        return std::nullopt;
    const std::int64_t us = std::stoll(whole) * 1000 + (frac.empty() ? 0 : std::stoll(frac + std::string(3 - frac.size(), '0')));
    if (us > 10'000'000) return std::nullopt;
    return us;
}

// The clock of --virtual-latency and --virtual-rpm; false with the bad usage told.
bool timingOptions(const Ctx& ctx, VirtualTiming& t) {
    // An option not given leaves VirtualTiming's own value in place.
    if (const auto v = ctx.args.value("--virtual-latency")) {
        const auto us = microsecondsOf(*v);
        if (!us) return ctx.usage("--virtual-latency wants milliseconds, 0 to 10000 with up to 3 decimals: \"" + *v + "\""), false;
        t.latencyUs = *us;
    }
    if (const auto v = ctx.args.value("--virtual-rpm")) {
        if (*v != "300" && *v != "360") return ctx.usage("--virtual-rpm wants 300 or 360: \"" + *v + "\""), false;
        t.rpm = *v == "300" ? 300 : 360;
    }
    return true;
}

// The simulated drive of the --virtual-* options; nothing with the failure told.
std::unique_ptr<VirtualDrive> virtualDriveOf(const Ctx& ctx, const std::vector<std::string>& opts) {
    VirtualTiming timing;
    if (!timingOptions(ctx, timing)) return nullptr;
    std::string error;
    std::unique_ptr<VirtualDrive> drive = makeVirtualDriveFromOptions(opts, error);
    if (!drive) {
        // The error may span lines; newlines become spaces so it is told as one line.
        for (char& c : error)
            if (c == '\n') c = ' ';
        ctx.fail(error);
        return nullptr;
    }
    drive->setTiming(timing);
    return drive;
}

}  // namespace

TimingReport::~TimingReport() {
    // The simulated time is printed when the report is destroyed, so it comes after everything the
    // verb wrote while the drive was alive.
    const VirtualCounters& c = drive_.counters();
    err_ << simulatedTimeLine(c.timeUs, c.revolutions) << "\n";
}

std::optional<Drive> openDrive(const Ctx& ctx) {
    Drive d;
    std::vector<std::string> opts;
    // The drive, faults and trace options are passed on as name and value pairs, in this order.
    for (const char* name : {"--virtual-drive", "--virtual-faults", "--virtual-trace"})
        if (const auto v = ctx.args.value(name)) {
            opts.push_back(name);
            opts.push_back(*v);
        }
    // The timing options are refused without --virtual-drive, even when --virtual-faults or
    // --virtual-trace is given.
    for (const char* name : kTimingOptions)
        if (ctx.args.has(name) && !ctx.args.has("--virtual-drive"))
            return ctx.usage(std::string(name) + " needs --virtual-drive"), std::nullopt;
    // A simulated drive is used whenever any of its options is given, even where a real driver
    // exists. The real driver comes next, and with neither the verb cannot run.
    if (!opts.empty()) {
        d.virtualDrive = virtualDriveOf(ctx, opts);
        if (!d.virtualDrive) return std::nullopt;
        // port does not own the drive; virtualDrive keeps it alive for as long as d lives.
        d.port = d.virtualDrive.get();
        if (ctx.args.has("--virtual-timing")) d.timing = std::make_unique<TimingReport>(*d.virtualDrive, ctx.io.err);
    } else if (ctx.io.driver) {
        d.port = ctx.io.driver;
    } else {
        ctx.fail("no floppy driver on this system: give --virtual-drive PATH");
        return std::nullopt;
    }
    d.floppy = std::make_unique<Floppy>(*d.port);
    return d;
}

bool virtualDiskSaved(const Ctx& ctx, Drive& d) {
    // A real driver or an unchanged simulated disk needs no saving.
    if (!d.virtualDrive || !d.virtualDrive->changed()) return true;
    if (d.virtualDrive->save()) return true;
    ctx.fail(d.virtualDrive->path() + ": the virtual disk cannot be saved to its file");
    return false;
}

bool outputFolderOk(const Ctx& ctx, const std::string& dirText) {
    std::error_code ec;
    const fs::path dir(dirText);
    // A missing path and a path that is not a folder are told apart; an error from the existence
    // check counts as missing.
    if (!fs::exists(dir, ec)) return ctx.fail(dirText + ": no such folder"), false;
    if (!fs::is_directory(dir, ec)) return ctx.fail(dirText + ": is not a folder"), false;
    return true;
}

std::unique_ptr<GetOutput> GetOutput::open(const Ctx& ctx, const std::string& dirText) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir(dirText);
    if (!outputFolderOk(ctx, dirText)) return nullptr;
    // The scratch folder lies inside DIR so that the final renames stay on one filesystem.
    // create_directory returns false for a name already taken, so the first free name from
    // .diskferry-cli-0 to .diskferry-cli-999 is used.
    for (int n = 0; n < 1000; ++n) {
        const fs::path p = dir / (".diskferry-cli-" + std::to_string(n));
        if (fs::create_directory(p, ec) && !ec)
            return std::unique_ptr<GetOutput>(new GetOutput(dirText, p.string()));
    }
    ctx.fail(dirText + ": cannot create a folder in it");
    return nullptr;
}

GetOutput::~GetOutput() {
    std::error_code ec;
    // Everything left in the scratch folder is removed with it, and errors are ignored.
    std::filesystem::remove_all(scratchText_, ec);
}

// Works in two passes: the check pass looks at each name the scratch tree would place where
// something already exists, and if any is blocked nothing is moved; the move pass then renames.
// failures carries the failures from before, and failed renames are added to it.
int GetOutput::moveIntoPlace(const Ctx& ctx, bool force, int failures) {
    namespace fs = std::filesystem;
    std::error_code ec;
    bool blocked = false;
    std::function<void(const fs::path&, const fs::path&)> check = [&](const fs::path& from, const fs::path& to) {
        // In name order, so that what is in the way is told the same way on every system.
        std::vector<fs::directory_entry> entries(fs::directory_iterator(from, ec), fs::directory_iterator());
        std::sort(entries.begin(), entries.end());
        for (const fs::directory_entry& e : entries) {
            const fs::path target = to / e.path().filename();
            // symlink_status sees a link itself, so a link at the target is not a regular file and
            // counts as in the way.
            const fs::file_status t = fs::symlink_status(target, ec);
            if (!fs::exists(t)) continue;
            const bool isDir = e.is_directory(ec), targetDir = fs::is_directory(t);
            // A folder on both sides is merged by checking inside it. A file against a folder, or
            // a target that is not a regular file, blocks; an existing file blocks only without
            // --force.
            if (isDir && targetDir) {
                check(e.path(), target);
            } else if (isDir != targetDir || !fs::is_regular_file(t)) {
                ctx.warn(target.string() + ": is in the way (" + (targetDir ? "a folder" : "not a file") + ")");
                blocked = true;
            } else if (!force) {
                ctx.warn(target.string() + ": exists (use --force to replace it)");
                blocked = true;
            }
        }
    };
    check(scratchText_, dir_);
    if (blocked) return kExitFailed;
    int moved = 0;
    // What DIR lacks moves over whole (a folder with everything in it in one rename).
    std::function<void(const fs::path&, const fs::path&)> move = [&](const fs::path& from, const fs::path& to) {
        std::vector<fs::path> made;
        // The entries are gathered before any rename, so the iteration does not run over a folder
        // that is being emptied.
        for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) made.push_back(e.path());
        for (const fs::path& p : made) {
            const fs::path target = to / p.filename();
            // The move descends only where DIR already has a folder of that name. Elsewhere rename
            // replaces an existing file, which the check pass allowed only with --force.
            if (fs::is_directory(p, ec) && fs::is_directory(fs::symlink_status(target, ec))) {
                move(p, target);
                continue;
            }
            fs::rename(p, target, ec);
            if (ec) {
                ctx.warn(target.string() + ": cannot be written");
                ++failures;
            } else {
                ++moved;
            }
        }
    };
    move(scratchText_, dir_);
    // With failures the result is partial when at least one entry moved and failed when none did;
    // for example, 3 earlier failures and 5 moves give kExitPartial.
    if (failures) return moved ? kExitPartial : kExitFailed;
    return kExitOk;
}

}  // namespace df::cli
