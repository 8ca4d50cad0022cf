#include "ui/main_window/open_image.h"

#include "images/sector_map_disk.h"
#include "util/file.h"
#include "util/text.h"

namespace df {

ImageKind kindFromName(const std::string& name, ImageKind current, bool withK) {
    if (name.empty()) return current;
    const char c = upperAscii(name.back());
    if (c == 'T') return KindRaw;
    if (c == 'A') return KindMsa;
    if (c == 'K' && withK) return KindRaw;
    return current;
}

ImageKind sectorMapKind(const std::string& path) {
    // DIM's content test looks at the file's size too: the file is read whole.
    const std::optional<std::uint64_t> size = regularFileSize(path);
    if (!size || *size > kSectorMapMaxFile) return KindNone;
    const std::optional<std::vector<std::uint8_t>> bytes = readWholeFile(path);
    if (!bytes) return KindNone;
    const FoundImage found = recogniseImage(*bytes, path);
    if (!found.format->sectorMap || found.recognition.verdict == Verdict::NotMine) return KindNone;
    return found.format->kind;
}

OpenedImage openImageFile(const std::string& path, ImageKind currentKind, const BootSector& earlier) {
    OpenedImage opened;
    opened.readable = File(path, File::Read).isOpen();
    if (!opened.readable) return opened;
    opened.kind = sectorMapKind(path);
    if (opened.kind == KindNone) {
        opened.kind = kindFromName(path, currentKind);
    } else if (std::string error; !openSectorMapImage(path, {}, error)) {
        opened.damage = error;
    }
    opened.identification = identifyImageFile(path, opened.kind, earlier);
    return opened;
}

}  // namespace df
