// Disk identification: the floppy button, the building blocks that Open image
// shares, and Scan floppy.
#pragma once

#include "app/app.h"

namespace df {

enum class Side { Floppy, Image };

void identifyFloppy(App& app);  // command 1000
void scanFloppy(App& app);      // command 1026

int readBootFloppy(App& app);
int readBootImage(App& app);
void showBootFigures(App& app, Side side);
void recogniseSam(App& app, Side side);
void probeVand(App& app);
// Sets the badge of that side from diskSystem and the side's geometry.
void setBadgeAfterIdentification(App& app, Side side);
// "4" above 11 sectors per track, else "2".
void setSkewFor(App& app, int spt);

}  // namespace df
