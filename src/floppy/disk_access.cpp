// Sector access over the floppy in drive A, raw image files, MSA image files
// and images in memory.
#include "floppy/disk_access.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "floppy/drive.h"
#include "formats/msa.h"

namespace df {

// Splits `first` into a cylinder and a position within it, then derives head and index from that
// position, and caps the count at the track's end. For example, with spt 9, two sides and first
// 25: perCyl is 18, cyl 1, r 7, head 0 and index 7, so at most 2 sectors.
TrackRun fatRun(const Geometry& g, int first, int remaining) {
    const int perCyl = g.spt * g.sides;
    const int r = first % perCyl;
    const int index = r % g.spt;
    return {first / perCyl, r / g.spt, r / g.spt, index, std::min(g.spt - index, remaining)};
}

// Side is `first` / 800, track is r / 10 and index is r % 10. For first 805 that gives side 1,
// cylinder 0 and index 5, with at most 5 sectors. The ID head is forced to 0 only when
// `sideBHeadZero` is set.
TrackRun mgtRun(int first, int remaining, bool sideBHeadZero) {
    const int side = first / kMgtSideSectors, r = first % kMgtSideSectors;
    const int index = r % kMgtSpt;
    return {r / kMgtSpt, side, sideBHeadZero ? 0 : side, index, std::min(kMgtSpt - index, remaining)};
}

// For n 805: side 1 and r 5 give 0 + 5120 + 5 x 512 = 7680. For n 15: track 1 gives 10240. The
// 64-bit product keeps the arithmetic wide.
std::int64_t mgtOffset(int n) {
    const int side = n / kMgtSideSectors, r = n % kMgtSideSectors;
    constexpr std::int64_t trackBytes = 2 * kMgtSpt * kSectorBytes;  // both sides of a track
    constexpr std::int64_t sideBytes = kMgtSpt * kSectorBytes;       // side 1 follows side 0
    return (r / kMgtSpt) * trackBytes + side * sideBytes + static_cast<std::int64_t>(r % kMgtSpt) * kSectorBytes;
}

// ---- the floppy -----------------------------------------------------------

namespace {

// Each run is at most one track and goes through a buffer of kTransferSectors, hence the spt
// limit. With 9 spt and 2 sides, last sector 4607 is cylinder 255 and passes; 4608 is cylinder 256
// and fails.
bool fatFloppyGeometryOk(const Geometry& g, int first, int count) {
    if (g.spt < 1 || g.spt > kTransferSectors || g.sides < 1 || g.sides > 2) return false;
    const int last = first + count - 1;
    return last / (g.spt * g.sides) <= 255;  // the ID cylinder is one byte
}

}  // namespace

// The MGT layer records the cylinder in the seek cache before the transfer,
// the FAT layer after it succeeds.
bool FloppyDisk::run(Order order, int first, int count, std::uint8_t* in, const std::uint8_t* out,
                     std::uint8_t rate) {
    // Every run fits this buffer: FAT spt is checked against kTransferSectors and MGT tracks hold
    // 10.
    TransferBuffer tb(sectorBytes(kTransferSectors));
    const std::unique_ptr<FloppyDevice> dev = floppy_.open();
    if (!dev) return false;
    floppy_.rate = rate;
    fdSetRate(*dev, floppy_.rate);
    std::size_t offset = 0;
    while (count > 0) {
        // Each pass handles one track run, so the run never crosses a head or cylinder boundary.
        const TrackRun c = order == Order::Fat ? fatRun(g_, first, count) : mgtRun(first, count, sideBHeadZero_);
        const std::size_t n = sectorBytes(c.count);
        // On a write, the caller's bytes are staged in the aligned buffer before any seek or
        // command.
        if (out) std::memcpy(tb.data(), out + offset, n);
        if (c.cyl != floppy_.seekCache) fdSeek(*dev, c.cyl, c.side);
        // MGT sets the cache before the command, so a failed transfer still leaves the cache at
        // the cylinder sought. FAT sets it only at the update after success.
        if (order == Order::Mgt) floppy_.seekCache = c.cyl;
        // Sector IDs count from 1. A run at index 7 of 2 sectors passes 8 and 10 as its bounds.
        floppy_.rw.target(c.side, c.cyl, c.idHead, c.index + 1, c.index + 1 + c.count);
        const bool ok = out ? fdWrite(*dev, floppy_.rw, tb.data(), n) : fdRead(*dev, floppy_.rw, tb.data(), n);
        // Runs already done stay copied into `in`, and no later driver call overwrites the port's
        // error.
        if (!ok) return false;
        // Read data reaches the caller only after its command succeeded.
        if (in) std::memcpy(in + offset, tb.data(), n);
        floppy_.seekCache = c.cyl;
        offset += n;
        first += c.count;
        count -= c.count;
    }
    return true;
}

bool FloppyDisk::read(int first, int count, std::uint8_t* buffer) {
    // The checks run before the device is opened, so a rejected call touches nothing.
    if (!sectorRunOk(first, count) || !fatFloppyGeometryOk(g_, first, count)) return false;
    return run(Order::Fat, first, count, buffer, nullptr, rateForSpt(g_.spt));
}

bool FloppyDisk::write(int first, int count, const std::uint8_t* buffer) {
    if (!sectorRunOk(first, count) || !fatFloppyGeometryOk(g_, first, count)) return false;
    return run(Order::Fat, first, count, nullptr, buffer, rateForSpt(g_.spt));
}

bool FloppyDisk::readMgt(int first, int count, std::uint8_t* buffer) {
    if (!mgtRunOk(first, count)) return false;
    // The read rate comes from 10 sectors a track; the write below takes the geometry's spt
    // instead.
    return run(Order::Mgt, first, count, buffer, nullptr, rateForSpt(kMgtSpt));
}

bool FloppyDisk::writeMgt(int first, int count, const std::uint8_t* buffer) {
    if (!mgtRunOk(first, count)) return false;
    return run(Order::Mgt, first, count, nullptr, buffer, rateForSpt(g_.spt));
}

// ---- raw layout -------------------------------------------------------------

bool RawLayoutDisk::read(int first, int count, std::uint8_t* buffer) {
    // The result of readAt is not checked, so a short or failed read still returns true.
    if (!sectorRunOk(first, count) || !begin(false)) return false;
    // Widened before multiplying: first x 512 can exceed the range of int.
    readAt(static_cast<std::int64_t>(first) * kSectorBytes, buffer, sectorBytes(count));
    end();
    return true;
}

bool RawLayoutDisk::write(int first, int count, const std::uint8_t* buffer) {
    if (!sectorRunOk(first, count) || !begin(true)) return false;
    const bool written = writeAt(static_cast<std::int64_t>(first) * kSectorBytes, buffer, sectorBytes(count));
    // end() runs even after a failed write, so the file is always closed; both must succeed.
    return end() && written;
}

bool RawLayoutDisk::readMgt(int first, int count, std::uint8_t* buffer) {
    return mgtRunOk(first, count) && mgt(first, count, buffer, nullptr);
}

bool RawLayoutDisk::writeMgt(int first, int count, const std::uint8_t* buffer) {
    return mgtRunOk(first, count) && mgt(first, count, nullptr, buffer);
}

// One positioned transfer per track run.
bool RawLayoutDisk::mgt(int first, int count, std::uint8_t* in, const std::uint8_t* out) {
    // Write access is requested only when there are bytes to write.
    if (!begin(out != nullptr)) return false;
    std::size_t offset = 0;
    bool written = true;
    while (count > 0) {
        // Only the count is used. It stops at the track's end, so the chunk is contiguous in the
        // file at mgtOffset(first).
        const int chunk = mgtRun(first, count, false).count;
        if (out)
            written = writeAt(mgtOffset(first), out + offset, sectorBytes(chunk)) && written;
        else
            readAt(mgtOffset(first), in + offset, sectorBytes(chunk));
        offset += sectorBytes(chunk);
        first += chunk;
        count -= chunk;
    }
    return end() && written;
}

RawImageDisk::RawImageDisk(std::string path) : path_(std::move(path)) {}

namespace {

bool startsLikeMsa(File& f) {
    std::uint8_t head[kMsaHeaderSize] = {};
    // Reads from the current position. A file shorter than the header passes only the bytes it
    // holds.
    const std::size_t n = f.read(head, sizeof head);
    return msaStartsLike(std::span<const std::uint8_t>(head, n));
}

}  // namespace

bool imageFileTakesWrites(ImageKind kind, const std::string& path) {
    if (kind != KindRaw) return false;
    File f(path, File::Read);
    // A raw file that cannot be opened for reading counts as writable; opening it for the write
    // decides.
    return !f || !startsLikeMsa(f);
}

bool RawImageDisk::begin(bool forWrite) {
    if (!file_.open(path_, forWrite ? File::ReadWrite : File::Read)) return false;
    // Whole sector runs at known places: a stream buffer would only add reads.
    file_.unbuffered();
    // Reads never check the MSA signature. A write to a file that starts like MSA closes it and
    // fails.
    if (!forWrite || !startsLikeMsa(file_)) return true;
    file_.close();
    return false;
}

void RawImageDisk::readAt(std::int64_t pos, std::uint8_t* buffer, std::size_t n) {
    // If the seek fails, the buffer is untouched, and the byte count read is ignored.
    if (file_.seek(pos)) file_.read(buffer, n);
}

bool RawImageDisk::writeAt(std::int64_t pos, const std::uint8_t* buffer, std::size_t n) {
    return file_.seek(pos) && file_.write(buffer, n) == n;
}

bool RawImageDisk::end() {
    // Buffered bytes that the file system refuses show up only here.
    const bool stored = !file_.isOpen() || file_.flush();
    file_.close();
    return stored;
}

void MemoryDisk::readAt(std::int64_t pos, std::uint8_t* buffer, std::size_t n) {
    const std::size_t at = static_cast<std::size_t>(pos);
    // A read starting past the end leaves the buffer as it was; one crossing the end copies only
    // the bytes held.
    if (at >= bytes_.size()) return;
    std::memcpy(buffer, bytes_.data() + at, std::min(n, bytes_.size() - at));
}

bool MemoryDisk::writeAt(std::int64_t pos, const std::uint8_t* buffer, std::size_t n) {
    const std::size_t at = static_cast<std::size_t>(pos);
    // Growth is zero-filled, so any gap between the old end and `pos` reads back as zeros.
    if (bytes_.size() < at + n) bytes_.resize(at + n, 0);
    std::memcpy(bytes_.data() + at, buffer, n);
    return true;
}

// ---- MSA --------------------------------------------------------------------

MsaImageDisk::MsaImageDisk(std::string path, int spt) : path_(std::move(path)), spt_(spt) {}

bool MsaImageDisk::index() {
    File f(path_, File::Read);
    if (!f) return false;
    // The file's bytes and their records are read again only when the file
    // has changed since.
    const std::int64_t size = f.size();
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path_, ec);
    // An unreadable time gives -1, which below forces a fresh read on every call.
    const std::int64_t stamp = ec ? -1 : static_cast<std::int64_t>(time.time_since_epoch().count());
    if (size != indexedSize_ || stamp != indexedTime_ || stamp == -1) {
        // The read is capped at kMsaMaxFile, and a non-positive size reads nothing. The vector
        // then shrinks to the bytes actually read.
        bytes_.resize(std::min<std::size_t>(kMsaMaxFile, size > 0 ? static_cast<std::size_t>(size) : 0));
        f.seek(0);
        bytes_.resize(f.read(bytes_.data(), bytes_.size()));
        records_ = msaRecords(bytes_);
        indexedSize_ = size;
        indexedTime_ = stamp;
        // The cached track came from the old records, so it is dropped.
        trackIndex_ = -1;
    }
    return true;
}

bool MsaImageDisk::copySectors(int spt, int first, int count, std::uint8_t* buffer) {
    std::size_t offset = 0;
    while (count > 0) {
        const int t = first / spt;
        const int i = first % spt;
        const int chunk = std::min(spt - i, count);
        // Fails once the track lies beyond the records; sectors copied before that stay in the
        // buffer.
        if (static_cast<std::size_t>(t) >= records_.size()) return false;
        // The last track unpacked is kept: sector after sector of one track
        // unpacks it once.
        if (t != trackIndex_ || spt != trackSpt_) {
            track_.resize(sectorBytes(spt));
            msaUnpackRecord(records_[static_cast<std::size_t>(t)], spt, track_);
            trackIndex_ = t;
            trackSpt_ = spt;
        }
        std::memcpy(buffer + offset, track_.data() + sectorBytes(i), sectorBytes(chunk));
        offset += sectorBytes(chunk);
        first += chunk;
        count -= chunk;
    }
    return true;
}

bool MsaImageDisk::read(int first, int count, std::uint8_t* buffer) {
    // spt is checked before index(), so a bad spt never reads the file.
    if (!sectorRunOk(first, count) || !msaSptFits(spt_) || !index()) return false;
    return copySectors(spt_, first, count, buffer);
}

bool MsaImageDisk::readMgt(int first, int count, std::uint8_t* buffer) {
    if (!mgtRunOk(first, count) || !index() || bytes_.size() < kMsaHeaderSize) return false;
    // Header words are big-endian. Word 1 is sectors per track, word 2 is sides minus one and word
    // 3 is the first track.
    const auto word = [&](std::size_t i) { return unsigned{bytes_[2 * i]} << 8 | bytes_[2 * i + 1]; };
    if (word(1) != kMgtSpt || word(2) > 1 || word(3) != 0) return false;
    const int sides = static_cast<int>(word(2)) + 1;
    std::size_t offset = 0;
    while (count > 0) {
        const int side = first / kMgtSideSectors, r = first % kMgtSideSectors;
        const int chunk = std::min(kMgtSpt - r % kMgtSpt, count);
        // Maps MGT track and side to the image's FAT order. With 2 sides, first 805 (side 1, track
        // 0, index 5) becomes (0 x 2 + 1) x 10 + 5 = 15.
        const int fatSector = ((r / kMgtSpt) * sides + side) * kMgtSpt + r % kMgtSpt;
        // On a one-sided image, any side-1 sector fails before copying.
        if (side >= sides || !copySectors(kMgtSpt, fatSector, chunk, buffer + offset)) return false;
        offset += sectorBytes(chunk);
        first += chunk;
        count -= chunk;
    }
    return true;
}

}  // namespace df
