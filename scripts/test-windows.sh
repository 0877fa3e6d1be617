#!/usr/bin/env bash
# The Windows runner's tests. quillon-cli.exe and the engine's tests are cross-built with
# mingw-w64 (scripts/build-windows.sh --tests); the engine's tests run under Wine, and
# quillon-cli.exe runs under Wine against quillon-unit-sim on a COM port of a Wine prefix and
# over TCP (tests/wine, built in build/ with the rest: run scripts/test.sh's full build first),
# and so does the desktop tool quillon.exe where it was built.
# Where Wine cannot start a program, the Wine runs are skipped with a message saying so.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-windows"

"$root/scripts/build-windows.sh" --tests

export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# No offer to install Mono or Gecko, which console programs never need.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# Making a prefix takes Wine up to a minute on a slow machine; one that cannot make it in
# five cannot start a program at all.
if ! command -v wine >/dev/null 2>&1 || ! timeout 300 wineboot --init >/dev/null 2>&1; then
    echo "== SKIPPED: the Windows runner's tests under Wine: Wine cannot start a program on" \
        "this machine (wineboot --init failed in $WINEPREFIX)" >&2
    exit 0
fi
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT

echo "== the engine's tests built for Windows, under Wine" >&2
timeout 600 wine "$build/tests/quillon_tests.exe" --gtest_brief=1

echo "== quillon-cli.exe under Wine against quillon-unit-sim" >&2
cmake --build "$root/build" --target quillon_wine_tests >/dev/null
QUILLON_WINDOWS_CLI="$build/cli/quillon-cli.exe" timeout 900 \
    "$root/build/tests/wine/quillon_wine_tests" --gtest_brief=1

# The desktop tool exists where Qt for Windows was built on this machine (a cache outside the
# tree that a fresh machine lacks until scripts/build-qt-windows.sh has run).
qt_prefix=$("$root/scripts/build-qt-windows.sh" --prefix)
if [ -f "$qt_prefix/.complete" ]; then
    echo "== quillon.exe under Wine on an X display against quillon-unit-sim" >&2
    QUILLON_WINDOWS_DESKTOP="$root/build-windows-desktop/app/windows/quillon.exe" timeout 600 \
        "$root/scripts/with-x-display.sh" "$root/build/tests/wine/quillon_wine_tests" \
        --gtest_brief=1 --gtest_filter='WindowsDesktopTest.*'
else
    echo "== SKIPPED: quillon.exe under Wine: Qt for Windows is not built on this machine" \
        "(scripts/build-qt-windows.sh builds it into $qt_prefix)" >&2
fi
