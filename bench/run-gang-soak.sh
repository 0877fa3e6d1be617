#!/usr/bin/env bash
# Soak of a gang: eight quillon-unit-sim units on pseudo-terminals, each paced at the line
# rate, load one large file at once through one gang of quillon-cli, for as long as the line
# takes. Every few seconds the gang process's resident memory, open file descriptors and
# threads are sampled; the first sample, taken as the gang starts, is left out of the figure. Checked at the end: every unit
# stored the file exactly once, whole, and the gang ended with exit status 0.
#
# Usage: bench/run-gang-soak.sh [BUILD_DIR]
#        QUILLON_SOAK_FILE_MIB (default 8), QUILLON_SOAK_BAUD (default 460800),
#        QUILLON_SOAK_SAMPLE_S (default 10)
set -euo pipefail
source "$(dirname "$0")/common.sh"

mib=${QUILLON_SOAK_FILE_MIB:-8}
baud=${QUILLON_SOAK_BAUD:-460800}
every_s=${QUILLON_SOAK_SAMPLE_S:-10}
count=8

bench_build_targets quillon-cli quillon-unit-sim
bench_make_work_dir
cd "$bench_work"
head -c "${mib}M" /dev/urandom >firmware.bin
size=$(stat -c %s firmware.bin)
printf '_TC "^M"\n_QC "VER"\n_LF firmware.bin\n_LA 1000\n_LV V1\n_LD\n' >load.sld

unit_pids=()
gang_pid=""
stop_all() {
    [[ -n "$gang_pid" ]] && { kill "$gang_pid" 2>/dev/null || true; }
    for pid in "${unit_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    bench_cleanup
}
trap stop_all EXIT

bench_start_gang_units "$count" --line-rate "$baud" --idle-exit 3600

start_s=$(date +%s)
"$bench_build/cli/quillon-cli" --settings none.ini "${links[@]}" load.sld >gang.out 2>gang.err &
gang_pid=$!
echo "second rss_kib fds threads" >samples.txt
while kill -0 "$gang_pid" 2>/dev/null; do
    if [[ -r "/proc/$gang_pid/status" ]]; then
        printf '%d %s %s %s\n' $(($(date +%s) - start_s)) \
            "$(awk '/^VmRSS:/ { print $2 }' "/proc/$gang_pid/status" 2>/dev/null)" \
            "$(find "/proc/$gang_pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)" \
            "$(awk '/^Threads:/ { print $2 }' "/proc/$gang_pid/status" 2>/dev/null)" >>samples.txt
    fi
    sleep "$every_s"
done
status=0
wait "$gang_pid" || status=$?
gang_pid=""
end_s=$(date +%s)
[[ "$status" == 0 ]] || { cat gang.err >&2; bench_fail "the gang ended with exit status $status"; }
for i in $(seq "$count"); do
    stored=$(grep -c "^upload size=$size .* ok" "unit-$i/unit.log" || true)
    [[ "$stored" == 1 ]] || bench_fail "unit $i stored the file $stored times"
done

cat samples.txt
awk -v n="$count" -v mib="$mib" -v baud="$baud" -v w=$((end_s - start_s)) '
    NR == 3 { r0 = $2; f0 = $3; t0 = $4; s0 = $1 }
    NR > 2 && $2 != "" { r1 = $2; f1 = $3; t1 = $4; s1 = $1; if ($2 > rmax) rmax = $2 }
    END {
        printf "gang soak, %d units loading %d MiB each at %d baud: %d s | gang resident %.1f MB at %d s, %.1f MB at %d s (peak %.1f MB) | descriptors %d -> %d | threads %d -> %d | every unit stored the file once, whole\n",
            n, mib, baud, w, r0 / 1024, s0, r1 / 1024, s1, rmax / 1024, f0, f1, t0, t1 }' samples.txt
