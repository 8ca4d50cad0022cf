#!/usr/bin/env bash
# The ZX transfer window on a raw Vand image: its template, the catalogue
# lines and usage of both sides, PC > Vand through the real Open dialog with
# several files chosen at once (SCR, SNA, TAP, raw code), Save sel. to a TAP
# and a Z80 file, Erase sel. ("Not last file!" for one that is not last, the
# last one erased) and the side switch. The files written are checked byte
# for byte against ones laid here from the published formats, and the TAP
# file against tzxlist (fuse-emulator-utils).
source "$(dirname "$0")/common.sh" "$1" "$2"

command -v tzxlist >/dev/null || { echo "FAIL: tzxlist (fuse-emulator-utils) is needed"; exit 1; }
W="$E2E_TMP/work"
mkdir -p "$W/pc"
IMG="$W/pc/vand.dsk"

# The image, the PC files and the files Save sel. is to write.
python3 - "$W" <<'PY'
import random, struct, sys
w = sys.argv[1]
random.seed(5)
def rnd(n): return bytes(random.getrandbits(8) for _ in range(n))
def mgt(n):  # byte offset of MGT sector n: track by track, side 0 first
    side, r = divmod(n, 800); track, i = divmod(r, 10)
    return track * 10240 + side * 5120 + i * 512
img = bytearray(1600 * 512)
def put(side, sector, data):
    for k in range(0, len(data), 512):
        off = mgt(side * 800 + sector + k // 512)
        chunk = data[k:k + 512]
        img[off:off + len(chunk)] = chunk
def slot(t, name, length, p1, p2, first, count, block=0):
    return bytes([t]) + name.ljust(15).encode() + struct.pack('<HHHHBH', length, p1, p2, first, count, block) + bytes(5)
old = rnd(1200)
hdrA = bytearray(512); hdrA[0:2] = struct.pack('<H', 13); hdrA[2:10] = b'VANDDISK'
hdrB = bytearray(512); hdrB[0:2] = struct.pack('<H', 11); hdrB[2:10] = b'VANDDISK'
put(0, 0, bytes(hdrA)); put(0, 1, slot(3, 'old code', 1200, 30000, 0, 10, 3)); put(0, 10, old)
bside = rnd(100)
put(1, 0, bytes(hdrB)); put(1, 1, slot(0, 'B side prog', 100, 1, 100, 10, 1)); put(1, 10, bside)
open(w + '/pc/vand.dsk', 'wb').write(img)

scr = rnd(6912); open(w + '/pc/pic.scr', 'wb').write(scr)
raw = rnd(777); open(w + '/pc/raw.bin', 'wb').write(raw)
mem = bytearray(rnd(49152)); sp = 0xF000
regs = dict(i=0x3F, hl2=0x1122, de2=0x3344, bc2=0x5566, af2=0x7788, hl=0x99AA, de=0xBBCC, bc=0xDDEE,
            iy=0x0102, ix=0x0304, af=0x0506, pc=0x8765)
mem[sp - 2 - 16384:sp - 16384] = struct.pack('<H', regs['pc'])
sna = bytes([regs['i']]) + struct.pack('<HHHHHHHHH', regs['hl2'], regs['de2'], regs['bc2'], regs['af2'],
      regs['hl'], regs['de'], regs['bc'], regs['iy'], regs['ix']) + bytes([4, 0x55]) + \
      struct.pack('<HH', regs['af'], sp - 2) + bytes([1, 7]) + bytes(mem)
open(w + '/pc/game.sna', 'wb').write(sna)
def xor(b):
    x = 0
    for c in b: x ^= c
    return x
def blk(b): return struct.pack('<H', len(b)) + b
def header(t, name, length, p1, p2):
    h = bytes([0, t]) + name.ljust(10).encode() + struct.pack('<HHH', length, p1, p2)
    return h + bytes([xor(h)])
def data(d):
    d = b'\xff' + d
    return d + bytes([xor(d)])
prog, code, loose = rnd(50), rnd(3000), rnd(20)
tap = blk(header(0, 'loader', 50, 10, 50)) + blk(data(prog)) + blk(header(3, 'code', 3000, 32768, 0)) + \
      blk(data(code)) + blk(data(loose))
open(w + '/pc/tape.tap', 'wb').write(tap)

# Save sel. of loader, code and pic (in that order) and of the snapshot:
# one TAP named after the first file, one Z80 v1 file.
def pair(t, name, p1, p2, d): return blk(header(t, name, len(d), p1, p2)) + blk(data(d))
open(w + '/expected.tap', 'wb').write(pair(0, 'loader', 10, 50, prog) + pair(3, 'code', 32768, 0, code) +
                                      pair(3, 'pic', 16384, 0, scr))
b = sp - 24
block = b'L:' + struct.pack('<HHHHHHHH', regs['iy'], regs['ix'], regs['hl2'], regs['de2'], regs['bc2'],
        regs['hl'], regs['de'], regs['bc']) + struct.pack('<H', regs['af2']) + bytes([0xFF, regs['i']]) + \
        struct.pack('<HH', regs['af'], regs['pc'])
mem[b - 2 - 16384:b + 24 - 16384] = block
def hl(v): return bytes([v & 0xFF, v >> 8])
def hi_lo(v): return bytes([v >> 8, v & 0xFF])
z80 = hi_lo(regs['af']) + hl(regs['bc']) + hl(regs['hl']) + hl(regs['pc']) + hl(sp) + bytes([regs['i'], 0x37, 0x0E]) + \
      hl(regs['de']) + hl(regs['bc2']) + hl(regs['de2']) + hl(regs['hl2']) + hi_lo(regs['af2']) + hl(regs['iy']) + \
      hl(regs['ix']) + bytes([0xFF, 0xFF, 1]) + bytes(mem)
open(w + '/expected.z80', 'wb').write(z80)
PY


SIDE_A_OLD='"old code         C 30000,1200"'
NEW_LINES='"pic              C 16384,6912" "raw              C 25000,777" "game             C 16384,49152" "loader           B 10   ,50" "code             C 32768,3000" "hl1tape          C 16384,20"'
drive <<SCRIPT
cd "$(winpath "$W/pc")"
launch "$(winpath "$DISKFERRY")"
main-hidden "$CAPTION"
box "Will not work with floppy..." "Incompatible or missing fdrawcmd driver!" ok
main "$CAPTION"
post-click 1024
file-dialog "$(winpath "$IMG")"
post-click 1032
modal 301
enter 301
caption "ZX Vand file transfer"
# The template: list boxes with the notify style and no integral height
# (the scroll bar shows only when the lines need it).
style 301 0x50010101
style 302 0x50010101
checked 314 1
checked 315 0
checked 303 0
text 311 Trinfo
text 306 hl
text 307 re
list 301 $SIDE_A_OLD
text 312 "Used: 1 KB, Free: 393 KB"
list 302
color 0 2 2 d9d9d9
# PC > Vand with four files chosen in the Open dialog.
post-click 309
file-dialog "\"pic.scr\" \"raw.bin\" \"game.sna\" \"tape.tap\""
list 302 "pic            " "raw            " "game           " "loader         " "code           " "hl1tape        "
list 301 $SIDE_A_OLD $NEW_LINES
text 312 "Used: 61 KB, Free: 333 KB"
text 311 tape.tap
# Save sel.: loader, code, pic and the snapshot.
lineclick 301 4
lineclick 301 5
lineclick 301 1
lineclick 301 3
list 302 "loader         " "code           " "pic            " "game           "
click 304
text 311 "1 TAP, 1 Z80/bin file saved."
file "$(winpath "$W/pc/loader.tap")" $(stat -c %s "$W/expected.tap")
file "$(winpath "$W/pc/game.z80")" 49182
# Erase sel.: "pic" is not the last file, "hl1tape" is.
lineclick 301 1
lineclick 301 6
list 302 "pic            " "hl1tape        "
post-click 305
box "pic            " "Not last file!" ok
text 311 "1 files erased."
list 301 $SIDE_A_OLD "pic              C 16384,6912" "raw              C 25000,777" "game             C 16384,49152" "loader           B 10   ,50" "code             C 32768,3000"
# Side B and back.
press 315
checked 315 1
list 301 "B side prog      B 1    ,100"
text 312 "Used: 0 KB, Free: 394 KB"
list 302 "pic            " "hl1tape        "
lineclick 301 0
list 302 "B side prog    "
press 314
list 301 $SIDE_A_OLD "pic              C 16384,6912" "raw              C 25000,777" "game             C 16384,49152" "loader           B 10   ,50" "code             C 32768,3000"
text 312 "Used: 61 KB, Free: 334 KB"
settle 1000
window-shot $(winpath "$E2E_TMP/zx.bmp")
click 310
gone
no-box
click 1013
exit 0
SCRIPT
keep_bmp "$E2E_TMP/zx.bmp" window

fail=0
cmp "$W/expected.tap" "$W/pc/loader.tap" || { echo "FAILED: loader.tap"; fail=1; }
cmp "$W/expected.z80" "$W/pc/game.z80" || { echo "FAILED: game.z80"; fail=1; }
names=$(tzxlist "$W/pc/loader.tap" | sed -n 's/^  \(Program\|Bytes\): \(.*\)$/\2/p' | tr '\n' '|')
if [ "$names" != '"loader    " LINE 10|"code      " CODE  32768, 3000|"pic       " SCREEN$  16384, 6912|' ]; then
  echo "FAILED: tzxlist lists $names"; fail=1
fi
if tzxlist "$W/pc/loader.tap" | grep -q FAIL; then echo "FAILED: a checksum"; fail=1; fi
# The image: side A's catalogue and data as stored, side B untouched.
python3 - "$W" <<'PY' || fail=1
import struct, sys
w = sys.argv[1]
img = open(w + '/pc/vand.dsk', 'rb').read()
def mgt(n):
    side, r = divmod(n, 800); track, i = divmod(r, 10)
    return track * 10240 + side * 5120 + i * 512
def sectors(side, first, count): return b''.join(img[mgt(side * 800 + n):mgt(side * 800 + n) + 512] for n in range(first, first + count))
cat = sectors(0, 0, 10)
nxt = struct.unpack_from('<H', cat, 0)[0]
slots = [cat[512 + 32 * k:512 + 32 * k + 32] for k in range(7)]
want_next = 13 + 14 + 2 + 96 + 1 + 6
ok = nxt == want_next and slots[6] == bytes(32) and slots[5][1:16] == b'code'.ljust(15)
pc = open(w + '/pc/pic.scr', 'rb').read()
ok = ok and sectors(0, 13, 14)[:6912] == pc
if not ok:
    print('FAILED: the image holds', nxt, [s[1:16] for s in slots]); sys.exit(1)
PY
[ "$fail" = 0 ] || exit 1
echo "PASS"
