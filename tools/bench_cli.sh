#!/usr/bin/env bash
# Whole-process benchmarks of diskferry-cli beside its peers (mtools, hmsa).
# Each pair (peer, ours) is timed in one hyperfine run; the whole set runs
# three times and the median of each pair's three ratios (ours / peer; below
# 1: we are faster) goes into docs/benchmarks.md with the machine, the tool
# versions and the peak memory (max RSS) of each side.
# The imaging figures of the virtual drive's clock (tools/bench_imaging,
# deterministic) follow in the same file.
# Usage: bash tools/bench_cli.sh <release build dir> [scratch dir]
#   (cmake -S . -B build/release -G Ninja -DDF_NATIVE_ONLY=ON -DCMAKE_BUILD_TYPE=Release
#    && cmake --build build/release --target diskferry-cli bench_imaging)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cli=$(cd "$1" && pwd)/diskferry-cli
work=${2:-$(mktemp -d)}
runs=${BENCH_RUNS:-20}
mkdir -p "$work"
cd "$work"
export MTOOLS_SKIP_CHECK=1 TZ=UTC
for t in hyperfine hmsa mformat mcopy mdir mmd minfo python3 /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "$t is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
imaging=$(dirname "$cli")/bench_imaging
for f in "$cli" "$imaging"; do
  [ -x "$f" ] || { echo "$f is missing: build diskferry-cli and bench_imaging (Release) first" >&2; exit 1; }
done

# ---- the disks -------------------------------------------------------------

# A 1.44M volume of 200 files: 100 in the root, 100 in a folder.
rm -rf src pc one && mkdir -p src/DOCS pc one
for i in $(seq 1 100); do
  head -c $(( (i * 7919) % 6000 + 500 )) /dev/urandom > "src/F$i.BIN"
  head -c $(( (i * 104729) % 6000 + 500 )) /dev/urandom > "src/DOCS/D$i.BIN"
done
mformat -C -f 1440 -i many.st ::
(cd src && mcopy -s -m -i ../many.st F*.BIN DOCS ::)
# One file of 1.4 MB, random and text.
mformat -C -f 1440 -i empty.st ::
head -c 1400000 /dev/urandom > one/BIG.BIN
cp empty.st random.st && mcopy -m -i random.st one/BIG.BIN ::
python3 -c "
import random, sys
random.seed(7)
words = 'the disk ferry copies files between floppy images and the pc with sectors tracks and clusters'.split()
out = []
while sum(map(len, out)) < 1400000: out.append(' '.join(random.choice(words) for _ in range(12)) + '\n')
sys.stdout.write(''.join(out)[:1400000])" > one/TEXT.TXT
cp empty.st text.st && mcopy -m -i text.st one/TEXT.TXT ::
# The PC files put takes, and the MSA of each convert input.
for i in $(seq 1 100); do head -c $(( (i * 7919) % 9000 + 1 )) /dev/urandom > "pc/file$i.dat"; done
# hmsa writes beside its input: hs/ holds the images it packs, hm/ the MSA
# files it unpacks; c/ takes our outputs.
rm -rf hs hm c && mkdir -p hs hm c
for d in random text; do
  cp "$d.st" "hs/$d.st" && (cd hs && hmsa "$d.st" >/dev/null 2>&1) || true
  mv "hs/$d.msa" "$d.msa" && cp "$d.msa" "hm/$d.msa"
done
putlist=$(printf 'pc/file%d.dat ' $(seq 1 100))

# ---- the pairs -------------------------------------------------------------
# name | peer command | our command | prepare (run before each command)
pairs=(
  "ls vs mdir|mdir -i many.st ::|$cli ls many.st|true"
  "get 200 files vs mcopy -s|mcopy -s -m -n -i many.st ::* out|$cli get many.st -d out|bash -c 'rm -rf out && mkdir out'"
  "get one 1.4 MB file vs mcopy|mcopy -m -n -i random.st ::BIG.BIN out|$cli get random.st BIG.BIN -d out|bash -c 'rm -rf out && mkdir out'"
  "put 1 file vs mcopy|mcopy -m -i t.st pc/file1.dat ::|$cli put t.st pc/file1.dat|cp empty.st t.st"
  "put 100 files vs mcopy|mcopy -m -i t.st $putlist::|$cli put t.st $putlist|cp empty.st t.st"
  "mkdir vs mmd|mmd -i t.st ::NEWDIR|$cli mkdir t.st NEWDIR|cp empty.st t.st"
  "identify vs minfo|minfo -i many.st ::|$cli identify many.st|true"
  "convert st->msa text vs hmsa|hmsa hs/text.st|$cli convert text.st c/text.msa --compress|rm -f hs/text.msa c/text.msa"
  "convert st->msa random vs hmsa|hmsa hs/random.st|$cli convert random.st c/random.msa --compress|rm -f hs/random.msa c/random.msa"
  "convert msa->st text vs hmsa|hmsa hm/text.msa|$cli convert text.msa c/text.st|rm -f hm/text.st c/text.st"
  "convert msa->st random vs hmsa|hmsa hm/random.msa|$cli convert random.msa c/random.st|rm -f hm/random.st c/random.st"
)

# hmsa exits with 1 after writing its file (and with 255 when its output is
# there), so failures are ignored (-i); the outputs are compared after.
for pass in 1 2 3; do
  for i in "${!pairs[@]}"; do
    IFS='|' read -r name peer ours prep <<<"${pairs[$i]}"
    hyperfine -N -i --runs "$runs" --warmup 3 --export-json "pass$pass-$i.json" --style none \
      --prepare "$prep" -n peer "$peer" --prepare "$prep" -n ours "$ours" >/dev/null
  done
done
cmp hm/text.st text.st && cmp c/text.st text.st && cmp c/random.st random.st && cmp c/random.msa hs/random.msa &&
  cmp c/text.msa hs/text.msa && echo "the converters agree" >&2

# Peak memory: the max RSS of five runs of each side, the median.
maxrss() {
  local prep=$1 cmd=$2 i
  for i in 1 2 3 4 5; do
    bash -c "$prep" >/dev/null 2>&1
    # The command's own words, unglobbed (mcopy reads ::* itself).
    (set -f; /usr/bin/time -f %M -o rss.txt $cmd >/dev/null 2>&1) || true
    tail -1 rss.txt
  done | sort -n | sed -n 3p
}
: > rss.tsv
for i in "${!pairs[@]}"; do
  IFS='|' read -r name peer ours prep <<<"${pairs[$i]}"
  printf '%s\t%s\t%s\n' "$i" "$(maxrss "$prep" "$peer")" "$(maxrss "$prep" "$ours")" >> rss.tsv
done

# ---- the report ------------------------------------------------------------
names=$(for p in "${pairs[@]}"; do echo "${p%%|*}"; done)
versions="hyperfine $(hyperfine --version | cut -d' ' -f2), $(mcopy --version | head -1), hmsa (hatari $(dpkg-query -W -f='${Version}' hatari 2>/dev/null || echo '?'))"
NAMES="$names" VERSIONS="$versions" RUNS="$runs" python3 - "$repo/docs/benchmarks.md" <<'EOF'
import json, os, statistics, subprocess, sys, datetime
names = os.environ["NAMES"].split("\n")
rss = {int(l.split("\t")[0]): l.split("\t")[1:] for l in open("rss.tsv").read().splitlines()}
def ms(r): return statistics.median(r["times"]) * 1000
rows = []
for i, name in enumerate(names):
    cells, ratios = [], []
    for p in (1, 2, 3):
        res = {r["command"]: r for r in json.load(open(f"pass{p}-{i}.json"))["results"]}
        peer, ours = ms(res["peer"]), ms(res["ours"])
        ratios.append(ours / peer)
        cells.append((peer, ours, ours / peer))
    med = statistics.median(ratios)
    peers, ourss = [c[0] for c in cells], [c[1] for c in cells]
    line = f"| {name} | " + " | ".join(f"{a:.2f} / {b:.2f} / {r:.2f}" for a, b, r in cells)
    line += f" | {statistics.median(peers):.2f} | {statistics.median(ourss):.2f} | **{med:.2f}** | {rss[i][0]} | {rss[i][1]} |"
    rows.append(line)
uname = subprocess.run(["uname", "-r"], capture_output=True, text=True).stdout.strip()
out = [
    "# Benchmarks",
    "",
    "## The command line beside its peers",
    "",
    "diskferry-cli (Release build) beside its peers, produced by `tools/bench_cli.sh`. Each pair is one",
    f"hyperfine run ({os.environ['RUNS']} runs a side, 3 warm-ups, no shell); the whole set ran three times.",
    "Times are the median wall-clock ms of a run; the ratio is ours / peer (below 1: diskferry-cli is",
    "faster) and the last ratio column is the median of the three. Max RSS: the median of five runs",
    "(`/usr/bin/time -f %M`), KiB.",
    "",
    f"- Date: {datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%d %H:%M UTC')}",
    f"- Machine: {os.cpu_count()} CPUs (nproc), Linux {uname}",
    f"- Tools: {os.environ['VERSIONS']}",
    "",
    "| pair | run 1: peer / ours ms / ratio | run 2 | run 3 | peer median ms | ours median ms | median ratio | peer max RSS | ours max RSS |",
    "|---|---|---|---|---|---|---|---|---|",
] + rows
open(sys.argv[1], "w").write("\n".join(out) + "\n")
print("\n".join(out))
EOF
{
  echo
  echo "## Imaging on the virtual drive's clock"
  echo
  echo "Simulated, so the same on every machine: bench_imaging runs each imaging command on the virtual drive"
  echo "(300 rpm, 3 ms a cylinder and 15 ms settle when stepping) at three host latencies, one call a track and one"
  echo "call a sector, then writes each layout with every skew and reads it back (the skew sweep, whole tracks)."
  echo "Every copy is checked byte for byte."
  echo
  "$imaging"
} >> "$repo/docs/benchmarks.md"
