#!/usr/bin/env bash
# File names as Windows programs get them: names outside ASCII (a folder
# "José", a file "Spiel–1") in the ANSI code page of the prefix, and names of
# 250 characters, for every file the program writes: the image and its
# bad-sector log (Floppy to image), the converted image (ST < > MSA), the STT
# image (Floppy to STT) and its report. Then files in the way of a derived
# file: GAME.msa converts to GAME.st over GAME.ST only after a Yes (No is the
# default), and an image named X.log cannot have a log.
source "$(dirname "$0")/common.sh" "$1" "$2"
# Wine keeps Unix file names in UTF-8.
export LC_ALL=C.UTF-8

W="$E2E_TMP/work"
make_demo_disk "$W/demo.st"
cp "$W/demo.st" "$W/floppy.st"
EXE=$(winpath "$DISKFERRY")
fail() { echo "FAILED: $*"; exit 1; }

# The driver's script is in the ANSI code page of the prefix, as the
# program's own names are.
acp=$(timeout 60 wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null | tr -d '\r' |
  awk '/ACP/ { print $3 }')
[ "$acp" = 1252 ] || fail "the prefix's ANSI code page is '$acp', not 1252"
drive_ansi() { iconv -f UTF-8 -t CP1252 | drive; }

# Drive N: is the work folder, so that a name of 250 characters fits the
# 260 characters of a path (N:\ and the name).
ln -sfn "$W" "$WINEPREFIX/dosdevices/n:"
trap 'status=$?; rm -f "$WINEPREFIX/dosdevices/n:"; (exit $status); e2e_cleanup' EXIT
mkdir -p "$W/José"
ACCENT='N:\José\Spiel–1'
LONG=$(printf 'L%.0s' $(seq 246))    # + ".msa" makes 250 characters
[ ${#LONG} = 246 ] || fail "long name"

# Image, log, conversion, STT image and report under both names.
{
  cat <<SCRIPT
launch "$EXE" --virtual-drive "$(winpath "$W/floppy.st")"
main "$CAPTION"
click 1000
text 1015 "PC 720K format"
press 1022
checked 1022 1
SCRIPT
  for name in "$ACCENT" "N:\\$LONG"; do
    cat <<SCRIPT
post-click 1011
file-dialog "$name.msa"
text 1018 "1440 sectors saved to img. file"
post-click 1024
file-dialog "$name.msa"
text 1025 "$name.msa"
text 1042 9
click 1039
bitmap 1039 38
post-click 1030
file-dialog "$name.stt"
text 1018 "160 tracks saved to STT file"
post-click 1040
file-dialog "$name.stt"
no-box
SCRIPT
  done
  echo "click 1013"
  echo "exit 0"
} | drive_ansi

for stem in "$W/José/Spiel–1" "$W/$LONG"; do
  for ext in msa log st stt txt; do [ -f "$stem.$ext" ] || fail "no $(basename "$stem").$ext"; done
  cmp "$stem.st" "$W/demo.st" || fail "$(basename "$stem").st is not the demo disk"
  mkdir -p "$W/hmsa" && cp "$stem.msa" "$W/hmsa/x.msa" && rm -f "$W/hmsa/x.st"
  (cd "$W/hmsa" && hmsa x.msa >/dev/null 2>&1) || true
  cmp "$W/hmsa/x.st" "$W/demo.st" || fail "$(basename "$stem").msa does not hold the demo disk"
  [ "$(cat "$stem.log")" = "Bad sectors:" ] && [ "$(stat -c %s "$stem.log")" = 15 ] || fail "$(basename "$stem").log"
  [ "$(head -c 4 "$stem.stt")" = STEM ] || fail "$(basename "$stem").stt is no STT file"
  grep -qx 'Used tracks total: 160' "$stem.txt" || fail "$(basename "$stem").txt"
  grep -qx 'Cyl: 79 Side: 1 Sectors: 9 #s: 1 x2, 2 x2, 3 x2, 4 x2, 5 x2, 6 x2, 7 x2, 8 x2, 9 x2, ' "$stem.txt" ||
    fail "$(basename "$stem").txt lacks the last track"
done
# Nothing else was left behind (no temporary file).
[ "$(find "$W/José" -type f | wc -l)" = 5 ] || { ls -la "$W/José"; fail "stray files in José"; }

# Files in the way: GAME.ST beside GAME.msa. No (the default) keeps it,
# Yes replaces it. An image named X.log cannot have a log.
head -c 4096 /dev/urandom >"$W/GAME.ST"
cp "$W/José/Spiel–1.msa" "$W/GAME.msa"
drive_ansi <<SCRIPT
launch "$EXE" --virtual-drive "$(winpath "$W/floppy.st")"
main "$CAPTION"
post-click 1024
file-dialog "N:\\GAME.msa"
text 1042 9
post-click 1039
box-default "ST < > MSA" no
box-lines "ST < > MSA" no "N:\\GAME.ST already exists." "Replace it with the converted image?"
text 1015 "Not converted: the file is kept."
bitmap 1039 38
file "N:\\GAME.ST" 4096
post-click 1039
box-lines "ST < > MSA" yes "N:\\GAME.ST already exists." "Replace it with the converted image?"
bitmap 1039 38
text 1015 " "
file "N:\\GAME.ST" 737280
click 1000
press 1022
checked 1022 1
post-click 1011
file-dialog "N:\\X.log"
box-lines "Floppy to image" ok "The bad-sector log of N:\\X.log would be the image file itself." "Give the image another name, or untick Log file."
bitmap 1011 11
click 1013
exit 0
SCRIPT
cmp "$W/GAME.ST" "$W/demo.st" || fail "GAME.ST was not replaced after Yes"
[ ! -e "$W/GAME.st" ] || fail "a second file GAME.st"
[ ! -e "$W/X.log" ] || fail "X.log was written"
echo "PASS"
