#!/usr/bin/env bash
# Soak of the production line: one station loads units one after the other, each a
# quillon-unit-sim of its own on a pseudo-terminal (no line rate: as fast as the system
# moves the bytes; a 4 KiB file), plugged in at the station's place (a symbolic link the
# station names with --port) and pulled out (the simulator ended, its device gone) once the
# station has logged it. Every 50 units the station process's resident memory, open file
# descriptors and threads are sampled. Checked at the end: every unit stored the file exactly
# once, whole; the log holds exactly one line per unit, each valid JSON with exit status 0.
#
# Usage: bench/run-station-soak.sh [BUILD_DIR]   QUILLON_SOAK_UNITS (default 1000)
set -euo pipefail
source "$(dirname "$0")/common.sh"

units=${QUILLON_SOAK_UNITS:-1000}
sample_every=50

bench_build_targets quillon-cli quillon-unit-sim
bench_make_work_dir
cd "$bench_work"
head -c 4096 /dev/urandom >firmware.bin
size=$(stat -c %s firmware.bin)
printf '_TC "^M"\n_QC "VER"\n_LF firmware.bin\n_LA 1000\n_LV V1\n_LD\n' >load.sld
place="$bench_work/bay1"

sim_pid=""
station_pid=""
stop_all() {
    [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    if [[ -n "$station_pid" ]]; then
        kill -TERM "$station_pid" 2>/dev/null && wait "$station_pid" 2>/dev/null
    fi
    bench_cleanup
}
trap stop_all EXIT

log_lines() {
    if [[ -f units.jsonl ]]; then wc -l <units.jsonl; else echo 0; fi
}
sample() {
    local unit=$1 pid=$station_pid
    printf '%d %d %d %d\n' "$unit" "$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")" \
        "$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 | wc -l)" \
        "$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")" >>samples.txt
}

"$bench_build/cli/quillon-cli" --station --log units.jsonl --settings none.ini --port "$place" \
    load.sld >station.out 2>station.err &
station_pid=$!
start_s=$(date +%s.%N)
for unit in $(seq "$units"); do
    mkdir "unit-$unit"
    (cd "unit-$unit" && exec "$bench_build/sim/server/quillon-unit-sim" --pty --start-in-loader \
        --idle-exit 120 >unit.out 2>unit.log) &
    sim_pid=$!
    for _ in $(seq 200); do
        [[ -s "unit-$unit/unit.out" ]] && break
        sleep 0.02
    done
    device=$(head -n 1 "unit-$unit/unit.out")
    [[ -n "$device" ]] || bench_fail "quillon-unit-sim $unit did not start"
    ln -sfn "$device" "$place"
    # The station logs the unit once its run has ended; then the unit is pulled out.
    for _ in $(seq 600); do
        (($(log_lines) >= unit)) && break
        kill -0 "$station_pid" 2>/dev/null || bench_fail "the station ended at unit $unit"
        sleep 0.1
    done
    (($(log_lines) == unit)) || bench_fail "unit $unit: the log has $(log_lines) lines"
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
    rm -f "$place"
    stored=$(grep -c "^upload size=$size .* ok" "unit-$unit/unit.log" || true)
    [[ "$stored" == 1 ]] || bench_fail "unit $unit stored the file $stored times"
    if ((unit % sample_every == 0 || unit == 1)); then
        sample "$unit"
    fi
    rm -rf "unit-$unit"
done
end_s=$(date +%s.%N)
kill -INT "$station_pid"
wait "$station_pid" || true
station_pid=""

python3 - "$units" units.jsonl <<'EOF' || bench_fail "the station log is not one valid line per unit"
import json, sys
count = int(sys.argv[1])
lines = open(sys.argv[2]).read().splitlines()
assert len(lines) == count, f"{len(lines)} lines for {count} units"
for number, line in enumerate(lines, 1):
    entry = json.loads(line)
    assert entry["exit_status"] == 0, f"line {number}: exit status {entry['exit_status']}"
EOF

echo "unit rss_kib fds threads"
cat samples.txt
awk -v n="$units" -v s="$start_s" -v e="$end_s" -v every="$sample_every" '
    $1 == every { r0 = $2; f0 = $3; t0 = $4 }
    { r1 = $2; f1 = $3; t1 = $4; last = $1 }
    END {
        printf "station soak, %d units in a row on pseudo-terminals: %.0f units per hour | resident %.1f MB at unit %d, %.1f MB at unit %d | descriptors %d -> %d | threads %d -> %d | every unit stored once, one valid log line each\n",
            n, n / (e - s) * 3600, r0 / 1024, every, r1 / 1024, last, f0, f1, t0, t1 }' samples.txt
