/*
 * Mounts and runs a FAT12 volume over a DiskAccess. mount derives the layout from the boot sector,
 * checks it with volumeRefusal, reads FAT copy 1 into fat_ and loads the root into dir_.
 * setFatEntry and linkChain edit only that in-memory FAT image, keeping the cached free count and
 * the freeFrom_ search start up to date; writeFats is what puts the image on the disk. Directories
 * sit in dir_ with one zero sector after the loaded data; loadSubdir and growSubdir follow and
 * extend cluster chains, and writeDirChunk and writeRootDir write them back. File data goes
 * through chainRuns, which groups adjacent clusters into runs for readChainData, streamChainData
 * and chainBytes, while writeChainData takes the lowest free clusters and writes the file buffer
 * out.
 */
#include "filesystems/fat12/fat12_volume.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace df {

namespace {

constexpr unsigned kLastNext = 0xFF0;  // entries above end a chain

// Low byte first: bytes 0x00 0x02 give 512.
std::uint32_t le16At(const BootSector& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}

// Negative figures from identification count as 0 rather than wrapping to a huge unsigned value.
std::uint32_t nonNegative(int v) { return v > 0 ? static_cast<std::uint32_t>(v) : 0; }

// The root's sectors: 32-byte entries, their count in bytes 17-18. The
// figure identification took (the low byte's whole sectors) widened by the
// high byte and a part sector.
std::uint32_t rootSectors(const BootSectorInfo& boot) {
    const BootSector& b = boot.bootSector;
    // Sixteen 32-byte entries fill a sector, so each unit of the high byte adds 256 / 16 = 16
    // sectors. For 368 entries (0x70, 0x01) this gives 7 + 16 + 0 = 23 sectors.
    return nonNegative(boot.rootDirSectors) + std::uint32_t{b[18]} * 16 + (b[17] % 16 ? 1 : 0);
}

}  // namespace

// Reads nothing from the disk; it only recomputes the figures and drops the free-cluster cache.
void Fat12Volume::deriveLayout(const BootSectorInfo& boot) {
    const BootSector& b = boot.bootSector;
    VolumeLayout l;
    l.bytesPerSector = le16At(b, 11);
    l.sectorsPerCluster = nonNegative(boot.sectorsPerCluster);
    l.reservedSectors = le16At(b, 14);
    // Reserved sectors of 0 are taken as 1, so the FATs still start after the boot sector.
    if (l.reservedSectors == 0) l.reservedSectors = 1;
    l.fatCount = b[16] ? b[16] : 2;
    l.sectorsPerFat = nonNegative(boot.sectorsPerFat) + (std::uint32_t{b[23]} << 8);
    l.rootDirSectors = rootSectors(boot);
    l.totalSectors = le16At(b, 19);
    // With 1 reserved sector and 2 FATs of 5 sectors, the root starts at sector 11; a 7-sector
    // root puts the data at sector 18.
    l.rootStart = l.reservedSectors + l.fatCount * l.sectorsPerFat;
    l.dataStart = l.rootStart + l.rootDirSectors;
    // With 0 sectors per cluster, or data starting at or past the end, both cluster counts stay 0.
    if (l.sectorsPerCluster && l.totalSectors > l.dataStart) {
        l.dataClusters = (l.totalSectors - l.dataStart) / l.sectorsPerCluster;
        // Clusters whose entries lie beyond one FAT copy do not exist: the
        // highest cluster must have its 12 bits inside sectorsPerFat sectors.
        const std::uint32_t entries = std::min(l.sectorsPerFat, kFatImageSectors) * kSectorBytes * 2 / 3;
        // For example, 5 FAT sectors give 5 x 512 x 2 / 3 = 1706 entries; entries 0 and 1 name no
        // cluster, so at most 1704 clusters exist.
        l.clusterCount = entries > 2 ? std::min(l.dataClusters, entries - 2) : 0;
    }
    layout_ = l;
    // The free count and search start of an earlier layout must not carry over.
    freeClusters_ = -1;
    freeFrom_ = 2;
}

// The checks run in order, and the first that hits decides. The size checks come first, then FAT16
// (judged by dataClusters, not the FAT-limited clusterCount), then the areas in disk order. The
// last check holds even when the disk's size is unknown.
VolumeRefusal volumeRefusal(const VolumeLayout& l, std::optional<std::uint64_t> diskSectors) {
    if (l.bytesPerSector != kSectorBytes) return l.bytesPerSector ? VolumeRefusal::SectorSize : VolumeRefusal::NoVolume;
    if (l.sectorsPerCluster == 0) return VolumeRefusal::NoVolume;
    if (l.dataClusters >= kFat16Clusters) return VolumeRefusal::Fat16;
    if (diskSectors && l.rootStart > *diskSectors) return VolumeRefusal::FatsOutside;
    if (diskSectors && l.dataStart > *diskSectors) return VolumeRefusal::RootOutside;
    if (diskSectors && l.totalSectors > *diskSectors) return VolumeRefusal::DataOutside;
    if (l.sectorsPerFat > kFatImageSectors || l.dataStart > l.totalSectors) return VolumeRefusal::NoVolume;
    return VolumeRefusal::None;
}

// Only the sector-size and FAT16 texts depend on forWrite.
std::string volumeRefusalText(VolumeRefusal r, const VolumeLayout& l, bool forWrite) {
    const std::string unsupported = forWrite ? ": writing is not supported" : ": reading is not supported";
    switch (r) {
    case VolumeRefusal::SectorSize: return std::to_string(l.bytesPerSector) + "-byte sectors" + unsupported;
    case VolumeRefusal::Fat16: return "FAT16 volume" + unsupported;
    case VolumeRefusal::FatsOutside: return "the FATs lie outside the image";
    case VolumeRefusal::RootOutside: return "the root directory lies outside the image";
    case VolumeRefusal::DataOutside: return "the data area lies outside the image";
    default: return "";
    }
}

bool Fat12Volume::mount(const BootSectorInfo& boot, std::optional<std::uint64_t> diskSectors) {
    // Cleared first, so a refused mount leaves the volume unmounted and its writes fail.
    mounted_ = false;
    deriveLayout(boot);
    refusal_ = volumeRefusal(layout_, diskSectors);
    if (refusal_ != VolumeRefusal::None) return false;
    const VolumeLayout& l = layout_;
    // The size is capped at kFatImageSectors sectors, because volumeRefusal refused anything
    // larger.
    fat_.assign(std::size_t{l.sectorsPerFat} * kSectorBytes, 0);
    freeClusters_ = -1;
    freeFrom_ = 2;
    // The read's result is not checked; fat_ was zeroed just before.
    if (l.sectorsPerFat) disk_.read(static_cast<int>(l.reservedSectors), static_cast<int>(l.sectorsPerFat), fat_.data());
    // The image now counts as matching the disk, so fatsChanged is false.
    fatsOnDisk_ = fat_;
    loadRootDir();
    mounted_ = true;
    return true;
}

// Cluster 2 gives o = 3 and reads byte 3 plus the low nibble of byte 4; cluster 3 gives o = 4 and
// reads the high nibble of byte 4 plus byte 5. Entries past the image read as end of chain, so
// walks stop there.
unsigned Fat12Volume::fatEntry(unsigned cluster) const {
    const std::size_t o = static_cast<std::size_t>(cluster) * 3 / 2;
    if (o + 1 >= fat_.size()) return kEndOfChain;
    if (cluster % 2 == 0) return fat_[o] | (fat_[o + 1] & 0x0F) << 8;
    return fat_[o] >> 4 | fat_[o + 1] << 4;
}

void Fat12Volume::setFatEntry(unsigned cluster, unsigned value) {
    const std::size_t o = static_cast<std::size_t>(cluster) * 3 / 2;
    // Writes past the image are dropped.
    if (o + 1 >= fat_.size()) return;
    if (freeClusters_ >= 0 && validCluster(cluster))
        freeClusters_ += (fatEntry(cluster) == 0 ? -1 : 0) + ((value & 0xFFF) == 0 ? 1 : 0);
    // Freeing a cluster lowers the search start, so firstFreeCluster finds it again.
    if ((value & 0xFFF) == 0) freeFrom_ = std::min(freeFrom_, cluster);
    if (cluster % 2 == 0) {
        fat_[o] = static_cast<std::uint8_t>(value & 0xFF);
        // Both halves keep the neighbouring entry's nibble, since two entries share byte o + 1.
        fat_[o + 1] = static_cast<std::uint8_t>((fat_[o + 1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
        fat_[o] = static_cast<std::uint8_t>((fat_[o] & 0x0F) | ((value & 0x0F) << 4));
        fat_[o + 1] = static_cast<std::uint8_t>((value >> 4) & 0xFF);
    }
}

std::uint32_t Fat12Volume::clusterSector(unsigned cluster) const {
    // Cluster 2 is the data area's first sector: with data at 18 and 2 sectors a cluster, cluster
    // 5 starts at 18 + 3 x 2 = 24.
    return layout_.dataStart + (cluster - 2) * layout_.sectorsPerCluster;
}

bool Fat12Volume::validCluster(unsigned cluster) const {
    return cluster >= 2 && cluster <= layout_.clusterCount + 1;
}

unsigned Fat12Volume::countFreeClusters() const {
    // A const method that fills the mutable cache on its first call.
    if (freeClusters_ >= 0) return static_cast<unsigned>(freeClusters_);
    unsigned n = 0;
    for (unsigned c = 2; c <= layout_.clusterCount + 1; ++c)
        if (fatEntry(c) == 0) ++n;
    freeClusters_ = n;
    return n;
}

std::optional<unsigned> Fat12Volume::firstFreeCluster() const {
    // No cluster below freeFrom_ is free: a batch of files does not scan the
    // FAT from its start for each cluster it takes.
    const std::optional<unsigned> c = nextFreeCluster(std::max(freeFrom_, 2u) - 1);
    // With no free cluster, the start moves past the last one, so later searches end at once until
    // setFatEntry frees one.
    freeFrom_ = c.value_or(layout_.clusterCount + 2);
    return c;
}

std::optional<unsigned> Fat12Volume::nextFreeCluster(unsigned after) const {
    // Clamped so that an `after` of 0 or 1 still starts at cluster 2.
    for (unsigned c = std::max(after + 1, 2u); c <= layout_.clusterCount + 1; ++c)
        if (fatEntry(c) == 0) return c;
    return std::nullopt;
}

std::vector<unsigned> Fat12Volume::lowestFreeClusters(std::size_t most) const {
    std::vector<unsigned> chain;
    // Nothing is taken here, so two calls with no FAT change in between return the same clusters.
    for (auto c = firstFreeCluster(); c && chain.size() < most; c = nextFreeCluster(*c)) chain.push_back(*c);
    return chain;
}

void Fat12Volume::linkChain(const std::vector<unsigned>& chain) {
    // {5, 6, 9} sets 5 to 6, 6 to 9 and 9 to 0xFFF; an empty chain changes nothing.
    for (std::size_t i = 0; i < chain.size(); ++i) setFatEntry(chain[i], i + 1 < chain.size() ? chain[i + 1] : kEndOfChain);
}

bool Fat12Volume::loadRootDir() {
    const std::uint32_t n = layout_.rootDirSectors;
    // The buffer keeps what it held where a failed read leaves it.
    if (dir_.size() < (n + 1) * kSectorBytes) dir_.resize((n + 1) * kSectorBytes);
    bool ok = true;
    if (n) ok = disk_.read(static_cast<int>(layout_.rootStart), static_cast<int>(n), dir_.data());
    current_.depth = 0;
    current_.startCluster = 0;
    current_.sizeSectors = n;
    // An empty chunk list and start cluster 0 mark the root; pathStack is left as it was.
    current_.chunkSectors.clear();
    // The zero sector after the entries reads as a never-used slot, so scans end there.
    std::fill_n(dir_.begin() + dirBytes(), kSectorBytes, 0);
    return ok;
}

bool Fat12Volume::loadSubdir(unsigned start) {
    // Loaded aside and taken over only when the whole load succeeds, so a
    // failure leaves the current directory as it was.
    const std::uint32_t spc = layout_.sectorsPerCluster;
    const std::size_t clusterBytes = static_cast<std::size_t>(spc) * kSectorBytes;
    if (clusterBytes == 0) return false;
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint32_t> chunks;
    // Indexed by cluster number, 0 .. N+1.
    std::vector<bool> visited(layout_.clusterCount + 2, false);
    for (unsigned cluster = start;; cluster = fatEntry(cluster)) {
        // A cluster outside 2..N+1 or one already seen fails the load, so a looping chain cannot
        // grow the buffer without end.
        if (!validCluster(cluster) || visited[cluster]) return false;
        visited[cluster] = true;
        chunks.push_back(clusterSector(cluster));
        buffer.resize(buffer.size() + clusterBytes);
        if (!disk_.read(static_cast<int>(chunks.back()), static_cast<int>(spc), buffer.data() + buffer.size() - clusterBytes))
            return false;
        // Stops after reading the cluster whose next entry is above 0xFF0; a next of 0 or 1 fails
        // at the check above on the following turn.
        if (fatEntry(cluster) > kLastNext) break;
    }
    const std::size_t loaded = buffer.size();
    buffer.resize(loaded + kSectorBytes, 0);  // zeros after the loaded data
    dir_ = std::move(buffer);
    current_.startCluster = start;
    current_.sizeSectors = static_cast<std::uint32_t>(loaded / kSectorBytes);
    current_.chunkSectors = std::move(chunks);
    return true;
}

bool Fat12Volume::growSubdir() {
    const std::uint32_t spc = layout_.sectorsPerCluster;
    const std::size_t clusterBytes = static_cast<std::size_t>(spc) * kSectorBytes;
    // The root is excluded because it has no chain to extend.
    if (!mounted_ || current_.startCluster == 0 || current_.chunkSectors.empty()) return false;
    const std::optional<unsigned> added = firstFreeCluster();
    if (!added) return false;
    const std::size_t end = dirBytes();
    // The new cluster's bytes and a fresh zero sector follow the loaded data, all zeroed next.
    dir_.resize(end + clusterBytes + kSectorBytes);
    std::fill(dir_.begin() + static_cast<std::ptrdiff_t>(end), dir_.end(), 0);
    // Written before any FAT change, so a failed write leaves the FAT image and sizeSectors as
    // they were.
    if (!disk_.write(static_cast<int>(clusterSector(*added)), static_cast<int>(spc), dir_.data() + end)) return false;
    // The last cluster's number comes back from its first sector, inverting clusterSector: sector
    // 24, data at 18 and 2 sectors a cluster give 6 / 2 + 2 = 5.
    const auto last = static_cast<unsigned>((current_.chunkSectors.back() - layout_.dataStart) / spc + 2);
    linkChain({last, *added});
    current_.chunkSectors.push_back(clusterSector(*added));
    current_.sizeSectors += spc;
    return true;
}

std::optional<std::size_t> Fat12Volume::findEntryByName(const PackedName& name) const {
    // In a subdirectory the "." and ".." slots at 0 and 32 are skipped.
    const std::size_t from = current_.startCluster ? 2 * kDirEntryBytes : 0;
    // Only bytes 0-10 are compared, over every slot up to dirBytes, without stopping at a
    // never-used slot.
    for (std::size_t o = from; o + kDirEntryBytes <= dirBytes(); o += kDirEntryBytes)
        if (std::equal(name.begin(), name.end(), dir_.begin() + o)) return o;
    return std::nullopt;
}

std::optional<std::size_t> Fat12Volume::findFreeEntry() const {
    const std::size_t from = current_.startCluster ? 2 * kDirEntryBytes : 0;
    // Two passes: every slot is searched for 0x00 before any 0xE5 is taken.
    for (std::uint8_t mark : {std::uint8_t{0x00}, std::uint8_t{0xE5}})
        for (std::size_t o = from; o + kDirEntryBytes <= dirBytes(); o += kDirEntryBytes)
            if (dir_[o] == mark) return o;
    return std::nullopt;
}

std::span<std::uint8_t> Fat12Volume::fileBuffer(std::size_t bytes) {
    // The buffer only grows, and never past kFileBufferBytes; the span returned may be longer than
    // asked, or shorter when more than the cap was asked.
    if (file_.size() < bytes) file_.resize(std::min(bytes, kFileBufferBytes));
    return file_;
}

bool Fat12Volume::chainRuns(unsigned start, std::uint32_t size,
                            const std::function<bool(std::uint32_t sector, std::size_t clusters)>& run) const {
    const std::uint32_t spc = layout_.sectorsPerCluster;
    const std::size_t clusterBytes = static_cast<std::size_t>(spc) * kSectorBytes;
    std::vector<bool> visited(layout_.clusterCount + 2, false);
    // `start` must be a valid cluster, or this index lies outside `visited`.
    visited[start] = true;
    std::size_t before = 0;  // the bytes of the runs handed on
    std::uint32_t runStart = clusterSector(start);
    std::size_t runLength = 1;
    for (unsigned cluster = start;;) {
        const unsigned next = fatEntry(cluster);
        // The walk stops at the chain's end, or once the runs cover `size`, so links past the size
        // are not checked. With 1024-byte clusters and size 1500, two adjacent clusters give one
        // run of 2; a size of 0 gives a run of the start cluster alone.
        if (next > kLastNext || before + runLength * clusterBytes >= size) break;
        if (!validCluster(next) || visited[next]) return false;
        visited[next] = true;
        cluster = next;
        // A cluster that begins where the run ends joins the run.
        if (clusterSector(next) == runStart + runLength * spc) {
            ++runLength;
            continue;
        }
        if (!run(runStart, runLength)) return false;
        before += runLength * clusterBytes;
        runStart = clusterSector(next);
        runLength = 1;
    }
    // The last run is always handed on, and its result is the method's result.
    return run(runStart, runLength);
}

bool Fat12Volume::readChainData(unsigned start, std::uint32_t size) {
    chainBytesRead_ = 0;
    if (size > kFileBufferBytes) return false;
    // Nothing to gather: a file of 0 bytes may have no cluster at all.
    if (size == 0 && !validCluster(start)) return true;
    const std::uint32_t spc = layout_.sectorsPerCluster;
    const std::size_t clusterBytes = static_cast<std::size_t>(spc) * kSectorBytes;
    // A size above 0 needs a valid start cluster.
    if (clusterBytes == 0 || !validCluster(start)) return false;
    std::size_t offset = 0;
    const bool read = chainRuns(start, size, [&](std::uint32_t sector, std::size_t clusters) {
        const std::size_t bytes = clusters * clusterBytes;
        // Whole clusters can reach past the buffer even when `size` fits, and such a run is
        // refused.
        if (offset + bytes > kFileBufferBytes) return false;
        if (!disk_.read(static_cast<int>(sector), static_cast<int>(clusters * spc), fileBuffer(offset + bytes).data() + offset))
            return false;
        offset += bytes;
        return true;
    });
    if (!read) return false;
    // offset counts whole clusters, so it can exceed `size`; for example, 1500 bytes in two
    // 1024-byte clusters give 2048, recorded as 1500.
    chainBytesRead_ = static_cast<std::uint32_t>(std::min<std::size_t>(offset, size));
    // A chain that ends early leaves zeros, not an earlier file's bytes.
    if (offset < size) {
        const std::span<std::uint8_t> file = fileBuffer(size);
        std::fill(file.begin() + offset, file.begin() + size, 0);
    }
    return true;
}

bool Fat12Volume::streamChainData(unsigned start, std::uint32_t size,
                                  const std::function<bool(const std::uint8_t* bytes, std::size_t n)>& sink) {
    chainBytesRead_ = 0;
    if (size > kFileBufferBytes) return false;
    if (size == 0 && !validCluster(start)) return true;
    const std::uint32_t spc = layout_.sectorsPerCluster;
    if (spc == 0 || !validCluster(start)) return false;
    // One piece of kStreamSectors sectors is reused for every read.
    std::vector<std::uint8_t> piece(sectorBytes(kStreamSectors));
    std::size_t offset = 0;
    const bool read = chainRuns(start, size, [&](std::uint32_t sector, std::size_t clusters) {
        // Runs that readChainData could not hold fail here too.
        if (offset + clusters * spc * kSectorBytes > kFileBufferBytes) return false;
        for (std::size_t s = 0, n = clusters * spc; s < n;) {
            const int count = static_cast<int>(std::min<std::size_t>(n - s, kStreamSectors));
            if (!disk_.read(static_cast<int>(sector + s), count, piece.data())) return false;
            // keep is the part of this piece still inside `size`; sectors past it are read but not
            // handed on.
            const std::size_t keep = std::min<std::size_t>(sectorBytes(count), size - std::min<std::size_t>(offset, size));
            if (keep && !sink(piece.data(), keep)) return false;
            // offset counts every sector read, including those past `size`.
            offset += sectorBytes(count);
            s += static_cast<std::size_t>(count);
        }
        return true;
    });
    if (!read) return false;
    chainBytesRead_ = static_cast<std::uint32_t>(std::min<std::size_t>(offset, size));
    // The zeroed piece then serves as the padding where the chain ended early.
    std::fill(piece.begin(), piece.end(), 0);
    for (std::size_t at = offset; at < size;) {
        const std::size_t n = std::min(piece.size(), size - at);
        if (!sink(piece.data(), n)) return false;
        at += n;
    }
    return true;
}

std::optional<std::uint64_t> Fat12Volume::chainBytes(unsigned start) const {
    if (!validCluster(start)) return std::nullopt;
    const std::uint64_t clusterBytes = std::uint64_t{layout_.sectorsPerCluster} * kSectorBytes;
    std::uint64_t bytes = 0;
    // With the largest size, the walk runs to the chain's end, and every cluster is counted whole.
    const bool whole = chainRuns(start, std::numeric_limits<std::uint32_t>::max(), [&](std::uint32_t, std::size_t clusters) {
        bytes += clusters * clusterBytes;
        return true;
    });
    if (!whole) return std::nullopt;
    return bytes;
}

std::uint64_t Fat12Volume::dataAreaBytes() const {
    // For example, 1704 clusters of 2 sectors give 1704 x 2 x 512 bytes.
    return std::uint64_t{layout_.clusterCount} * layout_.sectorsPerCluster * kSectorBytes;
}

std::optional<unsigned> Fat12Volume::writeChainData(std::uint32_t size) {
    const std::uint32_t spc = layout_.sectorsPerCluster;
    const std::size_t clusterBytes = static_cast<std::size_t>(spc) * kSectorBytes;
    if (!mounted_ || clusterBytes == 0 || size > kFileBufferBytes) return std::nullopt;
    // Rounded up to whole clusters, at least one: with 1024-byte clusters, 1500 bytes take 2 and 0
    // bytes take 1.
    const std::size_t k = std::max<std::size_t>(1, (size + clusterBytes - 1) / clusterBytes);
    if (k * clusterBytes > kFileBufferBytes) return std::nullopt;
    const std::span<std::uint8_t> file = fileBuffer(k * clusterBytes);

    const std::vector<unsigned> chain = lowestFreeClusters(k);
    if (chain.size() < k) return std::nullopt;

    // The rest of the last cluster past `size` is zeroed, so no earlier bytes reach the disk.
    std::fill(file.begin() + size, file.begin() + k * clusterBytes, 0);
    // Linked before writing; a failed write sets every cluster back to free.
    linkChain(chain);

    for (std::size_t i = 0; i < k;) {
        std::size_t n = 1;
        while (i + n < k && chain[i + n] == chain[i + n - 1] + 1) ++n;
        if (!disk_.write(static_cast<int>(clusterSector(chain[i])), static_cast<int>(n * spc),
                         file.data() + i * clusterBytes)) {
            // The clusters go back, so that no chain without an entry stays.
            for (unsigned c : chain) setFatEntry(c, 0);
            return std::nullopt;
        }
        i += n;
    }
    // The chain holds k clusters, and k is at least 1.
    return chain.front();
}

bool Fat12Volume::writeDirChunk(std::size_t slotOffset) {
    const std::uint32_t spc = layout_.sectorsPerCluster;
    const std::size_t clusterBytes = static_cast<std::size_t>(spc) * kSectorBytes;
    if (!mounted_ || clusterBytes == 0 || slotOffset >= dirBytes()) return false;
    // The whole cluster-sized group holding the slot is written, not just the slot.
    const std::size_t i = slotOffset / clusterBytes;
    if (current_.startCluster) {
        if (i >= current_.chunkSectors.size()) return false;
        return disk_.write(static_cast<int>(current_.chunkSectors[i]), static_cast<int>(spc),
                           dir_.data() + i * clusterBytes);
    }
    // The root is written in groups of one cluster's size, the last group
    // cut at the root's last sector.
    const std::size_t first = i * spc;
    if (first >= current_.sizeSectors) return false;
    // With a 7-sector root and 2 sectors a cluster, slot offset 3100 gives group 3, sector 6, and
    // a count of 1.
    const std::size_t count = std::min<std::size_t>(spc, current_.sizeSectors - first);
    return disk_.write(static_cast<int>(layout_.rootStart + first), static_cast<int>(count),
                       dir_.data() + i * clusterBytes);
}

// The writes need a mounted volume: only then do the figures fit the buffers.
bool Fat12Volume::writeRootDir() {
    if (!mounted_) return false;
    const std::uint32_t n = layout_.rootDirSectors;
    // An empty root succeeds without a write.
    if (n == 0) return true;
    return disk_.write(static_cast<int>(layout_.rootStart), static_cast<int>(n), dir_.data());
}

bool Fat12Volume::writeFats() {
    if (!mounted_) return false;
    const std::uint32_t n = layout_.sectorsPerFat;
    // Unknown until every copy is written: a failed write may have left a
    // copy part old, part new.
    fatsOnDisk_.clear();
    // Copy c starts at reservedSectors + c x sectorsPerFat; with 0 sectors per FAT nothing is
    // written, and the image still counts as on the disk.
    for (std::uint32_t copy = 0; n && copy < layout_.fatCount; ++copy)
        if (!disk_.write(static_cast<int>(layout_.reservedSectors + copy * n), static_cast<int>(n), fat_.data()))
            return false;
    fatsOnDisk_ = fat_;
    return true;
}

// An empty fatsOnDisk_ differs from any FAT image of 1 or more bytes.
bool Fat12Volume::fatsChanged() const { return fatsOnDisk_ != fat_; }

unsigned entryStartCluster(std::span<const std::uint8_t> entry) {
    if (entry.size() < kDirEntryBytes) return 0;
    // Bytes 26-27, low first; a short span gives 0, which validCluster refuses.
    return entry[26] | entry[27] << 8;
}

std::uint32_t entrySize(std::span<const std::uint8_t> entry) {
    if (entry.size() < kDirEntryBytes) return 0;
    // Byte 31 completes the 32-bit size on top of the 24 bits of bytes 28-30.
    return entryListedSize(entry) | static_cast<std::uint32_t>(entry[31]) << 24;
}

std::uint32_t entryListedSize(std::span<const std::uint8_t> entry) {
    if (entry.size() < kDirEntryBytes) return 0;
    return static_cast<std::uint32_t>(entry[28]) | static_cast<std::uint32_t>(entry[29]) << 8 |
           static_cast<std::uint32_t>(entry[30]) << 16;
}

bool entryIsDir(std::span<const std::uint8_t> entry) { return entry.size() > 11 && (entry[11] & 0x10); }

bool entryIsLabel(std::span<const std::uint8_t> entry) {
    // The directory bit wins, so attribute 0x18 is a directory, not a label.
    return entry.size() > 11 && !(entry[11] & 0x10) && (entry[11] & 0x08);
}

}  // namespace df
