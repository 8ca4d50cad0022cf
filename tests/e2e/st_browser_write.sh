#!/usr/bin/env bash
# Writing with the ST / PC file browser on a 720K FAT12 image made by mtools:
# Add files with a multiple selection in the real Open dialog, New folder,
# and View of a .DOC file and of a PCS picture. mtools and dosfstools are the
# oracles: fsck.fat finds nothing to mend, mcopy reads back the bytes added,
# mdir lists the new folder; ImageMagick reads the BMP that View wrote.
source "$(dirname "$0")/common.sh" "$1" "$2"

export TZ=UTC MTOOLS_SKIP_CHECK=1
W="$E2E_TMP/work"
# The program starts in $W/pc: its view folder is $W/pc/VIEW, and the Open
# dialog of Add files opens there.
mkdir -p "$W/pc/VIEW" "$W/src"
IMG="$W/pc/disk.st"
head -c 3000 /dev/urandom >"$W/pc/ALPHA.PRG"
head -c 70000 /dev/urandom >"$W/pc/BETA.PRG"
printf 'Disk Ferry notes\r\n' >"$W/src/NOTES.DOC"

# A PCS picture of four streams, each one control byte 0 (a count, then one
# unit that many times): screen A all colour 15 with every palette word
# 0x0F00 (red), screen B all colour 0 with every palette word 0x000F (blue);
# flags 0x03, so nothing is XOR-ed. Every shown pixel is red 120 + blue 120.
python3 - "$W/src/PIC.PCS" <<'EOF'
import struct, sys
def stream(count, unit):
    return struct.pack(">HBH", 1, 0, count) + unit
pcs = b"\0\0\0\0\x03\0"
pcs += stream(32000, b"\xff") + stream(9616, b"\x0f\x00")
pcs += stream(32000, b"\x00") + stream(9616, b"\x00\x0f")
open(sys.argv[1], "wb").write(pcs)
EOF
mformat -C -i "$IMG" -f 720 -v DFW ::
mcopy -i "$IMG" "$W/src/NOTES.DOC" "$W/src/PIC.PCS" ::/

ROOT="\"DFW     .     VOL\" \"NOTES   .DOC  $(stat -c %s "$W/src/NOTES.DOC")\" \"PIC     .PCS  $(stat -c %s "$W/src/PIC.PCS")\""
ADDED="\"ALPHA   .PRG  3000\" \"BETA    .PRG  70000\""
BEFORE=$(date +%s)

drive <<SCRIPT
cd "$(winpath "$W/pc")"
launch "$(winpath "$DISKFERRY")"
main-hidden "$CAPTION"
box "Will not work with floppy..." "Incompatible or missing fdrawcmd driver!" ok
main "$CAPTION"
post-click 1024
file-dialog "$(winpath "$IMG")"
post-click 1032
modal 101
enter 101
list 101 $ROOT
# Add files: two names picked at once in the Open dialog; the disk takes
# the current time.
press 115
checked 115 1
post-click 111
file-dialog "\"ALPHA.PRG\" \"BETA.PRG\""
list 101 $ROOT $ADDED
text 108 "BETA    PRG"
# New folder.
set-text 113 NEWDIR
click 112
list 101 $ROOT $ADDED "NEWDIR  .     DIR"
text 108 "NEWDIR     "
# A name that is there already.
post-click 112
box "Name already in Dir." "Name exists!" ok
enter 101
settle 1000
window-shot $(winpath "$E2E_TMP/added.bmp")
# View: the text file as .TXT, the picture as .BMP.
select 101 1
click 116
text 108 NOTES.DOC
file "$(winpath "$W/pc/VIEW/NOTES.TXT")" $(stat -c %s "$W/src/NOTES.DOC")
select 101 2
click 116
text 108 PIC.PCS
file "$(winpath "$W/pc/VIEW/PIC.BMP")" 192054
post-click 103
gone
no-box
click 1013
exit 0
SCRIPT
AFTER=$(date +%s)
keep_bmp "$E2E_TMP/added.bmp" added

fail=0
if ! fsck.fat -n "$IMG"; then echo "FAILED: fsck.fat"; fail=1; fi
mkdir -p "$W/back"
mcopy -m -n -i "$IMG" ::/ALPHA.PRG ::/BETA.PRG "$W/back/"
for f in ALPHA.PRG BETA.PRG; do
  cmp "$W/pc/$f" "$W/back/$f" || { echo "FAILED: $f differs"; fail=1; }
  t=$(stat -c %Y "$W/back/$f")
  # The disk keeps even seconds.
  if [ "$t" -lt $((BEFORE - 2)) ] || [ "$t" -gt "$AFTER" ]; then echo "FAILED: time of $f is $t, not in $BEFORE..$AFTER"; fail=1; fi
done
if ! mdir -i "$IMG" ::/NEWDIR >/dev/null; then echo "FAILED: no NEWDIR"; fail=1; fi
cmp "$W/src/NOTES.DOC" "$W/pc/VIEW/NOTES.TXT" || { echo "FAILED: NOTES.TXT"; fail=1; }
size=$(identify -format '%w %h' "$W/pc/VIEW/PIC.BMP")
[ "$size" = "320 200" ] || { echo "FAILED: PIC.BMP is $size"; fail=1; }
for p in "10,10 srgb(120,0,120)" "319,199 srgb(120,0,120)" "0,0 srgb(0,0,0)" "200,0 srgb(0,0,0)"; do
  at=${p% *}; want=${p#* }
  got=$(convert "$W/pc/VIEW/PIC.BMP" -format "%[pixel:p{$at}]" info:)
  [ "$got" = "$want" ] || { echo "FAILED: pixel $at is $got, expected $want"; fail=1; }
done
[ "$fail" = 0 ] || exit 1
echo "PASS"
