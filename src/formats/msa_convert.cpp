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
