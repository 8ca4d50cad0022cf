/*
 * Defines the three STT commands with empty bodies.
 */
#include "formats/stt_commands.h"

namespace df {

void floppyToStt(App&) {}
void sttToFloppy(App&) {}
void sttReport(App&) {}

}  // namespace df
