#!/usr/bin/env bash
# The desktop tool's part of figure 5: peak resident memory of `quillon` running a script
# that loads a 1 MiB and a 16 MiB file into quillon-unit-sim on a pseudo-terminal, in
# automatic mode (RunMode AUTOMATIC in QuillonDefault.ini runs the script at start and
# ends the program), on Qt's offscreen platform. Goal: under 120 MB, and no more for the
# larger file.
#
# Usage: bench/run-desktop-memory.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/common.sh"

bench_build_targets quillon quillon-unit-sim quillon-bench-measure
bench_make_work_dir
cd "$bench_work"
# Settings are positional; lines without "=" count and change nothing.
{
    echo "ComPort=COM1"
    for position in 2 3 4 5; do echo "Setting$position"; done
    echo "AutoScriptFile=load.sld"
    echo "ScriptFolder"
    echo "RunMode=AUTOMATIC"
} >QuillonDefault.ini
printf '_TC "^M"\n_LF firmware.bin\n_LA 1000\n_LV V1\n_LD\n' >load.sld
runs_text=$(bench_runs_text "$bench_long_runs")

# One automatic run; prints the peak resident memory in KiB.
run_once() {
    bench_start_unit pty --start-in-loader
    local measured
    measured=$(QT_QPA_PLATFORM=offscreen QUILLON_COM1="$unit_address" \
        "$bench_build/bench/quillon-bench-measure" --output desktop.log -- \
        "$bench_build/app/windows/quillon")
    bench_stop_unit
    if ! grep -q "upload size=$(stat -c %s firmware.bin) .* ok" unit.log ||
        [[ "$(echo "$measured" | bench_field status)" != 0 ]]; then
        cat desktop.log >&2
        bench_fail "the desktop tool did not load the file into the unit"
    fi
    echo "$measured" | bench_field max_rss_kib
}

declare -A peak_kib
for size in 1 16; do
    head -c "${size}M" /dev/urandom >firmware.bin
    peak_kib[$size]=$(bench_median_of "$bench_long_runs" run_once)
done
small=${peak_kib[1]}
large=${peak_kib[16]}
# Holding the file would add its 15 MiB; a tenth of that is noise of the allocator.
verdict=$(bench_verdict "l * 1024 < 120e6 && (l - s) * 1024 < 1.5 * 1048576" -v l="$large" \
    -v s="$small")
awk -v l="$large" -v s="$small" -v c="$verdict" -v runs="$runs_text" 'BEGIN {
    printf "desktop peak memory, script loading 16 MiB over a pseudo-terminal (%s): %.1f MB | 1 MiB load %.1f MB (%+.1f MB) | goal <120 MB, no growth: %s\n",
        runs, l * 1024 / 1e6, s * 1024 / 1e6, (l - s) * 1024 / 1e6, c }'
