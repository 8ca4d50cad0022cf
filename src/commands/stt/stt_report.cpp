// The text of the STT report: an STT file's cylinders, sides and, per track,
// the sector numbers with their size codes.
#include <algorithm>

#include "commands/stt/stt_commands.h"
#include "images/stt.h"

namespace df {

std::string sttReportText(std::span<const std::uint8_t> file) {
    const SttReader reader(file.first(std::min(file.size(), kSttReportHeadBytes)), file);
    const int cyls = reader.cylinders(), sides = reader.sides();
    std::string out = "STT image file param's:\n\n";
    out += "Cylinders: " + std::to_string(cyls) + "\n";
    out += "Sides: " + std::to_string(sides) + "\n\n";
    int used = 0;
    // Appended piece by piece: a table may list 65025 tracks.
    const auto num = [&out](int v) { out += std::to_string(v); };
    for (int c = 0; c < cyls; ++c) {
        for (int s = 0; s < sides; ++s) {
            // A damaged record is shown as a track without sectors.
            const auto entries = sttTrackEntries(reader.record(c, s));
            const int count = entries ? static_cast<int>(entries->size()) : 0;
            out += "Cyl: ";
            num(c);
            out += " Side: ";
            num(s);
            out += " Sectors: ";
            num(count);
            if (count) {
                ++used;
                out += " #s: ";
                for (const SttEntry& e : *entries) {
                    num(e.id.sector);
                    out += " x";
                    num(e.id.size);
                    out += ", ";
                }
            }
            out += '\n';
        }
    }
    out += "\nUsed tracks total: " + std::to_string(used) + "\n\n";
    return out;
}

}  // namespace df
