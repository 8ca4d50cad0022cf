// The fakes of the ports behave as the real controls and calls do, so that
// dialog tests built on them mean what they seem to.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/fakes.h"

namespace df::test {
namespace {

constexpr int kExtended = 101;  // the ST browser's list: extended selection
constexpr int kSingle = 301;    // the ZX catalogue: single selection

void fill(FakeWindow& w, int id, int lines) {
    for (int i = 0; i < lines; ++i) w.listAdd(id, "line " + std::to_string(i));
}

TEST(FakeListBox, SelectingFollowsLbSetSelAndLbSetCurSel) {
    // Four lines, line 1 selected and the caret on it.
    const struct {
        int list, index;
        bool on;
        std::set<int> selection;
        int caret;
    } cases[] = {
        // LB_SETSEL adds to the selection and moves the caret to the line.
        {kExtended, 2, true, {1, 2}, 2},
        {kExtended, 1, false, {}, 1},
        {kExtended, 3, false, {1}, 1},
        // -1 is every line; the caret stays.
        {kExtended, -1, true, {0, 1, 2, 3}, 1},
        {kExtended, -1, false, {}, 1},
        // Outside the list: LB_ERR, nothing changes.
        {kExtended, 4, true, {1}, 1},
        {kExtended, -2, true, {1}, 1},
        // LB_SETCURSEL replaces the selection and moves the caret.
        {kSingle, 2, true, {2}, 2},
        {kSingle, 1, false, {}, 1},
        // Deselecting a line that is not selected leaves the selected one.
        {kSingle, 3, false, {1}, 1},
        {kSingle, -1, false, {}, 1},
        {kSingle, -1, true, {1}, 1},
        {kSingle, 4, true, {1}, 1},
    };
    for (const auto& c : cases) {
        FakeWindow w;
        fill(w, c.list, 4);
        w.selections[c.list] = {1};
        w.carets[c.list] = 1;
        w.listSetSelected(c.list, c.index, c.on);
        const std::vector<int> expected(c.selection.begin(), c.selection.end());
        EXPECT_EQ(w.listSelection(c.list), expected) << c.list << " index " << c.index << " on " << c.on;
        EXPECT_EQ(w.listCaret(c.list), c.caret) << c.list << " index " << c.index << " on " << c.on;
    }
}

TEST(FakeListBox, ClearingEmptiesLinesSelectionCaretAndTopLine) {
    for (int list : {kExtended, kSingle}) {
        FakeWindow w;
        fill(w, list, 6);
        w.selections[list] = {3};
        w.carets[list] = 3;
        w.topIndex[list] = 2;
        w.listClear(list);
        EXPECT_EQ(w.listCount(list), 0) << list;
        EXPECT_TRUE(w.listSelection(list).empty()) << list;
        EXPECT_EQ(w.listCaret(list), 0) << list;
        EXPECT_EQ(w.listTopIndex(list), 0) << list;
    }
}

TEST(FakeListBox, TextOfALineOutsideTheListIsEmpty) {
    FakeWindow w;
    w.listAdd(kSingle, "GAME");
    w.listAdd(kSingle, "SCREEN  C 16384");
    EXPECT_EQ(w.listText(kSingle, 0), "GAME");
    EXPECT_EQ(w.listText(kSingle, 1), "SCREEN  C 16384");
    EXPECT_EQ(w.listText(kSingle, 2), "");
    EXPECT_EQ(w.listText(kSingle, -1), "");
    EXPECT_EQ(w.listText(kExtended, 0), "");
}

TEST(FakeListBox, APlainClickSelectsOneLineAndMovesTheCaret) {
    for (int list : {kExtended, kSingle}) {
        FakeWindow w;
        fill(w, list, 4);
        w.selections[list] = {0, 2};
        w.carets[list] = 2;
        EXPECT_TRUE(w.click(list, 1)) << list;
        EXPECT_EQ(w.listSelection(list), std::vector<int>{1}) << list;
        EXPECT_EQ(w.listCaret(list), 1) << list;
        // Below the last line there is nothing to click.
        EXPECT_FALSE(w.click(list, 4)) << list;
        EXPECT_EQ(w.listSelection(list), std::vector<int>{1}) << list;
        EXPECT_EQ(w.listCaret(list), 1) << list;
    }
}

TEST(FakeHostFileTimes, RefusesTheMomentsSystemTimeToFileTimeRefuses) {
    TempDir dir;
    const std::string path = dir.file("X.PRG");
    writeFile(path, {1, 2, 3});
    const struct {
        SystemTime t;
        bool ok;
    } cases[] = {
        {{2024, 2, 29, 12, 0, 0, 0}, true},
        {{2023, 2, 29, 12, 0, 0, 0}, false},
        {{2000, 2, 29, 0, 0, 0, 0}, true},
        {{1900, 2, 29, 0, 0, 0, 0}, false},
        {{2024, 4, 30, 0, 0, 0, 0}, true},
        {{2024, 4, 31, 0, 0, 0, 0}, false},
        {{2024, 12, 31, 23, 59, 59, 999}, true},
        {{1601, 1, 1, 0, 0, 0, 0}, true},
        {{1600, 12, 31, 23, 59, 59, 999}, false},
        {{30827, 12, 31, 23, 59, 59, 999}, true},
        {{30828, 1, 1, 0, 0, 0, 0}, false},
        {{1980, 0, 1, 0, 0, 0, 0}, false},
        {{1980, 13, 1, 0, 0, 0, 0}, false},
        {{1980, 1, 0, 0, 0, 0, 0}, false},
        {{1980, 1, 1, 24, 0, 0, 0}, false},
        {{1980, 1, 1, 0, 60, 0, 0}, false},
        {{1980, 1, 1, 0, 0, 60, 0}, false},
        {{1980, 1, 1, 0, 0, 0, 1000}, false},
        {{1980, 1, 1, -1, 0, 0, 0}, false},
    };
    const SystemTime good{1990, 6, 15, 10, 20, 30, 0};
    for (const auto& c : cases) {
        // The moment in each of the three places, the others good or absent.
        const FileTimes asked[] = {{c.t, std::nullopt, good}, {good, c.t, std::nullopt}, {std::nullopt, good, c.t}};
        for (const FileTimes& times : asked) {
            FakeHost host;
            EXPECT_EQ(host.setFileTimes(path, times), c.ok)
                << c.t.year << '-' << c.t.month << '-' << c.t.day << ' ' << c.t.hour << ':' << c.t.minute << ':'
                << c.t.second << '.' << c.t.milliseconds;
        }
    }
}

TEST(FakeHostFileTimes, NeedsAnExistingFileAndRecordsEveryCall) {
    TempDir dir;
    const std::string file = dir.file("X.PRG");
    writeFile(file, {});
    std::filesystem::create_directory(dir.file("AUTO"));
    const SystemTime t{1992, 3, 4, 5, 6, 8, 0};
    const FileTimes creationAndWrite{t, std::nullopt, t};

    FakeHost host;
    EXPECT_TRUE(host.setFileTimes(file, creationAndWrite));
    EXPECT_FALSE(host.setFileTimes(dir.file("MISSING.PRG"), creationAndWrite));
    EXPECT_FALSE(host.setFileTimes(dir.file("AUTO"), creationAndWrite));
    EXPECT_TRUE(host.setFileTimes(file, FileTimes{}));

    ASSERT_EQ(host.timesCalls.size(), 4u);
    const struct {
        std::string path;
        FileTimes times;
        bool ok;
    } expected[] = {
        {file, {t, std::nullopt, t}, true},
        {dir.file("MISSING.PRG"), {t, std::nullopt, t}, false},
        {dir.file("AUTO"), {t, std::nullopt, t}, false},
        {file, {}, true},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(host.timesCalls[i].path, expected[i].path) << i;
        EXPECT_TRUE(host.timesCalls[i].times == expected[i].times) << i;
        EXPECT_EQ(host.timesCalls[i].ok, expected[i].ok) << i;
    }
}

}  // namespace
}  // namespace df::test
