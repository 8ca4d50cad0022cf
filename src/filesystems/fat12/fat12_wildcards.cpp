#include "filesystems/fat12/fat12_wildcards.h"

#include "filesystems/fat12/fat12_dir.h"
#include "filesystems/fat12/fat12_long_names.h"
#include "filesystems/fat12/fat12_names.h"
#include "util/text.h"

namespace df {

namespace {

bool sameLetter(char a, char b) { return upperAscii(a) == upperAscii(b); }

// Whether the entry at `off` of the current folder has a name `pattern`
// matches.
bool entryMatches(const Fat12Volume& vol, std::size_t off, const std::string& pattern) {
    const DirEntry e = entryAt(vol, off);
    if (wildcardMatch(pattern, displayName(e))) return true;
    const std::optional<std::string> longName = longNameAt(vol.dir(), off);
    return longName && wildcardMatch(pattern, *longName);
}

// The names of the current folder's entries that `pattern` matches: folders
// only, or files too.
std::vector<std::string> matchesHere(const Fat12Volume& vol, const std::string& pattern, bool filesToo,
                                     bool foldersToo) {
    std::vector<std::string> names;
    for (std::size_t off : shownSlots(vol)) {
        const DirEntry e = entryAt(vol, off);
        if (e[0] == '.' || entryIsLabel(e)) continue;
        const bool folder = entryIsDir(e);
        if ((folder ? foldersToo : filesToo) && entryMatches(vol, off, pattern)) names.push_back(displayName(e));
    }
    return names;
}

// Below the folder `at` (entered from the root), the paths names[level..]
// match, appended to `out`.
void expandFrom(Fat12Volume& vol, const std::vector<std::string>& at, const std::vector<std::string>& names,
                std::size_t level, WildcardTargets targets, std::vector<std::vector<std::string>>& out) {
    if (enterFromRoot(vol, at)) return;
    const bool last = level + 1 == names.size();
    const bool filesToo = last, foldersToo = !last || targets == WildcardTargets::FilesAndFolders;
    for (const std::string& name : matchesHere(vol, names[level], filesToo, foldersToo)) {
        std::vector<std::string> path = at;
        path.push_back(name);
        if (last)
            out.push_back(path);
        else
            expandFrom(vol, path, names, level + 1, targets, out);
    }
}

}  // namespace

bool hasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // The last "*" seen and where in the name its run ends for now: on a
    // mismatch the run takes one character more.
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || sameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::vector<std::string>> expandWildcards(Fat12Volume& vol, const std::vector<std::string>& names,
                                                      WildcardTargets targets) {
    std::vector<std::vector<std::string>> out;
    if (!names.empty()) expandFrom(vol, {}, names, 0, targets, out);
    vol.loadRootDir();
    return out;
}

}  // namespace df
