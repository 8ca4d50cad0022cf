#pragma once
#include "app/app.h"
namespace df {
void floppyToStt(App& app);  // command 1030
void sttToFloppy(App& app);  // command 1031
void sttReport(App& app);    // command 1040
}
