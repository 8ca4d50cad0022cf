// The ST browser run without a screen: the Window and Host ports as the
// command line needs them, and a session that opens the browser on an image
// so that ls, get, put and mkdir go through the window's own code (its
// listing, Extract, Add files and New folder) and write the same bytes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "cli/common.h"
#include "platform/ports.h"
#include "platform/quiet_ports.h"
#include "stbrowser/st_browser.h"

namespace df::cli {

// The browser's dialog: texts, checks and list boxes kept as a real dialog
// keeps them. Every "Error!" the browser shows is recorded with the name it
// was working on.
class CliWindow : public QuietWindow {
public:
    std::map<int, std::vector<std::string>> lists;
    std::map<int, std::set<int>> selections;
    std::vector<std::string> failedNames;

    void setText(int id, const std::string& t) override;
    void listClear(int id) override {
        lists[id].clear();
        selections[id].clear();
    }
    void listAdd(int id, const std::string& line) override { lists[id].push_back(line); }
    int listCount(int id) override { return static_cast<int>(lists[id].size()); }
    std::string listText(int id, int index) override;
    std::vector<int> listSelection(int id) override { return {selections[id].begin(), selections[id].end()}; }
    void listSetSelected(int id, int index, bool on) override;
};

// The system services: boxes are recorded (and answered with their default
// button), the multiple-selection Open dialog answers what the verb chose,
// the invalid-name dialog is cancelled, file times are the real ones.
class CliHost : public Host {
public:
    struct Box {
        std::string text, title;
    };
    std::vector<Box> boxes;
    std::optional<std::pair<std::string, std::vector<std::string>>> filesAnswer;
    // The multiple-selection Open dialog answers with this one file: its
    // folder and its name.
    void answerOpenFiles(const std::string& path);

    BoxAnswer messageBox(const std::string& text, const std::string& title, BoxIcon, BoxButtons buttons,
                         bool) override;
    std::optional<std::string> openFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::pair<std::string, std::vector<std::string>>> openFiles(const FileDialogRequest&) override {
        return filesAnswer;
    }
    std::optional<std::string> chooseFolder(const FileDialogRequest&) override { return std::nullopt; }
    int modalDialog(int) override { return 0; }
    void shellOpen(const std::string&) override {}
    void sleepMs(int) override {}
    std::string currentDirectory() override;
    bool setCurrentDirectory(const std::string&) override { return true; }
    SystemTime utcNow() override;
    // The last-write time is set (the creation time where the system keeps
    // one it lets set is left).
    bool setFileTimes(const std::string& path, const FileTimes& times) override;
    // A PC file's time for Add files: its last-write time, UTC.
    std::optional<SystemTime> fileCreationTime(const std::string& path) override;
    void exitProcess(int) override {}
};

// A drive port with no drive: the FAT verbs work on images only.
class NoDrives : public FloppyPort {
public:
    std::unique_ptr<FloppyDevice> open(const std::string&) override { return nullptr; }
    std::uint32_t lastError() override { return 0; }
};

// The state the main window keeps after Open image file identified `img`.
void setImageState(AppState& st, const ImageArg& img);

// A window of the core with the application around it, on an image as
// the main window leaves it after Open image file identified it.
template <class W>
struct ImageSession {
    explicit ImageSession(const ImageArg& img) { setImageState(st, img); }
    AppState st;
    QuietWindow mainWindow;
    W win;
    CliHost host;
    NoDrives drives;
    QuietPump pump;
    App app{st, mainWindow, host, drives, pump};
};


// The ST browser open on an image.
class BrowserSession : public ImageSession<CliWindow> {
public:
    explicit BrowserSession(const ImageArg& img);
    ~BrowserSession();

    // Mounts the volume and lists the root; false when the image holds no
    // FAT12 volume the browser can show.
    bool open();
    // Goes down the folders of `path` ("A/B", "/" or "" for the root) from
    // the root; the name of the first that is missing (or no folder) when it
    // cannot.
    std::optional<std::string> enter(const std::vector<std::string>& path);
    // The list line of the entry of that name in the shown directory, or -1.
    int lineOf(const std::string& name);
    // The entry bytes of a list line.
    std::vector<std::uint8_t> entryOf(int line);
    void select(const std::vector<int>& lines);

    std::unique_ptr<StBrowserDialog> dlg;
};

}  // namespace df::cli
