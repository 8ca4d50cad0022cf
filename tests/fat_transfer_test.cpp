// Extract, Add files and New folder as commands, with no window and no
// host: a hand-laid 720K image mounted from memory, PC files in a temporary
// folder. Each case states the results (path, status, reason, bytes, code)
// by hand, and what the callbacks were asked.
#include "commands/transfer/fat_add.h"
#include "commands/transfer/fat_extract.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "filesystems/fat12/fat12_dir.h"
#include "support/fakes.h"
#include "support/fat12_memory.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::dirSlot;
using test::dosDate;
using test::dosTime;
using test::fileSlot;
using Lines = std::vector<std::string>;
using Results = std::vector<FileResult>;

constexpr FileStatus kDone = FileStatus::Done, kFailed = FileStatus::Failed;
// Byte offset of the root directory in the test image: sector 7 at 512 bytes a sector, so 3584.
// Slot n lies at kRoot + 32 * n, which is why the checks below read slot 1 at kRoot + 32 and slot
// 2 at kRoot + 64.
constexpr std::size_t kRoot = 7 * 512;

// The 11-byte 8.3 name field at `at`, space-padded and without a dot, e.g. "A       TXT".
std::string nameAt(const Bytes& b, std::size_t at) { return {b.begin() + at, b.begin() + at + 11}; }
// Little-endian 16-bit value: bytes 0x04, 0x00 give 4. At offset 26 of a slot this is the start
// cluster, and at offset 24 the date.
unsigned le16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// Every result the callbacks were told, every name reported, every answer
// asked for.
struct Recorder {
    // Each FileResult passed to fileDone, in the order it was passed, so it can be compared with
    // what the command returns.
    Results told;
    // lines gets each name passed to line, renames each name passed to renameRefused, and replaces
    // each path passed to replacePcFile.
    Lines lines, renames, replaces;
    std::vector<std::optional<std::string>> names;  // the answers to renameRefused, in turn
    int abortAfter = -1;                            // abort is true from this many asks on
    // Counts abort calls only while abortAfter >= 0, because the && stops before the increment
    // when abortAfter is -1.
    int aborts = 0;

    // The lambdas capture this, so the Recorder must outlive every use of the returned callbacks.
    TransferCallbacks callbacks() {
        TransferCallbacks cb;
        cb.line = [this](const std::string& n) { lines.push_back(n); };
        cb.fileDone = [this](const FileResult& r) { told.push_back(r); };
        // With abortAfter 1, the first call sees 0 >= 1 and answers false, and every later call
        // answers true. With abortAfter 0, the very first call answers true.
        cb.abort = [this] { return abortAfter >= 0 && aborts++ >= abortAfter; };
        // Always answers yes, so any ask to replace a PC file shows up only as a recorded path.
        cb.replacePcFile = [this](const std::string& p) {
            replaces.push_back(p);
            return true;
        };
        cb.renameRefused = [this](const std::string& n) -> std::optional<std::string> {
            renames.push_back(n);
            // When the queued answers run out, it answers nullopt, which the cases below treat as
            // no other name.
            if (names.empty()) return std::nullopt;
            const auto a = names.front();
            names.erase(names.begin());
            return a;
        };
        return cb;
    }
};

// ---- Extract ----------------------------------------------------------------

TEST(FatExtract, ResultsOfAWalkThatEndsAtAnUnreadableFolder) {
    test::Fat12Image img;
    img.root(0, test::slot("VOLUME     ", 0x08, 0));
    img.root(1, fileSlot("GOOD    TXT", 2, 3, dosTime(6, 7, 8), dosDate(2003, 4, 5)));
    // Month 13 is not a valid date, so the file is still extracted but reported as
    // kExtractBadTime, and no time is set for it.
    img.root(2, fileSlot("BAD     TXT", 2, 3, 0, dosDate(1999, 13, 1)));
    img.root(3, fileSlot("BROKEN  TXT", 800, 10));  // past the volume's clusters
    img.root(4, fileSlot("CON     TXT", 2, 3));
    img.root(5, dirSlot("AUTO       ", 3));
    // A folder whose start cluster, 900, is past the volume's clusters. The walk ends here, so
    // AFTER.TXT in slot 7 is never reached.
    img.root(6, dirSlot("BADDIR     ", 900));
    img.root(7, fileSlot("AFTER   TXT", 2, 3));
    img.subdir(3, 0, {fileSlot("X       PRG", 4, 5, 0, dosDate(1990, 0, 1)), dirSlot("CON        ", 5)});
    img.file({2}, {'g', 'g', 'g'});
    img.file({4}, {'x', 'x', 'x', 'x', 'x'});
    img.subdir(5, 3, {});
    test::MountedImage m(img);
    test::TempDir tmp;
    std::vector<std::pair<std::string, SystemTime>> times;
    // The callback records each path and time it is asked to set. Only GOOD.TXT is asked, because
    // BAD.TXT and X.PRG have invalid dates.
    ExtractOptions o{tmp.path() + "/", true, [&](const std::string& p, const SystemTime& t) { times.emplace_back(p, t); }};
    Recorder rec;
    const Results got = extractEntries(m.vol, rootSlots(m.vol), o, rec.callbacks());

    const Results want = {
        {"GOOD.TXT", kDone, "", 3, kExtractDone},
        {"BAD.TXT", kDone, "Bad timestamp of file (its time is not set)", 3, kExtractBadTime},
        {"BROKEN.TXT", kFailed, "not extracted: its clusters cannot be read", 0, kExtractUnreadable},
        {"CON.TXT", kFailed, "not extracted: the PC refuses its name", 0, kExtractNameRefused},
        {"AUTO/X.PRG", kDone, "", 5, kExtractDone},  // a bad time inside a folder is not told
        {"AUTO/CON", kFailed, "not extracted: too deep, or a folder name the PC refuses", 0, kExtractFolderRefused},
        {"BADDIR", kFailed, "cannot be read: Extract ends here", 0, kExtractFolderUnreadable},
    };
    // The returned list and the list passed to fileDone must match entry for entry, in the same
    // order.
    EXPECT_EQ(got, want);
    EXPECT_EQ(rec.told, want);
    // Folders are named before their contents, and the volume label in slot 0 is never named.
    // AFTER.TXT is missing because the walk stopped at BADDIR.
    EXPECT_EQ(rec.lines, (Lines{"GOOD.TXT", "BAD.TXT", "BROKEN.TXT", "CON.TXT", "AUTO", "X.PRG", "CON", "BADDIR"}));
    // Only the refused file name is offered a rename. The refused folder name AUTO/CON is not.
    EXPECT_EQ(rec.renames, Lines{"CON.TXT"});
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0].first, tmp.path() + "/GOOD.TXT");
    // SystemTime fields run year, month, day, hour, minute, second, then 0. These come from
    // dosDate(2003, 4, 5) and dosTime(6, 7, 8).
    EXPECT_EQ(times[0].second, (SystemTime{2003, 4, 5, 6, 7, 8, 0}));
    EXPECT_EQ(test::readFile(tmp.path() + "/AUTO/X.PRG"), (Bytes{'x', 'x', 'x', 'x', 'x'}));
    EXPECT_FALSE(fs::exists(tmp.path() + "/AFTER.TXT"));
    // Even though the walk ended at an unreadable folder, the volume is back at the root: depth 0,
    // start cluster 0.
    EXPECT_EQ(m.vol.current().depth, 0);
    EXPECT_EQ(m.vol.current().startCluster, 0u);
}

TEST(FatExtract, RenameAndAbortAnswers) {
    // CON.TXT ('c') and ONE.TXT ('o'); ONE.TXT is already in the folder.
    struct Case {
        const char* what;
        std::vector<std::optional<std::string>> names;
        int abortAfter;
        Results results;
        Lines renames;
        Lines files;  // name=content in the folder afterwards
    };
    // Trace of "a name this run then may not replace": CON.TXT is renamed to ONE.TXT and
    // overwrites "old" with 'c'. The disk's own ONE.TXT then finds its name already written in
    // this run, asks once more, gets nullopt and fails. In "abort after the first", the second
    // abort check stops the run before ONE.TXT, so "old" stays.
    const Case cases[] = {
        {"no other name", {}, -1,
         {{"CON.TXT", kFailed, "not extracted: the PC refuses its name", 0, kExtractNameRefused},
          {"ONE.TXT", kDone, "", 1, kExtractDone}},
         {"CON.TXT"}, {"ONE.TXT=o"}},
        {"a refused name, then a good one", {"AUX", "OK.TXT"}, -1,
         {{"CON.TXT", kDone, "", 1, kExtractDone}, {"ONE.TXT", kDone, "", 1, kExtractDone}},
         {"CON.TXT", "AUX"}, {"OK.TXT=c", "ONE.TXT=o"}},
        {"a name this run then may not replace", {"ONE.TXT"}, -1,
         {{"CON.TXT", kDone, "", 1, kExtractDone},
          {"ONE.TXT", kFailed, "not extracted: the PC refuses its name", 0, kExtractNameRefused}},
         {"CON.TXT", "ONE.TXT"}, {"ONE.TXT=c"}},
        {"abort after the first", {"OK.TXT"}, 1, {{"CON.TXT", kDone, "", 1, kExtractDone}}, {"CON.TXT"},
         {"OK.TXT=c", "ONE.TXT=old"}},
        {"abort at once", {}, 0, {}, {}, {"ONE.TXT=old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Fat12Image img;
        img.root(0, fileSlot("CON     TXT", 2, 1));
        img.root(1, fileSlot("ONE     TXT", 3, 1));
        img.file({2}, {'c'});
        img.file({3}, {'o'});
        test::MountedImage m(img);
        test::TempDir tmp;
        test::writeFile(tmp.file("ONE.TXT"), {'o', 'l', 'd'});
        Recorder rec;
        rec.names = c.names;
        rec.abortAfter = c.abortAfter;
        // No time callback is given, so no file time is set in these cases.
        EXPECT_EQ(extractEntries(m.vol, rootSlots(m.vol), {tmp.path() + "/", false, {}}, rec.callbacks()), c.results);
        EXPECT_EQ(rec.renames, c.renames);
        EXPECT_TRUE(rec.replaces.empty());  // a PC file from before is replaced unasked, as the window does
        Lines files;
        // The folder is listed as name=content and sorted, because directory_iterator gives no
        // fixed order.
        for (const auto& e : fs::directory_iterator(tmp.path())) {
            const Bytes b = test::readFile(e.path().string());
            files.push_back(e.path().filename().string() + "=" + std::string(b.begin(), b.end()));
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);
    }
}

// ---- Add files --------------------------------------------------------------

// Root: README.TXT on clusters 2-3; PC files a.txt (3000 bytes), readme.txt,
// huge.bin (1800001 bytes), b.bin (10 bytes) and a missing one.
class FatAdd : public ::testing::Test {
protected:
    // Clusters here are 1024 bytes. README.TXT's 1500 bytes fill clusters 2 and 3, so the first
    // free cluster is 4, and a.txt's 3000 bytes round up to clusters 4-6.
    FatAdd() {
        img.root(0, fileSlot("README  TXT", 2, 1500));
        img.file({2, 3}, test::randomBytes(1500, 1));
        test::writeFile(pc("a.txt"), test::randomBytes(3000, 2));
        test::writeFile(pc("readme.txt"), Bytes(5, 'r'));
        // One byte over the 1800000-byte limit named in the kAddTooLong reason.
        test::writeFile(pc("huge.bin"), Bytes(1800001, 'h'));
        test::writeFile(pc("b.bin"), Bytes(10, 'b'));
    }
    std::string pc(const std::string& name) const { return tmp.file(name); }
    std::vector<PcFileToAdd> files(const Lines& names) const {
        std::vector<PcFileToAdd> f;
        for (const std::string& n : names) f.push_back({pc(n), n});
        return f;
    }
    AddFilesOptions options(bool alone) {
        AddFilesOptions o;
        // Only a.txt has a PC time. Every other file gets nullopt, so its entry takes the time
        // from now.
        o.fileTime = [this](const std::string& p) -> std::optional<SystemTime> {
            if (p == pc("a.txt")) return SystemTime{2010, 6, 7, 8, 9, 10, 0};
            return std::nullopt;
        };
        o.now = [] { return SystemTime{2003, 4, 5, 6, 7, 8, 0}; };
        o.eachFileAlone = alone;
        return o;
    }
    // Each batch end is recorded with its flag, in order.
    FatBatchEvents events() {
        return {[this](bool written) { batches.push_back(written); }};
    }

    test::TempDir tmp;
    test::Fat12Image img;
    std::vector<bool> batches;
};

TEST_F(FatAdd, EachFileAloneOrOneBatchThatStopsAtTheFirstRefusal) {
    const FileResult a{pc("a.txt"), kDone, "", 3000, kAddDone},
        exists{pc("readme.txt"), kFailed, "a file or folder of that name is already in the folder", 0, kAddNameExists},
        missing{pc("missing.prg"), kFailed, "cannot be opened", 0, kAddCannotOpen},
        huge{pc("huge.bin"), kFailed, "is larger than 1800000 bytes, the most a file may have", 0, kAddTooLong},
        b{pc("b.bin"), kDone, "", 10, kAddDone};
    struct Case {
        bool alone;
        int abortAfter;
        Results results;
        std::vector<bool> batches;
    };
    // When each file is alone, all five are tried and there are five batch ends. As one batch, the
    // run stops at readme.txt's name clash with one batch end. An abortAfter of 1 stops after
    // a.txt, and an abortAfter of 0 stops before anything is tried, with no batch end at all.
    const Case cases[] = {
        {true, -1, {a, exists, missing, huge, b}, {true, true, true, true, true}},
        {false, -1, {a, exists}, {true}},
        {false, 1, {a}, {true}},
        {true, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.alone) + " " + std::to_string(c.abortAfter));
        // The fixture is shared across cases, so the batch record is cleared each time.
        batches.clear();
        test::MountedImage m(img);
        Recorder rec;
        rec.abortAfter = c.abortAfter;
        const auto all = files({"a.txt", "readme.txt", "missing.prg", "huge.bin", "b.bin"});
        EXPECT_EQ(addFiles(m.vol, all, options(c.alone), rec.callbacks(), events()), c.results);
        EXPECT_EQ(rec.told, c.results);
        EXPECT_EQ(batches, c.batches);
        if (c.results.empty()) continue;
        // A.TXT in slot 1 on clusters 4-6 with its PC time, both FATs.
        const Bytes& d = m.bytes();
        // line reports the 8.3 form of the name, not the PC name.
        EXPECT_EQ(rec.lines.front(), "A       TXT");
        EXPECT_EQ(nameAt(d, kRoot + 32), "A       TXT");
        EXPECT_EQ(le16(d, kRoot + 32 + 26), 4u);
        EXPECT_EQ(le16(d, kRoot + 32 + 24), dosDate(2010, 6, 7));
        // FAT copy 1 chains cluster 4 to 5, 5 to 6, and 6 to 0xFFF, which ends the chain.
        EXPECT_EQ((std::vector<unsigned>{test::fatOf(d, 1, 4), test::fatOf(d, 1, 5), test::fatOf(d, 1, 6)}),
                  (std::vector<unsigned>{5, 6, 0xFFF}));
        // Only the each-file-alone run reaches b.bin.
        if (c.results.size() < 5) continue;
        EXPECT_EQ(nameAt(d, kRoot + 64), "B       BIN");
        // b.bin takes slot 2 and cluster 7, right after A.TXT's clusters 4-6. The failed files
        // took neither a slot nor a cluster.
        EXPECT_EQ(le16(d, kRoot + 64 + 26), 7u);
        EXPECT_EQ(le16(d, kRoot + 64 + 24), dosDate(2003, 4, 5));  // no PC time: now
    }
}

TEST_F(FatAdd, FailedWritesTakeNothingAndDoNotEndTheBatch) {
    struct Case {
        const char* what;
        int failing;  // the sector whose writes fail
        Results results;
        std::vector<bool> batches;
    };
    // Sector 18 is the first sector of cluster 4, the first cluster a.txt would take. If its write
    // fails, b.bin tries the same cluster again, and the batch still reports true. A failing
    // sector 1, FAT copy 1, gives kAddFatsNotWritten and a batch end of false.
    const Case cases[] = {
        {"cluster 4", 18,
         {{pc("a.txt"), kFailed, "could not be written", 0, kAddNotWritten},
          {pc("b.bin"), kFailed, "could not be written", 0, kAddNotWritten}},
         {true}},
        {"FAT copy 1", 1,
         {{pc("a.txt"), kFailed, "could not be written", 0, kAddFatsNotWritten},
          {pc("b.bin"), kFailed, "could not be written", 0, kAddFatsNotWritten}},
         {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        batches.clear();
        test::MountedImage m(img);
        m.disk.failing = {c.failing};
        Recorder rec;
        EXPECT_EQ(addFiles(m.vol, files({"a.txt", "b.bin"}), options(false), rec.callbacks(), events()), c.results);
        EXPECT_EQ(batches, c.batches);
    }
}

// ---- New folder -------------------------------------------------------------

TEST(FatNewFolder, ResultsOfTypedNames) {
    const auto fullRoot = [](test::Fat12Image& i) { test::fillRoot(i, 1); };
    const auto fullDisk = [](test::Fat12Image& i) { test::takeClustersFrom(i, 4); };
    struct Case {
        std::string typed;
        void (*lay)(test::Fat12Image&);
        int failing;
        FileStatus status;
        std::string reason;
        int code;
        Lines lines;
        std::vector<bool> batches;
    };
    // Invalid names are refused before any name is reported or any batch ends. A clash, a full
    // folder, a full disk or a failed write each report the 8.3 name first. Sector 18 is cluster
    // 4, where the new folder would go, and sector 4 fails a FAT write, which reports false.
    const Case cases[] = {
        {"NEW", nullptr, -1, kDone, "", kAddDone, {"NEW        "}, {true}},
        {"", nullptr, -1, kFailed, "invalid folder name: Enter something", kAddNameEmpty, {}, {}},
        {"        .X", nullptr, -1, kFailed, "invalid folder name: All the spaces...", kAddNameBlank, {}, {}},
        {"VERYLONGNAME", nullptr, -1, kFailed, "invalid folder name: Must have dot before ext.", kAddNameTooLong, {}, {}},
        {"README.TXT", nullptr, -1, kFailed, "a file or folder of that name is already in the folder", kAddNameExists,
         {"README  TXT"}, {}},
        {"NEW", fullRoot, -1, kFailed, "the folder is full", kAddDirFull, {"NEW        "}, {}},
        {"NEW", fullDisk, -1, kFailed, "the disk is full", kAddDiskFull, {"NEW        "}, {}},
        {"NEW", nullptr, 18, kFailed, "could not be written", kAddNotWritten, {"NEW        "}, {}},
        {"NEW", nullptr, 4, kFailed, "could not be written", kAddFatsNotWritten, {"NEW        "}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + " " + std::to_string(c.code));
        test::Fat12Image img;
        img.root(0, fileSlot("README  TXT", 2, 1500));
        img.file({2, 3}, test::randomBytes(1500, 1));
        if (c.lay) c.lay(img);
        test::MountedImage m(img);
        if (c.failing >= 0) m.disk.failing = {c.failing};
        Recorder rec;
        std::vector<bool> batches;
        // Given the volume, the typed text, a clock for the new entry's time, the callbacks, and a
        // batch-end sink.
        const Results got = newFolder(m.vol, c.typed, [] { return SystemTime{2003, 4, 5, 6, 7, 8, 0}; },
                                      rec.callbacks(), {[&](bool w) { batches.push_back(w); }});
        // The result's path is the typed text as given, and its byte count is always 0.
        EXPECT_EQ(got, (Results{{c.typed, c.status, c.reason, 0, c.code}}));
        EXPECT_EQ(rec.lines, c.lines);
        EXPECT_EQ(batches, c.batches);
        // On success the folder takes slot 1 and cluster 4. Every failure except
        // kAddFatsNotWritten must leave the image byte for byte as it was laid out.
        if (c.code == kAddDone) {
            EXPECT_EQ(nameAt(m.bytes(), kRoot + 32), "NEW        ");
            EXPECT_EQ(le16(m.bytes(), kRoot + 32 + 26), 4u);
        } else if (c.code != kAddFatsNotWritten) {
            EXPECT_TRUE(m.bytes() == img.bytes());
        }
    }
}

}  // namespace
}  // namespace df
