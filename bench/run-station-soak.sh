#!/usr/bin/env bash
# Soak of the production line: one station loads units one after the other at each of its
# places, each unit a quillon-unit-sim of its own on a pseudo-terminal (no line rate: as fast
# as the system moves the bytes; a 4 KiB file), plugged in at a place (a symbolic link the
# station names with --port) and pulled out (the simulator ended, its device gone) once the
# station has logged it. Every 50 units the station process's resident memory, open file
# descriptors and threads are sampled. Checked at the end: every unit stored the file exactly
# once, whole; the log holds exactly one line per unit, each valid JSON with exit status 0.
#
# A unit takes some 10 s (the script's own waits), so several places fed at once bring a
# thousand units through the one station process in a working session instead of three hours.
#
# Usage: bench/run-station-soak.sh [BUILD_DIR]
#   QUILLON_SOAK_UNITS (default 1000), QUILLON_SOAK_PLACES (default 1; the units are shared)
set -euo pipefail
source "$(dirname "$0")/common.sh"

units=${QUILLON_SOAK_UNITS:-1000}
places=${QUILLON_SOAK_PLACES:-1}
sample_every=50
((units % places == 0)) || bench_fail "QUILLON_SOAK_UNITS must be a multiple of QUILLON_SOAK_PLACES"

bench_build_targets quillon-cli quillon-unit-sim
bench_make_work_dir
cd "$bench_work"
head -c 4096 /dev/urandom >firmware.bin
size=$(stat -c %s firmware.bin)
printf '_TC "^M"\n_QC "VER"\n_LF firmware.bin\n_LA 1000\n_LV V1\n_LD\n' >load.sld

station_pid=""
feeder_pids=()
stop_all() {
    for pid in "${feeder_pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    if [[ -n "$station_pid" ]]; then
        kill -TERM "$station_pid" 2>/dev/null && wait "$station_pid" 2>/dev/null
    fi
    bench_cleanup
}
trap stop_all EXIT

log_lines() {
    if [[ -f units.jsonl ]]; then wc -l <units.jsonl; else echo 0; fi
}
logged_at() {
    if [[ -f units.jsonl ]]; then grep -c "\"port\":\"$1\"" units.jsonl || true; else echo 0; fi
}
sample() {
    local unit=$1 pid=$station_pid
    printf '%d %d %d %d\n' "$unit" "$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")" \
        "$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 | wc -l)" \
        "$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")" >>samples.txt
}

# Plugs units into one place, one after the other; a failure is written to failed.txt.
feed_place() {
    local place_number=$1 count=$2 place="$bench_work/bay$1" n sim_pid fail
    fail() {
        echo "place $place_number, unit $n: $*" >>failed.txt
        [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null
        exit 1
    }
    for n in $(seq "$count"); do
        local folder="bay$place_number-unit-$n"
        sim_pid=""
        mkdir "$folder"
        (cd "$folder" && exec "$bench_build/sim/server/quillon-unit-sim" --pty \
            --start-in-loader --idle-exit 120 >unit.out 2>unit.log) &
        sim_pid=$!
        local device
        device=$(bench_device_of "$folder" 2>/dev/null || true)
        [[ -n "$device" ]] || fail "quillon-unit-sim did not start"
        ln -sfn "$device" "$place"
        # The station logs the unit once its run has ended; then the unit is pulled out.
        for _ in $(seq 600); do
            (($(logged_at "$place") >= n)) && break
            kill -0 "$station_pid" 2>/dev/null || fail "the station ended"
            sleep 0.1
        done
        (($(logged_at "$place") == n)) || fail "the log has $(logged_at "$place") lines for $place"
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        rm -f "$place"
        local stored
        stored=$(grep -c "^upload size=$size .* ok" "$folder/unit.log" || true)
        [[ "$stored" == 1 ]] || fail "stored the file $stored times"
        rm -rf "$folder"
    done
}

links=()
for p in $(seq "$places"); do
    links+=(--port "$bench_work/bay$p")
done
"$bench_build/cli/quillon-cli" --station --log units.jsonl --settings none.ini "${links[@]}" \
    load.sld >station.out 2>station.err &
station_pid=$!
start_s=$(date +%s.%N)
for p in $(seq "$places"); do
    feed_place "$p" $((units / places)) &
    feeder_pids+=($!)
done
next_sample=1
while (($(log_lines) < units)); do
    [[ -s failed.txt ]] && bench_fail "$(head -n 1 failed.txt)"
    kill -0 "$station_pid" 2>/dev/null || bench_fail "the station ended"
    if (($(log_lines) >= next_sample)); then
        sample "$(log_lines)"
        next_sample=$(((next_sample / sample_every + 1) * sample_every))
    fi
    sleep 0.2
done
for pid in "${feeder_pids[@]}"; do
    wait "$pid" || bench_fail "$(head -n 1 failed.txt 2>/dev/null || echo "a place's feeder failed")"
done
feeder_pids=()
sample "$units"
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
awk -v n="$units" -v places="$places" -v s="$start_s" -v e="$end_s" -v every="$sample_every" '
    NR == 1 { r0 = $2; f0 = $3; t0 = $4; first = $1 }
    !seen && $1 >= every { r0 = $2; f0 = $3; t0 = $4; first = $1; seen = 1 }
    { r1 = $2; f1 = $3; t1 = $4; last = $1 }
    END {
        printf "station soak, %d units in a row on pseudo-terminals at %d places: %.0f units per hour | resident %.1f MB at unit %d, %.1f MB at unit %d | descriptors %d -> %d | threads %d -> %d | every unit stored once, one valid log line each\n",
            n, places, n / (e - s) * 3600, r0 / 1024, first, r1 / 1024, last, f0, f1, t0, t1 }' samples.txt
