// The STT report: a text file beside an STT file that lists its cylinders,
// sides and, per track, the sector numbers with their size codes.
#include <algorithm>

#include "app/fields.h"
#include "formats/stt.h"
#include "formats/stt_commands.h"
#include "util/file.h"
#include "util/text.h"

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

void sttReport(App& app) {
    FileDialogSpec dialog;
    dialog.filters = {{"STT img. files (*.STT)", "*.STT"}, {"All Files (*.*)", "*.*"}};
    dialog.defaultExtension = "STT";
    dialog.flags = ofn::Explorer | ofn::FileMustExist | ofn::HideReadOnly;
    const std::optional<std::string> path = app.host.openFile(dialog);
    if (!path) return;

    const std::optional<std::vector<std::uint8_t>> bytes = readSttFile(*path);
    if (!bytes) return;
    const std::string text = sttReportText(*bytes);
    // Written whole or not at all; an existing report is replaced.
    writeFileAtomic(derivedPath(*path, ".txt"), std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace df
