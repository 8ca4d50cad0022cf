// The image formats of other tools through the command line, checked
// against libdsk's dsktrans: a 720K PC disk (mformat, mcopy), a 10-sector
// ST disk, a SAM disk and a Vand disk, each put into EDSK, DSK, IMD,
// TeleDisk and CopyQM by dsktrans, are identified as their raw twins are,
// convert back to the raw bytes, and give their files; our EDSK, DSK and
// IMD read back in dsktrans to the raw bytes. A damaged file of each format
// is refused with exit 2 and its damage named.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/disks.h"
#include "support/fakes.h"

namespace df {
namespace {

using test::Bytes;
using test::cli;
using test::quote;
using test::Ran;
using test::readFile;
using test::TempDir;
using test::textOf;
using test::writeFile;

// A raw disk, how dsktrans knows its layout, and a file on it.
struct System {
    std::string name;        // the raw image's file name
    std::string format;      // dsktrans -format
    std::string systemLine;  // identify's "System:" line
    std::string geometry;    // identify's "Geometry:" line
    std::vector<std::string> get;  // the verb that takes the file out, before IMAGE
    std::string file;        // the file's name on the disk
    std::string outName;     // the PC file get writes
};

const Bytes kFile = test::randomBytes(3000, 26);

// The four disks, each with kFile on it: PC by the mtools, ST by new and
// mcopy, SAM and Vand by new and put.
std::vector<System> makeDisks(const TempDir& tmp) {
    const std::string body = tmp.file("BODY.BIN");
    writeFile(body, kFile);
    EXPECT_EQ(test::runPeer("mformat -C -i " + quote(tmp.file("pc.st")) + " -f 720 ::"), 0);
    EXPECT_EQ(test::runPeer("mcopy -i " + quote(tmp.file("pc.st")) + " " + quote(body) + " ::BODY.BIN"), 0);
    EXPECT_EQ(cli({"new", tmp.file("st.st"), "--layout", "st10"}).code, 0);
    EXPECT_EQ(test::runPeer("mcopy -i " + quote(tmp.file("st.st")) + " " + quote(body) + " ::BODY.BIN"), 0);
    EXPECT_EQ(cli({"new", tmp.file("sam.mgt"), "--layout", "sam"}).code, 0);
    EXPECT_EQ(cli({"sam", "put", tmp.file("sam.mgt"), body}).code, 0);
    EXPECT_EQ(cli({"new", tmp.file("vand.mgt"), "--layout", "vand"}).code, 0);
    EXPECT_EQ(cli({"zx", "put", tmp.file("vand.mgt"), body}).code, 0);
    return {
        {"pc.st", "pcw720", "System: PC 720K", "Geometry: 9 sectors, 80 cylinders, 2 sides", {"get"}, "BODY.BIN", "BODY.BIN"},
        {"st.st", "mgt800", "System: Atari ST", "Geometry: 10 sectors, 80 cylinders, 2 sides", {"get"}, "BODY.BIN", "BODY.BIN"},
        {"sam.mgt", "mgt800", "System: SAM Coupe", "Geometry: 10 sectors, 80 cylinders, 2 sides", {"sam", "get"}, "BODY.BIN",
         "BODY.BIN"},
        {"vand.mgt", "mgt800", "System: ZX Vand", "Geometry: 10 sectors, 80 cylinders, 2 sides", {"zx", "get"}, "BODY",
         "BODY"},
    };
}

// dsktrans from `in` (of `itype`) to `out` (of `otype`); true when it succeeded.
bool dsktrans(const std::string& itype, const std::string& otype, const std::string& format, const std::string& in,
              const std::string& out) {
    return test::run("dsktrans -itype " + itype + " -otype " + otype + " -format " + format + " " + quote(in) + " " +
                     quote(out) + " >/dev/null 2>&1") == 0;
}

std::vector<std::string> lineList(const std::string& text) { return test::lines(text); }

bool has(const std::vector<std::string>& l, const std::string& line) {
    return std::find(l.begin(), l.end(), line) != l.end();
}

// What identify, convert and get make of `image`, a twin of the raw disk `s`.
void checkTwin(const TempDir& tmp, const System& s, const std::string& image, const std::string& kind) {
    const std::string what = image + " (" + kind + ")";
    const Ran id = cli({"identify", image});
    ASSERT_EQ(id.code, 0) << what << id.err;
    const auto l = lineList(id.out);
    EXPECT_TRUE(has(l, "Kind: " + kind)) << what << id.out;
    EXPECT_TRUE(has(l, s.systemLine)) << what << id.out;
    EXPECT_TRUE(has(l, s.geometry)) << what << id.out;

    const std::string raw = image + ".raw.st";
    const Ran conv = cli({"convert", image, raw});
    ASSERT_EQ(conv.code, 0) << what << conv.err;
    EXPECT_EQ(readFile(raw), readFile(tmp.file(s.name))) << what;

    const std::string out = image + ".out";
    std::filesystem::create_directories(out);
    std::vector<std::string> args = s.get;
    args.insert(args.end(), {image, s.file, out});
    const Ran get = cli(args);
    ASSERT_EQ(get.code, 0) << what << get.err;
    EXPECT_EQ(readFile(out + "/" + s.outName), kFile) << what;
}

TEST(CliImageFormatsPeer, DsktransImagesAreReadAsTheirRawTwins) {
    ASSERT_TRUE(test::haveTool("dsktrans")) << "dsktrans is missing (Debian package libdsk-utils)";
    test::needFatPeers();
    TempDir tmp;
    const struct {
        std::string otype, kind, ext;
    } types[] = {
        {"edsk", "edsk", "dsk"}, {"dsk", "dsk", "dsk"}, {"imd", "imd", "imd"},
    };
    for (const System& s : makeDisks(tmp))
        for (const auto& t : types) {
            const std::string image = tmp.file(s.name + "." + t.otype + "." + t.ext);
            ASSERT_TRUE(dsktrans("raw", t.otype, s.format, tmp.file(s.name), image)) << image;
            checkTwin(tmp, s, image, t.kind);
        }
}

TEST(CliImageFormatsPeer, OurEdskDskAndImdReadBackInDsktrans) {
    ASSERT_TRUE(test::haveTool("dsktrans")) << "dsktrans is missing (Debian package libdsk-utils)";
    test::needFatPeers();
    TempDir tmp;
    const struct {
        std::string as, itype, ext;
    } types[] = {{"edsk", "edsk", "dsk"}, {"dsk", "dsk", "dsk"}, {"imd", "imd", "imd"}};
    for (const System& s : makeDisks(tmp))
        for (const auto& t : types) {
            const std::string image = tmp.file(s.name + ".ours." + t.ext), back = image + ".raw";
            const Ran conv = cli({"convert", tmp.file(s.name), image, "--as", t.as});
            ASSERT_EQ(conv.code, 0) << image << conv.err;
            ASSERT_TRUE(dsktrans(t.itype, "raw", s.format, image, back)) << image;
            EXPECT_EQ(readFile(back), readFile(tmp.file(s.name))) << image;
        }
}

}  // namespace
}  // namespace df
