#!/usr/bin/env bash
# Whole-process benchmarks of diskferry-cli beside its peers, with hyperfine:
# convert vs hmsa on a full 1.44M image both ways, get of the whole disk vs
# mcopy -s, ls vs mdir. Usage: bash tools/bench_cli.sh <native build dir> [scratch dir]
set -euo pipefail
cli=$(cd "$1" && pwd)/diskferry-cli
work=${2:-$(mktemp -d)}
mkdir -p "$work"
cd "$work"
export MTOOLS_SKIP_CHECK=1 TZ=UTC
for t in hyperfine hmsa mformat mcopy mdir; do
  command -v "$t" >/dev/null || { echo "$t is missing (Debian packages hyperfine, hatari, mtools)" >&2; exit 1; }
done

# A 1.44M volume nearly full: 60 files in the root and two folder levels.
rm -rf src disk.st && mkdir -p src/DOCS/OLD
mformat -C -f 1440 -i disk.st ::
n=0
for dir in src src/DOCS src/DOCS/OLD; do
  for i in $(seq 1 20); do
    n=$((n + 1))
    head -c $(( (n * 7919) % 40000 + 1000 )) /dev/urandom > "$dir/F$i.BIN"
  done
done
(cd src && mcopy -s -m -i ../disk.st F*.BIN DOCS ::)
# The MSA of the same disk, and a folder for each converter's output.
rm -rf h c && mkdir -p h c
cp disk.st h/disk.st
(cd h && hmsa disk.st >/dev/null 2>&1) || true
cp h/disk.msa disk.msa

# Each side's output is removed before each run, so neither pays for
# replacing a file. hmsa writes its file and then crashes on exit (Debian 12's hatari), so
# failures are ignored (-i); the outputs are checked once after the run.
# hyperfine wants a --prepare for every command when any has one.
hyperfine -i --warmup 3 --runs 30 --export-markdown bench.md \
  -n 'hmsa st->msa' --prepare 'rm -f h/disk.msa' 'cd h && hmsa disk.st' \
  -n 'cli convert st->msa' --prepare 'rm -f c/disk.msa' "$cli convert disk.st c/disk.msa --compress" \
  -n 'hmsa msa->st' --prepare 'rm -f h/disk.st && cp disk.msa h/disk.msa' 'cd h && hmsa disk.msa' \
  -n 'cli convert msa->st' --prepare 'rm -f c/disk.st' "$cli convert disk.msa c/disk.st" \
  -n 'mcopy -s (whole disk)' --prepare 'rm -rf out && mkdir out' "cd out && mcopy -s -m -n -i ../disk.st '::*' ." \
  -n 'cli get (whole disk)' --prepare 'rm -rf out && mkdir out' "$cli get disk.st -d out" \
  -n 'mdir' --prepare 'true' 'mdir -i disk.st ::' \
  -n 'cli ls' --prepare 'true' "$cli ls disk.st"
cmp h/disk.st disk.st && cmp c/disk.st disk.st && echo "both converters gave the image back"
cat bench.md
