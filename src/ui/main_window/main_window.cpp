/*
 * Runs the main window's start-up and routes each command id to its handler, dropping every
 * command while AppState::busy is set. The skew selector, the two system badges and File transfer
 * are handled here, and they share AppState's diskSystem and geometries with the other commands.
 * init checks the floppy driver, sets the fields' defaults and the start, view and extract
 * folders, and makes the start folder current.
 */
#include "ui/main_window/main_window.h"

#include <cstdint>
#include <cstring>

#include "disk/floppy/fdraw.h"
#include "ui/main_window/convert_button.h"
#include "ui/main_window/fields.h"
#include "ui/main_window/identify_window.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/imaging_buttons.h"
#include "ui/main_window/open_image_window.h"
#include "ui/main_window/stt_buttons.h"
#include "util/file.h"

namespace df {

const char* MainWindow::caption() { return "Disk Ferry - floppy imaging and file transfer " DF_VERSION; }

bool driverVersionOk(FloppyPort& drives) {
    // Stays all zero when the control device cannot be opened, so the check then fails.
    std::uint8_t out[4] = {0, 0, 0, 0};
    if (std::unique_ptr<FloppyDevice> dev = drives.open(kControlDevice))
        dev->ioctl(ioctl::GetVersion, nullptr, 0, out, sizeof out);
    // Little-endian assembly: bytes 05 00 00 01 give 0x01000005, whose upper half 0x0100 passes.
    const std::uint32_t version = out[0] | out[1] << 8 | out[2] << 16 | std::uint32_t(out[3]) << 24;
    return (version >> 16) == 0x0100;
}

PixelRect progressBarPlace(int clientWidth, int clientHeight, PixelRect fromUnits) {
    const PixelRect p = kProgressPixels;
    // With a 600 x 320 client area, 24 + 560 = 584 and 296 + 14 = 310 both fit, so the fixed
    // pixels are used; a client area 580 wide would take the mapped rectangle.
    if (p.x + p.w <= clientWidth && p.y + p.h <= clientHeight) return p;
    return fromUnits;
}

void MainWindow::init() {
    AppState& st = app_.st;
    Window& w = app_.win;
    if (!driverVersionOk(app_.drives))
        app_.host.messageBox("Incompatible or missing fdrawcmd driver!", "Will not work with floppy...",
                             BoxIcon::Warning);
    w.progressRange(0, 80);
    w.progressSetStep(1);
    w.setChecked(id::LogBox, false);
    w.setChecked(id::FormatBox, true);
    w.setText(id::Retries, "0");
    w.setText(id::ImagePath, st.imagePath);
    st.busy = false;
    app_.floppy.rw = ReadWriteParams{};
    // Capped at 259 characters; the view and extract folders below are built from this capped
    // name.
    st.startDir = app_.host.currentDirectory().substr(0, 259);
    app_.host.setCurrentDirectory(st.startDir);
    st.viewDir = st.startDir + "\\VIEW\\";
    st.extractDir = st.startDir + "\\EXTRACT\\";
}

int MainWindow::command(int cmd) {
    // Any command that arrives while busy is set is dropped, and the procedure returns 0.
    if (app_.st.busy) return 0;
    switch (cmd) {
    case id::FloppyButton: identifyFloppy(app_); break;
    case id::ScanFloppy: scanFloppy(app_); break;
    case id::OpenImage: openImage(app_); break;
    case id::FloppyToImage: floppyToImage(app_); break;
    case id::ImageToFloppy: imageToFloppy(app_); break;
    case id::FloppyToStt: floppyToStt(app_); break;
    case id::SttToFloppy: sttToFloppy(app_); break;
    case id::StMsa: convertStMsa(app_); break;
    case id::SttBadge: sttReport(app_); break;
    case id::FileTransfer: fileTransfer(); break;
    case id::SkewDown: skewDown(); break;
    case id::SkewUp: skewUp(); break;
    case id::BadgeFloppy:
    case id::BadgeImage: badgeClick(cmd); break;
    // Help is the only command that returns 1; Quit and Cancel end the process instead of
    // returning.
    case id::Help: help(); return 1;
    case id::Quit:
    case id::Cancel: app_.host.exitProcess(0); break;
    default: break;
    }
    return 0;
}

namespace {
// The skew as the selector holds it: a signed 8-bit number.
std::int8_t skewValue(Window& w) { return static_cast<std::int8_t>(readField(w, id::SkewValue)); }
}  // namespace

void MainWindow::skewDown() {
    // A skew held between 0 and 9 stays there: down only steps above 0, up only below 9.
    const std::int8_t v = skewValue(app_.win);
    if (v > 0) writeField(app_.win, id::SkewValue, v - 1);
}

void MainWindow::skewUp() {
    const std::int8_t v = skewValue(app_.win);
    if (v < 9) writeField(app_.win, id::SkewValue, v + 1);
}

void MainWindow::badgeClick(int badgeId) {
    AppState& st = app_.st;
    const bool floppySide = badgeId == id::BadgeFloppy;
    // The system cycles ST or PC to SAM, SAM to Vand and Vand back to ST, whichever badge was
    // clicked; only the clicked badge gets the new picture.
    switch (st.diskSystem) {
    case AtariSt:
    case Pc720K:
    case Pc1440K:
        st.diskSystem = SamCoupe;
        app_.win.setBitmap(badgeId, bmp::BadgeSam);
        break;
    case SamCoupe: {
        st.diskSystem = Vand;
        app_.win.setBitmap(badgeId, bmp::BadgeZx);
        // Only this step writes a geometry: the current layout's, into the clicked side's
        // geometry, the working one and that side's fields.
        const Geometry g = vandGeometry(st.vandLayout);
        (floppySide ? st.floppyGeometry : st.imageGeometry) = g;
        st.geometry = g;
        writeGeometry(app_.win, floppySide ? kFloppyFields : kImageFields, g);
        break;
    }
    case Vand:
        st.diskSystem = AtariSt;
        app_.win.setBitmap(badgeId, bmp::BadgeSt);
        break;
    default: break;  // 3 to 5 are never set; nothing changes
    }
}

void MainWindow::fileTransfer() {
    AppState& st = app_.st;
    if (st.diskSource == FromImage) {
        // A missing image file ends the command without a message.
        if (!fileExists(st.imagePath)) return;
        st.diskSource = FromImage;
        readBootImage(app_);
    } else {
        // From the floppy side the fields' values become the working geometry, whatever was
        // identified before.
        st.floppyGeometry = readGeometry(app_.win, kFloppyFields);
        st.geometry = st.floppyGeometry;
    }
    // PC systems open the ST browser as well.
    const int dialog = st.diskSystem == SamCoupe ? id::DialogSam
                       : st.diskSystem == Vand   ? id::DialogZx
                                                 : id::DialogStBrowser;
    app_.host.modalDialog(dialog);
}

void MainWindow::help() { app_.host.shellOpen("help\\help.html"); }

}  // namespace df
