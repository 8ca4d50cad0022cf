// The main window's STT buttons: Floppy to STT (1030), STT to floppy (1031)
// and the STT badge's report (1040). Each reads the fields, asks for the
// file, runs the command of formats/stt_commands.h and shows how it went.
#pragma once

#include "ui/main_window/app.h"

namespace df {

void floppyToStt(App& app);  // command 1030
void sttToFloppy(App& app);  // command 1031
void sttReport(App& app);    // command 1040

}  // namespace df
