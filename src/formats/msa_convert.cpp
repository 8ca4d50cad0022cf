#include "formats/msa_convert.h"

#include <algorithm>
#include <string>

#include "app/fields.h"
#include "formats/msa.h"
#include "util/bytes.h"
#include "util/file.h"
#include "util/text.h"

namespace df {

namespace {

std::size_t trackBytes(const Geometry& g) { return static_cast<std::size_t>(g.spt) * kSectorBytes; }

std::size_t trackCount(const Geometry& g) {
    return static_cast<std::size_t>(g.cyls) * static_cast<std::size_t>(g.sides);
}

// At most `limit` bytes from the start of an open file.
std::vector<std::uint8_t> readUpTo(File& f, std::size_t limit) {
    const std::int64_t size = f.size();
    std::vector<std::uint8_t> b(std::min<std::size_t>(limit, size > 0 ? static_cast<std::size_t>(size) : 0));
    f.seek(0);
    b.resize(f.read(b.data(), b.size()));
    return b;
}

}  // namespace

bool msaGeometryFits(const Geometry& g) {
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
    std::vector<std::uint8_t> out(records.size() * n, 0);
    for (std::size_t t = 0; t < records.size(); ++t)
        msaUnpackRecord(records[t], g.spt, std::span(out).subspan(t * n, n));
    return out;
}

void convertStMsa(App& app) {
    Window& w = app.win;
    setInfo(w, 1, " ");
    File in(app.st.imagePath, File::Read);
    if (!in) return;
    const Geometry fields = readGeometry(w, kImageFields);
    if (fields.spt == 0) return;
    app.st.geometry = fields;

    w.setBitmap(id::StMsa, bmp::StMsaPressed);
    app.st.busy = true;
    w.setCursor(Cursor::Wait);

    std::optional<std::vector<std::uint8_t>> out;
    std::string outPath;
    if (app.st.imageKind == KindRaw) {
        outPath = derivedPath(app.st.imagePath, ".msa");
        if (msaGeometryFits(fields)) {
            const auto raw = readUpTo(in, trackCount(fields) * trackBytes(fields));
            out = msaFromRaw(raw, fields, w.checked(id::CompressMsa));
        }
    } else if (app.st.imageKind == KindMsa) {
        outPath = derivedPath(app.st.imagePath, ".st");
        out = rawFromMsa(readUpTo(in, kMsaMaxFile));
    }
    in.close();
    // Written through a temporary file: a failure leaves no half file.
    if (out) writeFileAtomic(outPath, *out);

    app.st.busy = false;
    w.setCursor(Cursor::Arrow);
    w.setBitmap(id::StMsa, bmp::StMsa);
}

}  // namespace df
