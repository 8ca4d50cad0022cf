// The ST < > MSA command: converts the open image into the other format,
// beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/app.h"

namespace df {

void convertStMsa(App& app);  // command 1039

// True when an MSA header can tell the geometry: 1 to 127 sectors per track,
// 1 or 2 sides, 1 to 256 cylinders.
bool msaGeometryFits(const Geometry& g);

// A whole MSA file for a raw image laid out by `g` (cylinder by cylinder,
// the sides of a cylinder one after the other). Bytes missing at the end of
// `raw` count as zeros; bytes past the geometry are not used. Every record
// is raw when `compress` is false. Nothing when !msaGeometryFits(g).
std::optional<std::vector<std::uint8_t>> msaFromRaw(std::span<const std::uint8_t> raw, const Geometry& g,
                                                    bool compress);

// The raw image of an MSA file, laid out by its header. Every track is
// exactly spt x 512 bytes (a record that decodes short is padded with zeros,
// a long one is cut), so later tracks never shift. A file that ends early
// gives the whole tracks before its end. Nothing when the header is
// incomplete or tells a geometry no MSA file can have (see msaGeometryFits:
// 0 or more than 127 sectors per track, more than 2 sides).
std::optional<std::vector<std::uint8_t>> rawFromMsa(std::span<const std::uint8_t> msa);

}  // namespace df
