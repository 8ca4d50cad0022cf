#include "commands/convert/msa_convert.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "util/file.h"
#include "util/text.h"

namespace df {

namespace {

// The other format can be made of the open image (an MSA file's header is
// read again when it is converted).
bool convertible(File& in, const MsaConvertOptions& o) {
    if (o.kind == KindRaw) return msaGeometryFits(o.geometry);
    if (o.kind != KindMsa) return false;
    std::array<std::uint8_t, kMsaHeaderSize> header{};
    return in.read(header.data(), header.size()) == header.size() && msaGeometryFits(msaParseHeader(header));
}

std::string otherPath(const std::string& imagePath, ImageKind kind) {
    if (kind == KindRaw) return derivedPath(imagePath, ".msa");
    if (kind == KindMsa) return derivedPath(imagePath, ".st");
    return {};
}

// The other format of the image `read` gives, written to `outPath` whole or
// not at all.
bool writeConverted(const ByteReader& read, ImageKind kind, const Geometry& g, bool compress,
                    const std::string& outPath) {
    return writeFileAtomic(outPath, [&](File& out) {
        const ByteWriter write = [&out](const std::uint8_t* b, std::size_t n) { return out.write(b, n) == n; };
        const MsaStreamEnd end =
            kind == KindMsa ? rawStreamFromMsa(read, write) : msaStreamFromRaw(read, g, compress, write);
        return end == MsaStreamEnd::Done;
    });
}

}  // namespace

bool writeConvertedFile(File& in, ImageKind kind, const Geometry& g, bool compress, const std::string& outPath) {
    if (!in.seek(0)) return false;
    return writeConverted([&in](std::uint8_t* b, std::size_t n) { return in.read(b, n); }, kind, g, compress, outPath);
}

bool writeConvertedBytes(std::span<const std::uint8_t> image, ImageKind kind, const Geometry& g, bool compress,
                         const std::string& outPath) {
    const ByteReader read = [&image](std::uint8_t* b, std::size_t n) {
        const std::size_t k = std::min(n, image.size());
        std::copy_n(image.begin(), k, b);
        image = image.subspan(k);
        return k;
    };
    return writeConverted(read, kind, g, compress, outPath);
}

MsaConvertResult convertStMsaFile(const std::string& imagePath, const MsaConvertOptions& options) {
    MsaConvertResult r;
    r.outPath = otherPath(imagePath, options.kind);
    File in(imagePath, File::Read);
    if (!in) {
        r.end = MsaConvertEnd::CannotOpen;
        return r;
    }
    const bool ok = convertible(in, options);
    // Written through a temporary file: a failure leaves no half file.
    // A file in the way is asked about by its stored name, and replaced
    // under that name (as Windows does whatever the case of the new name).
    const std::optional<std::string> existing = ok ? existingName(r.outPath) : std::nullopt;
    if (existing) r.outPath = *existing;
    if (!ok) r.end = MsaConvertEnd::NotConverted;
    else if (existing && !options.replaceExisting(r.outPath)) r.end = MsaConvertEnd::Kept;
    else r.end = writeConvertedFile(in, options.kind, options.geometry, options.compress, r.outPath)
                     ? MsaConvertEnd::Written
                     : MsaConvertEnd::NotWritten;
    return r;
}

}  // namespace df
