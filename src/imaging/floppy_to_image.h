#pragma once
#include "app/app.h"
namespace df {
void floppyToImage(App& app);  // command 1011
}
