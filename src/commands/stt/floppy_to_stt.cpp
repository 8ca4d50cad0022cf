// Floppy to STT: scans every track of the floppy for its ID fields, reads
// exactly the sectors found and keeps them with their IDs in an STT file, so
// that unusual numbering, interleave and sector counts survive.
#include <cstring>
#include <optional>

#include "commands/imaging/sector_lines.h"
#include "commands/stt/stt_commands.h"
#include "disk/floppy/drive.h"
#include "disk/geometry.h"
#include "images/stt.h"
#include "util/file.h"

namespace df {

namespace {

// The table layout of the file: which collected record each table index
// (side x cylinders + cylinder) takes. Records are collected side by side,
// so the record of cylinder c on side s is number s x `cyls` + c.
struct SttLayout {
    int cyls = 0, sides = 0;
    std::vector<std::size_t> order;
};

SttLayout layoutFor(int headerCyls, int headerSides, int cyls) {
    SttLayout l{headerCyls, headerSides, {}};
    for (int s = 0; s < headerSides; ++s)
        for (int c = 0; c < headerCyls; ++c)
            l.order.push_back(static_cast<std::size_t>(s) * static_cast<std::size_t>(cyls) +
                              static_cast<std::size_t>(c));
    return l;
}

// The layout of a run that stopped before track (`cyl`, `side`) was stored.
// Only whole cylinders of every side listed can be told by the file, so an
// abort keeps what was read in the shape that holds the most tracks: on side
// 0, the cylinders read as a single-sided image; on side 1, either the
// cylinders read on both sides or the whole of side 0 as a single-sided
// image, whichever holds more (both sides when they hold the same).
SttLayout abortedLayout(int cyl, int side, int cyls) {
    if (side == 0) return layoutFor(cyl, 1, cyls);
    if (2 * cyl >= cyls) return layoutFor(cyl, 2, cyls);
    return layoutFor(cyls, 1, cyls);
}

// The data of the sectors a scan of track (`cyl`, `side`) found, in scan
// order, each read alone as 512 bytes whatever its ID's size code.
std::vector<std::vector<std::uint8_t>> readScannedSectors(Floppy& floppy, FloppyDevice& dev, TransferBuffer& buf,
                                                          int cyl, int side, const std::vector<IdHeader>& ids,
                                                          const FloppyToSttEvents& events) {
    std::vector<std::vector<std::uint8_t>> data;
    for (const IdHeader& id : ids) {
        targetSingleSector(floppy.rw, side, id, 2);
        // Cleared first, so that a failed read keeps what the driver
        // delivered for this sector and never the data of the one before.
        std::memset(buf.data(), 0, kSectorBytes);
        if (!fdRead(dev, floppy.rw, buf.data(), kSectorBytes))
            events.readError(readErrorLine(cyl, side, id.sector, floppy.error()));
        data.emplace_back(buf.data(), buf.data() + kSectorBytes);
    }
    return data;
}

// The same with one read call for a track whose IDs allow it; nothing when
// they do not or the read fails.
std::optional<std::vector<std::vector<std::uint8_t>>> readWholeTrack(Floppy& floppy, FloppyDevice& dev, int side,
                                                                     const std::vector<IdHeader>& ids) {
    if (!wholeTrackIds(ids, 2)) return std::nullopt;
    TransferBuffer buf(ids.size() * kSectorBytes);
    targetWholeTrack(floppy.rw, side, ids, 2);
    if (!fdRead(dev, floppy.rw, buf.data(), buf.size())) return std::nullopt;
    std::vector<std::vector<std::uint8_t>> data;
    for (std::size_t k = 0; k < ids.size(); ++k)
        data.emplace_back(buf.data() + k * kSectorBytes, buf.data() + (k + 1) * kSectorBytes);
    return data;
}

struct Reading {
    SttRunEnd end;
    SttLayout layout;
};

// Scans and reads track after track into `image`, side 0 first; the layout
// tells which of the collected tracks the file takes.
Reading readTracks(Floppy& floppy, int cyls, int sides, SttImageWriter& image, const FloppyToSttEvents& events,
                   bool perSector) {
    std::unique_ptr<FloppyDevice> dev = floppy.open();
    floppy.seekCache = kSeekCacheNone;  // the head moves
    if (!dev) return {SttRunEnd::NoFloppy, {}};
    fdSetRate(*dev, floppy.rate);
    TransferBuffer buf(kSectorBytes);
    for (int s = 0; s < sides; ++s) {
        for (int c = 0; c < cyls; ++c) {
            fdSeek(*dev, c, s);
            ScanResult scan;
            if (!fdScan(*dev, s, scan)) return {SttRunEnd::NoFloppy, {}};
            if (events.abort()) return {SttRunEnd::Aborted, abortedLayout(c, s, cyls)};
            events.scanned(scanLine(c, s, scan.headers));
            auto data = perSector ? std::nullopt : readWholeTrack(floppy, *dev, s, scan.headers);
            if (!data) data = readScannedSectors(floppy, *dev, buf, c, s, scan.headers, events);
            image.addTrack(scan.headers, *data);
            events.step();
        }
    }
    return {SttRunEnd::Done, layoutFor(cyls, sides, cyls)};
}

}  // namespace

FloppyToSttResult readFloppyToStt(Floppy& floppy, int cyls, int sides, const std::string& path,
                                  const FloppyToSttEvents& events, bool perSector) {
    if (!sttGeometryFits(cyls, sides)) return {SttRunEnd::Refused};
    SttImageWriter image;
    const Reading reading = readTracks(floppy, cyls, sides, image, events, perSector);
    if (reading.end == SttRunEnd::NoFloppy) return {SttRunEnd::NoFloppy};

    // Written only now and in one go: a failure leaves no half-written file.
    const SttLayout& l = reading.layout;
    const std::vector<std::uint8_t> bytes = image.build(l.cyls, l.sides, l.order);
    const bool written = !bytes.empty() && writeFileAtomic(path, bytes);
    return {reading.end, written, written ? l.cyls * l.sides : 0};
}

}  // namespace df
