// A hand-laid SAM Coupe disk for the extractor tests: 819,200 bytes in raw
// layout (track after track, side 0 before side 1), as the SAM's own DOS
// lays it out. Directory slot k is bytes (k mod 2) x 256 of MGT sector k / 2
// (tracks 0 to 3 of side 0). A file's sectors are given in chain order; the
// writer sets their map bits, puts the 9-byte header and 501 bytes into the
// first, 510 bytes into each other, and links each to the next with its
// track byte (bit 7 for side 1) and sector number; the last links to 0, 0.
// Written here from the disk format, not with the program's reader.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "disk/disk_access.h"
#include "filesystems/sam/sam_directory.h"
#include "support/disks.h"
#include "support/fakes.h"

namespace df::test {

// One file as the directory and its sectors describe it.
struct SamFile {
    std::uint8_t type = 19;  // directory type byte (bit 7 and 6: hidden, protected)
    std::string name;        // padded with blanks to 10 bytes
    Bytes body;              // the file's bytes
    std::vector<int> sectors;  // MGT sectors in chain order
    std::uint8_t startPage = 1;
    std::uint16_t startOffset = 0x8000;
    std::uint8_t execPage = 0xFF;  // 0xFF: no execution address
    std::uint16_t execOffset = 0;
};

class SamImage {
public:
    static constexpr std::size_t kBytes = 819200;

    SamImage() : img_(kBytes, 0) {}

    // Byte offset of MGT sector n in raw layout.
    static std::size_t offset(int n) { return mgtByteOffset(n); }
    // The track byte and the sector byte that name MGT sector n in a link.
    static std::uint8_t trackByte(int n) { return static_cast<std::uint8_t>((n % 800) / 10 + (n >= 800 ? 128 : 0)); }
    static std::uint8_t sectorByte(int n) { return static_cast<std::uint8_t>(n % 10 + 1); }

    // Directory slot k (0 to 79), its 256 bytes in the image.
    std::uint8_t* entry(int k) { return img_.data() + offset(k / 2) + static_cast<std::size_t>(k % 2) * 256; }
    std::uint8_t* sector(int n) { return img_.data() + offset(n); }

    void setMapBit(int k, int n) { entry(k)[15 + (n - 40) / 8] |= static_cast<std::uint8_t>(1 << ((n - 40) % 8)); }
    void link(int from, std::uint8_t track, std::uint8_t sector) {
        this->sector(from)[510] = track;
        this->sector(from)[511] = sector;
    }

    // Lays out `f` in slot k: its entry and its sectors.
    void file(int k, const SamFile& f) {
        std::uint8_t* e = entry(k);
        std::memset(e, 0, 256);
        e[0] = f.type;
        std::string name = f.name;
        name.resize(10, ' ');
        std::memcpy(e + 1, name.data(), 10);
        e[11] = static_cast<std::uint8_t>(f.sectors.size() >> 8);
        e[12] = static_cast<std::uint8_t>(f.sectors.size());
        if (!f.sectors.empty()) {
            e[13] = trackByte(f.sectors[0]);
            e[14] = sectorByte(f.sectors[0]);
        }
        for (int n : f.sectors) setMapBit(k, n);
        const std::size_t len = f.body.size();
        const std::uint8_t pages = static_cast<std::uint8_t>(len / 16384);
        const std::uint16_t mod = static_cast<std::uint16_t>(len % 16384);
        e[236] = f.startPage;
        e[237] = f.startOffset & 0xFF;
        e[238] = f.startOffset >> 8;
        e[239] = pages;
        e[240] = mod & 0xFF;
        e[241] = mod >> 8;
        e[242] = f.execPage;
        e[243] = f.execOffset & 0xFF;
        e[244] = f.execOffset >> 8;

        std::size_t at = 0;
        for (std::size_t i = 0; i < f.sectors.size(); ++i) {
            std::uint8_t* s = sector(f.sectors[i]);
            std::memset(s, 0, 512);
            std::size_t room = 510;
            std::uint8_t* data = s;
            if (i == 0) {
                s[0] = f.type & 0x3F;
                s[1] = mod & 0xFF;
                s[2] = mod >> 8;
                s[3] = f.startOffset & 0xFF;
                s[4] = f.startOffset >> 8;
                s[7] = pages;
                s[8] = f.startPage;
                data += 9;
                room = 501;
            }
            const std::size_t n = std::min(room, len - std::min(len, at));
            if (n) std::memcpy(data, f.body.data() + at, n);
            at += n;
            if (i + 1 < f.sectors.size()) link(f.sectors[i], trackByte(f.sectors[i + 1]), sectorByte(f.sectors[i + 1]));
        }
    }

    Bytes& bytes() { return img_; }
    const Bytes& bytes() const { return img_; }

private:
    Bytes img_;
};

// Sectors first, first + 1, ..., first + count - 1.
inline std::vector<int> sectorRange(int first, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(first + i);
    return v;
}

inline std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The files of a folder (name -> bytes); a folder shows as "NAME/".
inline std::map<std::string, Bytes> folderFiles(const std::string& dir) {
    std::map<std::string, Bytes> m;
    for (const auto& p : std::filesystem::directory_iterator(dir)) {
        const std::string name = p.path().filename().string();
        if (p.is_directory())
            m[name + "/"] = {};
        else
            m[name] = readFile(p.path().string());
    }
    return m;
}

// A disk of four files: HELLO (CODE, 700 bytes, first sector on side 1),
// the hidden snapshot SNAP, the empty EMPTY and PROG (SAM Basic) split over
// both sides in runs that are not adjacent.
struct SamFourFiles {
    SamImage img;
    std::vector<SamFile> files = {
        {.type = 19, .name = "HELLO", .body = randomBytes(700, 1), .sectors = {1000, 41}},
        {.type = 0x85, .name = "SNAP", .body = randomBytes(1500, 2), .sectors = {60, 61, 62}, .startPage = 0},
        {.type = 19, .name = "EMPTY", .body = {}, .sectors = {50}},
        {.type = 16,
         .name = "PROG",
         .body = randomBytes(3000, 3),
         .sectors = {805, 806, 70, 71, 72, 1599},
         .execPage = 2,
         .execOffset = 0x10},
    };
    SamFourFiles() {
        for (std::size_t k = 0; k < files.size(); ++k) img.file(static_cast<int>(k * 3), files[k]);
    }
};

// The state after the window opened the SAM image `image` (raw or MSA), its
// destination folder `startDir`.
inline void openSamImage(Rig& rig, const std::string& image, const std::string& startDir, ImageKind kind = KindRaw) {
    rig.st.diskSource = FromImage;
    rig.st.imageKind = kind;
    rig.st.imagePath = image;
    rig.st.diskSystem = SamCoupe;
    rig.st.geometry = {10, 80, 2};
    rig.st.startDir = startDir;
}

// A disk that counts MGT reads and fails those that touch given sectors.
class CountingDisk : public DiskAccess {
public:
    explicit CountingDisk(Bytes bytes) : mem(std::move(bytes)) {}
    MemoryDisk mem;
    std::vector<SamRun> reads;
    std::set<int> failing;
    bool read(int f, int c, std::uint8_t* b) override { return mem.read(f, c, b); }
    bool write(int, int, const std::uint8_t*) override { return false; }
    bool readMgt(int f, int c, std::uint8_t* b) override {
        reads.push_back({f, c});
        for (int n = f; n < f + c; ++n)
            if (failing.count(n)) return false;
        return mem.readMgt(f, c, b);
    }
    bool writeMgt(int, int, const std::uint8_t*) override { return false; }
};

}  // namespace df::test
