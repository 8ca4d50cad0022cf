// Resource and control numbers of the main window.
#pragma once

namespace df::id {

// Controls of the main window template "DIALOG_NAME".
constexpr int FloppyButton = 1000;
// Each geometry group's number fields are read through kFloppyFields and kImageFields in fields.h.
constexpr int FloppyGroup = 1003;
constexpr int FloppySpt = 1004;
constexpr int FloppyCyl = 1007;
constexpr int FloppySides = 1009;
constexpr int FloppyToImage = 1011;
constexpr int ImageToFloppy = 1012;
constexpr int Quit = 1013;
constexpr int InfoGroup = 1014;
// Info1 to Info4 must stay consecutive, since setInfo adds line - 1 to Info1.
constexpr int Info1 = 1015;
constexpr int Info2 = 1016;
constexpr int Info3 = 1017;
constexpr int Info4 = 1018;
constexpr int Retries = 1021;
constexpr int LogBox = 1022;
constexpr int FormatBox = 1023;
constexpr int OpenImage = 1024;
constexpr int ImagePath = 1025;
constexpr int ScanFloppy = 1026;
constexpr int ScanInfo = 1027;
constexpr int Help = 1028;
constexpr int FloppyToStt = 1030;
constexpr int SttToFloppy = 1031;
constexpr int FileTransfer = 1032;
constexpr int SkewDown = 1036;
// setSkewFor writes this field, and imageToFloppy reads it as a signed byte.
constexpr int SkewValue = 1037;
constexpr int SkewUp = 1038;
constexpr int StMsa = 1039;
constexpr int SttBadge = 1040;
constexpr int ImageGroup = 1041;
constexpr int ImageSpt = 1042;
constexpr int ImageCyl = 1045;
constexpr int ImageSides = 1047;
constexpr int BadgeFloppy = 1048;
constexpr int BadgeImage = 1049;
// This checkbox is read by both ST < > MSA and Floppy to image.
constexpr int CompressMsa = 1050;
constexpr int Progress = 1099;
constexpr int Cancel = 2;  // Escape, the close box, Alt+F4

// Modal dialogs opened by File transfer.
constexpr int DialogStBrowser = 155;
// These dialog templates are opened by File transfer, like DialogStBrowser.
constexpr int DialogSam = 255;
constexpr int DialogZx = 355;

constexpr int AppIcon = 100;

}  // namespace df::id

namespace df::bmp {

// Buttons come in pairs of normal and pressed bitmaps. A command shows the pressed one while it
// runs and puts back the normal one at its end, as StMsa 38 and 39 do in convertStMsa.
constexpr int Floppy = 1, FloppyHighlighted = 2;
constexpr int Scan = 5, ScanPressed = 6;
constexpr int OpenImage = 7, OpenAnother = 8;
constexpr int Help = 9;
constexpr int FloppyToImage = 11, FloppyToImagePressed = 12;
constexpr int ImageToFloppy = 13, ImageToFloppyPressed = 14;
constexpr int Quit = 15;
constexpr int FloppyToStt = 17, FloppyToSttPressed = 18;
constexpr int SttToFloppy = 19, SttToFloppyPressed = 20;
constexpr int FileTransfer = 21;
constexpr int StMsa = 38, StMsaPressed = 39;
constexpr int SttBadge = 40;
// setBadgeAfterIdentification picks one of these badges for BadgeFloppy or BadgeImage.
constexpr int BadgeSt = 41, BadgeZx = 42, BadgeBad = 43, BadgeBlank = 44, BadgeSam = 45;

}  // namespace df::bmp
