/*
 * Turns a layout name into a layout through one table, builds the blank image bytes for that
 * layout, and writes them to a file. newImage checks first: it refuses a name whose known format
 * is not raw, and it asks before replacing an existing file. Only then does it report the path,
 * build the bytes and write them atomically. Each failure becomes a FileResult whose reason text
 * comes from kNewImageReasons by its code.
 */
#include "commands/imaging/new_image.h"

#include <string_view>

#include "filesystems/blank_images.h"
#include "filesystems/fat12/fat12_format.h"
#include "images/image_formats.h"
#include "util/file.h"

namespace df {

namespace {

struct LayoutName {
    NewLayout layout;
    std::string_view name;
};
constexpr LayoutName kLayoutNames[] = {
    {NewLayout::Pc720, "720"}, {NewLayout::Pc1440, "1440"}, {NewLayout::St9, "st9"},  {NewLayout::St10, "st10"},
    {NewLayout::St11, "st11"}, {NewLayout::Vand, "vand"},   {NewLayout::Sam, "sam"},
};

// A failed result counts 0 bytes and carries both the table's reason text and the code itself.
FileResult failed(const std::string& path, int code) {
    return {path, FileStatus::Failed, newImageReason(code).reason, 0, code};
}

}  // namespace

std::optional<NewLayout> newLayoutNamed(const std::string& name) {
    for (const LayoutName& l : kLayoutNames)
        if (l.name == name) return l.layout;
    return std::nullopt;
}

std::string newLayoutNames() {
    std::string names;
    // Only the first name goes in without a separator, giving "720, 1440, st9, st10, st11, vand,
    // sam".
    for (const LayoutName& l : kLayoutNames) names += (names.empty() ? "" : ", ") + std::string(l.name);
    return names;
}

std::vector<std::uint8_t> blankImage(NewLayout layout, std::uint32_t serial) {
    switch (layout) {
    case NewLayout::Pc720: return blankFatImage(pc720Format(), serial);
    case NewLayout::Pc1440: return blankFatImage(pc1440Format(), serial);
    case NewLayout::St9: return blankFatImage(atariStFormat(9), serial);
    case NewLayout::St10: return blankFatImage(atariStFormat(10), serial);
    case NewLayout::St11: return blankFatImage(atariStFormat(11), serial);
    case NewLayout::Vand: return blankVandImage();
    case NewLayout::Sam: return blankSamImage();
    }
    // Reached only for a value outside the listed layouts, which yields an empty image.
    return {};
}

const NewImageReason& newImageReason(int code) { return reasonRow(kNewImageReasons, code); }

FileResult newImage(const std::string& path, NewLayout layout, std::uint32_t serial, const TransferCallbacks& cb) {
    const ImageFormat* format = imageFormatNamed(path);
    // A name with no known format gets through; only a known format of another kind is refused.
    if (format && format->kind != KindRaw) return failed(path, kNewNotRaw);
    // Both refusals come before cb.report, so only a path that will really be written is reported.
    if (pathExists(path) && !cb.mayReplace(path)) return failed(path, kNewExists);
    cb.report(path);
    const std::vector<std::uint8_t> bytes = blankImage(layout, serial);
    if (!writeFileAtomic(path, bytes)) return failed(path, kNewNotWritten);
    return {path, FileStatus::Done, "", bytes.size(), kNewDone};
}

}  // namespace df
