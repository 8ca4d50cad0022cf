// Runs diskferry-cli in the test's process: its exit code and what it wrote
// to stdout and stderr. For the tests that link the command line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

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

}  // namespace df::test
