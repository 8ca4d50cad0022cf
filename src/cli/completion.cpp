/*
 * Writes a bash completion function built from the verb table. Verb names with a space form
 * groups, and the script offers first words at position one, a group's second words after it,
 * "bash" after completion, and a verb's options once the current word starts with "-". A leading
 * help shifts every position by one.
 */
#include "cli/completion.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "cli/verb.h"

namespace df::cli {

namespace {

// The words that may follow `prefix` ("" for the first word, "zx " for a
// group's), each once, in table order.
std::vector<std::string> nextWords(const std::vector<VerbDecl>& verbs, const std::string& prefix) {
    std::vector<std::string> words;
    for (const VerbDecl& v : verbs) {
        // rfind from position 0 tests only whether the name starts with prefix.
        if (v.name.rfind(prefix, 0) != 0) continue;
        const std::string rest = v.name.substr(prefix.size());
        // The word runs to the next space or the end: with prefix "" the name "zx ls" gives "zx",
        // and with "zx " it gives "ls".
        const std::string word = rest.substr(0, rest.find(' '));
        if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    }
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

std::vector<std::string> optionNames(const VerbDecl& v) {
    std::vector<std::string> names;
    for (const OptionDecl& o : allOptions(v)) names.push_back(o.name);
    // "-h" follows each verb's declared options in its list.
    names.push_back("-h");
    return names;
}

// The groups: the first words of two-word verbs.
std::vector<std::string> groups(const std::vector<VerbDecl>& verbs) {
    std::vector<std::string> g;
    for (const VerbDecl& v : verbs)
        if (const std::size_t sp = v.name.find(' '); sp != std::string::npos)
            if (std::find(g.begin(), g.end(), v.name.substr(0, sp)) == g.end()) g.push_back(v.name.substr(0, sp));
    return g;
}

}  // namespace

void writeBashCompletion(std::ostream& out) {
    const std::vector<VerbDecl> verbs = verbTable();
    const std::vector<std::string> groupNames = groups(verbs);
    std::string groupPattern = joined(groupNames);
    // The spaces become "|" so that the group names form a single bash case pattern such as "a|b".
    std::replace(groupPattern.begin(), groupPattern.end(), ' ', '|');
    out << "# bash completion for diskferry-cli: source it, or put it in bash-completion's folder.\n"
        << "_diskferry_cli() {\n"
        << "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" first=1 words=\"\"\n"
        << "    [ \"${COMP_WORDS[1]}\" = help ] && [ \"$COMP_CWORD\" -gt 1 ] && first=2\n"
        << "    local w1=\"${COMP_WORDS[first]}\" n=$((COMP_CWORD - first))\n"
        << "    if [ \"$n\" -eq 0 ]; then\n"
        << "        words=\"" << joined(nextWords(verbs, "")) << " help completion --help -h --version\"\n"
        << "    elif [ \"$n\" -eq 1 ] && [ \"$w1\" = completion ]; then\n"
        << "        words=\"bash\"\n";
    // One elif per group, so that a second word is completed only after a known group name.
    for (const std::string& g : groupNames)
        out << "    elif [ \"$n\" -eq 1 ] && [ \"$w1\" = " << g << " ]; then\n"
            << "        words=\"" << joined(nextWords(verbs, g + " ")) << " --help -h\"\n";
    out << "    elif [[ \"$cur\" == -* ]]; then\n"
        << "        local verb=\"$w1\"\n"
        << "        case \"$w1\" in " << groupPattern << ") verb=\"$w1 ${COMP_WORDS[first + 1]}\" ;; esac\n"
        << "        case \"$verb\" in\n";
    // Each name is quoted, so a two-word name matches as one string.
    for (const VerbDecl& v : verbs) out << "        \"" << v.name << "\") words=\"" << joined(optionNames(v)) << "\" ;;\n";
    out << "        esac\n"
        << "    fi\n"
        << "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
        << "}\n"
        << "complete -o default -F _diskferry_cli diskferry-cli\n";
}

}  // namespace df::cli
