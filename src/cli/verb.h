// The verb table of diskferry-cli and what a verb works with. A group of
// verbs (imaging, FAT12, ...) is a function that returns its entries;
// verbTable() lists the groups, so a new group is one line there. A verb's
// name may have two words ("zx ls"): the longest name that matches the
// arguments wins.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace df::cli {

struct OptionDecl {
    std::string name;   // "--retries"
    std::string value;  // "N" for an option with a value, "" for a flag
    std::string help;
};

struct Args;
struct VerbDecl;

// What a running verb has: the streams, its declaration and its parsed arguments.
struct Ctx {
    Io& io;
    const VerbDecl& verb;
    Args& args;

    // "diskferry-cli: " + text on stderr; returns kExitFailed.
    int fail(const std::string& text) const;
    // The same for bad usage, with a pointer to the verb's help.
    int usage(const std::string& text) const;
    // A line on stderr that does not end the verb (a failed file or sector).
    void warn(const std::string& text) const;
    // The progress line "<verb>: <what> n/total" on a terminal only.
    void progress(const std::string& what, int n, int total) const;
    void progressDone() const;
};

struct VerbDecl {
    std::string name;
    std::string operands;  // "IN OUT", shown after the name
    std::string summary;   // one line
    std::string details;   // more lines for VERB --help, or ""
    std::vector<OptionDecl> options;
    int minOperands = 0;
    int maxOperands = 0;  // -1: any number
    std::function<int(Ctx&)> run;
    // A verb that writes (an image, files, a floppy): it tells what it did
    // on stderr at its end, and takes -q and -v (reportOptions()).
    bool reports = false;
};

// Parsed arguments of one verb: operands in order, options by name (a flag
// has the value "").
struct Args {
    std::vector<std::string> operands;
    std::map<std::string, std::string> options;

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::optional<std::string> value(const std::string& name) const {
        const auto it = options.find(name);
        if (it == options.end()) return std::nullopt;
        return it->second;
    }
};

// The options every verb takes besides its own.
std::vector<OptionDecl> commonOptions();
// The options of a verb that reports: -q, -v.
std::vector<OptionDecl> reportOptions();
// All the options a verb takes: its own, -q and -v when it reports, the
// common ones.
std::vector<OptionDecl> allOptions(const VerbDecl& v);

// The groups.
std::vector<VerbDecl> imagingVerbs();
std::vector<VerbDecl> fatVerbs();
std::vector<VerbDecl> zxVerbs();
std::vector<VerbDecl> samVerbs();
std::vector<VerbDecl> newImageVerbs();
std::vector<VerbDecl> verbTable();

}  // namespace df::cli
