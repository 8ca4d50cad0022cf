/*
 * Reads and writes MSA images in memory. msaRecords walks the length words from the header's end,
 * and msaDecodeTrack with msaUnpackRecord turns each record back into a zero-padded track;
 * msaEncodeTrack or msaRawTrack build records the other way. msaFromRaw and rawFromMsa chain these
 * into whole-file conversions once msaGeometryFits has accepted the geometry, so no size taken
 * from a file can ask for an unbounded buffer.
 */
#include "formats/msa.h"

#include <algorithm>

#include "util/bytes.h"
#include "util/file.h"

namespace df {

namespace {

constexpr std::uint8_t kRunMark = 0xE5;

// Header offsets of the bytes the readers use.
constexpr std::size_t kHdrSpt = 3, kHdrSides = 5, kHdrLastTrack = 9;

// A copy of `track` cut or zero-padded to exactly n bytes: 3 bytes with n = 5 give those 3 bytes,
// then two zeros.
std::vector<std::uint8_t> fitTrack(std::span<const std::uint8_t> track, std::size_t n) {
    std::vector<std::uint8_t> t(n, 0);
    std::copy_n(track.begin(), std::min(n, track.size()), t.begin());
    return t;
}


std::size_t trackBytes(const Geometry& g) { return static_cast<std::size_t>(g.spt) * kSectorBytes; }

std::size_t trackCount(const Geometry& g) {
    return static_cast<std::size_t>(g.cyls) * static_cast<std::size_t>(g.sides);
}

}  // namespace

bool msaStartsLike(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kMsaHeaderSize) return false;
    // word(i) is header word i, big-endian: the mark, sectors per track in msaSptFits range, sides
    // - 1 at most 1, and a first track not past the last.
    const auto word = [&](std::size_t i) { return unsigned{bytes[2 * i]} << 8 | bytes[2 * i + 1]; };
    return word(0) == 0x0E0F && word(1) >= 1 && word(1) <= 127 && word(2) <= 1 && word(3) <= word(4) &&
           word(4) < kMaxCylinders;
}

// Only the low bytes of words 1, 2 and 4 are read, and the first-track word is ignored: bytes 3 =
// 9, 5 = 1, 9 = 79 give 9 sectors, 2 sides, 80 cylinders.
Geometry msaParseHeader(std::span<const std::uint8_t> header) {
    Geometry g;
    g.spt = u8(header, kHdrSpt);
    g.sides = u8(header, kHdrSides) + 1;
    g.cyls = u8(header, kHdrLastTrack) + 1;
    return g;
}

std::array<std::uint8_t, kMsaHeaderSize> msaHeaderBytes(const Geometry& g) {
    return {0x0E,
            0x0F,
            0,
            static_cast<std::uint8_t>(g.spt),
            0,
            static_cast<std::uint8_t>(g.sides - 1),
            0,
            0,
            0,
            static_cast<std::uint8_t>(g.cyls - 1)};
}

std::vector<std::uint8_t> msaHeaderVector(const Geometry& g) {
    const auto h = msaHeaderBytes(g);
    return {h.begin(), h.end()};
}

std::vector<MsaRecord> msaRecords(std::span<const std::uint8_t> file, std::size_t max) {
    std::vector<MsaRecord> out;
    std::size_t pos = kMsaHeaderSize;
    // The check pos <= file.size() guards the subtraction once a length word has carried pos past
    // the end.
    while (out.size() < max && pos <= file.size() && file.size() - pos >= 2) {
        MsaRecord r;
        r.pos = pos;
        r.length = be16(file, pos);
        // A record cut off by the file's end keeps its declared length but only the bytes present;
        // pos then passes the end and the loop stops.
        const std::size_t have = std::min<std::size_t>(r.length, file.size() - pos - 2);
        r.stored = file.subspan(pos + 2, have);
        out.push_back(r);
        pos += 2 + r.length;
    }
    return out;
}

bool msaIsRawTrack(unsigned recordLength, int spt) {
    // Only the high byte counts: for 9 sectors, 0x1200 (4608 = 9 x 512) has high byte 18 = 2 x 9,
    // so any length from 0x1200 to 0x12FF is raw.
    return static_cast<int>((recordLength >> 8) & 0xFF) == 2 * spt;
}

std::vector<std::uint8_t> msaDecodeTrack(std::span<const std::uint8_t> stored, unsigned recordLength,
                                         int spt, std::size_t limit) {
    // Never read past the bytes actually stored, whatever the length word says.
    const std::size_t len = std::min<std::size_t>(recordLength, stored.size());
    if (msaIsRawTrack(recordLength, spt)) {
        const std::size_t n = std::min(len, limit);
        return {stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    std::vector<std::uint8_t> out;
    // Capped so that a huge limit does not reserve a huge buffer up front.
    out.reserve(std::min<std::size_t>(limit, 65535));
    std::size_t i = 0;
    while (i < len && out.size() < limit) {
        const std::uint8_t b = stored[i];
        if (b != kRunMark) {
            out.push_back(b);
            ++i;
            continue;
        }
        // A run item cut off by the record's end has no count: it adds nothing.
        if (len - i < 4) break;
        const std::uint8_t value = stored[i + 1];
        const std::size_t count = be16(stored, i + 2);
        // The count is clamped to the room left under `limit`: a count of 0x1000 with 100 bytes
        // left adds 100.
        out.insert(out.end(), std::min(count, limit - out.size()), value);
        i += 4;
    }
    return out;
}

std::vector<std::uint8_t> msaRawTrack(std::span<const std::uint8_t> track, int spt) {
    if (!msaSptFits(spt)) return {};
    const std::size_t n = static_cast<std::size_t>(spt) * kSectorBytes;
    const std::size_t have = std::min(n, track.size());
    std::vector<std::uint8_t> rec(2 + n, 0);  // zeros past a short track
    // For spt 9, the word is 0x1200 = 4608 = n, so it also equals the stored length.
    setBe16(rec, 0, static_cast<unsigned>(2 * spt) << 8);
    std::copy_n(track.begin(), have, rec.begin() + 2);
    return rec;
}

std::vector<std::uint8_t> msaEncodeTrack(std::span<const std::uint8_t> track, int spt) {
    if (!msaSptFits(spt)) return {};
    const std::size_t n = static_cast<std::size_t>(spt) * kSectorBytes;
    std::vector<std::uint8_t> padded;
    if (track.size() != n) {
        padded = fitTrack(track, n);
        track = padded;
    }
    const std::uint8_t* t = track.data();
    // Keeping the stream under n keeps its length word's high byte below 2 x spt, so msaIsRawTrack
    // never takes a compressed record for raw.
    std::vector<std::uint8_t> rec(2 + n);  // never longer: raw wins at n
    std::size_t o = 2;
    const std::size_t end = 2 + n;
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = t[i];
        std::size_t r = 1;
        while (i + r < n && t[i + r] == b) ++r;
        // 0xE5 is always written as an item, even alone, since a literal would open an item on
        // decoding; a run of other bytes needs 5, because 4 repeats cost four bytes either way.
        const bool run = b == kRunMark || r >= 5;
        const std::size_t need = run ? 4 : r;
        // Once the stream would reach the track's length, raw wins.
        if (o + need >= end) return msaRawTrack(track, spt);
        if (run) {
            rec[o] = kRunMark;
            rec[o + 1] = b;
            setBe16(rec, o + 2, static_cast<unsigned>(r));  // r <= 127 x 512 fits 16 bits
        } else {
            std::fill_n(rec.begin() + static_cast<std::ptrdiff_t>(o), r, b);
        }
        o += need;
        i += r;
    }
    // A track of 4608 zeros becomes one item: a length word of 4 and a 6-byte record.
    rec.resize(o);
    setBe16(rec, 0, static_cast<unsigned>(o - 2));
    return rec;
}

void msaUnpackRecord(const MsaRecord& record, int spt, std::span<std::uint8_t> track) {
    // Zeroed first, so a record that decodes short leaves zeros after its bytes.
    std::fill(track.begin(), track.end(), 0);
    const auto decoded = msaDecodeTrack(record.stored, record.length, spt, track.size());
    std::copy(decoded.begin(), decoded.end(), track.begin());
}

std::optional<std::vector<std::uint8_t>> msaReadFile(const std::string& path) {
    File f(path, File::Read);
    if (!f) return std::nullopt;
    const std::int64_t size = f.size();
    // A file over kMsaMaxFile is read only up to that size; a size of zero or less gives an empty
    // buffer.
    std::vector<std::uint8_t> b(std::min<std::size_t>(kMsaMaxFile, size > 0 ? static_cast<std::size_t>(size) : 0));
    // Shrunk to what the read actually returned.
    b.resize(f.read(b.data(), b.size()));
    return b;
}


bool msaGeometryFits(const Geometry& g) {
    // 256 cylinders is the most a header can tell, since it stores cyls - 1 in a byte.
    return msaSptFits(g.spt) && (g.sides == 1 || g.sides == 2) && g.cyls >= 1 && g.cyls <= 256;
}

std::optional<std::vector<std::uint8_t>> msaFromRaw(std::span<const std::uint8_t> raw, const Geometry& g,
                                                    bool compress) {
    if (!msaGeometryFits(g)) return std::nullopt;
    const std::size_t n = trackBytes(g);
    const auto header = msaHeaderBytes(g);
    std::vector<std::uint8_t> out(header.begin(), header.end());
    out.reserve(kMsaHeaderSize + trackCount(g) * (2 + n));
    for (std::size_t t = 0; t < trackCount(g); ++t) {
        // Clamping keeps subspan in range; tracks starting past the end of `raw` come out empty.
        const std::size_t at = std::min(t * n, raw.size());
        // The encoders pad a short track with zeros.
        const auto track = raw.subspan(at, std::min(n, raw.size() - at));
        const auto rec = compress ? msaEncodeTrack(track, g.spt) : msaRawTrack(track, g.spt);
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> rawFromMsa(std::span<const std::uint8_t> msa) {
    if (msa.size() < kMsaHeaderSize) return std::nullopt;
    const Geometry g = msaParseHeader(msa);
    // A header no MSA writer makes (0 or over 127 sectors, over 2 sides)
    // would turn a few bytes into gigabytes of padding.
    if (!msaGeometryFits(g)) return std::nullopt;
    const std::size_t n = trackBytes(g);
    const std::vector<MsaRecord> records = msaRecords(msa, trackCount(g));
    // Sized by the records actually found, so a cut-off file gives fewer tracks than its header
    // claims: a header of 80 x 2 with 10 records gives 10 x n bytes.
    std::vector<std::uint8_t> out(records.size() * n, 0);
    for (std::size_t t = 0; t < records.size(); ++t)
        msaUnpackRecord(records[t], g.spt, std::span(out).subspan(t * n, n));
    return out;
}

}  // namespace df
