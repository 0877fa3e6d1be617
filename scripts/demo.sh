#!/usr/bin/env bash
# The tool against the simulated unit: builds Quillon and starts quillon-unit-sim on a
# pseudo-terminal. With a display, the desktop tool opens with the unit on COM1 and the
# example scripts at hand; without one (or with --headless), examples/demo.sld runs through
# quillon-cli and the transcript and the result are shown.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-demo"
headless=0
if [ "${1:-}" = "--headless" ]; then
    headless=1
    shift
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    headless=1
fi
script="${1:-$root/examples/demo.sld}"
script=$(cd "$(dirname "$script")" && pwd)/$(basename "$script")

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target quillon-cli quillon-unit-sim quillon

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
if [ "$headless" -eq 0 ]; then
    echo "== the desktop tool finds the unit on COM1; open examples/demo.sld with"
    echo "   \"Open script file to read and upload\"; the unit's log is in $unit_log"
    (cd "$root/examples" && QUILLON_COM1="$device" "$build/app/windows/quillon")
    exit 0
fi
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
