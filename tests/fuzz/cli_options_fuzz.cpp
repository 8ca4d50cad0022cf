// Arbitrary bytes, split at NUL bytes, as the arguments of diskferry-cli run
// in process: once as they are, then once after each verb's name, so that
// every verb's option parser and checks see them (options with and without
// values, "--name=value", "--", repeats, operands of every count, numbers
// out of range, virtual drives and their faults and trace files).
//
// Checks: every run ends with exit code 0, 1 or 2; and nothing is written
// outside the scratch folder the runs work in (it is the current folder
// while they run; arguments that could name a place outside it, with a "/"
// or "..", are dropped): no name an argument gives (or the value after an
// "=") appears in the folder that was current before. (Other tests may
// write to that folder as these run, so it is not compared as a whole.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/verb.h"
#include "fuzz_scratch.h"

namespace {

namespace fs = std::filesystem;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) v.push_back(e.path().filename().string());
    return v;
}

// Nothing named by an argument was made in `home`, which held `there` at first.
void nothingMadeIn(const fs::path& home, const std::vector<std::string>& there, const std::vector<std::string>& args) {
    std::error_code ec;
    for (const std::string& a : args)
        for (const std::string& name : {a, a.substr(a.find('=') + 1)}) {
            if (name.empty() || name == "." || std::find(there.begin(), there.end(), name) != there.end()) continue;
            require(!fs::exists(home / name, ec));
        }
}

// The arguments of the input: at most 16, each at most 80 bytes, none that
// could name a place outside the current folder.
std::vector<std::string> argumentsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= size && args.size() < 16; ++i) {
        if (i < size && data[i] != 0) continue;
        std::string a(reinterpret_cast<const char*>(data) + from, std::min<std::size_t>(i - from, 80));
        from = i + 1;
        if (a.find('/') == std::string::npos && a.find("..") == std::string::npos) args.push_back(std::move(a));
    }
    return args;
}

void runCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    df::cli::Io io{out, err};
    const int code = df::cli::run(args, io);
    require(code == df::cli::kExitOk || code == df::cli::kExitPartial || code == df::cli::kExitFailed);
}

std::vector<std::string> words(const std::string& name) {
    std::vector<std::string> w;
    std::istringstream in(name);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzScratch scratch("cli_options");
    static const fs::path home = fs::current_path();
    static const std::vector<std::string> there = namesIn(home);
    static const std::vector<df::cli::VerbDecl> verbs = df::cli::verbTable();
    const std::vector<std::string> args = argumentsOf(data, size);
    scratch.fresh();
    fs::current_path(scratch.dir());
    runCli(args);
    for (const df::cli::VerbDecl& v : verbs) {
        std::vector<std::string> all = words(v.name);
        all.insert(all.end(), args.begin(), args.end());
        runCli(all);
    }
    fs::current_path(home);
    nothingMadeIn(home, there, args);
    return 0;
}
