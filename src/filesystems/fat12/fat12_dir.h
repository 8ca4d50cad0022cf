// The steps over the current directory of a FAT12 volume that the browser,
// the transfers and the file-system face share: which slots a listing
// shows, finding a name, going into folders, and laying new entries or
// removing them. A new entry's steps write both FAT copies before the
// entry; removal leaves them to the caller, after the entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "filesystems/fat12/fat12_names.h"
#include "filesystems/fat12/fat12_volume.h"
#include "filesystems/file_system.h"

namespace df {

// The largest file that may be written to the volume.
constexpr std::uint32_t kMaxAddedFile = 1800000;

// The slot offsets a listing shows: used slots before `end` up to the first
// never-used one, without deleted ones and long-name slots and, with
// `skipDots`, without "." slots.
std::vector<std::size_t> listedSlots(const Fat12Volume& vol, std::size_t end, bool skipDots);
// The root's listing (every used slot of the root's sectors) and a
// directory's (also without "." slots, up to the end of the loaded
// directory).
std::vector<std::size_t> rootSlots(const Fat12Volume& vol);
std::vector<std::size_t> directorySlots(const Fat12Volume& vol);
// The listing of the current directory: the root's at depth 0.
std::vector<std::size_t> shownSlots(const Fat12Volume& vol);

// The 32 bytes of the slot at `offset` of the current directory.
using DirEntry = std::array<std::uint8_t, kDirEntryBytes>;
DirEntry entryAt(const Fat12Volume& vol, std::size_t offset);

// The shown file or folder whose display name or long name is `name`, any
// case (no label, no "." slot): its slot offset.
std::optional<std::size_t> findShown(const Fat12Volume& vol, const std::string& name);

// Goes one level down into the folder of `entry`. False when the path
// holds no further level, or the folder cannot be read; then the directory
// before is loaded again and the path is as it was.
bool openFolder(Fat12Volume& vol, std::span<const std::uint8_t> entry);
// From the current directory down the folders of `names`: the index of
// the first name that is missing, not a folder or cannot be entered.
std::optional<std::size_t> enterFolders(Fat12Volume& vol, const std::vector<std::string>& names);

// The root loaded, then down the folders of `names`: as enterFolders.
std::optional<std::size_t> enterFromRoot(Fat12Volume& vol, const std::vector<std::string>& names);

// The clusters `size` bytes take: none for an empty file.
std::size_t clustersFor(const Fat12Volume& vol, std::uint32_t size);
// Where a new entry named `stored` goes in the current directory, checked
// in this order: `clusters` clusters free (DiskFull), the name not there
// yet (Exists), a free slot (FolderFull).
FsResult<std::size_t> placeForEntry(const Fat12Volume& vol, const PackedName& stored, std::size_t clusters);
// What a new entry does in a folder with no free slot: refuse (the root
// always), or make the subdirectory one cluster longer.
enum class FullFolder { Refuse, Grow };
// placeForEntry; with Grow, a full subdirectory grows by the lowest free
// cluster (zeroed on the disk, linked in the FAT image) when one more than
// `clusters` is free (else DiskFull), and the new entry takes its first
// slot (WriteFailed when the cluster cannot be written).
FsResult<std::size_t> placeOrGrow(Fat12Volume& vol, const PackedName& stored, std::size_t clusters, FullFolder full);

// A new entry goes to the disk in the order that leaves a volume FAT
// checkers accept wherever the writes stop: its clusters, FAT copy 1, the
// other copies, and only then the entry, so that no entry ever names a
// cluster the FATs hold free (lost clusters at worst).
enum class EntryWrite { Written, NotWritten, FatsNotWritten };

// A new file's entry laid whole (every byte not set is 0), and a new folder's.
DirEntry fileEntry(const PackedName& stored, std::uint32_t size, const DosDateTime& time, unsigned first);
DirEntry folderEntry(const PackedName& stored, const DosDateTime& now, unsigned first);
// The first `size` bytes of the file buffer on the lowest free clusters,
// then both FAT copies; `first` gets the chain's first cluster. When a
// write fails, no cluster stays taken in the FAT image.
EntryWrite writeFileClusters(Fat12Volume& vol, std::uint32_t size, unsigned& first);
// A new folder's clusters (up to 16 sectors of the lowest free ones, at
// least one: "." and ".." in the first, the rest zero), then both FAT
// copies; as writeFileClusters.
EntryWrite writeFolderClusters(Fat12Volume& vol, const DosDateTime& now, unsigned& first);
// `entry` into the free slot `slot` and its directory part written (a
// folder's in the root: the root whole). False when the write fails; then
// the slot is as it was.
bool writeEntryAt(Fat12Volume& vol, std::size_t slot, const DirEntry& entry);
// A new file of the first `size` bytes of the file buffer in `slot`:
// clusters, FATs, then the entry. When a write fails, neither the slot nor
// any cluster stays taken in the FAT image.
EntryWrite writeFileEntry(Fat12Volume& vol, std::size_t slot, const PackedName& stored, std::uint32_t size,
                          const DosDateTime& time);
// A new folder in `slot`, in the same order.
EntryWrite writeFolderEntry(Fat12Volume& vol, std::size_t slot, const PackedName& stored, const DosDateTime& now);
// The file in `slot` deleted: 0xE5 into its first byte and the slot's
// directory chunk written, its chain freed in the FAT image (the caller
// writes the FATs after it: the entry leaves the disk before its clusters
// are free).
bool removeFileEntry(Fat12Volume& vol, std::size_t slot);
// The entry in `slot` and the slots of its long name marked deleted and
// written; its clusters are left to the caller. False when a write fails;
// then the slots are as they were.
bool eraseEntry(Fat12Volume& vol, std::size_t slot);
// The ".." entry of the folder whose first cluster is `folder` names the
// folder `parent` (0: the root). False when the sector cannot be read or
// written.
bool setParentFolder(Fat12Volume& vol, unsigned folder, unsigned parent);
// Every cluster of the chain from `start` free again (at most the volume's
// count, so that a loop ends).
void freeChain(Fat12Volume& vol, unsigned start);

}  // namespace df
