#!/usr/bin/env bash
# What the tool adds to a load beyond the pauses the unit needs: the same script loads a
# 1 MiB and a 16 MiB file into quillon-unit-sim over TCP loopback, timed in real time, and
# runs on the simulated platform, where only those pauses take time. Goal: real / virtual
# within 1.03.
#
# Usage: bench/run-upload.sh [BUILD_DIR]   (default: build-bench, configured as Release)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-bench"}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_WITH_QT=ON \
    -DQUILLON_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target quillon-cli quillon-unit-sim \
    quillon-bench-upload-virtual >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-upload-bench.XXXXXX")
unit_pid=""
cleanup() {
    [[ -n "$unit_pid" ]] && kill "$unit_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
printf '_TC "^M"\n_LF firmware.bin\n_LA 1000\n_LV V1\n_LD\n' >load.sld

now_ms() { date +%s%3N; }

for size in 1M 16M; do
    head -c "$size" /dev/urandom >firmware.bin
    "$build/sim/server/quillon-unit-sim" --tcp 0 --start-in-loader --idle-exit 120 \
        >unit.out 2>unit.log &
    unit_pid=$!
    for _ in $(seq 50); do
        [[ -s unit.out ]] && break
        sleep 0.1
    done
    port=$(sed -n 's/^listening 127.0.0.1://p' unit.out)

    start=$(now_ms)
    "$build/cli/quillon-cli" --settings none.ini --tcp "127.0.0.1:$port" load.sld \
        >/dev/null 2>cli.log
    real_ms=$(( $(now_ms) - start ))
    kill "$unit_pid" 2>/dev/null || true
    wait "$unit_pid" 2>/dev/null || true
    unit_pid=""
    if ! grep -q "stored\|upload size=.* ok" unit.log; then
        echo "run-upload.sh: the $size load did not reach the unit" >&2
        cat cli.log >&2
        exit 1
    fi
    virtual_ms=$("$build/bench/quillon-bench-upload-virtual" load.sld)
    awk -v size="$size" -v real="$real_ms" -v virt="$virtual_ms" 'BEGIN {
        printf "upload %-4s over TCP loopback: real %.2f s, simulated %.2f s, ratio %.3f (goal <= 1.03)\n",
               size, real / 1000, virt / 1000, real / virt }'
done
