// Imaging on the virtual drive's clock: the simulated seconds and revolutions
// of Floppy to image, Image to floppy (with and without format) and Floppy
// to STT, one call per track and one per sector, at 0.1, 1 and 5 ms host
// latency, beside the physical minimum (one revolution per track and the
// steps between cylinders). Then the skew sweep: for each skew, Image to
// floppy with format followed by a whole-track Floppy to image of the disk
// it made. Every copy is checked byte for byte.
//
//   bench_imaging > report.md     (Markdown tables; exit 1 when a copy differs)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "commands/imaging/floppy_to_image.h"
#include "commands/imaging/image_to_floppy.h"
#include "commands/stt/stt_commands.h"
#include "disk/floppy/floppy.h"
#include "util/file.h"
#include "virtualdrive/virtual_drive.h"
#include "virtualdrive/virtual_timing.h"

namespace {

using namespace df;
using Bytes = std::vector<std::uint8_t>;

struct DiskKind {
    const char* name;
    int spt, cyls, sides;
};

const DiskKind kDisks[] = {
    {"720K", 9, 80, 2}, {"1.44M", 18, 80, 2}, {"ST 10", 10, 80, 2}, {"ST 11", 11, 80, 2}};
// The skew of the older rule: 2, and 4 above 11 sectors.
int twoOrFour(int spt) { return spt > 11 ? 4 : 2; }
const std::int64_t kLatenciesUs[] = {100, 1000, 5000};

struct Run {
    std::int64_t us = 0;
    std::int64_t revolutions = 0;
    bool exact = true;
};

struct Bench {
    std::filesystem::path dir;
    bool allExact = true;

    std::string file(const char* what) const { return (dir / what).string(); }
};

Bytes randomImage(const DiskKind& d) {
    Bytes raw(static_cast<std::size_t>(d.spt) * d.cyls * d.sides * 512);
    std::mt19937 rng(7);
    for (auto& b : raw) b = static_cast<std::uint8_t>(rng());
    return raw;
}

VirtualTiming timingAt(std::int64_t latencyUs) {
    VirtualTiming t;
    t.latencyUs = latencyUs;
    return t;
}

Run counted(const VirtualDrive& drive, bool exact) {
    return {drive.counters().timeUs, drive.counters().revolutions, exact};
}

// Image to floppy from `image` onto what the drive holds.
Run writeDisk(VirtualDrive& drive, const DiskKind& d, const std::string& image, const Bytes& raw, bool format,
              int skew, bool perSector) {
    Floppy floppy(drive);
    ImageToFloppyOptions o{{d.spt, d.cyls, d.sides}, image, KindRaw, format, skew};
    o.perSector = perSector;
    drive.resetCounters();
    const ImageToFloppyResult r = writeImageToFloppy(floppy, o, {});
    const bool exact = r.end == ImagingEnd::Done && drive.standardImage(d.cyls, d.sides, d.spt) == raw;
    return counted(drive, exact);
}

// Floppy to image of the drive's disk, which must give `raw` back.
Run readDisk(VirtualDrive& drive, const DiskKind& d, const std::string& out, const Bytes& raw, bool perSector) {
    Floppy floppy(drive);
    FloppyToImageOptions o;
    o.geometry = {d.spt, d.cyls, d.sides};
    o.imagePath = out;
    o.perSector = perSector;
    drive.resetCounters();
    const FloppyToImageResult r = readFloppyToImage(floppy, o, {});
    return counted(drive, r.end == ImagingEnd::Done && readWholeFile(out) == raw);
}

Run readStt(VirtualDrive& drive, const DiskKind& d, const std::string& out, bool perSector) {
    Floppy floppy(drive);
    floppy.rate = rateForSpt(d.spt);
    drive.resetCounters();
    const FloppyToSttResult r = readFloppyToStt(floppy, d.cyls, d.sides, out, {}, perSector);
    return counted(drive, r.end == SttRunEnd::Done && r.tracksSaved == d.cyls * d.sides);
}

// A drive at that latency: blank, or holding `raw` in standard layout (no skew).
VirtualDrive& prepared(VirtualDrive& drive, std::int64_t latencyUs, const DiskKind& d, const Bytes* raw) {
    drive.setTiming(timingAt(latencyUs));
    if (raw) drive.loadStandard(d.cyls, d.sides, d.spt, *raw);
    return drive;
}

std::int64_t minimumUs(const DiskKind& d, const VirtualTiming& t) {
    return d.cyls * d.sides * revolutionUs(t) + (d.cyls - 1) * (t.stepUs + t.settleUs);
}

void printRow(Bench& b, const DiskKind& d, const char* command, const char* method, std::int64_t latencyUs,
              const Run& r) {
    const VirtualTiming t = timingAt(latencyUs);
    const double minimum = static_cast<double>(minimumUs(d, t));
    std::printf("| %s | %s | %s | %.1f | %.2f | %lld | %.2f | %.2f | %.3f |%s\n", d.name, command, method,
                latencyUs / 1000.0, r.us / 1e6, static_cast<long long>(r.revolutions),
                static_cast<double>(r.revolutions) / (d.cyls * d.sides), minimum / 1e6, r.us / minimum,
                r.exact ? "" : " COPY DIFFERS");
    b.allExact = b.allExact && r.exact;
}

void commandTable(Bench& b) {
    std::printf("| disk | command | method | latency ms | simulated s | revolutions | rev/track | minimum s | "
                "x minimum |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const DiskKind& d : kDisks) {
        const Bytes raw = randomImage(d);
        const std::string image = b.file("in.st");
        File(image, File::Write).write(raw);
        for (const std::int64_t lat : kLatenciesUs) {
            for (const bool perSector : {false, true}) {
                const char* method = perSector ? "per sector" : "whole track";
                VirtualDrive ours, plain, unformatted;
                // The disk as Image to floppy formats it with the default skew.
                printRow(b, d, "image to floppy, format", method, lat,
                         writeDisk(prepared(ours, lat, d, nullptr), d, image, raw, true, defaultSkew(d.spt), perSector));
                printRow(b, d, "image to floppy, no format", method, lat,
                         writeDisk(prepared(unformatted, lat, d, &raw), d, image, raw, false, 0, perSector));
                printRow(b, d, "floppy to image, our format", method, lat,
                         readDisk(ours, d, b.file("out.st"), raw, perSector));
                printRow(b, d, "floppy to image, no skew", method, lat,
                         readDisk(prepared(plain, lat, d, &raw), d, b.file("out.st"), raw, perSector));
                printRow(b, d, "floppy to STT, our format", method, lat,
                         readStt(ours, d, b.file("out.stt"), perSector));
            }
        }
    }
}

struct SkewRun {
    int skew = 0;
    Run write, read;
    std::int64_t sum() const { return write.us + read.us; }
};

std::string skewCell(const SkewRun& r) {
    char text[64];
    std::snprintf(text, sizeof text, "%d: %.2f + %.2f = %.2f", r.skew, r.write.us / 1e6, r.read.us / 1e6, r.sum() / 1e6);
    return text;
}

// For each disk and latency: the seconds of Image to floppy with format and
// of a whole-track read of what it made, for every skew; shown for skew 0,
// for the older rule's 2 or 4 and for the fastest sum.
void skewSweep(Bench& b) {
    std::printf("\n| disk | latency ms | skew 0: write + read s | skew 2 (4 above 11 sectors) | fastest |\n|---|---|---|---|---|\n");
    for (const DiskKind& d : kDisks) {
        const Bytes raw = randomImage(d);
        const std::string image = b.file("in.st");
        File(image, File::Write).write(raw);
        for (const std::int64_t lat : kLatenciesUs) {
            std::vector<SkewRun> runs;
            for (int skew = 0; skew < d.spt; ++skew) {
                VirtualDrive drive;
                SkewRun r{skew, writeDisk(prepared(drive, lat, d, nullptr), d, image, raw, true, skew, false), {}};
                r.read = readDisk(drive, d, b.file("out.st"), raw, false);
                b.allExact = b.allExact && r.write.exact && r.read.exact;
                runs.push_back(r);
            }
            const SkewRun* best = &runs[0];
            for (const SkewRun& r : runs)
                if (r.sum() < best->sum()) best = &r;
            std::printf("| %s | %.1f | %s | %s | %s |\n", d.name, lat / 1000.0, skewCell(runs[0]).c_str(),
                        skewCell(runs[static_cast<std::size_t>(twoOrFour(d.spt))]).c_str(), skewCell(*best).c_str());
        }
    }
}

}  // namespace

int main() {
    Bench b;
    b.dir = std::filesystem::temp_directory_path() / "df-bench-imaging";
    std::filesystem::create_directories(b.dir);
    std::printf("Minimum: one revolution per track plus the steps between cylinders; "
                "a read whose steps hide in the slack after a track's last sector can come in "
                "below it.\n\n");
    commandTable(b);
    skewSweep(b);
    std::filesystem::remove_all(b.dir);
    std::printf("\n%s\n", b.allExact ? "all copies exact" : "A COPY DIFFERS");
    return b.allExact ? 0 : 1;
}
