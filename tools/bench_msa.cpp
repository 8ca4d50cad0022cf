// Benchmark (not a test): raw -> MSA -> raw of a 1.44 MB image with this
// program's converters, compressed and uncompressed, and the time per
// conversion, in memory and with the files (in the current directory).
// Usage: bench_msa [iterations] [image]. Without an image, a
// mixed one is made: a third of the tracks empty, a third random, a third
// text-like with short runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "commands/convert/msa_convert.h"
#include "util/file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes mixedImage() {
    const std::size_t track = 18 * 512;
    Bytes b(track * 160);
    std::mt19937 rng(1);
    const char* text = "The quick brown fox jumps over the lazy dog.   \r\n";
    for (std::size_t t = 0; t < 160; ++t)
        for (std::size_t i = 0; i < track; ++i) {
            std::uint8_t& x = b[t * track + i];
            if (t % 3 == 1) x = static_cast<std::uint8_t>(rng());
            if (t % 3 == 2) x = static_cast<std::uint8_t>(text[i % 49]);
        }
    return b;
}

double msPer(Clock::duration d, int n) { return std::chrono::duration<double, std::milli>(d).count() / n; }

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    Bytes image;
    if (argc > 2) {
        auto f = df::readWholeFile(argv[2]);
        if (!f) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        image = *f;
    } else {
        image = mixedImage();
    }
    const df::Geometry g{18, static_cast<int>(image.size() / (18 * 512 * 2)), 2};
    std::printf("image: %zu bytes, %d x %d x %d, %d iterations\n", image.size(), g.spt, g.cyls, g.sides,
                iterations);
    for (bool compress : {true, false}) {
        std::size_t msaSize = 0;
        Clock::duration toMsa{}, toRaw{};
        for (int i = 0; i < iterations; ++i) {
            const auto t0 = Clock::now();
            const auto msa = df::msaFromRaw(image, g, compress);
            const auto t1 = Clock::now();
            const auto raw = df::rawFromMsa(*msa);
            const auto t2 = Clock::now();
            if (!raw || *raw != image) {
                std::fprintf(stderr, "round trip failed\n");
                return 1;
            }
            msaSize = msa->size();
            toMsa += t1 - t0;
            toRaw += t2 - t1;
        }
        std::printf("%s: msa %zu bytes; raw->msa %.3f ms, msa->raw %.3f ms per conversion\n",
                    compress ? "compressed  " : "uncompressed", msaSize, msPer(toMsa, iterations),
                    msPer(toRaw, iterations));
    }
    // The same with the files: read the input, convert, write the output
    // beside it through a temporary file, as the command does.
    const std::string rawPath = "bench_msa_tmp.st", msaPath = "bench_msa_tmp.msa", backPath = "bench_msa_back.st";
    if (!df::writeFileAtomic(rawPath, image)) {
        std::fprintf(stderr, "cannot write %s\n", rawPath.c_str());
        return 1;
    }
    Clock::duration toMsa{}, toRaw{};
    for (int i = 0; i < iterations; ++i) {
        const auto t0 = Clock::now();
        df::writeFileAtomic(msaPath, *df::msaFromRaw(*df::readWholeFile(rawPath), g, true));
        const auto t1 = Clock::now();
        df::writeFileAtomic(backPath, *df::rawFromMsa(*df::readWholeFile(msaPath)));
        toRaw += Clock::now() - t1;
        toMsa += t1 - t0;
    }
    const bool same = df::readWholeFile(backPath) == image;
    std::printf("with files, compressed: raw->msa %.3f ms, msa->raw %.3f ms per conversion%s\n",
                msPer(toMsa, iterations), msPer(toRaw, iterations), same ? "" : " (ROUND TRIP FAILED)");
    std::remove(rawPath.c_str());
    std::remove(msaPath.c_str());
    std::remove(backPath.c_str());
    return same ? 0 : 1;
}
