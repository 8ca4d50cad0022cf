#!/usr/bin/env bash
# Makes the Windows release: dist/DiskFerry-<version>-win64.zip (the program
# and its command-line companion, its help page, the user's README.txt,
# licence, first steps and a demo disk of every system, in a folder
# DiskFerry-<version>) and the installer dist/DiskFerry-<version>-setup.exe
# (NSIS, from installer/diskferry.nsi). The version is the project's, from
# CMakeLists.txt. The demo disks are made by the project's native tools
# (tools/make_*demo_disk.cpp), built in NATIVE_BUILD (default build/native).
#
#   bash scripts/package.sh                                    installs what is missing, builds, packages
#   bash scripts/package.sh WIN_BUILD [OUT_DIR [NATIVE_BUILD]]  packages WIN_BUILD's programs into OUT_DIR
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
native=${3:-$root/build/native}
demo_tools="make_demo_disk make_zx_demo_disk make_sam_demo_disk diskferry-cli"
if [ $# -lt 3 ]; then
  cmake -S . -B "$native" -G Ninja >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$native" -j "$(nproc)" --target $demo_tools
fi
for tool in $demo_tools; do
  [ -x "$native/$tool" ] || { echo "missing $native/$tool (build the native tools first)"; exit 1; }
done
for exe in diskferry.exe diskferry-cli.exe; do
  [ -f "$win/$exe" ] || { echo "missing $win/$exe (build the Windows program first)"; exit 1; }
done

name="DiskFerry-$version"
stage=$(mktemp -d "$dist/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/help" "$stage/$name/demo"
# Without its debug sections the program is half the size.
x86_64-w64-mingw32-strip -o "$stage/$name/diskferry.exe" "$win/diskferry.exe"
x86_64-w64-mingw32-strip -o "$stage/$name/diskferry-cli.exe" "$win/diskferry-cli.exe"
cp help/help.html "$stage/$name/help/"
cp LICENSE "$stage/$name/"
"$native/diskferry-cli" completion bash >"$stage/$name/diskferry-cli.bash"
# Windows line ends, so that every editor shows the text as lines.
for text in README.txt FIRST-STEPS.txt; do
  sed 's/\r*$/\r/' "installer/$text" >"$stage/$name/$text"
done
# One demo disk of every system.
"$native/make_demo_disk" "$stage/$name/demo/pc720.st"
"$native/make_demo_disk" --st "$stage/$name/demo/atari-st.st"
"$native/make_zx_demo_disk" "$stage/$name/demo/zx-vand.dsk"
"$native/make_sam_demo_disk" "$stage/$name/demo/sam.mgt"

zip="$dist/$name-win64.zip"
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip "$name")

setup="$dist/$name-setup.exe"
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage/$name" -DICON="$root/src/platform/win32/resources/diskferry.ico" \
  -DOUTFILE="$setup" installer/diskferry.nsi
echo "Made $zip ($(stat -c %s "$zip") bytes)"
echo "Made $setup ($(stat -c %s "$setup") bytes)"
