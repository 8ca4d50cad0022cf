// The current disk of the windows' commands: the floppy or the open image,
// as the shared state says.
#include "ui/main_window/app.h"

#include "images/msa.h"
#include "util/file.h"

namespace df {

// Checks run in this order: held image, floppy, raw, sector-map, then MSA. The floppy and raw
// cases replace app.disk, which destroys the object handed out by the previous call. So a pointer
// from an earlier call must not be kept.
DiskAccess* currentDisk(App& app) {
    // image() is null for a reading command or when no image is held, so the state decides
    // instead.
    if (DiskAccess* held = app.held ? app.held->image() : nullptr) return held;
    const AppState& st = app.st;
    if (st.diskSource == FromFloppy) {
        // A new FloppyDisk is built on each call, so it always carries the current geometry and
        // side-B head choice.
        app.disk = std::make_unique<FloppyDisk>(app.floppy, st.geometry, sideBHeadZero(st.diskSystem, st.vandLayout));
        return app.disk.get();
    }
    if (st.imageKind == KindRaw) {
        app.disk = std::make_unique<RawImageDisk>(st.imagePath);
        return app.disk.get();
    }
    // KindNone skips this branch, and the MSA test below it, and ends with nullptr.
    if (st.imageKind != KindNone && imageFormat(st.imageKind).sectorMap) {
        // Outside a command that holds it, each write is saved at once.
        if (!app.mapImage || app.mapImage->path() != st.imagePath)
            app.mapImage = std::make_unique<SectorMapImageFile>(st.imagePath, st.geometry, true);
        // The image is decoded again only when the path changes; the geometry is refreshed on
        // every call without reloading.
        app.mapImage->setGeometry(st.geometry);
        return app.mapImage.get();
    }
    if (st.imageKind == KindMsa) {
        if (!app.msaImage || app.msaImage->path() != st.imagePath)
            app.msaImage = std::make_unique<MsaImageDisk>(st.imagePath, st.geometry.spt);
        // The cached MSA image keeps its track index, and only its sectors per track follow the
        // state.
        app.msaImage->setSpt(st.geometry.spt);
        return app.msaImage.get();
    }
    return nullptr;
}

// The floppy always takes writes. An image is judged by its kind and its file, so MSA bytes are
// refused even under the raw kind.
bool currentDiskTakesWrites(App& app) {
    const AppState& st = app.st;
    if (st.diskSource == FromFloppy) return true;
    return imageFileTakesWrites(st.imageKind, st.imagePath);
}

std::string readOnlyImageName(const App& app) {
    const ImageFormat& f = imageFormat(app.st.imageKind);
    // A sector-map format without a writer gives its own name. Every other kind gives "MSA".
    return f.sectorMap && !f.write ? std::string(f.name) : "MSA";
}

namespace {

// 1 when the current disk exists and the transfer succeeded.
template <class Transfer>
int onCurrentDisk(App& app, Transfer transfer) {
    // The disk is looked up again on each transfer, so a change of source or image between
    // transfers is followed.
    DiskAccess* d = currentDisk(app);
    // When there is no current disk, the result is 0 and the transfer is never run.
    return d && transfer(*d) ? 1 : 0;
}

}  // namespace

int ReadSectors(App& app, int first, int count, std::uint8_t* buffer) {
    return onCurrentDisk(app, [&](DiskAccess& d) { return d.read(first, count, buffer); });
}

int WriteSectors(App& app, int first, int count, const std::uint8_t* buffer) {
    return onCurrentDisk(app, [&](DiskAccess& d) { return d.write(first, count, buffer); });
}

int ReadMgtSectors(App& app, int first, int count, std::uint8_t* buffer) {
    return onCurrentDisk(app, [&](DiskAccess& d) { return d.readMgt(first, count, buffer); });
}

int WriteMgtSectors(App& app, int first, int count, const std::uint8_t* buffer) {
    return onCurrentDisk(app, [&](DiskAccess& d) { return d.writeMgt(first, count, buffer); });
}

// This maps the sector layer's 1 or 0 onto the DiskAccess bool.
bool CurrentDiskAccess::read(int first, int count, std::uint8_t* buffer) {
    return ReadSectors(app_, first, count, buffer) == 1;
}

bool CurrentDiskAccess::write(int first, int count, const std::uint8_t* buffer) {
    return WriteSectors(app_, first, count, buffer) == 1;
}

bool CurrentDiskAccess::readMgt(int first, int count, std::uint8_t* buffer) {
    return ReadMgtSectors(app_, first, count, buffer) == 1;
}

bool CurrentDiskAccess::writeMgt(int first, int count, const std::uint8_t* buffer) {
    return WriteMgtSectors(app_, first, count, buffer) == 1;
}

}  // namespace df
