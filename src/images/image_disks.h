// Image files as sector access (see disk/disk_access.h for the orders).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/disk_access.h"
#include "images/image_formats.h"
#include "images/msa.h"
#include "util/file.h"

namespace df {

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

// A raw image file held in memory for one command: every read and write
// works on its bytes as read once, and save() stores the sectors written
// into the file, run by run, in one open. Until then the file is as it was.
class HeldImageDisk : public MemoryDisk {
public:
    HeldImageDisk(std::string path, std::vector<std::uint8_t> bytes);
    // The written sectors into the file; true when every byte was stored
    // (or nothing was written).
    bool save();

protected:
    bool writeAt(std::int64_t pos, const std::uint8_t* buffer, std::size_t n) override;

private:
    std::string path_;
    std::vector<bool> written_;  // one flag a sector
};

// Whether an image file of `kind` may be written: a raw image whose bytes
// do not start like an MSA image (an imaging command sets the kind from the
// name of the file it wrote, so a raw name may hold MSA bytes).
bool imageFileTakesWrites(ImageKind kind, const std::string& path);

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
    // The image in `bytes`, as already read from its file (never read again).
    MsaImageDisk(std::vector<std::uint8_t> bytes, int spt);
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
