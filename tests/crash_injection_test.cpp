// Writers of images stopped as by a crash at every file write they make, and
// failed at every one: the image is left as it was or as a whole run leaves
// it, never in between, and the peers (fsck.fat -n, mdir) or the Vand or SAM reader
// take it. diskferry-cli runs as a child process; its file layer's test hook
// counts its writes (DF_TEST_COUNT_WRITES), ends the process at the Nth one
// (DF_TEST_STOP_AT_WRITE) or fails it as EIO (DF_TEST_FAIL_AT_WRITE). Last,
// SIGTERM at seeded random moments of a 100-file put.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "disk/disk_access.h"
#include "filesystems/sam/sam_file_system.h"
#include "filesystems/vand/vand_catalogue.h"
#include "filesystems/vand/vand_file_system.h"
#include "support/cli_run.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "support/sam_fixture.h"
#include "support/zx_fixture.h"

extern char** environ;

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::needFatPeers;
using test::quote;
using test::readFile;
using test::TempDir;
using test::textOf;
using test::writeFile;
using Lines = std::vector<std::string>;

const std::string kCli = DF_CLI_BINARY;

// ---- child processes ----------------------------------------------------------

// diskferry-cli started with `args` and the variables `env` added to this
// process's, its stdout and stderr into `log`.
pid_t startCli(const Lines& args, const Lines& env, const std::string& log) {
    std::vector<char*> argv{const_cast<char*>(kCli.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&io, 1, 2);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, kCli.c_str(), &io, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&io);
    return pid;
}

// The wait status of a child.
int waitFor(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return status;
}

// The exit code of a run to its end (-1 when a signal ended it).
int runCli(const Lines& args, const Lines& env, const std::string& log) {
    const int status = waitFor(startCli(args, env, log));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- what is left -------------------------------------------------------------

// What fsck.fat -n and mdir say against a FAT image ("" when both take it).
std::string fatProblems(const std::string& img, const std::string& log) {
    if (test::run("fsck.fat -n " + quote(img) + " >" + quote(log) + " 2>&1") != 0) return "fsck.fat: " + textOf(log);
    if (test::runPeer("mdir -i " + quote(img) + " ::") != 0) return "mdir fails";
    return {};
}

// What the Vand reader says against an image: both sides' catalogues load
// and every listed file reads whole ("" when it takes them).
std::string vandProblems(const Bytes& img) {
    MemoryDisk disk(img);
    for (int side = 0; side < 2; ++side) {
        VandCatalogue catalogue;
        if (!catalogue.load(disk, side)) return "side " + std::to_string(side) + ": catalogue not read";
        VandFileSystem files(disk, side, catalogue);
        const FsResult<std::vector<FsEntry>> list = files.list("");
        if (!list.ok()) return "side " + std::to_string(side) + ": not listed";
        for (const FsEntry& e : list.value) {
            const FsResult<Bytes> data = files.readFile(e.name);
            if (!data.ok() || data.value.size() != e.size) return e.name + ": not read whole";
        }
    }
    return {};
}

// "" when the SAM reader reads the whole directory and every file whole.
std::string samProblems(const Bytes& img) {
    MemoryDisk disk(img);
    SamFileSystem files(disk);
    const FsResult<std::vector<FsEntry>> list = files.list("");
    if (!list.ok()) return "directory not read";
    for (const FsEntry& e : list.value) {
        const FsResult<Bytes> data = files.readFile(e.name);
        if (!data.ok() || data.value.size() != e.size) return e.name + ": not read whole";
    }
    return {};
}

// The names in a folder that a write through a temporary file leaves when
// it is not cleaned up.
Lines tempFilesIn(const std::string& dir) {
    Lines names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("~df", 0) == 0 && n.size() > 7 && n.substr(n.size() - 4) == ".tmp") names.push_back(n);
    }
    return names;
}

// ---- the verbs and their images -----------------------------------------------

enum class Kind { Fat, Vand, Sam, Convert };

struct Scenario {
    std::string what;
    Kind kind;
    std::string image;  // its name in the run's folder (the input of convert)
    Bytes start;        // its bytes before the run
    std::string out;    // convert's output in the run's folder
    Lines args;         // "IMG" and "OUT" stand for the paths in the run's folder
    // Checks a whole run's image (or output) against the files put.
    std::function<void(const std::string& image, const std::string& out)> checkWhole;
};

// The PC files the scenarios store, in `dir`.
void makeInputs(const std::string& dir) {
    fs::create_directories(dir);
    writeFile(dir + "/A.DAT", test::randomBytes(5000, 1));
    writeFile(dir + "/B.TXT", test::randomBytes(12000, 2));
    writeFile(dir + "/C.BIN", test::randomBytes(700, 3));
    writeFile(dir + "/raw.bin", test::randomBytes(1000, 4));
    writeFile(dir + "/pic.scr", test::randomBytes(6912, 5));
}

// An empty volume made by mformat (`format`: its -f size), with `files`
// copied in by mcopy.
Bytes mformatted(const TempDir& tmp, const char* format, const Lines& files) {
    const std::string img = tmp.file("made.img");
    fs::remove(img);
    EXPECT_EQ(test::runPeer(std::string("mformat -C -f ") + format + " -i " + quote(img) + " ::"), 0);
    for (const std::string& f : files) EXPECT_EQ(test::runPeer("mcopy -i " + quote(img) + " " + quote(f) + " ::"), 0);
    return readFile(img);
}

// The files named are on the FAT image with the bytes of the PC files of
// `dir` (read back by mcopy).
void expectFatFiles(const std::string& img, const std::string& dir, const Lines& names) {
    for (const std::string& name : names) {
        const std::string back = img + ".back";
        ASSERT_EQ(test::runPeer("mcopy -n -i " + quote(img) + " ::/" + name + " " + quote(back)), 0) << name;
        EXPECT_EQ(readFile(back), readFile(dir + "/" + name)) << name;
        fs::remove(back);
    }
}

// Side A's files as the Vand reader reads them, by name.
std::map<std::string, Bytes> vandFiles(const std::string& img) {
    MemoryDisk disk(readFile(img));
    VandCatalogue catalogue;
    EXPECT_TRUE(catalogue.load(disk, 0));
    VandFileSystem files(disk, 0, catalogue);
    std::map<std::string, Bytes> m;
    for (const FsEntry& e : files.list("").value) m[e.name] = files.readFile(e.name).value;
    return m;
}

std::vector<Scenario> fatScenarios(const TempDir& tmp, const std::string& in) {
    const Bytes empty = mformatted(tmp, "720", {});
    const auto puts = [in](const Lines& names) {
        return [in, names](const std::string& img, const std::string&) { expectFatFiles(img, in, names); };
    };
    return {
        {"put one file", Kind::Fat, "d.st", empty, "", {"put", "IMG", in + "/A.DAT"}, puts({"A.DAT"})},
        {"put three files", Kind::Fat, "d.st", empty, "", {"put", "IMG", in + "/A.DAT", in + "/B.TXT", in + "/C.BIN"},
         puts({"A.DAT", "B.TXT", "C.BIN"})},
        {"mkdir", Kind::Fat, "d.st", mformatted(tmp, "720", {in + "/A.DAT"}), "", {"mkdir", "IMG", "GAMES"},
         [](const std::string& img, const std::string&) {
             EXPECT_EQ(test::runPeer("mdir -i " + quote(img) + " ::/GAMES"), 0);
         }},
        {"rm two files", Kind::Fat, "d.st", mformatted(tmp, "720", {in + "/A.DAT", in + "/B.TXT", in + "/C.BIN"}), "",
         {"rm", "IMG", "A.DAT", "C.BIN"},
         [puts](const std::string& img, const std::string& out) {
             puts({"B.TXT"})(img, out);
             EXPECT_NE(test::runPeer("mdir -i " + quote(img) + " ::A.DAT"), 0);
         }},
        {"mv", Kind::Fat, "d.st", mformatted(tmp, "720", {in + "/A.DAT", in + "/B.TXT"}), "", {"mv", "IMG", "A.DAT", "D.DAT"},
         [in](const std::string& img, const std::string&) {
             const std::string back = img + ".back";
             ASSERT_EQ(test::runPeer("mcopy -n -i " + quote(img) + " ::/D.DAT " + quote(back)), 0);
             EXPECT_EQ(readFile(back), readFile(in + "/A.DAT"));
             fs::remove(back);
         }},
    };
}

std::vector<Scenario> vandScenarios(const TempDir&, const std::string& in) {
    const test::VandSample sample;
    return {
        {"zx put", Kind::Vand, "v.dsk", test::vandImage(), "", {"zx", "put", "IMG", in + "/raw.bin", in + "/pic.scr"},
         [in](const std::string& img, const std::string&) {
             EXPECT_EQ(vandFiles(img), (std::map<std::string, Bytes>{{"raw", readFile(in + "/raw.bin")},
                                                                      {"pic", readFile(in + "/pic.scr")}}));
         }},
        {"zx rm", Kind::Vand, "v.dsk", sample.img, "", {"zx", "rm", "IMG", "snap"},
         [sample](const std::string& img, const std::string&) {
             EXPECT_EQ(vandFiles(img), (std::map<std::string, Bytes>{{"GAME", sample.game}, {"prog", sample.prog}}));
         }},
    };
}

// A SAM disk of one file (over sector 40, so that it is told a SAM disk).
std::vector<Scenario> samScenarios(const TempDir&, const std::string& in) {
    test::SamImage disk;
    disk.file(0, {.type = 19, .name = "BOOT", .body = test::randomBytes(900, 7), .sectors = {40, 41}});
    return {
        {"sam put", Kind::Sam, "s.mgt", disk.bytes(), "", {"sam", "put", "IMG", in + "/raw.bin", in + "/A.DAT"},
         [in](const std::string& img, const std::string&) {
             MemoryDisk d(readFile(img));
             SamFileSystem files(d);
             EXPECT_EQ(files.readFile("raw.bin").value, readFile(in + "/raw.bin"));
             EXPECT_EQ(files.readFile("A.DAT").value, readFile(in + "/A.DAT"));
         }},
    };
}

// A 360K volume (40 cylinders, 2 sides, 9 sectors): 80 tracks to convert.
std::vector<Scenario> convertScenarios(const TempDir& tmp, const std::string& in) {
    const Bytes raw = mformatted(tmp, "360", {in + "/A.DAT", in + "/B.TXT"});
    const Bytes msa = test::msaFile({9, 40, 2}, raw, true);
    return {
        {"convert st to msa", Kind::Convert, "d.st", raw, "d.msa", {"convert", "IMG", "OUT"},
         [raw](const std::string&, const std::string& out) { EXPECT_EQ(test::rawOfMsa(readFile(out)), raw); }},
        {"convert msa to st", Kind::Convert, "d.msa", msa, "d.st", {"convert", "IMG", "OUT"},
         [raw](const std::string&, const std::string& out) { EXPECT_EQ(readFile(out), raw); }},
    };
}

// ---- runs -------------------------------------------------------------------

// One scenario's runs, each in a fresh folder holding the starting image.
class Runs {
public:
    Runs(const Scenario& s, const TempDir& tmp) : s_(s), dir_(tmp.file("run")), log_(tmp.file("log.txt")) {}

    // The folder made afresh with the starting image: the run's arguments.
    Lines fresh() {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        writeFile(image(), s_.start);
        Lines args = s_.args;
        for (std::string& a : args) a = a == "IMG" ? image() : a == "OUT" ? out() : a;
        return args;
    }
    // A run with the hook's variables `env`: its exit code.
    int run(const Lines& env) { return runCli(fresh(), env, log_); }
    // A run of `args` started, its output into the log.
    pid_t start(const Lines& args) { return startCli(args, {}, log_); }
    std::string image() const { return dir_ + "/" + s_.image; }
    std::string out() const { return dir_ + "/" + s_.out; }
    const std::string& dir() const { return dir_; }
    std::string log() const { return textOf(log_); }

private:
    const Scenario& s_;
    std::string dir_, log_;
};

// What a whole run leaves, and the writes it makes.
struct Whole {
    Bytes image, out;
    long writes = 0;
};

Whole wholeRun(const Scenario& s, Runs& runs, const std::string& countFile) {
    const int code = runs.run({"DF_TEST_COUNT_WRITES=" + countFile});
    EXPECT_EQ(code, 0) << s.what << ": " << runs.log();
    s.checkWhole(runs.image(), runs.out());
    Whole w{readFile(runs.image()), s.out.empty() ? Bytes{} : readFile(runs.out()), std::stol(textOf(countFile))};
    EXPECT_NE(s.kind == Kind::Convert ? w.out : w.image, s.start) << s.what << ": the whole run changed nothing";
    return w;
}

// What the readers say of an image, asked once for each distinct image.
class Readers {
public:
    explicit Readers(const TempDir& tmp) : scratch_(tmp.file("check.img")), log_(tmp.file("fsck.txt")) {}
    std::string problems(Kind kind, const Bytes& img) {
        const auto known = said_.find(img);
        if (known != said_.end()) return known->second;
        std::string p;
        if (kind == Kind::Fat) {
            writeFile(scratch_, img);
            p = fatProblems(scratch_, log_);
        } else if (kind == Kind::Vand) {
            p = vandProblems(img);
        } else if (kind == Kind::Sam) {
            p = samProblems(img);
        }
        return said_[img] = p;
    }

private:
    std::string scratch_, log_;
    std::map<Bytes, std::string> said_;
};

// "" when what a stopped or failed run left is the image as it was or as a
// whole run leaves it, which the readers take, and convert's output is
// absent or whole.
std::string leftProblems(const Scenario& s, const Runs& runs, const Whole& whole, Readers& readers) {
    const Bytes img = readFile(runs.image());
    if (s.kind == Kind::Convert) {
        if (img != s.start) return "the input changed";
        if (fs::exists(runs.out()) && readFile(runs.out()) != whole.out) return "the output is there but not whole";
        return {};
    }
    const std::string refused = readers.problems(s.kind, img);
    if (img == s.start || img == whole.image) return refused;
    return "the image is neither as it was nor as a whole run leaves it" + (refused.empty() ? "" : "; " + refused);
}

// The run stopped at each of its writes in turn, then failed at each.
void stopAndFailEveryWrite(const Scenario& s, const TempDir& tmp, Readers& readers) {
    Runs runs(s, tmp);
    const Whole whole = wholeRun(s, runs, tmp.file("count.txt"));
    ASSERT_GT(whole.writes, 0) << s.what;
    long stoppedInBetween = 0, failedInBetween = 0;
    for (long n = 1; n <= whole.writes; ++n) {
        const std::string at = s.what + ", write " + std::to_string(n) + ": ";
        EXPECT_EQ(runs.run({"DF_TEST_STOP_AT_WRITE=" + std::to_string(n)}), 99) << at << runs.log();
        const std::string afterStop = leftProblems(s, runs, whole, readers);
        EXPECT_EQ(afterStop, "") << at << "stopped";
        stoppedInBetween += !afterStop.empty();

        const int code = runs.run({"DF_TEST_FAIL_AT_WRITE=" + std::to_string(n)});
        EXPECT_TRUE(code == 1 || code == 2) << at << "failed: exit " << code << " " << runs.log();
        const std::string afterFail = leftProblems(s, runs, whole, readers);
        EXPECT_EQ(afterFail, "") << at << "failed";
        failedInBetween += !afterFail.empty();
        EXPECT_EQ(tempFilesIn(runs.dir()), Lines{}) << at << "failed";
    }
    std::cout << s.what << ": " << whole.writes << " writes; left in between: " << stoppedInBetween << " stopped, "
              << failedInBetween << " failed runs\n";
}

using Scenarios = std::vector<Scenario> (*)(const TempDir& tmp, const std::string& in);

// Each scenario stopped and failed at each of its writes.
void stopAndFailEveryWrite(Scenarios scenarios) {
    TempDir tmp;
    makeInputs(tmp.file("in"));
    Readers readers(tmp);
    for (const Scenario& s : scenarios(tmp, tmp.file("in"))) stopAndFailEveryWrite(s, tmp, readers);
}

TEST(CrashInjection, FatWritersLeaveTheOldOrTheNewImage) {
    needFatPeers();
    stopAndFailEveryWrite(fatScenarios);
}

TEST(CrashInjection, VandWritersLeaveTheOldOrTheNewImage) { stopAndFailEveryWrite(vandScenarios); }

TEST(CrashInjection, SamPutLeavesTheOldOrTheNewImage) { stopAndFailEveryWrite(samScenarios); }

TEST(CrashInjection, ConvertLeavesNoOutputOrAWholeOne) {
    needFatPeers();
    stopAndFailEveryWrite(convertScenarios);
}

// ---- SIGTERM during a long put --------------------------------------------------

// The names the root of a FAT image lists (mdir -b).
std::set<std::string> rootNames(const std::string& img, const std::string& listing) {
    EXPECT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mdir -b -i " + quote(img) + " :: >" + quote(listing)), 0);
    std::set<std::string> names;
    for (const std::string& line : test::lines(textOf(listing))) names.insert(line.substr(line.rfind('/') + 1));
    return names;
}

// An image a put of `names` (files of `in`) left: clean for fsck.fat, and
// holding the files before some point in their order, each with its bytes
// (read back by mcopy); how many.
std::size_t expectWholeFilesBefore(const std::string& img, const std::string& in, const Lines& names, const TempDir& tmp) {
    EXPECT_EQ(fatProblems(img, tmp.file("fsck.txt")), "");
    const std::set<std::string> listed = rootNames(img, tmp.file("dir.txt"));
    const std::size_t k = std::min(listed.size(), names.size());
    EXPECT_EQ(listed, std::set<std::string>(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(k)));
    const std::string back = tmp.file("back");
    fs::remove_all(back);
    fs::create_directories(back);
    if (!listed.empty()) {
        EXPECT_EQ(test::runPeer("mcopy -n -i " + quote(img) + " '::*' " + quote(back + "/")), 0);
    }
    for (const std::string& name : listed) EXPECT_EQ(readFile(back + "/" + name), readFile(in + "/" + name)) << name;
    return listed.size();
}

// 5 runs of a 100-file put sent SIGTERM at seeded random moments of the
// time a whole run takes: each ends (0, 130, or by the signal before the
// program watches for it) with a clean image that holds whole files only,
// the first ones of the batch.
TEST(CrashInjection, SigtermDuringAHundredFilePut) {
    needFatPeers();
    TempDir tmp;
    const std::string in = tmp.file("in");
    fs::create_directories(in);
    Lines names, args = {"put", "IMG"};
    for (int i = 0; i < 100; ++i) {
        names.push_back("F" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + ".DAT");
        writeFile(in + "/" + names.back(), test::randomBytes(2000 + 50 * static_cast<std::size_t>(i), 300u + i));
        args.push_back(in + "/" + names.back());
    }
    const Scenario s{"put 100 files", Kind::Fat, "d.st", mformatted(tmp, "720", {}), "", args, {}};
    Runs runs(s, tmp);
    // The time of a whole run: the shortest of three (the first reads the
    // files from the disk).
    auto took = std::chrono::microseconds::max();
    for (int k = 0; k < 3; ++k) {
        const Lines whole = runs.fresh();
        const auto began = std::chrono::steady_clock::now();
        ASSERT_EQ(waitFor(runs.start(whole)), 0) << runs.log();
        took = std::min(took, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began));
    }
    EXPECT_EQ(expectWholeFilesBefore(runs.image(), in, names, tmp), names.size());

    std::mt19937 random(2024);
    std::uniform_int_distribution<long> moment(0, took.count());
    for (int k = 0; k < 5; ++k) {
        const long at = moment(random);
        SCOPED_TRACE("SIGTERM after " + std::to_string(at) + " us");
        const pid_t pid = runs.start(runs.fresh());
        std::this_thread::sleep_for(std::chrono::microseconds(at));
        ::kill(pid, SIGTERM);
        const int status = waitFor(pid);
        const bool ended = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 130);
        EXPECT_TRUE(ended || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)) << status << " " << runs.log();
        expectWholeFilesBefore(runs.image(), in, names, tmp);
    }
}

}  // namespace
}  // namespace df
