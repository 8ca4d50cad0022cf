#!/usr/bin/env bash
# The ST / PC file browser on the virtual floppy: a 720K disk made by
# mtools in the virtual drive, Identify floppy, File transfer; the root as
# mdir lists it, then Extract of a folder (with a subfolder and a
# fragmented file) into the folder Dest Dir chose, against `mcopy -s -m`:
# the same tree, bytes and times. The virtual drive's trace shows the FAT
# read once.
source "$(dirname "$0")/common.sh" "$1" "$2"

export TZ=UTC MTOOLS_SKIP_CHECK=1
W="$E2E_TMP/work"
mkdir -p "$W/src/GAMES/SUB" "$W/start" "$W/dest"
IMG="$W/floppy.st"

# GAMES/FRAG.BIN fills the hole HOLE.BIN left and goes on past AFTER.BIN.
printf 'Hello, floppy\r\n' >"$W/src/HELLO.TXT"
head -c 6000 /dev/urandom >"$W/src/HOLE.BIN"
head -c 3000 /dev/urandom >"$W/src/AFTER.BIN"
head -c 3000 /dev/urandom >"$W/src/GAMES/PACMAN.PRG"
head -c 15000 /dev/urandom >"$W/src/GAMES/FRAG.BIN"
head -c 1500 /dev/urandom >"$W/src/GAMES/SUB/DEEP.DAT"
: >"$W/src/GAMES/SUB/EMPTY.TXT"
touch -d '2022-03-04 05:06:08' "$W/src/HELLO.TXT" "$W/src/AFTER.BIN"
touch -d '2019-02-03 04:05:06' "$W/src/GAMES/PACMAN.PRG"
touch -d '2020-10-11 12:13:14' "$W/src/GAMES/FRAG.BIN"
touch -d '2000-01-01 00:00:02' "$W/src/GAMES/SUB/DEEP.DAT" "$W/src/GAMES/SUB/EMPTY.TXT"
mformat -C -i "$IMG" -f 720 -v FLOPPY ::
mcopy -m -i "$IMG" "$W/src/HELLO.TXT" "$W/src/HOLE.BIN" ::/
mmd -i "$IMG" ::/GAMES ::/GAMES/SUB
mcopy -m -i "$IMG" "$W/src/GAMES/PACMAN.PRG" ::/GAMES/
mcopy -m -i "$IMG" "$W/src/AFTER.BIN" ::/
mdel -i "$IMG" ::/HOLE.BIN
mcopy -m -i "$IMG" "$W/src/GAMES/FRAG.BIN" ::/GAMES/
mcopy -m -i "$IMG" "$W/src/GAMES/SUB/DEEP.DAT" "$W/src/GAMES/SUB/EMPTY.TXT" ::/GAMES/SUB/
# FRAG.BIN really is in two pieces (mshowfat prints each run of clusters).
FRAG_RUNS=$(mshowfat -i "$IMG" ::/GAMES/FRAG.BIN | grep -o '<[0-9]*-[0-9]*>' | wc -l)
[ "$FRAG_RUNS" -ge 2 ] || { echo "FAILED: FRAG.BIN is not fragmented: $(mshowfat -i "$IMG" ::/GAMES/FRAG.BIN)"; exit 1; }

# What mtools extracts of GAMES: the oracle of Extract.
mkdir -p "$W/expected"
mcopy -s -m -n -i "$IMG" ::/GAMES "$W/expected/"
cp "$IMG" "$W/before.st"

# The root's lines from mdir: the label (11 bytes as stored) first, then
# name and extension as stored, ".", two blanks, "DIR" or the size.
LABEL=$(mdir -i "$IMG" ::/ | sed -n 's/^ Volume in drive : is \(.*\)$/\1/p')
LABEL=$(printf '%-11s' "$LABEL")
ROOT_LINES="\"${LABEL:0:8}.${LABEL:8:3}  VOL\""
I=1
I_GAMES=""
while IFS= read -r l; do
  case "$l" in " "*|"Directory for"*|"") continue ;; esac
  name=${l:0:8} ext=${l:9:3}
  read -r rest _ <<<"${l:12}"
  [ "$rest" = "<DIR>" ] && { rest=DIR; [ "$name" = "GAMES   " ] && I_GAMES=$I; }
  ROOT_LINES="$ROOT_LINES \"$name.$ext  $rest\""
  I=$((I + 1))
done < <(mdir -a -i "$IMG" ::/)
[ -n "$I_GAMES" ] || { echo "FAILED: mdir lists no GAMES"; exit 1; }
echo "root: $ROOT_LINES"

drive <<SCRIPT
cd "$(winpath "$W/start")"
launch "$(winpath "$DISKFERRY")" --virtual-drive "$(winpath "$IMG")" --virtual-trace "$(winpath "$W/trace.txt")"
main "$CAPTION"
click 1000
text 1015 "PC 720K format"
post-click 1032
modal 101
enter 101
text 106 ROOT
list 101 $ROOT_LINES
post-click 110
file-dialog "$(winpath "$W/dest")\\d"
select 101 $I_GAMES
click 102
text 109 " "
text 106 ROOT
list 101 $ROOT_LINES
click 103
gone
no-box
click 1013
exit 0
SCRIPT

fail=0
same_tree_and_times "$W/expected" "$W/dest" || fail=1
if [ "$(cd "$W/dest" && find . | sort | tr '\n' ' ')" != \
     ". ./GAMES ./GAMES/FRAG.BIN ./GAMES/PACMAN.PRG ./GAMES/SUB ./GAMES/SUB/DEEP.DAT ./GAMES/SUB/EMPTY.TXT " ]; then
  echo "FAILED: the destination holds $(cd "$W/dest" && find . | sort | tr '\n' ' ')"; fail=1
fi
if ! cmp "$W/before.st" "$IMG"; then echo "FAILED: the floppy changed"; fail=1; fi
if [ -n "$(ls -A "$W/start")" ]; then echo "FAILED: files in the start folder"; fail=1; fi
# READ_DATA records of cylinder 0, head 0 (fields: flags, head, C, H, R, N,
# eot): FAT copy 1 is sectors 2-4 of that track, read once, whole.
FAT_READS=""
while read -r code _flags head c h r _n eot _; do
  [ "$code $head $c $h" = "IOCTL_FDCMD_READ_DATA 00 00 00" ] || continue
  if (( 16#$r <= 7 && 16#$eot >= 3 )); then FAT_READS="$FAT_READS$r $eot;"; fi
done <"$W/trace.txt"
if [ "$FAT_READS" != "02 05;" ]; then echo "FAILED: FAT reads (first sector, eot): $FAT_READS"; fail=1; fi
[ "$fail" = 0 ] || exit 1
echo "PASS"
