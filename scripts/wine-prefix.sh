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
bash scripts/wine-fonts.sh "$WINEPREFIX"
