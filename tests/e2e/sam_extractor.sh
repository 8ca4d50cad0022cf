#!/usr/bin/env bash
# The SAM Coupe extractor on a raw SAM image laid out here from the published
# directory format: Open image file recognises it, File transfer opens
# dialog 255 with its template (caption, controls, styles, colours,
# bitmaps), the directory lines, Dest Dir, Extract with header logs of
# files split over both sides (one of them ending in the disk's last
# sector), an empty file, a hidden entry, and a device name that takes
# "File open error." while the next file is still written.
source "$(dirname "$0")/common.sh" "$1" "$2"

W="$E2E_TMP/work"
mkdir -p "$W/start" "$W/dest" "$W/expected"
IMG="$W/sam.dsk"

# The image, the files Extract is to write and the expected list lines.
python3 - "$W" <<'PY'
import random, struct, sys
w = sys.argv[1]
random.seed(12)
def rnd(n): return bytes(random.getrandbits(8) for _ in range(n))
def mgt(n):  # byte offset of MGT sector n: track by track, side 0 first
    side, r = divmod(n, 800); track, i = divmod(r, 10)
    return track * 10240 + side * 5120 + i * 512
def tsec(n):  # track byte (bit 7: side 1) and sector byte of a link
    side, r = divmod(n, 800)
    return (r // 10) + 128 * side, r % 10 + 1
img = bytearray(1600 * 512)
TYPES = {5: 'ZX 48K Snapshot', 16: 'SAM Basic', 17: 'Numeric array', 18: 'String array',
         19: 'CODE file', 20: 'Screen file'}
lines = []
def put_file(slot, t, name, body, sectors, start_page=1, start_off=0x8000, exec_page=0xFF, exec_off=0):
    e = bytearray(256)
    e[0] = t
    e[1:11] = name.ljust(10).encode('latin-1')
    e[11:13] = struct.pack('>H', len(sectors))
    e[13], e[14] = tsec(sectors[0])
    for n in sectors:
        e[15 + (n - 40) // 8] |= 1 << ((n - 40) % 8)
    pages, mod = divmod(len(body), 16384)
    e[236] = start_page; e[237:239] = struct.pack('<H', start_off)
    e[239] = pages; e[240:242] = struct.pack('<H', mod)
    e[242] = exec_page; e[243:245] = struct.pack('<H', exec_off)
    off = mgt(slot // 2) + (slot % 2) * 256
    img[off:off + 256] = e
    head = bytes([t & 0x3F]) + struct.pack('<HH', mod, start_off) + bytes(2) + bytes([pages, start_page])
    data = head + body
    pos = 0
    for k, n in enumerate(sectors):
        room = 510
        chunk = data[pos:pos + room]; pos += room
        s = bytearray(512); s[:len(chunk)] = chunk
        if k + 1 < len(sectors): s[510], s[511] = tsec(sectors[k + 1])
        img[mgt(n):mgt(n) + 512] = s
    # The list line: number or "*", the name from column 5, the type text,
    # then length, execution and start address from columns 33, 43 and 55.
    num = str(len(lines) + 1) if t <= 63 else '*'
    line = (num + '    ')[:5] + name.ljust(10) + '   ' + TYPES.get(t & 0x3F, '')
    line = line.ljust(33) + str(len(body))
    line = line.ljust(43) + ('-' if exec_page == 0xFF else str((exec_page & 0x1F) * 16384 + exec_off))
    line = line.ljust(55) + str((start_page & 0x1F) * 16384 + start_off - 16384)
    lines.append(line)
    if name != 'CON':
        open(w + '/expected/' + name, 'wb').write(body)
        log = 'File type: %s\nLength: %d\nStart address: %d' % (TYPES.get(t & 0x3F, ''), len(body),
              (start_page & 0x1F) * 16384 + start_off - 16384)
        open(w + '/expected/' + name.ljust(10) + '.log', 'w').write(log)
# HELLO starts in track 4, sector 1 (what identification looks for) and
# goes on on side 1; PROG jumps between the sides and ends in sector 1599.
put_file(0, 19, 'HELLO', rnd(700), [40, 1000])
put_file(1, 0x85, 'SNAP', rnd(1500), [60, 61, 62], start_page=0)
put_file(2, 19, 'CON', rnd(100), [63])
put_file(3, 19, 'EMPTY', b'', [50])
put_file(4, 16, 'PROG', rnd(3000), [805, 806, 70, 71, 72, 1599], exec_page=2, exec_off=0x10)
open(w + '/sam.dsk', 'wb').write(img)
open(w + '/lines.txt', 'w').write(''.join(' "%s"' % l for l in lines))
PY
LINES=$(cat "$W/lines.txt")
echo "lines:$LINES"

# The folder as 205 shows it, ending in a backslash (doubled for the driver).
DEST="$(winpath "$W/dest")\\\\"

drive <<SCRIPT
cd "$(winpath "$W/start")"
launch "$(winpath "$DISKFERRY")"
main-hidden "$CAPTION"
box "Will not work with floppy..." "Incompatible or missing fdrawcmd driver!" ok
main "$CAPTION"
post-click 1024
file-dialog "$(winpath "$IMG")"
text 1015 "SamCoupe format"
post-click 1032
modal 201
enter 201
caption " SamCoupe file extractor"
# The template: styles (the list's border becomes a 3-D edge and its scroll
# bar shows only when the lines need it), texts, colours and pictures.
style 201 0x50010901
style 207 0x50010003
style 202 0x5001010e
style 206 0x5001010e
style 203 0x5001010e
style 204 0x50000080
style 205 0x50008080
checked 207 0
text 204 ""
text 205 ""
bitmap 202 33
bitmap 206 34
bitmap 203 35
color 0 2 2 d9d9d9
color 204 1 1 d9d9d9
color 201 3 300 ffffff
list 201 $LINES
# Dest Dir: the folder of the name typed, shown in 205.
post-click 206
file-dialog "$(winpath "$W/dest")\\d"
text 205 "$DEST"
# Extract every line with header logs: CON cannot be created; the files
# before and after it are written.
press 207
checked 207 1
select 201 0 1 2 3 4
post-click 202
box "CON       " "File open error."
settle 300
window-shot $(winpath "$E2E_TMP/error.bmp")
box "CON       " "File open error." ok
text 205 "Error!"
text 204 "PROG      "
file "$(winpath "$W/dest/PROG")" 3000
settle 1500
window-shot $(winpath "$E2E_TMP/extractor.bmp")
click 203
gone
no-box
click 1013
exit 0
SCRIPT
keep_bmp "$E2E_TMP/extractor.bmp" extractor
keep_bmp "$E2E_TMP/error.bmp" error

# Windows drops the trailing blanks of a file name, not those before ".log".
fail=0
for f in HELLO SNAP EMPTY PROG; do
  cmp "$W/expected/$f" "$W/dest/$f" || { echo "FAILED: $f"; fail=1; }
  log=$(printf '%-10s.log' "$f")
  cmp "$W/expected/$log" "$W/dest/$log" || { echo "FAILED: $log"; fail=1; }
done
got=$(cd "$W/dest" && find . | sort | tr '\n' '|')
want='.|./EMPTY|./EMPTY     .log|./HELLO|./HELLO     .log|./PROG|./PROG      .log|./SNAP|./SNAP      .log|'
if [ "$got" != "$want" ]; then echo "FAILED: the destination holds $got"; fail=1; fi
if [ -n "$(ls -A "$W/start")" ]; then echo "FAILED: files in the start folder: $(ls -A "$W/start")"; fail=1; fi
[ "$fail" = 0 ] || exit 1
echo "PASS"
