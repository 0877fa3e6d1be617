#!/usr/bin/env bash
# Figure 7. A serial load at the line's own rate: quillon-unit-sim --line-rate takes the bytes
# from the pseudo-terminal no faster than a serial line at that baud rate carries them, so the
# tool's output queue fills and its drain waits wait, as on a real line. 128 KiB at 115200
# baud and 1 MiB at 460800 baud, timed from process start to end, beside the same script's
# duration in virtual time (quillon-cli --simulate --baud N, whose line has the same rate):
# the physical limit of the load, the line plus the unit's pauses. Goals: real time at most
# 1.02x of it, and quillon-cli's CPU time (user + system) under 0.5% of one core.
#
# Usage: bench/run-line-rate.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/common.sh"

bench_build_targets quillon-cli quillon-unit-sim quillon-bench-measure
bench_make_work_dir
cd "$bench_work"
printf '_TC "^M"\n_LF firmware.bin\n_LA 1000\n_LV V1\n_LD\n' >load.sld
runs_text=$(bench_runs_text "$bench_long_runs")

# One real load at `baud`; prints the measure line of quillon-cli.
load_once() {
    local baud=$1
    bench_start_unit pty --start-in-loader --line-rate "$baud"
    local measured
    measured=$("$bench_build/bench/quillon-bench-measure" --output cli.log -- \
        "$bench_build/cli/quillon-cli" --settings none.ini --baud "$baud" --port "$unit_address" \
        load.sld)
    # The unit is still taking the last bytes the tool handed to the terminal.
    for _ in $(seq 100); do
        grep -q "^upload " unit.log && break
        sleep 0.05
    done
    bench_stop_unit
    if ! grep -q "upload size=$(stat -c %s firmware.bin) .* ok" unit.log ||
        [[ "$(echo "$measured" | bench_field status)" != 0 ]]; then
        cat cli.log unit.log >&2
        bench_fail "the load at $baud baud did not reach the unit whole"
    fi
    echo "$measured"
}

# The same script rehearsed in virtual time at `baud`; prints its duration in ms.
virtual_ms() {
    local baud=$1
    "$bench_build/cli/quillon-cli" --simulate --baud "$baud" --unit "--start-in-loader" \
        --report virtual.json load.sld >virtual.log ||
        { cat virtual.log >&2; bench_fail "the rehearsal at $baud baud failed"; }
    sed -n 's/.*"duration_ms": *\([0-9][0-9]*\).*/\1/p' virtual.json | head -n 1
}

for load in "128 115200" "1024 460800"; do
    read -r kib baud <<<"$load"
    head -c "$((kib * 1024))" /dev/urandom >firmware.bin
    measures=$(for _ in $(seq "$bench_long_runs"); do load_once "$baud"; done)
    real_s=$(echo "$measures" | bench_field wall_s | bench_median)
    percent=$(echo "$measures" | awk '{
        for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
        printf "%.3f\n", f["cpu_s"] / f["wall_s"] * 100 }' | bench_median)
    reference_ms=$(virtual_ms "$baud")
    [[ -n "$reference_ms" ]] || bench_fail "the rehearsal gave no duration"
    size_text="$kib KiB"
    [[ "$kib" == 1024 ]] && size_text="1 MiB"
    verdict=$(bench_verdict "r * 1000 / v <= 1.02" -v r="$real_s" -v v="$reference_ms")
    awk -v s="$size_text" -v b="$baud" -v r="$real_s" -v v="$reference_ms" -v c="$verdict" \
        -v runs="$runs_text" 'BEGIN {
        printf "serial load %s at %d baud, --line-rate (%s): %.2f s | virtual time %.2f s (%.3fx) | goal <=1.02x: %s\n",
            s, b, runs, r, v / 1000, r * 1000 / v, c }'
    verdict=$(bench_verdict "p < 0.5" -v p="$percent")
    awk -v s="$size_text" -v b="$baud" -v p="$percent" -v r="$real_s" -v c="$verdict" \
        -v runs="$runs_text" 'BEGIN {
        printf "CPU of quillon-cli, serial load %s at %d baud (%s): %.2f%% of a core (%.1f s) | goal <0.5%%: %s\n",
            s, b, runs, p, r, c }'
done
