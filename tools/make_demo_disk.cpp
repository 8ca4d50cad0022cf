// make_demo_disk: writes a FAT12 demo disk image (raw sector dump) holding a
// few files and a folder, for trying the program with its virtual drive:
//   make_demo_disk OUT.ST         a 720K PC disk (80 cylinders, 2 sides, 9 sectors)
//   make_demo_disk --st OUT.ST    an Atari ST disk (80 cylinders, 2 sides, 10 sectors)
//
// Layout: boot sector (a PC's BIOS parameter block with the extended block of
// label and serial number, or an ST's with its BRA.S jump and serial number),
// two FATs, a root directory of 112 entries (7 sectors), then clusters of 2
// sectors (cluster 2 first). The contents are fixed, so the same file comes
// out every time.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "util/bytes.h"
#include "util/file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What differs between the two kinds of disk.
struct Layout {
    int sectors, spt, fatSectors;
    bool pc;  // a PC boot sector (else an Atari ST one)
};
constexpr Layout kPc720{1440, 9, 3, true};
constexpr Layout kSt800{1600, 10, 5, false};

constexpr int kSectorBytes = 512;
constexpr int kSectorsPerCluster = 2;
constexpr int kClusterBytes = kSectorsPerCluster * kSectorBytes;
constexpr int kFatStart = 1;
constexpr int kRootEntries = 112;

// 1999-12-31 23:58:00 in MS-DOS form.
constexpr unsigned kDate = (1999 - 1980) << 9 | 12 << 5 | 31;
constexpr unsigned kTime = 23 << 11 | 58 << 5 | 0;

class Disk {
public:
    explicit Disk(const Layout& l)
        : layout_(l),
          rootStart_(kFatStart + 2 * l.fatSectors),
          dataStart_(rootStart_ + kRootEntries * 32 / kSectorBytes),
          image_(static_cast<std::size_t>(l.sectors) * kSectorBytes, 0) {
        std::span<std::uint8_t> b(image_.data(), kSectorBytes);
        writeParameters(b);
        if (l.pc) writePcBlock(b);
        fat_.assign(static_cast<std::size_t>((l.sectors - dataStart_) / kSectorsPerCluster + 2), 0);
        fat_[0] = 0xFF9;
        fat_[1] = 0xFFF;
    }

    // Stores `data` in a fresh cluster chain; its first cluster (0 for no data).
    int store(const Bytes& data) {
        if (data.empty()) return 0;
        const int count = static_cast<int>((data.size() + kClusterBytes - 1) / kClusterBytes);
        const int first = next_;
        for (int i = 0; i < count; ++i) {
            const int c = next_++;
            fat_[c] = i + 1 < count ? c + 1 : 0xFFF;
            const std::size_t from = static_cast<std::size_t>(i) * kClusterBytes;
            for (std::size_t j = 0; j < kClusterBytes && from + j < data.size(); ++j)
                image_[clusterOffset(c) + j] = data[from + j];
        }
        return first;
    }

    // A 32-byte directory entry.
    static Bytes entry(const std::string& name83, std::uint8_t attr, int cluster, std::uint32_t size) {
        Bytes e(32, 0);
        for (int i = 0; i < 11; ++i) e[i] = static_cast<std::uint8_t>(i < static_cast<int>(name83.size()) ? name83[i] : ' ');
        e[11] = attr;
        df::setLe16(e, 22, kTime);
        df::setLe16(e, 24, kDate);
        df::setLe16(e, 26, static_cast<unsigned>(cluster));
        df::setLe16(e, 28, size & 0xFFFF);
        df::setLe16(e, 30, size >> 16);
        return e;
    }

    void addRootEntry(const Bytes& e) {
        const std::size_t at = static_cast<std::size_t>(rootStart_) * kSectorBytes + rootUsed_ * 32;
        for (std::size_t i = 0; i < 32; ++i) image_[at + i] = e[i];
        ++rootUsed_;
    }

    int nextCluster() const { return next_; }

    Bytes finish() {
        // FAT12: two entries in three bytes, both copies alike.
        for (int copy = 0; copy < 2; ++copy) {
            const std::size_t base = static_cast<std::size_t>(kFatStart + copy * layout_.fatSectors) * kSectorBytes;
            for (int c = 0; c + 1 < static_cast<int>(fat_.size()); c += 2) {
                const unsigned a = fat_[c], b = fat_[c + 1];
                const std::size_t at = base + static_cast<std::size_t>(c) * 3 / 2;
                image_[at] = a & 0xFF;
                image_[at + 1] = static_cast<std::uint8_t>((a >> 8) | (b & 0x0F) << 4);
                image_[at + 2] = static_cast<std::uint8_t>(b >> 4);
            }
        }
        return image_;
    }

private:
    // The BIOS parameter block both kinds share, after the jump and the
    // eight bytes a PC fills with its maker's name (an ST with its serial).
    void writeParameters(std::span<std::uint8_t> b) const {
        const std::uint8_t pcHead[] = {0xEB, 0x3C, 0x90, 'D', 'F', 'E', 'R', 'R', 'Y', ' ', ' '};
        const std::uint8_t stHead[] = {0x60, 0x38, 'D', 'F', 'E', 'R', 'R', 'Y', 0x20, 0x24, 0x0D};
        std::memcpy(b.data(), layout_.pc ? pcHead : stHead, sizeof pcHead);
        df::setLe16(b, 11, kSectorBytes);
        df::setU8(b, 13, kSectorsPerCluster);
        df::setLe16(b, 14, 1);  // reserved sectors
        df::setU8(b, 16, 2);    // FATs
        df::setLe16(b, 17, kRootEntries);
        df::setLe16(b, 19, static_cast<unsigned>(layout_.sectors));
        df::setU8(b, 21, 0xF9);  // media byte of a double-sided 80-cylinder disk
        df::setLe16(b, 22, static_cast<unsigned>(layout_.fatSectors));
        df::setLe16(b, 24, static_cast<unsigned>(layout_.spt));
        df::setLe16(b, 26, 2);  // sides
    }

    // A PC's extended parameter block: signature, serial number, label, type.
    static void writePcBlock(std::span<std::uint8_t> b) {
        df::setU8(b, 38, 0x29);
        df::setLe16(b, 39, 0x2024);
        df::setLe16(b, 41, 0x0D15);
        const std::string label = "DISKFERRY  FAT12   ";
        for (std::size_t i = 0; i < label.size(); ++i) df::setU8(b, 43 + i, static_cast<unsigned char>(label[i]));
        df::setU8(b, 510, 0x55);
        df::setU8(b, 511, 0xAA);
    }

    std::size_t clusterOffset(int c) const {
        return (static_cast<std::size_t>(dataStart_) + static_cast<std::size_t>(c - 2) * kSectorsPerCluster) *
               kSectorBytes;
    }

    Layout layout_;
    int rootStart_, dataStart_;
    Bytes image_;
    std::vector<unsigned> fat_;
    int next_ = 2;
    int rootUsed_ = 0;
};

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// The volume label (on a PC disk: an ST boot sector has no label to match),
// a README.TXT that says what disk this is, NOTES.TXT of several clusters,
// DATA.BIN, and DOCS\ABOUT.TXT.
void addFiles(Disk& d, bool pc, const std::string& what) {
    if (pc) d.addRootEntry(Disk::entry("DISKFERRY", 0x08, 0, 0));

    const Bytes readme = text(
        "Disk Ferry demo disk\r\n"
        "====================\r\n"
        "\r\n" +
        what +
        "identify it, Scan floppy to list its sector IDs, Floppy to image to\r\n"
        "save it as an .ST or .MSA file, and File transfer to browse it.\r\n");
    d.addRootEntry(Disk::entry("README  TXT", 0x20, d.store(readme), static_cast<std::uint32_t>(readme.size())));

    std::string poem;
    for (int i = 1; i <= 60; ++i)
        poem += "Line " + std::to_string(i) + ": the ferry carries sectors across the water.\r\n";
    const Bytes notes = text(poem);  // several clusters
    d.addRootEntry(Disk::entry("NOTES   TXT", 0x20, d.store(notes), static_cast<std::uint32_t>(notes.size())));

    Bytes data(3000);
    std::uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    d.addRootEntry(Disk::entry("DATA    BIN", 0x20, d.store(data), static_cast<std::uint32_t>(data.size())));

    // A folder with one file: its cluster holds ".", ".." and the entry.
    const int folder = d.nextCluster();
    const Bytes about = text("Files in folders are extracted into matching PC folders.\r\n");
    Bytes dir;
    const auto append = [&dir](const Bytes& e) { dir.insert(dir.end(), e.begin(), e.end()); };
    append(Disk::entry(".          ", 0x10, folder, 0));
    append(Disk::entry("..         ", 0x10, 0, 0));
    append(Disk::entry("ABOUT   TXT", 0x20, folder + 1, static_cast<std::uint32_t>(about.size())));
    dir.resize(kClusterBytes, 0);
    d.store(dir);
    d.store(about);
    d.addRootEntry(Disk::entry("DOCS       ", 0x10, folder, 0));
}

int main(int argc, char** argv) {
    const bool st = argc == 3 && std::string(argv[1]) == "--st";
    if (argc != 2 && !st) {
        std::fprintf(stderr, "usage: make_demo_disk [--st] OUT.ST\n");
        return 2;
    }
    Disk d(st ? kSt800 : kPc720);
    addFiles(d, !st,
             st ? "An Atari ST disk (10 sectors a track) in the virtual drive A. Click\r\n"
                  "the floppy A button to\r\n"
                : "A 720K PC disk in the virtual drive A. Click the floppy A button to\r\n");
    const char* out = argv[argc - 1];
    if (!df::writeFileAtomic(out, d.finish())) {
        std::fprintf(stderr, "make_demo_disk: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
