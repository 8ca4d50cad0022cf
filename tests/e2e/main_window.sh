#!/usr/bin/env bash
# The main window: the driver check at start-up, centring, the default
# states of the controls, the skew selector, the system badges, and the
# four ways to end the program.
source "$(dirname "$0")/common.sh" "$1" "$2"

EXE=$(winpath "$DISKFERRY")
DISK=$(winpath "$E2E_TMP/blank.st")   # does not exist: a blank disk

# Without a driver: the warning box comes before the window is shown; then
# the window is centred on the desktop and shows its start-up values.
drive <<SCRIPT
launch "$EXE"
main-hidden "$CAPTION"
box "Will not work with floppy..." "Incompatible or missing fdrawcmd driver!"
main-hidden "$CAPTION"
box "Will not work with floppy..." "Incompatible or missing fdrawcmd driver!" ok
main "$CAPTION 0."
centred
no-box
checked 1022 0
checked 1023 1
checked 1050 0
text 1021 0
text 1025 ""
text 1037 2
text 1015 If1
text 1027 Scaninf:
progress 0 80 0
control-rect 1099 24 296 560 14
style 1099 0x50000001
# Grey dialog and labels, white fields; right-aligned digit fields (their
# border becomes a 3-D edge at run time), bitmap buttons that notify, the
# right-aligned path and the centred skew.
color 0 4 4 d9d9d9
color 1016 3 3 d9d9d9
color 1004 4 4 ffffff
style 1004 0x50012002
style 1021 0x50012002
style 1000 0x5001010e
style 1048 0x5001010e
style 1025 0x50000002
style 1037 0x50000001
bitmap 1000 1
bitmap 1024 7
bitmap 1026 5
bitmap 1011 11
bitmap 1012 13
bitmap 1013 15
bitmap 1028 9
bitmap 1030 17
bitmap 1031 19
bitmap 1032 21
bitmap 1039 38
bitmap 1040 40
bitmap 1048 44
bitmap 1049 44
settle 1500
window-shot $(winpath "$E2E_TMP/main.bmp")
click 1013
exit 0
SCRIPT
keep_bmp "$E2E_TMP/main.bmp" main

# With the virtual drive the driver answers: no box. Skew and badges.
drive <<SCRIPT
launch "$EXE" --virtual-drive "$DISK"
main "$CAPTION"
no-box
centred
click 1036
text 1037 1
click 1036
text 1037 0
click 1036
text 1037 0
click 1038
click 1038
click 1038
click 1038
click 1038
click 1038
click 1038
click 1038
text 1037 8
click 1038
text 1037 9
click 1038
text 1037 9
mouse 1036
text 1037 8
# Floppy-side badge: SAM Coupe, ZX (fields 10, 80, 2), ST, SAM Coupe again;
# the image-side badge and fields stay as they were.
click 1048
bitmap 1048 45
text 1004 ""
click 1048
bitmap 1048 42
text 1004 10
text 1007 80
text 1009 2
click 1048
bitmap 1048 41
click 1048
bitmap 1048 45
bitmap 1049 44
text 1042 ""
text 1045 ""
text 1047 ""
# The image-side badge continues the same cycle: SAM Coupe -> ZX.
click 1049
bitmap 1049 42
text 1042 10
text 1045 80
text 1047 2
bitmap 1048 45
# Check boxes and fields change nothing else.
press 1022
checked 1022 1
set-text 1004 18
text 1004 18
text 1015 If1
click 1013
exit 0
SCRIPT

# A test option without its drive: a box naming the fault, and exit code 1.
drive <<SCRIPT
launch "$EXE" --virtual-faults "$DISK"
box "Disk Ferry" "The options --virtual-faults and --virtual-trace need --virtual-drive." ok
exit 1
SCRIPT

# An unknown option: a box that lists the options, and exit code 2.
drive <<SCRIPT
launch "$EXE" --virtual-disk "$DISK"
box-lines "Disk Ferry" ok "Unknown option: --virtual-disk" "" "Disk Ferry takes these options, for trying it without a floppy drive:" "--virtual-drive PATH: a simulated drive A holding the disk image PATH (.ST, .MSA, .STT); a path that does not exist gives a blank disk" "--virtual-faults FILE: faults the simulated drive plays (needs --virtual-drive)" "--virtual-trace FILE: writes every call to the simulated drive to FILE (needs --virtual-drive)"
exit 2
SCRIPT

# An empty file and a raw image cut short (3,000 bytes) are no disk: a box
# that names the file and what a blank disk needs, and exit code 1. A faults
# file names the word it did not understand.
: >"$E2E_TMP/empty.st"
head -c 3000 /dev/zero >"$E2E_TMP/short.st"
printf 'crc 1 0 1\nbogus 2\n' >"$E2E_TMP/faults.txt"
HINT="For a blank disk, give --virtual-drive a path that does not exist."
drive <<SCRIPT
launch "$EXE" --virtual-drive "$(winpath "$E2E_TMP/empty.st")"
box-lines "Disk Ferry" ok "The simulated drive cannot use $(winpath "$E2E_TMP/empty.st"):" "The file is empty." "$HINT"
exit 1
launch "$EXE" --virtual-drive "$(winpath "$E2E_TMP/short.st")"
box-lines "Disk Ferry" ok "The simulated drive cannot use $(winpath "$E2E_TMP/short.st"):" "Raw image: 3000 bytes, not a whole number of 512-byte sectors." "$HINT"
exit 1
launch "$EXE" --virtual-drive "$DISK" --virtual-faults "$(winpath "$E2E_TMP/faults.txt")"
box "Disk Ferry" "Faults file $(winpath "$E2E_TMP/faults.txt"), line 2: \"bogus\" is no fault (protect, nodisk, crc, missing, flaky)." ok
exit 1
SCRIPT

# Escape, the close box and Alt+F4 end the program like QUIT.
for how in "key escape" "close" "key alt-f4" "post-click 2"; do
  drive <<SCRIPT
launch "$EXE" --virtual-drive "$DISK"
main "$CAPTION"
$how
exit 0
SCRIPT
done
echo "PASS"
