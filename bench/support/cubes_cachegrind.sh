#!/usr/bin/env bash
# Simulated cache misses per frame of the cube-field benchmark, for the engine and for the plain
# loop, with Mesa rasterising on the calling thread. Cachegrind cannot count a part of a run, so
# each side runs once with one frame and once with three: half the difference is one frame,
# without the set-up and the first frame. The simulation does not model prefetching, neither
# the processor's nor the engine's.
#   bench/support/cubes_cachegrind.sh BUILD_DIR [CUBES] [LL] [--culled]
# LL is the simulated last level as SIZE,WAYS,LINE (default 524288,8,64: one core's second
# level here); CUBES is rounded down to a square by the program.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [CUBES] [LL] [--culled]}
cubes=${2:-10000}
last=${3:-524288,8,64}
culled=${4:-}
program="$build/bench/bench_cubes"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for side in engine loop; do
    for frames in 1 3; do
        LP_NUM_THREADS=0 valgrind --tool=cachegrind --cache-sim=yes --LL="$last" \
            --cachegrind-out-file="$out/$side.$frames" "$program" --cubes="$cubes" \
            --frames="$frames" --only="$side" $culled >/dev/null 2>"$out/$side.$frames.log" &
    done
done
wait
for side in engine loop; do
    # The events line names the columns of the summary line.
    awk -v s="$side" '
        /^events:/ { for (i = 2; i <= NF; ++i) name[i] = $i; next }
        /^summary:/ { for (i = 2; i <= NF; ++i) value[FILENAME, name[i]] = $i }
        END { f1 = ARGV[1]; f3 = ARGV[2]
              dr = (value[f3, "Dr"] - value[f1, "Dr"]) / 2
              d1 = (value[f3, "D1mr"] + value[f3, "D1mw"] - value[f1, "D1mr"] - value[f1, "D1mw"]) / 2
              ll = (value[f3, "DLmr"] + value[f3, "DLmw"] - value[f1, "DLmr"] - value[f1, "DLmw"]) / 2
              printf "%s: per frame %.2f M data reads, %.1f k first-level data misses, %.1f k last-level data misses\n",
                     s, dr / 1e6, d1 / 1e3, ll / 1e3 }' "$out/$side.1" "$out/$side.3"
done
