// Arbitrary bytes as an STT file: the table walk and the sector entries, with
// the head cut at the sizes the commands read; and writer -> reader round
// trips of tracks made from the bytes, as the commands write them (512-byte
// sectors) and as the virtual drive does (every data length kept).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "images/stt.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

// Traps at once, so that libFuzzer records the input as a crash.
void require(bool ok) {
    if (!ok) __builtin_trap();
}

// True when part lies wholly within whole; an empty span counts as inside wherever its pointer
// points.
bool inside(Span part, Span whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// Parses the table from a head of 14, 2048 or 5000 bytes (or the whole file if it is shorter),
// while records are taken from the whole file, so each cut must still keep every record inside the
// file.
void checkRead(Span file) {
    for (std::size_t headBytes : {std::size_t{14}, std::size_t{2048}, std::size_t{5000}}) {
        const Span head = file.first(std::min(headBytes, file.size()));
        const df::SttReader rd{head, file};
        // Bounded walk: the table cannot hold more entries than the head has.
        const int cyls = rd.cylinders(), sides = rd.sides();
        // Cylinder and side run one past the count so that records outside the table can be
        // checked to be empty; sides stop at 4 to bound the walk.
        for (int s = 0; s <= sides && s < 4; ++s)
            for (int c = 0; c <= cyls; ++c) {
                const Span rec = rd.record(c, s);
                require(inside(rec, file));
                if (c >= cyls || s >= sides) require(rec.empty());
                const int count = df::SttReader::sectorCount(rec);
                // k runs one past the last entry, and that entry must be refused.
                for (int k = 0; k <= count; ++k) {
                    df::IdHeader id;
                    unsigned off = 0, len = 0;
                    const bool ok = df::SttReader::sectorEntry(rec, k, id, off, len);
                    // Entry k takes the 10 bytes from 12 + 10k, so an accepted entry must fit in
                    // the record; for example, k = 2 needs at least 42 bytes.
                    require(!ok || (k < count && 12 + 10 * static_cast<std::size_t>(k) + 10 <= rec.size()));
                    // Even when 1024 bytes are asked for, the data span returned must stay inside
                    // the record.
                    if (ok) require(inside(df::SttReader::sectorData(rec, off, 1024), rec));
                    // A whole sector only when all of its data lies inside the record.
                    const auto sector = df::SttReader::sector(rec, k);
                    require(sector.has_value() == (ok && std::size_t{off} + len <= rec.size()));
                    if (sector) require(sector->id == id && sector->data.size() == len);
                }
            }
    }
}

// Byte 0 gives 0..3 cylinders and byte 1 gives 0..2 sides; each track then takes a count byte and
// six bytes per sector, with zeros past the input's end.
void checkWriteRead(Span data) {
    if (data.size() < 2) return;
    const int cyls = data[0] % 4, sides = data[1] % 3;
    df::SttImageWriter w, asIs;
    std::vector<std::vector<df::IdHeader>> ids;
    std::vector<std::vector<Bytes>> blocks;
    std::size_t at = 2;
    for (int t = 0; t < cyls * sides; ++t) {
        const std::size_t n = at < data.size() ? data[at++] % 40 : 0;
        std::vector<df::IdHeader> track;
        std::vector<Bytes> sectors;
        for (std::size_t k = 0; k < n; ++k) {
            const auto b = [&](std::size_t i) { return at + i < data.size() ? data[at + i] : std::uint8_t{0}; };
            track.push_back({b(0), b(1), b(2), b(3)});
            // The data length is b(4) x 3, at most 765 bytes, filled with b(5).
            sectors.push_back(Bytes(b(4) * 3u, b(5)));
            at += 6;
        }
        w.addTrack(track, sectors);
        require(asIs.addTrackAsIs(track, sectors));  // under 40 x (10 + 765) bytes: always fits
        ids.push_back(track);
        blocks.push_back(sectors);
    }
    // This writer stores 512 bytes per sector, so a record is a 12-byte head plus 522 bytes per
    // sector (10-byte entry and data); 3 sectors give 1578 bytes.
    const Bytes file = w.build(cyls, sides);
    const df::SttReader rd{file, file};
    require(rd.cylinders() == cyls && rd.sides() == sides);
    for (int s = 0; s < sides; ++s)
        for (int c = 0; c < cyls; ++c) {
            // Tracks were added with all cylinders of side 0 first, so (c, s) is entry s x cyls +
            // c; with 3 cylinders, (1, 1) is entry 4.
            const auto& want = ids[static_cast<std::size_t>(s * cyls + c)];
            const Span rec = rd.record(c, s);
            require(rec.size() == 12 + 522 * want.size());
            require(df::SttReader::sectorCount(rec) == static_cast<int>(want.size()));
            for (std::size_t k = 0; k < want.size(); ++k) {
                df::IdHeader id;
                unsigned off = 0;
                require(df::SttReader::sectorEntry(rec, static_cast<int>(k), id, off));
                require(id == want[k]);
                require(df::SttReader::sectorData(rec, off, 512).size() == 512);
            }
        }
    // The as-is writer keeps every data length, so each sector must come back with exactly the
    // bytes it was given.
    const Bytes exact = asIs.build(cyls, sides);
    const df::SttReader back{exact, exact};
    for (int s = 0; s < sides; ++s)
        for (int c = 0; c < cyls; ++c) {
            const std::size_t t = static_cast<std::size_t>(s * cyls + c);
            const Span rec = back.record(c, s);
            require(df::SttReader::sectorCount(rec) == static_cast<int>(ids[t].size()));
            for (std::size_t k = 0; k < ids[t].size(); ++k) {
                const auto sector = df::SttReader::sector(rec, static_cast<int>(k));
                require(sector && sector->id == ids[t][k] && sector->data == blocks[t][k]);
            }
        }
}

}  // namespace

// Both checks see the same bytes: once as a file, and once as the recipe for the tracks written.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Span in(data, size);
    checkRead(in);
    checkWriteRead(in);
    return 0;
}
