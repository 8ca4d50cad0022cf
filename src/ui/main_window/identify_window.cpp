/*
 * Shows the result of identifying a disk on the main window, and runs the floppy button and Scan
 * floppy. identifyFloppy first clears the floppy side, then shows what was found or resets the
 * geometry. It sets the skew and the badge last, because both read the state that the
 * identification has just set. The AppState is shared with every other command, so the working
 * geometry, diskSystem and bootInfo left here are what later commands and currentDisk() go by.
 * readBootImage fills the same state from the open image's boot sector.
 */
#include "ui/main_window/identify_window.h"

#include <optional>
#include <string>

#include "commands/imaging/image_to_floppy.h"
#include "ui/main_window/fields.h"
#include "ui/main_window/ids.h"

namespace df {

namespace {

const GeometryFields& fieldsOf(Side side) { return side == Side::Floppy ? kFloppyFields : kImageFields; }

// The reference lets the caller overwrite that side's own stored geometry.
Geometry& geometryOf(AppState& st, Side side) {
    return side == Side::Floppy ? st.floppyGeometry : st.imageGeometry;
}

void bootReadError(App& app) {
    app.host.messageBox("Boot sector read error!", "Problem", BoxIcon::Error, BoxButtons::Ok, false);
}

bool pcFormat(std::uint8_t system) { return system == Pc720K || system == Pc1440K; }

}  // namespace

void showIdentification(App& app, Side side, const Identification& found) {
    AppState& st = app.st;
    Window& w = app.win;
    const GeometryFields& f = fieldsOf(side);
    st.bootInfo = found.boot;
    st.diskSystem = found.system;
    // When the identification reports no layout, the earlier vandLayout stays in place.
    if (found.vandLayout) st.vandLayout = *found.vandLayout;
    st.geometry = found.geometry;
    // On a Vand floppy the side keeps the boot sector's geometry, while the working geometry takes
    // found.geometry.
    geometryOf(st, side) = side == Side::Floppy && found.system == Vand ? found.bootGeometry : found.geometry;
    if (found.hasFigures()) {
        writeGeometry(w, f, found.bootGeometry);
        const std::array<std::string, 3> lines = figureLines(found.boot);
        for (int i = 0; i < 3; ++i) setInfo(w, 2 + i, lines[i]);
        if (pcFormat(found.system)) setInfo(w, 1, found.line1);
    }
    if (found.system == SamCoupe || found.system == Vand) {
        setInfo(w, 1, found.line1);
        writeGeometry(w, f, found.geometry);
    }
}

void clearIdentification(App& app, Side side) {
    Window& w = app.win;
    const GeometryFields& f = fieldsOf(side);
    w.setText(f.spt, "");
    w.setText(f.sides, "");
    w.setText(f.cyls, "");
    clearInfo(w);
    // After clearing, the disk counts as Atari ST until an identification says otherwise.
    app.st.diskSystem = AtariSt;
}

void setBadgeAfterIdentification(App& app, Side side) {
    const AppState& st = app.st;
    const Geometry& g = side == Side::Floppy ? st.floppyGeometry : st.imageGeometry;
    int badge = bmp::BadgeSt;
    // The checks run in this order: system first, then an empty geometry, then the floppy's
    // limits. For example, a floppy with sides 3 gets BadgeBad, but an image with sides 3 keeps
    // BadgeSt.
    if (st.diskSystem == Vand)
        badge = bmp::BadgeZx;
    else if (st.diskSystem == SamCoupe)
        badge = bmp::BadgeSam;
    else if (g.spt == 0 || g.sides == 0)
        badge = bmp::BadgeBad;
    else if (side == Side::Floppy && (g.spt > kTransferSectors || g.sides > 2))
        badge = bmp::BadgeBad;
    app.win.setBitmap(side == Side::Floppy ? id::BadgeFloppy : id::BadgeImage, badge);
}

void setSkewFor(App& app, int spt) { app.win.setText(id::SkewValue, std::to_string(defaultSkew(spt))); }

int readBootImage(App& app) {
    AppState& st = app.st;
    const std::optional<DiskBoot> boot = readImageBoot(st.imagePath, st.imageKind, st.bootInfo.bootSector);
    // When there is no boot sector, the state is left exactly as it was.
    if (!boot) return 0;
    st.bootInfo = boot->info;
    st.imageGeometry = boot->geometry;
    // The working geometry follows the image, so image commands use it at once.
    st.geometry = st.imageGeometry;
    return 1;
}

void identifyFloppy(App& app) {
    AppState& st = app.st;
    Window& w = app.win;
    // The source is set before anything else, so that currentDisk() means the floppy from here on.
    st.diskSource = FromFloppy;
    clearIdentification(app, Side::Floppy);
    const Identification found = identifyFloppyDisk(app.floppy);
    if (found.ok) {
        showIdentification(app, Side::Floppy, found);
    } else {
        // The drive is already closed: the box may stay up a while.
        bootReadError(app);
        // Nothing was read: the floppy geometry is unknown, as its cleared
        // fields show, and the state keeps no earlier disk's result.
        st.floppyGeometry = {};
        // Zeroing the working geometry too means the skew below is computed from spt 0.
        st.geometry = {};
    }
    setSkewFor(app, st.geometry.spt);
    w.setBitmap(id::FloppyButton, bmp::FloppyHighlighted);
    setBadgeAfterIdentification(app, Side::Floppy);
}

void scanFloppy(App& app) {
    AppState& st = app.st;
    Window& w = app.win;
    w.setBitmap(id::ScanFloppy, bmp::ScanPressed);
    st.busy = true;
    setInfo(w, 1, " ");
    // Only the cylinders and sides come from the fields; the working spt is left as it was.
    st.geometry.cyls = readField(w, id::FloppyCyl);
    st.geometry.sides = readField(w, id::FloppySides);
    ScanEvents events;
    // Message translation is off, as it is for the imaging commands.
    events.abort = [&app] { return pollAbort(app, false); };
    events.line = [&w](const std::string& line) { w.setText(id::ScanInfo, line); };
    if (scanTracks(app.floppy, st.geometry.cyls, st.geometry.sides, events).end == ScanEnd::NoFloppy)
        setInfo(w, 1, "Floppy inside?");
    w.setBitmap(id::ScanFloppy, bmp::Scan);
    st.busy = false;
    w.setCursor(Cursor::Arrow);
}

}  // namespace df
