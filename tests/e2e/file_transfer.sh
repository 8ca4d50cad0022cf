#!/usr/bin/env bash
# File transfer opens the dialog of the current disk system, modal and
# owned by the main window: the ST / PC browser (its first control is 101),
# the SAM Coupe extractor (201) or the ZX window (301); on the floppy and on
# an image.
source "$(dirname "$0")/common.sh" "$1" "$2"

W="$E2E_TMP/work"
make_demo_disk "$W/floppy.st"
cp "$W/floppy.st" "$W/image.st"

drive <<SCRIPT
launch "$(winpath "$DISKFERRY")" --virtual-drive "$(winpath "$W/floppy.st")"
main "$CAPTION"
click 1000
text 1015 "PC 720K format"
post-click 1032
modal 101
settle 1000
screenshot $(winpath "$E2E_TMP/browser.bmp")
modal 101 close
# SAM Coupe, then ZX, by the floppy-side badge.
click 1048
post-click 1032
modal 201 close
click 1048
post-click 1032
modal 301 close
# On an image: File transfer reads the image's boot sector again.
post-click 1024
file-dialog "$(winpath "$W/image.st")"
text 1015 "PC 720K format"
post-click 1032
modal 101 close
click 1013
exit 0
SCRIPT
keep_bmp "$E2E_TMP/browser.bmp" browser
echo "PASS"
