#!/usr/bin/env bash
# The ST / PC file browser on a 720K FAT12 image made by mtools: its
# template (caption, controls, styles, colours, bitmaps), the listing of the
# root and of folders, Open Dir by a double click and by its button, Dir Up,
# the invalid-name dialog (OK with an edited name, Cancel), Dest Dir and
# Extract of files and folders. mdir, minfo and `mcopy -s -m` give every
# expected line, size, content and time.
source "$(dirname "$0")/common.sh" "$1" "$2"

export TZ=UTC MTOOLS_SKIP_CHECK=1
W="$E2E_TMP/work"
mkdir -p "$W/src/GAMES/SUB" "$W/start" "$W/dest" "$W/clash/HELLO.TXT" "$W/clash/DATA.BIN"
IMG="$W/disk.st"

# The disk: a volume label, two files in the root, a folder with a file and
# a subfolder with a file. Upper-case 8.3 names, so no long-name entries.
printf 'Hello, world\r\n' >"$W/src/HELLO.TXT"
head -c 5000 /dev/urandom >"$W/src/DATA.BIN"
printf 'pac\n' >"$W/src/GAMES/PACMAN.PRG"
head -c 1500 /dev/urandom >"$W/src/GAMES/SUB/DEEP.DAT"
touch -d '2023-04-05 06:07:08' "$W/src/HELLO.TXT"
touch -d '2021-12-31 23:58:00' "$W/src/DATA.BIN"
touch -d '2019-02-03 04:05:06' "$W/src/GAMES/PACMAN.PRG"
touch -d '2000-01-01 00:00:02' "$W/src/GAMES/SUB/DEEP.DAT"
mformat -C -i "$IMG" -f 720 -v DFTEST ::
mcopy -m -i "$IMG" "$W/src/HELLO.TXT" "$W/src/DATA.BIN" ::/
mmd -i "$IMG" ::/GAMES ::/GAMES/SUB
mcopy -m -i "$IMG" "$W/src/GAMES/PACMAN.PRG" ::/GAMES/
mcopy -m -i "$IMG" "$W/src/GAMES/SUB/DEEP.DAT" ::/GAMES/SUB/

# What mtools extracts: the oracle of Extract.
mkdir -p "$W/expected"
mcopy -s -m -n -i "$IMG" '::/*' "$W/expected/"

# The browser's lines of a folder, from mdir: name and extension as stored,
# ".", two blanks, "DIR" or the size; "." and ".." are not listed. Each line
# comes out as a quoted word of a driver script.
lines_of() {
  mdir -a -i "$IMG" "::$1" | while IFS= read -r l; do
    case "$l" in
      " "*|"Directory for"*|"") continue ;;
      ".  "*|"..  "*) continue ;;
    esac
    local name=${l:0:8} ext=${l:9:3} rest
    read -r rest _ <<<"${l:12}"
    [ "$rest" = "<DIR>" ] && rest=DIR
    printf ' "%s.%s  %s"' "$name" "$ext" "$rest"
  done
}
# The label, as mformat wrote it into the first root slot: 11 bytes.
LABEL=$(mdir -i "$IMG" ::/ | sed -n 's/^ Volume in drive : is \(.*\)$/\1/p')
LABEL=$(printf '%-11s' "$LABEL")
ROOT_LINES="\"${LABEL:0:8}.${LABEL:8:3}  VOL\"$(lines_of /)"
GAMES_LINES=$(lines_of /GAMES)
SUB_LINES=$(lines_of /GAMES/SUB)
echo "root:$ROOT_LINES"
echo "GAMES:$GAMES_LINES"
echo "SUB:$SUB_LINES"

# The usage line from minfo and mdir: N clusters of the data area, F free.
minfo_field() { minfo -i "$IMG" :: | sed -n "s/^$1: \([0-9]*\).*/\1/p" | head -1; }
TOTAL=$(minfo_field "small size")
RESERVED=$(minfo_field "reserved (boot) sectors")
FATS=$(minfo_field "fats")
FATLEN=$(minfo_field "sectors per fat")
SLOTS=$(minfo_field "max available root directory slots")
SPC=$(minfo_field "cluster size")
N=$(( (TOTAL - RESERVED - FATS * FATLEN - SLOTS * 32 / 512) / SPC ))
FREE_BYTES=$(mdir -i "$IMG" ::/ | sed -n 's/^ *\([0-9 ]*\) bytes free$/\1/p' | tr -d ' ')
F=$(( FREE_BYTES / (SPC * 512) ))
USAGE="Used: $(( (N - F) * SPC / 2 )) KB  Free: $(( F * SPC / 2 )) KB"
echo "usage: $USAGE"

# Line numbers of entries, from the expected listings.
line_index() {  # KEY LINES: the index of the line whose name and extension (12 characters) are KEY
  local key=$1 i=0 w
  eval "set -- $2"
  for w in "$@"; do
    [ "${w:0:12}" = "$key" ] && { echo $i; return; }
    i=$((i + 1))
  done
  echo "no line $key" >&2
  exit 1
}
root_index() { line_index "$1" "$ROOT_LINES"; }
games_index() { line_index "$1" "$GAMES_LINES"; }
I_HELLO=$(root_index "HELLO   .TXT")
I_DATA=$(root_index "DATA    .BIN")
I_GAMES=$(root_index "GAMES   .   ")
I_SUB=$(games_index "SUB     .   ")
ALL=$(eval "set -- $ROOT_LINES"; seq -s ' ' 0 $(($# - 1)))

# The layout in pixels needs the raster font Fixedsys (Wine's vgafix.fon),
# which common.sh puts into the prefix.
LAYOUT="control-rect 101 8 30 216 510
control-rect 105 276 49 64 64
bitmap 105 31
bitmap 104 32
bitmap 102 33
bitmap 116 46
bitmap 110 34
bitmap 111 36
bitmap 112 37
bitmap 103 35"

drive <<SCRIPT
cd "$(winpath "$W/start")"
launch "$(winpath "$DISKFERRY")"
main-hidden "$CAPTION"
box "Will not work with floppy..." "Incompatible or missing fdrawcmd driver!" ok
main "$CAPTION"
post-click 1024
file-dialog "$(winpath "$IMG")"
post-click 1032
modal 101
enter 101
caption " ST file browse, extract, add and view"
# The template: styles (the borders become 3-D edges at run time; the list
# shows its scroll bar only when the lines need it), texts,
# colours and pictures.
style 101 0x50010901
style 113 0x50010008
style 115 0x50010003
style 106 0x50000002
style 114 0x50000000
style 105 0x5001010e
style 104 0x5001010e
style 102 0x5001010e
style 116 0x5001010e
style 110 0x5001010e
style 111 0x5001010e
style 112 0x5001010e
style 103 0x5001010e
checked 115 0
text 113 ""
text 108 ""
text 109 ""
$LAYOUT
# The root.
text 106 ROOT
text 114 "$USAGE"
list 101 $ROOT_LINES
color 0 2 2 d9d9d9
color 108 1 1 d9d9d9
color 101 3 250 ffffff
color 113 3 3 ffffff
# Into GAMES by a double click, into SUB by Open Dir; out again by Dir Up.
dblclick 101 $I_GAMES
text 106 /GAMES/
list 101 $GAMES_LINES
select 101 $I_SUB
click 104
text 106 /GAMES/SUB/
list 101 $SUB_LINES
# Open Dir on a file changes nothing.
select 101 0
click 104
text 106 /GAMES/SUB/
list 101 $SUB_LINES
click 105
text 106 /GAMES/
list 101 $GAMES_LINES
click 105
text 106 ROOT
text 114 "$USAGE"
list 101 $ROOT_LINES
# Dir Up in the root changes nothing.
click 105
text 106 ROOT
list 101 $ROOT_LINES
# Dest Dir: a folder that holds folders named HELLO.TXT and DATA.BIN, so
# that those files cannot be created there and the invalid-name dialog asks
# for another name: OK with HELLO2.TXT writes that file.
post-click 110
file-dialog "$(winpath "$W/clash")\\d"
select 101 $I_HELLO
post-click 102
dialog "Invalid file name"
enter 403
caption "Invalid file name"
style 403 0x50010088
text 403 HELLO.TXT
text 1 OK
text 2 Cancel
set-text 403 HELLO2.TXT
post-click 1
gone
enter 101
text 108 HELLO.TXT
file "$(winpath "$W/clash/HELLO2.TXT")" $(stat -c %s "$W/expected/HELLO.TXT")
# Cancel: "Error!" and the next entry.
select 101 $I_DATA
post-click 102
dialog "Invalid file name"
enter 403
text 403 DATA.BIN
post-click 2
gone
enter 101
text 108 DATA.BIN
text 109 Error!
text 106 ROOT
# Dest Dir, then Extract of every line (the label is passed over).
post-click 110
file-dialog "$(winpath "$W/dest")\\d"
select 101 $ALL
click 102
text 106 ROOT
list 101 $ROOT_LINES
text 114 "$USAGE"
settle 1000
window-shot $(winpath "$E2E_TMP/browser.bmp")
click 103
gone
no-box
click 1013
exit 0
SCRIPT
keep_bmp "$E2E_TMP/browser.bmp" browser

# The PC files against mtools' own extraction: the same tree, the same
# bytes, the disk's times as UTC modification times.
fail=0
same_tree_and_times "$W/expected" "$W/dest" || fail=1
if ! cmp "$W/expected/HELLO.TXT" "$W/clash/HELLO2.TXT"; then echo "FAILED: HELLO2.TXT"; fail=1; fi
if [ "$(cd "$W/clash" && find . | sort | tr '\n' ' ')" != ". ./DATA.BIN ./HELLO.TXT ./HELLO2.TXT " ]; then
  echo "FAILED: the first destination holds $(cd "$W/clash" && find . | sort | tr '\n' ' ')"; fail=1
fi
if [ -n "$(ls -A "$W/start")" ]; then echo "FAILED: files in the start folder"; fail=1; fi
[ "$fail" = 0 ] || exit 1
echo "PASS"
