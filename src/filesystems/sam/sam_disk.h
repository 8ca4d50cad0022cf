// The MSA images the SAM extractor reads: those laid out as a SAM Coupe
// disk, whose MGT sectors the MSA reader serves.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace df {

// Told instead of the directory when an MSA image is not laid out as a SAM
// disk (10 sectors a track, 2 sides, from track 0).
inline constexpr const char* kSamMsaRefused =
    "This MSA image is not laid out as a SAM Coupe disk (10 sectors a track, 2 sides), so its files cannot be read.";

// Whether the first bytes of an MSA file describe the layout of a SAM disk:
// 10 sectors a track, 2 sides, from track 0.
bool msaHoldsSamLayout(std::span<const std::uint8_t> header);
// The same for the MSA file at `path` (false when it cannot be read).
bool msaFileHoldsSamLayout(const std::string& path);

}  // namespace df
