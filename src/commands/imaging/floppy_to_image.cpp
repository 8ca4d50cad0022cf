#include "commands/imaging/floppy_to_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "commands/imaging/sector_lines.h"
#include "disk/floppy/drive.h"
#include "images/msa.h"
#include "util/file.h"

namespace df {

std::string imagingGeometryProblem(const Geometry& g) {
    if (g.spt < 1 || g.spt > kTransferSectors)
        return "Sectors/track must be 1 to " + std::to_string(kTransferSectors) + ".";
    if (g.sides != 1 && g.sides != 2) return "Sides must be 1 or 2.";
    if (g.cyls < 1 || g.cyls > kMaxCylinders) return "Cylinders must be 1 to " + std::to_string(kMaxCylinders) + ".";
    return "";
}

namespace {

using End = ImagingEnd;

constexpr std::size_t kSector = kSectorBytes;

// Something the image may not replace has its name: a folder, a device or a
// file that cannot be written. Refused before the floppy is read, as a file
// created in place is, rather than at the rename once it is read.
bool imageNameRefused(const std::string& path) {
    const std::optional<std::string> there = existingName(path);
    return there && !(regularFileSize(*there) && File(*there, File::ReadWrite));
}

// One run of the command: the open drive, the files, the sector buffer and
// what reached the file so far.
class FloppyReader {
public:
    FloppyReader(Floppy& floppy, const FloppyToImageOptions& options, const ImagingEvents& events)
        : floppy_(floppy), o_(options), e_(events), g_(options.geometry), compress_(o_.msa && o_.compress),
          track_(compress_ ? static_cast<std::size_t>(g_.spt) * kSector : 0) {}

    FloppyToImageResult run() {
        dev_ = floppy_.open();
        // No usable drive: told like a drive without a disk, before any file
        // is created.
        if (!dev_) return finish(End::NoFloppy);
        floppy_.rate = rateForSpt(g_.spt);
        e_.driveOpen(g_.cyls * g_.sides);
        fdSetRate(*dev_, floppy_.rate);
        if (const std::optional<End> fault = createFiles()) return finish(*fault);
        e_.transferring();
        if (o_.msa && !put(msaHeaderVector(g_))) return finish(End::ImageWriteFailed);
        for (int cyl = 0; cyl < g_.cyls; ++cyl) {
            for (int hd = 0; hd < g_.sides; ++hd) {
                if (const std::optional<End> fault = readTrack(cyl, hd)) return finish(*fault);
                // The track is in the file before the abort is heard, so that
                // a file that refuses it ends the run as a failure.
                if (e_.abort()) return finish(End::Aborted);
                e_.trackDone();
            }
        }
        return finish(End::Done);
    }

private:
    std::optional<End> createFiles() {
        if (imageNameRefused(o_.imagePath) || !image_.open(o_.imagePath)) return End::ImageNotCreated;
        if (!o_.logPath.empty()) {
            if (!log_.open(o_.logPath, File::Write)) return End::LogNotCreated;
            log_.write(std::string("Bad sectors:\n\n"));
        }
        return std::nullopt;
    }

    // One track into the file: an uncompressed MSA record's length word
    // first, then sector after sector, or the whole record once the track is
    // read when it is compressed.
    std::optional<End> readTrack(int cyl, int hd) {
        fdSeek(*dev_, cyl, hd);
        if (o_.msa && !compress_) {
            const std::uint8_t word[2] = {static_cast<std::uint8_t>(2 * g_.spt), 0};
            if (!put(word, sizeof word)) return End::ImageWriteFailed;
        }
        const TrackRead whole = o_.perSector ? TrackRead::Failed : readWholeTrack(cyl, hd);
        if (whole == TrackRead::NoDisk) return End::NoFloppy;
        for (int s = 1; s <= g_.spt; ++s) {
            // The sectors of an unfinished compressed track never reach the
            // file, so they are not counted as saved.
            if (whole == TrackRead::Failed && !readSector(cyl, hd, s)) return End::NoFloppy;
            const std::uint8_t* data = whole == TrackRead::Ok ? wholeSector(s) : sector_.data();
            if (!store(s, data)) return End::ImageWriteFailed;
        }
        if (compress_) {
            if (!put(msaEncodeTrack(track_, g_.spt))) return End::ImageWriteFailed;
            result_.saved += g_.spt;
        }
        // The track leaves the stream's buffer now, so that a full disk is
        // met at the track that did not fit rather than tracks later.
        if (!image_.file().flush()) imageFailed_ = true;
        if (imageFailed_) return End::ImageWriteFailed;
        return std::nullopt;
    }

    enum class TrackRead { Ok, Failed, NoDisk };

    // Sectors 1 to spt with one read call. The one sector buffer then holds
    // the last of them, as after reading them one by one, so that a sector
    // that fails on a later track keeps the same bytes either way.
    TrackRead readWholeTrack(int cyl, int hd) {
        floppy_.rw.target(hd, cyl, o_.sideBHeadZero ? 0 : hd, 1, g_.spt + 1);
        if (!fdRead(*dev_, floppy_.rw, whole_.data(), static_cast<std::size_t>(g_.spt) * kSector))
            return floppy_.error() == fderr::NoDisk ? TrackRead::NoDisk : TrackRead::Failed;
        std::memcpy(sector_.data(), wholeSector(g_.spt), kSector);
        return TrackRead::Ok;
    }

    const std::uint8_t* wholeSector(int s) { return whole_.data() + static_cast<std::size_t>(s - 1) * kSector; }

    // Sector s of the track into the file, or into the track to compress.
    bool store(int s, const std::uint8_t* data) {
        if (compress_) {
            std::memcpy(track_.data() + static_cast<std::size_t>(s - 1) * kSector, data, kSector);
            return true;
        }
        if (!put(data, kSector)) return false;
        ++result_.saved;
        return true;
    }

    // Sector s into the sector buffer, read up to 1 + retries times. A sector
    // that cannot be read is told and logged, and the buffer keeps what the
    // driver left in it. False when the disk is gone.
    bool readSector(int cyl, int hd, int s) {
        floppy_.rw.target(hd, cyl, o_.sideBHeadZero ? 0 : hd, s, s + 1);
        const int reads = 1 + std::max(0, o_.retries);
        for (int attempt = 0; attempt < reads; ++attempt)
            if (fdRead(*dev_, floppy_.rw, sector_.data(), kSector)) return true;
        const std::uint32_t err = floppy_.error();
        if (err == fderr::NoDisk) return false;
        const std::string line = readErrorLine(cyl, hd, s, err);
        result_.badSectors.push_back(line);
        e_.badSector(line);
        if (log_) {
            const int logical = g_.spt * (hd + cyl * g_.sides) + s - 1;
            log_.write(line + " Ls: " + std::to_string(logical) + "\n");
        }
        return true;
    }

    // False once the file refuses bytes (a full disk): the command then ends.
    bool put(const void* bytes, std::size_t n) {
        if (image_.file().write(bytes, n) != n) imageFailed_ = true;
        return !imageFailed_;
    }
    bool put(const std::vector<std::uint8_t>& bytes) { return put(bytes.data(), bytes.size()); }

    FloppyToImageResult finish(End end) {
        dev_.reset();
        if (log_) {
            log_.write(std::string("\n"));
            log_.close();
        }
        // The image takes its name only whole (or as far as an abort let it
        // be read, when kept): on any other end the file read so far goes,
        // and a file of that name stays as it was.
        const bool kept = end == End::Done || (end == End::Aborted && o_.keepAborted);
        if (kept && !imageFailed_ && !image_.commit()) imageFailed_ = true;
        image_.discard();
        result_.end = imageFailed_ ? End::ImageWriteFailed : end;
        if (!kept || imageFailed_) result_.saved = 0;
        floppy_.seekCache = kSeekCacheNone;
        return std::move(result_);
    }

    Floppy& floppy_;
    const FloppyToImageOptions& o_;
    const ImagingEvents& e_;
    const Geometry g_;
    const bool compress_;
    std::unique_ptr<FloppyDevice> dev_;
    ReplacingFile image_;
    File log_;
    bool imageFailed_ = false;
    // One sector's buffer for the whole command, not cleared between reads.
    TransferBuffer sector_{kSector};
    // A whole track as one read call delivers it.
    TransferBuffer whole_{static_cast<std::size_t>(kTransferSectors) * kSector};
    // The sectors of a track to compress.
    std::vector<std::uint8_t> track_;
    FloppyToImageResult result_;
};

}  // namespace

FloppyToImageResult readFloppyToImage(Floppy& floppy, const FloppyToImageOptions& options,
                                      const ImagingEvents& events) {
    if (!imagingGeometryProblem(options.geometry).empty()) return {ImagingEnd::Refused, 0, {}};
    return FloppyReader(floppy, options, events).run();
}

}  // namespace df
