#include "imaging/image_to_floppy.h"

namespace df {

void imageToFloppy(App&) {}

}  // namespace df
