// The registry of image formats and the codecs between their files and a
// disk of tracks and sectors.
#include "images/image_formats.h"

#include <algorithm>
#include <iterator>

#include <ctime>

#include "images/copyqm.h"
#include "images/dim.h"
#include "images/edsk.h"
#include "images/imd.h"
#include "images/msa.h"
#include "images/sad.h"
#include "images/stt.h"
#include "images/stx.h"
#include "images/teledisk.h"
#include "util/bytes.h"
#include "util/text.h"

namespace df {

namespace {

using Bytes = std::vector<std::uint8_t>;

// MSA header: the first stored track, which the MSA module's geometry
// leaves out.
constexpr std::size_t kMsaFirstTrack = 6;

std::string cylinderSide(int c, int s) { return "cylinder " + std::to_string(c) + " side " + std::to_string(s); }

// ---- STT: every track as it is --------------------------------------------

std::optional<VirtualDisk> readStt(std::span<const std::uint8_t> file, std::string& error) {
    const SttReader stt(file, file);
    const int cyls = stt.cylinderWord(), sides = stt.sideWord();
    if (file.size() < kSttHeaderSize || cyls > kMaxCylinders || sides < 1 || sides > 2) {
        error = "STT image: damaged header";
        return std::nullopt;
    }
    VirtualDisk disk = blankDisk(cyls, sides);
    for (int s = 0; s < sides; ++s)
        for (int c = 0; c < cyls; ++c) {
            const auto record = stt.record(c, s);
            if (record.size() < kSttRecordHead) {
                error = "STT image: damaged track table at " + cylinderSide(c, s);
                return std::nullopt;
            }
            const int count = SttReader::sectorCount(record);
            VirtualTrack& t = disk.tracks[c][s];
            for (int k = 0; k < count; ++k) {
                auto sector = SttReader::sector(record, k);
                if (!sector) {
                    error = "STT image: damaged sector entry at " + cylinderSide(c, s);
                    return std::nullopt;
                }
                t.sectors.push_back({sector->id, std::move(sector->data)});
            }
            t.rate = rateForSpt(count);
            t.gap3 = standardGap3(count);
        }
    return disk;
}

std::optional<Bytes> writeStt(const VirtualDisk& disk) {
    const int cyls = std::max(disk.cyls, 1);
    SttImageWriter writer;
    // Table order: all cylinders of side 0, then side 1.
    for (int s = 0; s < disk.sides; ++s)
        for (int c = 0; c < cyls; ++c) {
            const VirtualTrack& t = disk.tracks[c][s];
            std::vector<IdHeader> ids;
            std::vector<Bytes> data;
            for (const VirtualSector& sector : t.sectors) {
                ids.push_back(sector.id);
                data.push_back(sector.data);
            }
            if (!writer.addTrackAsIs(ids, data)) return std::nullopt;
        }
    Bytes out = writer.build(cyls, disk.sides);
    if (out.empty()) return std::nullopt;
    return out;
}

// ---- MSA and raw: the standard layout --------------------------------------

std::optional<VirtualDisk> readMsa(std::span<const std::uint8_t> file, std::string& error) {
    if (file.size() < kMsaHeaderSize || !msaHasMagic(file)) {
        error = "MSA image: not an MSA file";
        return std::nullopt;
    }
    const Geometry g = msaParseHeader(file);
    const int first = be16(file, kMsaFirstTrack);
    // The geometry comes from the low bytes of the header words; a high byte
    // set tells a disk far beyond any this drive holds.
    const bool highBytesClear = file[2] == 0 && file[4] == 0 && file[8] == 0;
    if (!highBytesClear || g.spt < 1 || g.spt > kTransferSectors || g.sides > 2 || g.cyls > kMaxCylinders ||
        first >= g.cyls) {
        error = "MSA image: damaged header";
        return std::nullopt;
    }
    const std::size_t stored = static_cast<std::size_t>(g.cyls - first) * g.sides;
    const std::size_t trackBytes = static_cast<std::size_t>(g.spt) * kSectorBytes;
    const std::vector<MsaRecord> records = msaRecords(file, stored);
    Bytes raw(static_cast<std::size_t>(g.cyls) * g.sides * trackBytes, 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].stored.size() < records[i].length) {
            error = "MSA image: damaged track record at cylinder " + std::to_string(first + i / g.sides);
            return std::nullopt;
        }
        const std::size_t track = static_cast<std::size_t>(first) * g.sides + i;
        msaUnpackRecord(records[i], g.spt, std::span(raw).subspan(track * trackBytes, trackBytes));
    }
    if (records.size() < stored) {
        error = "MSA image: damaged, ends before cylinder " + std::to_string(first + records.size() / g.sides);
        return std::nullopt;
    }
    VirtualDisk disk = standardDisk(g.cyls, g.sides, g.spt, raw);
    // Cylinders before the first stored one are not on the disk.
    for (int c = 0; c < first; ++c) disk.tracks[c].assign(2, VirtualTrack{});
    return disk;
}

std::optional<VirtualDisk> readRaw(std::span<const std::uint8_t> file, std::string& error) {
    // A file cut short is refused, not filled up with zeros: a part of a
    // sector, or less than one whole track of the geometry found.
    const std::string size = std::to_string(file.size()) + " bytes";
    if (file.size() % kSectorBytes != 0) {
        error = "Raw image: " + size + ", not a whole number of 512-byte sectors";
        return std::nullopt;
    }
    const auto g = rawImageGeometry(file);
    if (!g) {
        error = "Raw image: no disk geometry fits " + size;
        return std::nullopt;
    }
    if (file.size() < static_cast<std::size_t>(g->spt) * kSectorBytes) {
        error = "Raw image: " + size + ", less than one track of " + std::to_string(g->spt) + " sectors";
        return std::nullopt;
    }
    return standardDisk(g->cyls, g->sides, g->spt, file);
}

std::optional<Bytes> writeStandard(const VirtualDisk& disk, bool msa) {
    const Geometry g = standardGeometry(disk);
    if (g.spt == 0 || g.cyls == 0) return Bytes{};  // nothing formatted: an empty file
    if (g.spt > kTransferSectors) return std::nullopt;
    Bytes raw = standardImage(disk, g.cyls, g.sides, g.spt);
    if (msa) return msaFromRaw(raw, g, true);
    return raw;
}

std::optional<Bytes> writeRaw(const VirtualDisk& disk) { return writeStandard(disk, false); }
std::optional<Bytes> writeMsa(const VirtualDisk& disk) { return writeStandard(disk, true); }

// ---- the formats of other tools -------------------------------------------------

// A codec's damage named after its format, as every reader's error is.
template <std::optional<VirtualDisk> (*Read)(std::span<const std::uint8_t>, std::string&)>
std::optional<VirtualDisk> named(std::string_view name, std::span<const std::uint8_t> file, std::string& error) {
    std::optional<VirtualDisk> disk = Read(file, error);
    if (!disk) error = std::string(name) + " image: " + error;
    return disk;
}

// EDSK and the older DSK share a codec; each is its own format by its signature.
Recognition edskOnly(std::span<const std::uint8_t> file) {
    return dskIsExtended(file) ? edskRecognise(file) : Recognition{};
}
Recognition dskOnly(std::span<const std::uint8_t> file) {
    return dskIsExtended(file) ? Recognition{} : edskRecognise(file);
}
std::optional<VirtualDisk> readEdskNamed(std::span<const std::uint8_t> f, std::string& e) { return named<readEdsk>("EDSK", f, e); }
std::optional<VirtualDisk> readDskNamed(std::span<const std::uint8_t> f, std::string& e) { return named<readEdsk>("DSK", f, e); }
std::optional<VirtualDisk> readImdNamed(std::span<const std::uint8_t> f, std::string& e) { return named<readImd>("IMD", f, e); }
std::optional<VirtualDisk> readDimNamed(std::span<const std::uint8_t> f, std::string& e) { return named<readDim>("DIM", f, e); }
std::optional<VirtualDisk> readSadNamed(std::span<const std::uint8_t> f, std::string& e) { return named<readSad>("SAD", f, e); }
std::optional<VirtualDisk> readTd0Named(std::span<const std::uint8_t> f, std::string& e) { return named<readTd0>("TeleDisk", f, e); }
std::optional<VirtualDisk> readCqmNamed(std::span<const std::uint8_t> f, std::string& e) { return named<readCqm>("CopyQM", f, e); }

// STX tells its copy-protected tracks in the disk's notes.
std::optional<VirtualDisk> readStxNoted(std::span<const std::uint8_t> file, std::string& error) {
    std::vector<std::string> notes;
    std::optional<VirtualDisk> disk = readStx(file, error, &notes);
    if (!disk) return error = "STX image: " + error, std::nullopt;
    disk->notes = std::move(notes);
    return disk;
}

// An IMD file's header line carries the time it was written: now, local.
std::optional<Bytes> writeImdNow(const VirtualDisk& disk) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return writeImd(disk, local);
}

// ---- the registry ------------------------------------------------------------

constexpr std::string_view kSttExtensions[] = {"stt"};
constexpr std::string_view kMsaExtensions[] = {"msa"};
constexpr std::string_view kRawExtensions[] = {"st", "dsk", "img", "ima", "mgt"};
constexpr std::string_view kDskExtensions[] = {"dsk"};
constexpr std::string_view kImdExtensions[] = {"imd"};
constexpr std::string_view kDimExtensions[] = {"dim"};
constexpr std::string_view kSadExtensions[] = {"sad"};
constexpr std::string_view kTd0Extensions[] = {"td0"};
constexpr std::string_view kCqmExtensions[] = {"cqm"};
constexpr std::string_view kStxExtensions[] = {"stx"};

// Those with a content test first (DIM, whose signature is two bytes, last
// of them); raw, which has none, last.
const ImageFormat kFormats[] = {
    {KindStt, "STT", kSttExtensions, sttRecognise, readStt, writeStt, false, true},
    {KindMsa, "MSA", kMsaExtensions, msaRecognise, readMsa, writeMsa, false},
    {KindEdsk, "EDSK", kDskExtensions, edskOnly, readEdskNamed, writeEdsk, false, true, true},
    {KindDsk, "DSK", kDskExtensions, dskOnly, readDskNamed, writeDsk, false, true, true},
    {KindImd, "IMD", kImdExtensions, imdRecognise, readImdNamed, writeImdNow, false, true, true},
    {KindSad, "SAD", kSadExtensions, sadRecognise, readSadNamed, writeSad, false, true},
    {KindTeleDisk, "TeleDisk", kTd0Extensions, td0Recognise, readTd0Named, nullptr, false, true},
    {KindCopyQm, "CopyQM", kCqmExtensions, cqmRecognise, readCqmNamed, nullptr, false, true},
    {KindStx, "STX", kStxExtensions, stxRecognise, readStxNoted, nullptr, false, true},
    {KindDim, "DIM", kDimExtensions, dimRecognise, readDimNamed, writeDim, false, true},
    {KindRaw, "raw", kRawExtensions, nullptr, readRaw, writeRaw, true},
};

}  // namespace

std::optional<Geometry> rawImageGeometry(std::span<const std::uint8_t> file) {
    const std::size_t sectors = (file.size() + kSectorBytes - 1) / kSectorBytes;
    // The boot sector's figures, when they describe a disk this drive can
    // hold and that holds the whole file.
    if (file.size() >= kSectorBytes) {
        const int spt = le16(file, 24), sides = le16(file, 26), total = le16(file, 19);
        if (spt >= 1 && spt <= kTransferSectors && sides >= 1 && sides <= 2 && total > 0 &&
            total % (spt * sides) == 0) {
            const std::size_t perCyl = static_cast<std::size_t>(spt) * sides;
            const std::size_t cyls =
                std::max<std::size_t>(total / perCyl, (sectors + perCyl - 1) / perCyl);
            if (cyls <= static_cast<std::size_t>(kMaxCylinders)) return Geometry{spt, static_cast<int>(cyls), sides};
        }
    }
    // Else the file size: the first exact fit, by cylinder count 80 to the
    // drive's last, then 79 down to 1; two sides before one; 8 to 22 sectors.
    if (file.empty() || file.size() % kSectorBytes != 0) return std::nullopt;
    std::vector<int> cylOrder;
    for (int c = 80; c <= kMaxCylinders; ++c) cylOrder.push_back(c);
    for (int c = 79; c >= 1; --c) cylOrder.push_back(c);
    for (int c : cylOrder)
        for (int sides = 2; sides >= 1; --sides) {
            const std::size_t perSpt = static_cast<std::size_t>(c) * sides;
            if (sectors % perSpt) continue;
            const std::size_t spt = sectors / perSpt;
            if (spt >= 8 && spt <= kTransferSectors) return Geometry{static_cast<int>(spt), c, sides};
        }
    return std::nullopt;
}

std::span<const ImageFormat> imageFormats() { return kFormats; }

const ImageFormat& imageFormat(ImageKind kind) {
    for (const ImageFormat& f : kFormats)
        if (f.kind == kind) return f;
    return kFormats[std::size(kFormats) - 1];
}

const ImageFormat* imageFormatNamed(const std::string& path) {
    const std::string ext = lowerExtension(path);
    const ImageFormat* found = nullptr;
    for (const ImageFormat& f : kFormats)
        for (std::string_view e : f.extensions)
            if (e == ext && (!found || f.kind == KindRaw)) found = &f;
    return found;
}

const ImageFormat* imageFormatCalled(std::string_view name) {
    for (const ImageFormat& f : kFormats)
        if (equalIgnoringAsciiCase(std::string(f.name), std::string(name))) return &f;
    return nullptr;
}

std::string imageFormatNames() {
    std::string names;
    for (const ImageFormat& f : kFormats) names += (names.empty() ? "" : ", ") + lowerAscii(std::string(f.name));
    return names;
}

FoundImage recogniseImage(std::span<const std::uint8_t> file, const std::string& path) {
    for (const ImageFormat& f : kFormats) {
        if (!f.recognise) continue;
        Recognition r = f.recognise(file);
        if (r.verdict != Verdict::NotMine) return {&f, std::move(r)};
    }
    // No signature: a raw image, unless the name says a signed format.
    const ImageFormat* named = imageFormatNamed(path);
    if (named && named->recognise) return {named, {}};
    return {&imageFormat(KindRaw), {Verdict::Mine, ""}};
}

std::optional<VirtualDisk> readImage(const std::string& path, std::span<const std::uint8_t> file,
                                     std::string& error) {
    return recogniseImage(file, path).format->read(file, error);
}

std::optional<std::vector<std::uint8_t>> writeImage(const VirtualDisk& disk, const std::string& path) {
    const ImageFormat& format = [&]() -> const ImageFormat& {
        const ImageFormat* named = imageFormatNamed(path);
        return named ? *named : imageFormat(KindRaw);
    }();
    if (!format.write) return std::nullopt;  // a format only read
    return format.write(disk);
}

}  // namespace df
