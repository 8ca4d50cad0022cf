// MSA files checked against an independent converter: hmsa (Hatari). Disks
// with real content are made with mtools. Missing tools fail the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/disks.h"
#include "support/fakes.h"
#include "ui/main_window/convert_button.h"
#include "ui/main_window/fields.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

using test::quote;

int sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// hmsa converts NAME.st <-> NAME.msa beside its input; its exit status is
// not meaningful, so the output file tells.
Bytes hmsa(const std::string& path, const std::string& expectedOutput) {
    sh("cd " + quote(fs::path(path).parent_path().string()) + " && hmsa " +
       quote(fs::path(path).filename().string()));
    EXPECT_TRUE(fs::exists(expectedOutput)) << "hmsa made no " << expectedOutput;
    return readFile(expectedOutput);
}

// Runs the ST < > MSA command on `path` as the open image.
void convert(const std::string& path, ImageKind kind, const Geometry& g, bool compress) {
    AppState st;
    test::FakeWindow win;
    test::FakeHost host;
    VirtualDrive drive;
    test::FakePump pump;
    App app{st, win, host, drive, pump};
    st.imagePath = path;
    st.imageKind = kind;
    writeGeometry(win, kImageFields, g);
    win.checks[id::CompressMsa] = compress;
    convertStMsa(app);
}

struct Fixture {
    std::string name;
    Geometry g;
    Bytes image;
};

// A FAT12 disk made by mformat, holding text and random files.
Bytes fatDisk(const TempDir& dir, int kb, std::uint32_t seed) {
    const std::string img = dir.file("fat" + std::to_string(kb) + ".img");
    EXPECT_EQ(sh("mformat -i " + quote(img) + " -f " + std::to_string(kb) + " -N 12345678 -C ::"), 0);
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "Line " + std::to_string(i) + " of a text file\r\n";
    writeFile(dir.file("TEXT.TXT"), Bytes(text.begin(), text.end()));
    writeFile(dir.file("RANDOM.BIN"), test::randomBytes(150000, seed));
    Bytes runs(60000);
    for (std::size_t i = 0; i < runs.size(); ++i) runs[i] = static_cast<std::uint8_t>((i / 1000) % 3 ? 0xE5 : i / 1000);
    writeFile(dir.file("RUNS.DAT"), runs);
    EXPECT_EQ(sh("mcopy -i " + quote(img) + " " + quote(dir.file("TEXT.TXT")) + " " + quote(dir.file("RANDOM.BIN")) +
                 " " + quote(dir.file("RUNS.DAT")) + " ::"),
              0);
    return readFile(img);
}

std::vector<Fixture> fixtures(const TempDir& dir) {
    std::vector<Fixture> f;
    f.push_back({"fat 1440K", {18, 80, 2}, fatDisk(dir, 1440, 1)});
    const Bytes fat720 = fatDisk(dir, 720, 2);
    EXPECT_EQ(fat720.size(), 720u * 1024u) << "mformat made no 720K image";
    if (fat720.size() != 720u * 1024u) return {};
    f.push_back({"fat 720K", {9, 80, 2}, fat720});
    // The 720K boot sector (so that hmsa finds the geometry) over other content.
    Bytes random = test::randomBytes(fat720.size(), 3);
    std::copy_n(fat720.begin(), 512, random.begin());
    f.push_back({"random", {9, 80, 2}, random});
    Bytes runs(fat720.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::size_t block = i / 777;  // runs across sector and track ends
        runs[i] = block % 4 == 0 ? 0xE5 : block % 4 == 1 ? static_cast<std::uint8_t>(block) : block % 4 == 2 ? 0 : static_cast<std::uint8_t>(i % 5 ? 0xE5 : i);
    }
    std::copy_n(fat720.begin(), 512, runs.begin());
    f.push_back({"long runs and E5", {9, 80, 2}, runs});
    return f;
}

// The peers every test here runs; a missing one fails the test at once
// (the fixtures cannot be made without them).
void needTools() {
    ASSERT_TRUE(test::haveTool("hmsa")) << "hmsa is missing (Debian package hatari)";
    for (const char* t : {"mformat", "mcopy"})
        ASSERT_TRUE(test::haveTool(t)) << t << " is missing (Debian package mtools)";
}

TEST(MsaPeer, ToolsPresent) {
    EXPECT_EQ(sh("command -v hmsa"), 0) << "hmsa (Debian package hatari) is missing";
    EXPECT_EQ(sh("command -v mformat && command -v mcopy"), 0) << "mtools is missing";
}

TEST(MsaPeer, OurMsaReadByHmsa) {
    ASSERT_NO_FATAL_FAILURE(needTools());
    TempDir dir;
    for (const auto& fx : fixtures(dir)) {
        for (bool compress : {true, false}) {
            SCOPED_TRACE(fx.name + (compress ? " compressed" : " uncompressed"));
            TempDir work;
            writeFile(work.file("DISK.ST"), fx.image);
            convert(work.file("DISK.ST"), KindRaw, fx.g, compress);
            ASSERT_TRUE(fs::exists(work.file("DISK.msa")));
            // hmsa writes DISK.st beside the MSA; keep the source apart.
            TempDir peer;
            fs::copy_file(work.file("DISK.msa"), peer.file("DISK.msa"));
            EXPECT_EQ(hmsa(peer.file("DISK.msa"), peer.file("DISK.st")), fx.image);
        }
    }
}

TEST(MsaPeer, HmsaMsaReadByUs) {
    ASSERT_NO_FATAL_FAILURE(needTools());
    TempDir dir;
    for (const auto& fx : fixtures(dir)) {
        SCOPED_TRACE(fx.name);
        TempDir peer;
        writeFile(peer.file("DISK.st"), fx.image);
        const Bytes theirs = hmsa(peer.file("DISK.st"), peer.file("DISK.msa"));
        ASSERT_GE(theirs.size(), 10u);
        EXPECT_EQ(theirs[3], fx.g.spt);
        fs::remove(peer.file("DISK.st"));
        convert(peer.file("DISK.msa"), KindMsa, fx.g, true);
        EXPECT_EQ(readFile(peer.file("DISK.st")), fx.image);
        // hmsa codes a run of exactly four as a run item, this program as four
        // literals: same length, so every record's length word agrees.
        const Bytes ours = msaFromRaw(fx.image, fx.g, true).value_or(Bytes{});
        EXPECT_EQ(test::msaLengthWords(ours), test::msaLengthWords(theirs));
        EXPECT_EQ(ours.size(), theirs.size());
    }
}

// Random bytes broken by runs of 5 to 600 equal bytes and lone 0xE5s,
// with no stretch of exactly four equal bytes (which hmsa codes as a run
// item and this program as literals): hmsa's compressed file is ours byte
// for byte.
TEST(MsaPeer, RandomDataWithRunsPackedAsHmsaPacksIt) {
    ASSERT_NO_FATAL_FAILURE(needTools());
    TempDir dir;
    const Bytes fat720 = fatDisk(dir, 720, 4);
    ASSERT_EQ(fat720.size(), 720u * 1024u);
    Bytes image = test::randomBytes(fat720.size(), 5);
    const Bytes lengths = test::randomBytes(4096, 6);
    std::size_t at = 512, k = 0;
    while (at < image.size()) {
        const std::size_t literal = lengths[k++ % lengths.size()] * 3u, run = 5 + lengths[k++ % lengths.size()] * 2u;
        at += literal;
        if (at < image.size()) image[at++] = 0xE5;
        for (std::size_t i = 0; i < run && at < image.size(); ++i) image[at++] = lengths[k % lengths.size()];
        ++k;
    }
    // The boot sector's figures for hmsa; its label's four blanks broken too.
    std::copy_n(fat720.begin(), 512, image.begin());
    for (std::size_t i = 1; i + 3 < image.size(); ++i)
        if (image[i] == image[i + 1] && image[i] == image[i + 2] && image[i] == image[i + 3] &&
            (i + 4 == image.size() || image[i + 4] != image[i]) && (image[i - 1] != image[i]))
            image[i + 3] ^= 0x5A;
    writeFile(dir.file("DISK.st"), image);
    const Bytes theirs = hmsa(dir.file("DISK.st"), dir.file("DISK.msa"));
    ASSERT_GT(theirs.size(), 10u);
    EXPECT_EQ(msaFromRaw(image, {9, 80, 2}, true).value_or(Bytes{}), theirs);
}

}  // namespace
}  // namespace df
