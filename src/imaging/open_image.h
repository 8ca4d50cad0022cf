#pragma once
#include "app/app.h"
namespace df {
void openImage(App& app);  // command 1024
}
