#include "ui/main_window/convert_button.h"

#include "commands/convert/msa_convert.h"
#include "ui/main_window/derived_files.h"
#include "ui/main_window/fields.h"
#include "util/file.h"

namespace df {

void convertStMsa(App& app) {
    Window& w = app.win;
    setInfo(w, 1, " ");
    // No image to open, or no sectors per track in the fields: nothing at all.
    if (!fileExists(app.st.imagePath)) return;
    const Geometry fields = readGeometry(w, kImageFields);
    if (fields.spt == 0) return;
    app.st.geometry = fields;

    w.setBitmap(id::StMsa, bmp::StMsaPressed);
    app.st.busy = true;
    w.setCursor(Cursor::Wait);
    // A conversion that cannot be made or written shows nothing; a file in
    // the way of the other one is replaced only when the user says so.
    MsaConvertOptions options{app.st.imageKind, fields, w.checked(id::CompressMsa)};
    options.replaceExisting = [&app](const std::string& out) {
        return mayReplace(app.host, out, kWhatConverted, kTitleConvert);
    };
    if (convertStMsaFile(app.st.imagePath, options).end == MsaConvertEnd::Kept) setInfo(w, 1, kTextNotConverted);
    app.st.busy = false;
    w.setCursor(Cursor::Arrow);
    w.setBitmap(id::StMsa, bmp::StMsa);
}

}  // namespace df
