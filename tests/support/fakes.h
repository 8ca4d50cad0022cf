// Fakes of the ports: they record what was shown and script what the user
// answers.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/main_window/app.h"
#include "virtualdrive/virtual_drive.h"

namespace df::test {

class FakeWindow : public Window {
public:
    std::map<int, std::string> texts;
    std::map<int, bool> checks;
    std::map<int, int> bitmaps;
    // Every bitmap shown, in order: (control, bitmap).
    std::vector<std::pair<int, int>> bitmapHistory;
    // Every text written, in order: (control, text).
    std::vector<std::pair<int, std::string>> textHistory;
    // A new progress bar control: range 0..100, position 0, step 10.
    int progressLow = 0, progressHigh = 100, progressPosition = 0, progressStepSize = 10;
    int progressSteps = 0;  // progressStep() calls
    Cursor cursor = Cursor::Arrow;
    int repaints = 0;
    std::optional<int> ended;
    // List boxes: lines, selected lines, caret line (LB_GETCARETINDEX) and
    // top line of each.
    std::map<int, std::vector<std::string>> lists;
    std::map<int, std::set<int>> selections;
    std::map<int, int> carets;
    std::map<int, int> topIndex;
    // The list boxes with extended selection (LB_SETSEL); the others have
    // single selection (LB_SETCURSEL). As the templates make them: the ST
    // browser's list 101 and the SAM extractor's list 201.
    std::set<int> extendedLists{101, 201};

    std::string text(int id) override { return texts[id]; }
    void setText(int id, const std::string& t) override {
        texts[id] = t;
        textHistory.emplace_back(id, t);
    }
    bool checked(int id) override { return checks[id]; }
    void setChecked(int id, bool on) override { checks[id] = on; }
    void setBitmap(int id, int b) override {
        bitmaps[id] = b;
        bitmapHistory.emplace_back(id, b);
    }
    void progressRange(int lo, int hi) override {
        progressLow = lo;
        progressHigh = hi;
    }
    void progressPos(int p) override { progressPosition = p; }
    void progressSetStep(int s) override { progressStepSize = s; }
    void progressStep() override {
        progressPosition += progressStepSize;
        ++progressSteps;
    }
    void listClear(int id) override;
    void listAdd(int id, const std::string& l) override { lists[id].push_back(l); }
    int listCount(int id) override { return static_cast<int>(lists[id].size()); }
    std::string listText(int id, int index) override;
    std::vector<int> listSelection(int id) override {
        return {selections[id].begin(), selections[id].end()};
    }
    void listSetSelected(int id, int index, bool on) override;
    int listCaret(int id) override { return carets[id]; }
    int listTopIndex(int id) override { return topIndex[id]; }
    void listSetTopIndex(int id, int i) override { topIndex[id] = i; }
    void setCursor(Cursor c) override { cursor = c; }
    void repaint() override { ++repaints; }
    void endDialog(int r) override { ended = r; }

    // All texts ever written to a control, in order.
    std::vector<std::string> history(int id) const;

    // The user's plain click (no Shift, no Ctrl) on line `index` of a list:
    // that line alone is selected, in either kind of list, and becomes the
    // caret line. A list with the notify style then sends lbn::SelChange,
    // which the test passes to the dialog. False, and nothing changes, when
    // there is no such line.
    bool click(int id, int index);
};

struct ShownBox {
    std::string text, title;
    BoxIcon icon;
    BoxButtons buttons;
    bool owned;
};

// Thrown by FakeHost::exitProcess: the real call never returns, so neither
// does the fake. Tests expect it with EXPECT_THROW.
struct ProcessEnded {
    int code;
};

// What a message box with these buttons answers to Enter: its default button
// (the first one, but No for YesNoDefaultNo).
BoxAnswer defaultAnswer(BoxButtons buttons);
// Whether a box with these buttons can give that answer.
bool possibleAnswer(BoxButtons buttons, BoxAnswer answer);

class FakeHost : public Host {
public:
    std::vector<ShownBox> boxes;
    // The user's answer to each box, in order. With none left, a box gives
    // its default button's answer (Ok for Ok and OkCancel, Yes for YesNo and
    // YesNoCancel, No for YesNoDefaultNo). An answer the box has no button for fails the test and
    // the default is given instead.
    std::deque<BoxAnswer> boxAnswers;
    // Scripted file dialogs: nothing = cancel. Each call takes the front.
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<FileDialogRequest> fileDialogs;  // requests shown, in order
    std::vector<std::string> fileDialogKinds;  // "open" / "save" / ...
    std::deque<std::optional<std::pair<std::string, std::vector<std::string>>>> multiAnswers;
    std::vector<int> modals;
    std::vector<std::string> opened;
    std::vector<int> sleeps;
    std::string cwd = "C:\\work";
    // Folders that setCurrentDirectory accepts besides the current one and
    // the folders that exist on this disk (Windows-style paths, say).
    std::set<std::string> knownFolders;
    std::optional<int> exitCode;
    // What the clock says; a fixed, valid moment until a test sets another.
    SystemTime now{2003, 4, 5, 6, 7, 8, 9};
    // Every setFileTimes call, failed ones too.
    struct TimesCall {
        std::string path;
        FileTimes times;
        bool ok;
    };
    std::vector<TimesCall> timesCalls;

    BoxAnswer messageBox(const std::string& text, const std::string& title, BoxIcon icon, BoxButtons buttons,
                         bool owned) override;
    std::optional<std::string> openFile(const FileDialogRequest& s) override { return answer("open", s); }
    std::optional<std::string> saveFile(const FileDialogRequest& s) override { return answer("save", s); }
    std::optional<std::pair<std::string, std::vector<std::string>>> openFiles(const FileDialogRequest& s) override {
        fileDialogs.push_back(s);
        fileDialogKinds.push_back("open-multi");
        if (multiAnswers.empty()) return std::nullopt;
        auto a = multiAnswers.front();
        multiAnswers.pop_front();
        return a;
    }
    std::optional<std::string> chooseFolder(const FileDialogRequest& s) override { return answer("folder", s); }
    int modalDialog(int templateId) override {
        modals.push_back(templateId);
        return 0;
    }
    void shellOpen(const std::string& path) override { opened.push_back(path); }
    void sleepMs(int ms) override { sleeps.push_back(ms); }
    std::string currentDirectory() override { return cwd; }
    // Fails, leaving the current folder as it is, as SetCurrentDirectoryA
    // does for a folder that does not exist: one that is neither the current
    // one, nor in knownFolders, nor a folder on this disk.
    bool setCurrentDirectory(const std::string& d) override;
    SystemTime utcNow() override { return now; }
    // Fails as the real call does: for a time that SystemTimeToFileTime
    // refuses, and for a path that is not an existing file on this disk. The
    // file itself is not touched.
    bool setFileTimes(const std::string& path, const FileTimes& times) override;
    // The creation time of each PC file by path; a path not listed has none.
    std::map<std::string, SystemTime> creationTimes;
    std::optional<SystemTime> fileCreationTime(const std::string& path) override {
        const auto t = creationTimes.find(path);
        if (t == creationTimes.end()) return std::nullopt;
        return t->second;
    }
    // Records the code and throws ProcessEnded.
    void exitProcess(int code) override;

private:
    std::optional<std::string> answer(const char* kind, const FileDialogRequest& s) {
        fileDialogs.push_back(s);
        fileDialogKinds.push_back(kind);
        if (fileAnswers.empty()) return std::nullopt;
        auto a = fileAnswers.front();
        fileAnswers.pop_front();
        return a;
    }
};

// A scripted message queue. `rightClickAfter`: the take() call (0-based) at
// which a right click arrives; before it, each call may deliver `noise`
// ordinary messages.
class FakePump : public MessagePump {
public:
    std::deque<PendingMessage> queue;
    std::vector<std::pair<std::uintptr_t, bool>> dispatched;  // (message, translated)
    int polls = 0;  // times the queue was found empty
    // Called when the queue runs empty: may push more messages (for example
    // a right click after N polls). Returns nothing.
    std::function<void(FakePump&)> onEmpty;

    std::optional<PendingMessage> take() override {
        if (queue.empty()) {
            if (onEmpty) onEmpty(*this);
            if (queue.empty()) {
                ++polls;
                return std::nullopt;
            }
        }
        PendingMessage m = queue.front();
        queue.pop_front();
        return m;
    }
    void dispatch(const PendingMessage& m, bool translate) override {
        dispatched.emplace_back(m.opaque, translate);
    }
    // A right click arrives once `n` empty polls have been seen.
    void rightClickAfterPolls(int n);
};

// The ports wired to a VirtualDrive, with the main window's start-up state.
struct Rig {
    AppState st;
    FakeWindow win;
    FakeHost host;
    VirtualDrive drive;
    FakePump pump;
    App app{st, win, host, drive, pump};

    Rig();
};

// A temporary folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Deterministic pseudo-random bytes.
std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed);

}  // namespace df::test
