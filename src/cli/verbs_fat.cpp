// The verbs over FAT12 images: ls, get, put, mkdir. They run the ST
// browser's own code through BrowserSession.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <system_error>

#include "cli/browser_ports.h"
#include "cli/common.h"
#include "cli/json.h"
#include "cli/verb.h"
#include "stbrowser/add_files.h"
#include "filesystems/fat12/fat12_volume.h"
#include "stbrowser/st_browser.h"

namespace df::cli {

namespace {

namespace fs = std::filesystem;

std::string two(unsigned v) { return (v < 10 ? "0" : "") + std::to_string(v); }

unsigned le16(const std::vector<std::uint8_t>& e, std::size_t at) { return e[at] | unsigned{e[at + 1]} << 8; }

// An image for the FAT verbs, opened in the browser; nothing with the
// failure told.
std::unique_ptr<BrowserSession> openVolume(const Ctx& ctx, const std::string& path, bool forWrite) {
    const std::optional<ImageArg> img = openImageArg(ctx, path);
    if (!img) return nullptr;
    if (img->id.system == SamCoupe || img->id.system == Vand) {
        ctx.fail(path + ": a " + systemName(img->id.system) + " disk, not a FAT12 volume");
        return nullptr;
    }
    auto s = std::make_unique<BrowserSession>(*img);
    if (forWrite && !currentDiskTakesWrites(s->app)) {
        ctx.fail(path + ": Write to MSA images not supported (convert it to a raw .st image first)");
        return nullptr;
    }
    if (!s->open()) {
        ctx.fail(path + ": holds no FAT12 volume (the boot sector's figures describe none)");
        return nullptr;
    }
    return s;
}

// A box of Add files or New folder as a line that says what is wrong.
std::string boxLine(const CliHost::Box& b) {
    const std::pair<const char*, const char*> texts[] = {
        {"File open error ", "cannot be opened"},
        {"Too long file!", "is larger than 1800000 bytes, the most a file may have"},
        {"No place for file", "does not fit: too few free clusters"},
        {"Name exists!", "a file or folder of that name is already in the folder"},
        {"DIR full!", "the folder is full"},
        {"Partition full!", "the disk is full"},
    };
    for (const auto& [box, line] : texts)
        if (b.text == box) return line;
    if (b.text == "Invalid filename!") return "invalid folder name: " + b.title;
    return b.text + (b.title.empty() ? "" : " (" + b.title + ")");
}

int ls(Ctx& ctx) {
    const std::string& image = ctx.args.operands[0];
    auto s = openVolume(ctx, image, false);
    if (!s) return kExitFailed;
    std::vector<std::string> path = ctx.args.operands.size() > 1 ? splitPath(ctx.args.operands[1]) : std::vector<std::string>{};
    // A path that ends in a file lists that file alone.
    std::optional<std::string> onlyName;
    if (!path.empty()) {
        std::vector<std::string> parent(path.begin(), path.end() - 1);
        if (const auto missing = s->enter(parent)) return ctx.fail(image + ": " + *missing + ": no such folder");
        const int line = s->lineOf(path.back());
        if (line < 0) return ctx.fail(image + ": " + joinNames(path) + ": not on the disk");
        if (entryIsDir(s->entryOf(line))) {
            if (const auto missing = s->enter({path.back()})) return ctx.fail(image + ": " + joinNames(path) + ": cannot be read");
        } else {
            onlyName = path.back();
        }
    }
    const std::vector<std::string>& lines = s->win.lists[stid::List];
    std::vector<int> shown;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i)
        if (!onlyName || i == s->lineOf(*onlyName)) shown.push_back(i);
    if (!ctx.args.has("--json")) {
        for (int i : shown) ctx.io.out << lines[static_cast<std::size_t>(i)] << "\n";
        return kExitOk;
    }
    Fat12Volume& vol = *s->dlg->volume();
    const VolumeLayout& l = vol.layout();
    const std::uint64_t clusterBytes = std::uint64_t{l.sectorsPerCluster} * kSectorBytes;
    JsonWriter j(ctx.io.out);
    j.beginObject().field("image", image).field("path", pathText(vol.current()));
    j.beginArray("entries");
    for (int i : shown) {
        const std::vector<std::uint8_t> e = s->entryOf(i);
        const unsigned date = le16(e, 24), time = le16(e, 22);
        j.beginObject().field("name", displayName(e));
        j.field("type", entryIsDir(e) ? "dir" : entryIsLabel(e) ? "label" : "file");
        j.field("size", static_cast<std::int64_t>(entrySize(e)));
        j.field("date", std::to_string(1980 + (date >> 9)) + "-" + two((date >> 5) & 15) + "-" + two(date & 31));
        j.field("time", two(time >> 11) + ":" + two((time >> 5) & 63) + ":" + two((time & 31) * 2));
        j.field("cluster", entryStartCluster(e)).field("line", lines[static_cast<std::size_t>(i)]).endObject();
    }
    const std::uint64_t freeClusters = vol.countFreeClusters();
    j.endArray()
        .field("freeBytes", static_cast<std::int64_t>(freeClusters * clusterBytes))
        .field("usedBytes", static_cast<std::int64_t>((l.clusterCount - freeClusters) * clusterBytes))
        .endObject();
    return kExitOk;
}

int get(Ctx& ctx) {
    const std::string& image = ctx.args.operands[0];
    const std::optional<std::string> dirText = ctx.args.value("-d");
    if (!dirText) return ctx.usage("missing -d DIR");
    const std::unique_ptr<GetOutput> out = GetOutput::open(ctx, *dirText);
    if (!out) return kExitFailed;
    auto first = openVolume(ctx, image, false);
    if (!first) return kExitFailed;

    int failures = 0;
    // The browser extracts into its extractDir, which ends in a separator.
    const std::string extractDir = out->scratch() + static_cast<char>(fs::path::preferred_separator);
    auto extract = [&](BrowserSession& s, const std::vector<int>& lines) {
        s.st.extractDir = extractDir;
        s.select(lines);
        s.dlg->extract();
        for (const std::string& name : s.win.failedNames) {
            ctx.warn(image + ": " + name + ": not extracted");
            ++failures;
        }
        for (const CliHost::Box& b : s.host.boxes) ctx.warn(image + ": " + b.title + ": " + b.text + " (its time is not set)");
    };
    std::vector<std::string> wanted(ctx.args.operands.begin() + 1, ctx.args.operands.end());
    if (wanted.empty()) {
        std::vector<int> all(first->win.lists[stid::List].size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
        extract(*first, all);
    }
    for (const std::string& w : wanted) {
        auto s = first ? std::move(first) : openVolume(ctx, image, false);
        if (!s) return kExitFailed;
        const std::vector<std::string> names = splitPath(w);
        const int line = names.empty() ? -1 : (s->enter({names.begin(), names.end() - 1}) ? -1 : s->lineOf(names.back()));
        if (line < 0) {
            ctx.warn(image + ": " + w + ": not on the disk");
            ++failures;
            continue;
        }
        extract(*s, {line});
    }

    return out->moveIntoPlace(ctx, ctx.args.has("--force"), failures);
}

int put(Ctx& ctx) {
    const std::string& image = ctx.args.operands[0];
    auto s = openVolume(ctx, image, true);
    if (!s) return kExitFailed;
    if (const auto to = ctx.args.value("--to"))
        if (const auto missing = s->enter(splitPath(*to))) return ctx.fail(image + ": " + *missing + ": no such folder");
    int failures = 0, added = 0;
    for (auto f = ctx.args.operands.begin() + 1; f != ctx.args.operands.end(); ++f) {
        if (const std::optional<std::string> problem = pcFileProblem(*f, "put")) {
            ctx.warn(*f + ": " + *problem);
            ++failures;
            continue;
        }
        s->host.answerOpenFiles(*f);
        s->host.boxes.clear();
        s->win.failedNames.clear();
        s->dlg->command(stid::AddFiles, 0);
        if (!s->host.boxes.empty()) {
            ctx.warn(*f + ": " + boxLine(s->host.boxes.front()));
            ++failures;
        } else if (!s->win.failedNames.empty()) {
            ctx.warn(*f + ": could not be written to " + image);
            ++failures;
        } else {
            ++added;
        }
    }
    if (failures) return added ? kExitPartial : kExitFailed;
    return kExitOk;
}

int makeFolder(Ctx& ctx) {
    const std::string& image = ctx.args.operands[0];
    const std::vector<std::string> names = splitPath(ctx.args.operands[1]);
    if (names.empty()) return ctx.usage("no folder name in \"" + ctx.args.operands[1] + "\"");
    auto s = openVolume(ctx, image, true);
    if (!s) return kExitFailed;
    if (const auto missing = s->enter({names.begin(), names.end() - 1}))
        return ctx.fail(image + ": " + *missing + ": no such folder");
    // The window's field takes capitals only.
    std::string name = names.back();
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    s->win.texts[stid::FolderName] = name;
    s->dlg->command(stid::NewFolder, 0);
    const std::string what = image + ": " + joinNames(names) + ": ";
    if (!s->host.boxes.empty()) return ctx.fail(what + boxLine(s->host.boxes.front()));
    if (!s->win.failedNames.empty()) return ctx.fail(what + "could not be written");
    return kExitOk;
}

const OptionDecl kJson{"--json", "", "the result as JSON on stdout"};

}  // namespace

std::vector<VerbDecl> fatVerbs() {
    return {
        {"ls", "IMAGE [PATH]", "the files and folders of a FAT12 image's folder (the root without PATH)",
         "One line an entry as the browser shows it: name, extension, then DIR, VOL or the size.\n", {kJson}, 1, 2, ls},
        {"get", "IMAGE [PATH...] -d DIR", "files and folders (with all they hold) from a FAT12 image into DIR",
         "Everything in the root without PATH. Files keep the disk's date and time (taken as UTC).\n"
         "Nothing in DIR is replaced without --force.\n",
         {{"-d", "DIR", "the folder to write into (it must exist)"}, {"--force", "", "replace files in DIR"}}, 1, -1, get},
        {"put", "IMAGE FILE...", "PC files into a FAT12 image (raw images only)",
         "Names become 8.3 capitals as the browser makes them; an existing name on the disk is never replaced.\n"
         "Each file gets its last-write time.\n",
         {{"--to", "PATH", "the folder on the disk (default: the root)"}}, 2, -1, put},
        {"mkdir", "IMAGE PATH", "a new folder in a FAT12 image (raw images only)", "", {}, 2, 2, makeFolder},
    };
}

}  // namespace df::cli
