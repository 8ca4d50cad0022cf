#!/usr/bin/env bash
# STT through the real dialogs on virtual floppies: Floppy to STT, the STT
# report and STT to floppy. The STT file and the report are compared with
# what the file layout gives for the demo disk (built here independently);
# the floppy written back holds the demo disk again.
source "$(dirname "$0")/common.sh" "$1" "$2"

W="$E2E_TMP/work"
make_demo_disk "$W/demo.st"
cp "$W/demo.st" "$W/floppy.st"

# The expected STT file and report of a standard 80 x 2 x 9 disk.
python3 - "$W/demo.st" "$W/expected.stt" "$W/expected.txt" <<'PY'
import struct, sys
raw = open(sys.argv[1], "rb").read()
cyls, sides, spt = 80, 2, 9
out = b"STEM" + struct.pack("<HHHHH", 1, 0, 1, cyls, sides)
records = b""
offset = 14 + 6 * cyls * sides
for s in range(sides):
    for c in range(cyls):
        length = 12 + 522 * spt
        out += struct.pack("<I", offset)[:3] + b"\0" + struct.pack("<H", length)
        rec = b"TRCK" + struct.pack("<HIH", 1, length, spt)
        for k in range(spt):
            rec += bytes((c, s, k + 1, 2)) + struct.pack("<HHH", 0, 12 + 10 * spt + 512 * k, 512)
        at = ((c * sides + s) * spt) * 512
        rec += raw[at:at + spt * 512]
        records += rec
        offset += length
open(sys.argv[2], "wb").write(out + records)
lines = ["STT image file param's:", "", "Cylinders: 80", "Sides: 2", ""]
for c in range(cyls):
    for s in range(sides):
        lines.append("Cyl: %d Side: %d Sectors: 9 #s: " % (c, s) + "".join("%d x2, " % (k + 1) for k in range(9)))
text = "\n".join(lines) + "\n" + "\nUsed tracks total: 160\n\n"
open(sys.argv[3], "wb").write(text.encode())
PY

EXE=$(winpath "$DISKFERRY")
STT=$(winpath "$W/out.stt")
drive <<SCRIPT
launch "$EXE" --virtual-drive "$(winpath "$W/floppy.st")"
main "$CAPTION"
click 1000
text 1007 80
text 1009 2
post-click 1030
park-dialog
bitmap 1030 18
file-dialog "$STT"
text 1018 "160 tracks saved to STT file"
text 1027 "T79 S1  1 2 3 4 5 6 7 8 9 "
bitmap 1030 17
progress 0 160 160
settle 1000
window-shot $(winpath "$E2E_TMP/after-stt.bmp")
post-click 1040
file-dialog "$STT"
file "$(winpath "$W/out.txt")" $(stat -c %s "$W/expected.txt")
click 1013
exit 0
SCRIPT
keep_bmp "$E2E_TMP/after-stt.bmp" after-stt

# STT to floppy onto a blank, unformatted disk.
drive <<SCRIPT
launch "$EXE" --virtual-drive "$(winpath "$W/blank.st")"
main "$CAPTION"
post-click 1031
park-dialog
bitmap 1031 20
file-dialog "$STT"
text 1018 "160 tracks written to floppy"
text 1016 " "
text 1017 " "
bitmap 1031 19
click 1013
exit 0
SCRIPT

fail() { echo "FAILED: $*"; exit 1; }
cmp "$W/out.stt" "$W/expected.stt" || fail "out.stt differs from the expected STT file"
cmp "$W/out.txt" "$W/expected.txt" || fail "out.txt differs from the expected report"
cmp "$W/blank.st" "$W/demo.st" || fail "the floppy written from out.stt does not hold the demo disk"
echo "PASS"
