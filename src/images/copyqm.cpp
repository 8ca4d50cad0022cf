/*
 * Reads CopyQM images into a VirtualDisk. readCqm checks the magic and the header sum, which it
 * shares with cqmRecognise through headerDamage. It then turns the header into a Layout with
 * layoutOf and unpacks the run-length stream after the comment to exactly the image's byte count.
 * buildDisk cuts those bytes into sectors, track by track. Each step stops at its first fault and
 * reports it through the one error string.
 */
#include "images/copyqm.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "disk/floppy/fdraw.h"
#include "disk/geometry.h"
#include "util/bytes.h"

namespace df {
namespace {

using Span = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kMagic[] = {'C', 'Q', 0x14};
constexpr int kMaxSizeCode = 6;  // 8192 bytes
// More than any track holds at 1 Mbit/s; it bounds what a damaged header can make us allocate.
constexpr std::size_t kMaxTrackBytes = 65536;

// Header fields.
constexpr std::size_t kSectorSize = 3, kSpt = 16, kHeads = 18, kDensity = 89, kImageCyls = 90, kDiskCyls = 91,
                      kCommentLength = 111, kFirstSectorLess1 = 113;

// Only the first three bytes are compared; the size check keeps std::equal from reading past a
// shorter file.
bool hasMagic(Span file) { return file.size() >= 3 && std::equal(std::begin(kMagic), std::end(kMagic), file.begin()); }

std::string headerDamage(Span file) {
    if (file.size() < kCqmHeaderSize) return "the file ends inside its header";
    unsigned sum = 0;
    // An unsigned sum of at most 133 bytes cannot overflow, and only its low eight bits matter.
    for (std::uint8_t b : file.first(kCqmHeaderSize)) sum += b;
    if (sum % 256 != 0) return "its header bytes do not sum to zero";
    return "";
}

struct Layout {
    int sizeCode = 2, spt = 0, heads = 0, imageCyls = 0, cyls = 0;
    // This is the byte count of one track: spt 9 at size code 2 gives 9 << 9 = 4608. layoutOf
    // calls it only after the size code is known to be 0 to 6, so the shift is never negative.
    std::size_t trackBytes() const { return static_cast<std::size_t>(spt) << (7 + sizeCode); }
};

// The size code of `bytes`, or -1 when it is no 128 << n up to 8192.
int sizeCodeOf(unsigned bytes) {
    // Tries 128, 256, .. 8192 in turn: 512 gives 2, while 500 matches none.
    for (int n = 0; n <= kMaxSizeCode; ++n)
        if (bytes == 128u << n) return n;
    return -1;
}

// The geometry the header tells, or "" in `error` and nothing when it is impossible.
std::optional<Layout> layoutOf(Span file, std::string& error) {
    Layout g;
    const unsigned size = le16(file, kSectorSize), spt = le16(file, kSpt), heads = le16(file, kHeads);
    g.sizeCode = sizeCodeOf(size);
    g.spt = static_cast<int>(spt);
    g.heads = static_cast<int>(heads);
    g.imageCyls = file[kImageCyls];
    // Both cylinder counts are single bytes. The disk gets the larger one, and buildDisk fills the
    // cylinders the image lacks with zeros.
    g.cyls = std::max<int>(file[kImageCyls], file[kDiskCyls]);
    if (g.sizeCode < 0) error = "it tells sectors of " + std::to_string(size) + " bytes";
    else if (spt < 1 || spt > 255) error = "it tells " + std::to_string(spt) + " sectors a track";
    else if (heads < 1 || heads > 2) error = "it tells " + std::to_string(heads) + " sides";
    else if (g.cyls > kMaxCylinders)
        error = "it tells " + std::to_string(g.cyls) + " tracks, more than the " + std::to_string(kMaxCylinders) + " a drive reaches";
    else if (g.trackBytes() > kMaxTrackBytes)
        error = "it tells " + std::to_string(spt) + " sectors of " + std::to_string(size) + " bytes a track, more than a track holds";
    if (!error.empty()) return std::nullopt;
    return g;
}

// The first `size` bytes the run-length stream unpacks to, zeros past its
// end; nothing, with `error` set, when a run is cut.
std::optional<Bytes> unpack(Span stream, std::size_t size, std::string& error) {
    Bytes out;
    out.reserve(size);
    std::size_t at = 0;
    while (at < stream.size() && out.size() < size) {
        if (stream.size() - at < 2) {
            error = "the file ends inside a run length";
            return std::nullopt;
        }
        // The run length is a signed word: 5 copies the next five bytes, -5 repeats the next
        // single byte five times, and 0 only moves past the word.
        const auto n = static_cast<std::int16_t>(le16(stream, at));
        at += 2;
        const std::size_t length = n < 0 ? static_cast<std::size_t>(-n) : static_cast<std::size_t>(n);
        const std::size_t stored = n < 0 ? 1 : length;
        if (stream.size() - at < stored) {
            error = "the file ends inside a run of " + std::to_string(length) + " bytes";
            return std::nullopt;
        }
        // A run may reach past `size`. Only what still fits is kept, but `at` still moves over the
        // whole stored run.
        const std::size_t kept = std::min(length, size - out.size());
        if (n < 0) out.insert(out.end(), kept, stream[at]);
        else out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + static_cast<std::ptrdiff_t>(at + kept));
        at += stored;
    }
    // A stream that ends early is padded with zeros, so the result is always exactly `size` bytes.
    out.resize(size, 0);
    return out;
}

std::uint8_t rateOf(std::uint8_t density, int spt) {
    if (density == 0) return kRate250;
    if (density == 1) return kRate500;
    return rateForSpt(spt);
}

// Every track of the disk in order, sectors first, first + 1, .. filled from `raw`.
VirtualDisk buildDisk(const Layout& g, Span header, Span raw) {
    VirtualDisk disk = blankDisk(g.cyls, g.heads);
    const std::size_t sectorBytes = std::size_t{128} << g.sizeCode;
    std::size_t at = 0;
    for (int c = 0; c < g.cyls; ++c)
        for (int h = 0; h < g.heads; ++h) {
            VirtualTrack& track = disk.tracks[c][h];
            track.rate = rateOf(header[kDensity], g.spt);
            track.gap3 = standardGap3(g.spt);
            for (int k = 0; k < g.spt; ++k, at += sectorBytes) {
                // The header keeps the first sector number minus one. The sum wraps at 256 through
                // the cast, so a byte of 0 with spt 9 gives sectors 1 to 9.
                const auto r = static_cast<std::uint8_t>(header[kFirstSectorLess1] + 1 + k);
                const IdHeader id{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h), r, static_cast<std::uint8_t>(g.sizeCode)};
                // raw holds whole tracks, so a subspan that starts inside it is full length.
                // Tracks of cylinders past the image start at or beyond its end and get zeros.
                const Span data = at < raw.size() ? raw.subspan(at, sectorBytes) : Span{};
                track.sectors.push_back({id, data.empty() ? Bytes(sectorBytes, 0) : Bytes(data.begin(), data.end())});
            }
        }
    return disk;
}

}  // namespace

Recognition cqmRecognise(std::span<const std::uint8_t> file) {
    if (!hasMagic(file)) return {};
    const std::string damage = headerDamage(file);
    return {damage.empty() ? Verdict::Mine : Verdict::Damaged, damage};
}

std::optional<VirtualDisk> readCqm(std::span<const std::uint8_t> file, std::string& error) {
    // headerDamage is asked only once the magic is found, so a foreign file is reported as such
    // rather than as damaged.
    error = hasMagic(file) ? headerDamage(file) : "it does not start with \"CQ\" 0x14";
    if (!error.empty()) return std::nullopt;
    const auto layout = layoutOf(file, error);
    if (!layout) return std::nullopt;
    const std::size_t commentLength = le16(file, kCommentLength);
    // headerDamage has already ensured the file holds at least 133 bytes, so this subtraction
    // cannot wrap.
    if (file.size() - kCqmHeaderSize < commentLength) {
        error = "the file ends inside the comment";
        return std::nullopt;
    }
    const Span comment = file.subspan(kCqmHeaderSize, commentLength);
    // Only the image's own cylinders are unpacked: 4608 bytes a track times 80 cylinders times 2
    // heads gives 737280 bytes.
    const std::size_t imageBytes = layout->trackBytes() * static_cast<std::size_t>(layout->imageCyls * layout->heads);
    const auto raw = unpack(file.subspan(kCqmHeaderSize + commentLength), imageBytes, error);
    if (!raw) return std::nullopt;
    VirtualDisk disk = buildDisk(*layout, file, *raw);
    disk.comment.assign(comment.begin(), std::find(comment.begin(), comment.end(), 0));
    return disk;
}

}  // namespace df
