#include "ui/st_browser/extract.h"

#include "commands/transfer/fat_extract.h"
#include "disk/floppy/floppy.h"
#include "ui/st_browser/invalid_name.h"
#include "ui/st_browser/st_browser.h"

namespace df {

FileDialogRequest destDirDialog(const std::string& startDir) {
    FileDialogRequest d;
    d.initialName.push_back('d');  // the file need not exist: Dest Dir keeps its folder
    d.initialDir = startDir;
    d.flags = ofn::Explorer | ofn::HideReadOnly;
    return d;
}

void chooseExtractDir(StBrowserDialog& dlg) {
    App& app = dlg.app();
    const std::optional<std::string> path = app.host.openFile(destDirDialog(app.st.startDir));
    if (!path || path->empty()) return;
    // The name "d" left as it was: the chosen folder and its separator.
    app.st.extractDir = path->substr(0, path->size() - 1);
}

namespace {

// The slots of the selected lines.
std::vector<std::size_t> selectedSlots(StBrowserDialog& dlg, const std::vector<int>& sel) {
    const std::vector<std::size_t>& offsets = dlg.listEntryOffsets();
    std::vector<std::size_t> slots;
    for (int index : sel)
        if (index >= 0 && static_cast<std::size_t>(index) < offsets.size())
            slots.push_back(offsets[static_cast<std::size_t>(index)]);
    return slots;
}

// The name travels in nameBuffer: the invalid-name dialog edits it, and
// the bad-timestamp box is titled with it.
TransferCallbacks extractCallbacks(StBrowserDialog& dlg) {
    AppState* st = &dlg.app().st;
    TransferCallbacks cb;
    cb.line = [&dlg, st](const std::string& name) {
        dlg.beginEntry(name);
        st->nameBuffer = name;
    };
    cb.renameRefused = [&dlg, st](const std::string& name) -> std::optional<std::string> {
        st->nameBuffer = name;
        if (!askForName(dlg.app())) return std::nullopt;
        return st->nameBuffer;
    };
    cb.fileDone = [&dlg, st](const FileResult& r) {
        if (const char* box = fatExtractReason(r.code).boxText)
            dlg.app().host.messageBox(box, st->nameBuffer, BoxIcon::Warning, BoxButtons::Ok, false);
        else if (r.status == FileStatus::Failed && r.code != kExtractFolderUnreadable)
            dlg.failStep();
    };
    return cb;
}

ExtractView extractView(StBrowserDialog& dlg) {
    Window* win = &dlg.window();
    ExtractView v;
    v.path = [win](const std::string& text) { win->setText(stid::Path, text); };
    v.clearList = [win] { win->listClear(stid::List); };
    v.walkLine = [win](const std::string& line, int index) {
        win->listAdd(stid::List, line);
        win->listSetTopIndex(stid::List, index);
        win->repaint();
    };
    v.relist = [&dlg] { dlg.directoryListing(); };
    v.repaint = [win] { win->repaint(); };
    return v;
}

}  // namespace

void extractSelection(StBrowserDialog& dlg) {
    App& app = dlg.app();
    app.floppy.seekCache = kSeekCacheNone;
    Fat12Volume* vol = dlg.volume();
    if (!vol) return;
    const std::vector<int> sel = dlg.selection();
    if (sel.empty()) return;
    Window& win = dlg.window();
    win.setCursor(Cursor::Wait);
    ExtractOptions options;
    options.destination = app.st.extractDir;
    options.useDiskTimes = !win.checked(stid::CurrentTime);
    options.setFileTimes = [host = &app.host](const std::string& path, const SystemTime& t) {
        host->setFileTimes(path, FileTimes{t, std::nullopt, t});
    };
    // The starting directory is listed again after each folder, so the
    // slots taken now keep naming the selected entries.
    extractEntries(*vol, selectedSlots(dlg, sel), options, extractCallbacks(dlg), extractView(dlg));
}

}  // namespace df
