// Numbers shared by the resource script and the Win32 layer. The control
// numbers themselves live in app/ids.h, which the resource script includes.
#pragma once

// Template names.
#define DF_MAIN_DIALOG "DIALOG_NAME"

// Dialog templates opened by File transfer.
#define DF_DLG_ST_BROWSER 155
#define DF_DLG_SAM 255
#define DF_DLG_ZX 355
// Asked for by Extract and View when a PC file cannot be created.
#define DF_DLG_INVALID_NAME 455

// Application icon group.
#define DF_ICON_APP 100

// Labels without an id.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
