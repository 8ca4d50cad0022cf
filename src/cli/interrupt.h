// Ctrl-C (SIGINT) and SIGTERM on the command line. The first one is noted
// and the verb stops at its next safe point (between files, tracks or
// sectors), so that nothing is left half-written; the program then exits
// with kExitInterrupted. A second one ends the program at once.
#pragma once

#include "commands/transfer/file_results.h"

namespace df::cli {

constexpr int kExitInterrupted = 130;

// Installs the handlers (the program does, once; tests need not).
void watchInterrupts();
// True once an interrupt has arrived.
bool interrupted();
// Notes an interrupt as the handler does (for tests).
void noteInterrupt();
// Forgets a noted interrupt (for tests).
void clearInterrupt();
// Callbacks of a transfer that stops between files once interrupted.
TransferCallbacks interruptible();

}  // namespace df::cli
