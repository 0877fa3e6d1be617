#!/usr/bin/env bash
# Figure 4. Start-up: the desktop tool from process start to its main window drawn, with
# SkipComProbe TRUE so that no port is probed (Qt's offscreen platform, so no display is
# needed); and quillon-cli from process start to the first byte on the wire, over a
# pseudo-terminal and over TCP, with a script whose first line sends at once.
# Goals: under 300 ms and under 100 ms.
#
# Usage: bench/run-startup.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/common.sh"

bench_build_targets quillon-cli quillon-bench-startup quillon-bench-window-shown
bench_make_work_dir
cd "$bench_work"
# Settings are positional: 24 lines without "=" count and change nothing; the 25th skips
# the probe.
{
    for position in $(seq 24); do echo "Setting$position"; done
    echo "SkipComProbe=TRUE"
} >QuillonDefault.ini
printf '_SC "VER^M"\n' >first.sld
runs=$((bench_runs * 2 + 1))
runs_text=$(bench_runs_text "$runs")
startup=$bench_build/bench/quillon-bench-startup

window_ms() {
    QT_QPA_PLATFORM=offscreen "$startup" --window --output window.log -- \
        "$bench_build/bench/quillon-bench-window-shown" | bench_field start_ms
}
first_byte_ms() {
    local link=$1 target=(--port "{device}")
    [[ "$link" == tcp ]] && target=(--tcp "127.0.0.1:{port}")
    "$startup" "--$link" --output cli.log -- "$bench_build/cli/quillon-cli" --settings none.ini \
        "${target[@]}" first.sld | bench_field start_ms
}

ms=$(bench_median_of "$runs" window_ms)
awk -v ms="$ms" -v c="$(bench_verdict "m < 300" -v m="$ms")" -v runs="$runs_text" 'BEGIN {
    printf "desktop start to main window drawn (%s): %.0f ms | goal <300 ms: %s\n", runs, ms, c }'
for link in pty tcp; do
    ms=$(bench_median_of "$runs" first_byte_ms "$link")
    name="a pseudo-terminal"
    [[ "$link" == tcp ]] && name="TCP"
    awk -v ms="$ms" -v c="$(bench_verdict "m < 100" -v m="$ms")" -v name="$name" \
        -v runs="$runs_text" 'BEGIN {
        printf "quillon-cli start to first byte on %s (%s): %.0f ms | goal <100 ms: %s\n",
            name, runs, ms, c }'
done
