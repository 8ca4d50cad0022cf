#include "commands/transfer/fat_remove.h"

#include <algorithm>
#include <set>

#include "filesystems/fat12/fat12_dir.h"
#include "filesystems/fat12/fat12_long_names.h"

namespace df {

const FatChangeReason& fatChangeReason(int code) { return reasonRow(kFatChangeReasons, code); }

namespace {

FileResult changeResult(const std::string& path, int code, std::uint64_t bytes = 0) {
    const FileStatus status = code == kChangeDone ? FileStatus::Done : FileStatus::Failed;
    return {path, status, fatChangeReason(code).reason, bytes, code};
}

// The first clusters of the chains of the folder that starts at `start` and
// of everything in it, its files' bytes added to `bytes`. False when a
// folder cannot be read or one is met twice (a loop).
bool folderChains(Fat12Volume& vol, unsigned start, std::vector<unsigned>& chains, std::uint64_t& bytes,
                  std::set<unsigned>& seen) {
    if (!seen.insert(start).second || !vol.loadSubdir(start)) return false;
    chains.push_back(start);
    std::vector<DirEntry> inside;
    for (std::size_t off : directorySlots(vol)) inside.push_back(entryAt(vol, off));
    for (const DirEntry& e : inside) {
        if (entryIsDir(e)) {
            if (!folderChains(vol, entryStartCluster(e), chains, bytes, seen)) return false;
            continue;
        }
        chains.push_back(entryStartCluster(e));
        if (!entryIsLabel(e)) bytes += entrySize(e);
    }
    return true;
}

// The chains a removal frees, or the code that stops it; the volume is
// left in `folder`.
int chainsToFree(Fat12Volume& vol, const std::vector<std::string>& folder, const DirEntry& e, bool folders,
                 std::vector<unsigned>& chains, std::uint64_t& bytes) {
    if (!entryIsDir(e)) {
        chains = {entryStartCluster(e)};
        bytes = entrySize(e);
        return kChangeDone;
    }
    if (!folders) return kChangeIsFolder;
    std::set<unsigned> seen;
    const bool read = folderChains(vol, entryStartCluster(e), chains, bytes, seen);
    if (enterFromRoot(vol, folder) || !read) return kChangeUnreadable;
    return kChangeDone;
}

// Where a moved entry comes from.
struct Source {
    std::vector<std::string> folder;
    unsigned folderCluster = 0;
    std::size_t slot = 0;
    DirEntry entry{};
    std::optional<std::string> longName;
};

// The entry `from` names; the volume left in its folder.
int findSource(Fat12Volume& vol, const std::vector<std::string>& from, Source& s) {
    if (from.empty()) return kChangeNotFound;
    s.folder = {from.begin(), from.end() - 1};
    if (enterFromRoot(vol, s.folder)) return kChangeNotFound;
    const std::optional<std::size_t> off = findShown(vol, from.back());
    if (!off) return kChangeNotFound;
    s.folderCluster = vol.current().startCluster;
    s.slot = *off;
    s.entry = entryAt(vol, *off);
    s.longName = longNameAt(vol.dir(), *off);
    return kChangeDone;
}

// Whether a folder on the path `names` from the root starts at `cluster`.
bool pathPasses(Fat12Volume& vol, const std::vector<std::string>& names, unsigned cluster) {
    if (!vol.loadRootDir()) return false;
    for (const std::string& name : names)
        if (enterFolders(vol, {name}) || vol.current().startCluster == cluster) return true;
    return false;
}

// The folder a moved entry goes into (the volume left there): `to` when it
// names one, else its parent; `kept` tells that `to` named the folder.
int enterTarget(Fat12Volume& vol, const std::vector<std::string>& to, const Source& s, bool& kept) {
    kept = !enterFromRoot(vol, to);
    const std::vector<std::string> folder = kept ? to : std::vector<std::string>{to.begin(), to.end() - 1};
    if (!kept && (to.empty() || enterFromRoot(vol, folder))) return kChangeNoFolder;
    if (entryIsDir(s.entry) && pathPasses(vol, folder, entryStartCluster(s.entry))) return kChangeIntoItself;
    if (enterFromRoot(vol, folder)) return kChangeNoFolder;
    return kChangeDone;
}

// The moved entry's name in its new folder: the same 8.3 and long name when
// kept, else `newName` made as `naming` says.
std::optional<EntryName> targetName(const Fat12Volume& vol, const Source& s, bool kept, const std::string& newName,
                                    FatNaming naming) {
    if (!kept) return entryName(vol, newName, naming);
    EntryName name;
    std::copy_n(s.entry.begin(), name.packed.size(), name.packed.begin());
    if (name.packed[0] == 0x05) name.packed[0] = 0xE5;
    name.longName = s.longName.value_or("");
    name.pcName = s.longName.value_or(displayName(name.packed));
    return name;
}

// A file of the new name in the target folder erased when it may be
// replaced (its first cluster to `replaced`); the code that refuses it
// otherwise. The entry itself under its own name is no clash.
int clearTarget(Fat12Volume& vol, const Source& s, const EntryName& name, bool mayReplace, unsigned& replaced) {
    std::optional<std::size_t> there = findShown(vol, name.pcName);
    if (!there) there = vol.findEntryByName(storedName(name.packed));
    if (!there) return kChangeDone;
    if (vol.current().startCluster == s.folderCluster && *there == s.slot) return kChangeExists;
    const DirEntry e = entryAt(vol, *there);
    if (!mayReplace || entryIsDir(e) || entryIsDir(s.entry)) return kChangeExists;
    if (!eraseEntry(vol, *there)) return kChangeNotWritten;
    replaced = entryStartCluster(e);
    return kChangeDone;
}

// The first free run of slots for the entry's name in the current folder,
// the first free of either kind as other FAT tools take it (a subfolder
// grown by a cluster when it has none).
int placeMoved(Fat12Volume& vol, const EntryName& name, std::size_t& place) {
    const std::size_t slots = name.longName.empty() ? 1 : longNameSlots(name.longName, name.packed).size() + 1;
    std::optional<std::size_t> run = freeSlotRun(vol, slots);
    if (!run && vol.current().startCluster != 0) {
        if (vol.countFreeClusters() == 0) return kChangeDiskFull;
        if (!vol.growSubdir()) return kChangeNotWritten;
        run = freeSlotRun(vol, slots);
    }
    if (!run) return kChangeFolderFull;
    place = *run;
    return kChangeDone;
}

// The entry under its new name in the volume's current folder; a rename
// within one folder first frees the old slots, which the new name may take.
int writeMoved(Fat12Volume& vol, const Source& s, const EntryName& name, bool kept) {
    if (vol.current().startCluster == s.folderCluster && !eraseEntry(vol, s.slot)) return kChangeNotWritten;
    std::size_t place = 0;
    if (const int code = placeMoved(vol, name, place)) return code;
    DirEntry entry = s.entry;
    const PackedName stored = storedName(name.packed);
    std::copy(stored.begin(), stored.end(), entry.begin());
    if (!kept) entry[12] = 0;
    return writeNamedEntry(vol, place, name, entry) ? kChangeDone : kChangeNotWritten;
}

// The old entry gone from another source folder; a folder's ".." names its
// new parent `target`.
int leaveSource(Fat12Volume& vol, const Source& s, unsigned target) {
    if (target == s.folderCluster) return kChangeDone;
    if (enterFromRoot(vol, s.folder) || !eraseEntry(vol, s.slot)) return kChangeNotWritten;
    if (entryIsDir(s.entry) && !setParentFolder(vol, entryStartCluster(s.entry), target)) return kChangeNotWritten;
    return kChangeDone;
}

// The move's steps; the code of the first that stops it.
int move(Fat12Volume& vol, const std::vector<std::string>& from, const std::vector<std::string>& to,
         const MoveOptions& o) {
    Source s;
    bool kept = false;
    if (const int code = findSource(vol, from, s)) return code;
    if (const int code = enterTarget(vol, to, s, kept)) return code;
    const std::optional<EntryName> name = targetName(vol, s, kept, kept ? "" : to.back(), o.naming);
    if (!name) return kChangeNameInvalid;
    unsigned replaced = 0;
    if (const int code = clearTarget(vol, s, *name, o.replaceFiles, replaced)) return code;
    if (const int code = writeMoved(vol, s, *name, kept)) return code;
    if (const int code = leaveSource(vol, s, vol.current().startCluster)) return code;
    freeChain(vol, replaced);
    return !vol.fatsChanged() || vol.writeFats() ? kChangeDone : kChangeNotWritten;
}

}  // namespace

FileResult removeEntry(Fat12Volume& vol, const std::vector<std::string>& folder, std::size_t slot, bool folders,
                       const std::string& path, const TransferCallbacks& cb) {
    cb.report(path);
    const DirEntry e = entryAt(vol, slot);
    std::vector<unsigned> chains;
    std::uint64_t bytes = 0;
    if (const int code = chainsToFree(vol, folder, e, folders, chains, bytes)) return changeResult(path, code);
    if (!eraseEntry(vol, slot)) return changeResult(path, kChangeNotWritten);
    for (unsigned c : chains) freeChain(vol, c);
    // The entry is gone: FATs that fail to be written leave lost clusters only.
    vol.writeFats();
    cb.stepDone();
    return changeResult(path, kChangeDone, bytes);
}

FileResult moveEntry(Fat12Volume& vol, const std::vector<std::string>& from, const std::vector<std::string>& to,
                     const MoveOptions& options, const TransferCallbacks& cb) {
    std::string path;
    for (const std::string& n : from) path += (path.empty() ? "" : "/") + n;
    cb.report(path);
    return changeResult(path, move(vol, from, to, options));
}

FileResult readEntry(Fat12Volume& vol, std::size_t slot, const std::string& path,
                     const std::function<bool(const std::uint8_t* bytes, std::size_t n)>& sink) {
    const DirEntry e = entryAt(vol, slot);
    if (entryIsDir(e)) return changeResult(path, kChangeNotAFile);
    const std::uint32_t size = entrySize(e);
    // A size larger than the data area is a damaged entry, not zeros to pad.
    if (size > vol.dataAreaBytes()) return changeResult(path, kChangeUnreadable);
    if (size > 0 && !vol.streamChainData(entryStartCluster(e), size, sink)) return changeResult(path, kChangeUnreadable);
    return changeResult(path, kChangeDone, size);
}

}  // namespace df
