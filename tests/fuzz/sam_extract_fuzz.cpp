// Arbitrary bytes as a SAM Coupe disk: the first 20,480 bytes are the
// directory (MGT sectors 0 to 39), the rest, cut into 512-byte sectors, is
// repeated over the data sectors 40 to 1599, so that a short input still
// fills a whole disk and its links lead anywhere. The directory is listed
// and every entry read in memory, checking that what the reader returns
// stays within the entry's length and the sectors of the disk; then the
// extractor window extracts every line, with header logs, from the disk as a
// raw image file into a scratch folder, and nothing may appear anywhere but
// directly in that folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/app.h"
#include "floppy/disk_access.h"
#include "platform/quiet_ports.h"
#include "filesystems/sam/sam_directory.h"
#include "sam/sam_extractor.h"
#include "util/file.h"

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

// No drive: the window reads the image file.
class NoDrive : public FloppyPort {
public:
    std::unique_ptr<FloppyDevice> open(const std::string&) override { return nullptr; }
    std::uint32_t lastError() override { return 2; }
};

// A window whose list keeps its lines, all of them selected.
class AllSelected : public QuietWindow {
public:
    std::vector<std::string> lines;
    void listAdd(int, const std::string& l) override { lines.push_back(l); }
    int listCount(int) override { return static_cast<int>(lines.size()); }
    std::vector<int> listSelection(int) override {
        std::vector<int> v(lines.size());
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int>(i);
        return v;
    }
};

// fuzz-scratch/sam-PID under the current folder (the build folder when
// ctest runs it): the image and the destination folder; removed at exit.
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
    fs::path image() const { return root_ / "disk.mgt"; }

private:
    fs::path root_;
};

const Scratch& scratch() {
    static const Scratch s;
    return s;
}


// One window and its ports for all inputs: the buffers are large, and each
// input starts with a new init().
struct Rig {
    AppState st;
    AllSelected win;
    QuietHost host;
    NoDrive drives;
    QuietPump pump;
    App app{st, win, host, drives, pump};
    SamExtractorDialog dlg{app, win};
    MemoryDisk disk;
    SamFileReader reader;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    imageOf(data, size, rig.disk.bytes());
    const std::vector<std::uint8_t>& img = rig.disk.bytes();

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

    // The window, on the disk as a raw image file.
    const Scratch& s = scratch();
    {
        File out(s.image().string(), File::Write);
        if (!out || out.write(img.data(), img.size()) != img.size()) return 0;
    }
    AppState& st = rig.st;
    st.diskSource = FromImage;
    st.imageKind = KindRaw;
    st.imagePath = s.image().string();
    st.diskSystem = SamCoupe;
    st.geometry = {10, 80, 2};
    st.startDir = s.dest().string();
    rig.win.lines.clear();
    rig.win.checks[samid::LogHeader] = size % 2 == 0;
    rig.dlg.init();
    rig.dlg.command(samid::Extract, 0);
    require(rig.win.lines.size() <= static_cast<std::size_t>(kSamEntries));

    // Every file lies directly in the destination; nothing else was made.
    std::error_code ec;
    std::size_t files = 0;
    for (auto it = fs::recursive_directory_iterator(s.root(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path p = it->path();
        if (p == s.image() || p == s.dest()) continue;
        require(p.parent_path() == s.dest());
        require(it->is_regular_file());
        require(samPcNameAllowed(p.filename().string()));
        ++files;
    }
    require(files <= 2 * rig.win.lines.size());
    for (auto it = fs::directory_iterator(s.dest(), ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        fs::remove(it->path(), ec);
    return 0;
}
