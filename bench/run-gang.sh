#!/usr/bin/env bash
# Figure 8. What loading several units at once costs beside loading one: the same script
# loads a 1 MiB file into 1, 2, 4 and 8 quillon-unit-sim units on pseudo-terminals, one
# unit by a single run and the others by a gang (--port given once per unit), timed in real
# time with the processor time of quillon-cli and all its runs. For reference, as many single
# runs started at once by the shell. Goals: a gang of four takes at most 1.2x the wall time
# of one unit; the processor time grows at most linearly with the number of units (per unit,
# a gang of 8 costs at most 1.15x what a gang of 2 costs).
#
# Usage: bench/run-gang.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/common.sh"

bench_build_targets quillon-cli quillon-unit-sim quillon-bench-measure
bench_make_work_dir
cd "$bench_work"
head -c 1M /dev/urandom >firmware.bin
printf '_TC "^M"\n_QC "VER"\n_LP 1\n_LF firmware.bin\n_LA 1000\n_LV V1\n_LD\n' >load.sld
runs_text=$(bench_runs_text "$bench_runs")
size=$(stat -c %s firmware.bin)

unit_pids=()
stop_units() {
    for pid in "${unit_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    unit_pids=()
}
trap 'stop_units; bench_cleanup' EXIT

# One load of `count` units by a gang (one unit: a single run), or by as many single runs
# started at once; prints the measure line of quillon-cli, or of the shell and its runs.
load_once() {
    local count=$1 how=$2
    rm -rf unit-*
    bench_start_gang_units "$count" --idle-exit 600
    local command=("$bench_build/cli/quillon-cli" --settings none.ini "${links[@]}" load.sld)
    if [[ "$how" == singles ]]; then
        local runs="" i
        for ((i = 1; i < ${#links[@]}; i += 2)); do
            runs+="'$bench_build/cli/quillon-cli' --settings none.ini --port '${links[i]}' load.sld & "
        done
        command=(sh -c "${runs}wait")
    fi
    local measured
    measured=$("$bench_build/bench/quillon-bench-measure" --output cli.log --limit 300 -- \
        "${command[@]}")
    stop_units
    for i in $(seq "$count"); do
        grep -q "upload size=$size .* ok" "unit-$i/unit.log" ||
            { cat cli.log >&2; bench_fail "unit $i of $count did not get the file whole"; }
    done
    [[ "$(echo "$measured" | bench_field status)" == 0 ]] ||
        { cat cli.log >&2; bench_fail "the load of $count units failed"; }
    echo "$measured"
}

declare -A wall cpu
for how in gang singles; do
    for count in 1 2 4 8; do
        [[ "$how" == singles && "$count" == 1 ]] && continue
        measures=$(for _ in $(seq "$bench_runs"); do load_once "$count" "$how"; done)
        wall[$how$count]=$(echo "$measures" | bench_field wall_s | bench_median)
        cpu[$how$count]=$(echo "$measures" | bench_field cpu_s | bench_median)
        echo "  $count unit(s), $how: wall $(printf '%.2f' "${wall[$how$count]}") s, processor" \
            "$(printf '%.3f' "${cpu[$how$count]}") s"
    done
done

verdict=$(bench_verdict "g <= 1.2 * s" -v g="${wall[gang4]}" -v s="${wall[gang1]}")
awk -v g="${wall[gang4]}" -v s="${wall[gang1]}" -v c="$verdict" -v runs="$runs_text" 'BEGIN {
    printf "gang of 4 on pseudo-terminals, 1 MiB each (%s): %.2f s | one unit %.2f s (%.2fx) | goal <=1.2x: %s\n",
        runs, g, s, g / s, c }'
verdict=$(bench_verdict "c8 / 8 <= 1.15 * c2 / 2" -v c2="${cpu[gang2]}" -v c8="${cpu[gang8]}")
awk -v c1="${cpu[gang1]}" -v c2="${cpu[gang2]}" -v c4="${cpu[gang4]}" -v c8="${cpu[gang8]}" \
    -v s2="${cpu[singles2]}" -v s4="${cpu[singles4]}" -v s8="${cpu[singles8]}" -v c="$verdict" \
    -v runs="$runs_text" 'BEGIN {
    printf "gang processor time per unit (%s): 2 units %.3f s | 4 units %.3f s | 8 units %.3f s (%.2fx of 2) | as many single runs at once %.3f, %.3f, %.3f s; one alone %.3f s | goal at most linear (8 <= 1.15x of 2): %s\n",
        runs, c2 / 2, c4 / 4, c8 / 8, (c8 / 8) / (c2 / 2), s2 / 2, s4 / 4, s8 / 8, c1, c }'
