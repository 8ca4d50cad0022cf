#!/usr/bin/env bash
# The progress bar: it lies inside the main window's client area, and after
# Floppy to image its pixels show the progress: empty before, filled with
# the system's highlight colour (as the prefix's registry gives it) from end
# to end once every track is read.
source "$(dirname "$0")/common.sh" "$1" "$2"

W="$E2E_TMP/work"
make_demo_disk "$W/demo.st"
EXE=$(winpath "$DISKFERRY")

# The highlight colour of the prefix, as RRGGBB.
hilight=$(timeout 60 wine reg query 'HKCU\Control Panel\Colors' /v Hilight 2>/dev/null | tr -d '\r' |
  awk '/Hilight/ { printf "%02x%02x%02x", $3, $4, $5 }')
[ ${#hilight} = 6 ] || { echo "FAILED: no highlight colour in the registry"; exit 1; }
echo "highlight colour $hilight"

drive <<SCRIPT
launch "$EXE" --virtual-drive "$(winpath "$W/demo.st")"
main "$CAPTION"
control-inside 1099
progress 0 80 0
# Empty: white from end to end.
color 1099 20 7 ffffff
color 1099 540 7 ffffff
click 1000
text 1015 "PC 720K format"
post-click 1011
file-dialog "$(winpath "$W/out.st")"
text 1018 "1440 sectors saved to img. file"
progress 0 160 160
settle 500
color 1099 20 7 $hilight
color 1099 280 7 $hilight
color 1099 540 7 $hilight
window-shot $(winpath "$E2E_TMP/progress.bmp")
click 1013
exit 0
SCRIPT
keep_bmp "$E2E_TMP/progress.bmp" full
cmp "$W/out.st" "$W/demo.st" || { echo "FAILED: out.st is not the demo disk"; exit 1; }
echo "PASS"
