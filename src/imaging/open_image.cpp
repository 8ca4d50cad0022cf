#include "imaging/open_image.h"

namespace df {

void openImage(App&) {}

}  // namespace df
