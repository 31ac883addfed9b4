#!/usr/bin/env bash
# Instructions per frame of the cube-field benchmark under callgrind, for the engine and for the
# plain loop that sends the same calls (and, with --meshes, for the field of mesh objects sharing
# one vertex buffer), with Mesa rasterising on the calling thread so that the counts repeat from
# run to run. Only the frames are counted (the set-up and the first frame are not), and each side
# runs in a process of its own.
#   bench/cubes_callgrind.sh BUILD_DIR [CUBES] [FRAMES] [--culled] [--meshes]
# CUBES is rounded down to a square, as the program does. Prints per side the instructions per
# frame, those of the program itself (the engine, or the loop's own code) per frame and per
# cube, and the ratios of the totals to the loop's.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [CUBES] [FRAMES] [--culled] [--meshes]}
cubes=${2:-10000}
frames=${3:-3}
flags=("${@:4}")
sides=(engine loop)
for flag in "${flags[@]}"; do [ "$flag" = --meshes ] && sides+=(mesh); done
program="$build/bench/bench_cubes"
grid=$(awk -v n="$cubes" 'BEGIN { printf "%d", int(sqrt(n) + 1e-9) }')
cubes=$((grid * grid))
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Self instructions per object file of a callgrind output: "total program" on one line.
instructions() {
    awk -v program="$(basename "$program")" '
        # Names come with the first mention of an id, in ob=, cob= or cfob= lines.
        /^(ob|cob|cfob)=/ { key = $0; sub(/=.*/, "", key); id = $1; sub(/^[a-z]+=/, "", id)
                            name = $0; sub(/^[a-z]+=\([0-9]+\) ?/, "", name)
                            if (name != "") names[id] = name
                            if (key == "ob") current = names[id]
                            next }
        /^calls=/ { skip = 1; next }
        /^[0-9+*-]/ { if (skip) { skip = 0; next }
                      total += $2; if (current ~ ("/" program "$")) own += $2; next }
        END { printf "%d %d\n", total, own }' "$1"
}

declare -A total own
for side in "${sides[@]}"; do
    LP_NUM_THREADS=0 valgrind --tool=callgrind --collect-atstart=no \
        --toggle-collect="*Run$(tr '[:lower:]' '[:upper:]' <<<"${side:0:1}")${side:1}Frames*" \
        --callgrind-out-file="$out/$side.out" "$program" --cubes="$cubes" --frames="$frames" \
        --only="$side" "${flags[@]}" >/dev/null 2>"$out/$side.log"
    read -r total[$side] own[$side] < <(instructions "$out/$side.out")
    awk -v t="${total[$side]}" -v o="${own[$side]}" -v f="$frames" -v c="$cubes" -v s="$side" \
        'BEGIN { printf "%s: %.0f instructions per frame, %.0f of them in the program (%.1f per cube)\n",
                 s, t / f, o / f, o / f / c }'
done
for side in "${sides[@]}"; do
    [ "$side" = loop ] && continue
    awk -v s="$side" -v t="${total[$side]}" -v l="${total[loop]}" \
        'BEGIN { printf "instructions per frame, %s / loop: %.4f\n", s, t / l }'
done
