/*
 * Presents a SAM directory through FileSystem, reading only. The constructor reads the directory
 * once and builds the listing. find, list, readFile and freeBytes share that listing through
 * entry(), by line index. Writing, folders and removal answer NotSupported.
 */
#include "filesystems/sam/sam_file_system.h"

#include <bit>

namespace df {

SamFileSystem::SamFileSystem(DiskAccess& disk) : disk_(disk) {
    tracksRead_ = readSamDirectory(disk_, dir_);
    listing_ = samListing(dir_);
}

std::span<const std::uint8_t> SamFileSystem::entry(std::size_t line) const {
    return {dir_.data() + listing_.offsets.at(line), kSamEntryBytes};
}

std::optional<std::size_t> SamFileSystem::find(const std::string& name) const {
    for (std::size_t i = 0; i < listing_.offsets.size(); ++i) {
        const auto e = entry(i);
        // Matches the raw ten-byte name or the trimmed path name. With duplicate names the first
        // in directory order wins.
        if (samName(e) == name || samPathName(e) == name) return i;
    }
    return std::nullopt;
}

FsResult<std::vector<FsEntry>> SamFileSystem::list(const std::string& folder) {
    // Only the root is a folder; naming an existing file answers NotAFolder rather than NotFound.
    if (!folder.empty() && folder != "/") return {{}, find(folder) ? FsError::NotAFolder : FsError::NotFound};
    if (!directoryWhole()) return {{}, FsError::ReadFailed};
    std::vector<FsEntry> entries;
    for (std::size_t i = 0; i < listing_.offsets.size(); ++i)
        entries.push_back({samPathName(entry(i)), false, samLength(entry(i))});
    return {entries};
}

FsResult<std::vector<std::uint8_t>> SamFileSystem::readFile(const std::string& path) {
    const std::optional<std::size_t> line = find(path);
    if (!line) return {{}, FsError::NotFound};
    SamFileContents file = reader_.read(disk_, entry(*line));
    // Any ending but Whole, even after some bytes were gathered, gives no data.
    if (file.end != SamFileEnd::Whole) return {{}, FsError::ReadFailed};
    return {std::move(file.data)};
}

FsStatus SamFileSystem::writeFile(const std::string&, std::span<const std::uint8_t>, const FsTime&) {
    return {FsError::NotSupported};
}

FsStatus SamFileSystem::makeFolder(const std::string&, const FsTime&) { return {FsError::NotSupported}; }

FsStatus SamFileSystem::remove(const std::string&) { return {FsError::NotSupported}; }

FsResult<std::uint64_t> SamFileSystem::freeBytes() {
    if (!directoryWhole()) return {0, FsError::ReadFailed};
    // The maps of all used entries laid over one another.
    std::array<std::uint8_t, kSamMapBytes> used{};
    for (std::size_t i = 0; i < listing_.offsets.size(); ++i) {
        const auto map = entry(i).subspan(kSamMapOffset, kSamMapBytes);
        // OR-ing the maps counts a sector claimed by two entries once.
        for (std::size_t m = 0; m < kSamMapBytes; ++m) used[m] |= map[m];
    }
    int usedSectors = 0;
    for (const std::uint8_t byte : used) usedSectors += std::popcount(byte);
    // Free space counts data sectors in no map: with 100 used, 1460 of 1560 remain, in sector
    // bytes.
    return {sectorBytes(kSamDataSectors - usedSectors)};
}

}  // namespace df
