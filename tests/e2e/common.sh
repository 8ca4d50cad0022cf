#!/usr/bin/env bash
# Shared set-up of the end-to-end tests, sourced by each tests/e2e/*.sh:
#   source "$(dirname "$0")/common.sh" "$1" "$2"   (Windows build dir, native build dir)
# Starts a private Xvfb, prepares the Wine prefix (WINEPREFIX from the
# environment, else <native build dir>/../wineprefix) with a 1024x768 virtual
# desktop, and ends Wine and Xvfb when the test ends. Every Wine call is
# bounded by `timeout`.
#
# Run directly, it only checks that the programs are built. E2E_KEEP=1 keeps
# the test's temporary folder.
set -euo pipefail

E2E_WIN_BUILD=$(cd "${1:?Windows build folder}" && pwd)
E2E_NATIVE_BUILD=$(cd "${2:?native build folder}" && pwd)
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_ROOT=$(cd "$E2E_DIR/../.." && pwd)
DISKFERRY="$E2E_WIN_BUILD/diskferry.exe"
DFDRIVER="$E2E_WIN_BUILD/dfdriver.exe"
for f in "$DISKFERRY" "$DFDRIVER"; do
  [ -f "$f" ] || { echo "missing $f (build the Windows program first)"; exit 1; }
done
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  echo "diskferry.exe and dfdriver.exe are built"
  exit 0
fi

E2E_NAME=$(basename "$0" .sh)
ARTIFACTS="$E2E_NATIVE_BUILD/e2e-artifacts"
mkdir -p "$ARTIFACTS"
E2E_TMP=$(mktemp -d "/tmp/df-e2e-$E2E_NAME.XXXXXX")

export WINEPREFIX="${WINEPREFIX:-$(cd "$E2E_NATIVE_BUILD/.." && pwd)/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH

# A private X server on a free display.
E2E_XVFB_PID=""
start_xvfb() {
  local fifo="$E2E_TMP/display"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >"$E2E_TMP/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  local n
  if ! read -r -t 20 n <"$fifo"; then
    echo "Xvfb did not start"; cat "$E2E_TMP/xvfb.log"; exit 1
  fi
  export DISPLAY=":$n"
}

e2e_cleanup() {
  local status=$?
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  timeout 20 wineserver -w >/dev/null 2>&1 || true
  if [ -n "$E2E_XVFB_PID" ]; then kill "$E2E_XVFB_PID" 2>/dev/null || true; wait "$E2E_XVFB_PID" 2>/dev/null || true; fi
  if [ "${E2E_KEEP:-0}" = 1 ]; then echo "kept $E2E_TMP"; else rm -rf "$E2E_TMP"; fi
  exit $status
}
trap e2e_cleanup EXIT

start_xvfb
# Nothing of an earlier run may still hold the prefix.
timeout 20 wineserver -k >/dev/null 2>&1 || true
timeout 20 wineserver -w >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  timeout 300 wineboot -i >/dev/null 2>&1 || true
  timeout 60 wineserver -w || true
fi
# The fonts the windows use (fonts-wine), in the prefix.
bash "$E2E_ROOT/scripts/wine-fonts.sh" "$WINEPREFIX"
# A virtual desktop: Wine draws the window frames itself, the desktop has a
# fixed size, and programs keep their exit codes.
if ! grep -q '"Default"="1024x768"' "$WINEPREFIX/user.reg" 2>/dev/null; then
  timeout 60 wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  timeout 60 wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  timeout 60 wineserver -w || true
fi

# The Windows path of a Unix path (drive Z: is the root).
winpath() {
  local p
  p=$(realpath -m "$1")
  echo "Z:${p//\//\\}"
}

# Runs a driver script (a file, or standard input when none is given).
# Fails the test when the script fails.
drive() {
  local script="${1:-}"
  if [ -z "$script" ]; then
    script="$E2E_TMP/script-$RANDOM.txt"
    cat >"$script"
  fi
  echo "--- driver script $(basename "$script")"
  local failshot="$E2E_TMP/failure.bmp"
  rm -f "$failshot"
  if ! DF_FAILURE_SHOT=$(winpath "$failshot") timeout "${E2E_DRIVER_TIMEOUT:-240}" wine "$DFDRIVER" "$(winpath "$script")"; then
    if [ -f "$failshot" ]; then keep_bmp "$failshot" failure; else shot failure; fi
    echo "FAILED: driver script $(basename "$script") (screen: $ARTIFACTS/$E2E_NAME-failure.png)"
    return 1
  fi
}

# Saves the whole screen into the artefacts folder as <test>-NAME.png.
shot() {
  import -display "$DISPLAY" -window root "$ARTIFACTS/$E2E_NAME-$1.png" >/dev/null 2>&1 || true
}

# Converts a BMP written by the driver to PNG in the artefacts folder.
keep_bmp() {
  convert "$1" "$ARTIFACTS/$E2E_NAME-$2.png"
}

# The program's window caption, without its version.
CAPTION="Disk Ferry - floppy imaging and file transfer"

# Makes the 720K demo disk at $1 with the project's own tool (its folder is
# created).
make_demo_disk() {
  local tool="$E2E_NATIVE_BUILD/make_demo_disk"
  [ -x "$tool" ] || { echo "missing $tool (build the native tools)"; exit 1; }
  mkdir -p "$(dirname "$1")"
  "$tool" "$1"
}

# Compares an extracted tree with mtools' own extraction: the same files, the
# same bytes, the same modification times. Prints each difference; returns 1
# when there is one.
same_tree_and_times() {
  local expected=$1 got=$2 bad=0 f rel want have
  if ! diff -r "$expected" "$got"; then echo "FAILED: the extracted tree differs from mcopy's"; bad=1; fi
  while IFS= read -r -d '' f; do
    rel=${f#"$expected/"}
    [ -f "$got/$rel" ] || continue
    want=$(stat -c %Y "$f"); have=$(stat -c %Y "$got/$rel")
    if [ "$want" != "$have" ]; then echo "FAILED: time of $rel is $have, expected $want"; bad=1; fi
  done < <(find "$expected" -type f -print0)
  return $bad
}

