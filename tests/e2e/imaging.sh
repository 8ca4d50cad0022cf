#!/usr/bin/env bash
# Imaging through the real dialogs on a virtual 720K PC floppy: identify,
# scan, floppy to MSA (raw tracks and compressed), open an image, ST < > MSA,
# image to floppy (with a right-click abort first, during which clicks and
# Escape are ignored). The files are checked byte for byte, with hmsa as
# the independent MSA reader.
source "$(dirname "$0")/common.sh" "$1" "$2"

W="$E2E_TMP/work"
make_demo_disk "$W/demo.st"
cp "$W/demo.st" "$W/floppy.st"
cp "$W/demo.st" "$W/image.st"
# A second image: the demo disk with its data area overwritten by a pattern.
python3 - "$W/demo.st" "$W/image2.st" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for i in range(14 * 512, len(data)):
    data[i] = (i * 7 + (i >> 9)) & 0xFF
open(sys.argv[2], "wb").write(data)
PY

EXE=$(winpath "$DISKFERRY")
drive <<SCRIPT
launch "$EXE" --virtual-drive "$(winpath "$W/floppy.st")"
main "$CAPTION"
# Identify the floppy.
click 1000
text 1015 "PC 720K format"
text 1016 "Sectors/FAT: 3"
text 1017 "Sectors/Cluster: 2"
text 1018 "Sectors/Root dir: 7"
text 1004 9
text 1007 80
text 1009 2
text 1037 0
bitmap 1000 2
bitmap 1048 41
bitmap 1049 44
settle 1000
window-shot $(winpath "$E2E_TMP/identified.bmp")
click 1026
text 1027 "T79 S1  1 2 3 4 5 6 7 8 9 "
bitmap 1026 5
# Floppy to image: an MSA file with raw tracks, through the Save dialog.
post-click 1011
park-dialog
bitmap 1011 12
file-dialog "$(winpath "$W/out.msa")"
text 1018 "1440 sectors saved to img. file"
progress 0 160 160
bitmap 1011 11
# The same, compressed.
press 1050
checked 1050 1
post-click 1011
file-dialog "$(winpath "$W/outc.msa")"
text 1018 "1440 sectors saved to img. file"
# Open the raw image through the Open dialog.
post-click 1024
file-dialog "$(winpath "$W/image.st")"
text 1025 "$(winpath "$W/image.st")"
text 1015 "PC 720K format"
text 1042 9
text 1045 80
text 1047 2
bitmap 1049 41
bitmap 1000 1
bitmap 1024 8
# ST < > MSA, compressed (box 1050 is ticked): image.msa beside image.st.
click 1039
bitmap 1039 38
# Image to floppy with image2.st: a right click queued behind the command
# stops it after its first track (written with one call); the skew click
# and Escape queued before the right click are ignored while it runs.
post-click 1024
file-dialog "$(winpath "$W/image2.st")"
text 1015 "PC 720K format"
post-batch 1012 1038 2 right-click
text 1018 "9 sectors written to floppy"
bitmap 1012 13
progress 0 160 0
text 1037 0
running
# Now the whole image.
click 1012
text 1018 "1440 sectors written to floppy"
progress 0 160 160
bitmap 1012 13
click 1013
exit 0
SCRIPT
keep_bmp "$E2E_TMP/identified.bmp" identified

# A CRC fault on cylinder 5, side 1, sector 3, with 2 retries and the log:
# three reads of that sector, the error line, the log, and every other
# sector of the raw image intact.
printf 'crc 5 1 3\n' >"$W/faults.txt"
cp "$W/demo.st" "$W/floppy2.st"
drive <<SCRIPT
launch "$EXE" --virtual-drive "$(winpath "$W/floppy2.st")" --virtual-faults "$(winpath "$W/faults.txt")" --virtual-trace "$(winpath "$W/trace.txt")"
main "$CAPTION"
click 1000
text 1015 "PC 720K format"
set-text 1021 2
press 1022
checked 1022 1
post-click 1011
file-dialog "$(winpath "$W/bad")"
text 1018 "1440 sectors saved to img. file"
text 1015 "Tr  5 Side 1 Sec  3 CRC error."
bitmap 1011 11
click 1013
exit 0
SCRIPT

fail() { echo "FAILED: $*"; exit 1; }
printf 'Bad sectors:\n\nTr  5 Side 1 Sec  3 CRC error. Ls: 101\n\n' >"$W/expected.log"
cmp "$W/bad.log" "$W/expected.log" || fail "bad.log differs"
# The track is read with one call first; when that fails, sector by sector.
[ "$(grep -c '^IOCTL_FDCMD_READ_DATA 40 01 05 01 01 02 0a 0a ff err 23 (at ' "$W/trace.txt")" = 1 ] \
  || fail "the track of the faulty sector was not tried whole exactly once"
[ "$(grep -c '^IOCTL_FDCMD_READ_DATA 40 01 05 01 03 02 04 0a ff err 23 (at ' "$W/trace.txt")" = 3 ] \
  || fail "the faulty sector was not read exactly three times"
cmp <(head -c $((101 * 512)) "$W/bad.st") <(head -c $((101 * 512)) "$W/demo.st") || fail "bad.st before the bad sector"
cmp <(tail -c +$((102 * 512 + 1)) "$W/bad.st") <(tail -c +$((102 * 512 + 1)) "$W/demo.st") || fail "bad.st after the bad sector"
header() { head -c 10 "$1" | od -An -tx1 | tr -s ' ' | sed 's/^ //'; }

# out.msa: header for 9 sectors, 2 sides, 80 cylinders; every track raw.
[ "$(header "$W/out.msa")" = "0e 0f 00 09 00 01 00 00 00 4f" ] || fail "out.msa header: $(header "$W/out.msa")"
[ "$(stat -c %s "$W/out.msa")" = $((10 + 160 * (2 + 4608))) ] || fail "out.msa size $(stat -c %s "$W/out.msa")"
# hmsa reads the MSA files back to the demo disk (its exit code is 1 even
# on success, so its output file is what counts).
for f in out outc image; do
  mkdir -p "$W/hmsa-$f" && cp "$W/$f.msa" "$W/hmsa-$f/x.msa"
  (cd "$W/hmsa-$f" && hmsa x.msa >/dev/null 2>&1) || true
  [ -f "$W/hmsa-$f/x.st" ] || fail "hmsa could not read $f.msa"
  cmp "$W/hmsa-$f/x.st" "$W/demo.st" || fail "$f.msa does not hold the demo disk"
done
[ "$(stat -c %s "$W/outc.msa")" -lt "$(stat -c %s "$W/out.msa")" ] || fail "outc.msa is not compressed"
cmp "$W/outc.msa" "$W/image.msa" || fail "Floppy to image and ST < > MSA made different compressed files"
# The floppy now holds image2.st.
cmp "$W/floppy.st" "$W/image2.st" || fail "the floppy does not hold image2.st"
echo "PASS"
