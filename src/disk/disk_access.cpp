// Sector access over the floppy in drive A and over raw layouts (images in
// memory and the base of image files).
#include "disk/disk_access.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "disk/floppy/drive.h"

namespace df {

// Splits a sector number into cylinder, head and index, and ends the run at the track's end. With
// 9 spt and 2 sides, sector 25 gives perCyl 18 and r 7. That is cylinder 1, head 0, index 7, and
// at most 2 sectors. The ID head equals the physical head.
TrackRun fatRun(const Geometry& g, int first, int remaining) {
    const int perCyl = g.spt * g.sides;
    const int r = first % perCyl;
    const int index = r % g.spt;
    return {first / perCyl, r / g.spt, r / g.spt, index, std::min(g.spt - index, remaining)};
}

// Example: sector 805 gives side 1 and r 5, so track 0, index 5 and at most 5 sectors. With
// sideBHeadZero the ID head is 0 while the physical head stays 1.
TrackRun mgtRun(int first, int remaining, bool sideBHeadZero) {
    const int side = first / kMgtSideSectors, r = first % kMgtSideSectors;
    const int index = r % kMgtSpt;
    return {r / kMgtSpt, side, sideBHeadZero ? 0 : side, index, std::min(kMgtSpt - index, remaining)};
}

std::int64_t mgtOffset(int n) {
    const int side = n / kMgtSideSectors, r = n % kMgtSideSectors;
    constexpr std::int64_t trackBytes = 2 * kMgtSpt * kSectorBytes;  // both sides of a track
    constexpr std::int64_t sideBytes = kMgtSpt * kSectorBytes;       // side 1 follows side 0
    // Example: n = 813 gives side 1, r 13, track 1 and index 3. The offset is 1 x 10240 + 5120 + 3
    // x 512 = 16896.
    return (r / kMgtSpt) * trackBytes + side * sideBytes + static_cast<std::int64_t>(r % kMgtSpt) * kSectorBytes;
}

// ---- the floppy -----------------------------------------------------------

namespace {

// Runs before the device is opened, so a bad geometry fails without touching the drive. Sides of
// at least 1 keep fatRun from dividing by zero. An spt of at most 22 keeps every run inside the
// 22-sector transfer buffer.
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
    // Sized for the longest run one track can give, and reused for every run of the call.
    TransferBuffer tb(sectorBytes(kTransferSectors));
    const std::unique_ptr<FloppyDevice> dev = floppy_.open();
    if (!dev) return false;
    floppy_.rate = rate;
    fdSetRate(*dev, floppy_.rate);
    std::size_t offset = 0;
    while (count > 0) {
        const TrackRun c = order == Order::Fat ? fatRun(g_, first, count) : mgtRun(first, count, sideBHeadZero_);
        const std::size_t n = sectorBytes(c.count);
        if (out) std::memcpy(tb.data(), out + offset, n);
        if (c.cyl != floppy_.seekCache) fdSeek(*dev, c.cyl, c.side);
        // MGT order stores the cylinder before the transfer, so the cache holds the new cylinder
        // even when the command then fails. FAT order stores it only after a successful transfer
        // below.
        if (order == Order::Mgt) floppy_.seekCache = c.cyl;
        // ID sector numbers start at 1 and eot is one past the last. Example: index 7 with count 2
        // gives sectors 8 and 9, eot 10.
        floppy_.rw.target(c.side, c.cyl, c.idHead, c.index + 1, c.index + 1 + c.count);
        const bool ok = out ? fdWrite(*dev, floppy_.rw, tb.data(), n) : fdRead(*dev, floppy_.rw, tb.data(), n);
        if (!ok) return false;
        // The copy out follows the driver's success, so a failed run leaves its part of the
        // caller's buffer as it was.
        if (in) std::memcpy(in + offset, tb.data(), n);
        floppy_.seekCache = c.cyl;
        offset += n;
        first += c.count;
        count -= c.count;
    }
    return true;
}

bool FloppyDisk::read(int first, int count, std::uint8_t* buffer) {
    if (!sectorRunOk(first, count) || !fatFloppyGeometryOk(g_, first, count)) return false;
    return run(Order::Fat, first, count, buffer, nullptr, rateForSpt(g_.spt));
}

bool FloppyDisk::write(int first, int count, const std::uint8_t* buffer) {
    if (!sectorRunOk(first, count) || !fatFloppyGeometryOk(g_, first, count)) return false;
    return run(Order::Fat, first, count, nullptr, buffer, rateForSpt(g_.spt));
}

bool FloppyDisk::readMgt(int first, int count, std::uint8_t* buffer) {
    if (!mgtRunOk(first, count)) return false;
    return run(Order::Mgt, first, count, buffer, nullptr, rateForSpt(kMgtSpt));
}

bool FloppyDisk::writeMgt(int first, int count, const std::uint8_t* buffer) {
    if (!mgtRunOk(first, count)) return false;
    return run(Order::Mgt, first, count, nullptr, buffer, rateForSpt(g_.spt));
}

// ---- raw layout -------------------------------------------------------------

bool RawLayoutDisk::read(int first, int count, std::uint8_t* buffer) {
    // begin opens the bytes for this call, and end closes them on every path after a successful
    // begin. A read reports only its transfer and ignores end's result.
    if (!sectorRunOk(first, count) || !begin(false)) return false;
    const bool ok = readAt(static_cast<std::int64_t>(first) * kSectorBytes, buffer, sectorBytes(count));
    end();
    return ok;
}

bool RawLayoutDisk::write(int first, int count, const std::uint8_t* buffer) {
    if (!sectorRunOk(first, count) || !begin(true)) return false;
    // end runs even after a failed write, so the bytes are always closed. The call succeeds only
    // when the write and the close both did.
    const bool written = writeAt(static_cast<std::int64_t>(first) * kSectorBytes, buffer, sectorBytes(count));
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
    if (!begin(out != nullptr)) return false;
    std::size_t offset = 0;
    bool done = true;
    // A read stops at its first failed run. A write goes on through every run, and done stays
    // false once any run has failed.
    while (count > 0 && (done || out)) {
        // Only the run length is taken from mgtRun, so runs break at each 10-sector track end. The
        // ID head plays no part in offsets.
        const int chunk = mgtRun(first, count, false).count;
        if (out)
            done = writeAt(mgtOffset(first), out + offset, sectorBytes(chunk)) && done;
        else
            done = readAt(mgtOffset(first), in + offset, sectorBytes(chunk));
        offset += sectorBytes(chunk);
        first += chunk;
        count -= chunk;
    }
    return end() && done;
}

// A read at or past the end copies nothing. One that crosses the end copies only the bytes held.
// Example: 1000 bytes held, pos 512 and n 1024 copy 488 bytes.
bool MemoryDisk::readAt(std::int64_t pos, std::uint8_t* buffer, std::size_t n) {
    const std::size_t at = static_cast<std::size_t>(pos);
    if (at < bytes_.size()) std::memcpy(buffer, bytes_.data() + at, std::min(n, bytes_.size() - at));
    return true;
}

bool MemoryDisk::writeAt(std::int64_t pos, const std::uint8_t* buffer, std::size_t n) {
    const std::size_t at = static_cast<std::size_t>(pos);
    // Growing zero-fills any gap before pos. Example: 512 bytes written at 2048 into 1024 bytes
    // make 2560 bytes, with bytes 1024 to 2047 zero.
    if (bytes_.size() < at + n) bytes_.resize(at + n, 0);
    std::memcpy(bytes_.data() + at, buffer, n);
    return true;
}

}  // namespace df
