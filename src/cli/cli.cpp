/*
 * Dispatches the command line. run answers help, completion and --version itself. Otherwise it
 * finds the verb whose name matches the most leading words, parses the rest against that verb's
 * options and operand counts, runs it, and turns an interrupt into the interrupted exit code.
 * Every help text and synopsis is built from the same VerbDecl table that verbTable gathers from
 * the verb groups. Ctx's failure, warning and progress methods share one file-level flag, which
 * lets a progress line on a terminal be erased before any message is written.
 */
#include "cli/cli.h"

#include <algorithm>
#include <ostream>

#include "cli/completion.h"
#include "cli/interrupt.h"
#include "cli/verb.h"
#include "util/text.h"

namespace df::cli {

namespace {

constexpr const char* kProgram = "diskferry-cli";

// Whether the verb's operands text names the option ("-d DIR", "IMAGE|--floppy"):
// then it is shown there, as required, and not again in brackets.
bool inOperands(const VerbDecl& v, const std::string& option) {
    // Words end at a space, '|', '[' or ']', and the space appended to the text flushes the last
    // word: "IMAGE|--floppy" gives IMAGE and --floppy.
    std::string word;
    for (const char c : v.operands + " ") {
        if (c != ' ' && c != '|' && c != '[' && c != ']') {
            word += c;
            continue;
        }
        if (word == option) return true;
        word.clear();
    }
    return false;
}

// The usage line: the operands as declared (required options among them),
// then each other option of the verb once, in brackets.
std::string synopsis(const VerbDecl& v) {
    // Only the verb's own options are listed, not the report or common ones. For a verb get with
    // operands "IMAGE PATH" and an option -d DIR, the line reads "diskferry-cli get IMAGE PATH [-d
    // DIR]".
    std::string s = std::string(kProgram) + " " + v.name;
    if (!v.operands.empty()) s += " " + v.operands;
    for (const OptionDecl& o : v.options)
        if (!inOperands(v, o.name)) s += " [" + o.name + (o.value.empty() ? "" : " " + o.value) + "]";
    return s;
}

// The "Verbs:" block: the verbs whose names start with `prefix`, each with
// its operands and summary.
void verbList(std::ostream& out, const std::string& prefix) {
    std::vector<VerbDecl> verbs = verbTable();
    // rfind at position 0 tests for a prefix; the empty prefix keeps every verb.
    std::erase_if(verbs, [&](const VerbDecl& v) { return v.name.rfind(prefix, 0) != 0; });
    std::size_t width = 0;
    // The width is that of the longest "name operands" text, and each head is padded to it so that
    // the summaries start in one column.
    for (const VerbDecl& v : verbs) width = std::max(width, v.name.size() + 1 + v.operands.size());
    out << "Verbs:\n";
    for (const VerbDecl& v : verbs) {
        std::string head = v.name + " " + v.operands;
        head.resize(width, ' ');
        out << "  " << head << "  " << v.summary << "\n";
    }
}

void mainHelp(std::ostream& out) {
    out << "Usage: " << kProgram << " VERB [OPERANDS] [OPTIONS]\n"
        << "Disk Ferry on the command line: Atari ST, PC and other floppy disks and their images.\n\n";
    verbList(out, "");
    out << "\n"
        << "  " << kProgram << " VERB --help    the verb's options (also -h, or " << kProgram << " help VERB)\n"
        << "  " << kProgram << " --version      the version\n"
        << "  " << kProgram << " completion bash  a bash completion script (source <(" << kProgram << " completion bash))\n\n"
        << "Exit codes:\n"
        << "  0    done\n"
        << "  1    done in part: each file skipped or failed is named on stderr\n"
        << "  2    nothing done: bad usage, not a disk image, a damaged or unsupported image,\n"
        << "       a refusal\n"
        << "  130  interrupted (Ctrl-C, SIGINT or SIGTERM): the verb stops between files or\n"
        << "       tracks, and what it finished stays\n"
        << "An existing output file is replaced only with --force.\n"
        << "A verb that writes ends with a line on stderr of what it did (none with -q; with -v\n"
        << "a line for each file done before it). With --json a verb prints its result as JSON\n"
        << "on stdout; the transfer verbs (get, put, mkdir, rm, mv, zx get/put/rm, sam get/put)\n"
        << "one object per file: {\"path\", \"status\": done|skipped|failed, \"reason\", \"bytes\"}.\n"
        << "FAT times are local time, as FAT keeps them (--utc: UTC).\n"
        << "Examples: README.md, section \"Command line\".\n";
}

void verbHelp(const VerbDecl& v, std::ostream& out) {
    out << "Usage: " << synopsis(v) << "\n" << v.summary << "\n";
    if (!v.details.empty()) out << "\n" << v.details;
    // allOptions adds -q and -v for verbs that report and --help for all, so each verb's help
    // lists them too.
    const std::vector<OptionDecl> opts = allOptions(v);
    if (!opts.empty()) {
        out << "\nOptions:\n";
        std::size_t width = 0;
        for (const OptionDecl& o : opts) width = std::max(width, o.name.size() + 1 + o.value.size());
        for (const OptionDecl& o : opts) {
            std::string head = o.name + (o.value.empty() ? "" : " " + o.value);
            head.resize(width, ' ');
            out << "  " << head << "  " << o.help << "\n";
        }
    }
}

std::string joinWords(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// The verb that the arguments name, and how many words its name took.
const VerbDecl* findVerb(const std::vector<VerbDecl>& verbs, const std::vector<std::string>& args, std::size_t& words) {
    // Each verb's name is split at its spaces and its words compared with the leading arguments;
    // the loop ends once pos passes the name's end. For "zx get" against {"zx","get","A.ST"}, both
    // words match and n is 2. A longer match replaces a shorter one and a tie keeps the earlier
    // verb; words is only compared and written, so callers start it at 0.
    const VerbDecl* best = nullptr;
    for (const VerbDecl& v : verbs) {
        // The name's words against the first arguments.
        std::size_t n = 0, pos = 0;
        bool match = true;
        while (match && pos <= v.name.size()) {
            const std::size_t sp = std::min(v.name.find(' ', pos), v.name.size());
            // n < args.size() makes a name longer than the arguments fail instead of reading past
            // them.
            match = n < args.size() && args[n] == v.name.substr(pos, sp - pos);
            ++n;
            pos = sp + 1;
        }
        if (match && (!best || n > words)) {
            best = &v;
            words = n;
        }
    }
    return best;
}

// "" when the arguments fit the verb, else what is wrong.
std::string parse(const VerbDecl& v, const std::vector<std::string>& args, Args& out) {
    const std::vector<OptionDecl> opts = allOptions(v);
    bool onlyOperands = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An argument is an operand once options have ended, when it is a lone "-" or empty, or
        // when it does not start with '-'.
        if (onlyOperands || a.size() < 2 || a[0] != '-' ) {
            out.operands.push_back(a);
            continue;
        }
        // A "--" ends the options: every argument after it is an operand, even one starting with
        // '-'.
        if (a == "--") {
            onlyOperands = true;
            continue;
        }
        std::string name = a, value;
        bool inlineValue = false;
        // Only a long option may carry its value after '=': "--geometry=9,80,2" splits into name
        // and value, while "-d=X" stays one unknown name.
        if (const std::size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        if (name == "-h") name = "--help";
        const auto o = std::find_if(opts.begin(), opts.end(), [&](const OptionDecl& s) { return s.name == name; });
        if (o == opts.end()) return "unknown option " + name;
        if (o->value.empty()) {
            if (inlineValue) return "the option " + name + " takes no value";
        } else if (!inlineValue) {
            // A separate value is always the next argument, even if it starts with '-', and the
            // loop skips over it.
            if (i + 1 >= args.size()) return "the option " + name + " needs a value (" + o->value + ")";
            value = args[++i];
        }
        // Each option may appear once; a second use is an error whatever its value.
        if (out.options.count(name)) return "the option " + name + " is given twice";
        out.options[name] = value;
    }
    // --help skips the operand counts, so "VERB --help" works without the operands the verb needs.
    if (out.has("--help")) return "";
    const int n = static_cast<int>(out.operands.size());
    if (n < v.minOperands) return "missing operands: " + v.operands;
    // A negative maximum means no limit; otherwise the first operand past the limit is named.
    if (v.maxOperands >= 0 && n > v.maxOperands) return "too many operands: \"" + out.operands[v.maxOperands] + "\"";
    return "";
}

}  // namespace

std::vector<OptionDecl> commonOptions() { return {{"--help", "", "this text (also -h)"}}; }

std::vector<OptionDecl> allOptions(const VerbDecl& v) {
    // The verb's own options come first, then the report options for verbs that report, then the
    // common ones; help lists them in this order.
    std::vector<OptionDecl> all = v.options;
    if (v.reports)
        for (const OptionDecl& o : reportOptions()) all.push_back(o);
    for (const OptionDecl& o : commonOptions()) all.push_back(o);
    return all;
}

std::vector<OptionDecl> reportOptions() {
    return {{"-q", "", "quiet: no summary at the end (failures are still told)"},
            {"-v", "", "a line on stderr for each file done, before the summary"}};
}

std::vector<VerbDecl> verbTable() {
    std::vector<VerbDecl> all;
    // The groups are joined in this order, which is the order of the help's verb list and decides
    // ties in findVerb.
    for (auto group : {imagingVerbs, newImageVerbs, fatVerbs, zxVerbs, samVerbs})
        for (VerbDecl& v : group()) all.push_back(std::move(v));
    return all;
}

int Ctx::fail(const std::string& text) const {
    // The progress line is cleared first so the message starts on a clean line. Control bytes in
    // the text are escaped, and kExitFailed is returned so a verb can return the call directly.
    progressDone();
    io.err << kProgram << ": " << escapedControlBytes(text) << "\n";
    return kExitFailed;
}

int Ctx::usage(const std::string& text) const {
    // Bad usage names the verb and points at its help; it returns kExitFailed as well.
    io.err << kProgram << " " << verb.name << ": " << escapedControlBytes(text) << " (see " << kProgram << " " << verb.name
           << " --help)\n";
    return kExitFailed;
}

void Ctx::warn(const std::string& text) const {
    progressDone();
    io.err << kProgram << ": " << escapedControlBytes(text) << "\n";
}

namespace {
// Shared by every Ctx: progress sets it and progressDone clears it, so a message from any Ctx
// erases the line only when one is showing.
bool progressShown = false;
}

void Ctx::progress(const std::string& what, int n, int total) const {
    // Progress is shown only on a terminal; the carriage return makes each call overwrite the
    // previous count on the same line.
    if (!io.errIsTerminal) return;
    io.err << "\r" << verb.name << ": " << what << " " << n << "/" << total << "  " << std::flush;
    progressShown = true;
}

void Ctx::progressDone() const {
    if (!progressShown) return;
    // The carriage return and the ANSI erase-to-end-of-line sequence blank the progress line.
    io.err << "\r\033[K" << std::flush;
    progressShown = false;
}

namespace {

// Whether `word` is the first word of two-word verbs ("zx", "sam").
bool isGroup(const std::vector<VerbDecl>& verbs, const std::string& word) {
    // True when some verb's name starts with the word and a space, as "zx get" does for "zx".
    return std::any_of(verbs.begin(), verbs.end(), [&](const VerbDecl& v) { return v.name.rfind(word + " ", 0) == 0; });
}

void groupHelp(const std::string& group, std::ostream& out) {
    out << "Usage: " << kProgram << " " << group << " VERB [OPERANDS] [OPTIONS]\n\n";
    verbList(out, group + " ");
    out << "\n  " << kProgram << " " << group << " VERB --help    the verb's options\n";
}

int unknownVerb(const std::string& words, const std::string& helpOn, Io& io) {
    // helpOn is the text put after the program name in the pointer to help: "" for the main help,
    // " zx" for a group's.
    io.err << kProgram << ": unknown verb \"" << escapedControlBytes(words) << "\" (see " << kProgram << helpOn
           << " --help)\n";
    return kExitFailed;
}

// "help VERB...": the verb's help, or a group's list of verbs.
int helpOn(const std::vector<std::string>& words, Io& io) {
    const std::vector<VerbDecl> verbs = verbTable();
    std::size_t n = 0;
    // The verb must use every word given; "help zx get extra" matches no verb this way and falls
    // through.
    if (const VerbDecl* v = findVerb(verbs, words, n); v && n == words.size()) {
        verbHelp(*v, io.out);
        return kExitOk;
    }
    if (words.size() == 1 && isGroup(verbs, words[0])) {
        groupHelp(words[0], io.out);
        return kExitOk;
    }
    return unknownVerb(joinWords(words), "", io);
}

// Arguments that name no verb: a group alone or with --help, else unknown.
int noVerb(const std::vector<VerbDecl>& verbs, const std::vector<std::string>& args, Io& io) {
    // args is not empty here, as run rejects an empty line first.
    if (!isGroup(verbs, args[0])) return unknownVerb(args[0], "", io);
    if (args.size() > 1 && (args[1] == "--help" || args[1] == "-h")) {
        groupHelp(args[0], io.out);
        return kExitOk;
    }
    // A group followed by an unknown word is reported with both words and points at the group's
    // help.
    if (args.size() > 1) return unknownVerb(args[0] + " " + args[1], " " + args[0], io);
    io.err << kProgram << " " << args[0] << ": no verb given (see " << kProgram << " " << args[0] << " --help)\n";
    return kExitFailed;
}

// "completion bash": the bash completion script on stdout.
int completion(const std::vector<std::string>& args, Io& io) {
    // Only the exact words "completion bash" are accepted; any other shell or extra word is a
    // usage failure.
    if (args.size() == 2 && args[1] == "bash") {
        writeBashCompletion(io.out);
        return kExitOk;
    }
    io.err << kProgram << " completion: give the shell: " << kProgram << " completion bash\n";
    return kExitFailed;
}

}  // namespace

int run(const std::vector<std::string>& args, Io& io) {
    if (args.empty()) {
        io.err << kProgram << ": no verb given (see " << kProgram << " --help)\n";
        return kExitFailed;
    }
    // The help words and --version are handled before the verb table is built, so they work where
    // no verb is named.
    if (args[0] == "--help" || args[0] == "-h" || (args[0] == "help" && args.size() == 1)) {
        mainHelp(io.out);
        return kExitOk;
    }
    if (args[0] == "help") return helpOn({args.begin() + 1, args.end()}, io);
    if (args[0] == "completion") return completion(args, io);
    if (args[0] == "--version") {
        io.out << kProgram << " " << DF_VERSION << "\n";
        return kExitOk;
    }
    const std::vector<VerbDecl> verbs = verbTable();
    std::size_t words = 0;
    const VerbDecl* verb = findVerb(verbs, args, words);
    if (!verb) return noVerb(verbs, args, io);
    Args parsed;
    Ctx ctx{io, *verb, parsed};
    // The words of the verb's name are dropped before parsing, so only its operands and options
    // are checked.
    const std::string problem = parse(*verb, std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(words), args.end()), parsed);
    if (!problem.empty()) return ctx.usage(problem);
    if (parsed.has("--help")) {
        verbHelp(*verb, io.out);
        return kExitOk;
    }
    tellDone("");
    const int code = verb->run(ctx);
    // The progress line is cleared and stdout flushed before any interrupt message, so that
    // message starts on a clean line after all the verb printed.
    ctx.progressDone();
    io.out.flush();
    // An interrupt overrides the verb's own code; the line names what was done before it when that
    // text is not empty.
    if (interrupted()) {
        const std::string& done = doneBeforeInterrupt();
        io.err << kProgram << ": interrupted" << (done.empty() ? "" : ": " + done) << "\n";
        return kExitInterrupted;
    }
    return code;
}

}  // namespace df::cli
