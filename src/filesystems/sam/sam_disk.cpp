/*
 * Decides from an MSA file's first ten bytes whether the image has a SAM disk's layout.
 */
#include "filesystems/sam/sam_disk.h"

#include "disk/geometry.h"
#include "images/msa.h"
#include "util/file.h"

namespace df {

bool msaHoldsSamLayout(std::span<const std::uint8_t> h) {
    if (h.size() < 10) return false;
    // MSA header words are big-endian, two bytes each.
    const auto word = [&](std::size_t i) { return static_cast<unsigned>(h[2 * i]) << 8 | h[2 * i + 1]; };
    // Magic, sectors per track, sides - 1, first track.
    return msaHasMagic(h) && word(1) == kMgtSpt && word(2) == 1 && word(3) == 0;
}

bool msaFileHoldsSamLayout(const std::string& path) {
    std::uint8_t header[10] = {};
    File f(path, File::Read);
    // A file that cannot be opened or is shorter than ten bytes fails the size check.
    const std::size_t n = f ? f.read(header, sizeof header) : 0;
    return msaHoldsSamLayout(std::span<const std::uint8_t>(header, n));
}

}  // namespace df
