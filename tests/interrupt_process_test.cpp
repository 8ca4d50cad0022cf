// diskferry-cli as a real process ended by SIGTERM while it reads a floppy
// into an image: the virtual drive writes its trace into a pipe that this
// test reads, so the child waits on it at a known point, part way through
// the tracks. One signal: the verb stops after the track, exits 130 and says
// how far it got; a second one ends it at once. Either way the image that
// was there is as it was and no temporary file is left beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/disks.h"
#include "support/fakes.h"

namespace df {
namespace {

using test::Bytes;
using test::readFile;

const std::string kCli = DF_CLI_BINARY;

// The child: diskferry-cli with `args`, stderr into `errPath`.
pid_t start(const std::vector<std::string>& args, const std::string& errPath) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv{const_cast<char*>(kCli.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kCli.c_str(), argv.data());
    _exit(127);
}

// A pipe at `path` of the smallest size, open for reading, unbuffered: a
// writer waits once it is a page ahead. `writer` holds the pipe open until
// the child has it too (a pipe without writers reads as ended).
std::FILE* smallPipe(const std::string& path, int& writer) {
    if (mkfifo(path.c_str(), 0600) != 0) return nullptr;
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    writer = ::open(path.c_str(), O_WRONLY);
    fcntl(reader, F_SETPIPE_SZ, 4096);
    fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = fdopen(reader, "r");
    if (f) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

// Reads the trace until `reads` data reads have passed (the child then
// waits on its next line once the pipe is full), then nothing more.
void readTraceUntil(std::FILE* trace, int reads) {
    char line[512];
    for (int seen = 0; seen < reads && std::fgets(line, sizeof line, trace);)
        if (std::string(line).starts_with("IOCTL_FDCMD_READ_DATA")) ++seen;
}

// Waits (up to 10 s) until the pipe is full, so that the child is held in
// its next write whatever the machine's load: a signal then finds it there.
void waitUntilFull(std::FILE* trace) {
    const int fd = fileno(trace);
    const int capacity = fcntl(fd, F_GETPIPE_SZ);
    for (int waited = 0; waited < 10000; waited += 5) {
        int queued = 0;
        if (::ioctl(fd, FIONREAD, &queued) == 0 && queued >= capacity) return;
        usleep(5000);
    }
}

void drain(std::FILE* trace) {
    char buf[4096];
    while (std::fread(buf, 1, sizeof buf, trace) > 0) {
    }
}

int exitCodeOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(InterruptProcess, ImageStopsAtATrackOrAtOnceAndLeavesTheOldImage) {
    struct Case {
        const char* what;
        int signals;
        std::string errPattern;  // the whole of stderr
    };
    const Case cases[] = {
        {"one SIGTERM", 1,
         "diskferry-cli: interrupted: ([0-9]+) of 160 tracks read, .*/out\\.st not written\n"},
        {"two: at once", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        const Bytes disk = test::rawDisk({9, 80, 2}, 11, test::fatBootSector(test::pc720kBoot()));
        test::writeFile(tmp.file("disk.st"), disk);
        const Bytes old{'o', 'l', 'd'};
        test::writeFile(tmp.file("out.st"), old);
        int writer = -1;
        std::FILE* trace = smallPipe(tmp.file("trace"), writer);
        ASSERT_NE(trace, nullptr);
        const pid_t pid = start({"image", tmp.file("out.st"), "--force", "--virtual-drive", tmp.file("disk.st"),
                                 "--virtual-trace", tmp.file("trace")},
                                tmp.file("err"));
        // Well into the tracks: the image is being written beside out.st.
        readTraceUntil(trace, 60);
        ::close(writer);
        waitUntilFull(trace);
        for (int s = 0; s < c.signals; ++s) {
            kill(pid, SIGTERM);
            usleep(100000);
        }
        drain(trace);
        std::fclose(trace);
        EXPECT_EQ(exitCodeOf(pid), 130);
        const Bytes errBytes = readFile(tmp.file("err"));
        const std::string err(errBytes.begin(), errBytes.end());
        std::smatch m;
        if (c.signals == 1) {
            ASSERT_TRUE(std::regex_match(err, m, std::regex(c.errPattern))) << err;
            const int done = std::stoi(m[1]);
            EXPECT_GT(done, 40);
            EXPECT_LT(done, 160);
        } else {
            EXPECT_EQ(err, c.errPattern);
        }
        EXPECT_EQ(readFile(tmp.file("out.st")), old);
        EXPECT_EQ(readFile(tmp.file("disk.st")), disk);
        EXPECT_EQ(filesIn(tmp.path()),
                  (std::vector<std::string>{"disk.st", "err", "out.st", "trace"}));
    }
}

}  // namespace
}  // namespace df
