#!/usr/bin/env bash
# Long fuzz runs: every target (or the ones named) for SECONDS each, as many
# at once as there are free cores, from the corpus kept in the repository.
# New inputs that reach new code are merged back into tests/fuzz/corpus, so
# that the next run goes on from there. Every run is added to
# docs/fuzzing-runs.tsv, and docs/fuzzing.md is written anew from it: the
# executions, CPU time and coverage per target, and the findings open.
#
#   scripts/fuzz.sh SECONDS [TARGET...]
#   scripts/fuzz.sh --rest SECONDS [TARGET...]   every target not yet done,
#       for what it still lacks of its 10 million executions or CPU-hour,
#       at most SECONDS in this step.
#   DF_FUZZ_JOBS=N to set how many run at once (default: the free cores).
#   scripts/fuzz.sh --report   only writes docs/fuzzing.md again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
ledger=docs/fuzzing-runs.tsv
work=build/fuzz-long

# docs/fuzzing.md from the ledger: the sums per target, the last coverage,
# and the findings still in the findings folder.
report() {
    {
        echo "# Fuzzing"
        echo
        echo "Every libFuzzer target in tests/fuzz, built with clang's address and"
        echo "undefined-behaviour sanitizers. \`scripts/fuzz.sh SECONDS\` runs them all for"
        echo "that long, as many at once as there are free cores, from the corpora kept in"
        echo "tests/fuzz/corpus (seeded with images made by mtools, mkfs.fat, hmsa and the"
        echo "fuse utilities), and merges what reaches new code back into them. The runs"
        echo "add up over sessions: each is a line of docs/fuzzing-runs.tsv. The test"
        echo "command runs every target for up to a minute."
        echo
        echo "A target is done when it has 10 million executions, or one CPU-hour where"
        echo "it is slower than that. Findings are crashes, leaks, timeouts and"
        echo "out-of-memory inputs; each one fixed gets a regression input in its corpus."
        echo "Slow inputs are not counted: on shared cores their time is the machine's."
        echo
        echo "| Target | Executions | CPU time | Done | Coverage | Findings open |"
        echo "|---|---:|---:|---|---:|---:|"
        for src in tests/fuzz/*_fuzz.cpp; do
            local name open
            name=$(basename "$src" .cpp)
            open=$( (find "$work/findings/$name" -type f ! -name "slow-unit-*" 2>/dev/null || true) | wc -l)
            awk -F'\t' -v t="$name" -v open="$open" '
                $2 == t { e += $3; s += $4; cov = $5 }
                END {
                    done = (e >= 10000000 || s >= 3600) ? "yes" : "no"
                    printf "| %s | %d | %d h %02d min | %s | %d | %d |\n", t, e, s / 3600, (s % 3600) / 60, done, cov, open
                }' "$ledger"
        done
        echo
        echo "Last run: $(tail -1 "$ledger" | cut -f1) at commit $(tail -1 "$ledger" | cut -f7)."
    }
}

if [ "${1:-}" = "--report" ]; then report > docs/fuzzing.md; exit 0; fi
rest=0
if [ "${1:-}" = "--rest" ]; then rest=1; shift; fi
seconds=${1:?usage: scripts/fuzz.sh [--rest] SECONDS [TARGET...]}
shift
if [ ! -x build/fuzz/msa_fuzz ]; then
    cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DDF_FUZZ=ON >/dev/null
fi
cmake --build build/fuzz -j "$(nproc)" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for src in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
[ -f "$ledger" ] || printf 'date\ttarget\texecutions\tcpu_seconds\tcoverage\tfeatures\tcommit\n' > "$ledger"

# Each step as "name seconds runs": with --rest, the time and executions a
# target still lacks (a done target is left out); otherwise SECONDS each.
steps=()
for name in "${targets[@]}"; do
    if [ "$rest" = 1 ]; then
        step=$(awk -F'\t' -v t="$name" -v cap="$seconds" '
            $2 == t { e += $3; s += $4 }
            END {
                if (e >= 10000000 || s >= 3600) exit
                left = 3600 - s; if (left > cap) left = cap
                printf "%s %d %d", t, left, 10000000 - e
            }' "$ledger")
        [ -n "$step" ] && steps+=("$step")
    else
        steps+=("$name $seconds 0")
    fi
done
[ ${#steps[@]} -gt 0 ] || { report > docs/fuzzing.md; exit 0; }
free=$(( $(nproc) - $(cut -d' ' -f1 /proc/loadavg | cut -d. -f1) ))
jobs=${DF_FUZZ_JOBS:-$(( free > 0 ? free : 1 ))}
commit=$(git rev-parse --short HEAD)

# One target: its run in a folder of its own (libFuzzer writes findings to
# the current folder), then the new inputs merged into the kept corpus.
run_one() {
    local name=$1 seconds=$2 runs=$3 dir="$root/$work/$1" seeds="$root/tests/fuzz/corpus/$1"
    mkdir -p "$dir/corpus" "$root/$work/findings/$name" "$seeds"
    cd "$dir"
    # CPU time, not wall time: the cores may be shared.
    /usr/bin/time -f '%U %S' -o cpu.log "$root/build/fuzz/$name" -max_total_time="$seconds" -runs="$((runs > 0 ? runs : -1))" -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$root/$work/findings/$name/" corpus "$seeds" > run.log 2>&1 || true
    "$root/build/fuzz/$name" -merge=1 "$seeds" corpus > merge.log 2>&1 || true
    local execs secs cov ft
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' run.log | tail -1)
    secs=$(awk 'END { printf "%d", $1 + $2 }' cpu.log 2>/dev/null || true)
    cov=$(grep -o 'cov: [0-9]*' run.log | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' run.log | tail -1 | cut -d' ' -f2)
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%F)" "$name" "${execs:-0}" "${secs:-$seconds}" \
        "${cov:-0}" "${ft:-0}" "$commit" >> "$root/$ledger"
    echo "$name: ${execs:-0} executions in ${secs:-$seconds} s, coverage ${cov:-0}"
}
export -f run_one
export root work ledger commit
printf '%s\n' "${steps[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
report > docs/fuzzing.md
