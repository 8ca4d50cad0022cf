#!/usr/bin/env bash
# Images of other tools opened in the main window through the real Open
# dialog: the demo disk (a 720K PC disk) as libdsk's dsktrans writes it in
# EDSK (named .dsk, as such files usually are) and IMD is identified as the
# raw disk is, its geometry in the image fields.
source "$(dirname "$0")/common.sh" "$1" "$2"

W="$E2E_TMP/work"
make_demo_disk "$W/demo.st"
cp "$W/demo.st" "$W/floppy.st"
command -v dsktrans >/dev/null || { echo "FAILED: dsktrans is missing (Debian package libdsk-utils)"; exit 1; }
dsktrans -itype raw -otype edsk -format pcw720 "$W/demo.st" "$W/demo.dsk" >/dev/null 2>&1
dsktrans -itype raw -otype imd -format pcw720 "$W/demo.st" "$W/demo.imd" >/dev/null 2>&1

EXE=$(winpath "$DISKFERRY")
# The drive's lines that open FILE through the dialog, check the image
# fields against the demo disk, and keep a picture as SHOT.
open_and_check() {
    cat <<LINES
post-click 1024
file-dialog "$(winpath "$1")"
text 1025 "$(winpath "$1")"
text 1015 "PC 720K format"
text 1016 "Sectors/FAT: 3"
text 1042 9
text 1045 80
text 1047 2
bitmap 1049 41
settle 1024
window-shot $(winpath "$E2E_TMP/$2.bmp")
LINES
}
drive <<SCRIPT
launch "$EXE" --virtual-drive "$(winpath "$W/floppy.st")"
main "$CAPTION"
$(open_and_check "$W/demo.dsk" edsk_identified)
$(open_and_check "$W/demo.imd" imd_identified)
click 1013
exit 0
SCRIPT
keep_bmp "$E2E_TMP/edsk_identified.bmp" edsk_identified
keep_bmp "$E2E_TMP/imd_identified.bmp" imd_identified
echo "PASS"
