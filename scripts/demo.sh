#!/usr/bin/env bash
# The tool against the simulated unit: builds Quillon, starts quillon-unit-sim on a
# pseudo-terminal, runs examples/demo.sld through quillon-cli and shows what happened.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-demo"
script="${1:-$root/examples/demo.sld}"
script=$(cd "$(dirname "$script")" && pwd)/$(basename "$script")

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target quillon-cli quillon-unit-sim

work=$(mktemp -d)
unit_log="$work/unit.log"
"$build/sim/server/quillon-unit-sim" --pty --store "$work/stored" --idle-exit 120 \
    >"$work/unit.out" 2>"$unit_log" &
unit_pid=$!
trap 'kill "$unit_pid" 2>/dev/null || true; wait "$unit_pid" 2>/dev/null || true' EXIT

for _ in $(seq 50); do
    [ -s "$work/unit.out" ] && break
    sleep 0.1
done
device=$(head -n 1 "$work/unit.out")
if [ -z "$device" ]; then
    echo "demo: the simulated unit did not start" >&2
    exit 1
fi

echo "== simulated unit on $device"
echo "== running $(basename "$script") with quillon-cli"
echo "-- what the unit sent (standard output), then status and messages (standard error):"
set +e
(cd "$(dirname "$script")" && "$build/cli/quillon-cli" --port "$device" --answer ok "$script")
status=$?
set -e
echo
echo "-- what the unit received, line by line, and what it stored:"
sed 's/^/   /' "$unit_log"
if [ "$script" = "$root/examples/demo.sld" ]; then
    if cmp -s "$root/examples/demo-firmware.bin" "$work/stored/file-1.bin"; then
        echo "== the unit stored demo-firmware.bin byte for byte"
    else
        echo "== the unit did NOT store demo-firmware.bin as sent" >&2
        status=1
    fi
fi
echo "== quillon-cli ended with exit status $status"
exit "$status"
