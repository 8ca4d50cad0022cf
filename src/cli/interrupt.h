// Ctrl-C (SIGINT) and SIGTERM on the command line. The first one is noted
// and the verb stops at its next safe point (between files, tracks or
// sectors), so that nothing is left half-written; the program then exits
// with kExitInterrupted and a line that says what was done. A second one
// ends the program at once, removing the temporary files it was writing
// (removeLiveTemps). On Windows, Ctrl-Break counts as one too, and closing
// the console removes the temporary files before the system ends the
// program.
#pragma once

#include <string>

#include "commands/transfer/file_results.h"

namespace df::cli {

constexpr int kExitInterrupted = 130;

// Installs the handlers (the program does, once; tests need not).
void watchInterrupts();
// True once an interrupt has arrived.
bool interrupted();
// Notes an interrupt as the handler does (for tests).
void noteInterrupt();
// Forgets a noted interrupt and what was done (for tests).
void clearInterrupt();
// What the verb has done, for the line an interrupt ends with:
// "interrupted: 3 of 10 files stored"; nothing told: "interrupted".
void tellDone(const std::string& text);
const std::string& doneBeforeInterrupt();
// Callbacks of a transfer that stops between files once interrupted.
TransferCallbacks interruptible();
// The same for a transfer of `files` files, whose interrupt tells how many
// were done: "3 of 10 files stored" (`verbed` "stored").
TransferCallbacks interruptible(std::size_t files, const std::string& verbed);

}  // namespace df::cli
