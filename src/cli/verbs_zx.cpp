// The verbs over Vand images (ZX Spectrum): zx ls, zx get, zx put, zx rm.
// ls, put and rm run the ZX transfer window's own code (its catalogue
// list, PC > Vand and Erase sel.) through the CLI ports; get makes the
// files Save sel. makes from the same pure functions (TAP blocks, Z80
// header, PC names) and writes them into -d DIR instead of the current
// folder.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli/browser_ports.h"
#include "cli/common.h"
#include "cli/json.h"
#include "cli/verb.h"
#include "util/file.h"
#include "util/text.h"
#include "zx/zx_export.h"
#include "zx/zx_window.h"

namespace df::cli {

namespace {

namespace fs = std::filesystem;

// The window's dialog with a caret the verb sets, so that a click on a
// catalogue line selects the line the verb means.
class ZxCliWindow : public CliWindow {
public:
    int caret = 0;
    int listCaret(int) override { return caret; }
};

// The ZX transfer window open on a Vand image, on side A.
struct ZxSession : ImageSession<ZxCliWindow> {
    using ImageSession::ImageSession;
    std::unique_ptr<ZxTransferDialog> dlg;
};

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

// The window open on the image's side; nothing with the failure told.
std::unique_ptr<ZxSession> openVand(const Ctx& ctx, bool forWrite, int& code) {
    code = kExitFailed;
    const int side = sideOption(ctx, code);
    if (side < 0) return nullptr;
    const std::string& path = ctx.args.operands[0];
    const std::optional<ImageArg> img = openImageArg(ctx, path);
    if (!img) return nullptr;
    if (img->id.system != Vand) {
        ctx.fail(path + ": not a ZX Vand disk (identified as " + systemName(img->id.system) + ")");
        return nullptr;
    }
    auto s = std::make_unique<ZxSession>(*img);
    if (forWrite && !currentDiskTakesWrites(s->app)) {
        ctx.fail(path + ": " + zxtext::MsaReadOnly + " (convert it to a raw image first)");
        return nullptr;
    }
    s->dlg = std::make_unique<ZxTransferDialog>(s->app, s->win);
    s->dlg->init();
    if (side == 1) s->dlg->command(zxid::SideB, 0);
    if (!s->st.zx.catalogue.valid()) {
        ctx.fail(path + ": side " + sideName(side) + ": " + zxtext::ReadError + " (its catalogue cannot be read)");
        return nullptr;
    }
    s->win.texts[zxid::Trinfo].clear();
    return s;
}

// A name as the catalogue holds it, without the blanks that pad it.
std::string shownName(const VandName& n) {
    std::string s = nameText(n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The slot of the entry named `name` (padding blanks aside), or -1.
int slotOf(ZxSession& s, const std::string& name) {
    const std::vector<VandEntry> entries = s.st.zx.catalogue.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (shownName(entries[i].name) == name || nameText(entries[i].name) == name) return static_cast<int>(i);
    return -1;
}

std::string boxText(const CliHost::Box& b) { return b.text + (b.title.empty() ? "" : " (" + b.title + ")"); }

int zxLs(Ctx& ctx) {
    int code = kExitFailed;
    auto s = openVand(ctx, false, code);
    if (!s) return code;
    const std::vector<std::string>& lines = s->win.lists[zxid::Catalogue];
    if (!ctx.args.has("--json")) {
        for (const std::string& l : lines) ctx.io.out << l << "\n";
        ctx.io.out << s->win.texts[zxid::UFinfo] << "\n";
        return kExitOk;
    }
    const std::vector<VandEntry> entries = s->st.zx.catalogue.entries();
    const VandUsage u = s->st.zx.catalogue.usage();
    JsonWriter j(ctx.io.out);
    j.beginObject().field("image", ctx.args.operands[0]).field("side", sideName(s->st.zx.side));
    j.beginArray("entries");
    for (std::size_t i = 0; i < entries.size() && i < lines.size(); ++i) {
        const VandEntry& e = entries[i];
        j.beginObject().field("name", shownName(e.name)).field("type", e.type == 0 ? "B" : "C");
        j.field("length", unsigned{e.length}).field("param1", unsigned{e.param1}).field("param2", unsigned{e.param2});
        j.field("firstSector", unsigned{e.firstSector}).field("sectors", unsigned{e.sectorCount});
        j.field("snapshot", e.isSnapshot()).field("line", lines[i]).endObject();
    }
    j.endArray().field("usedKb", u.usedKb).field("freeKb", u.freeKb).endObject();
    return kExitOk;
}

// Two PC names of one file, as Windows compares them (case aside).
std::string nameKey(std::string n) {
    for (char& c : n)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return n;
}

int zxGet(Ctx& ctx) {
    const std::optional<std::string> dirText = ctx.args.value("-d");
    if (!dirText) return ctx.usage("missing -d DIR");
    std::error_code ec;
    if (!fs::exists(fs::path(*dirText), ec)) return ctx.fail(*dirText + ": no such folder");
    if (!fs::is_directory(fs::path(*dirText), ec)) return ctx.fail(*dirText + ": is not a folder");
    int code = kExitFailed;
    auto s = openVand(ctx, false, code);
    if (!s) return code;
    const std::string& image = ctx.args.operands[0];
    const int side = s->st.zx.side;
    DiskAccess* d = currentDisk(s->app);
    const bool bin = ctx.args.has("--bin");

    // The files Save sel. makes of the entries in the order named: each
    // snapshot a .z80, each entry a .bin with --bin, all other entries one
    // after another in a single .tap named after the first of them.
    std::vector<ZxPcFile> outs;
    int tap = -1, failures = 0;
    for (auto n = ctx.args.operands.begin() + 1; n != ctx.args.operands.end(); ++n) {
        const int slot = slotOf(*s, *n);
        if (slot < 0) {
            ctx.warn(image + ": " + *n + ": not on side " + sideName(side));
            ++failures;
            continue;
        }
        const VandEntry e = s->st.zx.catalogue.entry(slot);
        const auto sectors = readVandEntry(d, side, e, !bin && e.isSnapshot());
        if (!sectors) {
            ctx.warn(image + ": " + *n + ": " + zxtext::ReadError + " (its sectors cannot be read or do not hold it)");
            ++failures;
            continue;
        }
        auto file = zxPcFile(e, *sectors, bin);
        if (!file) {
            ctx.warn(image + ": " + *n + ": " + zxtext::ReadError + " (its processor state lies outside the memory)");
            ++failures;
            continue;
        }
        if (!file->tap) {
            outs.push_back(std::move(*file));
            continue;
        }
        if (tap < 0) {
            tap = static_cast<int>(outs.size());
            outs.push_back({file->name, {}, true});
        }
        auto& t = outs[static_cast<std::size_t>(tap)].bytes;
        t.insert(t.end(), file->bytes.begin(), file->bytes.end());
    }

    // A later file of the same name is not written over an earlier one (the
    // window would ask and be told no); nothing in DIR is replaced without
    // --force, and then nothing at all is written.
    std::vector<std::string> keys;
    std::vector<ZxPcFile> kept;
    for (ZxPcFile& o : outs) {
        if (std::find(keys.begin(), keys.end(), nameKey(o.name)) != keys.end()) {
            ctx.warn(image + ": " + o.name + ": an earlier file of this get has that name; not written");
            ++failures;
            continue;
        }
        keys.push_back(nameKey(o.name));
        kept.push_back(std::move(o));
    }
    bool blocked = false;
    for (const ZxPcFile& o : kept) {
        const std::string target = joinPath(*dirText, o.name);
        const fs::file_status st = fs::symlink_status(fs::path(target), ec);
        if (!fs::exists(st)) continue;
        if (!fs::is_regular_file(st)) {
            ctx.warn(target + ": is in the way (not a file)");
            blocked = true;
        } else if (!ctx.args.has("--force")) {
            ctx.warn(target + ": exists (use --force to replace it)");
            blocked = true;
        }
    }
    if (blocked) return kExitFailed;
    int written = 0;
    for (const ZxPcFile& o : kept) {
        const std::string target = joinPath(*dirText, o.name);
        File f;
        if (!f.open(target, File::Write) || !f.write(o.bytes) || !f.flush()) {
            ctx.warn(target + ": cannot be written");
            ++failures;
            continue;
        }
        ++written;
    }
    if (failures) return written ? kExitPartial : kExitFailed;
    return kExitOk;
}

int zxPut(Ctx& ctx) {
    int code = kExitFailed;
    auto s = openVand(ctx, true, code);
    if (!s) return code;
    const std::string& image = ctx.args.operands[0];
    int failures = 0, added = 0;
    for (auto f = ctx.args.operands.begin() + 1; f != ctx.args.operands.end(); ++f) {
        std::optional<std::string> problem = pcFileProblem(*f, "zx put");
        if (!problem && zxKindOf(baseName(*f)) == ZxKind::Skip)
            problem = "not a ZX file by its name (.scr, .sna, .z80, .tap, or code: .bin, .cod, ...)";
        if (problem) {
            ctx.warn(*f + ": " + *problem);
            ++failures;
            continue;
        }
        s->host.answerOpenFiles(*f);
        s->host.boxes.clear();
        s->win.texts[zxid::Trinfo].clear();
        // PC > Vand lists in 302 the names it stores, from an empty list.
        s->dlg->command(zxid::PcToVand, 0);
        const std::string& trinfo = s->win.texts[zxid::Trinfo];
        const bool stored = !s->win.lists[zxid::Selected].empty();
        for (const CliHost::Box& b : s->host.boxes) ctx.warn(*f + ": " + boxText(b));
        if (s->host.boxes.empty() && !stored && trinfo != zxtext::WriteError && trinfo != zxtext::WriteProtected)
            ctx.warn(*f + ": nothing stored");
        if (trinfo == zxtext::WriteError || trinfo == zxtext::WriteProtected) {
            ctx.warn(*f + ": " + trinfo + " (" + image + " cannot be written)");
            return kExitFailed;
        }
        if (!s->host.boxes.empty() || !stored) {
            ++failures;
            if (stored) ++added;  // a tape stored in part
        } else {
            ++added;
        }
    }
    if (failures) return added ? kExitPartial : kExitFailed;
    return kExitOk;
}

int zxRm(Ctx& ctx) {
    int code = kExitFailed;
    auto s = openVand(ctx, true, code);
    if (!s) return code;
    const std::string& image = ctx.args.operands[0];
    const std::string& name = ctx.args.operands[1];
    const int slot = slotOf(*s, name);
    if (slot < 0) return ctx.fail(image + ": " + name + ": not on side " + sideName(s->st.zx.side));
    s->win.caret = slot;
    s->dlg->command(zxid::Catalogue, lbn::SelChange);
    s->dlg->command(zxid::EraseSel, 0);
    if (!s->host.boxes.empty()) return ctx.fail(image + ": " + name + ": " + s->host.boxes.front().text);
    const std::string& trinfo = s->win.texts[zxid::Trinfo];
    if (trinfo != "1 files erased.") return ctx.fail(image + ": " + name + ": " + trinfo);
    return kExitOk;
}

const OptionDecl kSide{"--side", "A|B", "the side of the disk (default: A)"};

}  // namespace

std::vector<VerbDecl> zxVerbs() {
    return {
        {"zx ls", "IMAGE", "the catalogue of one side of a ZX Vand image",
         "One line a file as the ZX window shows it: name, B (program) or C, param1, length;\n"
         "then the side's usage line.\n",
         {kSide, {"--json", "", "the result as JSON on stdout"}}, 1, 1, zxLs},
        {"zx get", "IMAGE NAME... -d DIR", "files from a ZX Vand image into DIR as the window's Save sel. writes them",
         "Snapshots become .z80 files, all other files one .tap named after the first of them;\n"
         "with --bin each file its raw bytes as NAME.bin. Nothing in DIR is replaced without --force.\n",
         {kSide,
          {"--bin", "", "each file as its raw bytes (.bin)"},
          {"-d", "DIR", "the folder to write into (it must exist)"},
          {"--force", "", "replace files in DIR"}},
         2, -1, zxGet},
        {"zx put", "IMAGE FILE...", "SCR, SNA, Z80, TAP and code files into a ZX Vand image (raw images only)",
         "The kind is told by the name's last letter, as PC > Vand takes it: .scr, .sna, .z80, .tap;\n"
         ".bin, .cod and the like are code. Tape blocks of a name already there are renamed once.\n",
         {kSide}, 2, -1, zxPut},
        {"zx rm", "IMAGE NAME", "erases a file from a ZX Vand image: the last one of its side only (raw images only)",
         "", {kSide}, 2, 2, zxRm},
    };
}

}  // namespace df::cli
