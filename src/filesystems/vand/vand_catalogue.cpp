/*
 * Packs and unpacks 32-byte catalogue slots, formats names and list lines, and keeps one side's
 * ten catalogue sectors in a byte array that load fills. storeFile and eraseEntry change that
 * array, write back only the header sector and the slot's sector, and restore the earlier bytes if
 * either write fails. The valid_ flag, set by a full load and cleared by clear, gates both
 * changes.
 */
#include "filesystems/vand/vand_catalogue.h"

#include <algorithm>

#include "util/bytes.h"

namespace df {

namespace {

// Slots follow the 512-byte header sector, so slot k lies at 512 + 32k. Slot 143 ends at byte
// 5120, the end of the ten sectors, and each sector holds 16 whole slots.
constexpr std::size_t kSlotsStart = 512;

std::size_t slotOffset(int slot) { return kSlotsStart + kVandEntryBytes * static_cast<std::size_t>(slot); }

void putWord(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

bool isAlnum(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::array<std::uint8_t, kVandEntryBytes> VandEntry::bytes() const {
    std::array<std::uint8_t, kVandEntryBytes> b{};
    b[0] = type;
    std::copy(name.begin(), name.end(), b.begin() + 1);
    putWord(&b[16], length);
    putWord(&b[18], param1);
    putWord(&b[20], param2);
    putWord(&b[22], firstSector);
    b[24] = sectorCount;
    putWord(&b[25], blockAddress);
    return b;
}

VandEntry VandEntry::fromBytes(std::span<const std::uint8_t> b) {
    VandEntry e;
    e.type = u8(b, 0);
    for (std::size_t i = 0; i < kVandNameBytes; ++i) e.name[i] = u8(b, 1 + i);
    e.length = le16(b, 16);
    e.param1 = le16(b, 18);
    e.param2 = le16(b, 20);
    e.firstSector = le16(b, 22);
    e.sectorCount = u8(b, 24);
    e.blockAddress = le16(b, 25);
    return e;
}

std::string nameText(const VandName& n) { return {n.begin(), n.end()}; }

VandName nameOf(const std::string& text) {
    VandName n;
    n.fill(' ');
    // Text longer than 15 characters is cut. Shorter text keeps the blanks from fill, so "GAME"
    // becomes "GAME" and eleven blanks.
    std::copy_n(text.begin(), std::min(text.size(), kVandNameBytes), n.begin());
    return n;
}

std::uint8_t firstCharacter(std::uint8_t c) { return isAlnum(c) ? c : '9'; }

void normaliseName(VandName& n) {
    n[0] = firstCharacter(n[0]);
    for (std::uint8_t& c : n)
        if (c >= 0x80 || c <= 0x1F) c = '?';
}

int sectorsFor(std::size_t length) { return static_cast<int>((length + 511) / 512); }

VandEntry codeEntry(const VandName& name, std::size_t length) {
    VandEntry e;
    e.type = 3;
    e.name = name;
    // writeFile refuses more than 49152 bytes, so the length fits 16 bits and the count is at most
    // 96 sectors.
    e.length = static_cast<std::uint16_t>(length);
    e.param1 = 25000;
    e.sectorCount = static_cast<std::uint8_t>(sectorsFor(length));
    return e;
}

std::string catalogueLine(const VandEntry& e) {
    // Columns are filled in a blank line, then cut. With param1 25000 and length 6912 the line has
    // the name in columns 0-14, "C" at 17, "25000" at 19-23, "," at 24 and "6912" at 25-28: 29
    // characters.
    std::string line(60, ' ');
    for (std::size_t i = 0; i < kVandNameBytes; ++i) {
        // A 0 byte would end the line in the list box; it shows as a blank.
        const std::uint8_t c = e.name[i];
        line[i] = c == 0 ? ' ' : static_cast<char>(c);
    }
    line[17] = e.type == 0 ? 'B' : 'C';
    const std::string p1 = std::to_string(e.param1);
    line.replace(19, p1.size(), p1);
    line[24] = ',';
    const std::string len = std::to_string(e.length);
    line.replace(25, len.size(), len);
    return line.substr(0, std::min<std::size_t>(30, 25 + len.size()));
}

std::string usageText(const VandUsage& u) {
    return "Used: " + std::to_string(u.usedKb) + " KB, Free: " + std::to_string(u.freeKb) + " KB";
}

void VandCatalogue::clear() {
    bytes_.fill(0);
    valid_ = false;
}

bool VandCatalogue::load(DiskAccess& disk, int side) {
    if (disk.readMgt(side * kVandSideSectors, kVandCatalogueSectors, bytes_.data())) {
        valid_ = true;
        return true;
    }
    clear();
    return false;
}

int VandCatalogue::nextFreeSector() const { return le16(bytes_, 0); }

VandEntry VandCatalogue::entry(int slot) const {
    if (slot < 0 || slot >= kVandSlots) return {};
    return VandEntry::fromBytes(std::span(bytes_).subspan(slotOffset(slot), kVandEntryBytes));
}

std::vector<VandEntry> VandCatalogue::entries() const {
    std::vector<VandEntry> out;
    for (int slot = 0; slot < kVandSlots; ++slot) {
        // Used slots run unbroken from slot 0, so the first empty one ends the list.
        if (bytes_[slotOffset(slot) + 1] == 0) break;
        out.push_back(entry(slot));
    }
    return out;
}

VandUsage VandCatalogue::usage() const {
    const int next = nextFreeSector();
    // Two sectors make one KB. With the next free sector at 110, 100 data sectors are used (50 KB)
    // and 690 are free (345 KB). Integer division drops an odd half sector.
    return {(next - kVandDataStart) / 2, (kVandSideSectors - next) / 2};
}

bool VandCatalogue::writeSector(DiskAccess& disk, int side, int sector) const {
    return disk.writeMgt(side * kVandSideSectors + sector, 1, bytes_.data() + static_cast<std::size_t>(sector) * 512);
}

StoreResult VandCatalogue::storeFile(DiskAccess& disk, int side, VandEntry e, std::span<const std::uint8_t> data) {
    const int next = nextFreeSector();
    // A header word inside the catalogue sectors (a damaged or foreign side)
    // would put the data over the catalogue itself.
    if (!valid_ || next < kVandDataStart || next + e.sectorCount > kVandSideSectors) return StoreResult::NoPlace;
    // The scan stops at the first empty slot, so the name is compared only with the used slots
    // before it.
    int free = -1;
    for (int slot = 0; slot < kVandSlots; ++slot) {
        const std::size_t at = slotOffset(slot);
        if (bytes_[at + 1] == 0) {
            free = slot;
            break;
        }
        if (std::equal(e.name.begin(), e.name.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at + 1)))
            return StoreResult::Duplicate;
    }
    if (free < 0) return StoreResult::NoSlot;

    // Files lie back to back, so the new one starts at the next free sector. The header word then
    // moves past its sectors: 110 plus 14 gives 124.
    e.firstSector = static_cast<std::uint16_t>(next);
    if (e.sectorCount > 0) {
        std::vector<std::uint8_t> sectors(static_cast<std::size_t>(e.sectorCount) * 512, 0);
        // Data beyond sectorCount x 512 bytes is dropped, and the rest of the last sector stays
        // zero.
        std::copy_n(data.begin(), std::min(data.size(), sectors.size()), sectors.begin());
        if (!disk.writeMgt(side * kVandSideSectors + next, e.sectorCount, sectors.data()))
            return StoreResult::WriteFailed;
    }
    // This copy, taken before any change, lets a failed header or slot write restore the in-memory
    // catalogue exactly.
    const auto before = bytes_;
    const auto slotBytes = e.bytes();
    std::copy(slotBytes.begin(), slotBytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(slotOffset(free)));
    putWord(bytes_.data(), static_cast<unsigned>(next + e.sectorCount));
    // The header first: should the slot's sector then fail, the side loses
    // the file's sectors but no later file is written over a listed one.
    if (!writeSector(disk, side, 0) || !writeSector(disk, side, static_cast<int>(slotOffset(free) / 512))) {
        bytes_ = before;
        return StoreResult::WriteFailed;
    }
    return StoreResult::Stored;
}

EraseResult VandCatalogue::eraseEntry(DiskAccess& disk, int side, int slot) {
    if (!valid_ || slot < 0 || slot >= kVandSlots) return EraseResult::NotLast;
    const std::size_t p = slotOffset(slot);
    // The slot is last if it is slot 143 (at byte 5088) or if the next slot's name byte, 33 bytes
    // on, is 0.
    const bool last = p >= kVandCatalogueBytes - kVandEntryBytes || bytes_[p + 33] == 0;
    if (!last) return EraseResult::NotLast;
    const auto before = bytes_;
    // Byte 24 is the slot's sector count. With the next free sector at 124 and 14 sectors, it goes
    // back to 110.
    const int next = nextFreeSector() - bytes_[p + 24];
    // Never below the data area, so that a later file cannot land on the
    // catalogue of a damaged side.
    putWord(bytes_.data(), static_cast<unsigned>(std::max(next, kVandDataStart)));
    // Zeroing the slot also zeroes its byte 1, which marks it empty and ends entries() there.
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(p), kVandEntryBytes, 0);
    // The slot first: should the header then fail, the side only loses the
    // file's sectors.
    if (!writeSector(disk, side, static_cast<int>(p / 512)) || !writeSector(disk, side, 0)) {
        bytes_ = before;
        return EraseResult::WriteFailed;
    }
    return EraseResult::Erased;
}

}  // namespace df
