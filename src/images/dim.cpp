/*
 * Reads and writes DIM images. dimRecognise tests the signature, the header length, plausibility,
 * the cylinder limit and the file size, in that order. readDim reuses that test before it parses
 * the header again and fills each stored track through uniformTrack. writeDim accepts only disks
 * that uniformLayout describes with 512-byte sectors, and it writes an all-sectors image that
 * starts at track 0.
 */
#include "images/dim.h"

#include <algorithm>

#include "disk/geometry.h"
#include "images/uniform_layout.h"
#include "util/bytes.h"

namespace df {

namespace {

// Header offsets.
constexpr std::size_t kGeometryRead = 2, kUsedOnly = 3, kSides = 6, kSpt = 8, kFirst = 10, kLast = 12,
                      kHighDensity = 13;
constexpr int kMaxSpt = kTransferSectors;
constexpr const char* kNotMineText = "it does not start with \"BB\" and a header that tells a disk";

struct DimHeader {
    bool usedOnly = false;
    bool highDensity = false;
    int sides = 0, spt = 0, first = 0, last = 0;

    // The number of tracks stored: first 0, last 79 and two sides give 160.
    std::size_t trackCount() const { return static_cast<std::size_t>(last - first + 1) * sides; }
    // For those 160 tracks of 9 sectors: 32 + 160 * 9 * 512 = 737312 bytes.
    std::size_t fullSize() const { return kDimHeaderSize + trackCount() * spt * kSectorBytes; }
};

DimHeader parseHeader(std::span<const std::uint8_t> file) {
    DimHeader h;
    h.usedOnly = u8(file, kUsedOnly) == 1;
    h.highDensity = u8(file, kHighDensity) == 1;
    // The byte holds sides minus one, and plausible has already limited it to 0 or 1.
    h.sides = u8(file, kSides) + 1;
    h.spt = u8(file, kSpt);
    h.first = u8(file, kFirst);
    h.last = u8(file, kLast);
    return h;
}

bool plausible(std::span<const std::uint8_t> file) {
    // When any of these checks fails, dimRecognise returns the empty Recognition, as it does for a
    // missing signature, rather than Damaged.
    return u8(file, kGeometryRead) <= 1 && u8(file, kUsedOnly) <= 1 && u8(file, kSides) <= 1 &&
           u8(file, kSpt) >= 1 && u8(file, kSpt) <= kMaxSpt && u8(file, kFirst) <= u8(file, kLast);
}

std::string holdsText(std::size_t size) { return "it holds " + std::to_string(size) + " bytes"; }

// The size test of a used-sectors image: whole sectors, no more than all.
Recognition usedOnlySize(std::size_t size, const DimHeader& h) {
    if (size > h.fullSize())
        return {Verdict::Damaged, holdsText(size) + ", its header tells at most " + std::to_string(h.fullSize())};
    // dimRecognise has already ensured the file holds the 32-byte header, so this subtraction
    // cannot wrap.
    if ((size - kDimHeaderSize) % kSectorBytes != 0)
        return {Verdict::Damaged, holdsText(size) + ", not whole sectors after its header"};
    return {Verdict::Mine, ""};
}

}  // namespace

Recognition dimRecognise(std::span<const std::uint8_t> file) {
    if (file.size() < 2 || file[0] != 0x42 || file[1] != 0x42) return {};
    // A signature followed by a cut header counts as damage, and this is tested before plausible
    // reads the header fields.
    if (file.size() < kDimHeaderSize) return {Verdict::Damaged, "the file ends inside its 32-byte header"};
    if (!plausible(file)) return {};
    const DimHeader h = parseHeader(file);
    // Because last is a byte, this check also bounds the cylinder count that readDim asks
    // blankDisk for.
    if (h.last >= kMaxCylinders)
        return {Verdict::Damaged, "it tells " + std::to_string(h.last + 1) + " tracks, more than the " +
                                      std::to_string(kMaxCylinders) + " a drive reaches"};
    if (h.usedOnly) return usedOnlySize(file.size(), h);
    if (file.size() != h.fullSize())
        return {Verdict::Damaged, holdsText(file.size()) + ", its header tells " + std::to_string(h.fullSize())};
    return {Verdict::Mine, ""};
}

std::optional<VirtualDisk> readDim(std::span<const std::uint8_t> file, std::string& error) {
    const Recognition r = dimRecognise(file);
    if (r.verdict != Verdict::Mine) {
        error = r.verdict == Verdict::Damaged ? r.damage : kNotMineText;
        return std::nullopt;
    }
    const DimHeader h = parseHeader(file);
    if (h.usedOnly) {
        error = "DIM images of used sectors only are not read: where they keep each sector is not documented";
        return std::nullopt;
    }
    // Size code 2 gives the 512-byte sectors that fullSize counts.
    const UniformLayout layout{h.last + 1, h.sides, h.spt, 2};
    VirtualDisk disk = blankDisk(layout.cyls, layout.sides);
    std::size_t at = kDimHeaderSize;
    for (int c = h.first; c <= h.last; ++c)
        for (int s = 0; s < h.sides; ++s) {
            VirtualTrack& t = disk.tracks[c][s];
            // The size test required the exact full size, so every subspan lies wholly inside the
            // file.
            t = uniformTrack(c, s, layout, file.subspan(at, layout.trackBytes()));
            // The rate is set after uniformTrack, so the header's density flag decides the track's
            // rate.
            if (h.highDensity) t.rate = kRate500;
            at += layout.trackBytes();
        }
    return disk;
}

std::optional<std::vector<std::uint8_t>> writeDim(const VirtualDisk& disk) {
    const auto layout = uniformLayout(disk);
    // A disk with other sector sizes, or with more than kMaxSpt sectors a track, has no DIM form.
    if (!layout || layout->sizeCode != 2 || layout->spt > kMaxSpt) return std::nullopt;
    std::vector<std::uint8_t> out(kDimHeaderSize, 0);
    out[0] = out[1] = 0x42;
    // The header bytes left zero make it tell first track 0 and an all-sectors image.
    out[kSides] = static_cast<std::uint8_t>(layout->sides - 1);
    out[kSpt] = static_cast<std::uint8_t>(layout->spt);
    out[kLast] = static_cast<std::uint8_t>(layout->cyls - 1);
    // One density flag covers the whole disk, and it is taken from cylinder 0, side 0.
    out[kHighDensity] = disk.tracks[0][0].rate == kRate500 ? 1 : 0;
    out.reserve(kDimHeaderSize + layout->trackBytes() * layout->cyls * layout->sides);
    for (int c = 0; c < layout->cyls; ++c)
        for (int s = 0; s < layout->sides; ++s) appendTrackData(out, disk.tracks[c][s], *layout);
    return out;
}

}  // namespace df
