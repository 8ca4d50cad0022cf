// Process entry of diskferry-cli.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/interrupt.h"

#ifdef _WIN32
#include <io.h>
#include "platform/win32/win32_floppy.h"
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
    // Unsyncing makes the C++ streams faster; output still leaves through std::cout, which is
    // flushed before exit.
    std::ios::sync_with_stdio(false);
    df::cli::watchInterrupts();
    const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef _WIN32
    df::win32::Win32FloppyPort driver;
    // The third field says whether stderr is a terminal. Only Windows passes a floppy port; other
    // platforms pass null.
    df::cli::Io io{std::cout, std::cerr, _isatty(_fileno(stderr)) != 0, &driver};
#else
    df::cli::Io io{std::cout, std::cerr, isatty(STDERR_FILENO) != 0, nullptr};
#endif
    const int code = df::cli::run(args, io);
    std::cout.flush();
    return code;
}
