// The three STT commands of the main window: Floppy to STT (button 1030),
// STT to floppy (button 1031) and the STT report (badge 1040), plus the pure
// pieces they are built from, callable on bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app.h"
#include "floppy/fdraw.h"

namespace df {

void floppyToStt(App& app);  // command 1030
void sttToFloppy(App& app);  // command 1031
void sttReport(App& app);    // command 1040

// How many bytes of an STT file each reader takes its header and table from.
constexpr std::size_t kSttWriteHeadBytes = 2048;
constexpr std::size_t kSttReportHeadBytes = 5000;
// No table entry can reach past a 24-bit offset plus a 16-bit length, so
// reading more of a file than this is never useful.
constexpr std::size_t kSttMaxUsefulBytes = (std::size_t{1} << 24) + 0xFFFF;

// The first kSttMaxUsefulBytes of a file, or nothing when it cannot be
// opened.
std::optional<std::vector<std::uint8_t>> readSttFile(const std::string& path);

// One sector entry of a track record: its ID field and where its data starts
// (from the start of the record).
struct SttEntry {
    IdHeader id;
    unsigned dataOffset = 0;
    bool operator==(const SttEntry&) const = default;
};

// The sector entries of one track record, or nothing when the record is
// damaged: missing (its table entry lies beyond the bytes read at the start
// or points outside the file) or too short for the entries its count claims.
std::optional<std::vector<SttEntry>> sttTrackEntries(std::span<const std::uint8_t> record);

// The whole text of the report of an STT file given as bytes (the table is
// taken from its first kSttReportHeadBytes). Damaged tracks are listed as
// tracks without sectors.
std::string sttReportText(std::span<const std::uint8_t> file);

// Writes an STT file given as bytes to the floppy on an open drive device
// (the table is taken from its first kSttWriteHeadBytes); returns the number
// of tracks written. Sets the progress bar and Info lines 1 to 3 as it goes.
int sttWriteTracks(App& app, FloppyDevice& dev, std::span<const std::uint8_t> file);

}  // namespace df
