// The command line run in-process, for the tests that link it: its exit
// code and what it wrote to stdout and stderr. Peer programs of mtools run
// with the checks of their configuration off, UTC times and the C locale.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "support/disks.h"
#include "support/fakes.h"

namespace df::test {

struct Ran {
    int code;
    std::string out, err;
};

inline Ran cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    cli::Io io{out, err, false, nullptr};
    const int code = cli::run(args, io);
    return {code, out.str(), err.str()};
}

// A text's lines, without their line ends.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> l;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

// The entries of a text ls as the browser lists them (name, extension,
// DIR, VOL or the size) with the long name after: the date and time
// columns and the totals line left out.
inline std::vector<std::string> lsEntries(const std::string& text) {
    std::vector<std::string> l = lines(text);
    if (!l.empty()) l.pop_back();
    for (std::string& s : l) {
        std::string head = s.substr(0, 22);
        head.erase(head.find_last_not_of(' ') + 1);
        s = head + (s.size() > 40 ? s.substr(40) : "");
    }
    return l;
}

// A peer command, its output dropped: its exit code.
inline int runPeer(const std::string& cmd) {
    return run("TZ=UTC LC_ALL=C MTOOLS_SKIP_CHECK=1 " + cmd + " >/dev/null 2>&1");
}

// A file's bytes as text.
inline std::string textOf(const std::string& path) {
    const Bytes b = readFile(path);
    return {b.begin(), b.end()};
}

// The peers that make FAT volumes and check them: the test fails without them.
inline void needFatPeers() {
    for (const char* t : {"mformat", "mcopy", "mdir", "fsck.fat"})
        ASSERT_TRUE(haveTool(t)) << t << " is missing (Debian packages mtools, dosfstools)";
}

}  // namespace df::test
