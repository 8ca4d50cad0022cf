// The wildcard match of names on a FAT12 volume: "*" and "?" as mtools 4.0.32
// takes them in mdir, mcopy, mdel and mtype. The table is what mdir -b
// listed for each pattern in a folder of GAME.PRG, README, DATA.BIN, A.B
// and the folder SUB.
#include "filesystems/fat12/fat12_wildcards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace df {
namespace {

TEST(FatWildcards, NamesMatchAsMtoolsMatchesThem) {
    const std::vector<std::string> names = {"GAME.PRG", "README", "DATA.BIN", "A.B", "SUB"};
    const struct {
        std::string pattern;
        std::vector<std::string> matched;
    } cases[] = {
        {"*", {"GAME.PRG", "README", "DATA.BIN", "A.B", "SUB"}},
        {"*.*", {"GAME.PRG", "DATA.BIN", "A.B"}},
        {"*.PRG", {"GAME.PRG"}},
        {"*.prg", {"GAME.PRG"}},
        {"g*", {"GAME.PRG"}},
        {"?.B", {"A.B"}},
        {"????.PRG", {"GAME.PRG"}},
        {"???.PRG", {}},
        {"READ*", {"README"}},
        {"*E", {"README"}},
        {"G?ME.*", {"GAME.PRG"}},
        {"*.", {}},
        {"SU*", {"SUB"}},
        {"*A*A*", {"DATA.BIN"}},
        {"**.B", {"A.B"}},
        {"README", {"README"}},
        {"readme", {"README"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const std::string& n : names)
            if (wildcardMatch(c.pattern, n)) got.push_back(n);
        EXPECT_EQ(got, c.matched) << c.pattern;
    }
}

TEST(FatWildcards, OnlyStarAndQuestionMarkAreWildcards) {
    const struct {
        std::string name;
        bool wild;
    } cases[] = {{"*.PRG", true}, {"A?", true}, {"GAMES/X", false}, {"[AB]", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(hasWildcards(c.name), c.wild) << c.name;
}

}  // namespace
}  // namespace df
