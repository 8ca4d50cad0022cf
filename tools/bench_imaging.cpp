// Benchmark of the imaging commands on the virtual drive, with no window:
// driver calls, seeks and time for Floppy to image and Image to floppy on
// 720K and 1.44M disks, next to the fewest calls the per-sector method can
// make (one read or write per sector, one seek per track, one data-rate
// call; formatting adds one call per track).
//
//   bench_imaging [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "commands/imaging/floppy_to_image.h"
#include "commands/imaging/image_to_floppy.h"
#include "disk/floppy/floppy.h"
#include "util/file.h"
#include "virtualdrive/virtual_drive.h"

namespace {

using namespace df;

void printRow(const char* what, const VirtualCounters& c, int minimum, double ms) {
    std::printf("%-30s %8d %8d %8d %8d %8d %8d %6d %8d %9.2f\n", what, c.commands, c.reads, c.writes, c.formats,
                c.seekCommands, c.seeks, c.rateChanges, minimum, ms);
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "df-bench-imaging";
    std::filesystem::create_directories(dir);

    std::printf("%-30s %8s %8s %8s %8s %8s %8s %6s %8s %9s\n", "run", "calls", "reads", "writes", "formats",
                "seekcmds", "moves", "rate", "minimum", "ms/run");
    const struct {
        const char* name;
        int spt, cyls, sides;
    } disks[] = {{"720K", 9, 80, 2}, {"1.44M", 18, 80, 2}};
    bool allGood = true;
    for (const auto& d : disks) {
        const int sectors = d.spt * d.cyls * d.sides, tracks = d.cyls * d.sides;
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(sectors) * 512);
        std::mt19937 rng(7);
        for (auto& b : raw) b = static_cast<std::uint8_t>(rng());
        const std::string imagePath = (dir / (std::string(d.name) + "-in.st")).string();
        {
            File f(imagePath, File::Write);
            f.write(raw);
        }

        for (const bool toImage : {true, false}) {
            VirtualCounters counters;
            double totalMs = 0;
            std::string last;
            for (int i = 0; i < repeats; ++i) {
                VirtualDrive drive;
                Floppy floppy(drive);
                const Geometry g{d.spt, d.cyls, d.sides};
                const std::string outPath = (dir / (std::string(d.name) + "-out.st")).string();
                if (toImage) drive.loadStandard(d.cyls, d.sides, d.spt, raw);
                const auto start = std::chrono::steady_clock::now();
                if (toImage) {
                    FloppyToImageOptions o;
                    o.geometry = g;
                    o.imagePath = outPath;
                    const FloppyToImageResult r = readFloppyToImage(floppy, o, {});
                    last = std::to_string(r.saved) + " sectors saved";
                } else {
                    const ImageToFloppyResult r =
                        writeImageToFloppy(floppy, {g, imagePath, KindRaw, true, 2}, {});
                    last = std::to_string(r.written) + " sectors written";
                }
                totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                counters = drive.counters();
                if (toImage) {
                    const auto out = readWholeFile(outPath);
                    if (!out || *out != raw) allGood = false;
                } else if (drive.standardImage(d.cyls, d.sides, d.spt) != raw) {
                    allGood = false;
                }
            }
            // Fewest calls: a rate call, a seek per track, a read or write per
            // sector, and a format per track when writing.
            const int minimum = 1 + tracks + sectors + (toImage ? 0 : tracks);
            const std::string what = std::string(toImage ? "floppy to image " : "image to floppy ") + d.name;
            printRow(what.c_str(), counters, minimum, totalMs / repeats);
            std::printf("%-30s %s\n", "", last.c_str());
        }
    }
    std::filesystem::remove_all(dir);
    std::printf("%s\n", allGood ? "all copies exact" : "A COPY DIFFERS");
    return allGood ? 0 : 1;
}
