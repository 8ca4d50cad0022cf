// Arbitrary bytes as an MSA file: header, record walk, track decoding and the
// whole-file conversions. Each check is one function; add more below.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "commands/convert/msa_convert.h"
#include "images/msa.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

void checkDecode(Span data) {
    if (data.size() < 3) return;
    const unsigned length = static_cast<unsigned>(data[0] << 8 | data[1]);
    const int spt = data[2];
    const Span stored = data.subspan(3);
    for (std::size_t limit : {std::size_t{0}, std::size_t{512}, std::size_t{65535}}) {
        const Bytes out = df::msaDecodeTrack(stored, length, spt, limit);
        require(out.size() <= limit);
        if (df::msaIsRawTrack(length, spt))
            require(std::equal(out.begin(), out.end(), stored.begin()));
    }
}

void checkRecordWalk(Span data) {
    const df::Geometry g = df::msaParseHeader(data);
    const int spt = std::min(g.spt, 127);
    Bytes track(static_cast<std::size_t>(spt) * 512);
    std::size_t next = 10;
    for (const df::MsaRecord& r : df::msaRecords(data, 64)) {
        // Records follow each other and never reach past the bytes given.
        require(r.pos == next && r.pos + 2 <= data.size());
        require(r.stored.data() == data.data() + r.pos + 2);
        require(r.stored.size() <= r.length && r.pos + 2 + r.stored.size() <= data.size());
        df::msaUnpackRecord(r, spt, track);
        next = r.pos + 2 + r.length;
    }
}

void checkMsaToRaw(Span data) {
    // At most 16 cylinders: larger headers only repeat the same walk, slowly.
    Bytes msa(data.begin(), data.end());
    if (msa.size() > 9) msa[9] &= 0x0F;
    const auto raw = df::rawFromMsa(msa);
    const df::Geometry g = df::msaParseHeader(msa);
    require(raw.has_value() == (msa.size() >= 10 && df::msaGeometryFits(g)));
    if (!raw) return;
    require(raw->size() % (static_cast<std::size_t>(g.spt) * 512) == 0);
    require(raw->size() <= static_cast<std::size_t>(g.cyls * g.sides * g.spt) * 512);
}

// Raw -> MSA -> raw gives the raw bytes back (padded or cut to the geometry).
void checkRoundTrip(Span data) {
    if (data.size() < 3) return;
    const df::Geometry g{1 + data[0] % 22, 1 + data[1] % 3, 1 + data[2] % 2};
    const Span raw = data.subspan(3);
    const bool compress = data[2] & 2;
    const auto msa = df::msaFromRaw(raw, g, compress);
    require(msa.has_value());
    const auto back = df::rawFromMsa(*msa);
    require(back.has_value());
    Bytes want(static_cast<std::size_t>(g.spt * g.cyls * g.sides) * 512, 0);
    std::copy_n(raw.begin(), std::min(want.size(), raw.size()), want.begin());
    require(*back == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Span in(data, size);
    checkDecode(in);
    checkRecordWalk(in);
    checkMsaToRaw(in);
    checkRoundTrip(in);
    return 0;
}
