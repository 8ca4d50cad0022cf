#include "commands/transfer/zx_put.h"

#include <algorithm>

#include "util/file.h"

namespace df {

namespace {

// Every entry of a tape takes at most a 19-byte header and a 49,154-byte
// block with their length words; 145 of them fill any side's catalogue.
constexpr std::uint64_t kTapReadLimit = 8u << 20;

const ZxPutReason& reasonOf(ZxPutCode code) {
    return reasonRow(kZxPutReasons, code);
}

ZxPutCode codeOf(const ZxRefusal& refusal) {
    const auto* r = std::find_if(std::begin(kZxPutReasons), std::end(kZxPutReasons),
                                 [&](const ZxPutReason& k) { return k.box == refusal; });
    return r == std::end(kZxPutReasons) ? ZxPutCode::LoadError : r->code;
}

FileResult result(const std::string& path, ZxPutCode code, std::uint64_t bytes = 0) {
    if (code == ZxPutCode::Done) return {path, FileStatus::Done, "", bytes, 0};
    FileResult r{path, code == ZxPutCode::NotZx ? FileStatus::Skipped : FileStatus::Failed, "", 0, static_cast<int>(code)};
    const ZxPutReason& why = reasonOf(code);
    if (why.reason) {
        r.reason = why.reason;
    } else {
        const ZxRefusal box = zxPutBox(r);
        r.reason = box.text + " (" + box.caption + ")" + (box.detail.empty() ? "" : ": " + box.detail);
    }
    return r;
}

ZxPutCode storeCode(StoreResult r) {
    switch (r) {
    case StoreResult::Stored: return ZxPutCode::Done;
    case StoreResult::NoPlace: return ZxPutCode::NoPlace;
    case StoreResult::NoSlot: return ZxPutCode::NoSlot;
    case StoreResult::Duplicate: return ZxPutCode::Duplicate;
    case StoreResult::WriteFailed: return ZxPutCode::WriteFailed;
    }
    return ZxPutCode::WriteFailed;
}

// A PC file read for storing: its kind and bytes, or why not.
struct Loaded {
    ZxKind kind = ZxKind::Skip;
    std::vector<std::uint8_t> bytes;
    ZxPutCode refused = ZxPutCode::Done;
};

// Opened first (a file that cannot be opened is a load error whatever its
// name), then told by its name, its size checked, and read. A tape is
// walked until a refusal, a full catalogue or a full side stops it, which
// comes long before its first 8 MB are used up.
Loaded load(const std::string& path, const std::string& name) {
    Loaded l;
    File f;
    if (!f.open(path, File::Read)) return {ZxKind::Skip, {}, ZxPutCode::LoadError};
    const std::int64_t size = f.size();
    l.kind = zxKindOf(name);
    if (l.kind == ZxKind::Skip) return {l.kind, {}, ZxPutCode::NotZx};
    if (size < 0) return {l.kind, {}, ZxPutCode::LoadError};
    if (auto r = sizeRefusal(l.kind, static_cast<std::uint64_t>(size))) return {l.kind, {}, codeOf(*r)};
    const std::uint64_t whole = static_cast<std::uint64_t>(size);
    l.bytes.resize(static_cast<std::size_t>(l.kind == ZxKind::Tap ? std::min(whole, kTapReadLimit) : whole));
    if (f.read(l.bytes.data(), l.bytes.size()) != l.bytes.size()) return {l.kind, {}, ZxPutCode::LoadError};
    return l;
}

ZxImport importOne(ZxKind kind, const std::string& name, std::span<const std::uint8_t> bytes) {
    switch (kind) {
    case ZxKind::Scr: return importScr(name, bytes);
    case ZxKind::Code: return importCode(name, bytes);
    case ZxKind::Sna: return importSna(name, bytes);
    default: return importZ80(name, bytes);
    }
}

// One PC > Vand: the files in turn, each to its entries.
class PutRun {
public:
    PutRun(VandFileSystem& side, TapNaming& naming, const TransferCallbacks& callbacks,
           std::optional<std::uint16_t> codeStart)
        : side_(side), naming_(naming), cb_(callbacks), codeStart_(codeStart) {}

    // Stores the file at `path`; false when the command ends there.
    bool put(const std::string& path) {
        const std::string name = baseName(path);
        cb_.report(name);
        Loaded l = load(path, name);
        if (l.refused != ZxPutCode::Done)
            add(result(path, l.refused));
        else if (l.kind == ZxKind::Tap)
            putTape(path, name, l.bytes);
        else
            putFile(path, importOne(l.kind, name, l.bytes), l.kind == ZxKind::Code);
        cb_.stepDone();
        return !ended_;
    }
    std::vector<FileResult> finish() { return std::move(results_); }

private:
    void add(FileResult r) {
        ended_ = ended_ || r.code == static_cast<int>(ZxPutCode::WriteFailed);
        cb_.add(results_, std::move(r));
    }

    void putFile(const std::string& path, ZxImport imp, bool code) {
        if (!imp.item) {
            add(result(path, codeOf(imp.refusal)));
            return;
        }
        if (code && codeStart_) imp.item->entry.param1 = *codeStart_;
        store(*imp.item, false);
    }

    // Block by block until the tape ends or a block is not stored.
    void putTape(const std::string& path, const std::string& name, std::span<const std::uint8_t> bytes) {
        TapWalk walk(name, bytes);
        bool any = false;
        while (auto step = walk.next(naming_)) {
            any = true;
            if (!step->item) {
                add(result(path, codeOf(step->refusal)));
                return;
            }
            if (!store(*step->item, true)) return;
        }
        if (!any) add(result(path, ZxPutCode::NothingStored));
    }

    // True when stored. A tape block whose name is taken is renamed once.
    bool store(ZxItem& item, bool renameOnce) {
        for (bool renamed = false;;) {
            const ZxPutCode code = storeCode(side_.store(item.entry, item.data));
            if (code == ZxPutCode::Duplicate && renameOnce && !renamed) {
                renameEntry(item.entry, naming_);
                renamed = true;
                continue;
            }
            add(result(shownName(item.entry.name), code, item.entry.length));
            return code == ZxPutCode::Done;
        }
    }

    VandFileSystem& side_;
    TapNaming& naming_;
    const TransferCallbacks& cb_;
    std::optional<std::uint16_t> codeStart_;
    std::vector<FileResult> results_;
    bool ended_ = false;
};

}  // namespace

std::vector<FileResult> putZxFiles(VandFileSystem& side, const std::vector<std::string>& pcPaths, TapNaming& naming,
                                   const TransferCallbacks& callbacks, std::optional<std::uint16_t> codeStart) {
    PutRun run(side, naming, callbacks, codeStart);
    for (const std::string& path : pcPaths)
        if (callbacks.aborted() || !run.put(path)) break;
    return run.finish();
}

ZxRefusal zxPutBox(const FileResult& result) {
    ZxRefusal box = reasonOf(static_cast<ZxPutCode>(result.code)).box;
    if (!box.text.empty() && box.caption.empty()) box.caption = nameText(nameOf(result.path));
    return box;
}

}  // namespace df
