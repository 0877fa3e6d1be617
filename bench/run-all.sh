#!/usr/bin/env bash
# The one bench command: builds what the figures need (Release, in build-bench unless
# --build DIR), takes every figure of docs/performance.md and prints each beside its
# reference and its goal, then all of them together.
#
# Usage: bench/run-all.sh [--build DIR] [--runs N] [--long-runs N] [FIGURE...]
#   FIGURE     checksum, upload, waiting-cpu, gang, startup, desktop-memory,
#              test-suite, line-rate (default: all, in that order; a full run takes
#              about 40 minutes)
#   --runs N       how often each short figure is taken (default 5; start-up 2N+1)
#   --long-runs N  how often each figure that takes minutes is taken (default 1)
# The median of the runs is reported. QUILLON_BENCH_SUITE_TREE=DIR times the tests of an
# already built tree instead of building one (see run-test-suite.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
all_figures=(checksum upload waiting-cpu gang startup desktop-memory test-suite line-rate)
figures=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --runs) export QUILLON_BENCH_RUNS=$2; shift 2 ;;
        --long-runs) export QUILLON_BENCH_LONG_RUNS=$2; shift 2 ;;
        -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *)
            [[ -x "$root/bench/run-$1.sh" ]] || { echo "run-all.sh: no figure $1" >&2; exit 2; }
            figures+=("$1"); shift ;;
    esac
done
[[ ${#figures[@]} -gt 0 ]] || figures=("${all_figures[@]}")
build=$(mkdir -p "$build" && cd "$build" && pwd)

machine() {
    local model memory
    model=$(sed -n 's/^model name[[:space:]]*: //p; T; q' /proc/cpuinfo)
    memory=$(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
    echo "$model, $(nproc) cores, $memory, Linux $(uname -r)"
}

echo "== $(date '+%Y-%m-%d %H:%M'), $(machine)"
echo "== load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "== building in $build (Release)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_WITH_QT=ON \
    -DQUILLON_BUILD_TESTS=OFF >/dev/null
if ! cmake --build "$build" -j 2 --target quillon quillon-cli quillon-unit-sim \
    quillon-bench-checksum quillon-bench-upload-virtual quillon-bench-measure \
    quillon-bench-startup quillon-bench-window-shown quillon-bench-poll-pass \
    >"$build/bench-build.log" 2>&1; then
    tail -n 30 "$build/bench-build.log" >&2
    echo "run-all.sh: the build failed; see $build/bench-build.log" >&2
    exit 1
fi
export QUILLON_BENCH_BUILT=1

results=$(mktemp "${TMPDIR:-/tmp}/quillon-bench-results.XXXXXX")
trap 'rm -f "$results"' EXIT
status=0
for figure in "${figures[@]}"; do
    echo "== $figure"
    if ! "$root/bench/run-$figure.sh" "$build" | tee -a "$results"; then
        echo "$figure: FAILED, no figure" | tee -a "$results"
        status=1
    fi
done

echo "== load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "== all figures"
grep -v '^  ' "$results"
exit "$status"
