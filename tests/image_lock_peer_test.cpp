// Writers of one image file one at a time, and an image that a failed write
// leaves as it was. Volumes are made by mformat; what is on them afterwards
// is read by mdir and mcopy and checked by fsck.fat -n. Two writers run as
// two diskferry-cli processes; the lock another process holds is taken here
// with flock on the lock file beside the image.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_run.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "support/image_lock.h"

namespace df {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::HeldLock;
using test::cli;
using test::needFatPeers;
using test::quote;
using test::Ran;
using test::readFile;
using test::TempDir;
using test::textOf;
using test::writeFile;

const std::string kCli = DF_CLI_BINARY;

// A 720K volume made by mformat.
std::string freshImage(const TempDir& tmp) {
    const std::string img = tmp.file("d.st");
    EXPECT_EQ(test::runPeer("mformat -C -f 720 -i " + quote(img) + " ::"), 0);
    return img;
}

void expectCleanForFsck(const std::string& img, const TempDir& tmp) {
    const std::string log = tmp.file("fsck.txt");
    const int rc = test::run("fsck.fat -n " + quote(img) + " >" + quote(log) + " 2>&1");
    EXPECT_EQ(rc, 0) << textOf(log);
}

// The names of the folder's entries.
std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// 20 rounds of two put processes at once on one image, each adding its own
// file: every file is there afterwards with its bytes, and the volume is
// clean.
TEST(ImageLockPeer, TwoPutsAtOnceLoseNothing) {
    needFatPeers();
    TempDir tmp;
    const std::string img = freshImage(tmp);
    std::vector<std::string> names;
    std::string script = "codes=''\n";
    for (int i = 0; i < 20; ++i) {
        const std::string a = "A" + std::to_string(i) + ".DAT", b = "B" + std::to_string(i) + ".DAT";
        writeFile(tmp.file(a), test::randomBytes(1000 + 700 * static_cast<std::size_t>(i), 100u + i));
        writeFile(tmp.file(b), test::randomBytes(3000 + 300 * static_cast<std::size_t>(i), 200u + i));
        names.insert(names.end(), {a, b});
        script += quote(kCli) + " put " + quote(img) + " " + quote(tmp.file(a)) + " & pa=$!\n" + quote(kCli) + " put " +
                  quote(img) + " " + quote(tmp.file(b)) + " & pb=$!\n" +
                  "wait $pa; codes=\"$codes$?\"; wait $pb; codes=\"$codes$?\"\n";
    }
    script += "printf %s \"$codes\" >" + quote(tmp.file("codes.txt")) + "\n";
    writeFile(tmp.file("run.sh"), Bytes(script.begin(), script.end()));
    ASSERT_EQ(test::run("sh " + quote(tmp.file("run.sh")) + " 2>" + quote(tmp.file("err.txt"))), 0);
    EXPECT_EQ(textOf(tmp.file("codes.txt")), std::string(40, '0')) << textOf(tmp.file("err.txt"));

    ASSERT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mdir -b -i " + quote(img) + " :: >" + quote(tmp.file("dir.txt"))), 0);
    std::set<std::string> listed;
    for (const std::string& line : test::lines(textOf(tmp.file("dir.txt")))) listed.insert(line.substr(line.rfind('/') + 1));
    EXPECT_EQ(listed, std::set<std::string>(names.begin(), names.end()));
    expectCleanForFsck(img, tmp);
    for (const std::string& name : names) {
        const std::string back = tmp.file("back_" + name);
        ASSERT_EQ(test::runPeer("mcopy -n -i " + quote(img) + " ::/" + name + " " + quote(back)), 0) << name;
        EXPECT_EQ(readFile(back), readFile(tmp.file(name))) << name;
    }
}

// A lock another process holds: a writer waits 5 s for it, then fails with
// the image untouched; a reader shares a reader's lock at once; a writer
// whose wait ends in time writes.
TEST(ImageLockPeer, AWriterWaitsFiveSecondsForTheImage) {
    needFatPeers();
    TempDir tmp;
    const std::string img = freshImage(tmp);
    const std::string file = tmp.file("F.DAT");
    writeFile(file, test::randomBytes(5000, 7));
    const Bytes before = readFile(img);
    {
        HeldLock held(img, LOCK_SH);
        const auto start = std::chrono::steady_clock::now();
        const Ran put = cli({"put", img, file});
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(put.code, 2);
        EXPECT_EQ(put.err, "diskferry-cli: " + img + " is in use by another process\n");
        EXPECT_GE(waited, std::chrono::seconds(5));
        EXPECT_LT(waited, std::chrono::seconds(6));
        EXPECT_EQ(readFile(img), before);
        const Ran ls = cli({"ls", img});
        EXPECT_EQ(ls.code, 0) << ls.err;
    }
    HeldLock held(img, LOCK_EX);
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        held.release();
    });
    const Ran put = cli({"put", img, file});
    letGo.join();
    EXPECT_EQ(put.code, 0) << put.err;
    const std::string back = tmp.file("back");
    ASSERT_EQ(test::runPeer("mcopy -n -i " + quote(img) + " ::/F.DAT " + quote(back)), 0);
    EXPECT_EQ(readFile(back), readFile(file));
    expectCleanForFsck(img, tmp);
}

// A put whose new image cannot be written (the file size limit stops the
// copy, as a full disk would; every temporary name taken): the image is
// byte-identical and nothing new is left beside it.
TEST(ImageLockPeer, AFailedSaveLeavesTheImageAsItWas) {
    needFatPeers();
    struct Case {
        const char* what;
        const char* shellBefore;  // run before the put, in its shell
        bool takeTempNames;
    };
    const Case cases[] = {
        {"write fails", "trap '' XFSZ; ulimit -f 100; ", false},
        {"no temporary name free", "", true},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        const std::string img = freshImage(tmp);
        const std::string file = tmp.file("F.DAT");
        writeFile(file, test::randomBytes(5000, 9));
        if (c.takeTempNames)
            for (int i = 0; i < 1000; ++i) writeFile(tmp.file("~df" + std::to_string(i) + ".tmp"), {});
        const std::set<std::string> before = entries(tmp.path());
        const Bytes bytes = readFile(img);
        const std::string err = tmp.file("err.txt");
        const int rc = test::run(std::string(c.shellBefore) + quote(kCli) + " put -q " + quote(img) + " " + quote(file) +
                                 " 2>" + quote(err));
        EXPECT_EQ(WEXITSTATUS(rc), 2) << c.what;
        EXPECT_EQ(textOf(err), "diskferry-cli: " + file + ": could not be written to " + img + "\n") << c.what;
        EXPECT_EQ(readFile(img), bytes) << c.what;
        std::set<std::string> after = entries(tmp.path());
        after.erase("err.txt");
        after.erase("d.st.dflock");
        EXPECT_EQ(after, before) << c.what;
    }
}

}  // namespace
}  // namespace df
