// The MSA images the SAM extractor reads: those laid out as a SAM Coupe
// disk, whose MGT sectors the MSA reader serves.
#pragma once

#include <cstdint>
#include <span>

namespace df {

// Whether the first bytes of an MSA file describe the layout of a SAM disk:
// 10 sectors a track, 2 sides, from track 0.
bool msaHoldsSamLayout(std::span<const std::uint8_t> header);

}  // namespace df
