/*
 * Each operation on a path starts again from the root. goToFolder loads the root and enters the
 * path's folders, goToParent stops one level short and hands back the last name, find looks that
 * name up in the folder reached, and placeFor turns it into a disk name and a free slot. The
 * volume's file buffer is shared state: writeFile fills it before the entry writer reads it, and
 * readFile reads a chain into it and copies the bytes out. Writes end with the FAT copies put on
 * the disk, by written after a new entry or by writeFats after a removal.
 */
#include "filesystems/fat12/fat12_file_system.h"

#include <algorithm>
#include <cstring>

#include "filesystems/fat12/fat12_dir.h"
#include "util/text.h"

namespace df {

namespace {

// Splits on '/' and drops empty names, so leading, trailing and doubled slashes do not count:
// "/GAMES//PIC.PI1" gives GAMES and PIC.PI1, and "" or "/" gives no names. The appended '/'
// flushes the last name.
std::vector<std::string> namesOf(const std::string& path) {
    std::vector<std::string> names;
    std::string name;
    for (char c : path + "/") {
        if (c != '/') {
            name += c;
        } else if (!name.empty()) {
            names.push_back(name);
            name.clear();
        }
    }
    return names;
}

// The name as the disk holds it, or nothing when it cannot hold it as it is.
std::optional<PackedName> diskName(const std::string& name) {
    const std::string upper = upperAscii(name);
    const bool badChar = std::any_of(upper.begin(), upper.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::strchr(" *+,/:;<=>?[\\]|\"", c) != nullptr;
    });
    // A leading dot or a second dot is refused before packing, so ".", ".." and "A.B.C" never
    // reach packName83.
    if (upper.empty() || badChar || upper[0] == '.' || std::count(upper.begin(), upper.end(), '.') > 1)
        return std::nullopt;
    const std::optional<PackedName> packed = packName83(upper);
    // Packing cuts the extension to three characters and drops a trailing dot without failing, so
    // the text must come back unchanged through displayName: "ABC.TEXT" and "ABC." fail here.
    if (!packed || displayName(*packed) != upper) return std::nullopt;
    return packed;
}

DosDateTime dosTimeOf(const FsTime& t) {
    return systemTimeToDosDateTime(SystemTime{t.year, t.month, t.day, t.hour, t.minute, t.second, 0});
}

}  // namespace

FsStatus Fat12FileSystem::goToFolder(const std::vector<std::string>& names) {
    // Loading the root first means the folder the volume was left in by an earlier call does not
    // matter.
    if (!vol_.mounted() || !vol_.loadRootDir()) return {FsError::ReadFailed};
    const std::optional<std::size_t> failed = enterFolders(vol_, names);
    if (!failed) return {};
    // The failed name is looked up in the folder then loaded, to tell a missing name (NotFound)
    // from a file (NotAFolder) and from a folder that could not be entered (ReadFailed).
    const std::optional<std::size_t> off = findShown(vol_, names[*failed]);
    if (!off) return {FsError::NotFound};
    return {entryIsDir(entryAt(vol_, *off)) ? FsError::ReadFailed : FsError::NotAFolder};
}

FsResult<std::string> Fat12FileSystem::goToParent(const std::string& path) {
    std::vector<std::string> names = namesOf(path);
    // An empty path names the root itself, which has no parent; placeFor turns this into Exists.
    if (names.empty()) return {"", FsError::IsAFolder};  // the root
    const std::string last = names.back();
    names.pop_back();
    return {last, goToFolder(names).error};
}

FsResult<std::size_t> Fat12FileSystem::find(const std::string& path) {
    const FsResult<std::string> name = goToParent(path);
    if (!name.ok()) return {0, name.error};
    const std::optional<std::size_t> off = findShown(vol_, name.value);
    if (!off) return {0, FsError::NotFound};
    return {*off, FsError::None};
}

FsResult<std::vector<FsEntry>> Fat12FileSystem::list(const std::string& folder) {
    const FsStatus s = goToFolder(namesOf(folder));
    if (!s.ok()) return {{}, s.error};
    std::vector<FsEntry> entries;
    for (std::size_t off : shownSlots(vol_)) {
        const DirEntry e = entryAt(vol_, off);
        if (e[0] == '.' || entryIsLabel(e)) continue;
        entries.push_back({displayName(e), entryIsDir(e), entryIsDir(e) ? 0 : entrySize(e)});
    }
    return {entries, FsError::None};
}

FsResult<std::vector<std::uint8_t>> Fat12FileSystem::readFile(const std::string& path) {
    const FsResult<std::size_t> off = find(path);
    if (!off.ok()) return {{}, off.error};
    const DirEntry e = entryAt(vol_, off.value);
    if (entryIsDir(e)) return {{}, FsError::IsAFolder};
    const std::uint32_t size = entrySize(e);
    // A size larger than the data area is a damaged entry, not zeros to pad.
    if (size > vol_.dataAreaBytes()) return {{}, FsError::ReadFailed};
    // An empty file reads no chain, so its start cluster is never looked at.
    if (size > 0 && !vol_.readChainData(entryStartCluster(e), size)) return {{}, FsError::ReadFailed};
    const auto data = vol_.fileBuffer(size).first(size);
    return {{data.begin(), data.end()}, FsError::None};
}

FsResult<std::size_t> Fat12FileSystem::placeFor(const std::string& path, std::size_t clusters, PackedName& stored) {
    const FsResult<std::string> name = goToParent(path);
    // Creating the root itself is answered as a name that exists.
    if (!name.ok()) return {0, name.error == FsError::IsAFolder ? FsError::Exists : name.error};
    const std::optional<PackedName> packed = diskName(name.value);
    if (!packed) return {0, FsError::NameInvalid};
    // The stored form keeps a leading 0xE5 from reading as a deleted slot.
    stored = storedName(*packed);
    return placeForEntry(vol_, stored, clusters);
}

FsStatus Fat12FileSystem::writeFats() { return {vol_.writeFats() ? FsError::None : FsError::WriteFailed}; }

FsStatus Fat12FileSystem::written(EntryWrite w) {
    // A failed write leaves the FAT image without the new chain: the copies
    // are written again when the disk may hold it.
    if (vol_.fatsChanged()) writeFats();
    return {w == EntryWrite::Written ? FsError::None : FsError::WriteFailed};
}

FsStatus Fat12FileSystem::writeFile(const std::string& path, std::span<const std::uint8_t> data, const FsTime& time) {
    // Checked before the cast, so the size always fits 32 bits.
    if (data.size() > kMaxAddedFile) return {FsError::TooLarge};
    const auto size = static_cast<std::uint32_t>(data.size());
    PackedName stored{};
    const FsResult<std::size_t> slot = placeFor(path, clustersFor(vol_, size), stored);
    if (!slot.ok()) return {slot.error};
    // The entry writer takes the data from the volume's file buffer, so it is filled only after a
    // slot has been found.
    std::copy(data.begin(), data.end(), vol_.fileBuffer(size).begin());
    return written(writeFileEntry(vol_, slot.value, stored, size, dosTimeOf(time)));
}

FsStatus Fat12FileSystem::makeFolder(const std::string& path, const FsTime& time) {
    PackedName stored{};
    // A folder takes one cluster for its "." and ".." slots.
    const FsResult<std::size_t> slot = placeFor(path, 1, stored);
    if (!slot.ok()) return {slot.error};
    return written(writeFolderEntry(vol_, slot.value, stored, dosTimeOf(time)));
}

FsStatus Fat12FileSystem::remove(const std::string& path) {
    const FsResult<std::size_t> off = find(path);
    if (!off.ok()) return {off.error};
    if (entryIsDir(entryAt(vol_, off.value))) return {FsError::IsAFolder};
    if (!removeFileEntry(vol_, off.value)) return {FsError::WriteFailed};
    // The FATs go to the disk only after the entry is marked deleted, so a stop in between leaves
    // lost clusters rather than an entry naming free clusters.
    return writeFats();
}

FsResult<std::uint64_t> Fat12FileSystem::freeBytes() {
    if (!vol_.mounted()) return {0, FsError::ReadFailed};
    // Computed in 64 bits; e.g. 700 free clusters of 2 sectors give 700 × 1024 = 716800 bytes.
    const std::uint64_t clusterBytes = std::uint64_t{vol_.layout().sectorsPerCluster} * kSectorBytes;
    return {vol_.countFreeClusters() * clusterBytes, FsError::None};
}

}  // namespace df
