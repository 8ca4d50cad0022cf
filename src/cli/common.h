// What several verbs share: reading an image argument with its checks,
// the geometry the window's fields would show, output files that are
// replaced only when asked, and drive A (real or virtual).
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/verb.h"
#include "commands/imaging/identify.h"
#include "disk/disk_access.h"
#include "disk/floppy/floppy.h"
#include "images/image_disks.h"
#include "images/image_formats.h"
#include "images/sector_map_disk.h"
#include "virtualdrive/virtual_drive.h"

namespace df::cli {

// An image file given as an operand, identified as Open image file does.
struct ImageArg {
    std::string path;
    ImageKind kind = KindNone;
    Identification id;
    // The file's bytes; a sector map's, its sectors' in FAT order.
    std::uint64_t size = 0;
    // An MSA image's header geometry (spt 0 for a raw image).
    Geometry msaGeometry;
    // The image's bytes as read when it was opened: a raw image's first
    // kImagePrefixBytes only (all of a shorter file), any other image's
    // first kImageReadLimit; for a sector map, its sectors in FAT order
    // (sectorMapBytes), which identify it.
    std::vector<std::uint8_t> bytes;
    // A sector-map image (EDSK, IMD, ...) as decoded; none for the others.
    std::shared_ptr<const VirtualDisk> map;
};

// The most bytes of an image operand read: a raw image whose geometry tells
// more is refused as truncated.
inline constexpr std::size_t kImageReadLimit = 64u << 20;
// The bytes read first, to find an image's format by its content and to
// identify a raw image (its boot sector and the sector at byte 5120); the
// rest of a raw image is read only where a command needs it.
inline constexpr std::size_t kImagePrefixBytes = 16u << 10;

// Reads an image operand once, as far as telling its format and identifying
// it need (a raw image's first kImagePrefixBytes, any other whole), and
// identifies it. Its format is found by its content through the registry of
// image formats (a file no format claims is a raw image, unless its name
// says a format with a signature). Nothing,
// with the failure told, when the file is missing, a folder, empty, shorter
// than a boot sector, not the MSA file its name says, a damaged MSA, STT or
// sector-map file, has
// no readable boot sector, is a raw file that is no disk image or a damaged
// one (judgeRawImage), or holds fewer bytes
// (raw) or track records (MSA) than its geometry needs.
// An STT image is a sector map, unless `sttTaken`: then it is its bytes,
// unidentified.
std::optional<ImageArg> openImageArg(const Ctx& ctx, const std::string& path, bool sttTaken = false);

// The image operand locked for the whole command: exclusive for a verb that
// writes it, shared for one that reads. Taken before the image is read, so
// that a writer reads what the writer before it left. Nothing, with
// "IMAGE is in use by another process" told, when another process held it
// for kImageLockWaitMs.
std::unique_ptr<FileLock> lockImage(const Ctx& ctx, const std::string& path, bool forWrite);

// For a command that needs the whole image: a raw image's file read into
// `img.bytes` up to kImageReadLimit (any other image's bytes are whole
// already). False, with the failure told, when the file cannot be read.
bool readWholeImage(const Ctx& ctx, ImageArg& img);

// The sectors of an image operand: a raw image file, an MSA image read
// with its identified sectors per track, or a sector map; and whether it
// may be written (a raw image whose bytes are not MSA's, a sector map whose
// format has a writer).
struct ImageDisk {
    std::unique_ptr<DiskAccess> disk;
    bool writable = false;
    HeldImageDisk* held = nullptr;
    SectorMapImageDisk* map = nullptr;
    // The sectors written to a held image or a sector map into its file;
    // true when stored.
    bool save() const { return (!held || held->save()) && (!map || map->save()); }
};
ImageDisk openImageDisk(const ImageArg& img);
// A format's name with its article, as the name is spoken: "an MSA", "a DIM".
std::string withArticle(const std::string& name);
// Why an image operand that is not writable cannot be written, when its
// format is one only read ("a TeleDisk image is only read (convert it to
// another format first)"); nothing for an MSA image, which each verb
// refuses in its own words.
std::optional<std::string> readOnlyFormatText(const ImageArg& img);
// The same, a raw image (up to kImageReadLimit bytes) held in memory, its
// sectors read from the file as they are needed: nothing reaches the file
// until save(). For a verb that only reads (`forWrite` false) the sectors
// read pass straight to it and are not kept.
ImageDisk holdImageDisk(const ImageArg& img, bool forWrite);

// The geometry the window's image or floppy fields show after an
// identification: the boot sector's when its figures count, the system's
// for a SAM or Vand disk, else none (spt 0).
Geometry fieldGeometry(const Identification& id, bool floppySide);

// --geometry SPT,CYLS,SIDES when given (true), with a usage failure told
// when it does not parse (false and code set).
bool geometryOption(const Ctx& ctx, Geometry& g, int& code);

// A short name of a disk system.
std::string systemName(std::uint8_t system);

// "PATH: cannot be written", with the system's reason for the last file call
// that failed when one was noted ("OUT.msa: cannot be written: No space left
// on device").
std::string cannotBeWritten(const std::string& path);

// True when `path` may be written: nothing is there, or a file is there and
// --force was given. The failure is told.
bool mayWrite(const Ctx& ctx, const std::string& path);

// Two names of one file, as Windows compares names (case aside).
bool sameFile(const std::string& a, const std::string& b);

// An output a command writes by name (a floppy read into an STT file, which
// the command writes even when interrupted): under a temporary name beside
// the target (createTempBeside), synced and renamed over the target by
// commit(), removed when it is not committed, so that the target is whole
// or as it was.
class OutputBeside {
public:
    OutputBeside() = default;
    OutputBeside(const OutputBeside&) = delete;
    OutputBeside& operator=(const OutputBeside&) = delete;
    ~OutputBeside();
    // False when no temporary file can be made beside `target`.
    bool open(const std::string& target);
    // The name to write.
    const std::string& path() const { return temp_; }
    bool commit();

private:
    std::string target_, temp_;
};

// Tells the virtual drive's simulated time on stderr when it goes
// (--virtual-timing): "simulated time: 0.423 s, 2 revolutions".
class TimingReport {
public:
    TimingReport(const VirtualDrive& drive, std::ostream& err) : drive_(drive), err_(err) {}
    TimingReport(const TimingReport&) = delete;
    TimingReport& operator=(const TimingReport&) = delete;
    ~TimingReport();

private:
    const VirtualDrive& drive_;
    std::ostream& err_;
};

// Drive A: the virtual drive of --virtual-drive (with --virtual-faults,
// --virtual-trace, --virtual-latency, --virtual-rpm, --virtual-timing) or
// the real driver.
struct Drive {
    std::unique_ptr<VirtualDrive> virtualDrive;
    FloppyPort* port = nullptr;
    std::unique_ptr<Floppy> floppy;
    std::unique_ptr<TimingReport> timing;  // last, so that it reports first, after the verb
};
// Nothing, with the failure told, when no drive can be had.
std::optional<Drive> openDrive(const Ctx& ctx);
// The options openDrive reads, for the verb table.
std::vector<OptionDecl> driveOptions();
// After a command that wrote to the virtual disk: true when its file holds it.
bool virtualDiskSaved(const Ctx& ctx, Drive& d);

// Why a PC file operand cannot go into an image ("no such file", "is a
// folder (VERB takes files)", "is not a regular file"), or nothing.
std::optional<std::string> pcFileProblem(const std::string& path, const std::string& verb);

// "A/B\\C" as its names; empty names (doubled or outer separators) dropped.
std::vector<std::string> splitPath(const std::string& path);
// The names as one path, "/" between.
std::string joinNames(const std::vector<std::string>& names);

// A number operand or option value; false when it is not one.
bool parseInt(const std::string& text, int& v);

// DIR of a get exists and is a folder; false with the failure told.
bool outputFolderOk(const Ctx& ctx, const std::string& dirText);

// The output folder of a get: files are written into a new hidden folder
// inside DIR first and moved into DIR only when nothing there would be
// replaced unasked; the hidden folder goes when this does.
class GetOutput {
public:
    // DIR must exist and be a folder; nothing (with the message told) when
    // it is not, or no folder can be made in it.
    static std::unique_ptr<GetOutput> open(const Ctx& ctx, const std::string& dirText);
    ~GetOutput();
    // Where the files go first.
    const std::string& scratch() const { return scratchText_; }
    // Moves everything written into DIR, folders into existing folders of
    // that name. Without `force` nothing moves when a file of DIR would be
    // replaced; what is in the way is named. The exit code: ok, partial
    // when some moved, failed otherwise; `failures` counts earlier ones.
    int moveIntoPlace(const Ctx& ctx, bool force, int failures);

private:
    GetOutput(std::string dir, std::string scratch) : dir_(std::move(dir)), scratchText_(std::move(scratch)) {}
    std::string dir_, scratchText_;
};

}  // namespace df::cli
