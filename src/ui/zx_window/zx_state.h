// What the ZX transfer window keeps from one opening to the next within a
// run: the side on view, its catalogue, the selection, and the prefixes and
// counters that name tape blocks.
#pragma once

#include <vector>

#include "fileformats/zx_import.h"
#include "filesystems/vand/vand_catalogue.h"

namespace df {

struct ZxState {
    int side = 0;  // 0 side A, 1 side B
    VandCatalogue catalogue;
    // Catalogue slots in click order; the same slot may come twice.
    std::vector<int> selection;
    // Set after a command has used the selection: the next click starts a
    // new one.
    bool selectionShown = false;
    TapNaming naming;
};

}  // namespace df
