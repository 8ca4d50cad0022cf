// The current disk held for one command of the windows, as the command line
// holds its image: the image file locked for the whole command (exclusive
// for a command that writes it, shared for one that reads), and the sectors
// a writing command changes kept in memory until save() replaces the file
// at once. The floppy is neither locked nor held.
#pragma once

#include <memory>
#include <string>

#include "images/image_disks.h"
#include "images/sector_map_disk.h"
#include "util/file.h"

namespace df {

struct App;

class HeldCurrentDisk {
public:
    enum Use { Reading, Writing };
    // Locks the open image, waiting up to kImageLockWaitMs; when another
    // process keeps it, tells so in a box and ok() is false. While this
    // lives, currentDisk(app) is the held image. Inside another command's
    // scope it takes nothing and uses the outer one's.
    HeldCurrentDisk(App& app, Use use);
    ~HeldCurrentDisk();
    HeldCurrentDisk(const HeldCurrentDisk&) = delete;
    HeldCurrentDisk& operator=(const HeldCurrentDisk&) = delete;

    bool ok() const { return ok_; }
    // A raw or sector-map image a writing command holds; nothing otherwise
    // (the disk is then the current disk as the state says).
    DiskAccess* image() { return held_ ? static_cast<DiskAccess*>(held_.get()) : heldMap_.get(); }
    // The written sectors into the image file, replaced at once; true when
    // stored or nothing was written (and always for the floppy). On false
    // the file is as it was, and the disk reads it again as it is.
    bool save();

private:
    App& app_;
    bool ok_ = true;
    bool outer_ = false;  // another scope was open already
    FileLock lock_;
    std::unique_ptr<HeldImageDisk> held_;
    std::unique_ptr<SectorMapImageFile> heldMap_;
};

}  // namespace df
