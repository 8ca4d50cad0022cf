// Disk identification and the floppy scan as commands: they read the floppy
// (or an image file) and return what they found; the windows show it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "disk/boot_sector.h"
#include "disk/floppy/floppy.h"
#include "disk/geometry.h"
#include "images/image_formats.h"

namespace df {

// A boot sector as read, with the geometry that goes with it.
struct DiskBoot {
    BootSectorInfo info;
    Geometry geometry;
};

// What identification found.
struct Identification {
    // The boot sector was read; nothing below holds otherwise.
    bool ok = false;
    // The boot sector with its figures. On an image whose Vand probe read
    // logical sector 10, that sector replaces the boot sector's bytes (the
    // figures stay the boot sector's).
    BootSectorInfo boot;
    // The geometry the boot sector gives (an MSA image: its header).
    Geometry bootGeometry;
    DiskSystem system = AtariSt;
    // The Vand layout (0 to 5) when the Vand probe ran, else nothing.
    std::optional<int> vandLayout;
    // The disk's geometry as recognised.
    Geometry geometry;
    // The name of what was recognised ("PC 720K format", "SamCoupe format",
    // "ZxVand-AB", ...), or "".
    std::string line1;

    // The FAT figures count only when the boot geometry has sectors and sides.
    bool hasFigures() const { return bootGeometry.spt && bootGeometry.sides; }
};

// The floppy in drive A: the boot sector (cylinder 0, head 0, sector 1) at
// 500 kbit/s, else at 250; then, when nothing was recognised and the boot
// sector gives no sectors per track, the Vand probe of side B (ID head 1,
// then 0). Each drive access leaves floppy.seekCache at kSeekCacheNone;
// the drive is closed when this returns.
Identification identifyFloppyDisk(Floppy& floppy);

// An image file of `kind` (KindRaw or KindMsa; any other is not read). A raw
// file shorter than 512 bytes leaves the rest of `earlier` in the boot
// sector. The Vand probe reads logical sector 10, which must lie wholly in
// a raw file.
Identification identifyImageFile(const std::string& path, ImageKind kind, const BootSector& earlier);

// The same over an image file's bytes, as read once (a raw file of at least
// 512 bytes, or an MSA file).
Identification identifyImageBytes(std::span<const std::uint8_t> file, ImageKind kind);

// The first step of identifyImageFile alone: the boot sector with its
// figures and the geometry (a raw image: from the boot sector; an MSA image:
// from the header, the boot sector being the first 512 bytes of the first
// track record whatever track the header names). Nothing when the kind is
// neither raw nor MSA or the file cannot be opened.
std::optional<DiskBoot> readImageBoot(const std::string& path, ImageKind kind, const BootSector& earlier);

// What a raw image file shows itself to be.
enum class RawImageLook { Disk, NotADisk, Damaged };
struct RawImageVerdict {
    RawImageLook look = RawImageLook::Disk;
    std::string damage;  // what is broken, for Damaged
};

// Whether a raw image file is a disk image at all: one is when its boot
// sector (`boot`, the file's first 512 bytes) tells a geometry a floppy can
// have, when its size is that of a floppy layout (so that a disk whose boot
// sector was left zero is one), or when `id` recognised a SAM or Vand disk
// in a file of whole sectors. A file none of these holds for is Damaged
// when its boot sector still says 512 bytes a sector, else NotADisk.
RawImageVerdict judgeRawImage(std::span<const std::uint8_t> boot, const Identification& id, std::uint64_t size);

// What a raw image's boot sector lacks for its disk to be told (a FAT disk
// whose boot sector gives no geometry, a zeroed one included): "" when it
// gives one, or the disk is a SAM or Vand disk. Such an image is still one
// to convert or write with a geometry given.
std::string rawBootProblem(std::span<const std::uint8_t> boot, const Identification& id);

// Info lines 2 to 4: "Sectors/FAT: n", "Sectors/Cluster: n", "Sectors/Root dir: n".
std::array<std::string, 3> figureLines(const BootSectorInfo& info);

// Pure pieces.

// The header test of a Vand side: next free sector > 9, bytes 13 and 17 zero.
bool vandHeaderOk(std::span<const std::uint8_t> sector);
// vandLayout from the two probe outcomes (sideB: 0 none, 1 with ID head 1,
// 2 only with ID head 0).
int vandLayoutOf(bool sideA, int sideB);
// "ZxVand-" and the sides found, for a layout 0 to 5.
std::string vandText(int layout);

// ---- Scan floppy ----

// What the scan tells as it goes.
struct ScanEvents {
    // Polled once a track is scanned, before its line is told: true stops.
    std::function<bool()> abort;
    // One line per track (see scanLine).
    std::function<void(const std::string&)> line;
};

enum class ScanEnd { Done, NoFloppy, Aborted };

struct ScanOutcome {
    ScanEnd end = ScanEnd::Done;
    int lines = 0;  // lines told
};

// The sector IDs of every track, cylinder by cylinder, head 0 before head 1,
// at the data rate the floppy last had. NoFloppy when the drive cannot be
// opened or a scan fails. Leaves floppy.seekCache at kSeekCacheNone when
// the drive was opened.
ScanOutcome scanTracks(Floppy& floppy, int cyls, int sides, const ScanEvents& events);

}  // namespace df
