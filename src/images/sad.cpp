/*
 * Recognises, reads and writes SAD images: a 22-byte header giving sides, tracks, sectors per
 * track and sector size, then the sector data with all of side 0 before side 1. sadRecognise
 * checks the signature, then the header fields through headerDamage, then the file length through
 * cutDamage. readSad accepts only files sadRecognise calls Mine and builds each track from its
 * bytes with uniformTrack. writeSad goes the other way for a disk whose tracks share one layout,
 * writing the header bytes in offset order and the tracks in the same side-major order.
 */
#include "images/sad.h"

#include <algorithm>
#include <cstring>

#include "disk/geometry.h"
#include "images/uniform_layout.h"
#include "util/bytes.h"

namespace df {

namespace {

// The signature's length without the string's terminating NUL, which is 18.
constexpr std::size_t kSignatureSize = sizeof kSadSignature - 1;
// Header offsets.
constexpr std::size_t kSides = 18, kTracks = 19, kSpt = 20, kSizeBy64 = 21;

// The size code of sectors of `by64` x 64 bytes, or -1 for a size no sector
// has.
int sizeCodeOf(unsigned by64) {
    // by64 = 8 means 512 bytes, which is 128 << 2, giving code 2. by64 = 1 (64 bytes) matches no
    // code and gives -1.
    for (int n = 0; n <= kMaxSizeCode; ++n)
        if ((std::size_t{128} << n) == by64 * 64u) return n;
    return -1;
}

UniformLayout parseHeader(std::span<const std::uint8_t> file) {
    return {u8(file, kTracks), u8(file, kSides), u8(file, kSpt), sizeCodeOf(u8(file, kSizeBy64))};
}

std::size_t dataOffset(const UniformLayout& l, int track, int side) {
    // With 80 tracks of 10 x 512 bytes, side 1 track 0 starts at 22 + 80 x 5120 = 409622.
    // dataOffset(l, 0, sides) is the file size the header calls for.
    return kSadHeaderSize + (static_cast<std::size_t>(side) * l.cyls + track) * l.trackBytes();
}

// What is wrong with the header's fields, or nothing.
std::string headerDamage(std::span<const std::uint8_t> file, const UniformLayout& l) {
    if (l.sides < 1 || l.sides > 2) return "it tells " + std::to_string(l.sides) + " sides";
    if (l.cyls == 0) return "it tells no tracks";
    if (l.cyls > kMaxCylinders)
        return "it tells " + std::to_string(l.cyls) + " tracks, more than the " + std::to_string(kMaxCylinders) +
               " a drive reaches";
    if (l.spt == 0) return "it tells no sectors per track";
    if (l.sizeCode < 0)
        return "it tells sectors of " + std::to_string(u8(file, kSizeBy64) * 64) + " bytes, a size no sector has";
    return {};
}

// Where the file ends before the sectors its header tells, or nothing.
std::string cutDamage(std::size_t size, const UniformLayout& l) {
    // Called only after the header is whole and headerDamage has passed, so trackBytes is not zero
    // and size - kSadHeaderSize cannot wrap.
    const std::size_t want = dataOffset(l, 0, l.sides);
    if (size >= want) return {};
    // The count of whole tracks before the cut gives its place in side-major order. With 80
    // tracks, index 81 is track 1 side 1.
    const std::size_t track = (size - kSadHeaderSize) / l.trackBytes();
    return "the file ends inside track " + std::to_string(track % l.cyls) + " side " +
           std::to_string(track / l.cyls) + " (it holds " + std::to_string(size) + " bytes, its header tells " +
           std::to_string(want) + ")";
}

}  // namespace

Recognition sadRecognise(std::span<const std::uint8_t> file) {
    if (file.size() < kSignatureSize || std::memcmp(file.data(), kSadSignature, kSignatureSize) != 0) return {};
    if (file.size() < kSadHeaderSize) return {Verdict::Damaged, "the file ends inside its 22-byte header"};
    const UniformLayout l = parseHeader(file);
    std::string damage = headerDamage(file, l);
    // cutDamage runs only when the header passes, because it divides by the track size the header
    // gives.
    if (damage.empty()) damage = cutDamage(file.size(), l);
    if (!damage.empty()) return {Verdict::Damaged, damage};
    return {Verdict::Mine, ""};
}

std::optional<VirtualDisk> readSad(std::span<const std::uint8_t> file, std::string& error) {
    const Recognition r = sadRecognise(file);
    if (r.verdict != Verdict::Mine) {
        error = r.verdict == Verdict::Damaged ? r.damage : "it does not start with \"Aley's disk backup\"";
        return std::nullopt;
    }
    const UniformLayout l = parseHeader(file);
    VirtualDisk disk = blankDisk(l.cyls, l.sides);
    // Every subspan lies inside the file, since sadRecognise has checked the file's length against
    // the end of the last track.
    for (int s = 0; s < l.sides; ++s)
        for (int c = 0; c < l.cyls; ++c)
            disk.tracks[c][s] = uniformTrack(c, s, l, file.subspan(dataOffset(l, c, s), l.trackBytes()));
    return disk;
}

std::optional<std::vector<std::uint8_t>> writeSad(const VirtualDisk& disk) {
    const auto l = uniformLayout(disk);
    // The sector count must fit header byte 20.
    if (!l || l->spt > 255) return std::nullopt;
    std::vector<std::uint8_t> out(kSadSignature, kSadSignature + kSignatureSize);
    out.push_back(static_cast<std::uint8_t>(l->sides));
    out.push_back(static_cast<std::uint8_t>(l->cyls));
    out.push_back(static_cast<std::uint8_t>(l->spt));
    // Byte 21 holds the sector size in units of 64 bytes: 512-byte sectors write 8.
    out.push_back(static_cast<std::uint8_t>(l->sectorBytes() / 64));
    out.reserve(dataOffset(*l, 0, l->sides));
    for (int s = 0; s < l->sides; ++s)
        for (int c = 0; c < l->cyls; ++c) appendTrackData(out, disk.tracks[c][s], *l);
    return out;
}

}  // namespace df
