// Arbitrary bytes as an MSA file: header, record walk, track decoding and the
// whole-file conversions. Each check is one function; add more below.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/msa.h"
#include "formats/msa_convert.h"
#include "util/file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

// One scratch file per process for the checks that need an open file.
const std::string& scratchPath() {
    static const std::string p = "/tmp/msa_fuzz_" + std::to_string(::getpid()) + ".msa";
    return p;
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

void checkFileWalk(Span data) {
    {
        df::File f(scratchPath(), df::File::Write);
        if (!f) return;
        f.write(data.data(), data.size());
    }
    df::File f(scratchPath(), df::File::Read);
    const df::Geometry g = df::msaReadHeader(f);
    require(g == df::msaParseHeader(data));
    const int tracks = std::min(g.cyls * g.sides, 64);
    const int spt = std::min(g.spt, 127);
    Bytes track(static_cast<std::size_t>(spt) * 512);
    for (int n = 0; n < tracks; ++n) {
        const std::int64_t pos = df::msaSeekTrack(f, n);
        require(pos < 0 || (pos >= 10 && static_cast<std::size_t>(pos) < data.size()));
        if (!df::msaLoadTrack(f, n, spt, track)) break;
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
    checkFileWalk(in);
    checkMsaToRaw(in);
    checkRoundTrip(in);
    return 0;
}
