#include "cli/interrupt.h"

#include <csignal>
#include <cstdlib>

namespace df::cli {

namespace {

volatile std::sig_atomic_t interruptCount = 0;

extern "C" void onInterrupt(int sig) {
    if (interruptCount > 0) std::_Exit(kExitInterrupted);
    interruptCount = 1;
    // Some systems reset the handler when it runs.
    std::signal(sig, onInterrupt);
}

}  // namespace

void watchInterrupts() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interrupted() { return interruptCount != 0; }

void noteInterrupt() { interruptCount = 1; }

void clearInterrupt() { interruptCount = 0; }

TransferCallbacks interruptible() {
    TransferCallbacks cb;
    cb.abort = interrupted;
    return cb;
}

}  // namespace df::cli
