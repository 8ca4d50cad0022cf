// Wildcards in paths on a FAT12 volume, matched as mtools matches them: "*"
// any run of characters, "?" any one, ASCII case aside, against an entry's
// display name ("GAME.PRG", "README" without a dot) or its long name. So
// "*" matches every name, "*.*" only names with an extension, "*.PRG"
// "GAME.PRG". Any name of a path may hold them; a folder name matches
// folders only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "filesystems/fat12/fat12_volume.h"

namespace df {

// True when `name` holds "*" or "?".
bool hasWildcards(std::string_view name);

// True when `pattern` matches all of `name`.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// Which entries a last name may match.
enum class WildcardTargets { FilesOnly, FilesAndFolders };

// The paths on the volume that `names` match, each as its names from the
// root (display names), in folder order; none when nothing matches. The
// volume is left in the root.
std::vector<std::vector<std::string>> expandWildcards(Fat12Volume& vol, const std::vector<std::string>& names,
                                                      WildcardTargets targets);

}  // namespace df
