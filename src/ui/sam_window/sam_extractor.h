// The SAM Coupe file extractor (dialog 255): the directory of the SAM disk
// in use as fixed-width lines; Extract copies the selected files, with a log
// of each file's header on request, into the destination folder; Dest Dir
// chooses that folder. The work is the SAM model's and extractSamFiles';
// the window shows their results with its boxes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "commands/transfer/file_results.h"
#include "filesystems/sam/sam_file_system.h"
#include "ui/main_window/app.h"
#include "ui/ports.h"

namespace df {

// Controls of dialog 255.
namespace samid {
constexpr int List = 201;
constexpr int Extract = 202;
constexpr int Exit = 203;
constexpr int Name = 204;
constexpr int Status = 205;
constexpr int DestDir = 206;
constexpr int LogHeader = 207;
constexpr int Cancel = 2;  // IDCANCEL: Esc, the close box
}  // namespace samid

constexpr int kDialogSam = 255;

inline constexpr const char* kSamCaption = " SamCoupe file extractor";

class SamExtractorDialog {
public:
    SamExtractorDialog(App& app, Window& w);
    ~SamExtractorDialog();

    // WM_INITDIALOG: reads the directory and lists it.
    void init();
    // WM_COMMAND; the dialog procedure's result.
    int command(int id, int code);

    // The offset of each list line's entry in the directory, in list order.
    const std::vector<std::size_t>& entryOffsets() const { return offsets_; }

    void extract();
    void destDir();

private:
    // The disk with MGT-order reads: the floppy or a raw image as the main
    // window's current disk, an MSA image through its FAT-order reads.
    DiskAccess* disk();
    // The directory kept and its lines listed.
    void list(const SamFileSystem& sam);
    // The directory read again from an image (another process may have
    // changed it since it was listed; the floppy is not read again). True
    // when it is the one listed; otherwise the list shows it now.
    bool directoryAsListed(DiskAccess& d);
    // A failed step: "Error!" into 205 and a one-second pause.
    void failStep();
    // The folder the files go to.
    std::string destination();
    // The entry offsets of the selected lines `sel`: at most 256 lines,
    // those beyond the list left out.
    std::vector<std::size_t> selectedEntries(std::vector<int> sel) const;
    // A file's result: the box of its reason, if any, and "Error!" when it
    // failed.
    void show(const FileResult& result);

    App& app_;
    Window& win_;
    bool msaRefused_ = false;
    // The directory as init read it (the disk of a later command is another
    // access object), and the entry offsets of the list lines.
    SamDirectory dir_{};
    std::vector<std::size_t> offsets_;
};

}  // namespace df
