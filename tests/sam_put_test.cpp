// sam put through the command line in process: the image it leaves against
// the same file laid out by the test's own SAM writer (the fixture), and
// its entry, sector map, chain and header read back with a reader written
// here from the directory layout; the refusals and their exit codes; and
// the put file read back by sam get and by the extractor window.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/fakes.h"
#include "support/sam_fixture.h"
#include "ui/sam_window/sam_extractor.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::cli;
using test::folderFiles;
using test::lines;
using test::Ran;
using test::readFile;
using test::SamFile;
using test::SamImage;
using test::TempDir;
using test::writeFile;
using Lines = std::vector<std::string>;

// ---- a reader of the raw image from the SAM directory layout ------------------

// A raw SAM image holds cylinder after cylinder, side 0 then side 1, ten
// 512-byte sectors (numbered from 1) a track; a track byte's bit 7 is the side.
std::size_t rawOffset(std::uint8_t track, std::uint8_t sector) {
    return (track & 0x7Fu) * 10240u + (track >> 7) * 5120u + (sector - 1u) * 512u;
}

// Slot k: the (k mod 2) half of the (k / 2)th sector of cylinders 0 to 3, side 0.
std::size_t slotOffset(int k) {
    const int s = k / 2;
    return rawOffset(static_cast<std::uint8_t>(s / 10), static_cast<std::uint8_t>(s % 10 + 1)) + (k % 2) * 256u;
}

// Track and sector of map bit b: sector 40 + b counted along side 0, then side 1.
std::pair<int, int> mapBitSector(int b) {
    const int n = 40 + b;
    return {n < 800 ? n / 10 : 0x80 + (n - 800) / 10, n % 10 + 1};
}

struct ReadEntry {
    int type = 0;
    std::string name;
    int sectorCount = 0;  // bytes 11 (high) and 12
    std::pair<int, int> first;
    std::set<std::pair<int, int>> mapped;  // track and sector of every map bit set
    Bytes startAndLength;                  // bytes 236 to 244
    std::vector<std::pair<int, int>> chain;  // from the first sector link by link to 0, 0
    Bytes header;                            // the first sector's 9 bytes
    Bytes data;                              // length bytes along the chain
};

ReadEntry readEntry(const Bytes& img, int slot) {
    const std::uint8_t* e = img.data() + slotOffset(slot);
    ReadEntry r;
    r.type = e[0];
    r.name.assign(e + 1, e + 11);
    r.sectorCount = e[11] * 256 + e[12];
    r.first = {e[13], e[14]};
    for (int b = 0; b < 195 * 8; ++b)
        if (e[15 + b / 8] >> (b % 8) & 1) r.mapped.insert(mapBitSector(b));
    r.startAndLength.assign(e + 236, e + 245);
    const std::size_t length = e[239] * 16384u + e[240] + e[241] * 256u;
    for (std::pair<int, int> at = r.first; at != std::pair<int, int>{0, 0} && r.chain.size() < 1600;) {
        r.chain.push_back(at);
        const std::uint8_t* s = img.data() + rawOffset(static_cast<std::uint8_t>(at.first), static_cast<std::uint8_t>(at.second));
        if (r.chain.size() == 1) r.header.assign(s, s + 9);
        const std::uint8_t* from = r.chain.size() == 1 ? s + 9 : s;
        const std::size_t n = std::min<std::size_t>(length - r.data.size(), s + 510 - from);
        r.data.insert(r.data.end(), from, from + n);
        at = {s[510], s[511]};
    }
    return r;
}

// ---- the disks -----------------------------------------------------------------

// BOOT in slot 0 over sectors 40 and 41 (so the disk is told a SAM disk),
// DATA in slot 2 over sector 43: slot 1 and sector 42 are the first free.
SamImage startDisk() {
    SamImage img;
    img.file(0, {.type = 19, .name = "BOOT", .body = test::randomBytes(900, 7), .sectors = {40, 41}});
    img.file(2, {.type = 19, .name = "DATA", .body = test::randomBytes(300, 8), .sectors = {43}});
    return img;
}

// The file sam put stores, as the fixture lays it out: CODE, no execution
// address (0xFF in bytes 242 to 244).
SamFile codeFile(const std::string& name, const Bytes& body, std::vector<int> sectors, std::uint8_t page = 1,
                 std::uint16_t offset = 0x8000) {
    return {.type = 19, .name = name, .body = body, .sectors = std::move(sectors), .startPage = page,
            .startOffset = offset, .execPage = 0xFF, .execOffset = 0xFFFF};
}

std::vector<int> sectorsFrom(int first, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(first + i);
    return v;
}

struct PutCase {
    const char* what;
    std::string pcName;
    Bytes body;
    Lines options;
    SamFile expected;  // laid out in slot 1
};

// Load addresses by hand: page = address / 16384 - 1, offset = address mod 16384 + 0x8000.
const PutCase kPuts[] = {
    {"default address, chain around DATA", "A.BIN", test::randomBytes(1200, 1), {},
     codeFile("A.BIN", test::randomBytes(1200, 1), {42, 44, 45})},
    {"an empty file takes one sector", "E", {}, {}, codeFile("E", {}, {42})},
    {"lowest address, more than a page", "big code", test::randomBytes(16389, 2), {"--load", "16384"},
     codeFile("big code", test::randomBytes(16389, 2), [] {
         std::vector<int> s{42};
         for (int n : sectorsFrom(44, 32)) s.push_back(n);
         return s;
     }(), 0, 0x8000)},
    {"an address in page 29", "HI", test::randomBytes(510, 3), {"--load", "500000"},
     codeFile("HI", test::randomBytes(510, 3), {42, 44}, 29, 0xA120)},
    {"ten characters ending at the end of memory", "0123456789", test::randomBytes(10, 4), {"--load", "540662"},
     codeFile("0123456789", test::randomBytes(10, 4), {42}, 31, 0xBFF6)},
};

TEST(SamPut, StoresWhatTheSamWriterLaysOut) {
    for (const PutCase& c : kPuts) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string image = tmp.file("s.mgt"), pc = tmp.file(c.pcName);
        writeFile(image, startDisk().bytes());
        writeFile(pc, c.body);
        Lines args = {"sam", "put", image, pc, "-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        SamImage expected = startDisk();
        expected.file(1, c.expected);
        EXPECT_TRUE(readFile(image) == expected.bytes());
    }
}

// The first case's entry, map, chain and header read by hand.
TEST(SamPut, EntryMapChainAndHeaderAsTheLayoutReadsThem) {
    TempDir tmp;
    const std::string image = tmp.file("s.mgt"), pc = tmp.file("A.BIN");
    writeFile(image, startDisk().bytes());
    const Bytes body = test::randomBytes(1200, 1);
    writeFile(pc, body);
    ASSERT_EQ(cli({"sam", "put", image, pc}).code, 0);
    const Bytes img = readFile(image);
    const ReadEntry e = readEntry(img, 1);
    EXPECT_EQ(e.type, 19);
    EXPECT_EQ(e.name, "A.BIN     ");
    EXPECT_EQ(e.sectorCount, 3);
    // MGT sectors 42, 44, 45: track 4, sectors 3, 5 and 6.
    const std::vector<std::pair<int, int>> chain = {{4, 3}, {4, 5}, {4, 6}};
    EXPECT_EQ(e.first, chain[0]);
    EXPECT_EQ(e.mapped, (std::set<std::pair<int, int>>(chain.begin(), chain.end())));
    EXPECT_EQ(e.chain, chain);
    // Start page 1, offset 0x8000; no whole page, 1200 = 0x04B0; no execution address.
    EXPECT_EQ(e.startAndLength, (Bytes{0x01, 0x00, 0x80, 0x00, 0xB0, 0x04, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(e.header, (Bytes{19, 0xB0, 0x04, 0x00, 0x80, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(e.data, body);
    // The neighbours are as they were.
    EXPECT_EQ(readEntry(img, 0).data, test::randomBytes(900, 7));
    EXPECT_EQ(readEntry(img, 2).data, test::randomBytes(300, 8));
    EXPECT_EQ(readEntry(img, 3).type, 0);
}

// ---- refusals --------------------------------------------------------------------

// Slots 1 and 3 to 79 used too, each over one sector from 100 on.
SamImage fullDirectory() {
    SamImage img = startDisk();
    for (int k = 1; k < 80; ++k)
        if (k != 2) img.file(k, {.type = 19, .name = "F" + std::to_string(k), .body = {1}, .sectors = {100 + k}});
    return img;
}

// Slot 3 over sectors 100 to 1599 too: 57 sectors free, room for 57 x 510 - 9 = 29061 bytes.
SamImage nearlyFull() {
    SamImage img = startDisk();
    img.file(3, {.type = 19, .name = "BULK", .body = test::randomBytes(1500 * 510 - 9, 9), .sectors = [] {
                     std::vector<int> s;
                     for (int n = 100; n < 1600; ++n) s.push_back(n);
                     return s;
                 }()});
    return img;
}

struct RefusedCase {
    const char* what;
    std::string pcName;
    std::size_t size;
    Lines options;
    SamImage disk;
    std::string reason;
};

const std::string kNotSamName = "its name is not a SAM name (printable ASCII, no blank first or last)";

const RefusedCase kRefused[] = {
    {"a name on the disk, in another case", "boot", 10, {}, startDisk(), "a file of that name is on the disk"},
    {"eleven characters", "ELEVENCHARS", 10, {}, startDisk(), "its name is longer than 10 characters"},
    {"a blank first", " LEAD", 10, {}, startDisk(), kNotSamName},
    {"a blank last", "TRAIL ", 10, {}, startDisk(), kNotSamName},
    {"a byte above 126", "caf\xC3\xA9", 10, {}, startDisk(), kNotSamName},
    {"past the end of memory", "END", 673, {"--load", "540000"}, startDisk(),
     "too large for the disk or for the memory above its load address"},
    {"larger than the memory from the lowest address", "HUGE", 524289, {"--load", "16384"}, startDisk(),
     "too large for the disk or for the memory above its load address"},
    {"larger than the free sectors", "MORE", 29062, {}, nearlyFull(), "not enough free space on the disk"},
    {"the directory full", "ONE", 10, {}, fullDirectory(), "the directory is full (80 files)"},
};

TEST(SamPut, RefusalsLeaveTheImageAsItWas) {
    for (const RefusedCase& c : kRefused) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string image = tmp.file("s.mgt"), pc = tmp.file(c.pcName);
        writeFile(image, c.disk.bytes());
        writeFile(pc, test::randomBytes(c.size, 5));
        Lines args = {"sam", "put", image, pc, "-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "diskferry-cli: " + pc + ": " + c.reason + "\n");
        EXPECT_TRUE(readFile(image) == c.disk.bytes());
    }
    // 540672 - 540000 = 672 bytes end exactly at the end of memory.
    TempDir tmp;
    const std::string image = tmp.file("s.mgt"), pc = tmp.file("END");
    writeFile(image, startDisk().bytes());
    writeFile(pc, test::randomBytes(672, 5));
    EXPECT_EQ(cli({"sam", "put", image, pc, "--load", "540000"}).code, 0);
    // 29061 bytes fill the 57 free sectors of the nearly full disk.
    const std::string fits = tmp.file("FITS");
    writeFile(image, nearlyFull().bytes());
    writeFile(fits, test::randomBytes(29061, 6));
    EXPECT_EQ(cli({"sam", "put", image, fits}).code, 0);
}

TEST(SamPut, BadLoadAddressesAndImagesEndWithCode2AndOneLine) {
    TempDir tmp;
    const std::string image = tmp.file("s.mgt"), msa = tmp.file("s.msa"), pc = tmp.file("X");
    writeFile(image, startDisk().bytes());
    writeFile(msa, test::msaFile({10, 80, 2}, startDisk().bytes(), false));
    writeFile(pc, {1, 2, 3});
    const std::string usage = " (see diskferry-cli sam put --help)\n";
    const struct {
        Lines args;
        std::string err;
    } cases[] = {
        {{"--load", "16383"}, "diskferry-cli sam put: --load 16383: not a SAM load address (16384 to 540671)" + usage},
        {{"--load", "540672"}, "diskferry-cli sam put: --load 540672: not a SAM load address (16384 to 540671)" + usage},
        {{"--load", "0x8000"}, "diskferry-cli sam put: --load 0x8000: not a SAM load address (16384 to 540671)" + usage},
    };
    for (const auto& c : cases) {
        Lines args = {"sam", "put", image, pc, "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, c.err);
    }
    const Ran m = cli({"sam", "put", msa, pc});
    EXPECT_EQ(m.code, 2);
    EXPECT_EQ(m.err, "diskferry-cli: " + msa + ": an MSA image is only read (convert it to a raw image first)\n");
    EXPECT_TRUE(readFile(image) == startDisk().bytes());
}

// Some stored, some not: exit 1, the results as JSON in operand order.
TEST(SamPut, SomeStoredTellsEachResultAsJson) {
    TempDir tmp;
    const std::string image = tmp.file("s.mgt"), a = tmp.file("A"), taken = tmp.file("DATA"), none = tmp.file("NONE");
    writeFile(image, startDisk().bytes());
    writeFile(a, test::randomBytes(600, 1));
    writeFile(taken, {1});
    const Ran r = cli({"sam", "put", image, none, a, taken, "--json", "-q"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "diskferry-cli: " + none + ": no such file\n"
                     "diskferry-cli: " + taken + ": a file of that name is on the disk\n");
    EXPECT_EQ(r.out, "{\"image\":\"" + image + "\",\"files\":["
                     "{\"path\":\"" + none + "\",\"status\":\"failed\",\"reason\":\"no such file\",\"bytes\":0},"
                     "{\"path\":\"" + a + "\",\"status\":\"done\",\"reason\":null,\"bytes\":600},"
                     "{\"path\":\"" + taken + "\",\"status\":\"failed\",\"reason\":\"a file of that name is on the disk\","
                     "\"bytes\":0}]}\n");
    SamImage expected = startDisk();
    expected.file(1, codeFile("A", test::randomBytes(600, 1), {42, 44}));
    EXPECT_TRUE(readFile(image) == expected.bytes());
}

// ---- read back ---------------------------------------------------------------------

TEST(SamPut, SamGetAndTheExtractorWindowReadThePutFile) {
    TempDir tmp;
    const std::string image = tmp.file("s.mgt"), pc = tmp.file("A.BIN"), got = tmp.file("got"), win = tmp.file("win");
    writeFile(image, startDisk().bytes());
    const Bytes body = test::randomBytes(1200, 1);
    writeFile(pc, body);
    ASSERT_EQ(cli({"sam", "put", image, pc, "--load", "500000"}).code, 0);
    fs::create_directories(got);
    fs::create_directories(win);
    const Ran g = cli({"sam", "get", image, "A.BIN", "-d", got});
    EXPECT_EQ(g.code, 0) << g.err;
    EXPECT_EQ(folderFiles(got), (std::map<std::string, Bytes>{{"A.BIN", body}}));

    test::Rig rig;
    test::openSamImage(rig, image, win);
    SamExtractorDialog dlg(rig.app, rig.win);
    dlg.init();
    EXPECT_EQ(rig.win.lists[samid::List], (Lines{
                                              "1    BOOT         CODE file      900       -           32768",
                                              "2    A.BIN        CODE file      1200      -           500000",
                                              "3    DATA         CODE file      300       -           32768",
                                          }));
    rig.win.checks[samid::LogHeader] = true;
    rig.win.listSetSelected(samid::List, 1, true);
    EXPECT_EQ(dlg.command(samid::Extract, 0), 1);
    const std::string log = "File type: CODE file\nLength: 1200\nStart address: 500000";
    EXPECT_EQ(folderFiles(win), (std::map<std::string, Bytes>{{"A.BIN", body}, {"A.BIN     .log", {log.begin(), log.end()}}}));
    EXPECT_TRUE(rig.host.boxes.empty());
}

}  // namespace
}  // namespace df
