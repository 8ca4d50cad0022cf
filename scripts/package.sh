#!/usr/bin/env bash
# Makes the Windows release: dist/DiskFerry-<version>-win64.zip (the program
# and its command-line companion, its help page, README, licence and first
# steps, in a folder DiskFerry-<version>) and the installer
# dist/DiskFerry-<version>-setup.exe (NSIS, from installer/diskferry.nsi). The version is the project's, from
# CMakeLists.txt.
#
#   bash scripts/package.sh                      installs what is missing, builds, packages
#   bash scripts/package.sh WIN_BUILD [OUT_DIR]  packages WIN_BUILD's programs into OUT_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

version=$(sed -n 's/^project([A-Za-z_]* VERSION \([0-9]*\.[0-9]*\.[0-9]*\)[ )].*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no project(... VERSION X.Y.Z ...) in CMakeLists.txt"; exit 1; }

if [ $# -ge 1 ]; then
  win=$(cd "$1" && pwd)
else
  bash scripts/install-deps.sh
  DF_BUILD_WIN_ONLY=1 bash scripts/build.sh
  win="$root/build/win"
fi
dist=${2:-$root/dist}
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
for exe in diskferry.exe diskferry-cli.exe; do
  [ -f "$win/$exe" ] || { echo "missing $win/$exe (build the Windows program first)"; exit 1; }
done

name="DiskFerry-$version"
stage=$(mktemp -d "$dist/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/help"
# Without its debug sections the program is half the size.
x86_64-w64-mingw32-strip -o "$stage/$name/diskferry.exe" "$win/diskferry.exe"
x86_64-w64-mingw32-strip -o "$stage/$name/diskferry-cli.exe" "$win/diskferry-cli.exe"
cp help/help.html "$stage/$name/help/"
cp README.md LICENSE "$stage/$name/"
# Windows line ends, so that every editor shows the text as lines.
sed 's/\r*$/\r/' installer/FIRST-STEPS.txt >"$stage/$name/FIRST-STEPS.txt"

zip="$dist/$name-win64.zip"
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip "$name")

setup="$dist/$name-setup.exe"
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage/$name" -DICON="$root/src/platform/win32/resources/diskferry.ico" \
  -DOUTFILE="$setup" installer/diskferry.nsi
echo "Made $zip ($(stat -c %s "$zip") bytes)"
echo "Made $setup ($(stat -c %s "$setup") bytes)"
