#include "imaging/identify.h"

namespace df {

void identifyFloppy(App&) {}
void scanFloppy(App&) {}
int readBootFloppy(App&) { return 0; }
int readBootImage(App&) { return 0; }
void showBootFigures(App&, Side) {}
void recogniseSam(App&, Side) {}
void probeVand(App&) {}
void setBadgeAfterIdentification(App&, Side) {}
void setSkewFor(App&, int) {}

}  // namespace df
