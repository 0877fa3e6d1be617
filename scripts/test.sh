#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test.
# Also builds the engine alone, without Qt, to prove it needs nothing but the standard library.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

"$root/scripts/install-deps.sh"

echo "== engine without Qt" >&2
cmake -S "$root" -B "$root/build-engine" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQUILLON_WITH_QT=OFF -DQUILLON_WERROR=ON >/dev/null
cmake --build "$root/build-engine" -j "$jobs"

echo "== full build" >&2
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLON_WERROR=ON >/dev/null
cmake --build "$root/build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 300
