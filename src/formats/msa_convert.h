// The ST < > MSA command: converts the open image into the other format,
// beside it.
#pragma once

#include "app/app.h"
#include "formats/msa.h"

namespace df {

void convertStMsa(App& app);  // command 1039

}  // namespace df
