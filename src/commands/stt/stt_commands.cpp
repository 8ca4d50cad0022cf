// What the STT commands share: reading one track record's sector entries,
// and the tracks they move with one call.
#include "commands/stt/stt_commands.h"

#include <algorithm>

#include "disk/floppy/drive.h"
#include "images/stt.h"
#include "util/file.h"

namespace df {

std::optional<std::vector<std::uint8_t>> readSttFile(const std::string& path) {
    return readFilePrefix(path, kSttMaxUsefulBytes);
}

std::optional<std::vector<SttEntry>> sttTrackEntries(std::span<const std::uint8_t> record) {
    // A record needs its 12-byte head and every entry its count claims; a
    // record the table could not point at arrives here empty.
    const int count = SttReader::sectorCount(record);
    if (record.size() < kSttRecordHead + kSttSectorEntrySize * static_cast<std::size_t>(count))
        return std::nullopt;
    std::vector<SttEntry> out(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        if (!SttReader::sectorEntry(record, k, out[k].id, out[k].dataOffset)) return std::nullopt;
    return out;
}

bool wholeTrackIds(std::span<const IdHeader> ids, int sizeCode) {
    if (ids.empty() || ids.size() > 254) return false;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const IdHeader& id = ids[i];
        if (id.sector != i + 1 || id.size != sizeCode || id.cyl != ids[0].cyl || id.head != ids[0].head)
            return false;
    }
    return true;
}

void targetWholeTrack(ReadWriteParams& rw, int physHead, std::span<const IdHeader> ids, int sizeCode) {
    targetSingleSector(rw, physHead, ids.front(), sizeCode);
    rw.eot = static_cast<std::uint8_t>(ids.size() + 1);
}

}  // namespace df
