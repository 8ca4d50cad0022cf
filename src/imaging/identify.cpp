// Identification reads the boot sector (cylinder 0, head 0, sector 1) of the
// floppy or of the open image, takes the FAT figures and the geometry from
// it, and recognises PC 720K / 1440K, SAM Coupe and Vand disks; anything else
// is taken for an Atari ST disk.
#include "imaging/identify.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/fields.h"
#include "floppy/drive.h"
#include "imaging/sector_lines.h"
#include "floppy/disk_access.h"
#include "formats/msa.h"
#include "util/bytes.h"
#include "util/file.h"
#include "util/text.h"

namespace df {

namespace {

// Boot sector offsets.
constexpr std::size_t kJump = 0, kSpc = 13, kRootEntries = 17, kTotal = 19, kMedia = 21, kSpf = 22,
                      kSpt = 24, kSides = 26;
// First directory entry of a SAM Coupe disk: start track, start sector, map.
constexpr std::size_t kSamTrack = 13, kSamSector = 14, kSamMap = 15;

constexpr Geometry kSamGeometry{10, 80, 2};

struct PcFormat {
    int spf, spc, spt, rootDirSectors, sides, cyls, media;
    const char* text;
    DiskSystem system;
};
// Tested in this order.
constexpr PcFormat kPcFormats[] = {
    {3, 2, 9, 7, 2, 80, 0xF9, "PC 720K format", Pc720K},
    {9, 1, 18, 14, 2, 80, 0xF0, "PC 1440K format", Pc1440K},
};

const GeometryFields& fieldsOf(Side side) { return side == Side::Floppy ? kFloppyFields : kImageFields; }

Geometry& tripleOf(AppState& st, Side side) {
    return side == Side::Floppy ? st.floppyGeometry : st.imageGeometry;
}

void clearFields(Window& w, const GeometryFields& f) {
    w.setText(f.spt, "");
    w.setText(f.sides, "");
    w.setText(f.cyls, "");
}

void bootReadError(App& app) {
    app.host.messageBox("Boot sector read error!", "Problem", BoxIcon::Error, BoxButtons::Ok, false);
}

}  // namespace

void setBootFigures(BootSectorInfo& info) {
    const std::span<const std::uint8_t> b(info.bootSector);
    info.sectorsPerCluster = u8(b, kSpc);
    info.sectorsPerFat = u8(b, kSpf);
    info.rootDirSectors = u8(b, kRootEntries) / 16;
    info.mediaByte = u8(b, kMedia);
}

Geometry bootGeometry(const std::array<std::uint8_t, 512>& boot) {
    const std::span<const std::uint8_t> b(boot);
    Geometry g;
    g.spt = u8(b, kSpt);
    g.sides = u8(b, kSides);
    g.cyls = g.spt && g.sides ? le16(b, kTotal) / (g.spt * g.sides) : 80;
    return g;
}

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

int readBootFloppy(App& app) {
    AppState& st = app.st;
    TransferBuffer tb(kSectorBytes);
    std::unique_ptr<FloppyDevice> dev = app.drives.open(kDriveA);
    if (!dev) {
        bootReadError(app);
        return 0;
    }
    // The head moves outside the sector layers: their next access must seek.
    app.floppy.seekCache = kSeekCacheNone;
    app.floppy.rate = kRate500;
    for (;;) {
        fdSetRate(*dev, app.floppy.rate);
        fdSeek(*dev, 0, 0);
        app.floppy.rw.target(0, 0, 0, 1, 2);
        if (fdRead(*dev, app.floppy.rw, tb.data(), kSectorBytes)) break;
        if (app.floppy.rate == kRate500) {
            app.floppy.rate = kRate250;
            continue;
        }
        // The drive is closed before the box, which may stay up a while.
        dev.reset();
        bootReadError(app);
        return 0;
    }
    dev.reset();
    std::memcpy(st.bootInfo.bootSector.data(), tb.data(), kSectorBytes);
    setBootFigures(st.bootInfo);
    st.floppyGeometry = bootGeometry(st.bootInfo.bootSector);
    st.geometry = st.floppyGeometry;
    return 1;
}

int readBootImage(App& app) {
    AppState& st = app.st;
    if (st.imageKind != KindRaw && st.imageKind != KindMsa) return 0;
    File f(st.imagePath, File::Read);
    if (!f) return 0;
    if (st.imageKind == KindRaw) {
        // A file shorter than 512 bytes leaves the rest of the sector as it was.
        f.read(st.bootInfo.bootSector.data(), kSectorBytes);
        st.imageGeometry = bootGeometry(st.bootInfo.bootSector);
    } else {
        // The geometry comes from the header; the boot sector from the first
        // track record, which is taken as track 0 whatever the header says.
        f.close();
        const std::vector<std::uint8_t> file = msaReadFile(st.imagePath).value_or(std::vector<std::uint8_t>{});
        std::array<std::uint8_t, kMsaHeaderSize> header{};
        std::copy_n(file.begin(), std::min(file.size(), header.size()), header.begin());
        st.imageGeometry = msaParseHeader(std::span(header).first(std::min(file.size(), header.size())));
        const int spt = st.imageGeometry.spt;
        std::vector<std::uint8_t> track(std::max(sectorBytes(spt), sectorBytes(1)));
        const std::vector<MsaRecord> records = msaRecords(file, 1);
        if (!records.empty()) msaUnpackRecord(records[0], spt, track);
        std::copy_n(track.begin(), kSectorBytes, st.bootInfo.bootSector.begin());
    }
    setBootFigures(st.bootInfo);
    st.geometry = st.imageGeometry;
    return 1;
}

void showBootFigures(App& app, Side side) {
    AppState& st = app.st;
    Window& w = app.win;
    writeGeometry(w, fieldsOf(side), tripleOf(st, side));
    const BootSectorInfo& bi = st.bootInfo;
    setInfo(w, 2, "Sectors/FAT: " + std::to_string(bi.sectorsPerFat));
    setInfo(w, 3, "Sectors/Cluster: " + std::to_string(bi.sectorsPerCluster));
    setInfo(w, 4, "Sectors/Root dir: " + std::to_string(bi.rootDirSectors));
    const std::uint8_t jump = bi.bootSector[kJump];
    if (jump != 0xE9 && jump != 0xEB) return;
    const Geometry& g = st.geometry;
    for (const PcFormat& pc : kPcFormats) {
        if (bi.sectorsPerFat == pc.spf && bi.sectorsPerCluster == pc.spc && g.spt == pc.spt &&
            bi.rootDirSectors == pc.rootDirSectors && g.sides == pc.sides && g.cyls == pc.cyls &&
            bi.mediaByte == pc.media) {
            setInfo(w, 1, pc.text);
            st.diskSystem = pc.system;
            return;
        }
    }
}

void recogniseSam(App& app, Side side) {
    AppState& st = app.st;
    const auto& b = st.bootInfo.bootSector;
    if (b[kSamTrack] != 4 || b[kSamSector] != 1 || (b[kSamMap] & 1) == 0) return;
    setInfo(app.win, 1, "SamCoupe format");
    st.diskSystem = SamCoupe;
    st.geometry = kSamGeometry;
    tripleOf(st, side) = kSamGeometry;
    writeGeometry(app.win, fieldsOf(side), kSamGeometry);
}

void probeVand(App& app) {
    AppState& st = app.st;
    const bool sideA = vandHeaderOk(st.bootInfo.bootSector);
    if (sideA) st.diskSystem = Vand;
    int sideB = 0;
    if (st.diskSource == FromFloppy) {
        TransferBuffer tb(kSectorBytes);
        if (const std::unique_ptr<FloppyDevice> dev = app.drives.open(kDriveA)) {
            app.floppy.seekCache = kSeekCacheNone;
            app.floppy.rate = kRate250;
            fdSetRate(*dev, app.floppy.rate);
            fdSeek(*dev, 0, 1);
            app.floppy.rw.target(1, 0, 1, 1, 2);
            const std::span<const std::uint8_t> sector(tb.data(), kSectorBytes);
            if (fdRead(*dev, app.floppy.rw, tb.data(), kSectorBytes)) {
                if (vandHeaderOk(sector)) sideB = 1;
            } else {
                // Side B formatted with head 0 in its ID fields.
                fdSeek(*dev, 0, 1);
                app.floppy.rw.head = 0;
                if (fdRead(*dev, app.floppy.rw, tb.data(), kSectorBytes) && vandHeaderOk(sector)) sideB = 2;
            }
        }
    } else {
        // Logical sector 10: cylinder 0, side 1, sector 1 of a 10-sector,
        // two-sided layout. Only a sector the image really holds counts, so
        // that a short raw file never passes side A's header off as side B.
        bool holds = true;
        if (st.imageKind == KindRaw) {
            File f(st.imagePath, File::Read);
            holds = f && f.size() >= 11 * kSectorBytes;
        }
        std::vector<std::uint8_t> sector(kSectorBytes, 0);
        if (holds && ReadSectors(app, 10, 1, sector.data())) {
            std::copy(sector.begin(), sector.end(), st.bootInfo.bootSector.begin());
            if (vandHeaderOk(sector)) sideB = 1;
        }
    }
    if (sideB) st.diskSystem = Vand;
    st.vandLayout = vandLayoutOf(sideA, sideB);
}

void showVandResult(App& app, Side side) {
    AppState& st = app.st;
    if (st.diskSystem != Vand) return;
    setInfo(app.win, 1, vandText(st.vandLayout));
    const Geometry g{10, 80, st.vandLayout == 1 ? 1 : 2};
    st.geometry = g;
    // The floppy's own triple keeps what its boot sector said.
    if (side == Side::Image) st.imageGeometry = g;
    writeGeometry(app.win, fieldsOf(side), g);
}

void setBadgeAfterIdentification(App& app, Side side) {
    const AppState& st = app.st;
    const Geometry& g = side == Side::Floppy ? st.floppyGeometry : st.imageGeometry;
    int badge = bmp::BadgeSt;
    if (st.diskSystem == Vand)
        badge = bmp::BadgeZx;
    else if (st.diskSystem == SamCoupe)
        badge = bmp::BadgeSam;
    else if (g.spt == 0 || g.sides == 0)
        badge = bmp::BadgeBad;
    else if (side == Side::Floppy && (g.spt > kTransferSectors || g.sides > 2))
        badge = bmp::BadgeBad;
    app.win.setBitmap(side == Side::Floppy ? id::BadgeFloppy : id::BadgeImage, badge);
}

void setSkewFor(App& app, int spt) { app.win.setText(id::SkewValue, rateForSpt(spt) == kRate500 ? "4" : "2"); }

void recogniseBoot(App& app, Side side) {
    AppState& st = app.st;
    if (st.geometry.spt && st.geometry.sides) showBootFigures(app, side);
    recogniseSam(app, side);
    if (st.diskSystem == AtariSt && st.geometry.spt == 0) {
        probeVand(app);
        showVandResult(app, side);
    }
}

void identifyFloppy(App& app) {
    AppState& st = app.st;
    Window& w = app.win;
    st.diskSource = FromFloppy;
    clearFields(w, kFloppyFields);
    clearInfo(w);
    st.diskSystem = AtariSt;
    if (readBootFloppy(app)) {
        recogniseBoot(app, Side::Floppy);
    } else {
        // Nothing was read: the SAM and Vand tests are not run on an earlier
        // disk's boot sector, and the floppy geometry is unknown, as its
        // cleared fields show.
        st.floppyGeometry = {};
        st.geometry = {};
    }
    setSkewFor(app, st.geometry.spt);
    w.setBitmap(id::FloppyButton, bmp::FloppyHighlighted);
    setBadgeAfterIdentification(app, Side::Floppy);
}

void scanFloppy(App& app) {
    AppState& st = app.st;
    Window& w = app.win;
    w.setBitmap(id::ScanFloppy, bmp::ScanPressed);
    st.busy = true;
    setInfo(w, 1, " ");
    st.geometry.cyls = readField(w, id::FloppyCyl);
    st.geometry.sides = readField(w, id::FloppySides);
    if (std::unique_ptr<FloppyDevice> dev = app.drives.open(kDriveA)) {
        app.floppy.seekCache = kSeekCacheNone;  // the scan moves the head
        fdSetRate(*dev, app.floppy.rate);
        bool stop = false;
        for (int cyl = 0; cyl < st.geometry.cyls && !stop; ++cyl) {
            for (int head = 0; head < st.geometry.sides; ++head) {
                fdSeek(*dev, cyl, head);
                ScanResult r;
                if (!fdScan(*dev, head, r)) {
                    setInfo(w, 1, "Floppy inside?");
                    stop = true;
                    break;
                }
                const std::string line = scanLine(cyl, head, r.headers);
                if (pollAbort(app, false)) {
                    stop = true;
                    break;
                }
                w.setText(id::ScanInfo, line);
            }
        }
    } else {
        setInfo(w, 1, "Floppy inside?");
    }
    w.setBitmap(id::ScanFloppy, bmp::Scan);
    st.busy = false;
    w.setCursor(Cursor::Arrow);
}

}  // namespace df
