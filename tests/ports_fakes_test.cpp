// The fakes of the ports behave as the real controls and calls do, so that
// dialog tests built on them mean what they seem to.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "support/fakes.h"

namespace df::test {
namespace {

// Both IDs serve only as keys into the fake's per-list maps; the test
// ExtendedSelectionAsTheTemplatesMakeIt checks which IDs the fake treats as extended-selection
// lists.
constexpr int kExtended = 101;  // the ST browser's list: extended selection
constexpr int kSingle = 301;    // the ZX catalogue: single selection

void fill(FakeWindow& w, int id, int lines) {
    for (int i = 0; i < lines; ++i) w.listAdd(id, "line " + std::to_string(i));
}

TEST(FakeListBox, SelectingFollowsLbSetSelAndLbSetCurSel) {
    // Four lines, line 1 selected and the caret on it.
    const struct {
        // list picks the selection mode, index and on are passed to listSetSelected, and selection
        // and caret are the state expected afterwards.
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
        // A fresh window for each case, so no case inherits another's selection.
        FakeWindow w;
        fill(w, c.list, 4);
        // The starting state is written straight into the fake's public maps, so it does not
        // depend on the call under test.
        w.selections[c.list] = {1};
        w.carets[c.list] = 1;
        w.listSetSelected(c.list, c.index, c.on);
        // A std::set iterates in ascending order, so {2, 1} becomes [1, 2], matching
        // listSelection's sorted vector of indices.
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
        // After a clear the caret and the top line reset to 0, not to -1.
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
    // An index past the end, a negative index and a list that holds no lines all give an empty
    // string rather than a failure.
    EXPECT_EQ(w.listText(kSingle, 2), "");
    EXPECT_EQ(w.listText(kSingle, -1), "");
    EXPECT_EQ(w.listText(kExtended, 0), "");
}

TEST(FakeListBox, APlainClickSelectsOneLineAndMovesTheCaret) {
    for (int list : {kExtended, kSingle}) {
        FakeWindow w;
        fill(w, list, 4);
        // Two lines start selected, so the test shows that a plain click collapses even an
        // extended selection to one line.
        w.selections[list] = {0, 2};
        w.carets[list] = 2;
        // click returns true only when the index names an existing line.
        EXPECT_TRUE(w.click(list, 1)) << list;
        EXPECT_EQ(w.listSelection(list), std::vector<int>{1}) << list;
        EXPECT_EQ(w.listCaret(list), 1) << list;
        // Below the last line there is nothing to click.
        EXPECT_FALSE(w.click(list, 4)) << list;
        // A click that misses leaves the selection and the caret as they were.
        EXPECT_EQ(w.listSelection(list), std::vector<int>{1}) << list;
        EXPECT_EQ(w.listCaret(list), 1) << list;
    }
}

// The cases cover leap days (2024 and 2000 accepted, 2023 and 1900 refused), month lengths, the
// first and last accepted moments, and each field one step past its range.
TEST(FakeHostFileTimes, RefusesTheMomentsSystemTimeToFileTimeRefuses) {
    TempDir dir;
    const std::string path = dir.file("X.PRG");
    // The file has to exist, because setFileTimes refuses missing paths, as the next test shows.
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
    // A valid moment fills the other slots, so only c.t decides whether the call succeeds.
    const SystemTime good{1990, 6, 15, 10, 20, 30, 0};
    for (const auto& c : cases) {
        // The moment in each of the three places, the others good or absent.
        const FileTimes asked[] = {{c.t, std::nullopt, good}, {good, c.t, std::nullopt}, {std::nullopt, good, c.t}};
        for (const FileTimes& times : asked) {
            FakeHost host;
            // On failure the message prints the moment as year-month-day
            // hour:minute:second.milliseconds.
            EXPECT_EQ(host.setFileTimes(path, times), c.ok)
                << c.t.year << '-' << c.t.month << '-' << c.t.day << ' ' << c.t.hour << ':' << c.t.minute << ':'
                << c.t.second << '.' << c.t.milliseconds;
        }
    }
}

TEST(FakeHostFileTimes, NeedsAnExistingFileAndRecordsEveryCall) {
    TempDir dir;
    const std::string file = dir.file("X.PRG");
    // An empty file still counts as existing.
    writeFile(file, {});
    // A folder at this path shows that a directory is refused like a missing file.
    std::filesystem::create_directory(dir.file("AUTO"));
    const SystemTime t{1992, 3, 4, 5, 6, 8, 0};
    const FileTimes creationAndWrite{t, std::nullopt, t};

    FakeHost host;
    EXPECT_TRUE(host.setFileTimes(file, creationAndWrite));
    EXPECT_FALSE(host.setFileTimes(dir.file("MISSING.PRG"), creationAndWrite));
    EXPECT_FALSE(host.setFileTimes(dir.file("AUTO"), creationAndWrite));
    // With every slot absent, the call still succeeds on an existing file.
    EXPECT_TRUE(host.setFileTimes(file, FileTimes{}));

    // Every call is recorded in call order, including the ones that failed.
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
        // The times are compared with ==, so the record must keep the slots exactly as passed,
        // absent ones included.
        EXPECT_TRUE(host.timesCalls[i].times == expected[i].times) << i;
        EXPECT_EQ(host.timesCalls[i].ok, expected[i].ok) << i;
    }
}

TEST(FakeListBox, ExtendedSelectionAsTheTemplatesMakeIt) {
    // Every list box of the resource script: extended selection when its
    // style has LBS_EXTENDEDSEL (directly or through a #define), single
    // otherwise. The fake must treat each one so.
    std::ifstream rc(std::string(DF_SOURCE_DIR) + "/src/platform/win32/resources/diskferry.rc");
    ASSERT_TRUE(rc) << "no resource script";
    std::stringstream all;
    all << rc.rdbuf();
    const std::string text = all.str();
    // The set starts with LBS_EXTENDEDSEL itself. Each #define whose parenthesised value mentions
    // it adds its own name.
    std::set<std::string> extendedStyles{"LBS_EXTENDEDSEL"};
    // Captures the name and the body of a single-line #define whose value is wrapped in
    // parentheses.
    const std::regex define(R"(#define\s+(\w+)\s+\(([^\n]*)\))");
    for (std::sregex_iterator it(text.begin(), text.end(), define), end; it != end; ++it)
        if ((*it)[2].str().find("LBS_EXTENDEDSEL") != std::string::npos) extendedStyles.insert((*it)[1].str());
    // Group 1 is the numeric control ID and group 2 the style text up to the next comma. The match
    // ignores case, so "LISTBOX" also matches.
    const std::regex control(R"raw(CONTROL\s+"[^"]*"\s*,\s*(\d+)\s*,\s*"ListBox"\s*,\s*([^,\n]*),)raw",
                             std::regex::icase);
    const FakeWindow w;
    int lists = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), control), end; it != end; ++it, ++lists) {
        const int id = std::stoi((*it)[1].str());
        bool extended = false;
        // A plain substring match: a style naming any collected name marks the list as extended.
        for (const std::string& style : extendedStyles)
            if ((*it)[2].str().find(style) != std::string::npos) extended = true;
        // The fake must hold the ID in extendedLists exactly when the script gives that list an
        // extended style.
        EXPECT_EQ(w.extendedLists.count(id) == 1, extended) << "list " << id;
    }
    // At least one list box must match, so a script the regex no longer recognises fails here
    // instead of passing with no checks.
    EXPECT_GE(lists, 1);
}

TEST(FakeProgressBar, StartsAsANewProgressControl) {
    // PBM_GETRANGE, PBM_GETPOS and the step of a control nobody has set up.
    FakeWindow w;
    EXPECT_EQ(w.progressLow, 0);
    EXPECT_EQ(w.progressHigh, 100);
    EXPECT_EQ(w.progressPosition, 0);
    // A single step from position 0 moves to 10.
    w.progressStep();
    EXPECT_EQ(w.progressPosition, 10);
}

TEST(FakeMessageBox, UnscriptedBoxesGiveTheirDefaultButton) {
    const struct {
        BoxButtons buttons;
        BoxAnswer answer;
    } cases[] = {
        {BoxButtons::Ok, BoxAnswer::Ok},
        {BoxButtons::OkCancel, BoxAnswer::Ok},
        {BoxButtons::YesNo, BoxAnswer::Yes},
        {BoxButtons::YesNoCancel, BoxAnswer::Yes},
    };
    for (const auto& c : cases) {
        FakeHost host;
        // The last argument is recorded as the box's owned flag, and false gives false.
        EXPECT_EQ(host.messageBox("Sure?", "Disk Ferry", BoxIcon::Question, c.buttons, false), c.answer)
            << static_cast<int>(c.buttons);
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].buttons, c.buttons);
        EXPECT_EQ(host.boxes[0].icon, BoxIcon::Question);
        EXPECT_FALSE(host.boxes[0].owned);
    }
}

TEST(FakeMessageBox, ScriptedAnswersAreTakenInOrder) {
    FakeHost host;
    host.boxAnswers = {BoxAnswer::No, BoxAnswer::Cancel, BoxAnswer::Cancel};
    // Scripted answers are consumed from the front. The fourth call finds the queue empty and
    // falls back to the default, Yes.
    EXPECT_EQ(host.messageBox("a", "t", BoxIcon::Question, BoxButtons::YesNo, true), BoxAnswer::No);
    EXPECT_EQ(host.messageBox("b", "t", BoxIcon::Question, BoxButtons::YesNoCancel, true), BoxAnswer::Cancel);
    EXPECT_EQ(host.messageBox("c", "t", BoxIcon::Warning, BoxButtons::OkCancel, true), BoxAnswer::Cancel);
    EXPECT_EQ(host.messageBox("d", "t", BoxIcon::Warning, BoxButtons::YesNo, true), BoxAnswer::Yes);
    EXPECT_TRUE(host.boxAnswers.empty());
}

TEST(FakeMessageBox, AnAnswerTheBoxHasNoButtonForFailsTheTest) {
    const struct {
        BoxButtons buttons;
        BoxAnswer impossible, fallback;
    } cases[] = {
        {BoxButtons::Ok, BoxAnswer::Cancel, BoxAnswer::Ok},
        {BoxButtons::Ok, BoxAnswer::Yes, BoxAnswer::Ok},
        {BoxButtons::OkCancel, BoxAnswer::No, BoxAnswer::Ok},
        {BoxButtons::YesNo, BoxAnswer::Ok, BoxAnswer::Yes},
        {BoxButtons::YesNo, BoxAnswer::Cancel, BoxAnswer::Yes},
        {BoxButtons::YesNoCancel, BoxAnswer::Ok, BoxAnswer::Yes},
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.boxAnswers = {c.impossible};
        // The value starts as No, which is not the fallback in any case, so the check below proves
        // that messageBox returned the fallback.
        BoxAnswer got = BoxAnswer::No;
        // The fake must report a non-fatal test failure whose message contains the box text, and
        // then still return the default button.
        EXPECT_NONFATAL_FAILURE(
            got = host.messageBox("Overwrite GAME.ST?", "t", BoxIcon::Question, c.buttons, true),
            "Overwrite GAME.ST?");
        EXPECT_EQ(got, c.fallback) << static_cast<int>(c.buttons);
    }
}

TEST(FakeHostProcess, ExitProcessNeverReturns) {
    FakeHost host;
    bool after = false;
    // exitProcess throws ProcessEnded, so the line after it never runs, as with a real exit.
    EXPECT_THROW(
        {
            host.exitProcess(3);
            after = true;
        },
        ProcessEnded);
    EXPECT_FALSE(after);
    // The exit code is recorded before the throw.
    EXPECT_EQ(host.exitCode, 3);
}

TEST(FakeHostProcess, SetCurrentDirectoryNeedsAnExistingFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("GAMES"));
    writeFile(dir.file("FILE.ST"), {});
    FakeHost host;
    // The starting folder does not exist on disk. Failed changes must leave it as it is.
    host.cwd = "C:\\work";
    // A path that is neither on disk nor among knownFolders is refused.
    EXPECT_FALSE(host.setCurrentDirectory("C:\\nowhere"));
    EXPECT_EQ(host.cwd, "C:\\work");
    EXPECT_FALSE(host.setCurrentDirectory(dir.file("MISSING")));
    EXPECT_FALSE(host.setCurrentDirectory(dir.file("FILE.ST")));
    EXPECT_EQ(host.cwd, "C:\\work");
    EXPECT_TRUE(host.setCurrentDirectory("C:\\work"));  // the current folder exists
    EXPECT_TRUE(host.setCurrentDirectory(dir.file("GAMES")));
    EXPECT_EQ(host.cwd, dir.file("GAMES"));
    // knownFolders lets a test declare a folder as existing without creating it on disk.
    host.knownFolders = {"A:\\"};
    EXPECT_TRUE(host.setCurrentDirectory("A:\\"));
    EXPECT_EQ(host.cwd, "A:\\");
}

}  // namespace
}  // namespace df::test
