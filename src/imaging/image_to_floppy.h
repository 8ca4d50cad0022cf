#pragma once
#include "app/app.h"
namespace df {
void imageToFloppy(App& app);  // command 1012
}
