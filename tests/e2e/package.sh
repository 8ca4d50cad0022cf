#!/usr/bin/env bash
# The Windows release made by scripts/package.sh, in a fresh Wine prefix of
# its own: the zip holds exactly the release files and its program starts;
# the installer runs silently for the current user and, with /ALLUSERS, for
# every user: it adds exactly the program's folder and a Start-menu entry
# that starts the program in that folder, and registers its uninstaller; the
# installed program starts and shows its window; the silent uninstaller
# takes away everything the installer added.
set -euo pipefail
FRESH=$(mktemp -d /tmp/df-e2e-package-prefix.XXXXXX)
trap 'rm -rf "$FRESH"' EXIT  # common.sh's own clean-up replaces this
export WINEPREFIX="$FRESH/prefix"
source "$(dirname "$0")/common.sh" "$1" "$2"
# The Start-menu entry stays inside the prefix (no menu entries on the host).
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
package_cleanup() {
  local status=$?
  set +e
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  timeout 20 wineserver -w >/dev/null 2>&1 || true
  if [ "${E2E_KEEP:-0}" = 1 ]; then echo "kept $FRESH"; else rm -rf "$FRESH"; fi
  (exit $status)
  e2e_cleanup
}
trap package_cleanup EXIT

VERSION=$(sed -n 's/^project(diskferry VERSION \([0-9.]*\) .*/\1/p' "$E2E_ROOT/CMakeLists.txt")
NAME="DiskFerry-$VERSION"
DRIVE_C="$WINEPREFIX/drive_c"
WUSER=$(id -un)
fail() { echo "FAILED: $*"; exit 1; }

bash "$E2E_ROOT/scripts/package.sh" "$E2E_WIN_BUILD" "$E2E_TMP/dist" "$E2E_NATIVE_BUILD"
ZIP="$E2E_TMP/dist/$NAME-win64.zip"
SETUP="$E2E_TMP/dist/$NAME-setup.exe"
[ -f "$ZIP" ] && [ -f "$SETUP" ] || fail "package.sh did not make $NAME-win64.zip and $NAME-setup.exe"

# The release files, and their contents from the sources.
RELEASE="FIRST-STEPS.txt
LICENSE
README.txt
demo/atari-st.st
demo/pc720.st
demo/sam.mgt
demo/zx-vand.dsk
diskferry-cli.bash
diskferry-cli.exe
diskferry.exe
help/help.html"
same_release_files() {  # DIR
  local dir=$1
  cmp "$E2E_ROOT/help/help.html" "$dir/help/help.html" || fail "help/help.html differs from the source"
  cmp "$E2E_ROOT/LICENSE" "$dir/LICENSE" || fail "LICENSE differs from the source"
  local text
  for text in README.txt FIRST-STEPS.txt; do
    tr -d '\r' <"$dir/$text" | cmp - "$E2E_ROOT/installer/$text" || fail "$text differs"
    [ "$(grep -c $'\r$' "$dir/$text")" = "$(wc -l <"$E2E_ROOT/installer/$text")" ] \
      || fail "$text does not end every line with CR LF"
  done
  [ "$(head -c 2 "$dir/diskferry.exe")" = MZ ] || fail "diskferry.exe is not a Windows program"
  grep -q '^complete .*-F _diskferry_cli diskferry-cli' "$dir/diskferry-cli.bash" || fail "diskferry-cli.bash completes nothing"
  [ "$(timeout 60 wine "$dir/diskferry-cli.exe" --version | tr -d '\r')" = "diskferry-cli $VERSION" ] \
    || fail "$dir/diskferry-cli.exe --version does not tell $VERSION"
}

# The program EXE started in folder DIR (Windows paths) as Explorer or the
# Start menu would, without options: the driver warning, then its window with
# the release's version.
starts_and_shows_window() {  # EXE DIR SHOT
  drive <<SCRIPT
cd "$2"
launch "$1"
box "Will not work with floppy..." "Incompatible or missing fdrawcmd driver!" ok
main "$CAPTION $VERSION"
settle 1000
window-shot "$(winpath "$E2E_TMP/$3.bmp")"
click 1013
exit 0
SCRIPT
  keep_bmp "$E2E_TMP/$3.bmp" "$3"
}

# --- The zip, unpacked by Python's zipfile (not by the tool that made it).
python3 -m zipfile -e "$ZIP" "$E2E_TMP/zip"
got=$(cd "$E2E_TMP/zip" && find . -type f | sed 's|^\./||' | sort)
[ "$got" = "$(sed "s|^|$NAME/|" <<<"$RELEASE")" ] || fail "the zip holds:
$got"
same_release_files "$E2E_TMP/zip/$NAME"
starts_and_shows_window "$(winpath "$E2E_TMP/zip/$NAME/diskferry.exe")" "$(winpath "$E2E_TMP/zip/$NAME")" zip
# The README is the user's: it tells how to start the program, not how to
# build it.
if grep -inE 'cmake|ninja|mingw|compil|\bbuild|\bmake\b|\.sh\b' "$E2E_TMP/zip/$NAME/README.txt"; then
  fail "README.txt speaks of building the program"
fi

# The window of the unpacked folder opens a demo disk as the README tells
# ("Open image file", then "File transfer"): the image's path, then the
# files the disk was made with and its use (mdir: 719 872 bytes free of the
# 713 clusters of 1 KB).
UNPACKED=$(winpath "$E2E_TMP/zip/$NAME")
drive <<SCRIPT
cd "$UNPACKED"
launch "$UNPACKED\\diskferry.exe"
box "Will not work with floppy..." "Incompatible or missing fdrawcmd driver!" ok
main "$CAPTION $VERSION"
post-click 1024
file-dialog "$UNPACKED\\demo\\pc720.st"
text 1025 "$UNPACKED\\demo\\pc720.st"
settle 1000
window-shot "$(winpath "$E2E_TMP/zip-demo-main.bmp")"
post-click 1032
modal 101
enter 101
text 106 ROOT
list 101 "DISKFERR.Y    VOL" "README  .TXT  249" "NOTES   .TXT  3231" "DATA    .BIN  3000" "DOCS    .     DIR"
text 114 "Used: 10 KB  Free: 703 KB"
settle 1000
window-shot "$(winpath "$E2E_TMP/zip-demo-browser.bmp")"
click 103
gone
click 1013
exit 0
SCRIPT
keep_bmp "$E2E_TMP/zip-demo-main.bmp" zip-demo-main
keep_bmp "$E2E_TMP/zip-demo-browser.bmp" zip-demo-browser

# The demo disks, opened by the command line of the unpacked folder alone:
# each is recognised as its system and lists the files it was made with.
demo_cli() {  # ARGS...: diskferry-cli.exe run in the unpacked folder, its stdout
  (cd "$E2E_TMP/zip/$NAME" && timeout 60 wine ./diskferry-cli.exe "$@" | tr -d '\r')
}
while IFS='|' read -r disk system; do
  got=$(demo_cli identify "demo\\$disk" | grep '^System: ') || true
  [ "$got" = "System: $system" ] || fail "identify demo\\$disk says \"$got\""
done <<'DISKS'
pc720.st|PC 720K
atari-st.st|Atari ST
zx-vand.dsk|ZX Vand
sam.mgt|SAM Coupe
DISKS
same_listing() {  # WANT ARGS...
  local want=$1 got
  shift
  got=$(demo_cli "$@") || fail "diskferry-cli $* failed"
  [ "$got" = "$want" ] || fail "diskferry-cli $* lists:
$got"
}
# Dates, sizes and free bytes as mdir shows them for the same disks.
same_listing "DISKFERR.Y    VOL       1999-12-31 23:58
README  .TXT  249       1999-12-31 23:58
NOTES   .TXT  3231      1999-12-31 23:58
DATA    .BIN  3000      1999-12-31 23:58
DOCS    .     DIR       1999-12-31 23:58
3 files, 6480 bytes; 719872 bytes free" ls 'demo\pc720.st'
same_listing "README  .TXT  273       1999-12-31 23:58
NOTES   .TXT  3231      1999-12-31 23:58
DATA    .BIN  3000      1999-12-31 23:58
DOCS    .     DIR       1999-12-31 23:58
3 files, 6504 bytes; 799744 bytes free" ls 'demo\atari-st.st'
same_listing 'SCREEN$          C 16384,6912
DEMOCODE         C 25000,5
Used: 7 KB, Free: 387 KB' zx ls 'demo\zx-vand.dsk'
same_listing "File Name         Type           Length    Execute at  Start
1    DEMOCODE     CODE file      5         32768       32768
2    README       CODE file      1314      -           40000" sam ls 'demo\sam.mgt'

# Everything in drive C but the temporary folders (where the uninstaller runs
# a copy of itself, which Windows deletes at the next start).
listing() {
  (cd "$DRIVE_C" && find . -mindepth 1 | sed 's|^\./||' | grep -vE '^(windows/temp|users/[^/]*/Temp|users/[^/]*/AppData/Local/Temp)(/|$)' | sort)
}

# The Windows path a shell link starts (its target) and its working folder,
# read from the .lnk as the shell-link format lays them out.
read_link() {
  python3 - "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", d, 0x14)[0]
pos = 0x4C
if flags & 0x1:  # HasLinkTargetIDList
    pos += 2 + struct.unpack_from("<H", d, pos)[0]
target = ""
if flags & 0x2:  # HasLinkInfo: LocalBasePath + CommonPathSuffix
    size, header, liflags, _, base, _, suffix = struct.unpack_from("<7I", d, pos)
    cstr = lambda o: d[pos + o:d.index(b"\0", pos + o)].decode("cp1252")
    if liflags & 1:
        target = cstr(base) + cstr(suffix)
    pos += size
strings = []
for bit in (0x4, 0x8, 0x10, 0x20, 0x40):  # name, relative path, working folder, arguments, icon
    if flags & bit:
        n = struct.unpack_from("<H", d, pos)[0]
        unicode = flags & 0x80
        raw = d[pos + 2:pos + 2 + n * (2 if unicode else 1)]
        strings.append((bit, raw.decode("utf-16-le" if unicode else "cp1252")))
        pos += 2 + len(raw)
print(target)
print(dict(strings).get(0x10, ""))
PY
}

# --- The installer, per user and for all users.
check_install() {  # LABEL ROOT_KEY FOLDER(in drive C) LINK(in drive C) [OPTION]
  local label=$1 key="$2\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DiskFerry" folder=$3 link=$4
  shift 4
  local wfolder="C:\\${folder//\//\\}" before after added want parent
  echo "--- install: $label"
  # The folder of all programs installed per user may not be there yet in a
  # fresh prefix; the installer makes it, and it stays.
  parent=""
  [ -d "$DRIVE_C/$(dirname "$folder")" ] || parent=$(dirname "$folder")
  before=$(listing)
  timeout 180 wine "$SETUP" /S "$@" || fail "$label: the installer failed (exit code $?)"
  timeout 60 wineserver -w || true
  after=$(listing)
  added=$(comm -13 <(echo "$before") <(echo "$after"))
  want=$( (echo "$folder"; echo "$folder/demo"; echo "$folder/help"; echo "$folder/uninstall.exe"; [ -z "$parent" ] || echo "$parent"
           sed "s|^|$folder/|" <<<"$RELEASE"; echo "$link") | sort)
  [ "$added" = "$want" ] || { diff <(echo "$want") <(echo "$added") || true; fail "$label: the installer added other files than the release's"; }
  [ -z "$(comm -23 <(echo "$before") <(echo "$after"))" ] || fail "$label: the installer removed files"
  same_release_files "$DRIVE_C/$folder"

  local lnk
  mapfile -t lnk < <(read_link "$DRIVE_C/$link")
  [ "${lnk[0]:-}" = "$wfolder\\diskferry.exe" ] || fail "$label: the Start-menu entry starts \"${lnk[0]:-}\""
  [ "${lnk[1]:-}" = "$wfolder" ] || fail "$label: the Start-menu entry starts in \"${lnk[1]:-}\""

  local reg
  reg=$(timeout 60 wine reg query "$key" 2>/dev/null | tr -d '\r') || fail "$label: no uninstall entry $key"
  for line in "DisplayName    REG_SZ    Disk Ferry" "DisplayVersion    REG_SZ    $VERSION" \
              "InstallLocation    REG_SZ    $wfolder" "UninstallString    REG_SZ    \"$wfolder\\uninstall.exe\"" \
              "QuietUninstallString    REG_SZ    \"$wfolder\\uninstall.exe\" /S"; do
    grep -qxF "    $line" <<<"$reg" || fail "$label: the uninstall entry lacks \"$line\":
$reg"
  done

  # Started as the Start-menu entry starts it.
  starts_and_shows_window "${lnk[0]}" "${lnk[1]}" "installed-$label"

  echo "--- uninstall: $label"
  timeout 180 wine "$DRIVE_C/$folder/uninstall.exe" /S || fail "$label: the uninstaller failed (exit code $?)"
  # It ends at once; the copy of itself that does the work ends later.
  timeout 120 wineserver -w || true
  after=$(listing)
  [ -z "$parent" ] || before=$( (echo "$before"; echo "$parent") | sort)
  [ "$after" = "$before" ] || { diff <(echo "$before") <(echo "$after") || true; fail "$label: the uninstaller left other files than it found"; }
  if timeout 60 wine reg query "$key" >/dev/null 2>&1; then fail "$label: the uninstall entry is still there"; fi
}

check_install user HKCU "users/$WUSER/AppData/Local/Programs/Disk Ferry" \
  "users/$WUSER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Disk Ferry.lnk"
check_install all-users HKLM "Program Files/Disk Ferry" \
  "ProgramData/Microsoft/Windows/Start Menu/Programs/Disk Ferry.lnk" /ALLUSERS
echo "PASS"
