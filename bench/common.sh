# Shared by the bench/run-*.sh scripts; sourced, not run.
#
# Every script takes the build folder as its first argument (default build-bench) and builds
# what it needs there in Release, unless QUILLON_BENCH_BUILT=1 says run-all.sh already did.
# QUILLON_BENCH_RUNS sets how often each short figure is taken (default 5) and
# QUILLON_BENCH_LONG_RUNS how often each figure that takes minutes is (default 1); the median
# is reported.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_build=${1:-"$bench_root/build-bench"}
bench_runs=${QUILLON_BENCH_RUNS:-5}
bench_long_runs=${QUILLON_BENCH_LONG_RUNS:-1}

bench_fail() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

# Configures the optimised build and builds the given targets.
bench_build_targets() {
    [[ "${QUILLON_BENCH_BUILT:-0}" == 1 ]] && return 0
    cmake -S "$bench_root" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQUILLON_WITH_QT=ON -DQUILLON_BUILD_TESTS=OFF >/dev/null ||
        bench_fail "cannot configure $bench_build"
    cmake --build "$bench_build" -j 2 --target "$@" >"$bench_build/bench-build.log" 2>&1 ||
        bench_fail "cannot build $*; see $bench_build/bench-build.log"
}

# A fresh folder for one script's files, removed when the script ends. Sets bench_work.
bench_make_work_dir() {
    bench_work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-bench.XXXXXX")
    trap 'bench_cleanup' EXIT
}

unit_pid=""
bench_cleanup() {
    bench_stop_unit
    [[ -n "${bench_work:-}" ]] && rm -rf "$bench_work"
}

# Starts quillon-unit-sim on --pty or --tcp 0 with further knobs; its log goes to unit.log in
# the working folder. Sets unit_address to the device, or to the port on 127.0.0.1.
bench_start_unit() {
    local transport=$1
    shift
    local args=(--idle-exit 600 "$@")
    if [[ "$transport" == tcp ]]; then
        args=(--tcp 0 "${args[@]}")
    else
        args=(--pty "${args[@]}")
    fi
    : >"$bench_work/unit.out"
    "$bench_build/sim/server/quillon-unit-sim" "${args[@]}" >"$bench_work/unit.out" \
        2>"$bench_work/unit.log" &
    unit_pid=$!
    for _ in $(seq 100); do
        [[ -s "$bench_work/unit.out" ]] && break
        sleep 0.05
    done
    unit_address=$(head -n 1 "$bench_work/unit.out")
    unit_address=${unit_address#listening 127.0.0.1:}
    [[ -n "$unit_address" ]] || bench_fail "quillon-unit-sim did not start"
}

# Starts `count` units on pseudo-terminals in loader mode, each in a folder unit-N of its own
# with its unit.out and unit.log, with the further knobs given; adds their processes to
# unit_pids and sets links to --port DEVICE for each, for a gang's command line.
bench_start_gang_units() {
    local count=$1
    shift
    local i
    links=()
    for i in $(seq "$count"); do
        mkdir -p "unit-$i"
        (cd "unit-$i" && exec "$bench_build/sim/server/quillon-unit-sim" --pty --start-in-loader \
            "$@" >unit.out 2>unit.log) &
        unit_pids+=($!)
    done
    for i in $(seq "$count"); do
        local device
        device=$(bench_device_of "unit-$i")
        links+=(--port "$device")
    done
}

# Prints the device of the quillon-unit-sim started in FOLDER (the first line of its
# unit.out), waiting up to 5 s for it; fails the bench when it says nothing.
bench_device_of() {
    local folder=$1 device
    for _ in $(seq 100); do
        [[ -s "$folder/unit.out" ]] && break
        sleep 0.05
    done
    device=$(head -n 1 "$folder/unit.out")
    [[ -n "$device" ]] || bench_fail "quillon-unit-sim in $folder did not start"
    echo "$device"
}

bench_stop_unit() {
    if [[ -n "$unit_pid" ]]; then
        kill "$unit_pid" 2>/dev/null || true
        wait "$unit_pid" 2>/dev/null || true
        unit_pid=""
    fi
}

# The median of the numbers on standard input, one a line.
bench_median() {
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) exit 1
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The value of KEY in a line of KEY=VALUE pairs as the bench programs print them.
bench_field() {
    sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p"
}

# "met" when the awk condition holds for the given values, else "NOT met".
bench_verdict() {
    local condition=$1
    shift
    if awk "$@" "BEGIN { exit !($condition) }"; then echo met; else echo "NOT met"; fi
}

# Runs a command $2 times (a shell function or program that prints one number) and prints
# the median of what it printed.
bench_median_of() {
    local count=$1
    shift
    for _ in $(seq "$count"); do
        "$@" || bench_fail "a run of $1 failed"
    done | bench_median
}

bench_runs_text() {
    if [[ "$1" == 1 ]]; then echo "1 run"; else echo "median of $1"; fi
}
