// diskferry-cli: the command-line program over the same commands and file
// systems as the window. run() is the whole program; main() only gathers the
// arguments and the streams (and the driver's port in the Windows build).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "disk/floppy/floppy_port.h"

namespace df::cli {

// Exit codes: done, done in part (each failure told on stderr), failed or
// bad usage.
constexpr int kExitOk = 0;
constexpr int kExitPartial = 1;
constexpr int kExitFailed = 2;

struct Io {
    std::ostream& out;
    std::ostream& err;
    // A progress line goes to `err` only when it is a terminal.
    bool errIsTerminal = false;
    // Drive A through the real driver; nothing where there is none (Linux),
    // and then the floppy verbs need --virtual-drive.
    FloppyPort* driver = nullptr;
};

// The arguments after the program name.
int run(const std::vector<std::string>& args, Io& io);

}  // namespace df::cli
