// Image files as sector access (see disk/disk_access.h for the orders).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "disk/disk_access.h"
#include "images/image_formats.h"
#include "images/msa.h"
#include "util/big_buffer.h"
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
    bool readAt(std::int64_t pos, std::uint8_t* buffer, std::size_t n) override;
    bool writeAt(std::int64_t pos, const std::uint8_t* buffer, std::size_t n) override;
    bool end() override;

private:
    std::string path_;
    File file_;
};

// How long a command (window or command line) waits for another process to
// let go of an image it locks.
inline constexpr int kImageLockWaitMs = 5000;

// "IMAGE is in use by another process": what a command says when the lock
// did not come in time.
std::string imageInUseText(const std::string& imagePath);

// A raw image file held for one command. A sector is read from the file the
// first time it is asked for (a run of missing ones in one read) and kept;
// writes stay in memory, and save() writes a new image beside the file (its
// bytes with the sectors written over them) and renames it over the file.
// Until then the file is as it was. Sectors
// never asked for are neither read nor given memory that is touched, so a
// command pays only for the sectors it uses. Reads and writes past the end
// behave as MemoryDisk's; a read of bytes the file no longer holds (it
// shrank, or the read failed) fails.
class HeldImageDisk : public RawLayoutDisk {
public:
    // Whether sectors read from the file are kept (a later read gives the
    // same bytes) or passed to the caller only (nothing but the written
    // sectors is held: a command that only reads touches no more memory
    // than its own buffers).
    enum class Reads { Kept, Passed };
    // The file at `path` of `size` bytes; `prefix`, when given, its first
    // bytes as already read (they are not read again).
    HeldImageDisk(std::string path, std::uint64_t size, std::span<const std::uint8_t> prefix = {},
                  Reads reads = Reads::Kept);
    // The written sectors into the file, the whole replaced at once; true
    // when every byte was stored (or nothing was written). On false the
    // file is as it was and nothing is left beside it.
    bool save();

protected:
    bool begin(bool) override { return true; }
    bool readAt(std::int64_t pos, std::uint8_t* buffer, std::size_t n) override;
    bool writeAt(std::int64_t pos, const std::uint8_t* buffer, std::size_t n) override;
    bool end() override { return true; }

private:
    enum Held : std::uint8_t { Missing, Loaded, Written };
    // Sectors [first, last) held, those missing read from the file.
    bool hold(std::size_t first, std::size_t last);
    // Reads the missing sectors [first, last): the file's bytes, zeros past its end.
    bool fetch(std::size_t first, std::size_t last);
    // Room for `size` bytes, the sectors held kept.
    void grow(std::size_t size);
    // The written sectors, run by run, into `f` at their places.
    bool writeHeld(File& f) const;
    // Bytes [at, at + n) straight from the file into `buffer` (zeros past its end).
    bool pass(std::size_t at, std::uint8_t* buffer, std::size_t n);

    std::string path_;
    File file_;                                // open for reading while the disk lives
    std::size_t fileSize_ = 0, size_ = 0;      // the file's bytes; the image's (grown by writes)
    BigBuffer bytes_;                          // whole sectors; only those held were ever touched
    std::vector<Held> held_;                   // one a sector of bytes_
    Reads reads_;
};

// Whether an image file of `kind` may be written: a sector map whose format
// has a writer, or a raw image whose bytes do not start like an MSA image (an imaging command sets the kind from the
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
