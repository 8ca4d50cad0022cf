/*
 * Gives the ST browser a window and host that need no screen. CliWindow keeps each control's text,
 * list lines and selected lines in maps keyed by control id. CliHost records message boxes,
 * answers them with fixed buttons, and maps file times through std::chrono and std::filesystem.
 * setImageState leaves AppState as it is after an image was identified, and BrowserSession builds
 * the StBrowserDialog on that state in open(). entryOf and lineOf read the dialog's list entry
 * offsets and the mounted volume's directory bytes, so open must have succeeded before them; enter
 * walks folders by selecting a line and sending OpenDir.
 */
#include "cli/browser_ports.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace df::cli {

namespace fs = std::filesystem;
namespace chr = std::chrono;

void CliWindow::setText(int id, const std::string& t) {
    texts[id] = t;
    // The name is taken from the Name text at the moment the status turns to "Error!", so the Name
    // text must be set before the status for the right file to be recorded.
    if (id == stid::Status && t == "Error!") failedNames.push_back(texts[stid::Name]);
}

std::string CliWindow::listText(int id, int index) {
    const auto& l = lists[id];
    // Any index outside the list, negative ones included, reads as an empty line instead of
    // failing.
    return index >= 0 && static_cast<std::size_t>(index) < l.size() ? l[static_cast<std::size_t>(index)] : "";
}

void CliWindow::listSetSelected(int id, int index, bool on) {
    const int n = listCount(id);
    if (index == -1) {
        for (int i = 0; i < n && on; ++i) selections[id].insert(i);
        if (!on) selections[id].clear();
        return;
    }
    // Any other index outside the list is ignored.
    if (index < 0 || index >= n) return;
    if (on)
        selections[id].insert(index);
    else
        selections[id].erase(index);
}

BoxAnswer CliHost::messageBox(const std::string& text, const std::string& title, BoxIcon, BoxButtons buttons, bool) {
    boxes.push_back({text, title});
    // Each box is answered at once: yes for both YesNo kinds, no where the default is no, and Ok
    // for every other kind.
    switch (buttons) {
    case BoxButtons::YesNo:
    case BoxButtons::YesNoCancel: return BoxAnswer::Yes;
    case BoxButtons::YesNoDefaultNo: return BoxAnswer::No;
    default: return BoxAnswer::Ok;
    }
}

std::string CliHost::currentDirectory() {
    std::error_code ec;
    // On failure the error code leaves an empty path, so the result is an empty string.
    return fs::current_path(ec).string();
}

namespace {

SystemTime systemTimeOf(chr::sys_time<chr::milliseconds> t) {
    // Flooring to whole days keeps the time of day between 0 and 24 h even before the epoch; with
    // t = 1 day + 3,723,004 ms the result is 2 January 1970 at 01:02:03.004.
    const chr::sys_days day = chr::floor<chr::days>(t);
    const chr::year_month_day ymd(day);
    const chr::hh_mm_ss hms(t - day);
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), int(hms.hours().count()),
            int(hms.minutes().count()), int(hms.seconds().count()), int(hms.subseconds().count())};
}

}  // namespace

SystemTime CliHost::utcNow() { return systemTimeOf(chr::floor<chr::milliseconds>(chr::system_clock::now())); }

bool CliHost::setFileTimes(const std::string& path, const FileTimes& times) {
    // With no last-write time there is nothing to set, and the call counts as done.
    if (!times.lastWrite) return true;
    const SystemTime& t = *times.lastWrite;
    const chr::year_month_day ymd{chr::year(t.year), chr::month(unsigned(t.month)), chr::day(unsigned(t.day))};
    // An impossible date such as February 30 fails before the file is touched.
    if (!ymd.ok()) return false;
    const auto sys = chr::sys_days(ymd) + chr::hours(t.hour) + chr::minutes(t.minute) + chr::seconds(t.second) +
                     chr::milliseconds(t.milliseconds);
    std::error_code ec;
    // The UTC time is converted to the file clock before it is written.
    fs::last_write_time(fs::path(path), chr::file_clock::from_sys(sys), ec);
    return !ec;
}

std::optional<SystemTime> CliHost::fileCreationTime(const std::string& path) {
    std::error_code ec;
    const fs::file_time_type t = fs::last_write_time(fs::path(path), ec);
    // Any error reading the time, such as a missing file, gives no time.
    if (ec) return std::nullopt;
    return systemTimeOf(chr::floor<chr::milliseconds>(chr::file_clock::to_sys(t)));
}

void CliHost::answerOpenFiles(const std::string& path) {
    std::error_code ec;
    const fs::path abs = fs::absolute(fs::path(path), ec);
    // A relative path is resolved against the current directory, so the answer is the file's
    // absolute folder and its bare name.
    filesAnswer = std::make_pair(abs.parent_path().string(), std::vector<std::string>{abs.filename().string()});
}

void setImageState(AppState& st, const ImageArg& img) {
    // The source becomes the image, a missing Vand layout is stored as 0, and the image geometry
    // is derived from the identification by fieldGeometry.
    st.diskSource = FromImage;
    st.imageKind = img.kind;
    st.imagePath = img.path;
    st.diskSystem = img.id.system;
    st.vandLayout = img.id.vandLayout.value_or(0);
    st.geometry = img.id.geometry;
    st.imageGeometry = fieldGeometry(img.id, false);
    st.bootInfo = img.id.boot;
}


BrowserSession::BrowserSession(const ImageArg& img) : ImageSession<CliWindow>(img) {
    // Add files stamps each file with its PC time, as with the box unticked.
    win.checks[stid::CurrentTime] = false;
}

BrowserSession::~BrowserSession() = default;

bool BrowserSession::open() {
    // The dialog is rebuilt on each call, replacing any earlier one. Its init mounts the image and
    // lists the root, and a null volume afterwards means nothing could be mounted.
    dlg = std::make_unique<StBrowserDialog>(app, win);
    dlg->init();
    return dlg->volume() != nullptr;
}

std::vector<std::uint8_t> BrowserSession::entryOf(int line) {
    const auto& offsets = dlg->listEntryOffsets();
    const auto dir = dlg->volume()->dir();
    // The line must index the dialog's entry offsets; it is not range-checked. The copy is the
    // kDirEntryBytes bytes at that offset of the current directory.
    const std::size_t off = offsets[static_cast<std::size_t>(line)];
    return {dir.begin() + static_cast<std::ptrdiff_t>(off),
            dir.begin() + static_cast<std::ptrdiff_t>(off + kDirEntryBytes)};
}

namespace {

std::string upper(std::string s) {
    // Only ASCII letters change; every other byte stays as it is.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

}  // namespace

int BrowserSession::lineOf(const std::string& name) {
    const std::string want = upper(name);
    const int n = static_cast<int>(dlg->listEntryOffsets().size());
    // The comparison ignores ASCII case, skips entries whose first byte is a dot and the volume
    // label, and returns the first matching line.
    for (int i = 0; i < n; ++i) {
        const std::vector<std::uint8_t> e = entryOf(i);
        if (e[0] == '.' || entryIsLabel(e)) continue;
        if (upper(displayName(e)) == want) return i;
    }
    return -1;
}

void BrowserSession::select(const std::vector<int>& lines) {
    // The whole selection is replaced, not added to.
    win.selections[stid::List].clear();
    for (int l : lines) win.listSetSelected(stid::List, l, true);
}

std::optional<std::string> BrowserSession::enter(const std::vector<std::string>& path) {
    std::vector<std::string> done;
    for (const std::string& name : path) {
        // The name goes into done before it is tried, so a failure reports the path up to and
        // including it: for {"A","B"} with B missing the result is "A/B". The walk starts at the
        // directory shown, and an empty path returns nothing.
        done.push_back(name);
        const int line = lineOf(name);
        if (line < 0 || !entryIsDir(entryOf(line))) return joinNames(done);
        // The depth is read before OpenDir, and the step counts only if the shown directory is
        // then exactly one level deeper.
        const int depth = dlg->volume()->current().depth;
        select({line});
        dlg->command(stid::OpenDir, 0);
        if (dlg->volume()->current().depth != depth + 1) return joinNames(done);
    }
    return std::nullopt;
}


}  // namespace df::cli
