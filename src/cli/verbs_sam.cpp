// The verbs over SAM Coupe images: sam ls and sam get. They run the SAM
// file extractor's own code (its list and Extract) through the CLI ports;
// Extract writes into a new folder inside DIR, from which the files move
// into DIR only where nothing would be replaced without --force.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli/browser_ports.h"
#include "cli/common.h"
#include "cli/json.h"
#include "cli/verb.h"
#include "sam/sam_extractor.h"

namespace df::cli {

namespace {

namespace fs = std::filesystem;

// The extractor's dialog: each "Error!" it shows is recorded with the name
// it was working on.
class SamCliWindow : public CliWindow {
public:
    std::vector<std::string> failed;
    void setText(int id, const std::string& t) override {
        CliWindow::setText(id, t);
        if (id == samid::Status && t == "Error!") failed.push_back(texts[samid::Name]);
    }
};

// The extractor open on a SAM image.
struct SamSession : ImageSession<SamCliWindow> {
    using ImageSession::ImageSession;
    std::unique_ptr<SamExtractorDialog> dlg;
};

std::unique_ptr<SamSession> openSam(const Ctx& ctx, const std::string& path) {
    const std::optional<ImageArg> img = openImageArg(ctx, path);
    if (!img) return nullptr;
    if (img->id.system != SamCoupe) {
        ctx.fail(path + ": not a SAM Coupe disk (identified as " + systemName(img->id.system) + ")");
        return nullptr;
    }
    auto s = std::make_unique<SamSession>(*img);
    s->dlg = std::make_unique<SamExtractorDialog>(s->app, s->win);
    s->dlg->init();
    if (!s->host.boxes.empty()) {
        ctx.fail(path + ": " + s->host.boxes.front().text);
        return nullptr;
    }
    return s;
}

// The directory the extractor lists, read again for the figures of --json
// and the names of get.
SamDirectory directoryOf(SamSession& s) {
    SamDirectory dir{};
    if (DiskAccess* d = currentDisk(s.app)) readSamDirectory(*d, dir);
    return dir;
}

std::span<const std::uint8_t> entryAt(const SamDirectory& dir, std::size_t offset) {
    return {dir.data() + offset, kSamEntryBytes};
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

int samLs(Ctx& ctx) {
    auto s = openSam(ctx, ctx.args.operands[0]);
    if (!s) return kExitFailed;
    const std::vector<std::string>& lines = s->win.lists[samid::List];
    if (!ctx.args.has("--json")) {
        for (const std::string& l : lines) ctx.io.out << l << "\n";
        return kExitOk;
    }
    const SamDirectory dir = directoryOf(*s);
    const std::vector<std::size_t>& offsets = s->dlg->entryOffsets();
    JsonWriter j(ctx.io.out);
    j.beginObject().field("image", ctx.args.operands[0]).beginArray("entries");
    for (std::size_t i = 0; i < offsets.size() && i < lines.size(); ++i) {
        const auto e = entryAt(dir, offsets[i]);
        j.beginObject().field("slot", static_cast<std::int64_t>(offsets[i] / kSamEntryBytes));
        j.field("name", trimmed(samName(e))).field("type", std::string(samTypeText(e[0] & 0x3F)));
        j.field("typeByte", unsigned{e[0]}).field("length", static_cast<std::int64_t>(samLength(e)));
        if (const auto exec = samExecAddress(e))
            j.field("exec", static_cast<std::int64_t>(*exec));
        else
            j.null("exec");
        j.field("start", static_cast<std::int64_t>(samStartAddress(e))).field("line", lines[i]).endObject();
    }
    j.endArray().endObject();
    return kExitOk;
}

int samGet(Ctx& ctx) {
    const std::string& image = ctx.args.operands[0];
    const std::optional<std::string> dirText = ctx.args.value("-d");
    if (!dirText) return ctx.usage("missing -d DIR");
    const std::unique_ptr<GetOutput> out = GetOutput::open(ctx, *dirText);
    if (!out) return kExitFailed;
    auto s = openSam(ctx, image);
    if (!s) return kExitFailed;

    // The lines to extract: every one, or those of the names asked for.
    int failures = 0;
    std::vector<int> lines;
    const std::vector<std::size_t>& offsets = s->dlg->entryOffsets();
    if (ctx.args.operands.size() == 1) {
        for (std::size_t i = 0; i < offsets.size(); ++i) lines.push_back(static_cast<int>(i));
    } else {
        const SamDirectory directory = directoryOf(*s);
        for (auto n = ctx.args.operands.begin() + 1; n != ctx.args.operands.end(); ++n) {
            int found = -1;
            for (std::size_t i = 0; i < offsets.size() && found < 0; ++i) {
                const std::string name = samName(entryAt(directory, offsets[i]));
                if (name == *n || trimmed(name) == *n) found = static_cast<int>(i);
            }
            if (found < 0) {
                ctx.warn(image + ": " + *n + ": not on the disk");
                ++failures;
            } else if (std::find(lines.begin(), lines.end(), found) == lines.end()) {
                lines.push_back(found);
            }
        }
    }
    if (lines.empty()) return failures ? kExitFailed : kExitOk;

    s->st.startDir = out->scratch();
    s->win.checks[samid::LogHeader] = ctx.args.has("--log");
    s->win.selections[samid::List].clear();
    for (int l : lines) s->win.listSetSelected(samid::List, l, true);
    s->dlg->command(samid::Extract, 0);
    for (const CliHost::Box& b : s->host.boxes) ctx.warn(image + ": " + b.title + ": " + b.text);
    // A name of a box is told there; the others failed in reading.
    for (const std::string& name : s->win.failed) {
        bool told = false;
        for (const CliHost::Box& b : s->host.boxes) told = told || b.title == name || b.title == name + ".log";
        if (!told) ctx.warn(image + ": " + trimmed(name) + ": not extracted whole (its sectors cannot be read or do not hold it)");
        ++failures;
    }

    return out->moveIntoPlace(ctx, ctx.args.has("--force"), failures);
}

}  // namespace

std::vector<VerbDecl> samVerbs() {
    return {
        {"sam ls", "IMAGE", "the directory of a SAM Coupe image",
         "One line a file as the extractor shows it: number, name, type, length, execution and start address.\n",
         {{"--json", "", "the result as JSON on stdout"}}, 1, 1, samLs},
        {"sam get", "IMAGE [NAME...] -d DIR", "files from a SAM Coupe image into DIR as the extractor's Extract writes them",
         "Every file without NAME. With --log each file's header goes to NAME.log beside it.\n"
         "Nothing in DIR is replaced without --force.\n",
         {{"-d", "DIR", "the folder to write into (it must exist)"},
          {"--log", "", "a header log beside each file"},
          {"--force", "", "replace files in DIR"}},
         1, -1, samGet},
    };
}

}  // namespace df::cli
