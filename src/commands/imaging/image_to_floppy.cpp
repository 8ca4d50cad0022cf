#include "commands/imaging/image_to_floppy.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "commands/imaging/floppy_to_image.h"
#include "commands/imaging/sector_lines.h"
#include "disk/floppy/drive.h"
#include "images/msa.h"
#include "images/sector_map_disk.h"
#include "util/file.h"

namespace df {

FormatParams skewedFormat(int cyl, int side, int sides, int spt, int skew) {
    FormatParams fp = formatRecord(side, 2, formatGapForSpt(spt));
    if (spt < 1) return fp;
    const int k = ((skew % spt) + spt) % spt;
    const int t = cyl * sides + side;
    for (int i = 0; i < spt; ++i) {
        const int number = (t * (spt - k) + i) % spt + 1;
        fp.headers.push_back({static_cast<std::uint8_t>(cyl), static_cast<std::uint8_t>(side),
                              static_cast<std::uint8_t>(number), 2});
    }
    return fp;
}

namespace {

using End = ImagingEnd;

constexpr std::size_t kSector = kSectorBytes;
constexpr std::size_t kTrackBuffer = kTransferSectors * kSector;  // 11,264 bytes

// One run of the command: the image, the open drive, the track buffer and
// what was written so far.
class FloppyWriter {
public:
    FloppyWriter(Floppy& floppy, File image, const ImageToFloppyOptions& options, const ImagingEvents& events)
        : floppy_(floppy), image_(std::move(image)), o_(options), e_(events), g_(options.geometry),
          trackBytes_(static_cast<std::size_t>(g_.spt) * kSector) {}

    ImageToFloppyResult run() {
        floppy_.rate = rateForSpt(g_.spt);
        dev_ = floppy_.open();
        // No usable drive: told like a drive without a disk.
        if (!dev_) return finish(End::NoFloppy);
        e_.driveOpen(g_.cyls * g_.sides);
        fdSetRate(*dev_, floppy_.rate);
        e_.transferring();
        if (o_.kind == KindMsa) readMsa();
        if (o_.kind != KindNone && imageFormat(o_.kind).sectorMap) {
            std::string error;
            map_ = openSectorMapImage(o_.imagePath, g_, error);
        }
        for (int cyl = 0; cyl < g_.cyls; ++cyl) {
            for (int hd = 0; hd < g_.sides; ++hd) {
                fdSeek(*dev_, cyl, hd);
                if (o_.format) {
                    floppy_.rw.gap = recordGapForSpt(g_.spt);
                    fdFormat(*dev_, skewedFormat(cyl, hd, g_.sides, g_.spt, o_.skew));
                }
                loadTrack();
                if (const std::optional<End> end = writeTrack(cyl, hd)) return finish(*end);
                e_.trackDone();
            }
        }
        return finish(End::Done);
    }

private:
    // The whole MSA file and its records; only the header's sectors per track
    // decides whether a record is raw.
    void readMsa() {
        msaFile_ = msaReadFile(o_.imagePath).value_or(std::vector<std::uint8_t>{});
        msaSpt_ = msaFile_.size() > 3 ? msaFile_[3] : 0;
        records_ = msaRecords(msaFile_);
    }

    // The next track's data into the buffer. What the image does not have (a
    // short file or record) is written as zeros rather than as a stale track.
    void loadTrack() {
        const std::span<std::uint8_t> data(track_.data(), trackBytes_);
        if (o_.kind == KindRaw) {
            const std::size_t got = image_.read(data.data(), data.size());
            std::fill(data.begin() + static_cast<std::ptrdiff_t>(got), data.end(), 0);
        } else if (o_.kind == KindMsa) {
            if (nextRecord_ < records_.size())
                msaUnpackRecord(records_[nextRecord_++], msaSpt_, data);
            else
                std::fill(data.begin(), data.end(), 0);
        } else {
            loadMapTrack(data);
        }
    }

    // A sector-map image's next track by the geometry; a sector it lacks is zeros.
    void loadMapTrack(std::span<std::uint8_t> data) {
        const int first = nextMapTrack_++ * g_.spt;
        for (int s = 0; s < g_.spt; ++s) {
            std::uint8_t* at = data.data() + static_cast<std::size_t>(s) * kSector;
            if (!map_ || !map_->read(first + s, 1, at)) std::fill(at, at + kSector, 0);
        }
    }

    // The buffer onto track (cyl, hd): in one call, else sector by sector.
    // Nothing when the command goes on.
    std::optional<End> writeTrack(int cyl, int hd) {
        if (!o_.perSector && writeWholeTrack(cyl, hd)) {
            result_.written += g_.spt;
            for (int s = 1; s <= g_.spt; ++s)
                if (e_.abort()) return End::Aborted;
            return std::nullopt;
        }
        for (int s = 1; s <= g_.spt; ++s) {
            if (const std::optional<End> refusal = writeSector(cyl, hd, s)) return refusal;
            if (e_.abort()) return End::Aborted;
        }
        return std::nullopt;
    }

    bool writeWholeTrack(int cyl, int hd) {
        floppy_.rw.target(hd, cyl, hd, 1, g_.spt + 1);
        return fdWrite(*dev_, floppy_.rw, track_.data(), trackBytes_);
    }

    // Sector s of the buffer onto the disk. Write protection and a missing
    // disk end the command; other faults are passed over, counted as failed
    // and not as written.
    std::optional<End> writeSector(int cyl, int hd, int s) {
        floppy_.rw.target(hd, cyl, hd, s, s + 1);
        if (fdWrite(*dev_, floppy_.rw, track_.data() + static_cast<std::size_t>(s - 1) * kSector, kSector)) {
            ++result_.written;
            return std::nullopt;
        }
        const std::uint32_t err = floppy_.error();
        if (err == fderr::WriteProtect) return End::WriteProtected;
        if (err == fderr::NoDisk) return End::NoFloppy;
        if (err == fderr::SectorNotFound) {
            const std::string line = readErrorLine(cyl, hd, s, err);
            result_.notFound.push_back(line);
            e_.badSector(line);
        }
        ++result_.failed;
        return std::nullopt;
    }

    ImageToFloppyResult finish(End end) {
        dev_.reset();
        image_.close();
        floppy_.seekCache = kSeekCacheNone;
        result_.end = end;
        return std::move(result_);
    }

    Floppy& floppy_;
    File image_;
    const ImageToFloppyOptions& o_;
    const ImagingEvents& e_;
    const Geometry g_;
    const std::size_t trackBytes_;
    std::unique_ptr<FloppyDevice> dev_;
    TransferBuffer track_{kTrackBuffer};
    std::vector<std::uint8_t> msaFile_;
    int msaSpt_ = 0;
    std::vector<MsaRecord> records_;  // spans of msaFile_
    std::size_t nextRecord_ = 0;
    std::unique_ptr<SectorMapImageDisk> map_;  // a sector-map image, decoded whole
    int nextMapTrack_ = 0;
    ImageToFloppyResult result_;
};

}  // namespace

ImageToFloppyResult writeImageToFloppy(Floppy& floppy, const ImageToFloppyOptions& options,
                                       const ImagingEvents& events) {
    if (!imagingGeometryProblem(options.geometry).empty()) return {ImagingEnd::Refused, 0, 0, {}};
    File image(options.imagePath, File::Read);
    if (!image) return {ImagingEnd::NoImage, 0, 0, {}};
    return FloppyWriter(floppy, std::move(image), options, events).run();
}

}  // namespace df
