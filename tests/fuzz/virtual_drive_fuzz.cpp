// Arbitrary bytes as the virtual drive's disk image file: byte 0 picks the
// file's name (.st, .msa, .stt or a name that tells nothing) and the track
// that is rewritten, the rest is the file. A file the drive refuses must
// say why in a phrase (a capital first, no full stop). A disk it takes is
// driven as the commands drive it: a scan of track 0 must list the IDs the
// loaded disk holds there (32 at most), and a read of its first sector the
// sector's bytes; then one track is formatted with IDs from the input and
// every sector written with its own bytes, and the device closed, which
// saves the image in the format of its name.
//
// Checks on what was saved, where the format holds it: an STT file loads
// again with that track's IDs and bytes (read back through the driver); an
// MSA file (standard layout, sectors 1..n of 512 bytes) loads again and the
// same reads give the same bytes; a raw file is the standard layout, so
// each written sector lies at its offset, ((cyl x sides + head) x spt +
// R - 1) x 512.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/floppy/drive.h"
#include "fuzz_scratch.h"
#include "images/image_formats.h"
#include "util/file.h"
#include "virtualdrive/virtual_drive.h"

namespace {

using namespace df;
using Bytes = std::vector<std::uint8_t>;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

// The input read as it is asked for, zeros past its end.
struct Input {
    const std::uint8_t* data;
    std::size_t size, at = 0;
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

struct Written {
    IdHeader id;
    Bytes data;
};

// Sector `id` of the track under physical head `head`, moved as its own
// size code, or nothing when the read fails.
std::optional<Bytes> readSector(FloppyDevice& dev, int head, const IdHeader& id) {
    ReadWriteParams rw;
    targetSingleSector(rw, head, id, id.size);
    Bytes buf(std::size_t{128} << id.size);
    if (!fdRead(dev, rw, buf.data(), buf.size())) return std::nullopt;
    return buf;
}

// The scan of track (0, 0) and the read of its first sector agree with
// the loaded disk.
void loadedTrack(VirtualDrive& drive, FloppyDevice& dev) {
    const VirtualTrack& t = drive.track(0, 0);
    require(fdSetRate(dev, t.rate) && fdSeek(dev, 0, 0));
    ScanResult scan;
    require(fdScan(dev, 0, scan));
    const std::size_t n = std::min<std::size_t>(t.sectors.size(), ScanResult::kMaxHeaders);
    require(scan.headers.size() == n);
    for (std::size_t i = 0; i < n; ++i) require(scan.headers[i] == t.sectors[i].id);
    if (n == 0 || t.sectors[0].id.size > 6) return;
    const VirtualSector& s = t.sectors[0];
    const auto got = readSector(dev, 0, s.id);
    require(got.has_value());
    Bytes want = s.data;
    want.resize(got->size(), 0);
    require(*got == want);
}

// The IDs of the rewritten track: for a standard layout 1..n in order
// (size code 2), for STT any IDs with distinct sector numbers.
std::vector<IdHeader> newIds(Input& in, int cyl, int head, bool stt) {
    const int n = 1 + in.next() % (stt ? 40 : 22);
    std::vector<IdHeader> ids;
    std::vector<bool> used(256, false);
    for (int i = 0; i < n; ++i) {
        if (!stt) {
            ids.push_back({std::uint8_t(cyl), std::uint8_t(head), std::uint8_t(i + 1), 2});
            continue;
        }
        const IdHeader id{in.next(), in.next(), in.next(), std::uint8_t(in.next() % 4)};
        if (id.sector == 255 || used[id.sector]) continue;
        used[id.sector] = true;
        ids.push_back(id);
    }
    return ids;
}

std::vector<Written> rewriteTrack(FloppyDevice& dev, Input& in, int cyl, int head, bool stt) {
    const std::vector<IdHeader> ids = newIds(in, cyl, head, stt);
    require(fdSetRate(dev, rateForSpt(static_cast<int>(ids.size()))) && fdSeek(dev, cyl, head));
    FormatParams fp = formatRecord(head, stt ? 3 : 2, 0x20);
    fp.headers = ids;
    require(fdFormat(dev, fp));
    std::vector<Written> out;
    for (const IdHeader& id : ids) {
        // Each sector is written as its ID's size code tells.
        const IdHeader moved = id;
        Bytes data(std::size_t{128} << moved.size);
        const std::uint8_t seed = in.next();
        for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::uint8_t>(seed + k * 7);
        ReadWriteParams rw;
        targetSingleSector(rw, head, moved, moved.size);
        require(fdWrite(dev, rw, data.data(), data.size()));
        out.push_back({moved, data});
    }
    return out;
}

// The saved file loads again and gives back every written sector.
void readsBack(const std::string& path, int cyl, int head, const std::vector<Written>& written) {
    VirtualDrive again;
    require(again.load(path));
    auto dev = again.open(kDriveA);
    require(dev && fdSetRate(*dev, again.track(cyl, head).rate) && fdSeek(*dev, cyl, head));
    for (const Written& w : written) {
        const auto got = readSector(*dev, head, w.id);
        require(got && *got == w.data);
    }
}

// A raw file holds each written sector at its standard-layout offset: the
// cylinders run to the last formatted track, two sides when a head-1 track
// is formatted, and the file's size gives the sectors per track.
void rawHolds(const VirtualDrive& drive, const Bytes& file, int cyl, int head, const std::vector<Written>& written) {
    std::size_t cyls = 0, sides = 1;
    for (int c = 0; c < VirtualDrive::kMaxCylinders; ++c)
        for (int h = 0; h < 2; ++h)
            if (!drive.track(c, h).sectors.empty()) {
                cyls = std::size_t(c) + 1;
                sides = std::max<std::size_t>(sides, std::size_t(h) + 1);
            }
    const std::size_t trackBytes = cyls * sides * 512;
    require(trackBytes && file.size() % trackBytes == 0);
    const std::size_t spt = file.size() / trackBytes;
    require(spt >= written.size());
    for (const Written& w : written) {
        const std::size_t at = ((std::size_t(cyl) * sides + std::size_t(head)) * spt + w.id.sector - 1) * 512;
        require(std::equal(w.data.begin(), w.data.end(), file.begin() + static_cast<std::ptrdiff_t>(at)));
    }
}

void refusedWell(const std::string& why) {
    require(!why.empty() && why[0] >= 'A' && why[0] <= 'Z' && why.back() != '.');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzScratch scratch("virtual_drive");
    if (size < 1) return 0;
    static const char* const kNames[] = {"d.st", "d.msa", "d.stt", "d.img"};
    const int kind = data[0] & 3;
    const std::string path = scratch.at(kNames[kind]);
    scratch.fresh();
    require(writeFileAtomic(path, Bytes(data + 1, data + size)));
    VirtualDrive drive;
    if (!drive.load(path)) {
        refusedWell(drive.loadError());
        return 0;
    }
    const int cyl = (data[0] >> 2) % 84, head = (data[0] >> 7) & 1;
    Input in{data + 1, size - 1};
    std::vector<Written> written;
    {
        auto dev = drive.open(kDriveA);
        require(dev != nullptr);
        loadedTrack(drive, *dev);
        written = rewriteTrack(*dev, in, cyl, head, kind == 2);
    }
    // Closing the device saved the disk when it fits the format; the bytes it wrote.
    const std::optional<Bytes> saved = drive.fileImage(path);
    if (!saved) return 0;
    require(!drive.changed() && readWholeFile(path) == saved);
    // A raw name holds a raw image, unless the file was a sector map (STT
    // bytes named .st), which is saved in its own format.
    const bool raw = (kind == 0 || kind == 3) && recogniseImage(*saved, path).format->kind == KindRaw;
    if (raw) rawHolds(drive, *saved, cyl, head, written);
    else readsBack(path, cyl, head, written);
    return 0;
}
