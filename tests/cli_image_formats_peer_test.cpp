// The image formats of other tools through the command line, checked
// against libdsk's dsktrans: a 720K PC disk (mformat, mcopy), a 10-sector
// ST disk, a SAM disk and a Vand disk, each put into EDSK, DSK, IMD,
// TeleDisk and CopyQM by dsktrans, are identified as their raw twins are,
// convert back to the raw bytes, and give their files; our EDSK, DSK and
// IMD read back in dsktrans to the raw bytes. Sector marks are kept or told.
// A damaged file of each format is refused with exit 2 and its damage named.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "disk/virtual_disk.h"
#include "images/edsk.h"
#include "images/imd.h"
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
    std::string outName;     // the PC file get writes: kFile, or for Vand its tape file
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
         "BODY.tap"},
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

// The file of system `s` taken out of `image` by its get verb.
Bytes getFile(const System& s, const std::string& image) {
    const std::string out = image + ".out";
    std::filesystem::create_directories(out);
    std::vector<std::string> args = s.get;
    args.insert(args.end(), {image, s.file, "-d", out, "--force"});
    const Ran get = cli(args);
    EXPECT_EQ(get.code, 0) << image << get.err;
    return readFile(out + "/" + s.outName);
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

    const Bytes got = getFile(s, image), fromRaw = getFile(s, tmp.file(s.name));
    EXPECT_EQ(got, fromRaw) << what;
    if (s.outName != "BODY.tap") {
        EXPECT_EQ(got, kFile) << what;
    } else {
        // A tape file of a header block and a data block: the data block ends with kFile and its checksum.
        ASSERT_GT(got.size(), kFile.size() + 1) << what;
        EXPECT_TRUE(std::equal(kFile.begin(), kFile.end(), got.end() - 1 - static_cast<long>(kFile.size()))) << what;
    }
}

TEST(CliImageFormatsPeer, DsktransImagesAreReadAsTheirRawTwins) {
    ASSERT_TRUE(test::haveTool("dsktrans")) << "dsktrans is missing (Debian package libdsk-utils)";
    test::needFatPeers();
    TempDir tmp;
    const struct {
        std::string otype, kind, ext;
    } types[] = {
        {"edsk", "edsk", "dsk"},  {"dsk", "dsk", "dsk"},          {"imd", "imd", "imd"},
        {"tele", "teledisk", "td0"}, {"copyqm", "copyqm", "cqm"},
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
            const std::string image = tmp.file(s.name + ".ours-" + t.as + "." + t.ext), back = image + ".raw";
            const Ran conv = cli({"convert", tmp.file(s.name), image, "--as", t.as});
            ASSERT_EQ(conv.code, 0) << image << conv.err;
            ASSERT_TRUE(dsktrans(t.itype, "raw", s.format, image, back)) << image;
            EXPECT_EQ(readFile(back), readFile(tmp.file(s.name))) << image;
        }
}

void put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = std::uint8_t(v >> (8 * k));
}
Bytes slice(const Bytes& b, std::size_t at, std::size_t n) { return {b.begin() + long(at), b.begin() + long(at + n)}; }

// A DIM file (FastCopy) of a raw image of 80 cylinders, 2 sides and `spt`
// sectors: its 32-byte header, then the raw image as it is.
Bytes dimOf(const Bytes& raw, int spt) {
    Bytes f(32, 0);
    f[0] = f[1] = 0x42;  // "BB"
    f[3] = 0;            // every sector, not the used ones only
    f[6] = 1;            // sides - 1
    f[8] = std::uint8_t(spt);
    f[10] = 0;   // first track
    f[12] = 79;  // last track
    f[13] = 0;   // double density
    f.insert(f.end(), raw.begin(), raw.end());
    return f;
}

// A SAD file of a raw SAM or Vand image (80 tracks of 10 sectors, 2 sides,
// side 0 before side 1 track by track): the 22-byte header, then every track
// of side 0, then every track of side 1.
Bytes sadOf(const Bytes& raw) {
    const std::string sig = "Aley's disk backup";
    Bytes f(sig.begin(), sig.end());
    f.insert(f.end(), {2, 80, 10, 512 / 64});  // sides, tracks, sectors, sector size / 64
    for (int side = 0; side < 2; ++side)
        for (int t = 0; t < 80; ++t) {
            const Bytes track = slice(raw, (std::size_t(t) * 2 + side) * 5120, 5120);
            f.insert(f.end(), track.begin(), track.end());
        }
    return f;
}

TEST(CliImageFormatsPeer, DimAndSadBuiltFromTheirLayoutsAreReadAsTheirRawTwins) {
    test::needFatPeers();
    TempDir tmp;
    for (const System& s : makeDisks(tmp)) {
        const Bytes raw = readFile(tmp.file(s.name));
        const bool mgt = s.name != "pc.st" && s.name != "st.st";
        const std::string image = tmp.file(s.name + (mgt ? ".sad" : ".dim"));
        writeFile(image, mgt ? sadOf(raw) : dimOf(raw, s.name == "pc.st" ? 9 : 10));
        checkTwin(tmp, s, image, mgt ? "sad" : "dim");
        // Ours equals the layout's bytes.
        const std::string ours = image + (mgt ? ".ours.sad" : ".ours.dim");
        ASSERT_EQ(cli({"convert", tmp.file(s.name), ours}).code, 0) << ours;
        EXPECT_EQ(readFile(ours), readFile(image)) << ours;
    }
}

// An STX file of a raw ST image of 80 cylinders, 2 sides, 10 sectors: every
// track stored plain but cylinder 1 side 0, which has sector descriptors in
// the order R 1, 6, 2, 7, ... with R 1's bits marked fuzzy.
Bytes stxOf(const Bytes& raw) {
    Bytes f = {'R', 'S', 'Y', 0, 3, 0, 1, 0, 0, 0, 160, 2, 0, 0, 0, 0};  // version 3, tool 1, 160 tracks, revision 2
    for (int c = 0; c < 80; ++c)
        for (int side = 0; side < 2; ++side) {
            const Bytes track = slice(raw, (std::size_t(c) * 2 + side) * 5120, 5120);
            const bool fuzzy = c == 1 && side == 0;
            const std::size_t head = 16, descriptors = fuzzy ? 160 : 0, mask = fuzzy ? 512 : 0;
            Bytes r(head + descriptors + mask, 0);
            put32(r, 0, std::uint32_t(head + descriptors + mask + 5120));  // record size
            put32(r, 4, std::uint32_t(mask));                             // fuzzy-mask size
            put16(r, 8, 10);                                              // sectors
            put16(r, 10, fuzzy ? 1 : 0);                                  // flags: descriptors
            put16(r, 12, 6250);                                           // track length
            r[14] = std::uint8_t(side << 7 | c);                          // track number
            const int order[10] = {1, 6, 2, 7, 3, 8, 4, 9, 5, 10};
            for (int k = 0; fuzzy && k < 10; ++k) {
                const std::size_t d = head + std::size_t(k) * 16;
                put32(r, d, std::uint32_t((order[k] - 1) * 512));  // data offset in the track data, sectors in R order
                r[d + 8] = std::uint8_t(c);
                r[d + 9] = std::uint8_t(side);
                r[d + 10] = std::uint8_t(order[k]);
                r[d + 11] = 2;                           // N: 512 bytes
                r[d + 14] = order[k] == 1 ? 0x80 : 0;    // fuzzy bits
            }
            for (std::size_t k = 0; k < mask; ++k) r[head + descriptors + k] = 0xFF;
            r.insert(r.end(), track.begin(), track.end());
            f.insert(f.end(), r.begin(), r.end());
        }
    return f;
}

TEST(CliImageFormatsPeer, StxNamesItsProtectedTrackAndReadsItsSectors) {
    test::needFatPeers();
    TempDir tmp;
    const System st = makeDisks(tmp)[1];
    const std::string image = tmp.file("st.stx");
    writeFile(image, stxOf(readFile(tmp.file(st.name))));
    checkTwin(tmp, st, image, "stx");
    const Ran id = cli({"identify", image});
    EXPECT_EQ(id.err, "diskferry-cli: " + image + ": track 1 side 0 is copy-protected: its sectors are read, its protection is not kept\n");
    const Ran put = cli({"put", image, tmp.file("BODY.BIN")});
    EXPECT_EQ(put.code, 2);
    EXPECT_EQ(put.err, "diskferry-cli: " + image + ": track 1 side 0 is copy-protected: its sectors are read, its protection is not kept\n"
                       "diskferry-cli: " + image + ": an STX image is only read (convert it to another format first)\n");
}

// An EDSK of the mformat disk with two marked sectors: cylinder 0 side 1
// R 7 (LBA 15, BODY.BIN's second sector) recorded with a CRC error, and
// cylinder 5 side 0 R 3 with a deleted-data mark. IMD keeps both marks, a
// raw image and the floppy get the bytes with a warning, and the file on
// the faulty sector is not taken out.
TEST(CliImageFormatsPeer, SectorMarksAreKeptWhereTheFormatHoldsThemAndToldWhereNot) {
    test::needFatPeers();
    TempDir tmp;
    makeDisks(tmp);
    const Bytes raw = readFile(tmp.file("pc.st"));
    VirtualDisk disk = standardDisk(80, 2, 9, raw);
    disk.tracks[0][1].sectors[6].dataError = true;
    disk.tracks[5][0].sectors[2].deleted = true;
    const std::string marked = tmp.file("marked.dsk"), imd = tmp.file("marked.imd"), st = tmp.file("marked.st");
    writeFile(marked, *writeEdsk(disk));

    const Ran toImd = cli({"convert", marked, imd});
    EXPECT_EQ(toImd.code, 0);
    EXPECT_EQ(toImd.err, "convert: 1440 sectors written to " + imd + "\n");
    std::string error;
    const auto back = readImd(readFile(imd), error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(back->tracks[0][1].sectors[6].dataError);
    EXPECT_TRUE(back->tracks[5][0].sectors[2].deleted);
    EXPECT_EQ(markedSectors(*back), 2);

    const Ran toSt = cli({"convert", marked, st});
    EXPECT_EQ(toSt.code, 0);
    EXPECT_EQ(toSt.err, "diskferry-cli: " + marked + ": 2 sectors carry a deleted-data or CRC-error mark; " + st +
                            " gets the bytes, not the marks\n"
                            "convert: 1440 sectors written to " + st + "\n");
    EXPECT_EQ(readFile(st), raw);

    const Ran write = cli({"write", marked, "--virtual-drive=" + tmp.file("floppy.st")});
    EXPECT_EQ(write.code, 0) << write.err;
    const std::string told = "diskferry-cli: " + marked +
                             ": 2 sectors carry a deleted-data or CRC-error mark; the floppy gets the bytes, not the marks\n";
    EXPECT_EQ(write.err.substr(0, told.size()), told);
    EXPECT_EQ(readFile(tmp.file("floppy.st")), raw);

    std::filesystem::create_directory(tmp.file("out"));
    const Ran get = cli({"get", marked, "BODY.BIN", "-d", tmp.file("out")});
    EXPECT_EQ(get.code, 2);
    EXPECT_EQ(get.err, "diskferry-cli: " + marked + ": BODY.BIN: not extracted: its clusters cannot be read\n"
                       "get: 0 done, 1 failed\n");
}

TEST(CliImageFormatsPeer, ADamagedFileOfEachFormatIsNamedAndRefused) {
    TempDir tmp;
    Bytes edsk = Bytes({'E', 'X', 'T', 'E', 'N', 'D', 'E', 'D', ' ', 'C', 'P', 'C', ' ', 'D', 'S', 'K', ' '});
    Bytes dsk = Bytes({'M', 'V', ' ', '-', ' ', 'C', 'P', 'C'});
    Bytes imd = Bytes({'I', 'M', 'D', ' ', '1', '.', '1', '8'});  // no 0x1A ends its header
    Bytes td0 = {'T', 'D', 0, 0, 21, 0, 0, 0, 0, 2, 0, 0};          // a CRC of 0 that does not match
    Bytes cqm(133, 0);
    cqm[0] = 'C', cqm[1] = 'Q', cqm[2] = 0x14;  // its bytes sum to 0x14 + 'C' + 'Q', not 0
    Bytes stx = {'R', 'S', 'Y', 0, 2, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    const struct {
        std::string name;
        Bytes file;
        std::string damage;
    } cases[] = {
        {"a.dsk", edsk, "a damaged EDSK image: the file ends inside its 256-byte header"},
        {"b.dsk", dsk, "a damaged DSK image: the file ends inside its 256-byte header"},
        {"c.imd", imd, "a damaged IMD image: the header has no end mark (0x1A)"},
        {"d.dim", Bytes{0x42, 0x42, 0, 0, 0, 0, 1, 0, 10, 0, 0, 0, 79, 0}, "a damaged DIM image: the file ends inside its 32-byte header"},
        {"e.sad", Bytes{'A', 'l', 'e', 'y', '\'', 's', ' ', 'd', 'i', 's', 'k', ' ', 'b', 'a', 'c', 'k', 'u', 'p', 2, 80},
         "a damaged SAD image: the file ends inside its 22-byte header"},
        {"f.td0", td0, "a damaged TeleDisk image: the header's CRC does not match its bytes"},
        {"g.cqm", cqm, "a damaged CopyQM image: its header bytes do not sum to zero"},
        {"h.stx", stx, "a damaged STX image: it is version 2, not 3"},
    };
    for (const auto& c : cases) {
        const std::string path = tmp.file(c.name);
        writeFile(path, c.file);
        for (const char* verb : {"identify", "ls"}) {
            const Ran r = cli({verb, path});
            EXPECT_EQ(r.code, 2) << c.name << " " << verb;
            EXPECT_EQ(r.err, "diskferry-cli: " + path + ": " + c.damage + "\n") << verb;
        }
    }
}

}  // namespace
}  // namespace df
