/*
 * Views the first selected entry of the ST browser. The file's cluster chain is read into the
 * volume's buffer. DOC and INF files are renamed to TXT, and PCS and PCH pictures are converted to
 * BMP. The result is written into viewDir under a name the user may edit through dialog 455, then
 * opened by the shell unless runnableName matches its extension. runnableName upper-cases the text
 * after the last dot of the name as Windows stores it and looks for it in kRunnable.
 */
#include "ui/st_browser/view.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "disk/floppy/floppy.h"
#include "fileformats/atari_picture.h"
#include "ui/st_browser/extract.h"
#include "ui/st_browser/invalid_name.h"
#include "ui/st_browser/st_browser.h"
#include "util/file.h"
#include "util/pc_names.h"
#include "util/text.h"

namespace df {

namespace {

// Extensions that the shell's "open" would run, install, merge or execute
// as a script rather than show.
constexpr std::array<std::string_view, 33> kRunnable = {
    "EXE", "COM", "BAT", "CMD", "PIF", "SCR", "LNK", "URL", "VBS", "VBE", "JS",
    "JSE", "WSF", "WSH", "MSI", "MSP", "MST", "PS1", "PSM1", "HTA", "CPL", "REG",
    "INF", "SCF", "JAR", "GADGET", "APPLICATION", "MSC", "SETTINGCONTENT-MS", "SYS", "DLL",
    "OCX", "CHM"};

}  // namespace

bool runnableName(const std::string& name) {
    // Windows ignores trailing dots and blanks when it looks at the type.
    const std::string n = windowsStoredName(name);
    const std::size_t dot = n.find_last_of('.');
    if (dot == std::string::npos) return false;
    // Only the last extension counts: "A.TXT.EXE" is checked as "EXE".
    const std::string ext = upperAscii(n.substr(dot + 1));
    return std::find(kRunnable.begin(), kRunnable.end(), ext) != kRunnable.end();
}

void viewSelection(StBrowserDialog& dlg) {
    App& app = dlg.app();
    Window& win = dlg.window();
    app.floppy.seekCache = kSeekCacheNone;
    Fat12Volume* vol = dlg.volume();
    const std::vector<int> sel = dlg.selection();
    // Only the first selected line is viewed; the other selected lines are ignored.
    if (!vol || sel.empty() || sel[0] < 0 || static_cast<std::size_t>(sel[0]) >= dlg.listEntryOffsets().size())
        return;
    win.setCursor(Cursor::Wait);
    std::array<std::uint8_t, kDirEntryBytes> e{};
    std::copy_n(vol->dir().begin() + static_cast<std::ptrdiff_t>(dlg.listEntryOffsets()[static_cast<std::size_t>(sel[0])]),
                kDirEntryBytes, e.begin());
    // A volume label does nothing; a folder shows its name and then stops.
    if (entryIsLabel(e)) return;
    dlg.beginEntry(displayName(e));
    if (entryIsDir(e)) return;

    const std::uint32_t size = entrySize(e);
    // An empty file skips the read, and zero bytes are written.
    if (size > 0 && !vol->readChainData(entryStartCluster(e), size)) {
        dlg.failStep();
        return;
    }
    // Bytes 8 to 10 of the raw entry form the extension field, so only a three-character extension
    // matches; "README.DOC" becomes "README.TXT".
    const std::string ext(e.begin() + 8, e.begin() + 11);
    std::string name = displayName(e);
    std::vector<std::uint8_t> bmp;
    const std::uint8_t* out = vol->fileBuffer(size).data();
    std::size_t outSize = size;
    if (ext == "DOC" || ext == "INF") {
        name.replace(name.size() - 3, 3, "TXT");
    } else if (ext == "PCS" || ext == "PCH") {
        name.replace(name.size() - 3, 3, "BMP");
        bmp = pictureToBmp(std::span<const std::uint8_t>(vol->fileBuffer(size).data(), size),
                           ext == "PCS" ? PictureKind::Pcs : PictureKind::Pch);
        out = bmp.data();
        outSize = bmp.size();
    }

    // The name sits in nameBuffer so the dialog can edit it; the loop retries each edited name
    // until a file opens or the user cancels.
    std::string& edited = app.st.nameBuffer;
    edited = name;
    File file;
    std::string path;
    for (;;) {
        path = app.st.viewDir + edited;
        // A name that would leave viewDir is handled as one the PC refuses.
        if (pcNameAllowed(edited) && file.open(path, File::Write)) break;
        if (!askForName(app)) {
            dlg.failStep();
            return;
        }
    }
    // A short write or a failed flush shows "Error!", and the shell is not asked to open the file.
    const std::size_t n = file.write(out, outSize);
    const bool stored = file.flush();
    file.close();
    if (n < outSize || !stored) {
        dlg.failStep();
        return;
    }
    // The edited name is tested, so a name the user changed to a runnable extension is not opened.
    if (runnableName(edited)) {
        win.setText(stid::Status, kNotOpened);
        return;
    }
    app.host.shellOpen(path);
}

}  // namespace df
