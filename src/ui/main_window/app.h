// What every command of the windows works with: the shared state, the ports
// and the floppy in drive A.
#pragma once

#include "disk/disk_access.h"
#include "disk/floppy/floppy.h"
#include "images/image_disks.h"
#include "images/sector_map_disk.h"
#include "ui/main_window/held_current_disk.h"
#include "ui/main_window/state.h"
#include "ui/ports.h"

namespace df {

struct App {
    AppState& st;
    Window& win;  // the main window
    Host& host;
    FloppyPort& drives;
    MessagePump& pump;
    // Drive A with its read/write record, data rate and seek cache.
    Floppy floppy{drives};
    // The open MSA image, kept so that its track index survives between calls.
    std::unique_ptr<MsaImageDisk> msaImage{};
    // The open sector-map image (EDSK, IMD, ...), decoded again only when its file changes.
    std::unique_ptr<SectorMapImageFile> mapImage{};
    // The access currentDisk() last handed out.
    std::unique_ptr<DiskAccess> disk{};
    // The command's held disk while one is open.
    HeldCurrentDisk* held = nullptr;
};

// Drains the main window's pending messages; true when a right click on the
// main window was among them ("abort"). `translate`: key messages are
// translated before dispatch (the STT commands do so).
bool pollAbort(App& app, bool translate);

// The current disk as the shared state says: the floppy with the working
// geometry, or the open image by its kind (nothing for an image of no kind);
// while a command holds the image for writing, the held image. Valid until
// the next call.
DiskAccess* currentDisk(App& app);

// The current disk at the time of each call, for what outlives one command
// (the ST browser's volume): every transfer goes to currentDisk(app).
class CurrentDiskAccess : public DiskAccess {
public:
    explicit CurrentDiskAccess(App& app) : app_(app) {}
    bool read(int first, int count, std::uint8_t* buffer) override;
    bool write(int first, int count, const std::uint8_t* buffer) override;
    bool readMgt(int first, int count, std::uint8_t* buffer) override;
    bool writeMgt(int first, int count, const std::uint8_t* buffer) override;

private:
    App& app_;
};

// Whether the file-transfer commands may write to the current disk: the
// floppy, a raw image, or a sector-map image whose format is written. An MSA image is never written, also when its file
// holds MSA bytes while imageKind says raw (an imaging command sets the kind
// from the name of the file it wrote).
bool currentDiskTakesWrites(App& app);
// The format of the open image that is only read, as its refusals name it:
// "MSA", or a sector-map format without a writer ("TeleDisk").
std::string readOnlyImageName(const App& app);

// The sector layers as the windows call them: 1 on success, 0 on failure.
int ReadSectors(App& app, int first, int count, std::uint8_t* buffer);
int WriteSectors(App& app, int first, int count, const std::uint8_t* buffer);
int ReadMgtSectors(App& app, int first, int count, std::uint8_t* buffer);
int WriteMgtSectors(App& app, int first, int count, const std::uint8_t* buffer);

}  // namespace df
