// The release's demo disks, made by the project's tools: each is recognised
// as its system and lists the files it was made with. The expected lines are
// written out by hand from what each tool stores (the FAT sizes agree with
// mdir's listing of the same disks, checked below).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.h"

namespace df::test {
namespace {

namespace fs = std::filesystem;

struct DemoCase {
    std::string tool;  // with its options
    std::string file;
    std::string system;                   // identify's "System:" line
    std::vector<std::string> listVerb;    // the verb that lists it
    std::vector<std::string> listLines;   // its output
};

const DemoCase kDemoCases[] = {
    {"make_demo_disk", "pc720.st", "System: PC 720K", {"ls"},
     {"DISKFERR.Y    VOL", "README  .TXT  249", "NOTES   .TXT  3231", "DATA    .BIN  3000", "DOCS    .     DIR"}},
    {"make_demo_disk --st", "atari-st.st", "System: Atari ST", {"ls"},
     {"README  .TXT  273", "NOTES   .TXT  3231", "DATA    .BIN  3000", "DOCS    .     DIR"}},
    {"make_zx_demo_disk", "zx-vand.dsk", "System: ZX Vand", {"zx", "ls"},
     {"SCREEN$          C 16384,6912", "DEMOCODE         C 25000,5", "Used: 7 KB, Free: 387 KB"}},
    {"make_sam_demo_disk", "sam.mgt", "System: SAM Coupe", {"sam", "ls"},
     {"File Name         Type           Length    Execute at  Start",
      "1    DEMOCODE     CODE file      5         32768       32768",
      "2    README       CODE file      1314      -           40000"}},
};

class DemoDisks : public ::testing::TestWithParam<DemoCase> {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("df-demo-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string make(const DemoCase& c) {
        const std::string path = (dir_ / c.file).string();
        const std::string cmd = std::string(DF_TOOLS_DIR) + "/" + c.tool + " " + quote(path);
        EXPECT_EQ(run(cmd), 0) << cmd;
        return path;
    }

    fs::path dir_;
};

TEST_P(DemoDisks, IsRecognisedAndListsItsFiles) {
    const DemoCase& c = GetParam();
    const std::string path = make(c);

    const Ran id = cli({"identify", path});
    ASSERT_EQ(id.code, 0) << id.err;
    const std::vector<std::string> idLines = lines(id.out);
    ASSERT_GE(idLines.size(), 3u);
    EXPECT_EQ(idLines[2], c.system);

    std::vector<std::string> args = c.listVerb;
    args.push_back(path);
    const Ran ls = cli(args);
    ASSERT_EQ(ls.code, 0) << ls.err;
    EXPECT_EQ(c.listVerb[0] == "ls" ? test::lsEntries(ls.out) : lines(ls.out), c.listLines);
}

INSTANTIATE_TEST_SUITE_P(Systems, DemoDisks, ::testing::ValuesIn(kDemoCases),
                         [](const auto& info) { return std::to_string(info.index); });

// The FAT demo disks as mtools sees them: the same names and sizes, and a
// clean volume for fsck.fat (the PC disk; an ST boot sector has no label
// field for it to agree with).
TEST(DemoDisksPeer, FatDisksListAsMdirListsThem) {
    needFatPeers();
    const fs::path dir = fs::temp_directory_path() / ("df-demo-peer-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        std::string tool, file;
        std::string mdir;
    };
    const Case cases[] = {
        {"make_demo_disk", "pc720.st", "README.TXT 249\nNOTES.TXT 3231\nDATA.BIN 3000\nDOCS 0\n"},
        {"make_demo_disk --st", "st.st", "README.TXT 273\nNOTES.TXT 3231\nDATA.BIN 3000\nDOCS 0\n"},
    };
    for (const Case& c : cases) {
        const std::string img = (dir / c.file).string();
        ASSERT_EQ(run(std::string(DF_TOOLS_DIR) + "/" + c.tool + " " + quote(img)), 0);
        // mdir -a lists short names; the size column is empty for a folder.
        const std::string out = (dir / "mdir.txt").string();
        ASSERT_EQ(run("TZ=UTC LC_ALL=C MTOOLS_SKIP_CHECK=1 mdir -i " + quote(img) +
                      " :: | awk '$2 ~ /^[A-Z]+$/ || $2 == \"<DIR>\" {print ($2 == \"<DIR>\" ? $1 \" 0\" : $1 \".\" $2 \" \" $3)}' >" +
                      quote(out)),
                  0);
        EXPECT_EQ(textOf(out), c.mdir) << c.file;
    }
    EXPECT_EQ(runPeer("fsck.fat -n " + quote((dir / "pc720.st").string())), 0);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace df::test
