// Arbitrary bytes as a SAM Coupe disk: the first 20,480 bytes are the
// directory (MGT sectors 0 to 39), the rest, cut into 512-byte sectors, is
// repeated over the data sectors 40 to 1599, so that a short input still
// fills a whole disk and its links lead anywhere. The directory is listed
// and every entry read in memory, checking that what the reader returns
// stays within the entry's length and the sectors of the disk; then Extract
// (extractSamFiles) takes every listed entry, with header logs for every
// other input, into a scratch folder: one result per entry, and nothing may
// appear anywhere but directly in that folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "commands/transfer/sam_extract.h"
#include "disk/disk_access.h"
#include "filesystems/sam/sam_directory.h"
#include "filesystems/sam/sam_file_system.h"
#include "util/pc_names.h"

namespace {

using namespace df;
namespace fs = std::filesystem;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

constexpr std::size_t kImageBytes = kMgtSectors * kSectorBytes;

void imageOf(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& img) {
    img.assign(kImageBytes, 0);
    const std::size_t dirBytes = std::min(size, kSamDirBytes);
    const std::size_t tail = size - dirBytes;
    const std::size_t tailSectors = (tail + kSectorBytes - 1) / kSectorBytes;
    for (int n = 0; n < kMgtSectors; ++n) {
        std::uint8_t* at = img.data() + mgtOffset(n);
        if (n < kSamDirSectors) {
            const std::size_t from = static_cast<std::size_t>(n) * kSectorBytes;
            if (from < dirBytes) std::copy_n(data + from, std::min<std::size_t>(kSectorBytes, dirBytes - from), at);
        } else if (tailSectors > 0) {
            const std::size_t from =
                kSamDirBytes + (static_cast<std::size_t>(n - kSamDirSectors) % tailSectors) * kSectorBytes;
            std::copy_n(data + from, std::min<std::size_t>(kSectorBytes, size - from), at);
        }
    }
}

// fuzz-scratch/sam-PID under the current folder (the build folder when
// ctest runs it): the destination folder; removed at exit.
class Scratch {
public:
    Scratch() {
        std::error_code ec;
        root_ = fs::current_path(ec) / "fuzz-scratch" / ("sam-" + std::to_string(::getpid()));
        if (ec || (fs::create_directories(root_ / "dest", ec), ec)) {
            root_ = fs::temp_directory_path(ec) / ("sam-fuzz-" + std::to_string(::getpid()));
            fs::create_directories(root_ / "dest", ec);
        }
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root_, ec);
        fs::remove(root_.parent_path(), ec);  // only when no other run uses it
    }
    fs::path root() const { return root_; }
    fs::path dest() const { return root_ / "dest"; }

private:
    fs::path root_;
};

const Scratch& scratch() {
    static const Scratch s;
    return s;
}


// The buffers for all inputs: they are large.
struct Rig {
    MemoryDisk disk;
    SamFileReader reader;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    imageOf(data, size, rig.disk.bytes());

    // The model in memory.
    {
        SamDirectory dir{};
        require(readSamDirectory(rig.disk, dir) == 4);
        const SamListing l = samListing(dir);
        require(l.lines.size() == l.offsets.size() && l.lines.size() <= static_cast<std::size_t>(kSamEntries));
        for (std::size_t i = 0; i < l.offsets.size(); ++i) {
            const std::span<const std::uint8_t> e(dir.data() + l.offsets[i], kSamEntryBytes);
            require(l.lines[i].size() <= 70);
            const std::string name = samName(e);
            require(l.lines[i].compare(5, name.size(), name) == 0);
            const SamFileContents f = rig.reader.read(rig.disk, e);
            const std::size_t length = samLength(e);
            require(f.data.size() <= length);
            require(f.data.size() <= kSamFirstSectorData + (kSamDataSectors - 1) * kSamSectorData);
            if (f.end == SamFileEnd::Whole) require(f.data.size() == length);
            if (f.end == SamFileEnd::BadFirstSector) require(f.data.empty());
        }
    }

    // Extract, every listed entry.
    const Scratch& s = scratch();
    const SamFileSystem sam(rig.disk);
    const SamExtractOptions options{s.dest().string(), size % 2 == 0};
    const std::vector<FileResult> results =
        extractSamFiles(rig.disk, sam.directory(), sam.listing().offsets, options, {});
    require(results.size() == sam.listing().offsets.size());
    for (const FileResult& r : results) require(r.bytes <= kSamFirstSectorData + (kSamDataSectors - 1) * kSamSectorData);

    // Every file lies directly in the destination; nothing else was made.
    std::error_code ec;
    std::size_t files = 0;
    for (auto it = fs::recursive_directory_iterator(s.root(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path p = it->path();
        if (p == s.dest()) continue;
        require(p.parent_path() == s.dest());
        require(it->is_regular_file());
        require(pcNameAllowed(windowsStoredName(p.filename().string())));
        ++files;
    }
    require(files <= 2 * results.size());
    for (auto it = fs::directory_iterator(s.dest(), ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        fs::remove(it->path(), ec);
    return 0;
}
