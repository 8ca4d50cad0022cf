// The virtual drive the command line asks for.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace df {

class VirtualDrive;

// The VirtualDrive of the command-line options --virtual-drive PATH,
// --virtual-faults FILE and --virtual-trace FILE (each also as
// --option=VALUE; other arguments are ignored). Nothing, with `error` empty,
// when --virtual-drive is absent and no other of these options is given;
// nothing with `error` set when an option lacks its value, the faults or
// trace option comes without a drive, or a file cannot be read.
std::unique_ptr<VirtualDrive> makeVirtualDriveFromOptions(const std::vector<std::string>& args,
                                                          std::string& error);

}  // namespace df
