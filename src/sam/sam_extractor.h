// The SAM Coupe file extractor (dialog 255): the directory of the SAM disk
// in use as fixed-width lines; Extract copies the selected files, with a log
// of each file's header on request, into the destination folder; Dest Dir
// chooses that folder.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/ports.h"
#include "filesystems/sam/sam_directory.h"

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

// Shown instead of the directory when the open MSA image is not laid out as
// a SAM disk (10 sectors a track, 2 sides, from track 0).
inline constexpr const char* kSamMsaRefused =
    "This MSA image is not laid out as a SAM Coupe disk (10 sectors a track, 2 sides), so its files cannot be read.";
inline constexpr const char* kSamCaption = " SamCoupe file extractor";

// Whether the 10 name bytes of an entry (up to a 0 byte) may name a PC file
// in the destination folder. Windows drops trailing blanks and dots from a
// name, so what is left after them must be a name that stays there: not
// empty, "." or "..", no separator, drive colon, control character or
// character Windows refuses, and no reserved device name.
bool samPcNameAllowed(const std::string& name);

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
    // A failed step: "Error!" into 205 and a one-second pause.
    void failStep();
    // The folder the files go to.
    std::string destination();

    App& app_;
    Window& win_;
    bool msaRefused_ = false;
    SamDirectory dir_{};
    std::vector<std::size_t> offsets_;
    SamFileReader reader_;
};

}  // namespace df
