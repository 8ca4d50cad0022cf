// The virtual drive the command line asks for.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace df {

class VirtualDrive;

// The text that lists the command-line options, for the box that answers an
// unknown one.
extern const char* const kCommandLineOptions;

// The VirtualDrive of the command-line options --virtual-drive PATH,
// --virtual-faults FILE and --virtual-trace FILE (each also as
// --option=VALUE). Nothing, with `error` empty, when the command line is
// empty. Nothing with `error` set (a text for a message box, starting with
// a capital letter) when an argument is no such option (exit code 2, the
// text lists the options), when an option lacks its value, the faults or
// trace option comes without a drive, or a file cannot be used (exit code
// 1). `exitCode`, when given, receives 0, 1 or 2.
std::unique_ptr<VirtualDrive> makeVirtualDriveFromOptions(const std::vector<std::string>& args,
                                                          std::string& error, int* exitCode = nullptr);

}  // namespace df
