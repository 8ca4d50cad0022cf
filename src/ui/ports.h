// The small interfaces through which the portable core talks to the outside
// world. The Win32 layer implements them over HWNDs and the real API; tests
// implement them with fakes that record what was shown and script answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "disk/floppy/floppy_port.h"
#include "util/system_time.h"

namespace df {

enum class Cursor { Arrow, Wait };

// A dialog seen by control id.
class Window {
public:
    virtual ~Window() = default;

    virtual std::string text(int id) = 0;
    virtual void setText(int id, const std::string& text) = 0;
    virtual bool checked(int id) = 0;
    virtual void setChecked(int id, bool on) = 0;
    // Shows bitmap resource `bitmapId` on the static bitmap control `id`.
    virtual void setBitmap(int id, int bitmapId) = 0;

    // The progress bar (main window control 1099).
    virtual void progressRange(int low, int high) = 0;
    virtual void progressPos(int pos) = 0;
    virtual void progressSetStep(int step) = 0;
    virtual void progressStep() = 0;

    // List boxes (file-transfer dialogs). Lines count from 0 in list order.
    // A list box has single or extended selection, as its template says;
    // every call works on both.
    // Removes every line; the selection goes, caret and top line become 0.
    virtual void listClear(int id) = 0;
    // Appends a line.
    virtual void listAdd(int id, const std::string& line) = 0;
    virtual int listCount(int id) = 0;
    // The text of line `index`; empty when there is no such line.
    virtual std::string listText(int id, int index) = 0;
    // The selected lines, ascending (at most one with single selection).
    virtual std::vector<int> listSelection(int id) = 0;
    // Selects or deselects line `index`; selecting also makes it the caret
    // line, and with single selection drops the line selected before. -1
    // stands for every line (with single selection it only deselects). Any
    // other index outside the list changes nothing.
    virtual void listSetSelected(int id, int index, bool on) = 0;
    // The caret line: the line the user clicked last (or the program
    // selected last), so the line an lbn::SelChange is about; 0 when no line
    // has been clicked or selected since the list was emptied.
    virtual int listCaret(int id) = 0;
    virtual int listTopIndex(int id) = 0;
    virtual void listSetTopIndex(int id, int index) = 0;

    virtual void setCursor(Cursor c) = 0;
    // Redraws the whole window at once.
    virtual void repaint() = 0;
    virtual void endDialog(int result) = 0;
};

// The notification codes (LBN_*) that a list box with the notify style
// sends with its control id; a dialog's command(id, code) receives them.
namespace lbn {
constexpr int SelChange = 1;  // the user changed the selection: a click, an arrow key
constexpr int DblClk = 2;     // a double click on a line
}  // namespace lbn

// One pending window message, as far as the core needs to know it.
struct PendingMessage {
    bool rightButtonDown = false;  // WM_RBUTTONDOWN on the main window
    std::uintptr_t opaque = 0;     // the platform's own reference to it
};

// The main window's message queue, seen by the right-click abort.
class MessagePump {
public:
    virtual ~MessagePump() = default;
    // Removes and returns the next message for the main window, if any.
    virtual std::optional<PendingMessage> take() = 0;
    // Dispatches a taken message; `translate` runs it through key translation.
    virtual void dispatch(const PendingMessage& m, bool translate) = 0;
};

enum class BoxIcon { None, Warning, Error, Information, Question };
// YesNoDefaultNo: Yes and No with No as the default button (Enter answers No).
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, YesNoDefaultNo };
enum class BoxAnswer { Ok, Cancel, Yes, No };

// One entry of a file dialog's filter: shown text and patterns.
struct FileFilter {
    std::string label;
    std::string patterns;
};

struct FileDialogRequest {
    std::vector<FileFilter> filters;
    std::string defaultExtension;  // empty: none
    std::string initialName;       // the file buffer's contents at start
    std::string initialDir;        // empty: the system's default
    std::string title;             // empty: the system's default
    unsigned flags = 0;            // OFN_* flags as the Win32 dialog takes them
};

// The Win32 OPENFILENAME flag values the commands use, so that the core can
// state them without <windows.h>.
namespace ofn {
constexpr unsigned ReadOnly = 0x00000001;
constexpr unsigned OverwritePrompt = 0x00000002;
constexpr unsigned HideReadOnly = 0x00000004;
constexpr unsigned NoChangeDir = 0x00000008;
constexpr unsigned AllowMultiSelect = 0x00000200;
constexpr unsigned PathMustExist = 0x00000800;
constexpr unsigned FileMustExist = 0x00001000;
constexpr unsigned Explorer = 0x00080000;
}  // namespace ofn

// The times to give a PC file, each taken as UTC; nothing leaves that time
// as the file has it.
struct FileTimes {
    std::optional<SystemTime> creation, lastAccess, lastWrite;
    bool operator==(const FileTimes&) const = default;
};

// Modal things and services of the system.
class Host {
public:
    virtual ~Host() = default;

    // `owned`: owned by the active window (false: a box without owner).
    virtual BoxAnswer messageBox(const std::string& text, const std::string& title, BoxIcon icon,
                                 BoxButtons buttons = BoxButtons::Ok, bool owned = true) = 0;
    // Returns the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> openFile(const FileDialogRequest& dlg) = 0;
    virtual std::optional<std::string> saveFile(const FileDialogRequest& dlg) = 0;
    // Multiple selection: the folder and the chosen names.
    virtual std::optional<std::pair<std::string, std::vector<std::string>>> openFiles(
        const FileDialogRequest& dlg) = 0;
    // A folder chooser; returns the chosen folder.
    virtual std::optional<std::string> chooseFolder(const FileDialogRequest& dlg) = 0;

    // Opens the modal dialog of that template, owned by the main window.
    virtual int modalDialog(int templateId) = 0;
    // The shell's "open" verb on a document.
    virtual void shellOpen(const std::string& path) = 0;
    virtual void sleepMs(int ms) = 0;
    virtual std::string currentDirectory() = 0;
    virtual bool setCurrentDirectory(const std::string& dir) = 0;
    // The current time, UTC.
    virtual SystemTime utcNow() = 0;
    // Sets the given times of an existing file. False, with the file
    // untouched, when a time is not a real moment in that range or the file
    // cannot be opened for writing (missing, a folder, read-only, in use).
    virtual bool setFileTimes(const std::string& path, const FileTimes& times) = 0;
    // The creation time of an existing file, UTC; nothing when the file
    // cannot be opened for reading or has no such time.
    virtual std::optional<SystemTime> fileCreationTime(const std::string& path) = 0;
    // Ends the process at once.
    virtual void exitProcess(int code) = 0;
};

}  // namespace df
