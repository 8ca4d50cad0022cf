// The habits of the command line that every verb shares: -h and help VERB,
// the groups' verb lists, usage lines that name each option once.
#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli/verb.h"
#include "support/cli_run.h"
#include "support/disks.h"

namespace df {
namespace {

using test::cli;
using test::lines;
using test::Ran;
using test::TempDir;
using Lines = std::vector<std::string>;

// A blank 720K volume made by mformat.
std::string blankVolume(const TempDir& tmp, const std::string& name) {
    const std::string path = tmp.file(name);
    EXPECT_EQ(test::runPeer("mformat -C -f 720 -i " + test::quote(path) + " ::"), 0);
    return path;
}

// ---- Help ---------------------------------------------------------------------

// -h, --help and help VERB print the same text; its usage line names a
// required option once (in the operands) and every other option in brackets.
TEST(CliHelp, EveryWayToAskGivesTheVerbsHelp) {
    const std::pair<Lines, std::string> cases[] = {
        {{"get"}, "Usage: diskferry-cli get IMAGE [PATH...] -d DIR [--force] [--short] [--utc] [--json]"},
        {{"zx", "get"}, "Usage: diskferry-cli zx get IMAGE NAME... -d DIR [--side A|B] [--bin] [--force] [--json]"},
        {{"sam", "get"}, "Usage: diskferry-cli sam get IMAGE [NAME...] -d DIR [--log] [--force] [--json]"},
        {{"identify"},
         "Usage: diskferry-cli identify IMAGE|--floppy [--json] [--virtual-drive PATH] [--virtual-faults FILE] "
         "[--virtual-trace FILE] [--virtual-timing] [--virtual-latency MS] [--virtual-rpm RPM]"},
        {{"zx", "ls"}, "Usage: diskferry-cli zx ls IMAGE [--side A|B] [--json]"},
    };
    for (const auto& [verb, usage] : cases) {
        Lines dashH = verb, dashDashHelp = verb, help{"help"};
        dashH.push_back("-h");
        dashDashHelp.push_back("--help");
        help.insert(help.end(), verb.begin(), verb.end());
        const Ran a = cli(dashH), b = cli(dashDashHelp), c = cli(help);
        EXPECT_EQ(a.code, 0) << usage;
        EXPECT_EQ(b.code, 0) << usage;
        EXPECT_EQ(c.code, 0) << usage;
        ASSERT_FALSE(a.out.empty());
        EXPECT_EQ(lines(a.out)[0], usage);
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(c.out, a.out);
        EXPECT_EQ(a.err + b.err + c.err, "");
        EXPECT_EQ(lines(a.out).back(), "  --help" + std::string(lines(a.out).back().size() - 27, ' ') + "this text (also -h)");
    }
}

// A group's verbs with --help, -h or help GROUP; the group alone is bad
// usage; an unknown verb, of a group or not, is named.
TEST(CliHelp, GroupsListTheirVerbsAndUnknownVerbsAreNamed) {
    const std::string samHelp =
        "Usage: diskferry-cli sam VERB [OPERANDS] [OPTIONS]\n"
        "\n"
        "Verbs:\n"
        "  sam ls IMAGE                    the directory of a SAM Coupe image\n"
        "  sam get IMAGE [NAME...] -d DIR  files from a SAM Coupe image into DIR as the extractor's Extract writes them\n"
        "  sam put IMAGE FILE...           PC files into a SAM Coupe image as CODE files (raw images only)\n"
        "\n"
        "  diskferry-cli sam VERB --help    the verb's options\n";
    for (const Lines& args : {Lines{"sam", "--help"}, Lines{"sam", "-h"}, Lines{"help", "sam"}}) {
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 0) << args[1];
        EXPECT_EQ(r.out, samHelp) << args[1];
        EXPECT_EQ(r.err, "");
    }
    const Ran zx = cli({"zx", "--help"});
    EXPECT_EQ(lines(zx.out)[0], "Usage: diskferry-cli zx VERB [OPERANDS] [OPTIONS]");
    Lines zxVerbs;
    for (const std::string& l : lines(zx.out))
        if (l.rfind("  zx ", 0) == 0) zxVerbs.push_back(l.substr(0, l.find(' ', 5)));
    EXPECT_EQ(zxVerbs, (Lines{"  zx ls", "  zx get", "  zx put", "  zx rm"}));

    const std::pair<Lines, std::string> bad[] = {
        {{"zx"}, "diskferry-cli zx: no verb given (see diskferry-cli zx --help)\n"},
        {{"sam"}, "diskferry-cli sam: no verb given (see diskferry-cli sam --help)\n"},
        {{"zx", "frob"}, "diskferry-cli: unknown verb \"zx frob\" (see diskferry-cli zx --help)\n"},
        {{"help", "frob"}, "diskferry-cli: unknown verb \"frob\" (see diskferry-cli --help)\n"},
        {{"help", "zx", "frob"}, "diskferry-cli: unknown verb \"zx frob\" (see diskferry-cli --help)\n"},
        {{"help", "ls", "x.st"}, "diskferry-cli: unknown verb \"ls x.st\" (see diskferry-cli --help)\n"},
    };
    for (const auto& [args, err] : bad) {
        const Ran r = cli(args);
        EXPECT_EQ(r.code, 2) << err;
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.out, "") << err;
    }
    // help alone is the program's help.
    EXPECT_EQ(cli({"help"}).out, cli({"--help"}).out);
}

// ---- What a verb did, on stderr ------------------------------------------------

// Each verb that changes things ends with its counts on stderr; -v names
// each file done before them, -q leaves them out (failures are still told).
// Run in order on one image: each case starts where the one before ended.
TEST(CliReport, VerbsThatChangeThingsSumUpOnStderr) {
    test::needFatPeers();
    TempDir tmp;
    const std::string d = blankVolume(tmp, "d.st"), a = tmp.file("a.txt"), b = tmp.file("b.bin");
    test::writeFile(a, {'a', 'b', 'c'});
    test::writeFile(b, test::randomBytes(1234, 1));
    std::filesystem::create_directory(tmp.file("out"));
    const std::string there = ": a file or folder of that name is already in the folder\n";
    const struct {
        Lines args;
        int code;
        std::string err;
    } cases[] = {
        {{"put", d, a, b}, 0, "put: 2 done\n"},
        {{"put", d, a, "-v"}, 2, "diskferry-cli: " + a + there + "put: 0 done, 1 failed\n"},
        {{"put", d, a, "-q"}, 2, "diskferry-cli: " + a + there},
        {{"mkdir", d, "X", "-v"}, 0, "mkdir: X done (0 bytes)\nmkdir: 1 done\n"},
        {{"mkdir", d, "X", "-q"}, 2, "diskferry-cli: " + d + ": X" + there},
        {{"mv", d, "A.TXT", "X", "-v"}, 0, "mv: A.TXT done (0 bytes)\nmv: 1 done\n"},
        {{"rm", d, "B.BIN", "-v"}, 0, "rm: B.BIN done (1234 bytes)\nrm: 1 done\n"},
        {{"get", d, "-d", tmp.file("out"), "-v"}, 0, "get: X/A.TXT done (3 bytes)\nget: 1 done\n"},
        {{"get", d, "X/A.TXT", "NONE", "-d", tmp.file("out"), "--force"}, 1,
         "diskferry-cli: " + d + ": NONE: not on the disk\nget: 1 done, 1 failed\n"},
        {{"get", d, "-d", tmp.file("out"), "-q", "-v"}, 2,
         "diskferry-cli: " + tmp.file("out") + "/X/A.TXT: exists (use --force to replace it)\n"},
        {{"convert", d, tmp.file("d.msa"), "-v"}, 0, "convert: 1440 sectors written to " + tmp.file("d.msa") + "\n"},
        {{"convert", tmp.file("d.msa"), tmp.file("e.st"), "-q"}, 0, ""},
        // Verbs that only read take neither option.
        {{"cat", d, "X/A.TXT", "-v"}, 2, "diskferry-cli cat: unknown option -v (see diskferry-cli cat --help)\n"},
        {{"ls", d, "-q"}, 2, "diskferry-cli ls: unknown option -q (see diskferry-cli ls --help)\n"},
    };
    for (const auto& c : cases) {
        const Ran r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "") << c.args[0];
    }
    EXPECT_EQ(test::readFile(tmp.file("out/X/A.TXT")), (test::Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(test::readFile(tmp.file("e.st")), test::readFile(d));
}

// ---- --json of the verbs that write an image, a floppy or a picture -------------

// One object with what the verb did on stdout (the line on stderr left out
// with -q); cat's stdout is the file's bytes, so it takes no --json.
TEST(CliJson, VerbsThatWriteTellWhatTheyDid) {
    test::needFatPeers();
    TempDir tmp;
    const std::string d = blankVolume(tmp, "d.st"), t = tmp.path() + "/";
    test::writeFile(tmp.file("p.pch"), test::randomBytes(102470, 4));  // a whole PCH file
    test::writeFile(tmp.file("a.txt"), {'a'});
    ASSERT_EQ(cli({"put", d, tmp.file("a.txt"), "-q"}).code, 0);
    std::filesystem::copy_file(d, tmp.file("v.st"));
    const std::string vd = "--virtual-drive=" + tmp.file("v.st");
    const auto q = [](const std::string& s) { return "\"" + s + "\""; };
    const struct {
        Lines args;
        std::string out;
    } cases[] = {
        {{"convert", d, t + "x.msa", "--json", "-q"},
         R"({"verb":"convert","input":)" + q(d) + R"(,"output":)" + q(t + "x.msa") + R"(,"kind":"msa","sectors":1440})"},
        {{"image", t + "o.st", vd, "--json", "-q"},
         R"({"verb":"image","output":)" + q(t + "o.st") + R"(,"kind":"raw","sectors":1440,"badSectors":0})"},
        {{"image", t + "o.msa", vd, "--json", "-q"},
         R"({"verb":"image","output":)" + q(t + "o.msa") + R"(,"kind":"msa","sectors":1440,"badSectors":0})"},
        {{"image", t + "o.stt", vd, "--json", "-q"},
         R"({"verb":"image","output":)" + q(t + "o.stt") + R"(,"kind":"stt","tracks":160,"badTracks":0})"},
        {{"write", t + "o.st", vd, "--json", "-q"},
         R"({"verb":"write","input":)" + q(t + "o.st") + R"(,"sectors":1440,"failedSectors":0})"},
        {{"write", t + "o.stt", vd, "--json", "-q"},
         R"({"verb":"write","input":)" + q(t + "o.stt") + R"(,"tracks":160,"problems":0})"},
        {{"pic", t + "p.pch", t + "p.bmp", "--json", "-q"},
         R"({"verb":"pic","input":)" + q(t + "p.pch") + R"(,"output":)" + q(t + "p.bmp") + R"(,"bytes":192054})"},
    };
    for (const auto& c : cases) {
        const Ran r = cli(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out + "\n");
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(test::readFile(tmp.file("o.st")), test::readFile(d));
    EXPECT_EQ(test::readFile(tmp.file("v.st")), test::readFile(d));
    // Without -q the line on stderr as well.
    const Ran both = cli({"convert", t + "x.msa", t + "y.st", "--json"});
    EXPECT_EQ(both.err, "convert: 1440 sectors written to " + t + "y.st\n");
    EXPECT_EQ(both.out, R"({"verb":"convert","input":)" + q(t + "x.msa") + R"(,"output":)" + q(t + "y.st") +
                            R"(,"kind":"raw","sectors":1440})" "\n");
    const Ran cat = cli({"cat", d, "A.TXT", "--json"});
    EXPECT_EQ(cat.code, 2);
    EXPECT_EQ(cat.out, "");
    EXPECT_EQ(cat.err, "diskferry-cli cat: unknown option --json (see diskferry-cli cat --help)\n");
}

// ---- ls and the times of FAT entries ------------------------------------------

// A peer command run with the time zone of the test's clock, as text.
std::string peerOut(const std::string& cmd, const TempDir& tmp, const std::string& tz) {
    const std::string out = tmp.file("peer.txt");
    EXPECT_EQ(test::run("TZ=" + tz + " LC_ALL=C MTOOLS_SKIP_CHECK=1 " + cmd + " >" + test::quote(out) + " 2>&1"), 0) << cmd;
    return test::textOf(out);
}

// The process's time zone set for a test, and put back after it.
class ZoneForTest {
public:
    explicit ZoneForTest(const char* tz) {
        if (const char* was = std::getenv("TZ")) was_ = was;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneForTest() {
        if (was_)
            setenv("TZ", was_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> was_;
};

long long mtimeOf(const std::string& path) {
    const auto t = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path));
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// 2010-06-07 08:09:10 UTC; 03:09:10 in a zone five hours behind it.
constexpr long long kPcTime = 1275898150;

// put stamps entries with the PC file's time in the process's time zone
// as mcopy -m does (mdir reads the same date and time from both), or in
// UTC with --utc; ls shows what the entry holds; get sets PC files' times
// back the same way.
TEST(CliTimes, EntriesHoldLocalTimeAsMtoolsWritesIt) {
    test::needFatPeers();
    const ZoneForTest zone("XYZ+5");
    TempDir tmp;
    const std::string d = blankVolume(tmp, "d.st"), a = tmp.file("a.txt");
    test::writeFile(a, {'x'});
    std::filesystem::last_write_time(
        a, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(kPcTime))));
    ASSERT_EQ(cli({"put", d, a, "-q"}).code, 0);
    std::filesystem::copy_file(a, tmp.file("u.txt"));
    std::filesystem::last_write_time(tmp.file("u.txt"), std::filesystem::last_write_time(a));
    ASSERT_EQ(cli({"put", d, tmp.file("u.txt"), "--utc", "-q"}).code, 0);
    ASSERT_EQ(test::run("TZ=XYZ+5 MTOOLS_SKIP_CHECK=1 mcopy -m -i " + test::quote(d) + " " + test::quote(a) + " ::M.TXT"), 0);

    const std::string mdir = peerOut("mdir -i " + test::quote(d) + " ::", tmp, "XYZ+5");
    for (const char* line : {"A        TXT         1 2010-06-07   3:09", "U        TXT         1 2010-06-07   8:09",
                             "M        TXT         1 2010-06-07   3:09"})
        EXPECT_NE(mdir.find(line), std::string::npos) << line << "\n" << mdir;
    EXPECT_EQ(test::lsEntries(cli({"ls", d}).out), (Lines{"A       .TXT  1", "U       .TXT  1", "M       .TXT  1"}));
    EXPECT_EQ(lines(cli({"ls", d}).out)[0], "A       .TXT  1         2010-06-07 03:09");
    EXPECT_EQ(lines(cli({"ls", d}).out)[1], "U       .TXT  1         2010-06-07 08:09");

    // get: the entries' times as local time, or with --utc as UTC.
    for (const bool utc : {false, true}) {
        const std::string out = tmp.file(utc ? "utc" : "local");
        std::filesystem::create_directory(out);
        Lines args{"get", d, "-d", out, "-q"};
        if (utc) args.push_back("--utc");
        ASSERT_EQ(cli(args).code, 0);
        const long long shift = utc ? -5 * 3600 : 0;
        EXPECT_EQ(mtimeOf(out + "/A.TXT"), kPcTime + shift) << utc;
        EXPECT_EQ(mtimeOf(out + "/M.TXT"), kPcTime + shift) << utc;
        EXPECT_EQ(mtimeOf(out + "/U.TXT"), kPcTime + 5 * 3600 + shift) << utc;
    }
    EXPECT_EQ(test::runPeer("fsck.fat -n " + test::quote(d)), 0);
}

// ls's totals: the files listed and their bytes, and the free bytes
// mdir counts on the same volume.
TEST(CliLs, TheTotalsLineCountsAsMdirDoes) {
    test::needFatPeers();
    TempDir tmp;
    for (const char* size : {"720", "1440"}) {
        const std::string d = tmp.file(std::string("d") + size + ".img");
        ASSERT_EQ(test::runPeer("mformat -C -f " + std::string(size) + " -i " + test::quote(d) + " ::"), 0);
        test::writeFile(tmp.file("a.bin"), test::randomBytes(3000, 1));
        test::writeFile(tmp.file("b.bin"), test::randomBytes(1, 2));
        ASSERT_EQ(test::runPeer("mmd -i " + test::quote(d) + " ::SUB"), 0);
        ASSERT_EQ(test::runPeer("mcopy -i " + test::quote(d) + " " + test::quote(tmp.file("a.bin")) + " " +
                                test::quote(tmp.file("b.bin")) + " ::"),
                  0);
        const std::string mdir = peerOut("mdir -i " + test::quote(d) + " ::", tmp, "UTC");
        std::smatch free;
        ASSERT_TRUE(std::regex_search(mdir, free, std::regex("([0-9 ]+) bytes free"))) << mdir;
        const std::string freeBytes = std::regex_replace(free[1].str(), std::regex(" "), "");
        EXPECT_EQ(lines(cli({"ls", d}).out).back(), "2 files, 3001 bytes; " + freeBytes + " bytes free") << size;
        EXPECT_EQ(lines(cli({"ls", d, "SUB"}).out).back(), "0 files, 0 bytes; " + freeBytes + " bytes free") << size;
        EXPECT_EQ(lines(cli({"ls", d, "B.BIN"}).out).back(), "1 file, 1 byte; " + freeBytes + " bytes free") << size;
    }
}

// ---- Bash completion -----------------------------------------------------------

// A word completed by the script: bash run on it, as the shell runs it.
std::string completed(const std::string& script, const std::string& words) {
    TempDir tmp;
    test::writeFile(tmp.file("c.sh"), test::Bytes(script.begin(), script.end()));
    const std::string out = tmp.file("out.txt");
    const std::string cmd = "source " + test::quote(tmp.file("c.sh")) + "; COMP_WORDS=(" + words +
                            "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _diskferry_cli; echo \"${COMPREPLY[*]}\"";
    EXPECT_EQ(test::run("bash -c " + test::quote(cmd) + " >" + test::quote(out) + " 2>&1"), 0);
    return test::textOf(out);
}

// The script names every verb of the table and each of its options, bash
// takes it, and it completes verbs, group verbs and options.
TEST(CliCompletion, TheBashScriptCompletesEveryVerbAndOption) {
    const Ran r = cli({"completion", "bash"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const cli::VerbDecl& v : cli::verbTable()) {
        const std::size_t at = r.out.find("        \"" + v.name + "\") words=\"");
        ASSERT_NE(at, std::string::npos) << v.name;
        // The line's words, each between blanks.
        std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        std::replace(line.begin(), line.end(), '"', ' ');
        for (const cli::OptionDecl& o : cli::allOptions(v))
            EXPECT_NE(line.find(" " + o.name + " "), std::string::npos) << v.name << " " << o.name;
    }
    const std::pair<std::string, std::string> cases[] = {
        {"diskferry-cli z", "zx\n"},
        {"diskferry-cli zx g", "get\n"},
        {"diskferry-cli sam \"\"", "ls get put --help -h\n"},
        {"diskferry-cli help sa", "sam\n"},
        {"diskferry-cli help zx r", "rm\n"},
        {"diskferry-cli completion b", "bash\n"},
        {"diskferry-cli get d.st --f", "--force\n"},
        {"diskferry-cli zx get d.dsk --s", "--side\n"},
        {"diskferry-cli mkdir d.st -", "-p --long-names --utc --json -q -v --help -h\n"},
        // An operand: no word, so bash completes file names.
        {"diskferry-cli ls d", "\n"},
    };
    for (const auto& [words, want] : cases) EXPECT_EQ(completed(r.out, words), want) << words;
    TempDir tmp;
    const std::string out = tmp.file("complete.txt");
    ASSERT_EQ(test::run("bash -c 'source <(" + test::quote(DF_CLI_BINARY) +
                        " completion bash); complete -p diskferry-cli' >" + test::quote(out)),
              0);
    EXPECT_EQ(test::textOf(out), "complete -o default -F _diskferry_cli diskferry-cli\n");
    const Ran bad = cli({"completion", "zsh"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, "diskferry-cli completion: give the shell: diskferry-cli completion bash\n");
}

}  // namespace
}  // namespace df
