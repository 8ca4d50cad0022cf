/*
 * Serves 512-byte sector reads and writes from a disk held as tracks and sector IDs, and keeps
 * that disk in step with its image file. SectorMapDisk turns a run of logical sectors in FAT or
 * MGT order into one (cylinder, head, R) lookup per sector and copies one sector at a time.
 * SectorMapImageDisk adds the file and its format, so save() can encode the whole disk again.
 * SectorMapImageFile opens the file through openSectorMapFile and opens it again whenever its size
 * or time has moved, unless unsaved writes are pending.
 */
#include "images/sector_map_disk.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "util/file.h"

namespace df {

VirtualSector* SectorMapDisk::find(int cyl, int head, int r) {
    if (cyl < 0 || cyl >= kMaxCylinders || head < 0 || head > 1) return nullptr;
    for (VirtualSector& s : disk_.tracks[cyl][head].sectors)
        if (s.id.sector == r) return &s;
    return nullptr;
}

// Only one direction is used per call: a non-null `out` makes this a write, and `in` is then
// ignored.
bool SectorMapDisk::transfer(VirtualSector* s, std::uint8_t* in, const std::uint8_t* out) {
    if (!s) return false;
    if (out) {
        // Only a sector that is already 512 bytes long takes a write; any other length fails the
        // call before anything is copied.
        if (s->data.size() != kSectorBytes) return false;
        std::memcpy(s->data.data(), out, kSectorBytes);
        // A written sector has a fresh data field, as a drive writes it.
        s->deleted = s->dataError = false;
        changed_ = true;
        return true;
    }
    // Data the image recorded as read with a CRC error fails, as on a floppy.
    if (!in || s->dataError) return false;
    // A shorter sector is copied whole and the rest is zero-filled, so an empty sector reads as
    // 512 zeros; a longer one gives only its first 512 bytes.
    const std::size_t n = std::min<std::size_t>(s->data.size(), kSectorBytes);
    std::copy_n(s->data.begin(), n, in);
    std::fill(in + n, in + kSectorBytes, 0);
    return true;
}

// Logical sector n maps as track = n / spt, cylinder = track / sides, head = track % sides and R =
// n % spt + 1. With 9 sectors and 2 sides, n = 20 gives track 2, cylinder 1, head 0, R 3. The
// geometry checks keep these divisions away from zero.
bool SectorMapDisk::fat(int first, int count, std::uint8_t* in, const std::uint8_t* out) {
    if (!sectorRunOk(first, count) || g_.spt < 1 || g_.sides < 1 || g_.sides > 2) return false;
    for (int k = 0; k < count; ++k) {
        const int n = first + k, track = n / g_.spt;
        VirtualSector* s = find(track / g_.sides, track % g_.sides, n % g_.spt + 1);
        const std::size_t at = sectorBytes(k);
        // The loop stops at the first failing sector, and sectors before it have already been
        // transferred.
        if (!transfer(s, in ? in + at : nullptr, out ? out + at : nullptr)) return false;
    }
    return true;
}

// Side 0 fills before side 1, and each side holds consecutive cylinders of 10 sectors, so in-side
// index 123 is cylinder 12, R 4.
bool SectorMapDisk::mgt(int first, int count, std::uint8_t* in, const std::uint8_t* out) {
    if (!mgtRunOk(first, count)) return false;
    for (int k = 0; k < count; ++k) {
        const int n = first + k, side = n / kMgtSideSectors, inSide = n % kMgtSideSectors;
        VirtualSector* s = find(inSide / 10, side, inSide % 10 + 1);
        const std::size_t at = sectorBytes(k);
        if (!transfer(s, in ? in + at : nullptr, out ? out + at : nullptr)) return false;
    }
    return true;
}

bool SectorMapDisk::read(int first, int count, std::uint8_t* buffer) { return fat(first, count, buffer, nullptr); }
bool SectorMapDisk::write(int first, int count, const std::uint8_t* buffer) { return fat(first, count, nullptr, buffer); }
bool SectorMapDisk::readMgt(int first, int count, std::uint8_t* buffer) { return mgt(first, count, buffer, nullptr); }
bool SectorMapDisk::writeMgt(int first, int count, const std::uint8_t* buffer) { return mgt(first, count, nullptr, buffer); }

// The changed mark is cleared only after the atomic replace succeeds, so a failed save leaves the
// writes pending.
bool SectorMapImageDisk::save() {
    if (!changed()) return true;
    if (!format_.write) return false;
    const std::optional<std::vector<std::uint8_t>> bytes = format_.write(disk());
    if (!bytes || !writeFileAtomic(path_, *bytes)) return false;
    markSaved();
    return true;
}

// For a format named IMD, "IMD image: the file ends early" becomes "a damaged IMD image: the file
// ends early". A text that still starts with "IMD" after the prefix is removed comes back
// unchanged.
std::string sectorMapReadProblem(const ImageFormat& format, std::string error) {
    // The reader names its format first ("IMD image: ..."): told once here.
    const std::string name(format.name), prefix = name + " image: ";
    if (error.rfind(prefix, 0) == 0) error.erase(0, prefix.size());
    // A text that names the format itself tells a kind of it not read, not damage.
    if (error.rfind(name, 0) == 0) return error;
    return "a damaged " + name + " image: " + error;
}

// Each failed step sets only `error`. If the size cannot be learnt, the size limit is skipped and
// the read is still attempted. `format` is set as soon as the content proves to be a sector-map
// format, even if decoding then fails.
SectorMapOpening openSectorMapFile(const std::string& path, const Geometry& g) {
    SectorMapOpening o;
    const std::optional<std::uint64_t> size = regularFileSize(path);
    if (size && *size > kSectorMapMaxFile) {
        o.error = path + ": too large for a disk image";
        return o;
    }
    const std::optional<std::vector<std::uint8_t>> bytes = readWholeFile(path);
    if (!bytes) {
        o.error = path + ": cannot be read";
        return o;
    }
    const FoundImage found = recogniseImage(*bytes, path);
    if (!found.format->sectorMap || found.recognition.verdict == Verdict::NotMine) {
        o.error = path + ": not an image of tracks and sector IDs";
        return o;
    }
    o.format = found.format;
    std::string damage = found.recognition.damage;
    std::optional<VirtualDisk> disk;
    // A Damaged verdict never reaches the reader, so the recognition's own damage text is
    // reported.
    if (found.recognition.verdict == Verdict::Mine) disk = found.format->read(*bytes, damage);
    if (!disk) {
        o.error = path + ": " + sectorMapReadProblem(*found.format, damage);
        return o;
    }
    o.disk = std::make_unique<SectorMapImageDisk>(path, *found.format, std::move(*disk), g);
    return o;
}

std::unique_ptr<SectorMapImageDisk> openSectorMapImage(const std::string& path, const Geometry& g, std::string& error) {
    SectorMapOpening o = openSectorMapFile(path, g);
    error = std::move(o.error);
    return std::move(o.disk);
}

namespace {

// The file's size and time as one look sees them; size -1 when it cannot be had.
std::pair<std::int64_t, std::int64_t> fileStamp(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return {-1, 0};
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return {-1, 0};
    return {static_cast<std::int64_t>(size), static_cast<std::int64_t>(time.time_since_epoch().count())};
}

}  // namespace

void SectorMapImageFile::setGeometry(const Geometry& g) {
    g_ = g;
    if (disk_) disk_->setGeometry(g);
}

SectorMapImageDisk* SectorMapImageFile::current() {
    // Unsaved writes stay until they are saved; otherwise the file decides.
    if (disk_ && disk_->changed()) return disk_.get();
    // A disk is reused only when size and time both match the last look and the size could be
    // read. A stamp of -1 therefore forces a fresh decode on every call.
    const auto [size, time] = fileStamp(path_);
    if (disk_ && size == size_ && time == time_ && size >= 0) return disk_.get();
    // If the open fails, disk_ is null, so even an unchanged broken file is opened again on the
    // next look.
    disk_ = openSectorMapImage(path_, g_, error_);
    size_ = size;
    time_ = time;
    return disk_.get();
}

bool SectorMapImageFile::written(bool ok) {
    if (!ok || !saveEachWrite_) return ok;
    return save();
}

// The stamp is taken again after the save, so the file just written is not treated as changed on
// the next look.
bool SectorMapImageFile::save() {
    if (!disk_ || !disk_->changed()) return true;
    if (disk_->save()) {
        std::tie(size_, time_) = fileStamp(path_);
        return true;
    }
    disk_.reset();  // what was written is gone: the next look reads the file again
    return false;
}

bool SectorMapImageFile::read(int first, int count, std::uint8_t* buffer) {
    SectorMapImageDisk* d = current();
    return d && d->read(first, count, buffer);
}

bool SectorMapImageFile::readMgt(int first, int count, std::uint8_t* buffer) {
    SectorMapImageDisk* d = current();
    return d && d->readMgt(first, count, buffer);
}

bool SectorMapImageFile::write(int first, int count, const std::uint8_t* buffer) {
    SectorMapImageDisk* d = current();
    return written(d && d->write(first, count, buffer));
}

bool SectorMapImageFile::writeMgt(int first, int count, const std::uint8_t* buffer) {
    SectorMapImageDisk* d = current();
    return written(d && d->writeMgt(first, count, buffer));
}

std::vector<std::uint8_t> sectorMapBytes(const VirtualDisk& disk) {
    const Geometry g = standardGeometry(disk);
    return standardImage(disk, g.cyls, g.sides, g.spt);
}

}  // namespace df
