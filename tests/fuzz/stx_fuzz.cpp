// Arbitrary bytes as an STX (Pasti) file: the content test and the reader
// agree, a refusal always names its reason, and a disk read stays inside what
// a drive reaches, with sector data of its ID's size (or none) and never much
// more data than the file holds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "images/stx.h"

namespace {

using Span = std::span<const std::uint8_t>;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

// The sector data a disk holds, checking each sector's length on the way.
std::size_t checkedDataBytes(const df::VirtualDisk& disk) {
    std::size_t total = 0;
    for (std::size_t c = 0; c < disk.tracks.size(); ++c)
        for (const df::VirtualTrack& t : disk.tracks[c]) {
            if (static_cast<int>(c) >= disk.cyls) require(t.sectors.empty());
            for (const df::VirtualSector& s : t.sectors) {
                require(s.data.empty() || (s.id.size <= 6 && s.data.size() == std::size_t{128} << s.id.size));
                total += s.data.size();
            }
        }
    return total;
}

void checkRead(Span file) {
    const df::Recognition rec = df::stxRecognise(file);
    std::string error;
    std::vector<std::string> notes;
    const auto disk = df::readStx(file, error, &notes);
    require(disk.has_value() == error.empty());
    if (rec.verdict != df::Verdict::Mine) require(!disk && !error.empty());
    if (rec.verdict == df::Verdict::Damaged) require(error == rec.damage);
    if (!disk) return;
    require(disk->cyls >= 1 && disk->cyls <= df::kMaxCylinders && disk->sides >= 1 && disk->sides <= 2);
    require(notes.size() <= file[10]);
    for (const std::string& n : notes) require(n.ends_with("its sectors are read, its protection is not kept"));
    require(checkedDataBytes(*disk) <= 4 * file.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkRead(Span(data, size));
    return 0;
}
