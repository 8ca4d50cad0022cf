#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Does nothing when they are all there already.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  mingw-w64 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth x11-utils imagemagick
  # Wine's own fonts (Tahoma, MS Sans Serif, Fixedsys, and Marlett for the
  # caption buttons) and fontconfig's default face, named so that every
  # machine draws the windows alike even without recommended packages.
  fonts-wine fonts-dejavu-core
  nsis
  mtools dosfstools hatari python3 fuse-emulator-utils libdsk-utils hyperfine time
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Installing needs root: as root, or through sudo.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing packages: ${missing[*]}. Installing them needs root and sudo is not installed;" \
      "run as root: su -c 'bash $(cd "$(dirname "$0")" && pwd)/install-deps.sh', then this command again." >&2
    exit 1
  fi
  as_root=(sudo)
fi

# Runs apt-get as root. While another apt or dpkg (an unattended upgrade, a
# second terminal) holds one of the package system's locks, apt-get fails at
# once; it is tried again every 5 seconds, up to DF_APT_LOCK_WAIT seconds.
lock_wait=${DF_APT_LOCK_WAIT:-600}
apt_get() {
  local err waited=0
  err=$(mktemp)
  while ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>"$err"; do
    if ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$err"; then
      cat "$err" >&2; rm -f "$err"; return 1
    fi
    if [ "$waited" -ge "$lock_wait" ]; then
      echo "Another apt or dpkg still holds the lock after $waited seconds; try again when it has finished." >&2
      cat "$err" >&2; rm -f "$err"; return 1
    fi
    [ "$waited" -gt 0 ] || echo "Another apt or dpkg is running; waiting up to $((lock_wait / 60)) minutes for it to finish..."
    sleep 5
    waited=$((waited + 5))
  done
  cat "$err" >&2; rm -f "$err"
}

echo "Installing: ${missing[*]}"
apt_get update -qq
unknown=()
for p in "${missing[@]}"; do
  apt-cache show --no-all-versions "$p" >/dev/null 2>&1 || unknown+=("$p")
done
if [ ${#unknown[@]} -gt 0 ]; then
  echo "Not found in the package lists: ${unknown[*]} (Debian 12 with its main archive is needed)" >&2
  exit 1
fi
apt_get install -y -qq --no-install-recommends "${missing[@]}"
