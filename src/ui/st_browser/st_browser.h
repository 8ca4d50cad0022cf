// The ST file browser (dialog 155): one directory of the FAT12 volume of the
// disk in use at a time, as fixed-width lines, with navigation into and out
// of folders and the buttons of the file commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "filesystems/fat12/fat12_names.h"
#include "filesystems/fat12/fat12_volume.h"
#include "ui/main_window/app.h"
#include "ui/ports.h"

namespace df {

// Controls of dialog 155.
namespace stid {
constexpr int List = 101;
constexpr int Extract = 102;
constexpr int Exit = 103;
constexpr int OpenDir = 104;
constexpr int DirUp = 105;
constexpr int Path = 106;
constexpr int Name = 108;
constexpr int Status = 109;
constexpr int DestDir = 110;
constexpr int AddFiles = 111;
constexpr int NewFolder = 112;
constexpr int FolderName = 113;
constexpr int Usage = 114;
constexpr int CurrentTime = 115;
constexpr int View = 116;
constexpr int Cancel = 2;  // IDCANCEL: Esc, the close box
}  // namespace stid

constexpr int kDialogStBrowser = 155;
// The most selected lines a command takes.
constexpr std::size_t kMaxSelection = 256;

// "Used: U KB  Free: V KB" of a volume of `clusters` clusters of
// `sectorsPerCluster` sectors, `freeClusters` of them free.
std::string usageLine(std::uint32_t clusters, std::uint32_t freeClusters, std::uint32_t sectorsPerCluster);

class StBrowserDialog {
public:
    StBrowserDialog(App& app, Window& w);
    ~StBrowserDialog();

    // WM_INITDIALOG: mounts the volume of the disk in use and lists the root.
    void init();
    // WM_COMMAND; the dialog procedure's result.
    int command(int id, int code);

    // What the file commands work with.
    App& app() { return app_; }
    Window& window() { return win_; }
    // The mounted volume; nothing in a window opened without a known disk.
    Fat12Volume* volume() { return volume_.get(); }
    // The slot offset of each list line's entry, in list order.
    const std::vector<std::size_t>& listEntryOffsets() const { return offsets_; }
    // The selected lines, ascending, at most kMaxSelection.
    std::vector<int> selection();

    // The root listing (every used slot) and the directory listing (also
    // without "." slots, up to the end of the loaded directory).
    void rootListing();
    void directoryListing();
    void showUsage();
    // A command starts on an entry: its name into 108, " " into 109.
    void beginEntry(const std::string& name);
    // A failed step: "Error!" into 109 and a one-second pause.
    void failStep();
    // The volume of an image read again, the FAT and the current directory
    // (another process may have changed the file since it was listed; on
    // the floppy nothing is read). True when the directory is the one the
    // list shows; otherwise the list, path and usage show it now (the root
    // when the folder is gone).
    bool readAgain();

    void openDir();
    void dirUp();
    void extract();
    void destDir();

private:
    void showSlots(std::vector<std::size_t> slots);
    // The path, listing and usage of the current directory.
    void showDirectory();
    // A command that only reads the disk, run with the image locked for
    // reading and read again; nothing when the lock did not come or the
    // directory changed under the list.
    template <class Command>
    void reading(Command command);

    App& app_;
    Window& win_;
    // What the volume reads and writes: the current disk of each call.
    CurrentDiskAccess disk_;
    std::unique_ptr<Fat12Volume> volume_;
    std::vector<std::size_t> offsets_;
};

}  // namespace df
