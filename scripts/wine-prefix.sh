#!/usr/bin/env bash
# Prepares the Wine prefix of the end-to-end tests (build/wineprefix) once.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  xvfb-run -a wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
# The browser's template uses the raster font Fixedsys: Wine's own, from
# fonts-wine, in the prefix's font folder.
if [ -f /usr/share/wine/fonts/vgafix.fon ] && [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/vgafix.fon" ]; then
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/vgafix.fon "$WINEPREFIX/drive_c/windows/Fonts/"
fi
