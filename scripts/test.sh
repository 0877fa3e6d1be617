#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, checks the product's
# sources with clang-tidy and runs every test, all of it under the address, leak and
# undefined-behaviour sanitizers. The engine is also built alone, without Qt, to prove it
# needs nothing but the standard library; its tests run there.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

"$root/scripts/install-deps.sh"

echo "== every source formatted with .clang-format" >&2
"$root/scripts/check-format.sh"

echo "== engine without Qt, with the address and undefined-behaviour sanitizers" >&2
cmake -S "$root" -B "$root/build-engine" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQUILLON_WITH_QT=OFF -DQUILLON_WERROR=ON -DQUILLON_SANITIZE=ON >/dev/null
cmake --build "$root/build-engine" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
"$root/build-engine/tests/quillon_tests" --gtest_brief=1

echo "== full build: the Qt adapters, the windows, the tools, with the same sanitizers" >&2
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLON_WITH_QT=ON \
    -DQUILLON_SANITIZE=ON -DQUILLON_WERROR=ON >/dev/null
cmake --build "$root/build" -j "$jobs"

# clang-tidy reads the full build's compile commands, so it comes after that build; it is
# bound by the processor, so one at a time per core is as quick as more.
echo "== clang-tidy over the product's sources" >&2
"$root/scripts/check-tidy.sh" "$root/build" "$jobs"

export QT_QPA_PLATFORM=offscreen
# The engine's tests ran above in one process; run one by one under a sanitizer, each would
# pay the sanitizer's start-up again. Most of the rest is end-to-end tests sitting out the
# unit's real pauses with the processor idle: four tests per core overlap those pauses.
ctest --test-dir "$root/build" --output-on-failure -j $((jobs * 4)) --timeout 300 -LE engine

# The window tests again on a real X display, where windows are mapped, exposed and painted
# by an X server, and on the bare font set of a minimal system (only DejaVu) as well as the
# machine's own: which fonts a machine has must not decide whether they pass.
bare_fonts="$root/build/bare-fonts"
mkdir -p "$bare_fonts"
cat >"$bare_fonts/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>$bare_fonts/cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
CONF
# Runs both window test programs, each behind the command prefix given.
window_tests() {
    for tests in quillon_gui_tests quillon_windows_tests; do
        "$@" "$root/build/tests/gui/$tests" --gtest_brief=1
    done
}
echo "== window tests on a real X display" >&2
window_tests "$root/scripts/with-x-display.sh"
echo "== window tests with only the bare fonts, offscreen and on a real X display" >&2
window_tests env FONTCONFIG_FILE="$bare_fonts/fonts.conf"
window_tests env FONTCONFIG_FILE="$bare_fonts/fonts.conf" "$root/scripts/with-x-display.sh"

echo "== the Windows runner: cross-built with mingw-w64, its tests under Wine" >&2
"$root/scripts/test-windows.sh"

echo "== fuzzing: every libFuzzer target for 30 s, from its kept corpus" >&2
"$root/fuzz/run.sh" --parallel "$jobs" 30
