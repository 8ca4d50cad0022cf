// STT to floppy: formats every track of the floppy with the ID fields kept in
// an STT file and writes the sectors back, at 250 kbit/s.
#include <algorithm>
#include <cstring>

#include "commands/stt/stt_commands.h"
#include "disk/floppy/drive.h"
#include "images/stt.h"
#include "util/text.h"

namespace df {

namespace {

// Tracks at or above this cylinder are left alone when they hold no sector.
constexpr int kFirstSkippedCylinder = 80;

// STT tracks are formatted with gap 3 of a double-density track.
FormatParams formatFor(int side, std::uint8_t size) { return formatRecord(side, size, 0x20); }

// A track without sectors is formatted with a single size-6 sector, which
// leaves no readable 512-byte sector. True when the format succeeded.
bool formatBlank(FloppyDevice& dev, int cyl, int side) {
    FormatParams fp = formatFor(side, 6);
    fp.headers.push_back({static_cast<std::uint8_t>(cyl), static_cast<std::uint8_t>(side), 0, 6});
    return fdFormat(dev, fp);
}

// How the calls of one track went.
struct TrackWrite {
    bool whole = true;   // the format and every write succeeded: the track is written
    bool lastOk = true;  // the last write succeeded; only that one is told
};

// Sector data of entry `e` from `record` into `dst` (`bytes` long): the
// record may hold fewer bytes than the sector size (512-byte data under
// 1024-byte sectors): the rest is zeros, never bytes from outside the record.
void sectorInto(std::uint8_t* dst, std::size_t bytes, std::span<const std::uint8_t> record, const SttEntry& e) {
    std::memset(dst, 0, bytes);
    const auto data = SttReader::sectorData(record, e.dataOffset, bytes);
    std::copy(data.begin(), data.end(), dst);
}

// All the sectors of the track formatted as `fp` in one write call. False
// when its IDs do not allow it (wholeTrackIds) or the write failed.
bool writeWholeTrack(Floppy& floppy, FloppyDevice& dev, std::span<const std::uint8_t> record,
                     const std::vector<SttEntry>& entries, const FormatParams& fp) {
    if (!wholeTrackIds(fp.headers, fp.size)) return false;
    const std::size_t bytes = 128u << fp.size;
    TransferBuffer buf(bytes * entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) sectorInto(buf.data() + k * bytes, bytes, record, entries[k]);
    targetWholeTrack(floppy.rw, fp.phead, fp.headers, fp.size);
    return fdWrite(dev, floppy.rw, buf.data(), buf.size());
}

// Formats track (cyl, side) with the IDs of `entries` and writes their data
// from `record`: 512-byte sectors from 8 sectors on, 1024-byte ones below.
// The sectors go in one call where the IDs allow it; after a failed one
// they all go again one by one, so that the result tells of each as
// without it.
TrackWrite writeSectors(Floppy& floppy, FloppyDevice& dev, TransferBuffer& buf, int side,
                        std::span<const std::uint8_t> record, const std::vector<SttEntry>& entries,
                        bool perSector) {
    const std::uint8_t size = entries.size() >= 8 ? 2 : 3;
    const std::size_t bytes = 128u << size;
    FormatParams fp = formatFor(side, size);
    for (const SttEntry& e : entries) fp.headers.push_back({e.id.cyl, e.id.head, e.id.sector, size});
    TrackWrite result;
    result.whole = fdFormat(dev, fp);
    if (!perSector && writeWholeTrack(floppy, dev, record, entries, fp)) return result;

    for (const SttEntry& e : entries) {
        sectorInto(buf.data(), bytes, record, e);
        targetSingleSector(floppy.rw, side, e.id, size);
        result.lastOk = fdWrite(dev, floppy.rw, buf.data(), bytes);
        result.whole = result.whole && result.lastOk;
    }
    return result;
}

// What a failed last write means: the run stops for a write-protected or
// missing disk, otherwise the track's line tells and the run goes on.
SttRunEnd afterFailedWrite(std::uint32_t err, const SttToFloppyEvents& events) {
    if (err == fderr::WriteProtect) return SttRunEnd::WriteProtected;
    if (err == fderr::NoDisk) return SttRunEnd::NoFloppy;
    events.problem(err == fderr::SectorNotFound ? " RNF error." : " Write error.");
    return SttRunEnd::Done;
}

// Track after track, both sides of a cylinder before the next.
SttToFloppyResult writeTracks(Floppy& floppy, FloppyDevice& dev, std::span<const std::uint8_t> file,
                              const SttToFloppyEvents& events, bool perSector) {
    const SttReader reader(file.first(std::min(file.size(), kSttWriteHeadBytes)), file);
    const int cyls = reader.cylinders(), sides = reader.sides();
    events.begin(cyls * sides);
    TransferBuffer buf(1024);

    int written = 0;
    for (int c = 0; c < cyls; ++c) {
        for (int s = 0; s < sides; ++s) {
            fdSeek(dev, c, s);
            const std::span<const std::uint8_t> record = reader.record(c, s);
            const std::optional<std::vector<SttEntry>> entries = sttTrackEntries(record);
            events.track(c, s, entries ? static_cast<int>(entries->size()) : 0);

            if (!entries) {
                // A damaged table entry or record says nothing about the
                // track: leave what the floppy holds there and say so.
                // It is passed over but still a step of the run: the bar
                // moves on and a right click is heard.
                events.problem("Tr " + pad2(c) + " Side " + std::to_string(s) + " damaged in STT file.");
                if (events.abort()) return {SttRunEnd::Aborted, written};
                events.step();
                continue;
            }
            // Only a track whose format and every write succeeded counts as
            // written; a failure the run goes on after is still a step.
            bool whole = true;
            if (entries->empty()) {
                if (c >= kFirstSkippedCylinder) continue;
                whole = formatBlank(dev, c, s);
            } else {
                const TrackWrite w = writeSectors(floppy, dev, buf, s, record, *entries, perSector);
                whole = w.whole;
                if (!w.lastOk) {
                    const SttRunEnd end = afterFailedWrite(floppy.error(), events);
                    if (end != SttRunEnd::Done) return {end, written};
                }
            }
            if (whole) ++written;
            if (events.abort()) return {SttRunEnd::Aborted, written};
            events.step();
        }
    }
    return {SttRunEnd::Done, written};
}

}  // namespace

SttToFloppyResult writeSttToFloppy(Floppy& floppy, std::span<const std::uint8_t> file,
                                   const SttToFloppyEvents& events, bool perSector) {
    std::unique_ptr<FloppyDevice> dev = floppy.open();
    floppy.seekCache = kSeekCacheNone;  // the head moves
    floppy.rate = kRate250;
    if (!dev) return {SttRunEnd::NoFloppy, 0};
    fdSetRate(*dev, floppy.rate);
    return writeTracks(floppy, *dev, file, events, perSector);
}

}  // namespace df
