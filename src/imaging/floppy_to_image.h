// Floppy to image (button 1011): the floppy in drive A, sector by sector,
// into a new raw (.ST, .DSK) or MSA image, with retries and a bad-sector log.
#pragma once

#include <string>

#include "app/app.h"

namespace df {

void floppyToImage(App& app);  // command 1011

// The imaging commands move whole tracks through a 22-sector buffer and
// address cylinders and heads with single bytes: the geometries they accept.
constexpr int kImagingMaxSpt = kTransferSectors;
constexpr int kImagingMaxCylinders = kMaxCylinders;

// The Info line 1 text that refuses a geometry the imaging commands cannot
// handle (sectors per track 1..22, sides 1 or 2, cylinders 1..86), or ""
// when it is fine. The caller tests 0 sectors per track first.
std::string imagingGeometryProblem(const Geometry& g);

// Texts of the command.
inline constexpr const char* kTextSaneChs = "Click on floppy A icon or enter sane CHS params.";
inline constexpr const char* kTextNoFloppy = " No floppy.";
inline constexpr const char* kTextReading = "Reading from floppy... Right click to abort ";
inline constexpr const char* kTextSaved = " sectors saved to img. file";
inline constexpr const char* kTextImageWriteFailed = "Cannot write the image file.";
inline constexpr const char* kTextImageCreateFailed = "Cannot create the image file.";
inline constexpr const char* kTextLogCreateFailed = "Cannot create the log file.";


}  // namespace df
