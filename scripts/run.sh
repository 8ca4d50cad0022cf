#!/usr/bin/env bash
# Builds Disk Ferry and starts it under Wine with a simulated drive A that
# holds a demo disk (a 720K PC disk with a few files, build/demo/demo720.st).
# It builds both programs, diskferry.exe and diskferry-cli.exe (and the native
# diskferry-cli). With no $DISPLAY it runs on a private Xvfb instead, identifies
# the demo floppy, saves a picture of the main window to
# build/screenshot-main.png and exits. The README's picture, docs/main-window.png,
# is replaced by it only when asked: DF_UPDATE_SCREENSHOT=1 bash scripts/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${DF_JOBS:-$(nproc)}

bash scripts/install-deps.sh
DF_BUILD_WIN_ONLY=1 bash scripts/build.sh
for exe in diskferry.exe diskferry-cli.exe; do
  [ -f "build/win/$exe" ] || { echo "the build made no build/win/$exe"; exit 1; }
done
# The demo disk is made by the project's own native tool.
cmake -S . -B build/native -G Ninja -DDF_WIN_BUILD_DIR="$root/build/win" -DDF_FUZZ_BUILD_DIR="$root/build/fuzz" >/dev/null
cmake --build build/native -j "$jobs" --target make_demo_disk diskferry-cli
mkdir -p build/demo
[ -f build/demo/demo720.st ] || build/native/make_demo_disk build/demo/demo720.st

export WINEPREFIX="$root/build/wineprefix-run" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
winpath() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }
exe=$(winpath build/win/diskferry.exe)
disk=$(winpath build/demo/demo720.st)

if [ -n "${DISPLAY:-}" ]; then
  [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1 || true; wineserver -w || true; }
  bash scripts/wine-fonts.sh "$WINEPREFIX"
  # From the top folder, so that Help finds help\help.html.
  exec wine "$exe" --virtual-drive "$disk"
fi

# No display: a private X server, a screenshot, and out.
tmp=$(mktemp -d)
xvfb_pid=""
cleanup() {
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 n <"$tmp/display" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$n"
[ -f "$WINEPREFIX/system.reg" ] || { timeout 300 wineboot -i >/dev/null 2>&1 || true; timeout 60 wineserver -w || true; }
bash scripts/wine-fonts.sh "$WINEPREFIX"
cat >"$tmp/script.txt" <<SCRIPT
launch "$exe" --virtual-drive "$disk"
main "Disk Ferry - "
click 1000
text 1015 "PC 720K format"
settle 1500
window-shot "$(winpath "$tmp/main.bmp")"
click 1013
exit 0
SCRIPT
# A Wine desktop of its own, so that the window has its frame and caption.
timeout 180 wine explorer /desktop=DiskFerry,1024x768 "$(winpath build/win/dfdriver.exe)" "$(winpath "$tmp/script.txt")" || true
[ -f "$tmp/main.bmp" ] || { echo "no screenshot was taken"; exit 1; }
convert "$tmp/main.bmp" build/screenshot-main.png
echo "Saved build/screenshot-main.png"
if [ "${DF_UPDATE_SCREENSHOT:-0}" = 1 ]; then
  cp build/screenshot-main.png docs/main-window.png
  echo "Copied it to docs/main-window.png"
fi
