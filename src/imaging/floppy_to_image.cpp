#include "imaging/floppy_to_image.h"

namespace df {

void floppyToImage(App&) {}

}  // namespace df
