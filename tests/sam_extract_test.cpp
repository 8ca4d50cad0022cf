// extractSamFiles with no window: the result of each file (status, reason,
// bytes, code) and the PC files it leaves, over hand-laid disks in memory
// and a temporary folder; the callbacks; and the reason table the window's
// boxes come from.
#include "commands/transfer/sam_extract.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/sam_fixture.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::CountingDisk;
using test::SamFile;
using test::SamImage;
using test::TempDir;
using test::folderFiles;

// Turns text into bytes so an expected header log can sit in the same map as file bodies.
Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

// Expected result of a file extracted whole: empty reason and code 0.
FileResult done(const std::string& path, std::uint64_t bytes) { return {path, FileStatus::Done, "", bytes, 0}; }
// Expected result of a failed file; bytes is how much of the body reached the PC file.
FileResult failed(const std::string& path, const std::string& reason, std::uint64_t bytes, int code) {
    return {path, FileStatus::Failed, reason, bytes, code};
}

// A bad link after the second sector therefore leaves 501 + 510 = 1011 bytes, the figure the LINK
// case expects.
const Bytes kBody = test::randomBytes(1200, 11);  // three sectors: 501 + 510 + 189
// The header log each good file of these cases should leave beside it.
const std::string kLog = "File type: CODE file\nLength: 1200\nStart address: 32768";
// One reason text covers both an unreadable first sector and a bad link; the cases tell them apart
// only by the bytes kept.
const std::string kNotWhole = "not extracted whole (its sectors cannot be read or do not hold it)";

// One disk, one run over every entry in slot order.
struct Case {
    const char* what;
    // The result paths keep the name padded to ten characters, while the PC file drops the
    // trailing blanks and its log keeps them, as in "GOOD      .log".
    std::vector<std::string> names;  // slot k: kBody in sectors 100 + 3k to 102 + 3k
    // Whether header logs are asked for in this run.
    bool logs = false;
    // Runs before the image bytes reach the disk. It can change the image, mark sectors as
    // failing, or make folders in the destination.
    std::function<void(SamImage&, CountingDisk&, const std::string& dest)> spoil;
    std::vector<FileResult> results;
    // Expected folder contents, name to bytes; a trailing "/" marks a folder.
    std::map<std::string, Bytes> files;
};

// Spoil step that leaves the disk as laid.
void none(SamImage&, CountingDisk&, const std::string&) {}

// Where a log cannot be written (X, and B whose log "B.log" was already taken), the PC file is
// still made but stays empty and counts 0 bytes.
const Case kCases[] = {
    {"a good file, with its log", {"GOOD"}, true, none,
     {done("GOOD      ", 1200)},
     {{"GOOD", kBody}, {"GOOD      .log", text(kLog)}}},
    {"names the PC refuses", {"CON", "A?", "..", "OK"}, false, none,
     {failed("CON       ", "the PC refuses its name", 0, kSamNameRefused),
      failed("A?        ", "the PC refuses its name", 0, kSamNameRefused),
      failed("..        ", "the PC refuses its name", 0, kSamNameRefused), done("OK        ", 1200)},
     {{"OK", kBody}}},
    {"one name twice in one run (Windows takes twice. for TWICE)", {"TWICE", "twice."}, false, none,
     {done("TWICE     ", 1200), failed("twice.    ", "a file of that name was extracted before it", 0, kSamNameTwice)},
     {{"TWICE", kBody}}},
    {"a first sector that cannot be read", {"BADFIRST", "NEXT"}, true,
     [](SamImage&, CountingDisk& d, const std::string&) { d.failing = {100}; },
     {failed("BADFIRST  ", kNotWhole, 0, kSamNotWhole), done("NEXT      ", 1200)},
     {{"NEXT", kBody}, {"NEXT      .log", text(kLog)}}},
    {"a bad link keeps the bytes before it", {"LINK"}, false,
     [](SamImage& i, CountingDisk&, const std::string&) { i.link(101, 0, 0); },
     {failed("LINK      ", kNotWhole, 1011, kSamNotWhole)},
     {{"LINK", Bytes(kBody.begin(), kBody.begin() + 1011)}}},
    {"a log that cannot be made leaves the file empty", {"X", "Y"}, true,
     [](SamImage&, CountingDisk&, const std::string& dest) { fs::create_directories(dest + "/X         .log"); },
     {failed("X         ", "its header log cannot be created", 0, kSamLogNotCreated), done("Y         ", 1200)},
     {{"X", {}}, {"X         .log/", {}}, {"Y", kBody}, {"Y         .log", text(kLog)}}},
    {"a log of a name already written", {"B.log", std::string("B\0", 2)}, true, none,
     {done("B.log     ", 1200), failed("B", "a file of the name of its header log was extracted before it", 0,
                                       kSamLogNameTwice)},
     {{"B.log", kBody}, {"B.log     .log", text(kLog)}, {"B", {}}}},
    {"a PC file that cannot be created", {"THERE"}, false,
     [](SamImage&, CountingDisk&, const std::string& dest) { fs::create_directories(dest + "/THERE"); },
     {failed("THERE     ", "its PC file cannot be created", 0, kSamFileNotCreated)},
     {{"THERE/", {}}}},
};

TEST(SamExtract, ResultsAndFilesOfEachCase) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        SamImage img;
        for (std::size_t k = 0; k < c.names.size(); ++k) {
            const int first = 100 + 3 * static_cast<int>(k);
            // Each slot gets its own three sectors, so no two files share a sector or a link.
            img.file(static_cast<int>(k), {.name = c.names[k], .body = kBody, .sectors = {first, first + 1, first + 2}});
        }
        // The disk starts empty so spoil can set failing sectors first. The image edited by spoil
        // is installed on the next line.
        CountingDisk disk({});
        c.spoil(img, disk, tmp.path());
        disk.mem.bytes() = img.bytes();
        SamDirectory dir{};
        readSamDirectory(disk, dir);
        std::vector<std::size_t> entries;
        // Entries are byte offsets into the directory, one per used slot, in slot order.
        for (std::size_t k = 0; k < c.names.size(); ++k) entries.push_back(k * kSamEntryBytes);

        // Empty callbacks: no names reported, nothing aborts.
        const auto results = extractSamFiles(disk, dir, entries, {tmp.path(), c.logs}, {});
        EXPECT_EQ(results, c.results);
        // The folder is compared whole, so any extra file left behind fails the case.
        EXPECT_EQ(folderFiles(tmp.path()), c.files);
    }
}

// Each file is named before it is read and reported as soon as it is done;
// abort, asked before each file, ends the run. The reads are the map's runs
// in map order, file after file.
TEST(SamExtract, CallbacksAndReads) {
    TempDir tmp;
    SamImage img;
    img.file(0, {.name = "ONE", .body = kBody, .sectors = {900, 60, 61}});
    img.file(1, {.name = "TWO", .body = kBody, .sectors = {70, 71, 72}});
    img.file(2, {.name = "THREE", .body = kBody, .sectors = {80, 81, 82}});
    CountingDisk disk(img.bytes());
    SamDirectory dir{};
    readSamDirectory(disk, dir);
    disk.reads.clear();
    std::vector<std::string> events;
    TransferCallbacks cb;
    // Records how many reads came before the name, which shows each file is named before any of
    // its sectors are read.
    cb.line = [&](const std::string& name) { events.push_back("line " + name + " after " + std::to_string(disk.reads.size())); };
    cb.fileDone = [&](const FileResult& r) { events.push_back("done " + r.path); };
    // True once two files have each logged two events, so THREE is never started.
    cb.abort = [&] { return events.size() == 4; };
    // Offsets 256, 0, 512 ask for TWO, then ONE, then THREE; extraction follows this order, not
    // slot order.
    const auto results = extractSamFiles(disk, dir, {256, 0, 512}, {tmp.path(), false}, cb);
    EXPECT_EQ(results, (std::vector<FileResult>{done("TWO       ", 1200), done("ONE       ", 1200)}));
    EXPECT_EQ(events, (std::vector<std::string>{"line TWO        after 0", "done TWO       ",
                                                "line ONE        after 1", "done ONE       "}));
    // ONE's chain starts at 900, but its reads follow the sorted map: 60 and 61 as one run, then
    // 900.
    EXPECT_EQ(disk.reads, (std::vector<SamRun>{{70, 3}, {60, 2}, {900, 1}}));
}

// Offsets that are not those of whole entries are passed over.
TEST(SamExtract, OffsetsOutsideTheDirectoryArePassedOver) {
    TempDir tmp;
    SamImage img;
    img.file(79, {.name = "LAST", .body = kBody, .sectors = {100, 101, 102}});
    MemoryDisk disk(img.bytes());
    SamDirectory dir{};
    readSamDirectory(disk, dir);
    // 79 * 256 + 1 is not on an entry boundary, and 80 * 256 lies past the 80-entry directory, so
    // only the last offset is extracted.
    const auto results = extractSamFiles(disk, dir, {79 * 256 + 1, 80 * 256, 79 * 256}, {tmp.path(), false}, {});
    EXPECT_EQ(results, (std::vector<FileResult>{done("LAST      ", 1200)}));
}

// The window's box for each reason: its text and what follows the name in
// its title; none where the window shows only "Error!".
TEST(SamExtract, ReasonTableGivesTheWindowsBoxes) {
    struct Row {
        int code;
        const char* box;
        const char* suffix;
    };
    // A null box is where the window shows only "Error!". The log reasons add ".log" after the
    // name in the title.
    const Row rows[] = {
        {kSamNotWhole, nullptr, ""},
        {kSamNameRefused, "File open error.", ""},
        {kSamNameTwice, "File open error.", ""},
        {kSamFileNotCreated, "File open error.", ""},
        {kSamLogNameRefused, "Log File open error.", ".log"},
        {kSamLogNameTwice, "Log File open error.", ".log"},
        {kSamLogNotCreated, "Log File open error.", ".log"},
        {kSamNotWritten, nullptr, ""},
        {kSamNotOnDisk, nullptr, ""},
    };
    for (const Row& r : rows) {
        const SamExtractReason& got = samExtractReason(r.code);
        EXPECT_EQ(got.code, r.code);
        // Null boxes become "(none)" before comparing, since a std::string cannot be built from a
        // null pointer.
        EXPECT_EQ(got.box ? std::string(got.box) : "(none)", r.box ? std::string(r.box) : "(none)") << r.code;
        EXPECT_STREQ(got.titleSuffix, r.suffix) << r.code;
    }
    // These two reasons come from no case above, so their texts are checked here directly.
    EXPECT_STREQ(samExtractReason(kSamNotWritten).reason, "its PC file or header log could not be written whole");
    EXPECT_STREQ(samExtractReason(kSamNotOnDisk).reason, "not on the disk");
}

}  // namespace
}  // namespace df
