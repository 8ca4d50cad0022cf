#include "filesystems/fat12/fat12_dir.h"

#include <algorithm>

#include "filesystems/fat12/fat12_long_names.h"
#include "util/text.h"

namespace df {

namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kAttrDirectory = 0x10;
// The most bytes of a folder's first clusters: 16 sectors.
constexpr unsigned kFolderSectors = 16;

void put16(std::span<std::uint8_t> b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void putTime(std::span<std::uint8_t> slot, const DosDateTime& t) {
    put16(slot, 22, t.time);
    put16(slot, 24, t.date);
}

void putEntry(Fat12Volume& vol, std::size_t off, const DirEntry& e) {
    std::copy(e.begin(), e.end(), vol.dir().begin() + static_cast<std::ptrdiff_t>(off));
}

// The name, attribute, time and first cluster of a new entry, every other
// byte 0: nothing of a deleted entry that had the slot stays.
DirEntry laidEntry(const PackedName& stored, std::uint8_t attribute, const DosDateTime& t, unsigned start) {
    DirEntry slot{};
    std::copy(stored.begin(), stored.end(), slot.begin());
    slot[11] = attribute;
    putTime(slot, t);
    put16(slot, 26, start);
    return slot;
}

// The first cluster of a new folder: its "." entry (the folder's own
// cluster and time) and ".." (the parent's cluster, 0 for the root).
std::vector<std::uint8_t> firstFolderCluster(const Fat12Volume& vol, unsigned first, const DosDateTime& now) {
    // At least the two entries, whatever the figures say.
    const std::size_t bytes = std::max(std::size_t{vol.layout().sectorsPerCluster} * kSectorBytes, 2 * kDirEntryBytes);
    std::vector<std::uint8_t> cluster(bytes, 0);
    auto dot = std::span(cluster).subspan(0, kDirEntryBytes);
    auto dotdot = std::span(cluster).subspan(kDirEntryBytes, kDirEntryBytes);
    std::fill_n(dot.begin(), 11, kBlank);
    std::fill_n(dotdot.begin(), 11, kBlank);
    dot[0] = dotdot[0] = dotdot[1] = '.';
    dot[11] = dotdot[11] = kAttrDirectory;
    putTime(dot, now);
    put16(dot, 26, first);
    put16(dotdot, 26, vol.current().startCluster);
    return cluster;
}

// The folder's clusters, the first with "." and "..", the others zero.
bool writeFolderData(Fat12Volume& vol, const std::vector<unsigned>& chain, const DosDateTime& now) {
    std::vector<std::uint8_t> cluster = firstFolderCluster(vol, chain.front(), now);
    const int spc = static_cast<int>(vol.layout().sectorsPerCluster);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (!vol.disk().write(static_cast<int>(vol.clusterSector(chain[i])), spc, cluster.data())) return false;
        if (i == 0) std::fill(cluster.begin(), cluster.end(), 0);
    }
    return true;
}

// The current directory after a new folder's entry: a subdirectory the
// slot's cluster, the root whole.
bool writeFolderSlot(Fat12Volume& vol, std::size_t slot) {
    return vol.current().startCluster ? vol.writeDirChunk(slot) : vol.writeRootDir();
}

// Both FAT copies after a new chain's clusters: when they cannot be
// written, the chain is freed again in the FAT image (the copies are
// written again at the end of the batch).
EntryWrite fatsAfterClusters(Fat12Volume& vol, unsigned first) {
    if (vol.writeFats()) return EntryWrite::Written;
    freeChain(vol, first);
    return EntryWrite::FatsNotWritten;
}

// The entry after its clusters and the FATs; when it cannot be written,
// its chain is freed again in the FAT image.
EntryWrite entryAfterClusters(Fat12Volume& vol, std::size_t slot, const DirEntry& entry) {
    if (writeEntryAt(vol, slot, entry)) return EntryWrite::Written;
    freeChain(vol, entryStartCluster(entry));
    return EntryWrite::NotWritten;
}

// The clusters of the chain from `start` with their FAT entries, as
// freeChain walks it.
std::vector<std::pair<unsigned, unsigned>> chainEntries(const Fat12Volume& vol, unsigned start) {
    std::vector<std::pair<unsigned, unsigned>> chain;
    for (unsigned c = start; vol.validCluster(c) && chain.size() < vol.layout().clusterCount; c = vol.fatEntry(c))
        chain.emplace_back(c, vol.fatEntry(c));
    return chain;
}

}  // namespace

std::vector<std::size_t> listedSlots(const Fat12Volume& vol, std::size_t end, bool skipDots) {
    std::vector<std::size_t> offsets;
    const auto dir = vol.dir();
    end = std::min(end, dir.size());
    for (std::size_t off = 0; off + kDirEntryBytes <= end; off += kDirEntryBytes) {
        if (dir[off] == 0) break;
        if (dir[off] == kDeleted || (skipDots && dir[off] == '.') || isLongNameSlot(dir.subspan(off))) continue;
        offsets.push_back(off);
    }
    return offsets;
}

std::vector<std::size_t> rootSlots(const Fat12Volume& vol) {
    return listedSlots(vol, std::size_t{vol.layout().rootDirSectors} * kSectorBytes, false);
}

std::vector<std::size_t> directorySlots(const Fat12Volume& vol) { return listedSlots(vol, vol.dirBytes(), true); }

std::vector<std::size_t> shownSlots(const Fat12Volume& vol) {
    return vol.current().depth == 0 ? rootSlots(vol) : directorySlots(vol);
}

DirEntry entryAt(const Fat12Volume& vol, std::size_t offset) {
    DirEntry e{};
    const auto dir = vol.dir();
    if (offset + kDirEntryBytes <= dir.size())
        std::copy_n(dir.begin() + static_cast<std::ptrdiff_t>(offset), kDirEntryBytes, e.begin());
    return e;
}

std::optional<std::size_t> findShown(const Fat12Volume& vol, const std::string& name) {
    for (std::size_t off : shownSlots(vol)) {
        const DirEntry e = entryAt(vol, off);
        if (e[0] == '.' || entryIsLabel(e)) continue;
        if (equalIgnoringAsciiCase(displayName(e), name)) return off;
        const std::optional<std::string> longName = longNameAt(vol.dir(), off);
        if (longName && equalIgnoringAsciiCase(*longName, name)) return off;
    }
    return std::nullopt;
}

bool openFolder(Fat12Volume& vol, std::span<const std::uint8_t> entry) {
    CurrentDir& cur = vol.current();
    if (cur.depth >= kMaxDepth) return false;
    const unsigned from = cur.startCluster;
    cur.depth += 1;
    std::copy_n(entry.begin(), 11, cur.pathStack[static_cast<std::size_t>(cur.depth)].begin());
    if (vol.loadSubdir(entryStartCluster(entry))) return true;
    // Back to the directory before.
    cur.depth -= 1;
    if (cur.depth == 0)
        vol.loadRootDir();
    else
        vol.loadSubdir(from);
    return false;
}

std::optional<std::size_t> enterFolders(Fat12Volume& vol, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::optional<std::size_t> off = findShown(vol, names[i]);
        if (!off) return i;
        const DirEntry e = entryAt(vol, *off);
        if (!entryIsDir(e) || !openFolder(vol, e)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> enterFromRoot(Fat12Volume& vol, const std::vector<std::string>& names) {
    if (!vol.loadRootDir()) return 0;
    return enterFolders(vol, names);
}

std::size_t clustersFor(const Fat12Volume& vol, std::uint32_t size) {
    const std::size_t clusterBytes = std::size_t{vol.layout().sectorsPerCluster} * kSectorBytes;
    if (clusterBytes == 0) return 1;
    return (size + clusterBytes - 1) / clusterBytes;
}

FsResult<std::size_t> placeForEntry(const Fat12Volume& vol, const PackedName& stored, std::size_t clusters) {
    if (vol.countFreeClusters() < clusters) return {0, FsError::DiskFull};
    if (vol.findEntryByName(stored)) return {0, FsError::Exists};
    const std::optional<std::size_t> off = vol.findFreeEntry();
    if (!off) return {0, FsError::FolderFull};
    return {*off, FsError::None};
}

FsResult<std::size_t> placeOrGrow(Fat12Volume& vol, const PackedName& stored, std::size_t clusters, FullFolder full) {
    const FsResult<std::size_t> place = placeForEntry(vol, stored, clusters);
    if (place.error != FsError::FolderFull || full == FullFolder::Refuse || vol.current().startCluster == 0) return place;
    if (vol.countFreeClusters() < clusters + 1) return {0, FsError::DiskFull};
    const std::size_t slot = vol.dirBytes();
    if (!vol.growSubdir()) return {0, FsError::WriteFailed};
    return {slot, FsError::None};
}

DirEntry fileEntry(const PackedName& stored, std::uint32_t size, const DosDateTime& time, unsigned first) {
    DirEntry entry = laidEntry(stored, 0, time, first);
    entry[28] = static_cast<std::uint8_t>(size);
    entry[29] = static_cast<std::uint8_t>(size >> 8);
    entry[30] = static_cast<std::uint8_t>(size >> 16);
    entry[31] = static_cast<std::uint8_t>(size >> 24);
    return entry;
}

DirEntry folderEntry(const PackedName& stored, const DosDateTime& now, unsigned first) {
    return laidEntry(stored, kAttrDirectory, now, first);
}

EntryWrite writeFileClusters(Fat12Volume& vol, std::uint32_t size, unsigned& first) {
    // An empty file has no cluster: start cluster 0, as FAT file systems
    // expect (a chain under a size of 0 is an error to fsck.fat).
    if (size == 0) {
        first = 0;
        return EntryWrite::Written;
    }
    const std::optional<unsigned> start = vol.writeChainData(size);
    if (!start) return EntryWrite::NotWritten;
    first = *start;
    return fatsAfterClusters(vol, first);
}

EntryWrite writeFolderClusters(Fat12Volume& vol, const DosDateTime& now, unsigned& first) {
    const unsigned spc = std::max(1u, vol.layout().sectorsPerCluster);
    const std::vector<unsigned> chain = vol.lowestFreeClusters(std::max(1u, kFolderSectors / spc));
    if (chain.empty()) return EntryWrite::NotWritten;
    vol.linkChain(chain);
    if (!writeFolderData(vol, chain, now)) {
        freeChain(vol, chain.front());
        return EntryWrite::NotWritten;
    }
    first = chain.front();
    return fatsAfterClusters(vol, first);
}

bool writeEntryAt(Fat12Volume& vol, std::size_t slot, const DirEntry& entry) {
    // The slot as it was, to put back when the entry does not reach the disk.
    const DirEntry before = entryAt(vol, slot);
    putEntry(vol, slot, entry);
    if (entryIsDir(entry) ? writeFolderSlot(vol, slot) : vol.writeDirChunk(slot)) return true;
    putEntry(vol, slot, before);
    return false;
}

EntryWrite writeFileEntry(Fat12Volume& vol, std::size_t slot, const PackedName& stored, std::uint32_t size,
                          const DosDateTime& time) {
    unsigned first = 0;
    const EntryWrite clusters = writeFileClusters(vol, size, first);
    if (clusters != EntryWrite::Written) return clusters;
    return entryAfterClusters(vol, slot, fileEntry(stored, size, time, first));
}

EntryWrite writeFolderEntry(Fat12Volume& vol, std::size_t slot, const PackedName& stored, const DosDateTime& now) {
    unsigned first = 0;
    const EntryWrite clusters = writeFolderClusters(vol, now, first);
    if (clusters != EntryWrite::Written) return clusters;
    return entryAfterClusters(vol, slot, folderEntry(stored, now, first));
}

bool removeFileEntry(Fat12Volume& vol, std::size_t slot) {
    const DirEntry before = entryAt(vol, slot);
    const auto chain = chainEntries(vol, entryStartCluster(before));
    freeChain(vol, entryStartCluster(before));
    vol.dir()[slot] = kDeleted;
    if (vol.writeDirChunk(slot)) return true;
    // The entry and its chain as they were.
    putEntry(vol, slot, before);
    for (const auto& [cluster, next] : chain) vol.setFatEntry(cluster, next);
    return false;
}

bool eraseEntry(Fat12Volume& vol, std::size_t slot) {
    const std::size_t first = slot - longNamePartsAt(vol.dir(), slot) * kDirEntryBytes;
    const auto area = vol.dir().subspan(first, slot + kDirEntryBytes - first);
    const std::vector<std::uint8_t> before(area.begin(), area.end());
    for (std::size_t o = 0; o < area.size(); o += kDirEntryBytes) area[o] = kDeleted;
    // The root written whole; a subdirectory's chunks of the first and last slot.
    const bool written = vol.current().startCluster == 0 ? vol.writeRootDir()
                                                         : vol.writeDirChunk(first) && vol.writeDirChunk(slot);
    if (written) return true;
    std::copy(before.begin(), before.end(), area.begin());
    return false;
}

bool setParentFolder(Fat12Volume& vol, unsigned folder, unsigned parent) {
    std::array<std::uint8_t, kSectorBytes> sector{};
    const auto at = static_cast<int>(vol.clusterSector(folder));
    if (!vol.validCluster(folder) || !vol.disk().read(at, 1, sector.data())) return false;
    put16(sector, kDirEntryBytes + 26, parent);
    return vol.disk().write(at, 1, sector.data());
}

void freeChain(Fat12Volume& vol, unsigned start) {
    for (unsigned c = start, n = 0; vol.validCluster(c) && n < vol.layout().clusterCount; ++n) {
        const unsigned next = vol.fatEntry(c);
        vol.setFatEntry(c, 0);
        c = next;
    }
}

}  // namespace df
