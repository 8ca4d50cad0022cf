// The ZX transfer window (dialog 355): the catalogue of one side of a Vand
// disk, a selection of up to 32 files in click order, saving them to PC
// files (TAP, Z80 or .bin), erasing the last file, switching sides, and
// PC > Vand, which stores SCR, SNA, Z80, TAP and raw code files on the side.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/transfer/file_results.h"
#include "commands/transfer/zx_texts.h"
#include "filesystems/vand/vand_file_system.h"
#include "ui/main_window/app.h"
#include "ui/ports.h"
#include "ui/zx_window/zx_state.h"

namespace df {

// Controls of dialog 355.
namespace zxid {
constexpr int Catalogue = 301;
constexpr int Selected = 302;
constexpr int SaveBin = 303;
constexpr int SaveSel = 304;
constexpr int EraseSel = 305;
constexpr int HeaderlessPrefix = 306;
constexpr int RenamePrefix = 307;
constexpr int ClearSel = 308;
constexpr int PcToVand = 309;
constexpr int Exit = 310;
constexpr int Trinfo = 311;
constexpr int UFinfo = 312;
constexpr int SideA = 314;
constexpr int SideB = 315;
constexpr int Cancel = 2;  // IDCANCEL: Esc, the close box
}  // namespace zxid

constexpr int kDialogZx = 355;
constexpr std::size_t kMaxZxSelection = 32;

// The Open dialog of PC > Vand.
FileDialogRequest zxOpenDialog();

class ZxTransferDialog {
public:
    ZxTransferDialog(App& app, Window& w);
    ~ZxTransferDialog();

    // WM_INITDIALOG: side A, its catalogue, the prefixes.
    void init();
    // WM_COMMAND; the dialog procedure's result.
    int command(int id, int code);

    void addToSelection();
    void clearSelection();
    void switchSide(int side);
    void saveSelection();
    void eraseSelection();
    void importFiles();

    // The list 301 and the UFinfo line from the catalogue in memory.
    void fillCatalogue();

private:
    // The disk to read and write, or nothing without one.
    DiskAccess* disk();
    // The side on view over the current disk (one that refuses every
    // transfer without one).
    std::unique_ptr<VandFileSystem> side();
    // After a failed write: the reason into Trinfo, the catalogue read
    // again, the list and UFinfo refilled.
    void writeFailed();
    void reload();
    // The side's catalogue read again (another process may have changed
    // the image since it was listed; the floppy is not read again). True
    // when it is the one the list shows; otherwise the list shows it now
    // and the selection is cleared.
    bool catalogueAsListed();
    // A refusal box owned by the window.
    void warn(const std::string& text, const std::string& caption);
    // Whether the user lets the PC file `name` be replaced.
    bool mayReplace(const std::string& name);
    // PC > Vand's callbacks: each file's name into Trinfo, each stored
    // entry into list 302, each refusal as its box.
    TransferCallbacks importCallbacks();
    // The files the Open dialog gave, with their folder; nothing on Cancel.
    std::optional<std::vector<std::string>> chosenFiles();

    App& app_;
    Window& win_;
    ZxState& zx_;
    std::unique_ptr<DiskAccess> noDisk_;
};

}  // namespace df
