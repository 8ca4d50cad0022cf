// The catalogue of one side of a Vand disk (ZX Spectrum): a header sector
// with the next free sector, nine catalogue sectors of 144 entry slots of 32
// bytes, then the data area, where files lie one after another in slot
// order. It is held in memory as the ten sectors it is made of; adding a
// file and erasing the last one write back only the sectors they change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk/disk_access.h"

namespace df {

constexpr int kVandCatalogueSectors = 10;
constexpr std::size_t kVandCatalogueBytes = kVandCatalogueSectors * 512;
constexpr int kVandSlots = 144;
constexpr std::size_t kVandEntryBytes = 32;
constexpr std::size_t kVandNameBytes = 15;
// The first sector of the data area, and the sectors of a side.
constexpr int kVandDataStart = 10;
constexpr int kVandSideSectors = 800;
// A snapshot holds the 48 KB from 16384 up; a screen 6912 bytes in 14 sectors.
constexpr int kVandSnapshotSectors = 96;
constexpr int kVandScreenSectors = 14;
constexpr unsigned kZxMemoryStart = 16384;
constexpr std::size_t kZxMemoryBytes = 49152;

using VandName = std::array<std::uint8_t, kVandNameBytes>;

// One catalogue slot, its fields unpacked (words little-endian on disk).
struct VandEntry {
    std::uint8_t type = 3;  // 0 program (B), anything else shown as C
    VandName name{};        // byte 1 = 0 marks an empty slot
    std::uint16_t length = 0;
    std::uint16_t param1 = 0;
    std::uint16_t param2 = 0;
    std::uint16_t firstSector = 0;
    std::uint8_t sectorCount = 0;
    std::uint16_t blockAddress = 0;  // a snapshot's processor-state block; 0 otherwise

    bool isSnapshot() const { return (blockAddress >> 8) != 0; }
    std::array<std::uint8_t, kVandEntryBytes> bytes() const;
    static VandEntry fromBytes(std::span<const std::uint8_t> b);
    bool operator==(const VandEntry&) const = default;
};

// A name as text, e.g. for a message box caption: the 15 bytes as they are.
std::string nameText(const VandName& n);
// A name from text: the first 15 characters, padded with spaces.
VandName nameOf(const std::string& text);

// The name rules of a new entry: a first character that is neither letter
// nor digit becomes "9"; then every byte of 0x80 and above, and of 0x1F and
// below, becomes "?".
void normaliseName(VandName& n);
// The first-character rule alone, applied to `c`.
std::uint8_t firstCharacter(std::uint8_t c);

// ceil(length / 512): the sectors of a file of `length` bytes.
int sectorsFor(std::size_t length);

// The entry of a code file of `length` bytes named `name`: type 3, param1
// 25000, its sectors; firstSector is left to storeFile.
VandEntry codeEntry(const VandName& name, std::size_t length);

// One catalogue line: the name, "B" or "C" in column 17, param1 from column
// 19 padded to column 23, a comma in column 24, then the length; at most 30
// characters.
std::string catalogueLine(const VandEntry& e);

struct VandUsage {
    int usedKb = 0, freeKb = 0;
};
// "Used: U KB, Free: F KB".
std::string usageText(const VandUsage& u);

enum class StoreResult {
    Stored,
    NoPlace,    // the data would pass the side's last sector
    NoSlot,     // all 144 slots used
    Duplicate,  // a slot with the same 15 name bytes
    WriteFailed,
};
enum class EraseResult { Erased, NotLast, WriteFailed };

class VandCatalogue {
public:
    std::array<std::uint8_t, kVandCatalogueBytes>& bytes() { return bytes_; }
    const std::array<std::uint8_t, kVandCatalogueBytes>& bytes() const { return bytes_; }

    // Reads side `side`'s ten sectors in MGT order. On failure the catalogue
    // is emptied (all zero) and false returned, so that nothing is shown or
    // written from a half-read catalogue.
    bool load(DiskAccess& disk, int side);
    // Empties it (all zero); such a catalogue refuses every store and erase.
    void clear();
    // Whether it holds what a disk gave; a cleared catalogue does not.
    bool valid() const { return valid_; }
    void setValid(bool v) { valid_ = v; }

    int nextFreeSector() const;
    // The used slots in order, up to the first empty one.
    std::vector<VandEntry> entries() const;
    VandEntry entry(int slot) const;
    VandUsage usage() const;

    // Adds a file of e.sectorCount sectors with `data` (shorter data is
    // padded with zeros, longer data cut). firstSector is set here. The data
    // is written first, then the header, then the slot's catalogue sector.
    // Any failed write leaves the in-memory catalogue as it was before.
    StoreResult storeFile(DiskAccess& disk, int side, VandEntry e, std::span<const std::uint8_t> data);
    // Erases the file in `slot` if it is the last one: the slot's catalogue
    // sector, then the header. A failed write leaves the in-memory catalogue
    // as it was before.
    EraseResult eraseEntry(DiskAccess& disk, int side, int slot);

private:
    bool writeSector(DiskAccess& disk, int side, int sector) const;
    std::array<std::uint8_t, kVandCatalogueBytes> bytes_{};
    bool valid_ = false;
};

}  // namespace df
