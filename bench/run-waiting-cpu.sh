#!/usr/bin/env bash
# Figure 3. CPU time (user + system) over wall time of quillon-cli while it waits for a unit
# that never answers: _TC (about 42 s, most of it prompt waits) and _WP (ended by Ctrl-C
# after 30 s), over a pseudo-terminal and over TCP. Goal: under 2% of one core. Beside it,
# in an idle program: what the machine charges for bare 1 ms sleeps and for passes of pump()
# and sleep_ms(1), the floor below which no wait that polls every millisecond can go here;
# and the passes as the waits take them now (pump() and pass_until_event).
#
# Usage: bench/run-waiting-cpu.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/common.sh"

bench_build_targets quillon-cli quillon-unit-sim quillon-bench-measure quillon-bench-poll-pass
bench_make_work_dir
cd "$bench_work"
printf '_TC "^M"\n' >tc.sld
printf '_WP\n' >wp.sld
runs_text=$(bench_runs_text "$bench_long_runs")

# CPU per wall time in percent of a pass on the idle event loop, from the benchmark. What a
# wake-up costs here drifts with the load of the machine under this one, so each figure runs
# for seconds, several times.
pass_cost=$("$bench_build/bench/quillon-bench-poll-pass" --benchmark_min_time=2 \
    --benchmark_repetitions="$bench_runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null)
floor_percent() {
    echo "$pass_cost" | awk -F, -v name="\"$1/process_time/real_time_median\"" \
        '$1 == name { printf "%.2f\n", $4 / $3 * 100 }'
}
sleep_floor=$(floor_percent BM_sleep_1ms)
pass_floor=$(floor_percent BM_pump_and_sleep_1ms)
idle_wait=$(floor_percent BM_pump_and_pass_until_event)
[[ -n "$sleep_floor" && -n "$pass_floor" && -n "$idle_wait" ]] ||
    bench_fail "quillon-bench-poll-pass gave no figure"

# One wait; prints the measure line.
wait_once() {
    local link=$1 script=$2
    bench_start_unit "$link" --silent
    local target=(--port "$unit_address")
    [[ "$link" == tcp ]] && target=(--tcp "127.0.0.1:$unit_address")
    local interrupt=()
    [[ "$script" == wp.sld ]] && interrupt=(--interrupt-after 30)
    "$bench_build/bench/quillon-bench-measure" "${interrupt[@]}" --output cli.log --limit 120 \
        -- "$bench_build/cli/quillon-cli" --settings none.ini "${target[@]}" "$script"
    bench_stop_unit
    # The script must have waited and then stopped: no run that gave up at once counts.
    grep -q "Script file reading terminated\|Unable to get response" cli.log ||
        { cat cli.log >&2; bench_fail "$script over $link did not wait for the unit"; }
}

for script in tc.sld wp.sld; do
    for link in pty tcp; do
        measures=$(for _ in $(seq "$bench_long_runs"); do wait_once "$link" "$script"; done)
        percent=$(echo "$measures" | awk '{
            for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
            printf "%.3f\n", f["cpu_s"] / f["wall_s"] * 100 }' | bench_median)
        wall=$(echo "$measures" | bench_field wall_s | bench_median)
        command=_TC
        [[ "$script" == wp.sld ]] && command=_WP
        name="over a pseudo-terminal"
        [[ "$link" == tcp ]] && name="over TCP"
        verdict=$(bench_verdict "p < 2" -v p="$percent")
        awk -v p="$percent" -v w="$wall" -v c="$verdict" -v cmd="$command" -v name="$name" \
            -v s="$sleep_floor" -v f="$pass_floor" -v i="$idle_wait" -v runs="$runs_text" 'BEGIN {
            printf "CPU while %s waits for a silent unit %s (%s): %.2f%% of a core over %.1f s | idle passes %.2f%%; polling every 1 ms would cost: bare sleeps %.2f%%, pump and sleep %.2f%% | goal <2%%: %s\n",
                cmd, name, runs, p, w, i, s, f, c }'
    done
done
