// Open image file. Raw images (.ST, .DSK) are the disk's 512-byte sectors
// with no header, cylinder by cylinder, side 0 before side 1; the geometry
// comes from the boot sector or the fields. MSA images carry theirs in the
// header. The kind is taken from the last character of the name.
#include "imaging/open_image.h"

#include "app/fields.h"
#include "imaging/identify.h"
#include "util/file.h"
#include "util/text.h"

namespace df {

FileDialogSpec openImageDialog() {
    FileDialogSpec d;
    d.filters = {{"Atari ST img. files (*.ST;*.MSA;*.DSK)", "*.ST;*.MSA;*.DSK"},
                 {"All Files (*.*)", "*.*"}};
    d.flags = ofn::Explorer | ofn::FileMustExist | ofn::NoChangeDir | ofn::HideReadOnly;
    return d;
}

void openImage(App& app) {
    AppState& st = app.st;
    Window& w = app.win;
    const std::optional<std::string> name = app.host.openFile(openImageDialog());
    if (!name) return;
    st.imagePath = *name;
    w.setText(id::ImagePath, st.imagePath);
    {
        File probe(st.imagePath, File::Read);
        if (!probe) {
            w.setBitmap(id::OpenImage, bmp::OpenAnother);
            return;
        }
    }
    st.imageKind = static_cast<ImageKind>(kindFromName(st.imagePath, st.imageKind));
    st.diskSource = FromImage;
    w.setText(id::ImageSpt, "");
    w.setText(id::ImageSides, "");
    w.setText(id::ImageCyl, "");
    clearInfo(w);
    st.diskSystem = AtariSt;
    if (readBootImage(app)) {
        recogniseBoot(app, Side::Image);
        // The floppy is no longer the current disk.
        w.setBitmap(id::FloppyButton, bmp::Floppy);
        setBadgeAfterIdentification(app, Side::Image);
    }
    setSkewFor(app, st.imageGeometry.spt);
    w.setBitmap(id::OpenImage, bmp::OpenAnother);
}

}  // namespace df
