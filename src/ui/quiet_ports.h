// Ports for running commands without a screen: command-line tools and fuzz
// targets. The window keeps field texts and check states so that commands
// can read what was "typed" (list boxes stay empty); the host answers file
// dialogs with fixed paths and every box with OK, its clock stands still and
// file times are not kept; the message queue is always empty.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/ports.h"

namespace df {

class QuietWindow : public Window {
public:
    std::map<int, std::string> texts;
    std::map<int, bool> checks;
    int steps = 0;  // progress steps taken

    std::string text(int id) override { return texts[id]; }
    void setText(int id, const std::string& t) override { texts[id] = t; }
    bool checked(int id) override { return checks[id]; }
    void setChecked(int id, bool on) override { checks[id] = on; }
    void setBitmap(int, int) override {}
    void progressRange(int, int) override {}
    void progressPos(int) override {}
    void progressSetStep(int) override {}
    void progressStep() override { ++steps; }
    void listClear(int) override {}
    void listAdd(int, const std::string&) override {}
    int listCount(int) override { return 0; }
    std::string listText(int, int) override { return {}; }
    std::vector<int> listSelection(int) override { return {}; }
    void listSetSelected(int, int, bool) override {}
    int listCaret(int) override { return 0; }
    int listTopIndex(int) override { return 0; }
    void listSetTopIndex(int, int) override {}
    void setCursor(Cursor) override {}
    void repaint() override {}
    void endDialog(int) override {}
};

class QuietHost : public Host {
public:
    std::optional<std::string> openPath, savePath;  // the file dialogs' answers
    std::string cwd = ".";
    SystemTime now{2000, 1, 1, 0, 0, 0, 0};  // what the clock says, always
    std::optional<int> exitCode;

    BoxAnswer messageBox(const std::string&, const std::string&, BoxIcon, BoxButtons, bool) override {
        return BoxAnswer::Ok;
    }
    std::optional<std::string> openFile(const FileDialogRequest&) override { return openPath; }
    std::optional<std::string> saveFile(const FileDialogRequest&) override { return savePath; }
    std::optional<std::pair<std::string, std::vector<std::string>>> openFiles(const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(const FileDialogRequest&) override { return std::nullopt; }
    int modalDialog(int) override { return 0; }
    void shellOpen(const std::string&) override {}
    void sleepMs(int) override {}
    std::string currentDirectory() override { return cwd; }
    bool setCurrentDirectory(const std::string& d) override {
        cwd = d;
        return true;
    }
    SystemTime utcNow() override { return now; }
    bool setFileTimes(const std::string&, const FileTimes&) override { return true; }
    std::optional<SystemTime> fileCreationTime(const std::string&) override { return std::nullopt; }
    void exitProcess(int code) override { exitCode = code; }
};

class QuietPump : public MessagePump {
public:
    std::optional<PendingMessage> take() override { return std::nullopt; }
    void dispatch(const PendingMessage&, bool) override {}
};

}  // namespace df
