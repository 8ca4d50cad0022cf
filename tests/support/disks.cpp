/*
 * Builds deterministic disk fixtures for the tests. FatBoot presets are serialised into boot
 * sectors, and rawDisk fills an image with stamped sectors that sectorOf and putSector then
 * address in 512-byte units. msaFile wraps such an image into MSA track records through msaRecord,
 * while rawOfMsa and msaLengthWords read MSA bytes back on their own. Vand disks are built on raw
 * images and loaded onto a VirtualDrive. run and haveTool reach the shell for peer programs.
 */
#include "support/disks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "util/bytes.h"

namespace df::test {

namespace {

constexpr std::size_t kSector = 512;

// Stores the low 16 bits of v little-endian at at and at+1, which must both lie inside b.
void le16At(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A sector whose bytes depend on its number and the seed, never all equal.
Bytes stamped(int n, std::uint32_t seed) {
    // Seed and sector number are mixed into the starting state, so each (n, seed) pair has its own
    // byte sequence; each byte is bits 16 to 23 of the next state.
    Bytes s(kSector);
    std::uint32_t x = seed * 2654435761u + static_cast<std::uint32_t>(n) * 40503u + 1;
    for (std::size_t i = 0; i < kSector; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<std::uint8_t>(x >> 16);
    }
    // Overwrites the first two generated bytes: sector 3 starts 03 00.
    le16At(s, 0, static_cast<unsigned>(n));  // the sector's own number first
    return s;
}

}  // namespace

// The FatBoot defaults already hold this layout: 2 sectors a cluster, 112 root entries, 1440
// sectors, media 0xF9, 3 sectors a FAT, 9 a track, 2 sides.
FatBoot pc720kBoot() { return {}; }

FatBoot pc1440kBoot() {
    FatBoot b;
    b.sectorsPerCluster = 1;
    b.rootEntries = 224;
    b.totalSectors = 2880;
    b.media = 0xF0;
    b.sectorsPerFat = 9;
    b.spt = 18;
    return b;
}

// Example: 9 spt, 80 cylinders, 2 sides gives 1440 sectors and media 0xF9. The 112 default root
// entries fill 7 sectors of 16 entries.
FatBoot atariStBoot(int spt, int cyls, int sides) {
    FatBoot b;
    b.jump = 0x60;  // BRA.S
    b.totalSectors = spt * cyls * sides;
    b.media = sides == 1 ? 0xF8 : 0xF9;
    b.sectorsPerFat = 5;
    b.spt = spt;
    b.sides = sides;
    return b;
}

Bytes fatBootSector(const FatBoot& f) {
    Bytes b(kSector, 0);
    b[0] = f.jump;
    // Byte 1 is the jump's displacement, and the OEM name is 6 bytes for the BRA.S jump and 8 for
    // the others. The int fields are cut to 8 or 16 bits.
    b[1] = f.jump == 0x60 ? 0x38 : 0x3C;
    b[2] = 0x90;
    std::memcpy(&b[3], f.jump == 0x60 ? "Loader" : "MTOO4043", f.jump == 0x60 ? 6 : 8);
    le16At(b, 11, 512);
    b[13] = static_cast<std::uint8_t>(f.sectorsPerCluster);
    le16At(b, 14, static_cast<unsigned>(f.reservedSectors));
    b[16] = static_cast<std::uint8_t>(f.fats);
    le16At(b, 17, static_cast<unsigned>(f.rootEntries));
    le16At(b, 19, static_cast<unsigned>(f.totalSectors));
    b[21] = f.media;
    le16At(b, 22, static_cast<unsigned>(f.sectorsPerFat));
    le16At(b, 24, static_cast<unsigned>(f.spt));
    le16At(b, 26, static_cast<unsigned>(f.sides));
    // A boot sector with jump 0x60 keeps zeros in its last two bytes.
    if (f.jump == 0xE9 || f.jump == 0xEB) {
        b[510] = 0x55;
        b[511] = 0xAA;
    }
    return b;
}

Bytes samDirectorySector() {
    Bytes b(kSector, 0);
    b[0] = 19;  // CODE
    std::memcpy(&b[1], "SAMDOS    ", 10);
    b[11] = 0;
    b[12] = 20;  // sectors
    b[13] = 4;   // first track
    b[14] = 1;   // first sector
    b[15] = 0xFF;
    b[16] = 0xFF;
    b[17] = 0x0F;
    b[236] = 1;  // start page
    return b;
}

Bytes vandHeaderSector(int nextFree) {
    Bytes b(kSector, 0);
    le16At(b, 0, static_cast<unsigned>(nextFree));
    std::memcpy(&b[2], "VANDDISK", 8);
    return b;
}

// Example: {10, 80, 2} gives 1600 sectors, 819200 bytes. A non-empty boot is copied only for its
// first 512 bytes.
Bytes rawDisk(const Geometry& g, std::uint32_t seed, const Bytes& boot) {
    const int total = g.spt * g.cyls * g.sides;
    Bytes img;
    img.reserve(static_cast<std::size_t>(total) * kSector);
    for (int n = 0; n < total; ++n) {
        const Bytes s = n == 0 && !boot.empty() ? boot : stamped(n, seed);
        img.insert(img.end(), s.begin(), s.begin() + kSector);
    }
    return img;
}

// Needs (n + 1) × 512 <= image.size().
Bytes sectorOf(const Bytes& image, int n) {
    const std::size_t at = static_cast<std::size_t>(n) * kSector;
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(at),
                 image.begin() + static_cast<std::ptrdiff_t>(at + kSector));
}

// Copies exactly the first 512 bytes of sector, which must hold at least that many.
void putSector(Bytes& image, int n, const Bytes& sector) {
    std::copy_n(sector.begin(), kSector, image.begin() + static_cast<std::ptrdiff_t>(n) * kSector);
}

// Each 10240-byte cylinder holds side 0's ten sectors and then side 1's, and numbers 800 and up
// are side 1. Example: n = 813 gives side 1, r = 13, so 10240 + 5120 + 3 × 512 = 16896.
std::size_t mgtByteOffset(int n) {
    const int side = n / 800, r = n % 800;
    return static_cast<std::size_t>(r / 10) * 10240 + static_cast<std::size_t>(side) * 5120 +
           static_cast<std::size_t>(r % 10) * kSector;
}

// Runs are capped at 0xFFFF bytes. Example: 512 zeros pack to E5 00 02 00, and a lone E5 becomes
// E5 E5 00 01.
Bytes msaRecord(const Bytes& track, bool compress) {
    Bytes data;
    if (compress) {
        for (std::size_t i = 0; i < track.size();) {
            std::size_t j = i;
            while (j < track.size() && track[j] == track[i] && j - i < 0xFFFF) ++j;
            const std::size_t run = j - i;
            if (run >= 5 || track[i] == 0xE5) {
                data.push_back(0xE5);
                data.push_back(track[i]);
                data.push_back(static_cast<std::uint8_t>(run >> 8));
                data.push_back(static_cast<std::uint8_t>(run));
                i = j;
            } else {
                data.push_back(track[i++]);
            }
        }
    }
    // Keeps a packed record strictly shorter than the track, so a length equal to the track length
    // always means a raw record.
    if (!compress || data.size() >= track.size()) data = track;
    // A raw record's length is the track length, whose high byte is 2 x spt.
    const std::size_t len = data.size();
    Bytes rec;
    rec.reserve(len + 2);
    rec.push_back(static_cast<std::uint8_t>(len >> 8));
    rec.push_back(static_cast<std::uint8_t>(len));
    rec.insert(rec.end(), data.begin(), data.end());
    return rec;
}

// Header words are big-endian: 0x0E0F, spt, sides minus 1, first track 0, last track cyls minus 1.
// Track t is cylinder t / sides, side t % sides, and a short raw image is padded with zeros.
Bytes msaFile(const Geometry& g, const Bytes& raw, bool compress) {
    Bytes f{0x0E,
            0x0F,
            0,
            static_cast<std::uint8_t>(g.spt),
            0,
            static_cast<std::uint8_t>(g.sides - 1),
            0,
            0,
            0,
            static_cast<std::uint8_t>(g.cyls - 1)};
    const std::size_t trackBytes = static_cast<std::size_t>(g.spt) * kSector;
    for (int t = 0; t < g.cyls * g.sides; ++t) {
        Bytes track(trackBytes, 0);
        const std::size_t at = static_cast<std::size_t>(t) * trackBytes;
        if (at < raw.size())
            std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(at), std::min(trackBytes, raw.size() - at),
                        track.begin());
        const Bytes rec = msaRecord(track, compress);
        f.insert(f.end(), rec.begin(), rec.end());
    }
    return f;
}

// Example: 9 spt, 2 sides and tracks 0 to 79 give 4608-byte tracks and 160 records. A length
// running past the file is clipped to its end.
Bytes rawOfMsa(const Bytes& msa) {
    Bytes raw;
    if (msa.size() < 10) return raw;
    const std::size_t trackBytes = static_cast<std::size_t>(msa[2] << 8 | msa[3]) * kSector;
    const std::size_t tracks = static_cast<std::size_t>((msa[4] << 8 | msa[5]) + 1) *
                               static_cast<std::size_t>((msa[8] << 8 | msa[9]) - (msa[6] << 8 | msa[7]) + 1);
    std::size_t pos = 10;
    for (std::size_t t = 0; t < tracks && pos + 2 <= msa.size(); ++t) {
        const std::size_t len = static_cast<std::size_t>(msa[pos] << 8 | msa[pos + 1]);
        pos += 2;
        const std::size_t end = std::min(pos + len, msa.size());
        if (len == trackBytes) {
            raw.insert(raw.end(), msa.begin() + static_cast<std::ptrdiff_t>(pos),
                       msa.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
            for (std::size_t i = pos; i < end;) {
                // An E5 with fewer than 4 bytes left in the record is copied as a literal.
                if (msa[i] == 0xE5 && i + 4 <= end) {
                    raw.insert(raw.end(), static_cast<std::size_t>(msa[i + 2] << 8 | msa[i + 3]), msa[i + 1]);
                    i += 4;
                } else {
                    raw.push_back(msa[i++]);
                }
            }
        }
        pos = end;
    }
    return raw;
}

// Each step skips the word and the record it counts. A word whose record runs past the end is
// still listed, and the walk ends once fewer than 2 bytes remain.
std::vector<unsigned> msaLengthWords(const Bytes& msa) {
    std::vector<unsigned> words;
    for (std::size_t pos = 10; pos + 2 <= msa.size(); pos += 2 + (msa[pos] << 8 | msa[pos + 1]))
        words.push_back(static_cast<unsigned>(msa[pos] << 8 | msa[pos + 1]));
    return words;
}

// Needs at + n <= b.size().
Bytes bytesAt(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

std::vector<IdHeader> ids(int c, int h, const std::vector<int>& rs, int n) {
    std::vector<IdHeader> v;
    for (int r : rs)
        v.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(r),
                     static_cast<std::uint8_t>(n)});
    return v;
}

Bytes vandDisk(bool sideA, bool sideB, std::uint32_t seed) {
    Bytes img = rawDisk({10, 80, 2}, seed);
    // A side that is off gets a zero sector in place of its stamped one.
    putSector(img, 0, sideA ? vandHeaderSector(10) : Bytes(kSector, 0));
    // MGT sector 800 (side 1, track 0, sector 1) is FAT sector 10.
    putSector(img, 10, sideB ? vandHeaderSector(25) : Bytes(kSector, 0));
    return img;
}

void loadVandDisk(VirtualDrive& d, bool sideA, bool sideB, bool sideBHead0) {
    d.loadStandard(80, 2, 10, vandDisk(sideA, sideB));
    if (!sideBHead0) return;
    // Only the ID field's head changes; the sector data stays as loaded.
    for (int c = 0; c < 80; ++c)
        for (VirtualSector& s : d.track(c, 1).sectors) s.id.head = 0;
}

// Returns std::system's result, zero when the command exits 0.
int run(const std::string& command) { return std::system(command.c_str()); }

std::uint16_t teleDiskCrc(const Bytes& b) {
    unsigned c = 0;
    for (std::uint8_t x : b) {
        c ^= x << 8;
        // Shifts left and XORs 0xA097 when bit 15 was set, masking to 16 bits; empty input gives
        // 0.
        for (int i = 0; i < 8; ++i) c = (c & 0x8000 ? c << 1 ^ 0xA097 : c << 1) & 0xFFFF;
    }
    return static_cast<std::uint16_t>(c);
}

// The tool name goes into the shell command unquoted.
bool haveTool(const std::string& tool) { return run("command -v " + tool + " >/dev/null 2>&1") == 0; }

}  // namespace df::test
