// Whole 512-byte sectors of one disk, in FAT order and in MGT order, over
// the floppy in drive A or a raw layout of sectors (an image in memory; the
// image files build on it). File systems and commands read and write through this
// interface and never see tracks, heads or the kind of image.
//
// FAT order numbers sectors cylinder by cylinder, head 0 before head 1,
// sector 1 upwards within a track, with the disk's geometry. MGT order (SAM
// Coupe and Vand disks) numbers the 800 sectors of side 0 first, then the
// 800 of side 1, always 80 tracks of 10.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "disk/floppy/floppy.h"
#include "disk/geometry.h"
#include "util/file.h"

namespace df {

class DiskAccess {
public:
    virtual ~DiskAccess() = default;

    // FAT order: `count` sectors from `first` into / from count x 512 bytes.
    // True when all of them were transferred. Calls that cannot be carried out
    // safely (count below 1, first below 0, a run that overflows) fail before
    // anything is touched.
    virtual bool read(int first, int count, std::uint8_t* buffer) = 0;
    virtual bool write(int first, int count, const std::uint8_t* buffer) = 0;
    // MGT order; first + count at most kMgtSectors.
    virtual bool readMgt(int first, int count, std::uint8_t* buffer) = 0;
    virtual bool writeMgt(int first, int count, const std::uint8_t* buffer) = 0;
};

inline bool sectorRunOk(int first, int count) {
    return first >= 0 && count >= 1 && first <= INT_MAX - count;
}
inline bool mgtRunOk(int first, int count) {
    return sectorRunOk(first, count) && first + count <= kMgtSectors;
}
inline std::size_t sectorBytes(int sectors) { return static_cast<std::size_t>(sectors) * kSectorBytes; }

// One driver command's worth of a run: sectors within one track.
struct TrackRun {
    int cyl;     // cylinder, also the ID cylinder
    int side;    // physical head
    int idHead;  // head number in the sectors' ID fields
    int index;   // 0-based index of the first sector in the track
    int count;   // sectors in this run
};

// Where the next run of a FAT-order transfer lies (spt and sides above 0).
TrackRun fatRun(const Geometry& g, int first, int remaining);
// The same for MGT order; `sideBHeadZero`: side-B IDs carry head 0.
TrackRun mgtRun(int first, int remaining, bool sideBHeadZero);
// The byte offset of MGT sector n in a raw image: track by track, side 0
// before side 1 (what FAT order reaches with 10 sectors and 2 sides).
std::int64_t mgtOffset(int n);

// The floppy in drive A. `g`: the working geometry (its sectors per track
// also sets the data rate of MGT writes); `sideBHeadZero`: MGT side-B IDs
// carry head 0. One device open, one rate command and one page-aligned
// buffer per call, one read or write command per track run and a seek only
// when the cylinder differs from the floppy's seek cache. A failed command
// ends the call at once, so the port's last error stays as it left it.
class FloppyDisk : public DiskAccess {
public:
    FloppyDisk(Floppy& floppy, const Geometry& g, bool sideBHeadZero = false)
        : floppy_(floppy), g_(g), sideBHeadZero_(sideBHeadZero) {}
    // FAT order fails at once on a geometry outside 1..22 sectors per track
    // or 1..2 sides, or a cylinder beyond 255.
    bool read(int first, int count, std::uint8_t* buffer) override;
    bool write(int first, int count, const std::uint8_t* buffer) override;
    // MGT reads are always at 250 kbit/s; writes at the geometry's rate.
    bool readMgt(int first, int count, std::uint8_t* buffer) override;
    bool writeMgt(int first, int count, const std::uint8_t* buffer) override;

private:
    enum class Order { Fat, Mgt };
    bool run(Order order, int first, int count, std::uint8_t* in, const std::uint8_t* out,
             std::uint8_t rate);
    Floppy& floppy_;
    Geometry g_;
    bool sideBHeadZero_;
};

// A raw sector dump: FAT sector n at byte n x 512 whatever the geometry,
// MGT sector n at mgtOffset(n). A read past the end leaves the rest of the
// buffer as it was and still succeeds; a write past the end extends it. A
// write succeeds only when every byte reached the bytes; a read fails only
// when the bytes it reaches cannot be had.
class RawLayoutDisk : public DiskAccess {
public:
    bool read(int first, int count, std::uint8_t* buffer) override;
    bool write(int first, int count, const std::uint8_t* buffer) override;
    bool readMgt(int first, int count, std::uint8_t* buffer) override;
    bool writeMgt(int first, int count, const std::uint8_t* buffer) override;

protected:
    // One call's access to the bytes: opened once, then positioned transfers.
    virtual bool begin(bool forWrite) = 0;
    // False when bytes the image holds could not be read.
    virtual bool readAt(std::int64_t pos, std::uint8_t* buffer, std::size_t n) = 0;
    virtual bool writeAt(std::int64_t pos, const std::uint8_t* buffer, std::size_t n) = 0;
    // False when written bytes could not be stored.
    virtual bool end() = 0;

private:
    bool mgt(int first, int count, std::uint8_t* in, const std::uint8_t* out);
};

// An image held in memory, in raw layout.
class MemoryDisk : public RawLayoutDisk {
public:
    explicit MemoryDisk(std::vector<std::uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

protected:
    bool begin(bool) override { return true; }
    bool readAt(std::int64_t pos, std::uint8_t* buffer, std::size_t n) override;
    bool writeAt(std::int64_t pos, const std::uint8_t* buffer, std::size_t n) override;
    bool end() override { return true; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace df
