#include "formats/msa_convert.h"

namespace df {

void convertStMsa(App&) {}

}  // namespace df
