#!/usr/bin/env bash
# Figure 1. How fast get_file_checksum reads a 512 MiB file from the page cache, next to the
# system's own tools on the same file: `sum -s FILE` (reading and summing bytes, the figure
# to beat by 1.5x) and `cat FILE > /dev/null` (reading alone, the floor, to stay within
# 1.2x of). Also printed: the same sum over the file mapped instead of read, for reference.
# The four are taken in turns, round after round, so that a change in the machine's load
# falls on all of them alike; each figure is the median of its rounds.
#
# Usage: bench/run-checksum.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/common.sh"

bench_build_targets quillon-bench-checksum
bench_make_work_dir
file="$bench_work/firmware-512MiB.bin"
head -c 512M /dev/urandom >"$file"
# Twice, so that every page is in the cache before anything is timed.
cat "$file" >/dev/null
cat "$file" >/dev/null
rounds=$((bench_runs * 2 + 1))

seconds_of() {
    local TIMEFORMAT=%R
    { time "$@" >/dev/null; } 2>&1
}
# One call of the benchmark's function, timed inside the benchmark; in seconds.
benchmark_seconds() {
    "$bench_build/bench/quillon-bench-checksum" --file="$file" --benchmark_filter="^$1/" \
        --benchmark_min_time=0.001 --benchmark_format=csv 2>/dev/null |
        awk -F, -v name="\"$1/real_time\"" '$1 == name { printf "%.4f\n", $3 / 1000 }'
}

for _ in $(seq "$rounds"); do
    echo "cat $(seconds_of cat "$file")"
    echo "sum $(seconds_of sum -s "$file")"
    echo "ours $(benchmark_seconds BM_get_file_checksum)"
    echo "mapped $(benchmark_seconds BM_sum_of_mapped_file)"
done >"$bench_work/rounds"
median_of() {
    awk -v what="$1" '$1 == what && $2 != "" { print $2 }' "$bench_work/rounds" | bench_median
}
cat_s=$(median_of cat)
sum_s=$(median_of sum)
ours_s=$(median_of ours) || bench_fail "quillon-bench-checksum gave no figure"
mapped_s=$(median_of mapped) || bench_fail "quillon-bench-checksum gave no mapped figure"

verdict=$(bench_verdict "s / o >= 1.5 && o / c <= 1.2" -v o="$ours_s" -v s="$sum_s" -v c="$cat_s")
awk -v o="$ours_s" -v s="$sum_s" -v c="$cat_s" -v m="$mapped_s" -v v="$verdict" \
    -v runs="$(bench_runs_text "$rounds")" '
    function against(time, other) {
        return time <= other ? sprintf("%.2fx faster", other / time) : sprintf("%.2fx slower", time / other)
    }
    BEGIN {
    printf "checksum 512 MiB (%s): %.3f s | sum -s %.3f s (%s) | cat %.3f s (%.2fx its time) | goal >=1.5x, <=1.2x: %s\n",
        runs, o, s, against(o, s), c, o / c, v
    printf "  for reference, the sum over the file mapped instead of read: %.3f s (%s than sum -s)\n",
        m, against(m, s) }'
