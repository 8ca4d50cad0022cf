// The floppy button, Scan floppy and how an identification shows on the
// main window: the shared state, the geometry fields, Info lines 1 to 4, the
// system badge and the skew.
#pragma once

#include "commands/imaging/identify.h"
#include "ui/main_window/app.h"

namespace df {

enum class Side { Floppy, Image };

void identifyFloppy(App& app);  // command 1000
void scanFloppy(App& app);      // command 1026

// The open image's boot sector and geometry into the state (bootInfo,
// imageGeometry and the working geometry), nothing recognised; 0 when the
// image has no kind or cannot be opened, and nothing changes.
int readBootImage(App& app);

// Before an identification: the side's geometry fields and Info lines 1 to
// 4 cleared, and no disk system recognised.
void clearIdentification(App& app, Side side);
// A read identification into the state and onto the window: the side's
// geometry fields and Info lines 2 to 4 when the boot sector's figures count
// (Info line 1 too for a PC format), then Info line 1 and the fields again
// for a SAM or Vand disk. The floppy's own geometry keeps what its boot
// sector said on a Vand disk.
void showIdentification(App& app, Side side, const Identification& id);
// Sets the badge of that side from diskSystem and the side's geometry.
void setBadgeAfterIdentification(App& app, Side side);
// "4" for a high-density number of sectors per track, else "2".
void setSkewFor(App& app, int spt);

}  // namespace df
