/*
 * Checks that the path opens for reading, then takes the image kind from its name and identifies
 * the file; an unreadable path returns before either is set.
 */
#include "imaging/open_image.h"

#include "util/file.h"
#include "util/text.h"

namespace df {

OpenedImage openImageFile(const std::string& path, ImageKind currentKind, const BootSector& earlier) {
    OpenedImage opened;
    opened.readable = File(path, File::Read).isOpen();
    if (!opened.readable) return opened;
    opened.kind = static_cast<ImageKind>(kindFromName(path, currentKind));
    opened.identification = identifyImageFile(path, opened.kind, earlier);
    return opened;
}

}  // namespace df
