#!/usr/bin/env bash
# How fast get_file_checksum reads a 512 MiB file from the page cache, next to the system's
# own tools on the same file: `cat FILE > /dev/null` (reading alone, the floor) and
# `sum -s FILE` (reading and summing bytes, the figure to match or beat).
#
# Usage: bench/run-checksum.sh [BUILD_DIR]   (default: build-bench, configured as Release)
# QUILLON_BENCH_BINARY=path skips the build and runs that binary instead.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-bench"}
binary=${QUILLON_BENCH_BINARY:-}

if [[ -z "$binary" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQUILLON_WITH_QT=OFF -DQUILLON_BUILD_TESTS=OFF >/dev/null
    if ! cmake --build "$build" -j 2 --target quillon-bench-checksum >/dev/null; then
        echo "run-checksum.sh: cannot build quillon-bench-checksum;" \
            "is add_subdirectory(bench) in the root CMakeLists.txt?" >&2
        exit 1
    fi
    binary="$build/bench/quillon-bench-checksum"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
file="$work/firmware-512MiB.bin"
head -c 512M /dev/urandom >"$file"
size=$(stat -c %s "$file")
# Twice, so that every page is in the cache before anything is timed.
cat "$file" >/dev/null
cat "$file" >/dev/null

# The best of five runs of a command, in seconds.
best_of_five() {
    local best="" seconds
    for _ in 1 2 3 4 5; do
        seconds=$( { TIMEFORMAT=%R; time "$@" >/dev/null; } 2>&1 )
        if [[ -z "$best" ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$seconds
        fi
    done
    echo "$best"
}

report() {
    awk -v name="$1" -v s="$2" -v bytes="$size" \
        'BEGIN { printf "%-22s %7.3f s  %8.0f MiB/s\n", name, s, bytes / s / 1048576 }'
}

cat_seconds=$(best_of_five cat "$file")
sum_seconds=$(best_of_five sum -s "$file")
# The benchmark's own best of five repetitions, real time in milliseconds.
ours_ms=$("$binary" --file="$file" --benchmark_repetitions=5 --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 == "\"BM_get_file_checksum/real_time\"" { if (best == "" || $3 < best) best = $3 }
             END { print best }')
ours_seconds=$(awk -v ms="$ours_ms" 'BEGIN { printf "%.3f", ms / 1000 }')

echo "512 MiB from the page cache, best of five:"
report "cat FILE > /dev/null" "$cat_seconds"
report "sum -s FILE" "$sum_seconds"
report "get_file_checksum" "$ours_seconds"
awk -v ours="$ours_seconds" -v sum="$sum_seconds" 'BEGIN {
    printf "get_file_checksum takes %.2f times the time of sum -s (at most 1 is the goal)\n",
        ours / sum }'
