// Arbitrary geometries through what builds the FORMAT_TRACK records of Image
// to floppy: the text up to the first NUL byte as the command line's
// --geometry value, then three 32-bit numbers (sectors per track, cylinders,
// sides) and a skew taken as they are; the bytes after those as a
// FORMAT_TRACK record of their own.
//
// Checks, against rules written here: --geometry takes exactly three
// comma-separated numbers above 0 (an optional '-', at most 9 characters);
// the imaging commands take 1..22 sectors, 1..86 cylinders and 1 or 2 sides
// and refuse every other geometry with a line; a geometry taken gives, for
// every track, a record of MFM, size code 2, one ID per sector carrying the
// track's cylinder and side, the numbers 1..spt once each, track 0 in order
// and each track the one before it turned by the skew; its bytes are
// 6 + 4 x spt long with the count at byte 3, parse back to the same record,
// and the virtual drive formats the track with it and scans back its IDs.
// A record parsed from arbitrary bytes writes back the bytes it took.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/common.h"
#include "cli/verb.h"
#include "commands/imaging/floppy_to_image.h"
#include "commands/imaging/image_to_floppy.h"
#include "disk/floppy/drive.h"
#include "virtualdrive/virtual_drive.h"

namespace {

using namespace df;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

// A --geometry part: an optional '-' and digits, 9 characters at most, above 0.
bool goodPart(const std::string& p) {
    if (p.empty() || p.size() > 9) return false;
    const std::size_t from = p[0] == '-' ? 1 : 0;
    if (from == p.size()) return false;
    long v = 0;
    for (std::size_t i = from; i < p.size(); ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + (p[i] - '0');
    }
    return from == 0 && v > 0;
}

std::vector<std::string> commaParts(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

void geometryText(const std::string& text) {
    std::ostringstream out, err;
    cli::Io io{out, err};
    const cli::VerbDecl verb{"write", "IN", "", "", {}, 1, 1, nullptr};
    cli::Args args;
    args.options["--geometry"] = text;
    cli::Ctx ctx{io, verb, args};
    Geometry g;
    int code = 0;
    require(cli::geometryOption(ctx, g, code));
    const std::vector<std::string> parts = commaParts(text);
    const bool good = parts.size() == 3 && goodPart(parts[0]) && goodPart(parts[1]) && goodPart(parts[2]);
    require((code == -1) == good);
    if (!good) {
        require(code == cli::kExitFailed && err.str().rfind("diskferry-cli write: --geometry wants SPT,CYLS,SIDES", 0) == 0);
        return;
    }
    require(g == Geometry{std::stoi(parts[0]), std::stoi(parts[1]), std::stoi(parts[2])});
}

bool imageable(const Geometry& g) {
    return g.spt >= 1 && g.spt <= 22 && g.cyls >= 1 && g.cyls <= 86 && (g.sides == 1 || g.sides == 2);
}

// The record of one track, as the rules above want it; its ID numbers.
std::vector<int> checkedRecord(const FormatParams& fp, int cyl, int side, int spt) {
    require(fp.flags == kFlagsMfm && fp.phead == side && fp.size == 2 && fp.fill == 0xA5);
    require(fp.gap == (spt <= 14 ? 0x20 : 0x2E));
    require(fp.headers.size() == static_cast<std::size_t>(spt));
    std::vector<int> numbers, seen(static_cast<std::size_t>(spt) + 1, 0);
    for (const IdHeader& id : fp.headers) {
        require(id.cyl == cyl && id.head == side && id.size == 2);
        require(id.sector >= 1 && id.sector <= spt && !seen[id.sector]++);
        numbers.push_back(id.sector);
    }
    const std::vector<std::uint8_t> b = fp.bytes();
    require(b.size() == 6 + 4 * static_cast<std::size_t>(spt) && b[3] == spt);
    FormatParams back;
    require(FormatParams::parse(b.data(), b.size(), back) && back.bytes() == b);
    return numbers;
}

// The virtual drive formats the track with the record and scans its IDs back.
void formatsOnDrive(const FormatParams& fp, int cyl, int side) {
    VirtualDrive drive;
    auto dev = drive.open(kDriveA);
    require(dev && fdSetRate(*dev, kRate250) && fdSeek(*dev, cyl, side) && fdFormat(*dev, fp));
    ScanResult scan;
    require(fdScan(*dev, side, scan) && scan.headers == fp.headers);
}

void tracks(const Geometry& g, int skew) {
    require(imagingGeometryProblem(g).empty() == imageable(g));
    if (!imageable(g)) return;
    const int spt = g.spt, k = ((skew % spt) + spt) % spt;
    std::vector<int> before;
    for (int c = 0; c < g.cyls; ++c)
        for (int s = 0; s < g.sides; ++s) {
            const FormatParams fp = skewedFormat(c, s, g.sides, spt, skew);
            const std::vector<int> ids = checkedRecord(fp, c, s, spt);
            for (int i = 0; i < spt; ++i) {
                const std::size_t u = static_cast<std::size_t>(i);
                require(before.empty() ? ids[u] == i + 1 : ids[u] == before[static_cast<std::size_t>((i + spt - k) % spt)]);
            }
            before = ids;
            if (c == 0 || c == g.cyls - 1) formatsOnDrive(fp, c, s);
        }
}

void rawRecord(const std::uint8_t* data, std::size_t size) {
    FormatParams fp;
    const bool ok = FormatParams::parse(data, size, fp);
    require(ok == (size >= 6 && size >= 6 + 4 * std::size_t{data[3]}));
    if (!ok) return;
    const std::vector<std::uint8_t> b = fp.bytes();
    require(b.size() == 6 + 4 * std::size_t{data[3]} && std::memcmp(b.data(), data, b.size()) == 0);
}

std::int32_t word(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return static_cast<std::int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t textLen = nul ? static_cast<std::size_t>(nul - data) : size;
    geometryText(std::string(reinterpret_cast<const char*>(data), textLen));
    if (!nul) return 0;
    const std::uint8_t* rest = nul + 1;
    const std::size_t left = size - textLen - 1;
    if (left < 16) return 0;
    tracks(Geometry{word(rest), word(rest + 4), word(rest + 8)}, word(rest + 12));
    rawRecord(rest + 16, left - 16);
    return 0;
}
