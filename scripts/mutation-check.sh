#!/usr/bin/env bash
# Plants known faults in a scratch copy of the repository, one at a time, and
# tells which native tests catch each. Not part of the default test command:
# it builds and runs the native tests once per fault.
#
#   scripts/mutation-check.sh [fault-number ...]
#
# The scratch copy is build/mutation (DF_MUTATION_DIR to choose another); it
# holds the repository's tracked files as they are in the working tree. A
# fault whose expression changes nothing is reported as NOT APPLIED (the
# code it aims at has moved), one that does not compile as BUILD FAILED.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scratch=${DF_MUTATION_DIR:-$root/build/mutation}
tree=$scratch/tree
build=$scratch/build
jobs=2

# file # sed expression (basic regular expression) # what the fault does
faults=(
  "src/disk/disk_access.cpp#s/std::min(g.spt - index, remaining)/std::min(g.spt - index + 1, remaining)/#sector access: a FAT-order run goes one sector past the track's end"
  "src/disk/disk_access.cpp#s/side \* sideBytes/side * trackBytes/#sector access: MGT side 1 read from the wrong offset in a raw image"
  "src/disk/disk_access.cpp#s/if (c.cyl != floppy_.seekCache) fdSeek/if (true) fdSeek/#sector access: the seek cache is ignored, every run seeks"
  "src/images/msa.cpp#s/const bool run = b == kRunMark || r >= 5;/const bool run = b == kRunMark || r >= 4;/#MSA codec: runs of four are packed"
  "src/images/msa.cpp#s/std::min(count, limit - out.size())/std::min(count - 1, limit - out.size())/#MSA codec: a run item unpacks one byte short"
  "src/images/msa.cpp#s/g.cyls = u8(header, kHdrLastTrack) + 1;/g.cyls = u8(header, kHdrLastTrack);/#MSA codec: the header's last track read as the cylinder count"
  "src/filesystems/fat12/fat12_volume.cpp#s/return fat_\[o\] >> 4 | fat_\[o + 1\] << 4;/return fat_[o] >> 4 | fat_[o + 1] << 8;/#FAT12 volume: odd FAT entries decoded wrong"
  "src/filesystems/fat12/fat12_volume.cpp#s/l.rootStart = l.reservedSectors + 2 \* l.sectorsPerFat;/l.rootStart = l.reservedSectors + l.sectorsPerFat;/#FAT12 volume: root folder placed after one FAT"
  "src/filesystems/fat12/fat12_volume.cpp#s/{std::uint8_t{0x00}, std::uint8_t{0xE5}}/{std::uint8_t{0xE5}, std::uint8_t{0x00}}/#FAT12 volume: a deleted entry is reused before a never-used one"
  "src/ui/st_browser/extract.cpp#s/if (name.back() == '.' || name.back() == ' ') return false;/if (name.back() == '.') return false;/#extract names: a name ending in a blank is allowed"
  "src/ui/st_browser/extract.cpp#s/base\[3\] >= '1'/base[3] >= '0'/#extract names: COM0 and LPT0 taken for devices"
  "src/commands/imaging/floppy_to_image.cpp#s/result_.saved += g_.spt;/result_.saved += g_.spt - 1;/#imaging counts: a compressed track counts one sector short"
  "src/commands/imaging/image_to_floppy.cpp#s/^        ++result_.failed;$//#imaging counts: failed sector writes are not counted"
  "src/commands/imaging/image_to_floppy.cpp#s/^        ++result_.failed;$/        ++result_.failed; ++result_.written;/#imaging counts: a failed sector write still counted as written"
  "src/commands/stt/stt_to_floppy.cpp#s/if (whole) ++written;/++written;/#STT to floppy: a track whose writes failed counted as written"
  "src/images/stt.cpp#s/^        dataOffset += n;$/        dataOffset += n + 2;/#STT writer: sector data offsets drift by two bytes per sector"
  "src/images/stt.cpp#s/^        putLe16(r, 0);$/        putLe16(r, 2);/#STT writer: sector entries get flags 2 instead of 0"
)

selected=("$@")
if [ ${#selected[@]} -eq 0 ]; then
  for i in "${!faults[@]}"; do selected+=($((i + 1))); done
fi

echo "copying the tracked files to $tree"
rm -rf "$tree"
mkdir -p "$tree" "$build"
git ls-files -z | tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$tree"

cmake -S "$tree" -B "$build" -G Ninja -DDF_NATIVE_ONLY=ON >/dev/null || exit 1

# Names of the failing tests of a ctest run (its log is $1).
failed_tests() {
  sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (.*)$/\1/p' "$1" | sort -u | tr '\n' ' '
}

run_tests() {
  ctest --test-dir "$build" -j "$jobs" --timeout 600 -E "e2e|fuzz|not_registered" >"$1" 2>&1
}

echo "building and testing the unchanged copy"
if ! cmake --build "$build" -j "$jobs" >"$scratch/build.log" 2>&1; then
  echo "the unchanged copy does not build: see $scratch/build.log"
  exit 1
fi
run_tests "$scratch/ctest-base.log"
baseline=$(failed_tests "$scratch/ctest-base.log")
[ -n "$baseline" ] && echo "already failing without a fault (not counted as catching): $baseline"

results=()
for n in "${selected[@]}"; do
  IFS='#' read -r file expr what <<<"${faults[$((n - 1))]}"
  echo "fault $n: $what"
  cp "$root/$file" "$tree/$file"
  sed -i -e "$expr" "$tree/$file"
  if cmp -s "$root/$file" "$tree/$file"; then
    results+=("$n|$what|NOT APPLIED")
    echo "  -> NOT APPLIED"
    continue
  fi
  if ! cmake --build "$build" -j "$jobs" >"$scratch/build-$n.log" 2>&1; then
    results+=("$n|$what|BUILD FAILED")
  else
    run_tests "$scratch/ctest-$n.log"
    caught=""
    for t in $(failed_tests "$scratch/ctest-$n.log"); do
      case " $baseline " in *" $t "*) ;; *) caught+="$t " ;; esac
    done
    results+=("$n|$what|${caught:-NOT CAUGHT}")
  fi
  echo "  -> ${results[-1]##*|}"
  cp "$root/$file" "$tree/$file"
done

echo
printf '%-3s | %-72s | %s\n' "#" "fault" "caught by"
printf -- '----+-%s-+-%s\n' "$(printf '%.0s-' {1..72})" "$(printf '%.0s-' {1..30})"
for r in "${results[@]}"; do
  IFS='|' read -r n what caught <<<"$r"
  printf '%-3s | %-72s | %s\n' "$n" "$what" "$caught"
done
