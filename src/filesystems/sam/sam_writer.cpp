#include "filesystems/sam/sam_writer.h"

#include <algorithm>
#include <cstring>

#include "util/text.h"

namespace df {

namespace {

constexpr std::uint32_t kPage = 16384;
constexpr std::uint8_t kNoExec = 0xFF;

// The start as the directory and the header keep it: the page below the
// address's (bits 0-4) and the offset within it seen from 32768.
struct SamAddress {
    std::uint8_t page;
    std::uint16_t offset;
};
SamAddress samAddress(std::uint32_t start) {
    return {static_cast<std::uint8_t>(start / kPage - 1), static_cast<std::uint16_t>(start % kPage + 0x8000)};
}

void putLe16(std::uint8_t* at, unsigned v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

std::span<const std::uint8_t> entryAt(const SamDirectory& dir, int slot) {
    return {dir.data() + static_cast<std::size_t>(slot) * kSamEntryBytes, kSamEntryBytes};
}

bool nameTaken(const SamDirectory& dir, const std::string& name) {
    for (int k = 0; k < kSamEntries; ++k) {
        const auto e = entryAt(dir, k);
        if (e[0] != 0 && equalIgnoringAsciiCase(samPathName(e), name)) return true;
    }
    return false;
}

int freeSlot(const SamDirectory& dir) {
    for (int k = 0; k < kSamEntries; ++k)
        if (entryAt(dir, k)[0] == 0) return k;
    return -1;
}

// The lowest `count` sectors no used entry's map holds; empty when there
// are fewer.
std::vector<int> freeSectors(const SamDirectory& dir, int count) {
    std::vector<int> found;
    for (int n = kSamFirstDataSector; n < kMgtSectors && static_cast<int>(found.size()) < count; ++n) {
        bool used = false;
        for (int k = 0; k < kSamEntries && !used; ++k) used = entryAt(dir, k)[0] != 0 && samMapHas(entryAt(dir, k), n);
        if (!used) found.push_back(n);
    }
    if (static_cast<int>(found.size()) < count) found.clear();
    return found;
}

std::uint8_t trackByte(int n) {
    return static_cast<std::uint8_t>((n % kMgtSideSectors) / kMgtSpt + (n >= kMgtSideSectors ? 0x80 : 0));
}
std::uint8_t sectorByte(int n) { return static_cast<std::uint8_t>(n % kMgtSpt + 1); }

// The 9-byte header: type, length modulo 16384, start offset, two unused
// bytes, whole pages, start page.
SamHeader samNewHeader(const SamNewFile& f) {
    SamHeader h{};
    const SamAddress a = samAddress(f.start);
    h[0] = f.type;
    putLe16(&h[1], static_cast<unsigned>(f.data.size() % kPage));
    putLe16(&h[3], a.offset);
    h[7] = static_cast<std::uint8_t>(f.data.size() / kPage);
    h[8] = a.page;
    return h;
}

// The file's sectors in chain order, 512 bytes each: the header and 501
// bytes, then 510 a sector, each ending with the link to the next (the
// last with 0, 0).
std::vector<std::uint8_t> chainBytes(const SamNewFile& f, const std::vector<int>& sectors) {
    std::vector<std::uint8_t> out(sectorBytes(static_cast<int>(sectors.size())), 0);
    const SamHeader h = samNewHeader(f);
    std::copy(h.begin(), h.end(), out.begin());
    std::size_t at = 0;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        std::uint8_t* s = out.data() + sectorBytes(static_cast<int>(i));
        const std::size_t skip = i == 0 ? kSamHeaderBytes : 0;
        const std::size_t n = std::min(kSamSectorData - skip, f.data.size() - at);
        std::copy_n(f.data.data() + at, n, s + skip);
        at += n;
        if (i + 1 < sectors.size()) {
            s[kSectorBytes - 2] = trackByte(sectors[i + 1]);
            s[kSectorBytes - 1] = sectorByte(sectors[i + 1]);
        }
    }
    return out;
}

// Writes the chain's sectors, one write per run of consecutive ones.
bool writeChain(DiskAccess& disk, const std::vector<int>& sectors, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < sectors.size();) {
        std::size_t end = i + 1;
        while (end < sectors.size() && sectors[end] == sectors[end - 1] + 1) ++end;
        const int count = static_cast<int>(end - i);
        if (!disk.writeMgt(sectors[i], count, bytes.data() + sectorBytes(static_cast<int>(i)))) return false;
        i = end;
    }
    return true;
}

}  // namespace

bool samNameAllowed(const std::string& name) {
    if (name.empty() || name.size() > kSamNameMax || name.front() == ' ' || name.back() == ' ') return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

int samSectorsFor(std::size_t length) {
    return static_cast<int>((length + kSamHeaderBytes + kSamSectorData - 1) / kSamSectorData);
}

std::array<std::uint8_t, kSamEntryBytes> samNewEntry(const SamNewFile& f, const std::vector<int>& sectors) {
    std::array<std::uint8_t, kSamEntryBytes> e{};
    const SamHeader h = samNewHeader(f);
    e[0] = f.type;
    std::memset(&e[1], ' ', kSamNameMax);
    std::copy(f.name.begin(), f.name.end(), e.begin() + 1);
    // The sector count, high byte first.
    e[11] = static_cast<std::uint8_t>(sectors.size() >> 8);
    e[12] = static_cast<std::uint8_t>(sectors.size());
    e[13] = trackByte(sectors.front());
    e[14] = sectorByte(sectors.front());
    for (const int n : sectors) {
        const int bit = n - kSamFirstDataSector;
        e[kSamMapOffset + static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
    // Start page and offset, pages and length modulo 16384: as the header has them.
    e[236] = h[8];
    e[237] = h[3];
    e[238] = h[4];
    e[239] = h[7];
    e[240] = h[1];
    e[241] = h[2];
    e[242] = e[243] = e[244] = kNoExec;
    return e;
}

SamStoreResult storeSamFile(DiskAccess& disk, SamDirectory& dir, const SamNewFile& f) {
    if (nameTaken(dir, f.name)) return SamStoreResult::NameTaken;
    const int slot = freeSlot(dir);
    if (slot < 0) return SamStoreResult::NoEntry;
    const std::vector<int> sectors = freeSectors(dir, samSectorsFor(f.data.size()));
    if (sectors.empty()) return SamStoreResult::NoSpace;
    if (!writeChain(disk, sectors, chainBytes(f, sectors))) return SamStoreResult::WriteFailed;
    const auto entry = samNewEntry(f, sectors);
    const SamDirectory before = dir;
    std::copy(entry.begin(), entry.end(), dir.begin() + static_cast<std::ptrdiff_t>(slot) * kSamEntryBytes);
    // Slot k is half of MGT sector k / 2: the whole sector goes back.
    const int dirSector = slot / 2;
    if (!disk.writeMgt(dirSector, 1, dir.data() + sectorBytes(dirSector))) {
        dir = before;
        return SamStoreResult::WriteFailed;
    }
    return SamStoreResult::Stored;
}

}  // namespace df
