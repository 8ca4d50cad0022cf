#!/usr/bin/env bash
# scripts/install-deps.sh run for real under a PATH of stubs: dpkg-query says
# which packages are missing, id gives the user, apt-get and apt-cache answer
# as Debian's do (their lock and error messages copied from apt 2.6), sleep
# returns at once, and sudo is there or not. Every stub call is logged; each
# case checks the exit code, the whole output and the whole call log.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SCRIPT="$ROOT/scripts/install-deps.sh"
T=$(mktemp -d /tmp/df-install-deps.XXXXXX)
trap 'rm -rf "$T"' EXIT
BASH_BIN=$(command -v bash)

mkdir -p "$T/bin" "$T/stubs" "$T/sudo"
for tool in bash env grep cat mktemp rm dirname; do ln -s "$(command -v "$tool")" "$T/bin/$tool"; done
stub() {  # stub DIR NAME BODY
  printf '#!%s\necho "%s $*" >>"$STUB_LOG"\n%s\n' "$BASH_BIN" "$2" "$3" >"$1/$2"
  chmod +x "$1/$2"
}
# dpkg-query and id are not logged: only what changes the system, and sleep.
printf '#!%s\ncase " $STUB_MISSING " in *" ${@: -1} "*) printf "unknown ok not-installed";; *) printf "install ok installed";; esac\n' \
  "$BASH_BIN" >"$T/stubs/dpkg-query"
printf '#!%s\n[ "$1" = -u ] && echo "$STUB_UID"\n' "$BASH_BIN" >"$T/stubs/id"
chmod +x "$T/stubs/dpkg-query" "$T/stubs/id"
stub "$T/stubs" sleep ':'
stub "$T/stubs" apt-cache 'case " $STUB_UNKNOWN " in *" ${@: -1} "*) echo "E: No packages found" >&2; exit 100;; esac'
# apt-get: the first $STUB_LOCKED_<SUBCOMMAND> calls find the lock held;
# STUB_INSTALL_ERROR makes install fail otherwise.
stub "$T/stubs" apt-get '
[ "$DEBIAN_FRONTEND" = noninteractive ] || { echo "DEBIAN_FRONTEND not set" >&2; exit 99; }
n=$(cat "$STUB_LOG.$1" 2>/dev/null || echo 0); echo $((n + 1)) >"$STUB_LOG.$1"
if [ "$1" = update ] && [ "$n" -lt "${STUB_LOCKED_UPDATE:-0}" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2; exit 100
fi
if [ "$1" = install ] && [ "$n" -lt "${STUB_LOCKED_INSTALL:-0}" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2; exit 100
fi
if [ "$1" = install ] && [ -n "${STUB_INSTALL_ERROR:-}" ]; then echo "$STUB_INSTALL_ERROR" >&2; exit 100; fi
exit 0'
stub "$T/sudo" sudo 'exec "$@"'

failures=0
# run NAME EXPECTED_RC EXPECTED_OUTPUT EXPECTED_CALLS [VAR=VALUE...]
run() {
  local name=$1 want_rc=$2 want_out=$3 want_calls=$4
  shift 4
  rm -f "$T"/log*
  : >"$T/log"
  local rc=0
  env -i HOME="$T" PATH="$T/stubs:$T/bin" STUB_LOG="$T/log" STUB_UID=0 STUB_MISSING="" STUB_UNKNOWN="" "$@" \
    "$BASH_BIN" "$SCRIPT" >"$T/out" 2>&1 || rc=$?
  local ok=1
  [ "$rc" = "$want_rc" ] || { echo "FAILED $name: exit code $rc, expected $want_rc"; ok=0; }
  if [ "$(cat "$T/out")" != "$want_out" ]; then
    echo "FAILED $name: output differs"; diff <(echo "$want_out") "$T/out"; ok=0
  fi
  if [ "$(cat "$T/log")" != "$want_calls" ]; then
    echo "FAILED $name: calls differ"; diff <(echo "$want_calls") "$T/log"; ok=0
  fi
  [ $ok = 1 ] && echo "ok   $name" || failures=$((failures + 1))
}

update="apt-get update -qq"
show="apt-cache show --no-all-versions fonts-wine
apt-cache show --no-all-versions nsis"
install="apt-get install -y -qq --no-install-recommends fonts-wine nsis"
waiting="Another apt or dpkg is running; waiting up to 10 minutes for it to finish..."

run "nothing missing: nothing done, even without root or sudo" 0 "" "" STUB_UID=1000

run "no root, no sudo: one line saying what to run" 1 \
  "Missing packages: fonts-wine nsis. Installing them needs root and sudo is not installed; run as root: su -c 'bash $ROOT/scripts/install-deps.sh', then this command again." \
  "" STUB_UID=1000 STUB_MISSING="nsis fonts-wine"

run "no root, with sudo: apt-get through sudo" 0 "Installing: fonts-wine nsis" \
  "sudo env DEBIAN_FRONTEND=noninteractive $update
$update
$show
sudo env DEBIAN_FRONTEND=noninteractive $install
$install" PATH="$T/stubs:$T/sudo:$T/bin" STUB_UID=1000 STUB_MISSING="nsis fonts-wine"

run "root, locks held for a while: one waiting line per wait, then installed" 0 \
  "Installing: fonts-wine nsis
$waiting
$waiting" \
  "$update
sleep 5
$update
sleep 5
$update
$show
$install
sleep 5
$install" STUB_MISSING="nsis fonts-wine" STUB_LOCKED_UPDATE=2 STUB_LOCKED_INSTALL=1

calls="$update"
for _ in $(seq 24); do calls+=$'\nsleep 5\n'"$update"; done
run "root, lock never released: gives up after the bounded wait and says why" 1 \
  "Installing: fonts-wine nsis
Another apt or dpkg is running; waiting up to 2 minutes for it to finish...
Another apt or dpkg still holds the lock after 120 seconds; try again when it has finished.
E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)
E: Unable to lock directory /var/lib/apt/lists/" \
  "$calls" STUB_MISSING="nsis fonts-wine" STUB_LOCKED_UPDATE=1000 DF_APT_LOCK_WAIT=120

run "a package not in the lists is named, nothing installed" 1 \
  "Installing: fonts-wine nsis
Not found in the package lists: nsis (Debian 12 with its main archive is needed)" \
  "$update
$show" STUB_MISSING="nsis fonts-wine" STUB_UNKNOWN=nsis

run "another apt-get failure: shown at once, no waiting" 1 \
  "Installing: fonts-wine nsis
E: Failed to fetch http://deb.debian.org/debian/pool/main/n/nsis/nsis_3.08-3+deb12u1_amd64.deb  404  Not Found" \
  "$update
$show
$install" STUB_MISSING="nsis fonts-wine" \
  STUB_INSTALL_ERROR="E: Failed to fetch http://deb.debian.org/debian/pool/main/n/nsis/nsis_3.08-3+deb12u1_amd64.deb  404  Not Found"

[ $failures = 0 ] && echo PASS || { echo "$failures case(s) failed"; exit 1; }
