#!/usr/bin/env bash
# Figure 6. The wall time of the whole test suite as scripts/test.sh runs it (ctest with four
# jobs per core, on Qt's offscreen platform), on a tree that is already built, so that only
# the tests are timed. Goal: under 60 s on 2 cores. Beside it: the same suite with one job
# per core (most of the suite's time is the real-time waits of the end-to-end tests, which
# leave the processor idle; more jobs overlap them), the processor time all tests took
# together, and the tests that take longest.
#
# Usage: bench/run-test-suite.sh [BUILD_DIR]
# QUILLON_BENCH_SUITE_TREE=DIR times the tests of that built tree; otherwise the suite is
# built as scripts/test.sh builds it (Debug, Qt, warnings as errors) in build-perf-suite.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bench_build_targets quillon-bench-measure
tree=${QUILLON_BENCH_SUITE_TREE:-"$bench_root/build-perf-suite"}
if [[ -z "${QUILLON_BENCH_SUITE_TREE:-}" ]]; then
    cmake -S "$bench_root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLON_WITH_QT=ON \
        -DQUILLON_SANITIZE=OFF -DQUILLON_WERROR=ON >/dev/null ||
        bench_fail "cannot configure $tree"
    cmake --build "$tree" -j 2 >"$tree/bench-build.log" 2>&1 ||
        bench_fail "cannot build the tests; see $tree/bench-build.log"
fi
[[ -f "$tree/CTestTestfile.cmake" ]] || bench_fail "$tree is not a built tree with tests"
bench_make_work_dir
cores=$(nproc 2>/dev/null || echo 2)
runs_text=$(bench_runs_text "$bench_long_runs")

# Runs the suite $bench_long_runs times with $1 jobs; prints "WALL CPU STATUS" per run. The
# log of the last run stays in ctest-JOBS.log. Each run starts as on a clean clone, as CI
# runs it: without the timings of earlier runs, by which ctest would start the longest first.
suite_runs() {
    local jobs=$1
    for _ in $(seq "$bench_long_runs"); do
        rm -f "$tree/Testing/Temporary/CTestCostData.txt"
        QT_QPA_PLATFORM=offscreen "$bench_build/bench/quillon-bench-measure" \
            --output "$bench_work/ctest-$jobs.log" -- \
            ctest --test-dir "$tree" -j "$jobs" --timeout 300 |
            awk '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
                   print f["wall_s"], f["cpu_s"], f["status"] }'
    done
}

# As scripts/test.sh runs it, and with one job per core for comparison.
jobs=$((cores * 4))
usual=$(suite_runs "$jobs")
fewer=$(suite_runs "$cores")
wall=$(echo "$usual" | cut -d ' ' -f 1 | bench_median)
cpu=$(echo "$usual" | cut -d ' ' -f 2 | bench_median)
wall_fewer=$(echo "$fewer" | cut -d ' ' -f 1 | bench_median)
log="$bench_work/ctest-$jobs.log"
count=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#' "$log" || true)
outcome=""
if echo "$usual $fewer" | awk '{ for (i = 3; i <= NF; i += 3) if ($i != 0) bad = 1 } END { exit !bad }'; then
    outcome=" (some tests FAILED)"
fi

verdict=$(bench_verdict "w < 60" -v w="$wall")
awk -v w="$wall" -v f="$wall_fewer" -v cpu="$cpu" -v j="$jobs" -v k="$cores" -v n="$count" \
    -v c="$verdict" -v o="$outcome" -v runs="$runs_text" 'BEGIN {
    printf "test suite, %d tests with ctest -j %d on %d cores (%s): %.1f s%s | with -j %d: %.1f s | CPU of all tests %.1f s | goal <60 s: %s\n",
        n, j, k, runs, w, o, k, f, cpu, c }'
echo "  longest tests of the last run with -j $jobs:"
sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/p' "$log" |
    sort -g -r | awk 'NR <= 5 { printf "    %6.1f s  %s\n", $1, $2 }'
if [[ -n "$outcome" ]]; then
    echo "  failed:"
    # Filters that read to the end: a reader that stops early would break the pipe.
    sed -n '/The following tests FAILED/,$p' "$log" |
        awk '/^[[:space:]]+[0-9]+ - / && ++n <= 10 { sub(/^[[:space:]]+/, "    "); print }'
fi
