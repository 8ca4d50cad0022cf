// make_sam_demo_disk: writes a SAM Coupe demo disk image (raw layout, 80
// cylinders, 2 sides, 10 sectors a track) with two CODE files:
//   make_sam_demo_disk OUT.MGT
//
//   DEMOCODE  5 bytes at 32768, run from 32768: a routine that sets the
//             border colour
//   README    a text of three sectors at 40000, not runnable
//
// SAM DOS layout: the directory is the first four tracks of side 0, two
// 256-byte entries a sector (0 type, 1-10 name, 11-12 sectors MSB first,
// 13-14 track and sector of the first sector, 15-209 the sector map with bit
// 0 of byte 15 for track 4 sector 1, 236-238 start page and offset, 239-241
// length in pages and the rest, 242-244 execution page and offset or 0xFF).
// A file's first sector starts with a 9-byte header (type, length, start
// offset, two unused bytes, pages, start page); the last two bytes of every
// sector give the track and sector of the next one (0 0 at the end).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "util/file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kSectorBytes = 512, kSpt = 10, kCylinders = 80;
constexpr int kFirstDataSector = 40;  // track 4 sector 1 of side 0
constexpr std::uint8_t kCode = 19;
constexpr unsigned kPage = 16384;

class SamDisk {
public:
    SamDisk() : image_(static_cast<std::size_t>(kCylinders) * 2 * kSpt * kSectorBytes, 0) {}

    // Stores a CODE file at `start` (run from `exec`, or not at all) in the
    // next free sectors and names it in the next directory entry.
    void add(const std::string& name, const Bytes& data, unsigned start, const unsigned* exec) {
        const int first = next_;
        Bytes stream = header(data.size(), start);
        stream.insert(stream.end(), data.begin(), data.end());
        const int count = static_cast<int>((stream.size() + 509) / 510);
        for (int i = 0; i < count; ++i) writeSector(first + i, stream, i, i + 1 < count);
        next_ += count;
        writeEntry(name, first, count, data.size(), start, exec);
    }

    const Bytes& bytes() const { return image_; }

private:
    // Side 0's sector n (0 to 799) in the raw layout: cylinders with both sides.
    std::uint8_t* sector(int n) {
        return image_.data() + (static_cast<std::size_t>(n / kSpt) * 2 * kSpt + n % kSpt) * kSectorBytes;
    }

    static Bytes header(std::size_t length, unsigned start) {
        return {kCode, static_cast<std::uint8_t>(length % kPage), static_cast<std::uint8_t>((length % kPage) >> 8),
                static_cast<std::uint8_t>(startOffset(start)), static_cast<std::uint8_t>(startOffset(start) >> 8),
                0xFF, 0xFF, static_cast<std::uint8_t>(length / kPage), static_cast<std::uint8_t>(start / kPage - 1)};
    }

    // SAM addresses: page p, offset o in 0x8000-0xBFFF stand for (p + 1) * 16384 + (o - 0x8000).
    static unsigned startOffset(unsigned start) { return 0x8000 + start % kPage; }

    void writeSector(int n, const Bytes& stream, int index, bool more) {
        std::uint8_t* s = sector(n);
        for (int i = 0; i < 510; ++i) {
            const std::size_t at = static_cast<std::size_t>(index) * 510 + static_cast<std::size_t>(i);
            s[i] = at < stream.size() ? stream[at] : 0;
        }
        s[510] = more ? static_cast<std::uint8_t>((n + 1) / kSpt) : 0;
        s[511] = more ? static_cast<std::uint8_t>((n + 1) % kSpt + 1) : 0;
    }

    void writeEntry(const std::string& name, int first, int count, std::size_t length, unsigned start,
                    const unsigned* exec) {
        std::uint8_t* e = sector(entries_ / 2) + (entries_ % 2) * 256;
        ++entries_;
        e[0] = kCode;
        for (int i = 0; i < 10; ++i) e[1 + i] = i < static_cast<int>(name.size()) ? name[i] : ' ';
        e[11] = static_cast<std::uint8_t>(count >> 8);
        e[12] = static_cast<std::uint8_t>(count);
        e[13] = static_cast<std::uint8_t>(first / kSpt);
        e[14] = static_cast<std::uint8_t>(first % kSpt + 1);
        for (int bit = first - kFirstDataSector; bit < first - kFirstDataSector + count; ++bit)
            e[15 + bit / 8] |= static_cast<std::uint8_t>(1 << (bit % 8));
        // Start, length and execution address as the file's header has them.
        const Bytes h = header(length, start);
        e[236] = h[8];
        e[237] = h[3];
        e[238] = h[4];
        e[239] = h[7];
        e[240] = h[1];
        e[241] = h[2];
        e[242] = exec ? static_cast<std::uint8_t>(*exec / kPage) : 0xFF;
        e[243] = exec ? static_cast<std::uint8_t>(*exec % kPage) : 0;
        e[244] = exec ? static_cast<std::uint8_t>((*exec % kPage) >> 8) : 0;
    }

    Bytes image_;
    int next_ = kFirstDataSector;
    int entries_ = 0;
};

Bytes readmeText() {
    std::string t = "Disk Ferry SAM Coupe demo disk.\r\n";
    for (int i = 1; i <= 30; ++i) t += "Line " + std::to_string(i) + ": a file of three sectors, linked.\r\n";
    return Bytes(t.begin(), t.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sam_demo_disk OUT.MGT\n");
        return 2;
    }
    SamDisk d;
    const unsigned run = 32768;
    // LD A,2 ; OUT (254),A ; RET : a red border.
    d.add("DEMOCODE", {0x3E, 0x02, 0xD3, 0xFE, 0xC9}, 32768, &run);
    d.add("README", readmeText(), 40000, nullptr);
    if (!df::writeFileAtomic(argv[1], d.bytes())) {
        std::fprintf(stderr, "make_sam_demo_disk: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
