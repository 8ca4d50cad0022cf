#include "ui/main_window/held_current_disk.h"

#include "ui/main_window/app.h"

namespace df {

HeldCurrentDisk::HeldCurrentDisk(App& app, Use use) : app_(app) {
    const AppState& st = app.st;
    outer_ = app.held != nullptr;
    if (outer_ || st.diskSource != FromImage || st.imagePath.empty()) return;
    // Taken before anything of the image is read: a writer reads what the
    // writer before it left.
    if (!lock_.take(st.imagePath, use == Writing ? FileLock::Exclusive : FileLock::Shared, kImageLockWaitMs)) {
        ok_ = false;
        app.host.messageBox(imageInUseText(st.imagePath), "Error", BoxIcon::Error);
        return;
    }
    app.held = this;
    if (use != Writing || !imageFileTakesWrites(st.imageKind, st.imagePath)) return;
    if (imageFormat(st.imageKind).sectorMap) {
        heldMap_ = std::make_unique<SectorMapImageFile>(st.imagePath, st.geometry, false);
        return;
    }
    if (const std::optional<std::uint64_t> size = regularFileSize(st.imagePath))
        held_ = std::make_unique<HeldImageDisk>(st.imagePath, *size);
}

HeldCurrentDisk::~HeldCurrentDisk() {
    if (app_.held == this) app_.held = nullptr;
}

bool HeldCurrentDisk::save() {
    if (heldMap_) return heldMap_->save();
    if (!held_ || held_->save()) return true;
    // What the command wrote is gone: reads see the file again.
    held_.reset();
    return false;
}

}  // namespace df
