/*
 * Opens an image file and works out its kind and boot-sector identification, trying sector-map
 * decoding first and falling back to the name's last letter.
 */
#include "ui/main_window/open_image.h"

#include "images/sector_map_disk.h"
#include "util/file.h"
#include "util/text.h"

namespace df {

ImageKind kindFromName(const std::string& name, ImageKind current, bool withK) {
    if (name.empty()) return current;
    // For example GAME.st gives raw, GAME.MSA gives MSA, and GAME.DSK gives raw only when withK is
    // set.
    const char c = upperAscii(name.back());
    if (c == 'T') return KindRaw;
    if (c == 'A') return KindMsa;
    if (c == 'K' && withK) return KindRaw;
    return current;
}

OpenedImage openImageFile(const std::string& path, ImageKind currentKind, const BootSector& earlier) {
    OpenedImage opened;
    opened.readable = File(path, File::Read).isOpen();
    if (!opened.readable) return opened;
    // A sector-map image is read and decoded once, and identified from its sectors.
    const SectorMapOpening map = openSectorMapFile(path, {});
    if (!map.format) {
        opened.kind = kindFromName(path, currentKind);
        opened.identification = identifyImageFile(path, opened.kind, earlier);
        return opened;
    }
    opened.kind = map.format->kind;
    // Recognised but not decodable: the kind is kept along with the damage text, and there is no
    // identification.
    if (!map.disk) {
        opened.damage = map.error;
        return opened;
    }
    const std::vector<std::uint8_t> bytes = sectorMapBytes(map.disk->disk());
    // The decoded sectors are identified as a raw image; an empty disk leaves the identification
    // not ok.
    if (!bytes.empty()) opened.identification = identifyImageBytes(bytes, KindRaw);
    return opened;
}

}  // namespace df
