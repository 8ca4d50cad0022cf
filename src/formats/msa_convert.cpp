#include "formats/msa_convert.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "util/file.h"
#include "util/text.h"

namespace df {

namespace {

std::size_t rawImageBytes(const Geometry& g) {
    return static_cast<std::size_t>(g.cyls) * static_cast<std::size_t>(g.sides) *
           static_cast<std::size_t>(g.spt) * kSectorBytes;
}

// At most `limit` bytes from the start of an open file.
std::vector<std::uint8_t> readUpTo(File& f, std::size_t limit) {
    const std::int64_t size = f.size();
    std::vector<std::uint8_t> b(std::min<std::size_t>(limit, size > 0 ? static_cast<std::size_t>(size) : 0));
    f.seek(0);
    b.resize(f.read(b.data(), b.size()));
    return b;
}

// The other format's bytes of the open image; nothing when it cannot be told.
std::optional<std::vector<std::uint8_t>> converted(File& in, const MsaConvertOptions& o) {
    if (o.kind == KindRaw) {
        if (!msaGeometryFits(o.geometry)) return std::nullopt;
        return msaFromRaw(readUpTo(in, rawImageBytes(o.geometry)), o.geometry, o.compress);
    }
    if (o.kind == KindMsa) return rawFromMsa(readUpTo(in, kMsaMaxFile));
    return std::nullopt;
}

std::string otherPath(const std::string& imagePath, ImageKind kind) {
    if (kind == KindRaw) return derivedPath(imagePath, ".msa");
    if (kind == KindMsa) return derivedPath(imagePath, ".st");
    return {};
}

}  // namespace

MsaConvertResult convertStMsaFile(const std::string& imagePath, const MsaConvertOptions& options) {
    MsaConvertResult r;
    r.outPath = otherPath(imagePath, options.kind);
    File in(imagePath, File::Read);
    if (!in) {
        r.end = MsaConvertEnd::CannotOpen;
        return r;
    }
    const std::optional<std::vector<std::uint8_t>> out = converted(in, options);
    in.close();
    // Written through a temporary file: a failure leaves no half file.
    // A file in the way is asked about by its stored name, and replaced
    // under that name (as Windows does whatever the case of the new name).
    const std::optional<std::string> existing = out ? existingName(r.outPath) : std::nullopt;
    if (existing) r.outPath = *existing;
    if (!out) r.end = MsaConvertEnd::NotConverted;
    else if (existing && !options.replaceExisting(r.outPath)) r.end = MsaConvertEnd::Kept;
    else r.end = writeFileAtomic(r.outPath, *out) ? MsaConvertEnd::Written : MsaConvertEnd::NotWritten;
    return r;
}

}  // namespace df
