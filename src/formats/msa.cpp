#include "formats/msa.h"

#include <algorithm>

#include "util/bytes.h"

namespace df {

namespace {

constexpr std::uint8_t kRunMark = 0xE5;
constexpr std::size_t kSectorBytes = 512;

// Header offsets of the bytes the readers use.
constexpr std::size_t kHdrSpt = 3, kHdrSides = 5, kHdrLastTrack = 9;

std::vector<std::uint8_t> fitTrack(std::span<const std::uint8_t> track, std::size_t n) {
    std::vector<std::uint8_t> t(n, 0);
    std::copy_n(track.begin(), std::min(n, track.size()), t.begin());
    return t;
}

}  // namespace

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

Geometry msaReadHeader(File& f) {
    std::array<std::uint8_t, kMsaHeaderSize> h{};
    f.seek(0);
    const std::size_t got = f.read(h.data(), h.size());
    return msaParseHeader(std::span<const std::uint8_t>(h.data(), got));
}

bool msaWriteHeader(File& f, const Geometry& g) {
    const auto h = msaHeaderBytes(g);
    return f.write(h.data(), h.size()) == h.size();
}

std::int64_t msaSeekTrack(File& f, int n) {
    if (n < 0) return -1;
    const std::int64_t size = f.size();
    std::int64_t pos = static_cast<std::int64_t>(kMsaHeaderSize);
    for (int i = 0; i < n; ++i) {
        std::uint8_t w[2];
        if (!f.seek(pos) || f.read(w, 2) != 2) return -1;
        pos += 2 + be16(w, 0);
    }
    if (pos >= size || !f.seek(pos)) return -1;
    return pos;
}

bool msaIsRawTrack(unsigned recordLength, int spt) {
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
        out.insert(out.end(), std::min(count, limit - out.size()), value);
        i += 4;
    }
    return out;
}

std::vector<std::uint8_t> msaRawTrack(std::span<const std::uint8_t> track, int spt) {
    if (!msaSptFits(spt)) return {};
    const std::size_t n = static_cast<std::size_t>(spt) * kSectorBytes;
    std::vector<std::uint8_t> rec;
    rec.reserve(2 + n);
    putBe16(rec, static_cast<unsigned>(2 * spt) << 8);
    const auto t = fitTrack(track, n);
    rec.insert(rec.end(), t.begin(), t.end());
    return rec;
}

std::vector<std::uint8_t> msaEncodeTrack(std::span<const std::uint8_t> track, int spt) {
    if (!msaSptFits(spt)) return {};
    const std::size_t n = static_cast<std::size_t>(spt) * kSectorBytes;
    const auto t = fitTrack(track, n);
    std::vector<std::uint8_t> rec(2, 0);  // length word filled in below
    rec.reserve(2 + n);
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = t[i];
        std::size_t r = 1;
        while (i + r < n && t[i + r] == b) ++r;
        if (b == kRunMark || r >= 5) {
            rec.push_back(kRunMark);
            rec.push_back(b);
            putBe16(rec, static_cast<unsigned>(r));  // r <= 127 x 512 fits 16 bits
        } else {
            rec.insert(rec.end(), r, b);
        }
        i += r;
        // Once the stream is as long as the track, raw wins: stop early.
        if (rec.size() - 2 >= n) return msaRawTrack(t, spt);
    }
    setBe16(rec, 0, static_cast<unsigned>(rec.size() - 2));
    return rec;
}

bool msaReadRecord(File& f, unsigned& length, std::vector<std::uint8_t>& stored) {
    std::uint8_t w[2];
    stored.clear();
    if (f.read(w, 2) != 2) return false;
    length = be16(w, 0);
    stored.resize(length);
    stored.resize(f.read(stored.data(), length));
    return true;
}

bool msaLoadTrack(File& f, int n, int spt, std::span<std::uint8_t> track) {
    std::fill(track.begin(), track.end(), 0);
    unsigned length = 0;
    std::vector<std::uint8_t> stored;
    if (msaSeekTrack(f, n) < 0 || !msaReadRecord(f, length, stored)) return false;
    const auto decoded = msaDecodeTrack(stored, length, spt, track.size());
    std::copy(decoded.begin(), decoded.end(), track.begin());
    return true;
}

}  // namespace df
