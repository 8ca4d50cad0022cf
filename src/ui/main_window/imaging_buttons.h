// The main window's Floppy to image (1011) and Image to floppy (1012)
// buttons: the fields and boxes they read, the file dialog, the button's
// pictures, the progress bar, and the Info lines that their commands
// (imaging/floppy_to_image.h, imaging/image_to_floppy.h) become.
#pragma once

#include "ui/main_window/app.h"

namespace df {

void floppyToImage(App& app);  // command 1011
void imageToFloppy(App& app);  // command 1012

// Texts of Floppy to image.
inline constexpr const char* kTextSaneChs = "Click on floppy A icon or enter sane CHS params.";
inline constexpr const char* kTextNoFloppy = " No floppy.";
inline constexpr const char* kTextReading = "Reading from floppy... Right click to abort ";
inline constexpr const char* kTextSaved = " sectors saved to img. file";
inline constexpr const char* kTextImageWriteFailed = "Cannot write the image file.";
inline constexpr const char* kTextImageCreateFailed = "Cannot create the image file.";
inline constexpr const char* kTextLogCreateFailed = "Cannot create the log file.";

// Texts of Image to floppy.
inline constexpr const char* kTextWriting = "Writing to floppy... Right click to abort ";
inline constexpr const char* kTextWritten = " sectors written to floppy";
inline constexpr const char* kTextWriteProtected = "Write protected.";
inline constexpr const char* kTextFloppyInside = "Floppy inside?";

}  // namespace df
