// New blank images: a formatted raw image of one of the layouts the tool
// knows, written whole or not at all beside its target and renamed over it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/transfer/file_results.h"

namespace df {

enum class NewLayout { Pc720, Pc1440, St9, St10, St11, Vand, Sam };

// A layout by its name ("720", "1440", "st9", "st10", "st11", "vand",
// "sam"), or nothing.
std::optional<NewLayout> newLayoutNamed(const std::string& name);
// The names, in that order, ", " between.
std::string newLayoutNames();

// The bytes of a blank image of `layout`; a FAT volume's serial `serial`.
std::vector<std::uint8_t> blankImage(NewLayout layout, std::uint32_t serial);

enum NewImageCode : int {
    kNewDone = 0,
    kNewExists,     // a file of that name is there and may not be replaced
    kNewNotRaw,     // the name says an image format with a signature (MSA, STT)
    kNewNotWritten, // the file could not be written; what was there stays
};
struct NewImageReason {
    int code;
    const char* reason;
};
inline constexpr NewImageReason kNewImageReasons[] = {
    {kNewDone, ""},
    {kNewExists, "exists (use --force to replace it)"},
    {kNewNotRaw, "new makes raw images only: give a .st, .img, .ima, .dsk or .mgt name (convert makes an MSA image of it)"},
    {kNewNotWritten, "could not be written"},
};
const NewImageReason& newImageReason(int code);

// Writes a blank image of `layout` to `path`. `line` gets the path; an
// existing file is replaced only when `replacePcFile` says so, and then
// atomically. One result, its path `path`, its bytes the image's.
FileResult newImage(const std::string& path, NewLayout layout, std::uint32_t serial, const TransferCallbacks& cb);

}  // namespace df
