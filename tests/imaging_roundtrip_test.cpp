// Image to floppy, then floppy to image: the file comes back byte for byte.
// Images come from an independent writer (tests/support/disks.h) and from
// mtools; MSA output is also unpacked by hmsa (Hatari).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/disks.h"
#include "support/fakes.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/imaging_buttons.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::randomBytes;
using test::readFile;
using test::Rig;
using test::TempDir;
using test::writeFile;

// Out picks the format of one case: a raw sector dump, an unpacked MSA, or an MSA with
// compression; roundTrip turns on the CompressMsa box only for MsaPacked, so the saved file can
// match the input byte for byte.
enum class Out { Raw, Msa, MsaPacked };

// Both MSA kinds share the ".MSA" extension, and the hmsa steps below rely on it when they name
// the ".st" file that hmsa leaves beside the image.
const char* extOf(Out o) { return o == Out::Raw ? ".ST" : ".MSA"; }

// Writes `inPath` to the virtual floppy and reads it back to `outPath` with
// the same geometry; returns the two final Info line 4 texts.
std::pair<std::string, std::string> roundTrip(Rig& r, const std::string& inPath, const std::string& outPath,
                                              const Geometry& g, bool compress, const std::string& skew) {
    // The image-side fields are filled before imageToFloppy runs, and Info4 is copied at once,
    // because floppyToImage then writes its own text into the same field.
    r.st.imagePath = inPath;
    r.win.texts[id::ImageSpt] = std::to_string(g.spt);
    r.win.texts[id::ImageCyl] = std::to_string(g.cyls);
    r.win.texts[id::ImageSides] = std::to_string(g.sides);
    r.win.texts[id::SkewValue] = skew;
    r.win.checks[id::FormatBox] = true;
    imageToFloppy(r.app);
    const std::string written = r.win.texts[id::Info4];

    r.win.texts[id::FloppySpt] = std::to_string(g.spt);
    r.win.texts[id::FloppyCyl] = std::to_string(g.cyls);
    r.win.texts[id::FloppySides] = std::to_string(g.sides);
    r.win.checks[id::CompressMsa] = compress;
    // floppyToImage asks the fake host for a save path, and this queued answer is what it gets, so
    // the output lands at outPath.
    r.host.fileAnswers.push_back(outPath);
    floppyToImage(r.app);
    return {written, r.win.texts[id::Info4]};
}

TEST(ImagingRoundTrip, EveryDensityBothSidesRawAndMsa) {
    TempDir dir;
    ASSERT_TRUE(test::haveTool("hmsa")) << "hmsa (Debian package hatari) is needed";
    const int spts[] = {9, 10, 11, 18};
    const int sidesOf[] = {1, 2};
    const Out outs[] = {Out::Raw, Out::Msa, Out::MsaPacked};
    for (int spt : spts) {
        for (int sides : sidesOf) {
            const Geometry g{spt, 80, sides};
            // Stamped sectors (they compress) with every third track random.
            Bytes raw = test::rawDisk(g, static_cast<std::uint32_t>(spt * 10 + sides));
            // For example, spt 18 gives 9216 bytes per track; 80 cylinders by 2 sides is 160
            // tracks, so tracks 0, 3, …, 159 (54 of them) become noise that cannot be packed.
            const std::size_t track = static_cast<std::size_t>(spt) * 512;
            for (std::size_t t = 0; t * track < raw.size(); t += 3) {
                // The noise is seeded by the track index, so a given track number gets the same
                // bytes in every geometry.
                const Bytes noise = randomBytes(track, static_cast<std::uint32_t>(t));
                std::copy(noise.begin(), noise.end(), raw.begin() + t * track);
            }
            for (Out out : outs) {
                const std::string name = std::to_string(spt) + "x" + std::to_string(sides) +
                                         (out == Out::Raw ? "raw" : out == Out::Msa ? "msa" : "packed");
                SCOPED_TRACE(name);
                // Raw cases feed the disk itself; MSA cases feed the independent writer's encoding
                // of the same sectors, packed or not to match the case.
                const Bytes in = out == Out::Raw ? raw : test::msaFile(g, raw, out == Out::MsaPacked);
                const std::string inPath = dir.file("in-" + name + extOf(out));
                const std::string outPath = dir.file("out-" + name + extOf(out));
                writeFile(inPath, in);
                Rig r;
                const auto [written, saved] = roundTrip(r, inPath, outPath, g, out == Out::MsaPacked, "4");
                // The expected count is the whole disk, e.g. spt 11 with 2 sides gives 11 × 80 × 2
                // = 1760 sectors.
                const std::string n = std::to_string(spt * 80 * sides);
                EXPECT_EQ(written, n + " sectors written to floppy");
                EXPECT_EQ(saved, n + " sectors saved to img. file");
                // A successful round trip is expected to leave Info1 holding a single space.
                EXPECT_EQ(r.win.texts[id::Info1], " ");
                // Comparing with the input file, and not only the sectors, also checks the MSA
                // header and the choice of which tracks to pack.
                EXPECT_EQ(readFile(outPath), in);
                if (out != Out::Raw) {
                    // hmsa turns out-<name>.MSA into out-<name>.st beside it (its
                    // exit code is 1 even then: the file is what counts).
                    test::run("cd '" + dir.path() + "' && hmsa 'out-" + name + ".MSA' >/dev/null 2>&1");
                    // hmsa unpacks the output on its own, so this second comparison against raw
                    // does not depend on the test's MSA writer.
                    EXPECT_EQ(readFile(dir.file("out-" + name + ".st")), raw);
                }
            }
        }
    }
}

// mtools makes a disk with files; it goes to the floppy and back, and mtools
// reads the files from the copy.
TEST(ImagingRoundTrip, DisksMadeByMtools) {
    TempDir dir;
    ASSERT_TRUE(test::haveTool("mformat") && test::haveTool("mcopy") && test::haveTool("hmsa"))
        << "mtools and hmsa (Debian packages mtools, hatari) are needed";
    // The 300000-byte random file spans many clusters, so a single misplaced sector would change
    // what mcopy reads back.
    const Bytes big = randomBytes(300000, 77);
    writeFile(dir.file("big.bin"), big);
    // The CRLF ending keeps the text bytes exact, so any change in them shows up in the final
    // comparison.
    const std::string text = "Disk Ferry was here.\r\n";
    writeFile(dir.file("readme.txt"), Bytes(text.begin(), text.end()));
    const struct {
        const char* name;
        const char* mformat;
        Geometry g;
        Out out;
    } cases[] = {
        {"pc720", "-f 720", {9, 80, 2}, Out::Raw},
        {"pc1440", "-f 1440", {18, 80, 2}, Out::Raw},
        {"atari", "-a -t 80 -h 2 -s 10", {10, 80, 2}, Out::Raw},
        {"atarimsa", "-a -t 80 -h 2 -s 10", {10, 80, 2}, Out::MsaPacked},
        {"pc720msa", "-f 720", {9, 80, 2}, Out::Msa},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.file(std::string(c.name) + "-in.st");
        // -C creates the image file, and each case's mformat options set the geometry that the
        // case's Geometry must match.
        ASSERT_EQ(test::run(std::string("mformat -C ") + c.mformat + " -v FERRY -i '" + in + "' :: >/dev/null 2>&1"), 0);
        ASSERT_EQ(test::run("mcopy -i '" + in + "' '" + dir.file("big.bin") + "' '" + dir.file("readme.txt") +
                            "' :: >/dev/null 2>&1"),
                  0);
        const Bytes image = readFile(in);
        // This guards the case table, e.g. pc1440 must be 18 × 80 × 2 × 512 = 1474560 bytes.
        ASSERT_EQ(image.size(), static_cast<std::size_t>(c.g.spt) * c.g.cyls * c.g.sides * 512);

        Rig r;
        const std::string out = dir.file(std::string(c.name) + "-out" + extOf(c.out));
        const auto [written, saved] = roundTrip(r, in, out, c.g, c.out == Out::MsaPacked, "2");
        const std::string n = std::to_string(c.g.spt * c.g.cyls * c.g.sides);
        EXPECT_EQ(written, n + " sectors written to floppy");
        EXPECT_EQ(saved, n + " sectors saved to img. file");
        std::string copy = out;
        if (c.out != Out::Raw) {
            // As in the first test, hmsa's exit code is not checked; the unpacked ".st" file is
            // what is compared.
            test::run("cd '" + dir.path() + "' && hmsa '" + c.name + "-out.MSA' >/dev/null 2>&1");
            copy = dir.file(std::string(c.name) + "-out.st");
        }
        EXPECT_EQ(readFile(copy), image);
        const std::string got = dir.file(std::string(c.name) + "-big.bin");
        // -n lets mcopy overwrite a host file without asking, so the command cannot stop at a
        // prompt.
        ASSERT_EQ(test::run("mcopy -n -i '" + copy + "' ::BIG.BIN '" + got + "' >/dev/null 2>&1"), 0);
        EXPECT_EQ(readFile(got), big);
        const std::string gotText = dir.file(std::string(c.name) + "-readme.txt");
        ASSERT_EQ(test::run("mcopy -n -i '" + copy + "' ::README.TXT '" + gotText + "' >/dev/null 2>&1"), 0);
        EXPECT_EQ(readFile(gotText), Bytes(text.begin(), text.end()));
    }
}

}  // namespace
}  // namespace df
