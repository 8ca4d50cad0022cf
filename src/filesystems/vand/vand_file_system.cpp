/*
 * Presents one side's VandCatalogue as a flat file system. Paths are names looked up through
 * slotOf, reads go through entrySectors, and writes and removals go to the catalogue's storeFile
 * and eraseEntry with this side's number. list, writeFile, remove and freeBytes answer ReadFailed
 * while the catalogue is not valid.
 */
#include "filesystems/vand/vand_file_system.h"

#include <algorithm>

#include "util/text.h"

namespace df {

namespace {

FsError storeError(StoreResult r) {
    switch (r) {
    case StoreResult::Stored: return FsError::None;
    case StoreResult::NoPlace: return FsError::DiskFull;
    case StoreResult::NoSlot: return FsError::FolderFull;
    case StoreResult::Duplicate: return FsError::Exists;
    case StoreResult::WriteFailed: return FsError::WriteFailed;
    }
    // Reached only for a value outside the five named results.
    return FsError::WriteFailed;
}

// The name of a new file as the catalogue would hold it: nothing when it
// is empty, longer than a slot holds, or changed by the name rules.
std::optional<VandName> storedName(const std::string& path) {
    if (path.empty() || path.size() > kVandNameBytes) return std::nullopt;
    const VandName n = nameOf(path);
    VandName rules = n;
    normaliseName(rules);
    // A name the rules would alter is refused rather than stored altered: "_X" would become "9X".
    // A name starting with a blank fails too, since a blank is neither letter nor digit.
    if (rules != n) return std::nullopt;
    return n;
}

}  // namespace

std::string shownName(const VandName& n) {
    return withoutTrailingBlanks(nameText(n));
}

int VandFileSystem::slotOf(const std::string& name) const {
    const std::vector<VandEntry> entries = catalogue_.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (shownName(entries[i].name) == name || nameText(entries[i].name) == name) return static_cast<int>(i);
    return -1;
}

FsResult<std::vector<FsEntry>> VandFileSystem::list(const std::string& folder) {
    if (!catalogue_.valid()) return {{}, FsError::ReadFailed};
    // A non-empty folder that names a file gives NotAFolder; anything else gives NotFound.
    if (!folder.empty()) return {{}, slotOf(folder) >= 0 ? FsError::NotAFolder : FsError::NotFound};
    std::vector<FsEntry> out;
    for (const VandEntry& e : catalogue_.entries()) out.push_back({shownName(e.name), false, e.length});
    return {std::move(out)};
}

FsResult<std::vector<std::uint8_t>> VandFileSystem::readFile(const std::string& path) {
    if (path.empty()) return {{}, FsError::IsAFolder};
    const int slot = slotOf(path);
    if (slot < 0) return {{}, FsError::NotFound};
    const VandEntry e = catalogue_.entry(slot);
    std::optional<std::vector<std::uint8_t>> sectors = entrySectors(e, false);
    if (!sectors) return {{}, FsError::ReadFailed};
    // entrySectors has already checked that the sectors hold at least length bytes, so this only
    // shrinks, dropping the tail of the last sector.
    sectors->resize(e.length);
    return {std::move(*sectors)};
}

FsStatus VandFileSystem::writeFile(const std::string& path, std::span<const std::uint8_t> data, const FsTime&) {
    if (!catalogue_.valid()) return {FsError::ReadFailed};
    const std::optional<VandName> name = storedName(path);
    if (!name) return {FsError::NameInvalid};
    if (data.size() > kZxMemoryBytes) return {FsError::TooLarge};
    return {storeError(store(codeEntry(*name, data.size()), data))};
}

FsStatus VandFileSystem::makeFolder(const std::string&, const FsTime&) { return {FsError::NotSupported}; }

FsStatus VandFileSystem::remove(const std::string& path) {
    if (!catalogue_.valid()) return {FsError::ReadFailed};
    const int slot = slotOf(path);
    if (slot < 0) return {FsError::NotFound};
    switch (erase(slot)) {
    case EraseResult::Erased: return {};
    case EraseResult::NotLast: return {FsError::NotLast};
    case EraseResult::WriteFailed: return {FsError::WriteFailed};
    }
    return {FsError::WriteFailed};
}

FsResult<std::uint64_t> VandFileSystem::freeBytes() {
    if (!catalogue_.valid()) return {0, FsError::ReadFailed};
    // Clamping keeps a damaged header word from giving a negative or too-large figure. With 110
    // the side has 690 x 512 = 353280 bytes free.
    const int next = std::clamp(catalogue_.nextFreeSector(), kVandDataStart, kVandSideSectors);
    return {static_cast<std::uint64_t>(kVandSideSectors - next) * kSectorBytes};
}

std::optional<std::vector<std::uint8_t>> VandFileSystem::entrySectors(const VandEntry& e, bool wholeMemory) {
    const std::size_t held = static_cast<std::size_t>(e.sectorCount) * kSectorBytes;
    // The run must end by sector 800. With wholeMemory the sectors must hold 49152 bytes, that is
    // at least 96, whatever length says.
    const bool inSide = e.firstSector + e.sectorCount <= kVandSideSectors;
    const bool holds = wholeMemory ? held >= kZxMemoryBytes : held >= e.length;
    if (!inSide || !holds) return std::nullopt;
    std::vector<std::uint8_t> sectors(held, 0);
    // An entry of zero sectors reads nothing, and when its length is 0 it yields an empty vector.
    if (e.sectorCount > 0 && !disk_.readMgt(side_ * kVandSideSectors + e.firstSector, e.sectorCount, sectors.data()))
        return std::nullopt;
    return sectors;
}

StoreResult VandFileSystem::store(const VandEntry& e, std::span<const std::uint8_t> data) {
    return catalogue_.storeFile(disk_, side_, e, data);
}

EraseResult VandFileSystem::erase(int slot) { return catalogue_.eraseEntry(disk_, side_, slot); }

}  // namespace df
