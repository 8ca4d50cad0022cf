// The FAT12 volume behind the shared file-system face: paths of display
// names ("GAMES/PIC.PI1", any case) from the root, the same steps as the
// browser's commands below. Each write ends with both FAT copies written.
// The volume is left in the folder of the last path.
#pragma once

#include "filesystems/fat12/fat12_dir.h"
#include "filesystems/fat12/fat12_volume.h"
#include "filesystems/file_system.h"

namespace df {

class Fat12FileSystem : public FileSystem {
public:
    // `vol` must be mounted; otherwise every operation fails with ReadFailed.
    explicit Fat12FileSystem(Fat12Volume& vol) : vol_(vol) {}

    // The files and folders (no label, no "." entries) in listing order.
    FsResult<std::vector<FsEntry>> list(const std::string& folder) override;
    FsResult<std::vector<std::uint8_t>> readFile(const std::string& path) override;
    // The name must be one the disk holds as it is: at most 8 characters, a
    // dot and at most 3 (taken in capitals), none of " *+,./:;<=>?[\]|" or
    // control characters; else NameInvalid.
    FsStatus writeFile(const std::string& path, std::span<const std::uint8_t> data, const FsTime& time) override;
    FsStatus makeFolder(const std::string& path, const FsTime& time) override;
    // Files only (a folder: IsAFolder): the entry marked deleted, its
    // clusters freed.
    FsStatus remove(const std::string& path) override;
    FsResult<std::uint64_t> freeBytes() override;

private:
    // The root loaded, then the folders of `names` entered.
    FsStatus goToFolder(const std::vector<std::string>& names);
    // The folder of the path's last name entered: that name, or the error.
    FsResult<std::string> goToParent(const std::string& path);
    // The slot of the last name of `path` in its folder.
    FsResult<std::size_t> find(const std::string& path);
    // A new entry's place for the last name of `path`: its slot, and the
    // name as stored.
    FsResult<std::size_t> placeFor(const std::string& path, std::size_t clusters, PackedName& stored);
    FsStatus writeFats();
    // What a new entry's write answers; FATs the disk may hold otherwise
    // written again.
    FsStatus written(EntryWrite w);

    Fat12Volume& vol_;
};

}  // namespace df
