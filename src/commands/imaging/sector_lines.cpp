/*
 * Builds the text lines the imaging commands print: a sector's place, a failed read's ending, and
 * a track's scanned sector IDs.
 */
#include "commands/imaging/sector_lines.h"

#include <algorithm>

#include "util/text.h"

namespace df {

std::string sectorPlace(int cyl, int side, int sector) {
    return "Tr " + pad2(cyl) + " Side " + std::to_string(side) + " Sec " + pad2(sector);
}

std::string readErrorEnding(std::uint32_t err) {
    switch (err) {
    case fderr::Crc: return " CRC error.";
    case fderr::SectorNotFound: return " RNF error.";
    default: return " read error.";
    }
}

std::string readErrorLine(int cyl, int side, int sector, std::uint32_t err) {
    return sectorPlace(cyl, side, sector) + readErrorEnding(err);
}

std::string scanLine(int cyl, int head, std::span<const IdHeader> ids) {
    // The cylinder and head are not padded here, unlike sectorPlace: cylinder 3, head 1 gives "T3
    // S1  ".
    std::string line = std::string("T").append(std::to_string(cyl)).append(" S").append(std::to_string(head)).append("  ");
    // A span longer than kMaxHeaders prints only its first kMaxHeaders IDs.
    const std::size_t n = std::min(ids.size(), ScanResult::kMaxHeaders);
    // Each number is followed by a blank, so a line with IDs ends in one.
    for (std::size_t i = 0; i < n; ++i) line += hexLower(ids[i].sector) + " ";
    return line;
}

}  // namespace df
