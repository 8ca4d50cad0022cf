// ST < > MSA conversion: a raw image read by a given geometry becomes an MSA
// file beside it, an MSA file becomes the raw image its header describes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "disk/geometry.h"
#include "images/image_formats.h"
#include "images/msa.h"
#include "util/file.h"

namespace df {

struct MsaConvertOptions {
    ImageKind kind = KindNone;  // what the image is: KindRaw or KindMsa
    Geometry geometry;          // a raw image's layout; an MSA file's header gives its own
    bool compress = true;       // MSA records compressed where that is shorter
    // Asked with the stored name of the file or folder that has the other
    // file's name (as Windows compares names): true replaces it, false
    // keeps it.
    std::function<bool(const std::string& outPath)> replaceExisting = [](const std::string&) { return true; };
};

enum class MsaConvertEnd {
    Written,       // the other file is written whole
    CannotOpen,    // the image cannot be opened
    NotConverted,  // no kind, a geometry no MSA header tells, or no MSA header
    NotWritten,    // the other file cannot be written; nothing of it is left
    Kept,          // a file has the other file's name and is to stay: nothing is written
};

struct MsaConvertResult {
    MsaConvertEnd end = MsaConvertEnd::NotConverted;
    // The other file: the image's name with .msa or .st ("" for no kind), or
    // the stored name of the file that has that name as Windows compares
    // names (GAME.ST for GAME.st).
    std::string outPath;
};

// Converts the image at `imagePath` into the other format beside it. A raw
// image is read as far as the geometry reaches (missing bytes count as
// zeros); the other file replaces one of that name whole or not at all, and
// only when replaceExisting says so.
MsaConvertResult convertStMsaFile(const std::string& imagePath, const MsaConvertOptions& options);

// The other format of the open image `in` (KindRaw read by `g`, or KindMsa)
// written to `outPath` a track at a time, replacing a file of that name
// whole; false, with nothing left behind, when it cannot be converted or
// written.
bool writeConvertedFile(File& in, ImageKind kind, const Geometry& g, bool compress, const std::string& outPath);
// The same of an image already read whole (or as far as `g` reaches).
bool writeConvertedBytes(std::span<const std::uint8_t> image, ImageKind kind, const Geometry& g, bool compress,
                         const std::string& outPath);

}  // namespace df
