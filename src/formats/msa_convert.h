// ST < > MSA conversion: a raw image read by a given geometry becomes an MSA
// file beside it, an MSA file becomes the raw image its header describes.
#pragma once

#include <string>

#include "floppy/geometry.h"
#include "formats/msa.h"

namespace df {

struct MsaConvertOptions {
    ImageKind kind = KindNone;  // what the image is: KindRaw or KindMsa
    Geometry geometry;          // a raw image's layout; an MSA file's header gives its own
    bool compress = true;       // MSA records compressed where that is shorter
};

enum class MsaConvertEnd {
    Written,       // the other file is written whole
    CannotOpen,    // the image cannot be opened
    NotConverted,  // no kind, a geometry no MSA header tells, or no MSA header
    NotWritten,    // the other file cannot be written; nothing of it is left
};

struct MsaConvertResult {
    MsaConvertEnd end = MsaConvertEnd::NotConverted;
    std::string outPath;  // the other file: the image's name with .msa or .st ("" for no kind)
};

// Converts the image at `imagePath` into the other format beside it. A raw
// image is read as far as the geometry reaches (missing bytes count as
// zeros); the other file replaces one of that name whole or not at all.
MsaConvertResult convertStMsaFile(const std::string& imagePath, const MsaConvertOptions& options);

}  // namespace df
