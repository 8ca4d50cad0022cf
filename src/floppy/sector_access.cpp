// Sector access in FAT order and in MGT order, over the floppy in drive A and
// over raw and MSA image files.
#include "floppy/sector_access.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "floppy/drive.h"
#include "formats/msa.h"
#include "util/file.h"

namespace df {

namespace {

constexpr int kMgtSideSectors = 800;
constexpr int kMgtSpt = 10;
constexpr std::int64_t kMgtTrackBytes = 2 * kMgtSpt * kSectorBytes;  // both sides of a track
constexpr std::int64_t kMgtSideBytes = kMgtSpt * kSectorBytes;       // side 1 follows side 0

bool runOk(int first, int count) { return first >= 0 && count >= 1 && first <= INT_MAX - count; }

std::size_t bytesOf(int sectors) { return static_cast<std::size_t>(sectors) * kSectorBytes; }

// One driver command's worth of a run: a run of sectors within one track.
struct Chunk {
    int cyl;     // cylinder, also the ID cylinder
    int phead;   // physical head
    int idHead;  // head number in the sectors' ID fields
    int index;   // 0-based index of the first sector in the track
    int count;   // sectors in this chunk
};

// Where the next chunk of a run lies, given the first remaining sector and
// how many remain.
using Planner = Chunk (*)(const AppState& st, int first, int remaining);

Chunk fatChunk(const AppState& st, int first, int remaining) {
    const int spt = st.geometry.spt, perCyl = spt * st.geometry.sides;
    const int r = first % perCyl;
    const int index = r % spt;
    return {first / perCyl, r / spt, r / spt, index, std::min(spt - index, remaining)};
}

// The ID head of MGT side 1: 0 on Vand disks whose side-B IDs carry head 0.
int mgtIdHead(const AppState& st, int side) {
    if (st.diskSystem == Vand && (st.vandLayout == 3 || st.vandLayout == 5)) return 0;
    return side;
}

Chunk mgtChunk(const AppState& st, int first, int remaining) {
    const int side = first / kMgtSideSectors, r = first % kMgtSideSectors;
    const int index = r % kMgtSpt;
    return {r / kMgtSpt, side, mgtIdHead(st, side), index, std::min(kMgtSpt - index, remaining)};
}

// The floppy loop shared by both orders: one device open, one data-rate
// command and one buffer per call, one read or write command per chunk and a
// seek only when the cylinder differs from the seek cache. `cacheFirst`: the
// MGT layer records the cylinder before the transfer, the FAT layer after it
// succeeds. On a failed command the call returns at once, without further
// driver calls, so the port's last error stays as the failure left it.
int floppyRun(App& app, int first, int count, std::uint8_t* in, const std::uint8_t* out,
              std::uint8_t rate, bool cacheFirst, Planner plan) {
    AppState& st = app.st;
    TransferBuffer tb(bytesOf(kTransferSectors));
    const std::unique_ptr<FloppyDevice> dev = app.drives.open(kDriveA);
    if (!dev) return 0;
    st.driveRate = rate;
    fdSetRate(*dev, st.driveRate);
    std::size_t offset = 0;
    while (count > 0) {
        const Chunk c = plan(st, first, count);
        const std::size_t n = bytesOf(c.count);
        if (out) std::memcpy(tb.data(), out + offset, n);
        if (c.cyl != st.seekCache) fdSeek(*dev, c.cyl, c.phead);
        if (cacheFirst) st.seekCache = c.cyl;
        st.rw.target(c.phead, c.cyl, c.idHead, c.index + 1, c.index + 1 + c.count);
        const bool ok = out ? fdWrite(*dev, st.rw, tb.data(), n) : fdRead(*dev, st.rw, tb.data(), n);
        if (!ok) return 0;
        if (in) std::memcpy(in + offset, tb.data(), n);
        st.seekCache = c.cyl;
        offset += n;
        first += c.count;
        count -= c.count;
    }
    return 1;
}

bool fatFloppyGeometryOk(const Geometry& g, int first, int count) {
    if (g.spt < 1 || g.spt > kTransferSectors || g.sides < 1 || g.sides > 2) return false;
    const int last = first + count - 1;
    return last / (g.spt * g.sides) <= 255;  // the ID cylinder is one byte
}

// MSA: for each chunk, find its track record from the start of the file,
// unpack it into a zeroed track buffer and copy the sectors out. A record
// that unpacks short leaves the rest of the track zero; one that unpacks
// long is cut at the track's end. A missing record fails the call.
int readMsa(App& app, int first, int count, std::uint8_t* buffer) {
    const int spt = app.st.geometry.spt;
    if (spt < 1 || spt > kMsaMaxSpt) return 0;
    File f(app.st.imagePath, File::Read);
    if (!f) return 0;
    const std::size_t trackBytes = bytesOf(spt);
    std::vector<std::uint8_t> track(trackBytes);
    std::vector<std::uint8_t> stored;
    std::size_t offset = 0;
    while (count > 0) {
        const int t = first / spt, i = first % spt;
        const int chunk = std::min(spt - i, count);
        unsigned length = 0;
        if (msaSeekTrack(f, t) < 0 || !msaReadRecord(f, length, stored)) return 0;
        std::fill(track.begin(), track.end(), 0);
        if (msaIsRawTrack(length, spt)) {
            // Stored unpacked: the bytes are the track.
            std::copy_n(stored.begin(), std::min(stored.size(), trackBytes), track.begin());
        } else {
            const std::vector<std::uint8_t> d = msaDecodeTrack(stored, length, spt, trackBytes);
            std::copy_n(d.begin(), std::min(d.size(), trackBytes), track.begin());
        }
        std::memcpy(buffer + offset, track.data() + bytesOf(i), bytesOf(chunk));
        offset += bytesOf(chunk);
        first += chunk;
        count -= chunk;
    }
    return 1;
}

// Raw image: whatever byte count the file system transfers counts as done; a
// read past the end of the file leaves the rest of the buffer as it was.
int readRaw(const std::string& path, std::int64_t pos, std::uint8_t* buffer, std::size_t n) {
    File f(path, File::Read);
    if (!f) return 0;
    if (f.seek(pos)) f.read(buffer, n);
    return 1;
}

int writeRaw(const std::string& path, std::int64_t pos, const std::uint8_t* buffer, std::size_t n) {
    File f(path, File::ReadWrite);
    if (!f) return 0;
    if (f.seek(pos)) f.write(buffer, n);
    return 1;
}

// The byte offset of MGT logical sector n in a raw image: track by track,
// side 0 before side 1.
std::int64_t mgtOffset(int n) {
    const int side = n / kMgtSideSectors, r = n % kMgtSideSectors;
    return (r / kMgtSpt) * kMgtTrackBytes + side * kMgtSideBytes +
           static_cast<std::int64_t>(r % kMgtSpt) * kSectorBytes;
}

// Raw MGT image: one file open per call, one positioned transfer per chunk.
int mgtRaw(App& app, int first, int count, std::uint8_t* in, const std::uint8_t* out) {
    File f(app.st.imagePath, out ? File::ReadWrite : File::Read);
    if (!f) return 0;
    std::size_t offset = 0;
    while (count > 0) {
        const int chunk = std::min(kMgtSpt - first % kMgtSpt, count);
        if (f.seek(mgtOffset(first))) {
            if (out)
                f.write(out + offset, bytesOf(chunk));
            else
                f.read(in + offset, bytesOf(chunk));
        }
        offset += bytesOf(chunk);
        first += chunk;
        count -= chunk;
    }
    return 1;
}

std::uint8_t fatRate(const AppState& st) { return st.geometry.spt < 12 ? kRate250 : kRate500; }

}  // namespace

int ReadSectors(App& app, int first, int count, std::uint8_t* buffer) {
    AppState& st = app.st;
    if (!runOk(first, count)) return 0;
    if (st.diskSource == FromFloppy) {
        if (!fatFloppyGeometryOk(st.geometry, first, count)) return 0;
        return floppyRun(app, first, count, buffer, nullptr, fatRate(st), false, fatChunk);
    }
    if (st.imageKind == KindRaw)
        return readRaw(st.imagePath, static_cast<std::int64_t>(first) * kSectorBytes, buffer, bytesOf(count));
    if (st.imageKind == KindMsa) return readMsa(app, first, count, buffer);
    return 0;
}

int WriteSectors(App& app, int first, int count, const std::uint8_t* buffer) {
    AppState& st = app.st;
    if (!runOk(first, count)) return 0;
    if (st.diskSource == FromFloppy) {
        if (!fatFloppyGeometryOk(st.geometry, first, count)) return 0;
        return floppyRun(app, first, count, nullptr, buffer, fatRate(st), false, fatChunk);
    }
    if (st.imageKind == KindRaw)
        return writeRaw(st.imagePath, static_cast<std::int64_t>(first) * kSectorBytes, buffer, bytesOf(count));
    return 0;  // MSA images are not written sector by sector
}

int ReadMgtSectors(App& app, int first, int count, std::uint8_t* buffer) {
    AppState& st = app.st;
    if (!runOk(first, count) || first + count > kMgtSectors) return 0;
    if (st.diskSource == FromFloppy)
        return floppyRun(app, first, count, buffer, nullptr, kRate250, true, mgtChunk);
    if (st.imageKind == KindRaw) return mgtRaw(app, first, count, buffer, nullptr);
    return 0;
}

int WriteMgtSectors(App& app, int first, int count, const std::uint8_t* buffer) {
    AppState& st = app.st;
    if (!runOk(first, count) || first + count > kMgtSectors) return 0;
    if (st.diskSource == FromFloppy)
        return floppyRun(app, first, count, nullptr, buffer, fatRate(st), true, mgtChunk);
    if (st.imageKind == KindRaw) return mgtRaw(app, first, count, nullptr, buffer);
    return 0;
}

}  // namespace df
