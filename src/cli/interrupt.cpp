#include "cli/interrupt.h"

#include <csignal>
#include <cstdlib>

#include "util/file.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace df::cli {

namespace {

volatile std::sig_atomic_t interruptCount = 0;
std::string doneText;

// A second interrupt ends the program at once, without the temporary
// files the verb was writing.
void endAtOnce() {
    removeLiveTemps();
    std::_Exit(kExitInterrupted);
}

extern "C" void onInterrupt(int sig) {
    if (interruptCount > 0) endAtOnce();
    interruptCount = 1;
    // Some systems reset the handler when it runs.
    std::signal(sig, onInterrupt);
}

#ifdef _WIN32
// Ctrl-C and Ctrl-Break as an interrupt. Closing the console ends the
// process as soon as the handler returns: the temporary files go first.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (interruptCount > 0) endAtOnce();
        interruptCount = 1;
        return TRUE;
    case CTRL_CLOSE_EVENT:
        removeLiveTemps();
        return FALSE;
    default: return FALSE;
    }
}
#endif

}  // namespace

void watchInterrupts() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
}

bool interrupted() { return interruptCount != 0; }

void noteInterrupt() { interruptCount = 1; }

void clearInterrupt() {
    interruptCount = 0;
    doneText.clear();
}

void tellDone(const std::string& text) { doneText = text; }

const std::string& doneBeforeInterrupt() { return doneText; }

TransferCallbacks interruptible() {
    TransferCallbacks cb;
    cb.abort = interrupted;
    return cb;
}

TransferCallbacks interruptible(std::size_t files, const std::string& verbed) {
    const auto tell = [files, verbed](std::size_t done) {
        tellDone(std::to_string(done) + " of " + std::to_string(files) + " files " + verbed);
    };
    tell(0);
    TransferCallbacks cb = interruptible();
    cb.fileDone = [tell, done = std::size_t{0}](const FileResult& r) mutable {
        if (r.status == FileStatus::Done) tell(++done);
    };
    return cb;
}

}  // namespace df::cli
