#!/usr/bin/env bash
# diskferry-cli.exe, the Windows build, under Wine beside the native build on
# the same inputs: the same exit codes, the same standard output and the same
# bytes written (identify, ls, convert both ways, get of a whole disk with
# its times, put and mkdir into copies of an image), mtools reading what it
# wrote, and one clear line with exit code 2 for bad usage.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$1" "$2"
WCLI="$E2E_WIN_BUILD/diskferry-cli.exe"
NCLI="$E2E_NATIVE_BUILD/diskferry-cli"
for f in "$WCLI" "$NCLI"; do [ -f "$f" ] || { echo "missing $f"; exit 1; }; done
for t in mformat mcopy mdir fsck.fat; do command -v "$t" >/dev/null || { echo "$t is missing"; exit 1; }; done
export MTOOLS_SKIP_CHECK=1 TZ=UTC
fail=0
bad() { echo "FAILED: $*"; fail=1; }

W="$E2E_TMP/w"
mkdir -p "$W/src/DOCS" && cd "$W"
# A 1.44M volume with files in the root and a folder, with known times.
mformat -C -f 1440 -v WINCLI -i disk.st ::
head -c 30000 /dev/urandom >src/GAME.PRG
printf 'first line\r\nsecond line\r\n' >src/README.TXT
head -c 5000 /dev/urandom >src/DOCS/NOTES.DOC
touch -d '2001-02-03 04:05:06' src/GAME.PRG src/README.TXT src/DOCS/NOTES.DOC
(cd src && mcopy -s -m -i ../disk.st GAME.PRG README.TXT DOCS ::)
head -c 2000 /dev/urandom >NEW.BIN
touch -d '2010-11-12 13:14:16' NEW.BIN

# Runs a verb on both builds: n.out/n.err/n.rc and w.out/w.err/w.rc, with
# the Windows line ends taken away.
both() {
  set +e
  "$NCLI" "$@" >n.out 2>n.err; echo $? >n.rc
  timeout 120 wine "$WCLI" "$@" >w.out 2>w.err; echo $? >w.rc
  set -e
  sed -i 's/\r$//' w.out w.err
}
same() {
  local what=$1
  cmp -s n.rc w.rc || bad "$what: exit code $(cat w.rc) under Wine, $(cat n.rc) natively"
  cmp -s n.out w.out || { bad "$what: the output differs"; diff n.out w.out | head -20; }
}

both identify --json disk.st
same "identify --json"
grep -q '"system"' w.out || bad "identify --json gave no system: $(cat w.out)"
both ls disk.st
same "ls"
grep -q 'GAME' w.out && grep -q 'DOCS' w.out || bad "ls does not list GAME.PRG and DOCS: $(cat w.out)"
both ls disk.st DOCS
same "ls DOCS"

# convert: both builds write the same files, and they convert back to the image.
"$NCLI" convert disk.st n.msa --compress --force
timeout 120 wine "$WCLI" convert disk.st w.msa --compress
cmp n.msa w.msa || bad "convert st->msa: the MSA files differ"
timeout 120 wine "$WCLI" convert w.msa back.st
cmp back.st disk.st || bad "convert msa->st: not the image"
# Without --force an existing output stays, with exit code 2 and one line.
both convert disk.st w.msa
[ "$(cat w.rc)" = 2 ] && [ "$(wc -l <w.err)" = 1 ] || bad "convert over an existing file: code $(cat w.rc), $(cat w.err)"
cmp n.msa w.msa || bad "convert replaced w.msa without --force"

# get of the whole disk: the files and their disk times, as mcopy gives them.
mkdir -p want gotw
(cd want && mcopy -s -m -n -i ../disk.st '::*' .)
timeout 120 wine "$WCLI" get disk.st -d gotw || bad "get: exit code $?"
same_tree_and_times want gotw || fail=1

# put and mkdir into copies: the same image bytes from both builds, clean
# for fsck.fat, and mtools reads the file back.
cp disk.st n.st && cp disk.st w.st
"$NCLI" put n.st NEW.BIN --to DOCS && "$NCLI" mkdir n.st DOCS/SUB
timeout 120 wine "$WCLI" put w.st NEW.BIN --to DOCS && timeout 120 wine "$WCLI" mkdir w.st DOCS/SUB || bad "put/mkdir under Wine failed"
# mkdir stamps the new folder with the clock, which the two runs read at
# different moments: the images may differ only in the time and date fields
# (bytes 22-25) of the folder's entry and of its "." entry.
if ! cmp -s n.st w.st; then
  # cmp exits 1 on a difference, which pipefail would take for the pipe's.
  { cmp -l n.st w.st || true; } | awk '{ if (($1 - 1) % 32 < 22 || ($1 - 1) % 32 > 25) bad = 1 } END { exit bad }' ||
    bad "put and mkdir: the images differ (byte, native, Wine; octal): $({ cmp -l n.st w.st || true; } | head -20 | tr '\n' ';')"
fi
fsck.fat -n w.st >fsck.log 2>&1 || { bad "fsck.fat reports the image"; cat fsck.log; }
mcopy -n -i w.st ::DOCS/NEW.BIN back.bin && cmp back.bin NEW.BIN || bad "mcopy does not read NEW.BIN back"
mdir -i w.st ::DOCS | grep -q 'SUB' || bad "mdir does not list DOCS/SUB"

# Writes into an MSA image are refused.
both put w.msa NEW.BIN
same "put into an MSA image"
[ "$(cat w.rc)" = 2 ] || bad "put into an MSA image: exit code $(cat w.rc)"

# Bad usage and hostile inputs: code 2 and one line on stderr.
head -c 1000 disk.st >short.st
mkdir -p folder.st
for args in "frobnicate" "ls missing.st" "ls folder.st" "ls short.st" "convert disk.st"; do
  # shellcheck disable=SC2086
  both $args
  same "$args"
  [ "$(cat w.rc)" = 2 ] || bad "$args: exit code $(cat w.rc)"
  [ "$(wc -l <w.err)" = 1 ] || bad "$args: stderr is not one line: $(cat w.err)"
  cmp -s n.err w.err || { bad "$args: the message differs"; diff n.err w.err; }
done

[ "$fail" = 0 ] && echo "diskferry-cli.exe under Wine gives what the native build gives"
exit "$fail"
