#!/usr/bin/env bash
# Puts Wine's own fonts that the windows use (Debian package fonts-wine) into
# the font folder of the Wine prefix $1, where this Wine looks for them:
# Tahoma for the main window, MS Sans Serif for the name dialog, the raster
# Fixedsys of the file-transfer dialogs and Marlett for the caption buttons.
# Without them Wine draws substitutes, and the windows look different from
# machine to machine.
set -euo pipefail
prefix=${1:?Wine prefix}
src=/usr/share/wine/fonts
dst="$prefix/drive_c/windows/Fonts"
mkdir -p "$dst"
for f in tahoma.ttf tahomabd.ttf ms_sans_serif.ttf marlett.ttf vgafix.fon; do
  if [ ! -f "$src/$f" ]; then
    echo "Missing $src/$f: run scripts/install-deps.sh (package fonts-wine)" >&2
    exit 1
  fi
  cmp -s "$src/$f" "$dst/$f" || cp "$src/$f" "$dst/$f"
done
