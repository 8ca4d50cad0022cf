// Images kept whole in memory as their tracks and sectors (a VirtualDisk):
// the formats that store sector IDs and track records rather than a plain
// run of sectors (EDSK, IMD, TeleDisk, ...). Their files are decoded once;
// file systems reach the sectors through DiskAccess, and a command that
// wrote any saves the image by encoding the whole disk again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk_access.h"
#include "disk/virtual_disk.h"
#include "images/image_formats.h"

namespace df {

// A disk's sectors in FAT order (by `g`: sector n of a track is the one
// whose ID carries R = n + 1) and MGT order (80 tracks of sectors 1..10,
// side 0 first). A sector the disk lacks fails the call, as on a floppy;
// so does a write to a sector whose data is not 512 bytes long, which
// would change its size, and a read of a sector whose data the image
// recorded with a CRC error. Reads of a shorter sector give its bytes and
// zeros. A write clears the sector's deleted-data and data-error marks.
class SectorMapDisk : public DiskAccess {
public:
    SectorMapDisk(VirtualDisk disk, const Geometry& g) : disk_(std::move(disk)), g_(g) {}
    void setGeometry(const Geometry& g) { g_ = g; }
    const VirtualDisk& disk() const { return disk_; }
    // Some sector was written since the disk was made.
    bool changed() const { return changed_; }

    bool read(int first, int count, std::uint8_t* buffer) override;
    bool write(int first, int count, const std::uint8_t* buffer) override;
    bool readMgt(int first, int count, std::uint8_t* buffer) override;
    bool writeMgt(int first, int count, const std::uint8_t* buffer) override;

protected:
    void markSaved() { changed_ = false; }

private:
    // The sector at track (cyl, head) with ID R = r; nothing when the disk lacks it.
    VirtualSector* find(int cyl, int head, int r);
    // One sector's transfer; false when the sector is missing (or not 512 bytes, for a write).
    bool transfer(VirtualSector* s, std::uint8_t* in, const std::uint8_t* out);
    bool fat(int first, int count, std::uint8_t* in, const std::uint8_t* out);
    bool mgt(int first, int count, std::uint8_t* in, const std::uint8_t* out);

    VirtualDisk disk_;
    Geometry g_;
    bool changed_ = false;
};

// The image file at `path` in `format` (one whose sectorMap is set),
// decoded whole. save() encodes the disk again and replaces the file at
// once when a sector was written.
class SectorMapImageDisk : public SectorMapDisk {
public:
    SectorMapImageDisk(std::string path, const ImageFormat& format, VirtualDisk disk, const Geometry& g)
        : SectorMapDisk(std::move(disk), g), path_(std::move(path)), format_(format) {}
    const std::string& path() const { return path_; }
    const ImageFormat& format() const { return format_; }
    // True when nothing was written or the file holds the disk now; on
    // false the file is as it was.
    bool save();

private:
    std::string path_;
    const ImageFormat& format_;
};

// The largest sector-map file read: far more than any floppy's tracks.
inline constexpr std::uint64_t kSectorMapMaxFile = 64u << 20;

// What a reader's failure to read a file of `format` tells the user: "a
// damaged IMD image: the file ends inside ...", or for a kind of the format
// that is not read, its own text ("DIM images of used sectors only are not
// read: ...").
std::string sectorMapReadProblem(const ImageFormat& format, std::string error);

// The sector-map image in the file at `path`: its format found by content
// (a format whose sectorMap is set) and the file decoded whole. Nothing,
// with `error` naming why ("GAME.IMD: a damaged IMD image: ..."), when the
// file cannot be read, is larger than kSectorMapMaxFile, is no sector-map image or is damaged.
std::unique_ptr<SectorMapImageDisk> openSectorMapImage(const std::string& path, const Geometry& g, std::string& error);

// A file looked at as a sector-map image, read and decoded once: its format
// when the content is one (damaged or not; nullptr when it is not, or the
// file cannot be read), and the disk, or `error` naming why there is none.
struct SectorMapOpening {
    const ImageFormat* format = nullptr;
    std::unique_ptr<SectorMapImageDisk> disk;
    std::string error;
};
SectorMapOpening openSectorMapFile(const std::string& path, const Geometry& g);

// A sector-map image file followed as it changes, for a window that keeps
// an image open across commands: decoded again when its size or time
// differs from the last look. Writes go to the disk in memory; with
// `saveEachWrite` each one is saved at once (a caller that saves at its own
// end passes false and calls save()).
class SectorMapImageFile : public DiskAccess {
public:
    SectorMapImageFile(std::string path, const Geometry& g, bool saveEachWrite)
        : path_(std::move(path)), g_(g), saveEachWrite_(saveEachWrite) {}
    const std::string& path() const { return path_; }
    void setGeometry(const Geometry& g);
    // Why the file could not be decoded at the last look, or "".
    const std::string& error() const { return error_; }
    bool save();

    bool read(int first, int count, std::uint8_t* buffer) override;
    bool write(int first, int count, const std::uint8_t* buffer) override;
    bool readMgt(int first, int count, std::uint8_t* buffer) override;
    bool writeMgt(int first, int count, const std::uint8_t* buffer) override;

private:
    // The disk as the file holds it now (unsaved writes kept); nothing when it cannot be had.
    SectorMapImageDisk* current();
    bool written(bool ok);

    std::string path_;
    Geometry g_;
    bool saveEachWrite_;
    std::unique_ptr<SectorMapImageDisk> disk_;
    std::int64_t size_ = -1, time_ = 0;
    std::string error_;
};

// The FAT-order bytes of a decoded disk, for identifying it as a raw image
// would be: sectors 1..spt of every track up to its last formatted
// cylinder (standardGeometry), 512 bytes each.
std::vector<std::uint8_t> sectorMapBytes(const VirtualDisk& disk);

}  // namespace df
