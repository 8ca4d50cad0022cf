/*
 * Maps each FsError to the short text used in result lines. The switch names every enumerator, so
 * the line after it is reached only for a value outside the enum, such as one made by a cast.
 */
#include "filesystems/file_system.h"

namespace df {

const char* fsErrorText(FsError e) {
    switch (e) {
    case FsError::None: return "done";
    case FsError::NotFound: return "not on the disk";
    case FsError::NotAFolder: return "not a folder";
    case FsError::IsAFolder: return "is a folder";
    case FsError::Exists: return "a file or folder of that name is already there";
    case FsError::NameInvalid: return "the disk cannot hold that name";
    case FsError::TooLarge: return "too large for the disk";
    case FsError::DiskFull: return "the disk is full";
    case FsError::FolderFull: return "the folder is full";
    case FsError::NotEmpty: return "the folder is not empty";
    case FsError::NotLast: return "only the last file of the side can be erased";
    case FsError::ReadFailed: return "cannot be read";
    case FsError::WriteFailed: return "cannot be written";
    case FsError::ReadOnly: return "the image is read only";
    case FsError::NotSupported: return "not possible on this disk system";
    }
    // A value with no case gets this generic text rather than a null pointer, so callers can
    // always print the result.
    return "failed";
}

}  // namespace df
