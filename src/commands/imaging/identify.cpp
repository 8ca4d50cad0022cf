// Identification reads the boot sector (cylinder 0, head 0, sector 1) of the
// floppy or of an image file, takes the FAT figures and the geometry from
// it, and recognises PC 720K / 1440K, SAM Coupe and Vand disks; anything else
// is taken for an Atari ST disk. The steps run in that order and each may
// override the one before: FAT figures, SAM directory, Vand side headers.
#include "commands/imaging/identify.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "commands/imaging/sector_lines.h"
#include "disk/disk_access.h"
#include "disk/floppy/drive.h"
#include "images/image_disks.h"
#include "images/msa.h"
#include "images/sector_map_disk.h"
#include "util/bytes.h"
#include "util/file.h"

namespace df {

namespace {

// The boot sector's jump instruction.
constexpr std::size_t kJump = 0;
// First directory entry of a SAM Coupe disk: start track, start sector, map.
constexpr std::size_t kSamTrack = 13, kSamSector = 14, kSamMap = 15;
// Side B's Vand header on an image: logical sector 10, the first sector of
// side 1 in a 10-sector, two-sided layout.
constexpr int kVandSideBSector = kMgtSpt;

// The FAT figures of the PC formats; their geometry is the disk system's.
struct PcFigures {
    int spf, spc, rootDirSectors, media;
    const char* text;
    DiskSystem system;
};
// Tested in this order.
constexpr PcFigures kPcFormats[] = {
    {3, 2, 7, 0xF9, "PC 720K format", Pc720K},
    {9, 1, 14, 0xF0, "PC 1440K format", Pc1440K},
};

// ---- reading ----------------------------------------------------------------

// The boot sector at 500 kbit/s, else at 250 (the rate stays the one that
// worked, or 250). The drive is closed on return.
std::optional<BootSector> readFloppyBoot(Floppy& floppy) {
    TransferBuffer tb(kSectorBytes);
    const std::unique_ptr<FloppyDevice> dev = floppy.open();
    if (!dev) return std::nullopt;
    // The head moves outside the sector layers: their next access must seek.
    floppy.seekCache = kSeekCacheNone;
    for (const std::uint8_t rate : {kRate500, kRate250}) {
        floppy.rate = rate;
        fdSetRate(*dev, floppy.rate);
        fdSeek(*dev, 0, 0);
        floppy.rw.target(0, 0, 0, 1, 2);
        if (fdRead(*dev, floppy.rw, tb.data(), kSectorBytes)) {
            BootSector sector;
            std::memcpy(sector.data(), tb.data(), kSectorBytes);
            return sector;
        }
    }
    return std::nullopt;
}

// Side B's Vand header on the floppy: 1 when found with ID head 1, 2 when
// found only with ID head 0 (side B formatted so), else 0.
int probeFloppySideB(Floppy& floppy) {
    TransferBuffer tb(kSectorBytes);
    const std::unique_ptr<FloppyDevice> dev = floppy.open();
    if (!dev) return 0;
    floppy.seekCache = kSeekCacheNone;
    floppy.rate = diskSystemEntry(Vand).rate;
    fdSetRate(*dev, floppy.rate);
    fdSeek(*dev, 0, 1);
    floppy.rw.target(1, 0, 1, 1, 2);
    const std::span<const std::uint8_t> sector(tb.data(), kSectorBytes);
    if (fdRead(*dev, floppy.rw, tb.data(), kSectorBytes)) return vandHeaderOk(sector) ? 1 : 0;
    fdSeek(*dev, 0, 1);
    floppy.rw.head = 0;
    return fdRead(*dev, floppy.rw, tb.data(), kSectorBytes) && vandHeaderOk(sector) ? 2 : 0;
}

// An MSA file's header geometry, and its first track record's first 512
// bytes as the boot sector.
Geometry msaBoot(std::span<const std::uint8_t> bytes, BootSector& sector) {
    const Geometry g = msaParseHeader(bytes.first(std::min(bytes.size(), kMsaHeaderSize)));
    std::vector<std::uint8_t> track(std::max(sectorBytes(g.spt), sectorBytes(1)));
    const std::vector<MsaRecord> records = msaRecords(bytes, 1);
    if (!records.empty()) msaUnpackRecord(records[0], g.spt, track);
    std::copy_n(track.begin(), kSectorBytes, sector.begin());
    return g;
}

// Logical sector 10 of an image, read with `spt` sectors per track (what an
// MSA image needs). Only a sector the image really holds counts, so that a
// short raw file never passes side A's header off as side B.
std::optional<BootSector> readImageSideB(const std::string& path, ImageKind kind, int spt) {
    std::unique_ptr<DiskAccess> disk;
    if (kind == KindRaw) {
        {
            File f(path, File::Read);
            if (!f || f.size() < static_cast<std::int64_t>(sectorBytes(kVandSideBSector + 1))) return std::nullopt;
        }
        disk = std::make_unique<RawImageDisk>(path);
    } else {
        disk = std::make_unique<MsaImageDisk>(path, spt);
    }
    BootSector sector{};
    if (!disk->read(kVandSideBSector, 1, sector.data())) return std::nullopt;
    return sector;
}

// ---- recognising ----------------------------------------------------------------

bool pcJump(const BootSector& b) { return b[kJump] == 0xE9 || b[kJump] == 0xEB; }

void recognisePc(Identification& id) {
    const BootSectorInfo& bi = id.boot;
    if (!pcJump(bi.bootSector)) return;
    for (const PcFigures& pc : kPcFormats) {
        if (bi.sectorsPerFat == pc.spf && bi.sectorsPerCluster == pc.spc && bi.rootDirSectors == pc.rootDirSectors &&
            bi.mediaByte == pc.media && id.bootGeometry == diskSystemEntry(pc.system).geometry) {
            id.system = pc.system;
            id.line1 = pc.text;
            return;
        }
    }
}

void recogniseSam(Identification& id) {
    const BootSector& b = id.boot.bootSector;
    if (b[kSamTrack] != 4 || b[kSamSector] != 1 || (b[kSamMap] & 1) == 0) return;
    id.system = SamCoupe;
    id.line1 = "SamCoupe format";
    id.geometry = diskSystemEntry(SamCoupe).geometry;
}

// The boot sector's figures, then the PC formats and the SAM test.
Identification recogniseBoot(const DiskBoot& boot) {
    Identification id;
    id.ok = true;
    id.boot = boot.info;
    id.bootGeometry = boot.geometry;
    id.geometry = boot.geometry;
    if (id.hasFigures()) recognisePc(id);
    recogniseSam(id);
    return id;
}

// Only a disk nothing recognised whose boot sector gives no sectors per
// track may be a Vand disk.
bool vandProbeWanted(const Identification& id) { return id.system == AtariSt && id.geometry.spt == 0; }

void settleVand(Identification& id, bool sideA, int sideB) {
    const int layout = vandLayoutOf(sideA, sideB);
    id.vandLayout = layout;
    if (layout == 0) return;
    id.system = Vand;
    id.line1 = vandText(layout);
    id.geometry = vandGeometry(layout);
}

}  // namespace

bool vandHeaderOk(std::span<const std::uint8_t> sector) {
    return le16(sector, 0) > 9 && u8(sector, 13) == 0 && u8(sector, 17) == 0;
}

int vandLayoutOf(bool sideA, int sideB) {
    if (sideB == 1) return sideA ? 2 : 4;
    if (sideB == 2) return sideA ? 3 : 5;
    return sideA ? 1 : 0;
}

std::string vandText(int layout) {
    static const char* const kSides[] = {"", "A", "AB", "ABa", "B", "Ba"};
    return std::string("ZxVand-") + (layout >= 0 && layout <= 5 ? kSides[layout] : "");
}

namespace {

// Boot sector fields the raw image judgement reads as 16-bit words.
constexpr std::size_t kBytesPerSector = 11, kTotalSectors = 19, kSptWord = 24, kSidesWord = 26;
// The most sectors a track of any floppy format has (2.88 MB disks).
constexpr int kMostSpt = 36;

// What a boot sector that tells no geometry says instead.
std::string noGeometryText(std::span<const std::uint8_t> b) {
    return "its boot sector tells no geometry (" + std::to_string(le16(b, kSptWord)) + " sectors a track, " +
           std::to_string(le16(b, kSidesWord)) + " sides)";
}

// The boot sector's figures tell sectors per track, 1 or 2 sides and enough
// sectors for a track.
bool bootTellsGeometry(std::span<const std::uint8_t> b) {
    const int spt = le16(b, kSptWord), sides = le16(b, kSidesWord);
    return spt >= 1 && spt <= kMostSpt && (sides == 1 || sides == 2) && le16(b, kTotalSectors) >= spt * sides;
}

// A size some floppy layout has: 8 to 22 (or 36) sectors a track, 40 to 86
// cylinders, 1 or 2 sides.
bool floppyLayoutSize(std::uint64_t size) {
    for (int spt = 8; spt <= kMostSpt; ++spt) {
        if (spt > kTransferSectors && spt != kMostSpt) continue;
        for (int sides = 1; sides <= 2; ++sides) {
            const std::uint64_t track = std::uint64_t(sectorBytes(spt)) * std::uint64_t(sides);
            if (size % track == 0 && size / track >= 40 && size / track <= kMaxCylinders) return true;
        }
    }
    return false;
}

}  // namespace

RawImageVerdict judgeRawImage(std::span<const std::uint8_t> boot, const Identification& id, std::uint64_t size) {
    const bool samOrVand = id.system == SamCoupe || id.system == Vand;
    if (boot.size() < kSectorBytes) return {RawImageLook::NotADisk, ""};
    if (bootTellsGeometry(boot) || floppyLayoutSize(size) || (samOrVand && size % kSectorBytes == 0)) return {};
    if (le16(boot, kBytesPerSector) != kSectorBytes) return {RawImageLook::NotADisk, ""};
    return {RawImageLook::Damaged, noGeometryText(boot)};
}

std::string rawBootProblem(std::span<const std::uint8_t> boot, const Identification& id) {
    if (id.system == SamCoupe || id.system == Vand || boot.size() < kSectorBytes || bootTellsGeometry(boot)) return "";
    return noGeometryText(boot);
}

std::array<std::string, 3> figureLines(const BootSectorInfo& info) {
    return {"Sectors/FAT: " + std::to_string(info.sectorsPerFat),
            "Sectors/Cluster: " + std::to_string(info.sectorsPerCluster),
            "Sectors/Root dir: " + std::to_string(info.rootDirSectors)};
}

namespace {

// A sector-map image's sectors in FAT order, as a raw image would hold them; nothing when it cannot be decoded.
std::optional<std::vector<std::uint8_t>> sectorMapFileBytes(const std::string& path) {
    std::string error;
    const auto disk = openSectorMapImage(path, {}, error);
    if (!disk) return std::nullopt;
    return sectorMapBytes(disk->disk());
}

}  // namespace

std::optional<DiskBoot> readImageBoot(const std::string& path, ImageKind kind, const BootSector& earlier) {
    BootSector sector = earlier;
    Geometry g;
    if (kind == KindRaw) {
        File f(path, File::Read);
        if (!f) return std::nullopt;
        // A file shorter than 512 bytes leaves the rest of the sector as it was.
        f.read(sector.data(), sector.size());
        g = bootGeometry(sector);
    } else if (kind != KindNone && imageFormat(kind).sectorMap) {
        const auto bytes = sectorMapFileBytes(path);
        if (!bytes || bytes->empty()) return std::nullopt;
        std::copy_n(bytes->begin(), kSectorBytes, sector.begin());
        g = bootGeometry(sector);
    } else if (kind == KindMsa) {
        // The boot sector is in the first track.
        const std::optional<std::vector<std::uint8_t>> file = msaReadFile(path, kMsaFirstTrackMax);
        if (!file) return std::nullopt;
        g = msaBoot(*file, sector);
    } else {
        return std::nullopt;
    }
    return DiskBoot{bootSectorInfo(sector), g};
}

Identification identifyFloppyDisk(Floppy& floppy) {
    const std::optional<BootSector> sector = readFloppyBoot(floppy);
    if (!sector) return {};
    Identification id = recogniseBoot({bootSectorInfo(*sector), bootGeometry(*sector)});
    if (vandProbeWanted(id)) {
        const bool sideA = vandHeaderOk(id.boot.bootSector);
        settleVand(id, sideA, probeFloppySideB(floppy));
    }
    return id;
}

namespace {

// An image's identification from its boot sector; `sideB` reads logical
// sector 10 with the given sectors per track when the Vand probe wants it.
Identification identifyImage(const DiskBoot& boot, const std::function<std::optional<BootSector>(int)>& sideB) {
    Identification id = recogniseBoot(boot);
    if (vandProbeWanted(id)) {
        const bool sideA = vandHeaderOk(id.boot.bootSector);
        int sideBFound = 0;
        if (const std::optional<BootSector> s = sideB(id.geometry.spt)) {
            id.boot.bootSector = *s;
            if (vandHeaderOk(*s)) sideBFound = 1;
        }
        settleVand(id, sideA, sideBFound);
    }
    return id;
}

}  // namespace

Identification identifyImageFile(const std::string& path, ImageKind kind, const BootSector& earlier) {
    if (kind != KindNone && imageFormat(kind).sectorMap) {
        const auto bytes = sectorMapFileBytes(path);
        return bytes && !bytes->empty() ? identifyImageBytes(*bytes, KindRaw) : Identification{};
    }
    const std::optional<DiskBoot> boot = readImageBoot(path, kind, earlier);
    if (!boot) return {};
    return identifyImage(*boot, [&](int spt) { return readImageSideB(path, kind, spt); });
}

Identification identifyImageBytes(std::span<const std::uint8_t> file, ImageKind kind) {
    BootSector sector{};
    Geometry g;
    if (kind == KindRaw) {
        std::copy_n(file.begin(), std::min(file.size(), sector.size()), sector.begin());
        g = bootGeometry(sector);
    } else if (kind == KindMsa) {
        g = msaBoot(file, sector);
    } else {
        return {};
    }
    return identifyImage({bootSectorInfo(sector), g}, [&](int spt) -> std::optional<BootSector> {
        BootSector s{};
        if (kind == KindRaw) {
            // Only a sector the image really holds counts.
            const std::size_t at = sectorBytes(kVandSideBSector);
            if (file.size() < at + kSectorBytes) return std::nullopt;
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), kSectorBytes, s.begin());
            return s;
        }
        if (!msaSptFits(spt)) return std::nullopt;  // such a disk reads no sector
        MsaImageDisk msa(std::vector<std::uint8_t>(file.begin(), file.end()), spt);
        if (!msa.read(kVandSideBSector, 1, s.data())) return std::nullopt;
        return s;
    });
}

// ---- Scan floppy ----

ScanOutcome scanTracks(Floppy& floppy, int cyls, int sides, const ScanEvents& events) {
    ScanOutcome out;
    const std::unique_ptr<FloppyDevice> dev = floppy.open();
    if (!dev) {
        out.end = ScanEnd::NoFloppy;
        return out;
    }
    floppy.seekCache = kSeekCacheNone;  // the scan moves the head
    fdSetRate(*dev, floppy.rate);
    for (int cyl = 0; cyl < cyls; ++cyl) {
        for (int head = 0; head < sides; ++head) {
            fdSeek(*dev, cyl, head);
            ScanResult r;
            if (!fdScan(*dev, head, r)) {
                out.end = ScanEnd::NoFloppy;
                return out;
            }
            const std::string line = scanLine(cyl, head, r.headers);
            if (events.abort && events.abort()) {
                out.end = ScanEnd::Aborted;
                return out;
            }
            if (events.line) events.line(line);
            ++out.lines;
        }
    }
    return out;
}

}  // namespace df
