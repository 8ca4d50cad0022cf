#pragma once
#include "app/app.h"
namespace df {
void convertStMsa(App& app);  // command 1039
}
