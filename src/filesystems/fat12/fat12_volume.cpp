#include "filesystems/fat12/fat12_volume.h"

#include <algorithm>
#include <cstring>

namespace df {

namespace {

constexpr unsigned kLastNext = 0xFF0;  // entries above end a chain

std::uint32_t le16At(const BootSector& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}

std::uint32_t nonNegative(int v) { return v > 0 ? static_cast<std::uint32_t>(v) : 0; }

}  // namespace

void Fat12Volume::deriveLayout(const BootSectorInfo& boot) {
    VolumeLayout l;
    l.sectorsPerCluster = nonNegative(boot.sectorsPerCluster);
    l.reservedSectors = le16At(boot.bootSector, 14);
    if (l.reservedSectors == 0) l.reservedSectors = 1;
    l.sectorsPerFat = nonNegative(boot.sectorsPerFat);
    l.rootDirSectors = nonNegative(boot.rootDirSectors);
    l.totalSectors = le16At(boot.bootSector, 19);
    l.rootStart = l.reservedSectors + 2 * l.sectorsPerFat;
    l.dataStart = l.rootStart + l.rootDirSectors;
    if (l.sectorsPerCluster && l.totalSectors > l.dataStart) {
        l.clusterCount = (l.totalSectors - l.dataStart) / l.sectorsPerCluster;
        // Clusters whose entries lie beyond one FAT copy do not exist: the
        // highest cluster must have its 12 bits inside sectorsPerFat sectors.
        const std::uint32_t entries = std::min(l.sectorsPerFat, kFatImageSectors) * kSectorBytes * 2 / 3;
        l.clusterCount = entries > 2 ? std::min(l.clusterCount, entries - 2) : 0;
    }
    layout_ = l;
}

bool Fat12Volume::mount(const BootSectorInfo& boot) {
    mounted_ = false;
    deriveLayout(boot);
    const VolumeLayout& l = layout_;
    if (l.sectorsPerCluster == 0 || l.sectorsPerFat > kFatImageSectors || l.rootDirSectors > kDirBufferSectors ||
        l.dataStart > l.totalSectors)
        return false;
    std::fill(fat_.begin(), fat_.end(), 0);
    if (l.sectorsPerFat) disk_.read(static_cast<int>(l.reservedSectors), static_cast<int>(l.sectorsPerFat), fat_.data());
    loadRootDir();
    mounted_ = true;
    return true;
}

unsigned Fat12Volume::fatEntry(unsigned cluster) const {
    const std::size_t o = static_cast<std::size_t>(cluster) * 3 / 2;
    if (o + 1 >= fat_.size()) return kEndOfChain;
    if (cluster % 2 == 0) return fat_[o] | (fat_[o + 1] & 0x0F) << 8;
    return fat_[o] >> 4 | fat_[o + 1] << 4;
}

void Fat12Volume::setFatEntry(unsigned cluster, unsigned value) {
    const std::size_t o = static_cast<std::size_t>(cluster) * 3 / 2;
    if (o + 1 >= fat_.size()) return;
    if (cluster % 2 == 0) {
        fat_[o] = static_cast<std::uint8_t>(value & 0xFF);
        fat_[o + 1] = static_cast<std::uint8_t>((fat_[o + 1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
        fat_[o] = static_cast<std::uint8_t>((fat_[o] & 0x0F) | ((value & 0x0F) << 4));
        fat_[o + 1] = static_cast<std::uint8_t>((value >> 4) & 0xFF);
    }
}

std::uint32_t Fat12Volume::clusterSector(unsigned cluster) const {
    return layout_.dataStart + (cluster - 2) * layout_.sectorsPerCluster;
}

bool Fat12Volume::validCluster(unsigned cluster) const {
    return cluster >= 2 && cluster <= layout_.clusterCount + 1;
}

unsigned Fat12Volume::countFreeClusters() const {
    unsigned n = 0;
    for (unsigned c = 2; c <= layout_.clusterCount + 1; ++c)
        if (fatEntry(c) == 0) ++n;
    return n;
}

std::optional<unsigned> Fat12Volume::firstFreeCluster() const { return nextFreeCluster(1); }

std::optional<unsigned> Fat12Volume::nextFreeCluster(unsigned after) const {
    for (unsigned c = std::max(after + 1, 2u); c <= layout_.clusterCount + 1; ++c)
        if (fatEntry(c) == 0) return c;
    return std::nullopt;
}

std::vector<unsigned> Fat12Volume::lowestFreeClusters(std::size_t most) const {
    std::vector<unsigned> chain;
    for (auto c = firstFreeCluster(); c && chain.size() < most; c = nextFreeCluster(*c)) chain.push_back(*c);
    return chain;
}

void Fat12Volume::linkChain(const std::vector<unsigned>& chain) {
    for (std::size_t i = 0; i < chain.size(); ++i) setFatEntry(chain[i], i + 1 < chain.size() ? chain[i + 1] : kEndOfChain);
}

bool Fat12Volume::loadRootDir() {
    const std::uint32_t n = std::min(layout_.rootDirSectors, kDirBufferSectors);
    bool ok = true;
    if (n) ok = disk_.read(static_cast<int>(layout_.rootStart), static_cast<int>(n), dir_.data());
    current_.depth = 0;
    current_.startCluster = 0;
    current_.sizeSectors = n;
    current_.chunkSectors.clear();
    std::fill_n(dir_.begin() + dirBytes(), kSectorBytes, 0);
    return ok;
}

bool Fat12Volume::loadSubdir(unsigned start) {
    // Loaded aside and taken over only when the whole load succeeds, so a
    // failure leaves the current directory as it was.
    const std::size_t clusterBytes = static_cast<std::size_t>(layout_.sectorsPerCluster) * kSectorBytes;
    const std::size_t room = static_cast<std::size_t>(kDirBufferSectors) * kSectorBytes;
    if (clusterBytes == 0) return false;
    std::vector<std::uint8_t> buffer(dir_.size(), 0);
    std::vector<std::uint32_t> chunks;
    std::vector<bool> visited(layout_.clusterCount + 2, false);
    std::size_t offset = 0;
    unsigned cluster = start;
    for (;;) {
        if (!validCluster(cluster) || visited[cluster] || offset + clusterBytes > room) return false;
        visited[cluster] = true;
        const std::uint32_t sector = clusterSector(cluster);
        chunks.push_back(sector);
        if (!disk_.read(static_cast<int>(sector), static_cast<int>(layout_.sectorsPerCluster), buffer.data() + offset))
            return false;
        offset += clusterBytes;
        const unsigned next = fatEntry(cluster);
        if (next > kLastNext || offset >= kSubdirLoadLimit) break;
        cluster = next;
    }
    std::copy(buffer.begin(), buffer.end(), dir_.begin());  // zeros after the loaded data
    current_.startCluster = start;
    current_.sizeSectors = static_cast<std::uint32_t>(offset / kSectorBytes);
    current_.chunkSectors = std::move(chunks);
    return true;
}

std::optional<std::size_t> Fat12Volume::findEntryByName(const PackedName& name) const {
    const std::size_t from = current_.startCluster ? 2 * kDirEntryBytes : 0;
    for (std::size_t o = from; o + kDirEntryBytes <= dirBytes(); o += kDirEntryBytes)
        if (std::equal(name.begin(), name.end(), dir_.begin() + o)) return o;
    return std::nullopt;
}

std::optional<std::size_t> Fat12Volume::findFreeEntry() const {
    const std::size_t from = current_.startCluster ? 2 * kDirEntryBytes : 0;
    for (std::uint8_t mark : {std::uint8_t{0x00}, std::uint8_t{0xE5}})
        for (std::size_t o = from; o + kDirEntryBytes <= dirBytes(); o += kDirEntryBytes)
            if (dir_[o] == mark) return o;
    return std::nullopt;
}

std::span<std::uint8_t> Fat12Volume::fileBuffer(std::size_t bytes) {
    if (file_.size() < bytes) file_.resize(std::min(bytes, kFileBufferBytes));
    return file_;
}

bool Fat12Volume::readChainData(unsigned start, std::uint32_t size) {
    if (size > kFileBufferBytes) return false;
    // Nothing to gather: a file of 0 bytes may have no cluster at all.
    if (size == 0 && !validCluster(start)) return true;
    const std::uint32_t spc = layout_.sectorsPerCluster;
    const std::size_t clusterBytes = static_cast<std::size_t>(spc) * kSectorBytes;
    if (clusterBytes == 0 || !validCluster(start)) return false;
    std::vector<bool> visited(layout_.clusterCount + 2, false);
    visited[start] = true;

    std::size_t offset = 0;
    std::uint32_t runStart = clusterSector(start);
    std::size_t runLength = 1;
    const auto readRun = [&] {
        const std::size_t bytes = runLength * clusterBytes;
        if (offset + bytes > kFileBufferBytes) return false;
        if (!disk_.read(static_cast<int>(runStart), static_cast<int>(runLength * spc), fileBuffer(offset + bytes).data() + offset))
            return false;
        offset += bytes;
        return true;
    };
    unsigned cluster = start;
    for (;;) {
        const unsigned next = fatEntry(cluster);
        if (next > kLastNext || offset + runLength * clusterBytes >= size) break;
        if (!validCluster(next) || visited[next]) return false;
        visited[next] = true;
        cluster = next;
        if (clusterSector(next) == runStart + runLength * spc) {
            ++runLength;
            continue;
        }
        if (!readRun()) return false;
        runStart = clusterSector(next);
        runLength = 1;
    }
    if (!readRun()) return false;
    // A chain that ends early leaves zeros, not an earlier file's bytes.
    if (offset < size) {
        const std::span<std::uint8_t> file = fileBuffer(size);
        std::fill(file.begin() + offset, file.begin() + size, 0);
    }
    return true;
}

std::optional<unsigned> Fat12Volume::writeChainData(std::uint32_t size) {
    const std::uint32_t spc = layout_.sectorsPerCluster;
    const std::size_t clusterBytes = static_cast<std::size_t>(spc) * kSectorBytes;
    if (!mounted_ || clusterBytes == 0 || size > kFileBufferBytes) return std::nullopt;
    const std::size_t k = std::max<std::size_t>(1, (size + clusterBytes - 1) / clusterBytes);
    if (k * clusterBytes > kFileBufferBytes) return std::nullopt;
    const std::span<std::uint8_t> file = fileBuffer(k * clusterBytes);

    const std::vector<unsigned> chain = lowestFreeClusters(k);
    if (chain.size() < k) return std::nullopt;

    std::fill(file.begin() + size, file.begin() + k * clusterBytes, 0);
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
    return chain.front();
}

bool Fat12Volume::writeDirChunk(std::size_t slotOffset) {
    const std::uint32_t spc = layout_.sectorsPerCluster;
    const std::size_t clusterBytes = static_cast<std::size_t>(spc) * kSectorBytes;
    if (!mounted_ || clusterBytes == 0 || slotOffset >= dirBytes()) return false;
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
    const std::size_t count = std::min<std::size_t>(spc, current_.sizeSectors - first);
    return disk_.write(static_cast<int>(layout_.rootStart + first), static_cast<int>(count),
                       dir_.data() + i * clusterBytes);
}

// The writes need a mounted volume: only then do the figures fit the buffers.
bool Fat12Volume::writeRootDir() {
    if (!mounted_) return false;
    const std::uint32_t n = std::min(layout_.rootDirSectors, kDirBufferSectors);
    if (n == 0) return true;
    return disk_.write(static_cast<int>(layout_.rootStart), static_cast<int>(n), dir_.data());
}

bool Fat12Volume::writeFats() {
    if (!mounted_) return false;
    const std::uint32_t n = std::min(layout_.sectorsPerFat, kFatImageSectors);
    if (n == 0) return true;
    return disk_.write(static_cast<int>(layout_.reservedSectors), static_cast<int>(n), fat_.data()) &&
           disk_.write(static_cast<int>(layout_.reservedSectors + n), static_cast<int>(n), fat_.data());
}

unsigned entryStartCluster(std::span<const std::uint8_t> entry) {
    if (entry.size() < kDirEntryBytes) return 0;
    return entry[26] | entry[27] << 8;
}

std::uint32_t entrySize(std::span<const std::uint8_t> entry) {
    if (entry.size() < kDirEntryBytes) return 0;
    return static_cast<std::uint32_t>(entry[28]) | static_cast<std::uint32_t>(entry[29]) << 8 |
           static_cast<std::uint32_t>(entry[30]) << 16;
}

bool entryIsDir(std::span<const std::uint8_t> entry) { return entry.size() > 11 && (entry[11] & 0x10); }

bool entryIsLabel(std::span<const std::uint8_t> entry) {
    return entry.size() > 11 && !(entry[11] & 0x10) && (entry[11] & 0x08);
}

}  // namespace df
