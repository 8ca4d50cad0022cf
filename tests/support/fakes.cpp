/*
 * Gives the test fakes their behaviour. FakeWindow's list boxes follow Win32 selection messages,
 * and FakeHost's message boxes take scripted answers and check them against the box's buttons.
 * FakeHost's folder and file-time calls fail in the cases the Win32 calls do, and FakePump can
 * inject a right click. Shared helpers make temporary folders and read, write and generate bytes.
 * FakeWindow keeps its lines, selections, caret and top line in per-control maps, which listClear,
 * listSetSelected and click update together.
 */
#include "support/fakes.h"

#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include <gtest/gtest.h>

#include "ui/main_window/ids.h"

namespace df::test {

std::vector<std::string> FakeWindow::history(int id) const {
    std::vector<std::string> out;
    // Keeps write order; a control never written gives an empty vector.
    for (const auto& [c, t] : textHistory)
        if (c == id) out.push_back(t);
    return out;
}

void FakeWindow::listClear(int id) {
    // LB_RESETCONTENT: no lines, no selection, caret and top line at 0.
    lists[id].clear();
    selections[id].clear();
    carets[id] = 0;
    topIndex[id] = 0;
}

std::string FakeWindow::listText(int id, int index) {
    const auto& lines = lists[id];
    // An index outside the list gives an empty string instead of failing.
    if (index < 0 || index >= static_cast<int>(lines.size())) return {};
    return lines[static_cast<std::size_t>(index)];
}

void FakeWindow::listSetSelected(int id, int index, bool on) {
    const int n = listCount(id);
    std::set<int>& sel = selections[id];
    // Lists in extendedLists follow LB_SETSEL; every other list follows LB_SETCURSEL below.
    if (extendedLists.count(id)) {
        // LB_SETSEL: -1 is every line; other indexes outside the list fail.
        if (index == -1) {
            // Changing every line leaves the caret where it was.
            for (int i = 0; i < n; ++i) {
                if (on)
                    sel.insert(i);
                else
                    sel.erase(i);
            }
            return;
        }
        if (index < 0 || index >= n) return;
        if (on) {
            sel.insert(index);
            carets[id] = index;
        } else {
            // Deselecting a line leaves the caret on it.
            sel.erase(index);
        }
        return;
    }
    // LB_SETCURSEL, as Win32Window sends it.
    if (on) {
        if (index < 0 || index >= n) return;
        // The new selection replaces the old, so at most one line is ever selected here.
        sel = {index};
        carets[id] = index;
    } else if (index == -1 || sel.count(index)) {
        sel.clear();
    }
}

bool FakeWindow::click(int id, int index) {
    if (index < 0 || index >= listCount(id)) return false;
    // The same for both kinds of list; no SelChange is sent from here.
    selections[id] = {index};
    carets[id] = index;
    return true;
}

namespace {

// The moments SystemTimeToFileTime accepts: years 1601 to 30827 of the
// Gregorian calendar, every field within its range.
bool validSystemTime(const SystemTime& t) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12) return false;
    // Gregorian leap rule: 29 February 1900 fails, 29 February 2000 passes.
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    const int days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    return t.day >= 1 && t.day <= days && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
           t.second >= 0 && t.second <= 59 && t.milliseconds >= 0 && t.milliseconds <= 999;
}

}  // namespace

BoxAnswer defaultAnswer(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::YesNo:
    case BoxButtons::YesNoCancel: return BoxAnswer::Yes;
    case BoxButtons::YesNoDefaultNo: return BoxAnswer::No;
    case BoxButtons::Ok:
    case BoxButtons::OkCancel: break;
    }
    return BoxAnswer::Ok;
}

bool possibleAnswer(BoxButtons buttons, BoxAnswer answer) {
    switch (buttons) {
    case BoxButtons::Ok: return answer == BoxAnswer::Ok;
    case BoxButtons::OkCancel: return answer == BoxAnswer::Ok || answer == BoxAnswer::Cancel;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoDefaultNo: return answer == BoxAnswer::Yes || answer == BoxAnswer::No;
    case BoxButtons::YesNoCancel:
        return answer == BoxAnswer::Yes || answer == BoxAnswer::No || answer == BoxAnswer::Cancel;
    }
    // Reached only for a value outside the enum.
    return false;
}

BoxAnswer FakeHost::messageBox(const std::string& text, const std::string& title, BoxIcon icon, BoxButtons buttons,
                               bool owned) {
    boxes.push_back({text, title, icon, buttons, owned});
    // The box is recorded before it is answered, so boxes lists it even when its scripted answer
    // is rejected.
    if (boxAnswers.empty()) return defaultAnswer(buttons);
    const BoxAnswer a = boxAnswers.front();
    boxAnswers.pop_front();
    if (!possibleAnswer(buttons, a)) {
        ADD_FAILURE() << "scripted answer " << static_cast<int>(a) << " is not a button of the box \"" << text
                      << "\"";
        // The rejected answer is used up, not kept for the next box.
        return defaultAnswer(buttons);
    }
    return a;
}

bool FakeHost::setCurrentDirectory(const std::string& d) {
    std::error_code ec;
    // The current folder is accepted even when no such folder exists here, as with the default
    // "C:\\work".
    if (d != cwd && !knownFolders.count(d) && !std::filesystem::is_directory(d, ec)) return false;
    cwd = d;
    return true;
}

void FakeHost::exitProcess(int code) {
    exitCode = code;
    throw ProcessEnded{code};
}

bool FakeHost::setFileTimes(const std::string& path, const FileTimes& times) {
    bool ok = true;
    // Every time that is given is checked; an absent one is skipped.
    for (const auto& t : {times.creation, times.lastAccess, times.lastWrite})
        if (t && !validSystemTime(*t)) ok = false;
    // CreateFileA with OPEN_EXISTING opens neither a missing path nor a folder.
    std::error_code ec;
    // The path is checked even after a bad time, and the call is recorded with the combined
    // result.
    if (!std::filesystem::is_regular_file(path, ec)) ok = false;
    timesCalls.push_back({path, times, ok});
    return ok;
}

void FakePump::rightClickAfterPolls(int n) {
    onEmpty = [n](FakePump& p) {
        // onEmpty runs before polls is counted, so with n = 0 the first take that finds the queue
        // empty returns the click.
        if (p.polls == n) {
            PendingMessage m;
            m.rightButtonDown = true;
            p.queue.push_back(m);
        }
    };
}

Rig::Rig() {
    // The main window's start-up values.
    win.texts[id::Retries] = "0";
    win.texts[id::SkewValue] = "2";
    win.checks[id::FormatBox] = true;
    // Copied once here, so a later change to host.cwd does not move startDir.
    st.startDir = host.cwd;
}

TempDir::TempDir() {
    // The process id and counter keep names apart between test processes and between folders in
    // one process.
    static int counter = 0;
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("dftest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(p);
    path_ = p.string();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A missing file opens no stream and gives an empty vector.
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    // Each byte is the low 8 bits of one mt19937 output, so a seed always gives the same bytes.
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

}  // namespace df::test
