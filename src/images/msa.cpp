/*
 * Converts between MSA disk images and raw sector images, and supplies the pieces readers use to
 * recognise and walk MSA files. The ten-byte header gives the geometry, and track records follow,
 * each a big-endian length word and its stored bytes. walkRecord does all decoding and is shared
 * by msaDecodeTrack and msaUnpackRecord, which differ only in where the bytes go. Encoding chooses
 * run items or a raw copy per track. The stream converters move one track at a time through
 * caller-supplied reader and writer functions, and the in-memory forms wrap a span and a vector in
 * such functions.
 */
#include "images/msa.h"

#include <algorithm>
#include <cstring>

#include "util/bytes.h"
#include "util/file.h"

namespace df {

namespace {

// The byte that opens a four-byte run item in a compressed record; every other byte of such a
// record is a literal.
constexpr std::uint8_t kRunMark = 0xE5;

// Header offsets of the bytes the readers use.
constexpr std::size_t kHdrSpt = 3, kHdrSides = 5, kHdrLastTrack = 9;

// Copies at most n bytes of `track` and zero-fills the rest, so the result is always exactly n
// bytes long.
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

bool msaHasMagic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && (unsigned{bytes[0]} << 8 | bytes[1]) == 0x0E0F;
}

bool msaStartsLike(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kMsaHeaderSize) return false;
    const auto word = [&](std::size_t i) { return unsigned{bytes[2 * i]} << 8 | bytes[2 * i + 1]; };
    return msaHasMagic(bytes) && word(1) >= 1 && word(1) <= 127 && word(2) <= 1 && word(3) <= word(4) &&
           word(4) < kMaxCylinders;
}

Recognition msaRecognise(std::span<const std::uint8_t> file) {
    if (!msaHasMagic(file)) return {};
    if (!msaStartsLike(file)) return {Verdict::Damaged, "its header tells no disk"};
    return {Verdict::Mine, ""};
}

// Only the low byte of each word is read, and the first-track word is ignored, so cylinders count
// from 0 up to the last track. Header bytes 3 = 9, 5 = 1 and 9 = 79 give 9 sectors, 2 sides and 80
// cylinders.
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
    // The pos <= size test stops file.size() - pos from wrapping around after a record whose
    // length word ran past the end.
    while (out.size() < max && pos <= file.size() && file.size() - pos >= 2) {
        MsaRecord r;
        r.pos = pos;
        r.length = be16(file, pos);
        const std::size_t have = std::min<std::size_t>(r.length, file.size() - pos - 2);
        r.stored = file.subspan(pos + 2, have);
        out.push_back(r);
        // pos moves by the full length word even when fewer bytes were stored, so a cut record
        // ends the walk. In a 20-byte file, a record of length 100 at offset 10 keeps 8 stored
        // bytes, and pos becomes 112.
        pos += 2 + r.length;
    }
    return out;
}

bool msaIsRawTrack(unsigned recordLength, int spt) {
    // A raw length is spt x 512, which is (2 x spt) << 8 with a zero low byte: 9 sectors give
    // 0x1200, high byte 18.
    return static_cast<int>((recordLength >> 8) & 0xFF) == 2 * spt;
}

namespace {

// Walks a stored record's items up to `limit` track bytes, handing literal
// spans to literal(p, n) and runs to run(value, n), both already cut at the
// limit.
template <class Literal, class Run>
void walkRecord(std::span<const std::uint8_t> stored, unsigned recordLength, int spt, std::size_t limit,
                Literal literal, Run run) {
    // Never read past the bytes actually stored, whatever the length word says.
    const std::size_t len = std::min<std::size_t>(recordLength, stored.size());
    // Whether a record is raw depends on the length word alone. A raw record is copied as stored,
    // cut to the limit.
    if (msaIsRawTrack(recordLength, spt)) {
        literal(stored.data(), std::min(len, limit));
        return;
    }
    const std::uint8_t* const p = stored.data();
    std::size_t made = 0, i = 0;
    while (i < len && made < limit) {
        if (p[i] != kRunMark) {
            const auto* mark = static_cast<const std::uint8_t*>(std::memchr(p + i, kRunMark, len - i));
            // The literal reaches the next 0xE5 or the end of the record, cut to what the limit
            // leaves. It is never empty, because p[i] is not 0xE5 and made < limit, so the loop
            // always advances.
            const std::size_t n = std::min<std::size_t>((mark ? mark - p : len) - i, limit - made);
            literal(p + i, n);
            made += n;
            i += n;
            continue;
        }
        // A run item cut off by the record's end has no count: it adds nothing.
        if (len - i < 4) break;
        // A count of zero writes nothing, but i still moves past the item's four bytes.
        const std::size_t n = std::min<std::size_t>(be16(stored, i + 2), limit - made);
        run(p[i + 1], n);
        made += n;
        i += 4;
    }
}

}  // namespace

std::vector<std::uint8_t> msaDecodeTrack(std::span<const std::uint8_t> stored, unsigned recordLength,
                                         int spt, std::size_t limit) {
    std::vector<std::uint8_t> out;
    // The reservation is capped at 65535, so a huge limit alone does not allocate more than that.
    out.reserve(std::min<std::size_t>(limit, 65535));
    walkRecord(
        stored, recordLength, spt, limit, [&](const std::uint8_t* b, std::size_t n) { out.insert(out.end(), b, b + n); },
        [&](std::uint8_t v, std::size_t n) { out.insert(out.end(), n, v); });
    return out;
}

std::vector<std::uint8_t> msaRawTrack(std::span<const std::uint8_t> track, int spt) {
    if (!msaSptFits(spt)) return {};
    const std::size_t n = static_cast<std::size_t>(spt) * kSectorBytes;
    const std::size_t have = std::min(n, track.size());
    std::vector<std::uint8_t> rec(2 + n, 0);  // zeros past a short track
    // This word marks the record as raw for msaIsRawTrack: spt 9 gives 0x1200 = 4608 stored bytes.
    setBe16(rec, 0, static_cast<unsigned>(2 * spt) << 8);
    std::copy_n(track.begin(), have, rec.begin() + 2);
    return rec;
}

namespace {

// How many bytes from t[i] equal it (at least 1).
std::size_t sameBytes(const std::uint8_t* t, std::size_t i, std::size_t n) {
    std::size_t r = 1;
    while (i + r < n && t[i + r] == t[i]) ++r;
    return r;
}

// How many bytes from t[i] are stored as they are: up to the next 0xE5 or
// stretch of 5 equal bytes, which a run item holds.
std::size_t literalStretch(const std::uint8_t* t, std::size_t i, std::size_t n) {
    std::size_t j = i;
    // Runs of two to four equal bytes stay literal, since a four-byte item would be no shorter.
    // Five or more save at least one byte.
    while (j < n && t[j] != kRunMark) {
        const std::size_t r = sameBytes(t, j, n);
        if (r >= 5) break;
        j += r;
    }
    return j - i;
}

}  // namespace

std::vector<std::uint8_t> msaEncodeTrack(std::span<const std::uint8_t> track, int spt) {
    if (!msaSptFits(spt)) return {};
    const std::size_t n = static_cast<std::size_t>(spt) * kSectorBytes;
    std::vector<std::uint8_t> padded;
    // A track of the wrong size is replaced by a padded or cut copy. `padded` owns those bytes
    // until the call returns, which also covers the raw fallback.
    if (track.size() != n) {
        padded = fitTrack(track, n);
        track = padded;
    }
    const std::uint8_t* t = track.data();
    std::vector<std::uint8_t> rec(2 + n);  // never longer: raw wins at n
    std::uint8_t* o = rec.data() + 2;
    const std::uint8_t* const end = rec.data() + 2 + n;
    std::size_t i = 0;
    while (i < n) {
        // The literal bytes up to the next run item, copied whole.
        const std::size_t literal = literalStretch(t, i, n);
        // Once the stream would reach the track's length, raw wins.
        if (o + (literal ? literal : 4) >= end) return msaRawTrack(track, spt);
        if (literal) {
            std::memcpy(o, t + i, literal);
            o += literal;
            i += literal;
            continue;
        }
        // Reached only at an 0xE5 byte or at the start of five or more equal bytes. A lone 0xE5
        // still takes a four-byte item with count 1, because a literal 0xE5 would be read as the
        // start of an item.
        const std::size_t r = sameBytes(t, i, n);
        // r <= 127 x 512 fits 16 bits
        *o++ = kRunMark;
        *o++ = t[i];
        *o++ = static_cast<std::uint8_t>(r >> 8);
        *o++ = static_cast<std::uint8_t>(r);
        i += r;
    }
    const std::size_t stored = static_cast<std::size_t>(o - rec.data()) - 2;
    rec.resize(2 + stored);
    // stored is at most n - 1, because the loop falls back to raw whenever the stream would reach
    // n. The high byte therefore stays below 2 x spt, and msaIsRawTrack never takes this record
    // for raw. For example, spt 9 allows at most 4607 = 0x11FF bytes, high byte 17.
    setBe16(rec, 0, static_cast<unsigned>(stored));
    return rec;
}

void msaUnpackRecord(const MsaRecord& record, int spt, std::span<std::uint8_t> track) {
    std::uint8_t* o = track.data();
    walkRecord(
        record.stored, record.length, spt, track.size(),
        [&](const std::uint8_t* b, std::size_t n) { o = std::copy_n(b, n, o); },
        [&](std::uint8_t v, std::size_t n) { o = std::fill_n(o, n, v); });
    // Whatever the walk did not reach is zeroed, which is all of `track` for an empty record.
    std::fill(o, track.data() + track.size(), 0);
}

std::optional<std::vector<std::uint8_t>> msaReadFile(const std::string& path, std::size_t limit) {
    return readFilePrefix(path, limit);
}

bool msaGeometryFits(const Geometry& g) {
    // These bounds are what msaHeaderBytes can store: spt within msaSptFits, and sides - 1 and
    // cyls - 1 in one byte each.
    return msaSptFits(g.spt) && (g.sides == 1 || g.sides == 2) && g.cyls >= 1 && g.cyls <= 256;
}

MsaStreamEnd msaStreamFromRaw(const ByteReader& raw, const Geometry& g, bool compress, const ByteWriter& out) {
    if (!msaGeometryFits(g)) return MsaStreamEnd::NotConverted;
    const auto header = msaHeaderBytes(g);
    if (!out(header.data(), header.size())) return MsaStreamEnd::WriteFailed;
    std::vector<std::uint8_t> track(trackBytes(g));
    bool ended = false;
    for (std::size_t t = 0; t < trackCount(g); ++t) {
        // After the first short read the reader is never called again. That track and every later
        // one are zero past what was read, so the output always holds trackCount(g) records.
        const std::size_t got = ended ? 0 : raw(track.data(), track.size());
        ended = got < track.size();
        std::fill(track.begin() + static_cast<std::ptrdiff_t>(got), track.end(), 0);
        const auto rec = compress ? msaEncodeTrack(track, g.spt) : msaRawTrack(track, g.spt);
        if (!out(rec.data(), rec.size())) return MsaStreamEnd::WriteFailed;
    }
    return MsaStreamEnd::Done;
}

MsaStreamEnd rawStreamFromMsa(const ByteReader& msa, const ByteWriter& out) {
    std::array<std::uint8_t, kMsaHeaderSize> header{};
    if (msa(header.data(), header.size()) < header.size()) return MsaStreamEnd::NotConverted;
    const Geometry g = msaParseHeader(header);
    // A header no MSA writer makes (0 or over 127 sectors, over 2 sides)
    // would turn a few bytes into gigabytes of padding.
    if (!msaGeometryFits(g)) return MsaStreamEnd::NotConverted;
    // One buffer of 65535 bytes, the most a length word can ask for, holds each record in turn.
    std::vector<std::uint8_t> stored(65535);
    std::vector<std::uint8_t> track(trackBytes(g));
    for (std::size_t t = 0; t < trackCount(g); ++t) {
        std::uint8_t word[2];
        // A file that ends before a whole length word stops the output at the tracks already
        // written, and this still counts as Done.
        if (msa(word, 2) < 2) break;
        MsaRecord r;
        r.length = unsigned{word[0]} << 8 | word[1];
        // The stored span covers only the bytes the reader gave. A cut record is therefore decoded
        // from those bytes alone, then padded by msaUnpackRecord.
        r.stored = std::span<const std::uint8_t>(stored).first(msa(stored.data(), r.length));
        msaUnpackRecord(r, g.spt, track);
        if (!out(track.data(), track.size())) return MsaStreamEnd::WriteFailed;
        // The track of a cut record is written before the walk stops. Records past the header's
        // track count are never read.
        if (r.stored.size() < r.length) break;
    }
    return MsaStreamEnd::Done;
}

namespace {

// The reader keeps a reference to `rest` and shortens it as it reads, so the span must outlive
// every call. Both callers pass their own parameter, which lives until the conversion returns.
ByteReader spanReader(std::span<const std::uint8_t>& rest) {
    return [&rest](std::uint8_t* b, std::size_t n) {
        const std::size_t k = std::min(n, rest.size());
        std::copy_n(rest.begin(), k, b);
        rest = rest.subspan(k);
        return k;
    };
}

// This writer always returns true, so the in-memory conversions end only in Done or NotConverted.
ByteWriter vectorWriter(std::vector<std::uint8_t>& v) {
    return [&v](const std::uint8_t* b, std::size_t n) {
        v.insert(v.end(), b, b + n);
        return true;
    };
}

}  // namespace

std::optional<std::vector<std::uint8_t>> msaFromRaw(std::span<const std::uint8_t> raw, const Geometry& g,
                                                    bool compress) {
    std::vector<std::uint8_t> out;
    // Reserves the largest possible output, with every record raw: the header, plus a length word
    // and the track bytes for each track.
    if (msaGeometryFits(g)) out.reserve(kMsaHeaderSize + trackCount(g) * (2 + trackBytes(g)));
    if (msaStreamFromRaw(spanReader(raw), g, compress, vectorWriter(out)) != MsaStreamEnd::Done) return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> rawFromMsa(std::span<const std::uint8_t> msa) {
    std::vector<std::uint8_t> out;
    // Room for the tracks the records can give (each needs a length word).
    if (msa.size() >= kMsaHeaderSize) {
        const Geometry g = msaParseHeader(msa);
        // Each record needs at least its two-byte length word, so the bytes after the header cap
        // the track count. A header followed by 5 bytes gives at most 2 tracks.
        if (msaGeometryFits(g))
            out.reserve(std::min(trackCount(g), (msa.size() - kMsaHeaderSize) / 2) * trackBytes(g));
    }
    if (rawStreamFromMsa(spanReader(msa), vectorWriter(out)) != MsaStreamEnd::Done) return std::nullopt;
    return out;
}

}  // namespace df
