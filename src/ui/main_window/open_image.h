// Opening an image file: its kind from the name, and its identification.
#pragma once

#include <string>

#include "commands/imaging/identify.h"
#include "images/image_formats.h"

namespace df {

// The window's kind of an image from the last character of its name,
// upper-cased: T -> raw, A -> MSA, K -> raw (when `withK`); anything else
// keeps `current`.
ImageKind kindFromName(const std::string& name, ImageKind current, bool withK = true);

struct OpenedImage {
    // The file could be opened for reading; nothing below holds otherwise.
    bool readable = false;
    ImageKind kind = KindNone;
    // Not ok when the kind is none.
    Identification identification;
    // What is wrong with a damaged sector-map image ("X.IMD: a damaged IMD
    // image: ..."), or "".
    std::string damage;
};

// Raw images (.ST, .DSK) are the disk's 512-byte sectors with no header,
// cylinder by cylinder, side 0 before side 1; MSA images carry their
// geometry in a header. A sector-map image is told by its content first
// (an EDSK named .DSK opens as EDSK); any other file's kind is taken from
// the last character of the name (T or K: raw, A: MSA), else it stays
// `currentKind`. `earlier`: the
// boot sector identification last read (see identifyImageFile).
OpenedImage openImageFile(const std::string& path, ImageKind currentKind, const BootSector& earlier);

}  // namespace df
