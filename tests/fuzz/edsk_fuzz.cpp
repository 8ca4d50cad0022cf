// Arbitrary bytes as a CPC disk image (extended or older kind): the content
// test and the reader agree, a read never holds more data than the file, and
// what is read writes and reads back to the same sectors. Disks made from
// the bytes round-trip through both writers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "images/edsk.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

std::size_t dataBytes(const df::VirtualDisk& disk) {
    std::size_t n = 0;
    for (const auto& cyl : disk.tracks)
        for (const auto& t : cyl)
            for (const auto& s : t.sectors) n += s.data.size();
    return n;
}

// Same size, and the same sectors with their marks, rate and gap 3 on every formatted track.
bool sameDisk(const df::VirtualDisk& a, const df::VirtualDisk& b) {
    if (a.cyls != b.cyls || a.sides != b.sides) return false;
    for (int c = 0; c < a.cyls; ++c)
        for (int h = 0; h < a.sides; ++h) {
            const df::VirtualTrack &x = a.tracks[c][h], &y = b.tracks[c][h];
            if (x.sectors.size() != y.sectors.size()) return false;
            for (std::size_t i = 0; i < x.sectors.size(); ++i)
                if (!(x.sectors[i].id == y.sectors[i].id) || x.sectors[i].data != y.sectors[i].data ||
                    x.sectors[i].deleted != y.sectors[i].deleted || x.sectors[i].dataError != y.sectors[i].dataError)
                    return false;
            if (!x.sectors.empty() && (x.rate != y.rate || x.gap3 != y.gap3)) return false;
        }
    return true;
}

// Written by `write` (when it can tell the disk) and read back unchanged.
template <class Write>
void requireRoundTrip(const df::VirtualDisk& disk, Write write, bool mustWrite) {
    const auto file = write(disk);
    require(file.has_value() || !mustWrite);
    if (!file) return;
    std::string error;
    const auto back = df::readEdsk(*file, error);
    require(back.has_value() && error.empty());
    require(sameDisk(*back, disk));
}

void checkRead(Span file) {
    const df::Recognition r = df::edskRecognise(file);
    std::string error;
    const auto disk = df::readEdsk(file, error);
    require(disk.has_value() == error.empty());
    if (r.verdict != df::Verdict::Mine) require(!disk && (r.verdict == df::Verdict::NotMine || error == r.damage));
    if (!disk) return;
    require(disk->cyls >= 0 && disk->cyls <= df::kMaxCylinders && disk->sides >= 1 && disk->sides <= 2);
    require(dataBytes(*disk) <= file.size());
    // An extended file's tracks always fit an extended file again.
    requireRoundTrip(*disk, df::writeEdsk, df::dskIsExtended(file));
    requireRoundTrip(*disk, df::writeDsk, false);
}

// A disk of up to 3 x 2 tracks of up to 11 sectors whose IDs, sizes and
// data lengths come from the bytes.
df::VirtualDisk diskFrom(Span data) {
    std::size_t at = 0;
    const auto next = [&] { return at < data.size() ? data[at++] : std::uint8_t{0}; };
    df::VirtualDisk disk = df::blankDisk(next() % 4, 1 + next() % 2);
    const unsigned lengths[] = {0, 128, 256, 300, 512, 1024, 0x1800};
    for (int c = 0; c < disk.cyls; ++c)
        for (int h = 0; h < disk.sides; ++h) {
            df::VirtualTrack& t = disk.tracks[c][h];
            const int count = next() % 12;
            for (int k = 0; k < count; ++k) {
                const df::IdHeader id{next(), next(), next(), static_cast<std::uint8_t>(next() % 8)};
                t.sectors.push_back({id, Bytes(lengths[next() % 7], next())});
            }
            t.rate = next() & 1 ? df::kRate500 : df::kRate250;
            t.gap3 = static_cast<std::uint8_t>(1 + next() % 255);
        }
    return disk;
}

void checkWriteRead(Span data) {
    const df::VirtualDisk disk = diskFrom(data);
    // A weak-looking length (whole copies of 128 << N) reads back as one copy.
    bool weak = false;
    for (const auto& cyl : disk.tracks)
        for (const auto& t : cyl)
            for (const auto& s : t.sectors)
                weak = weak || (s.data.size() > (128u << s.id.size) && s.data.size() % (128u << s.id.size) == 0);
    if (!weak) requireRoundTrip(disk, df::writeEdsk, false);
    requireRoundTrip(disk, df::writeDsk, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Span in(data, size);
    checkRead(in);
    checkWriteRead(in);
    return 0;
}
