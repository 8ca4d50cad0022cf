// df::Host over the Win32 API: message boxes, the common file dialogs, modal
// dialogs by template number, the shell, the current directory, the clock and
// file times.
#pragma once

#include <windows.h>

#include "ui/main_window/app.h"
#include "ui/ports.h"

namespace df::win32 {

class Win32Host : public Host {
public:
    // The shared state and ports, for the modal dialogs' logic objects.
    void attach(App* app) { app_ = app; }

    BoxAnswer messageBox(const std::string& text, const std::string& title, BoxIcon icon, BoxButtons buttons,
                         bool owned) override;
    std::optional<std::string> openFile(const FileDialogRequest& dlg) override;
    std::optional<std::string> saveFile(const FileDialogRequest& dlg) override;
    // One file: the folder is the path up to its last "\" (without it) and
    // the name the rest, so folder + "\" + name is the path. Several: the
    // folder exactly as the dialog gives it, then the names in its order.
    std::optional<std::pair<std::string, std::vector<std::string>>> openFiles(const FileDialogRequest& dlg) override;
    // The Open dialog as folder chooser: the path the dialog returns.
    std::optional<std::string> chooseFolder(const FileDialogRequest& dlg) override;

    int modalDialog(int templateId) override;
    std::optional<SystemTime> fileCreationTime(const std::string& path) override;
    void shellOpen(const std::string& path) override;
    void sleepMs(int ms) override;
    std::string currentDirectory() override;
    bool setCurrentDirectory(const std::string& dir) override;
    // GetSystemTime.
    SystemTime utcNow() override;
    // SystemTimeToFileTime for each time given, then CreateFileA (write
    // access, no sharing, open existing), SetFileTime and CloseHandle.
    bool setFileTimes(const std::string& path, const FileTimes& times) override;
    void exitProcess(int code) override;

private:
    App* app_ = nullptr;
};

// The OPENFILENAME filter text: label, NUL, patterns, NUL, ..., NUL.
std::string filterText(const std::vector<FileFilter>& filters);
// Splits a multiple-selection buffer (first string, names, empty name).
std::pair<std::string, std::vector<std::string>> splitSelection(const char* buf, std::size_t len);

}  // namespace df::win32
