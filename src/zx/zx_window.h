// The ZX transfer window (dialog 355): the catalogue of one side of a Vand
// disk, a selection of up to 32 files in click order, saving them to PC
// files (TAP, Z80 or .bin), erasing the last file, switching sides, and
// PC > Vand, which stores SCR, SNA, Z80, TAP and raw code files on the side.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/ports.h"
#include "filesystems/vand/vand_catalogue.h"
#include "zx/zx_import.h"
#include "zx/zx_state.h"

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

// Texts of the window's own.
namespace zxtext {
inline constexpr const char* WriteProtected = "Write protected.";
inline constexpr const char* WriteError = "Write error.";
inline constexpr const char* ReadError = "Read error.";
inline constexpr const char* MsaReadOnly = "MSA image is read only.";
inline constexpr const char* NotLast = "Not last file!";
inline constexpr const char* NoPlace = "No place in charea!";
inline constexpr const char* NoSlot = "No place in CAT!";
inline constexpr const char* SaveError = "Save error";
inline constexpr const char* Duplicate = "Name already exists!";
inline constexpr const char* ReplaceTitle = "Save sel.";
}  // namespace zxtext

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
    // After a failed write: the reason into Trinfo, the catalogue read
    // again, the list and UFinfo refilled.
    void writeFailed();
    void reload();
    // A refusal box owned by the window.
    void warn(const std::string& text, const std::string& caption);
    // Stores one item; false ends the file (refused) and sets `endAll` when
    // the whole command ends (a failed write).
    bool store(ZxItem& item, bool renameOnce, bool& endAll);
    // Whether `name` may be written: new, or the user lets it be replaced.
    bool mayWrite(const std::string& name);

    App& app_;
    Window& win_;
    ZxState& zx_;
};

}  // namespace df
