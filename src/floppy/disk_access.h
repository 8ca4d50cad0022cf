// Whole 512-byte sectors of one disk, in FAT order and in MGT order, over
// the floppy in drive A, a raw image file, an MSA image file or an image
// held in memory. File systems and commands read and write through this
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

#include "floppy/floppy.h"
#include "floppy/geometry.h"
#include "formats/msa.h"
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
// write succeeds only when every byte reached the bytes.
class RawLayoutDisk : public DiskAccess {
public:
    bool read(int first, int count, std::uint8_t* buffer) override;
    bool write(int first, int count, const std::uint8_t* buffer) override;
    bool readMgt(int first, int count, std::uint8_t* buffer) override;
    bool writeMgt(int first, int count, const std::uint8_t* buffer) override;

protected:
    // One call's access to the bytes: opened once, then positioned transfers.
    virtual bool begin(bool forWrite) = 0;
    virtual void readAt(std::int64_t pos, std::uint8_t* buffer, std::size_t n) = 0;
    virtual bool writeAt(std::int64_t pos, const std::uint8_t* buffer, std::size_t n) = 0;
    // False when written bytes could not be stored.
    virtual bool end() = 0;

private:
    bool mgt(int first, int count, std::uint8_t* in, const std::uint8_t* out);
};

// A raw image file, opened for each call (the file must exist; it is not
// created). A file that starts like an MSA image is never written: its
// bytes are not sectors.
class RawImageDisk : public RawLayoutDisk {
public:
    explicit RawImageDisk(std::string path);

protected:
    bool begin(bool forWrite) override;
    void readAt(std::int64_t pos, std::uint8_t* buffer, std::size_t n) override;
    bool writeAt(std::int64_t pos, const std::uint8_t* buffer, std::size_t n) override;
    bool end() override;

private:
    std::string path_;
    File file_;
};

// Whether an image file of `kind` may be written: a raw image whose bytes
// do not start like an MSA image (an imaging command sets the kind from the
// name of the file it wrote, so a raw name may hold MSA bytes).
bool imageFileTakesWrites(ImageKind kind, const std::string& path);

// An image held in memory, in raw layout.
class MemoryDisk : public RawLayoutDisk {
public:
    explicit MemoryDisk(std::vector<std::uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

protected:
    bool begin(bool) override { return true; }
    void readAt(std::int64_t pos, std::uint8_t* buffer, std::size_t n) override;
    bool writeAt(std::int64_t pos, const std::uint8_t* buffer, std::size_t n) override;
    bool end() override { return true; }

private:
    std::vector<std::uint8_t> bytes_;
};

// An MSA image file, read only, FAT order only, with `spt` sectors per track
// (the working geometry's, not necessarily the header's). Track n is the
// n-th record in the file whatever the header's first track says. The file
// is read and its records indexed once and kept while its size and time stay
// the same, so random access does not walk the file each time. A
// record that unpacks short leaves the rest of its track zero, one that
// unpacks long is cut; a missing record fails the call.
class MsaImageDisk : public DiskAccess {
public:
    explicit MsaImageDisk(std::string path, int spt);
    void setSpt(int spt) { spt_ = spt; }
    const std::string& path() const { return path_; }

    bool read(int first, int count, std::uint8_t* buffer) override;
    bool write(int, int, const std::uint8_t*) override { return false; }
    // MGT sectors of an image of 10 sectors a track from track 0, one or two
    // sides (side B fails on one); an image of another layout holds none.
    bool readMgt(int first, int count, std::uint8_t* buffer) override;
    bool writeMgt(int, int, const std::uint8_t*) override { return false; }

private:
    // Reads the file again when it changed since; false when it cannot be read.
    bool index();
    // Sectors of one track, taken as `spt` sectors a track.
    bool copySectors(int spt, int first, int count, std::uint8_t* buffer);

    std::string path_;
    int spt_;
    std::vector<std::uint8_t> bytes_;  // the file as last read
    std::vector<MsaRecord> records_;   // its track records
    std::int64_t indexedSize_ = -1;
    std::int64_t indexedTime_ = 0;
    std::vector<std::uint8_t> track_;  // the last track unpacked
    int trackIndex_ = -1, trackSpt_ = 0;
};

}  // namespace df
