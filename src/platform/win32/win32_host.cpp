/*
 * Implements the Host port over Win32. Message boxes map the port's icon and button enums to MB_
 * flags and the pressed button back to BoxAnswer. The Open and Save dialogs share runFileDialog.
 * openFile, saveFile and chooseFolder cut its raw buffer to the first string, while openFiles
 * splits it into a folder and names. Owned message boxes, file dialogs, modal dialogs and
 * shellOpen are parented on topDialog(). The remaining members wrap the current directory, Sleep,
 * the UTC clock and file times, converting between SystemTime and SYSTEMTIME or FILETIME.
 */
#include "platform/win32/win32_host.h"

#include <commdlg.h>
#include <shellapi.h>

#include <cstring>

#include "platform/win32/dialog_host.h"
#include "platform/win32/dialogs.h"

namespace df::win32 {

namespace {

// Name buffers of the file dialogs, in characters.
constexpr std::size_t kSingleBuffer = 260;
// With multiple selection the dialog writes the folder and every chosen name into one buffer,
// hence the larger size.
constexpr std::size_t kMultiBuffer = 1500;

// None and any unlisted value give 0, so MessageBoxA shows no icon.
UINT iconFlag(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Warning: return MB_ICONWARNING;
    case BoxIcon::Error: return MB_ICONERROR;
    case BoxIcon::Information: return MB_ICONINFORMATION;
    case BoxIcon::Question: return MB_ICONQUESTION;
    case BoxIcon::None: break;
    }
    return 0;
}

// Ok and any unlisted value fall back to MB_OK.
UINT buttonFlag(BoxButtons b) {
    switch (b) {
    case BoxButtons::OkCancel: return MB_OKCANCEL;
    case BoxButtons::YesNo: return MB_YESNO;
    case BoxButtons::YesNoDefaultNo: return MB_YESNO | MB_DEFBUTTON2;
    case BoxButtons::YesNoCancel: return MB_YESNOCANCEL;
    case BoxButtons::Ok: break;
    }
    return MB_OK;
}

// Runs the Open or Save dialog; the raw name buffer on OK.
std::optional<std::vector<char>> runFileDialog(const FileDialogRequest& dlg, bool save) {
    const std::size_t size = (dlg.flags & ofn::AllowMultiSelect) ? kMultiBuffer : kSingleBuffer;
    std::vector<char> buf(size + 2, '\0');  // two spare NULs end any list
    // The initial name is cut to size - 1 characters, so a NUL always follows it inside the part
    // the dialog sees. For example, a 300-character name in single mode keeps 259.
    std::memcpy(buf.data(), dlg.initialName.data(), std::min(dlg.initialName.size(), size - 1));
    const std::string filter = filterText(dlg.filters);

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = topDialog();
    ofn.lpstrFilter = dlg.filters.empty() ? nullptr : filter.c_str();
    // Index 1 selects the first label and pattern pair; 0 is used when there is no filter.
    ofn.nFilterIndex = dlg.filters.empty() ? 0 : 1;
    ofn.lpstrFile = buf.data();
    // nMaxFile is size, not size + 2, so the dialog never writes into the two spare NULs.
    ofn.nMaxFile = static_cast<DWORD>(size);
    ofn.lpstrInitialDir = dlg.initialDir.empty() ? nullptr : dlg.initialDir.c_str();
    ofn.lpstrTitle = dlg.title.empty() ? nullptr : dlg.title.c_str();
    ofn.lpstrDefExt = dlg.defaultExtension.empty() ? nullptr : dlg.defaultExtension.c_str();
    ofn.Flags = dlg.flags;
    const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!ok) return std::nullopt;
    // The returned buffer is cut back to the size the dialog was given.
    buf.resize(size);
    return buf;
}

std::string firstString(const std::vector<char>& buf) {
    // strnlen bounds the scan by the buffer size, so a buffer with no NUL yields all of it.
    return std::string(buf.data(), strnlen(buf.data(), buf.size()));
}

// The record as a FILETIME; false when a field does not fit a WORD or the
// fields name no moment that SystemTimeToFileTime accepts.
bool toFileTime(const SystemTime& t, FILETIME& out) {
    // Each field is range-checked before the WORD cast, so a negative or too large value fails
    // instead of wrapping. For example, a month of 70000 returns false. Whether the date itself is
    // valid is left to SystemTimeToFileTime.
    const int fields[] = {t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds};
    for (int f : fields)
        if (f < 0 || f > 0xFFFF) return false;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.year);
    st.wMonth = static_cast<WORD>(t.month);
    st.wDay = static_cast<WORD>(t.day);
    st.wHour = static_cast<WORD>(t.hour);
    st.wMinute = static_cast<WORD>(t.minute);
    st.wSecond = static_cast<WORD>(t.second);
    st.wMilliseconds = static_cast<WORD>(t.milliseconds);
    return SystemTimeToFileTime(&st, &out) != 0;
}

}  // namespace

// Filters {Images, *.bmp} and {All, *.*} give "Images\0*.bmp\0All\0*.*\0\0". With no filters the
// result is a lone NUL, which runFileDialog does not pass on.
std::string filterText(const std::vector<FileFilter>& filters) {
    std::string s;
    for (const FileFilter& f : filters) {
        s += f.label;
        s += '\0';
        s += f.patterns;
        s += '\0';
    }
    s += '\0';
    return s;
}

std::pair<std::string, std::vector<std::string>> splitSelection(const char* buf, std::size_t len) {
    std::vector<std::string> strings;
    std::size_t i = 0;
    // Stops at the first empty string, which ends a multiple selection, or at len.
    while (i < len && buf[i] != '\0') {
        const std::size_t n = strnlen(buf + i, len - i);
        strings.emplace_back(buf + i, n);
        // Skips the string and its NUL; a string that runs to len without a NUL makes i exceed len
        // and ends the loop.
        i += n + 1;
    }
    if (strings.empty()) return {};
    // A single string is the full path of a one-file selection. It is split at the last backslash;
    // a path with no backslash gives an empty folder.
    if (strings.size() == 1) {
        const std::string& path = strings[0];
        const std::size_t slash = path.find_last_of('\\');
        if (slash == std::string::npos) return {"", {path}};
        return {path.substr(0, slash), {path.substr(slash + 1)}};
    }
    return {strings[0], std::vector<std::string>(strings.begin() + 1, strings.end())};
}

BoxAnswer Win32Host::messageBox(const std::string& text, const std::string& title, BoxIcon icon,
                                BoxButtons buttons, bool owned) {
    const int r = MessageBoxA(owned ? topDialog() : nullptr, text.c_str(), title.c_str(),
                              iconFlag(icon) | buttonFlag(buttons));
    // Every other result, including IDOK and MessageBoxA's 0 on failure, is reported as Ok.
    switch (r) {
    case IDCANCEL: return BoxAnswer::Cancel;
    case IDYES: return BoxAnswer::Yes;
    case IDNO: return BoxAnswer::No;
    default: return BoxAnswer::Ok;
    }
}

std::optional<std::string> Win32Host::openFile(const FileDialogRequest& dlg) {
    auto buf = runFileDialog(dlg, false);
    if (!buf) return std::nullopt;
    return firstString(*buf);
}

std::optional<std::string> Win32Host::saveFile(const FileDialogRequest& dlg) {
    auto buf = runFileDialog(dlg, true);
    if (!buf) return std::nullopt;
    return firstString(*buf);
}

std::optional<std::pair<std::string, std::vector<std::string>>> Win32Host::openFiles(const FileDialogRequest& dlg) {
    FileDialogRequest multi = dlg;
    multi.flags |= ofn::AllowMultiSelect;
    auto buf = runFileDialog(multi, false);
    if (!buf) return std::nullopt;
    return splitSelection(buf->data(), buf->size());
}

std::optional<std::string> Win32Host::chooseFolder(const FileDialogRequest& dlg) { return openFile(dlg); }

int Win32Host::modalDialog(int templateId) {
    // Before attach has been called, no dialog is shown and 0 is returned.
    if (!app_) return 0;
    return static_cast<int>(runModal(templateId, topDialog(), dialogFactory(templateId, *app_)));
}

void Win32Host::shellOpen(const std::string& path) {
    ShellExecuteA(topDialog(), "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Negative delays become 0 instead of wrapping to a huge DWORD.
void Win32Host::sleepMs(int ms) { Sleep(static_cast<DWORD>(ms < 0 ? 0 : ms)); }

std::string Win32Host::currentDirectory() {
    char buf[MAX_PATH + 1] = {};
    const DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    // GetCurrentDirectoryA returns 0 on error and the size it needs when the path does not fit;
    // both cases give an empty string.
    if (n == 0 || n >= sizeof buf) return {};
    return std::string(buf, n);
}

bool Win32Host::setCurrentDirectory(const std::string& dir) { return SetCurrentDirectoryA(dir.c_str()) != 0; }

SystemTime Win32Host::utcNow() {
    SYSTEMTIME st;
    GetSystemTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

bool Win32Host::setFileTimes(const std::string& path, const FileTimes& times) {
    // Every time is converted before the file is opened, so a bad one leaves
    // the file as it was.
    FILETIME creation{}, access{}, write{};
    if (times.creation && !toFileTime(*times.creation, creation)) return false;
    if (times.lastAccess && !toFileTime(*times.lastAccess, access)) return false;
    if (times.lastWrite && !toFileTime(*times.lastWrite, write)) return false;
    // Share mode 0 makes the open fail while the file is open elsewhere.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // A null pointer leaves that time unchanged, so only the times given are set.
    const BOOL ok = SetFileTime(h, times.creation ? &creation : nullptr, times.lastAccess ? &access : nullptr,
                                times.lastWrite ? &write : nullptr);
    CloseHandle(h);
    return ok != 0;
}

std::optional<SystemTime> Win32Host::fileCreationTime(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    FILETIME created{};
    const BOOL ok = GetFileTime(h, &created, nullptr, nullptr);
    // The handle is closed before ok is tested, so it is released on both paths.
    CloseHandle(h);
    SYSTEMTIME st;
    if (!ok || !FileTimeToSystemTime(&created, &st)) return std::nullopt;
    return SystemTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

void Win32Host::exitProcess(int code) {
    ExitProcess(static_cast<UINT>(code));
}

}  // namespace df::win32
