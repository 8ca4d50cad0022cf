/*
 * Runs the Open image command: it asks for a file, stores and shows its path, then hands the file
 * to openImageFile and shows the result on the image side of the window.
 */
#include "ui/main_window/open_image_window.h"

#include <optional>
#include <string>

#include "ui/main_window/identify_window.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/open_image.h"

namespace df {

FileDialogRequest openImageDialog() {
    FileDialogRequest d;
    d.filters = {{"Atari ST img. files (*.ST;*.MSA;*.DSK)", "*.ST;*.MSA;*.DSK"},
                 {"All Files (*.*)", "*.*"}};
    // NoChangeDir keeps the process's current folder as init set it.
    d.flags = ofn::Explorer | ofn::FileMustExist | ofn::NoChangeDir | ofn::HideReadOnly;
    return d;
}

void openImage(App& app) {
    AppState& st = app.st;
    Window& w = app.win;
    const std::optional<std::string> name = app.host.openFile(openImageDialog());
    if (!name) return;
    // The path is kept and shown even when the file then proves unreadable.
    st.imagePath = *name;
    w.setText(id::ImagePath, st.imagePath);
    const OpenedImage opened = openImageFile(st.imagePath, st.imageKind, st.bootInfo.bootSector);
    // An unreadable file leaves the kind, source and identification as they were.
    if (!opened.readable) {
        w.setBitmap(id::OpenImage, bmp::OpenAnother);
        return;
    }
    st.imageKind = opened.kind;
    st.diskSource = FromImage;
    clearIdentification(app, Side::Image);
    if (!opened.damage.empty()) app.host.messageBox(opened.damage, "Error", BoxIcon::Error);
    if (opened.identification.ok) {
        showIdentification(app, Side::Image, opened.identification);
        // The floppy is no longer the current disk.
        w.setBitmap(id::FloppyButton, bmp::Floppy);
        setBadgeAfterIdentification(app, Side::Image);
    }
    // Runs even when identification failed, with whatever image geometry is held at that point.
    setSkewFor(app, st.imageGeometry.spt);
    w.setBitmap(id::OpenImage, bmp::OpenAnother);
}

}  // namespace df
