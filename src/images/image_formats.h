// The image formats the program reads and writes, in one registry. Each
// format brings a content test ("mine", "mine but damaged", "not mine"), its
// codec between the file's bytes and a disk of tracks and sectors (a
// VirtualDisk), its file-name extensions, and whether the sectors of such a
// file may be written in place.
//
// An image is recognised by its content; only a file that no content test
// claims is taken as a raw sector dump, the one format without a signature.
// The extension then still tells a file named like a signed format (an .msa
// file that does not start like one) from a raw image.
//
// raw  the disk's 512-byte sectors, cylinder by cylinder, side 0 before 1
// MSA  a header with the geometry, then one record per track (msa.h)
// STT  every track as it is: IDs, order and data lengths (stt.h)
// The formats of other tools (EDSK and DSK, IMD, DIM, SAD, TeleDisk,
// CopyQM, STX) are sector maps: their files are decoded whole into the
// disk's tracks and sectors (images/sector_map_disk.h), and those that have
// a writer are saved by encoding the disk again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disk/geometry.h"
#include "disk/virtual_disk.h"
#include "images/recognition.h"

namespace df {

// The values are the window's state (and its traces) as well.
enum ImageKind : int {
    KindNone = 0,
    KindRaw = 1,
    KindMsa = 2,
    KindStt = 3,
    KindEdsk = 4,
    KindDsk = 5,
    KindImd = 6,
    KindDim = 7,
    KindSad = 8,
    KindTeleDisk = 9,
    KindCopyQm = 10,
    KindStx = 11,
};

struct ImageFormat {
    ImageKind kind;
    std::string_view name;  // "raw", "MSA", "STT", "EDSK", ...
    // Lower case, without the dot; the first is the one new files get. An
    // extension several formats share (.dsk) names the raw format unless
    // the format is asked for by name.
    std::span<const std::string_view> extensions;
    // The content test; none for the raw format (what no test claims).
    Recognition (*recognise)(std::span<const std::uint8_t> file);
    // The disk in a file's bytes, or nothing with `error` set (named after
    // the format).
    std::optional<VirtualDisk> (*read)(std::span<const std::uint8_t> file, std::string& error);
    // The file that holds a disk; nothing when the disk does not fit. None
    // for a format that is only read.
    std::optional<std::vector<std::uint8_t>> (*write)(const VirtualDisk& disk);
    // Sectors of such a file may be written in place.
    bool writableInPlace;
    // Decoded whole into a sector map for file access (see above).
    bool sectorMap = false;
    // Keeps a sector's deleted-data and data-error marks.
    bool keepsMarks = false;
};

// Every format, those with a content test first.
std::span<const ImageFormat> imageFormats();
const ImageFormat& imageFormat(ImageKind kind);
// The format whose extension the name carries (in any case), or none; raw
// for an extension raw shares with another format.
const ImageFormat* imageFormatNamed(const std::string& path);
// The format called `name` ("edsk", "IMD", "raw"; any case), or none.
const ImageFormat* imageFormatCalled(std::string_view name);
// Every format's name, lower case, ", " between: what --as takes.
std::string imageFormatNames();

// A file's format, found by content (see above). `recognition` is the
// format's verdict: Mine, Damaged, or NotMine for a file named like a signed
// format that does not start like one.
struct FoundImage {
    const ImageFormat* format = nullptr;
    Recognition recognition;
};
FoundImage recogniseImage(std::span<const std::uint8_t> file, const std::string& path);

// Geometry of a raw sector dump: from the boot sector (bytes 24, 26, 19-20)
// when plausible, else from the file size; nothing when neither fits.
std::optional<Geometry> rawImageGeometry(std::span<const std::uint8_t> file);

// The disk in the bytes of the file at `path` (not empty), read in the
// format its content shows: an STT file as it is (tracks of 12 or more
// sectors high density), an MSA or raw file in standard layout. Nothing when
// the file is damaged or fits no disk the drive holds (a raw image that holds
// part of a sector or less than one track is refused); `error` then says
// why, named after the format.
std::optional<VirtualDisk> readImage(const std::string& path, std::span<const std::uint8_t> file,
                                     std::string& error);

// The bytes of the file at `path` that holds the disk, in the format of its
// extension (raw when it names none): an STT file of every track as it is,
// at least one cylinder; a raw or MSA file of the disk's standard geometry
// (standardGeometry), empty when nothing is formatted. Nothing when the disk
// does not fit the format: an STT track record over 65535 bytes or 255
// sectors, a standard layout of more than 22 sectors.
std::optional<std::vector<std::uint8_t>> writeImage(const VirtualDisk& disk, const std::string& path);

}  // namespace df
