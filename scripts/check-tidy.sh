#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over every source of the product (not the
# tests) that the build folder BUILD (default build) compiles, JOBS at a time (default two per
# core).
#   scripts/check-tidy.sh [BUILD [JOBS]]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
cd "$root"
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-tidy: no $build/compile_commands.json; configure that build first" >&2
    exit 2
fi
mapfile -t sources < <(git ls-files 'platform/*.cpp' 'link/*.cpp' 'upload/*.cpp' 'script_engine/*.cpp' \
    'settings/*.cpp' 'terminal/*.cpp' 'tool/*.cpp' 'app/*.cpp' 'cli/*.cpp' 'sim/*.cpp' | while read -r source; do
    grep -q "\"file\": \"$root/$source\"" "$build/compile_commands.json" && echo "$source"
done)
jobs="${2:-$(( $(nproc 2>/dev/null || echo 2) * 2 ))}"
# The GCC-only warning options of the build mean nothing to clang. Each run counts, on its
# error stream, the warnings it left out (those of system headers); only findings are shown.
printf '%s\n' "${sources[@]}" |
    xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option \
        2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2)
echo "check-tidy: ${#sources[@]} sources checked"
