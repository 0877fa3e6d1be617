#!/usr/bin/env bash
# Figure 2, and quillon-cli's part of figure 5. What the tool adds to a load beyond the pauses
# the unit needs: the same script loads a 1 MiB and a 16 MiB file into quillon-unit-sim over
# TCP loopback and over a pseudo-terminal, timed in real time, and runs on the simulated
# platform, where only those pauses take time. Goal: real / simulated within 1.03. The same
# runs give quillon-cli's peak resident memory: under 40 MB, and no more for the larger file.
#
# Usage: bench/run-upload.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/common.sh"

bench_build_targets quillon-cli quillon-unit-sim quillon-bench-upload-virtual \
    quillon-bench-measure
bench_make_work_dir
cd "$bench_work"
printf '_TC "^M"\n_LF firmware.bin\n_LA 1000\n_LV V1\n_LD\n' >load.sld
runs_text=$(bench_runs_text "$bench_long_runs")

# One real load; prints the measure line of quillon-cli.
load_once() {
    local link=$1
    bench_start_unit "$link" --start-in-loader
    local target=(--port "$unit_address")
    [[ "$link" == tcp ]] && target=(--tcp "127.0.0.1:$unit_address")
    local measured
    measured=$("$bench_build/bench/quillon-bench-measure" --output cli.log -- \
        "$bench_build/cli/quillon-cli" --settings none.ini "${target[@]}" load.sld)
    bench_stop_unit
    if ! grep -q "upload size=$(stat -c %s firmware.bin) .* ok" unit.log ||
        [[ "$(echo "$measured" | bench_field status)" != 0 ]]; then
        cat cli.log >&2
        bench_fail "the load over $link did not reach the unit whole"
    fi
    echo "$measured"
}

declare -A peak_kib
for link in tcp pty; do
    for size in 1 16; do
        head -c "${size}M" /dev/urandom >firmware.bin
        measures=$(for _ in $(seq "$bench_long_runs"); do load_once "$link"; done)
        real_s=$(echo "$measures" | bench_field wall_s | bench_median)
        peak_kib[$link$size]=$(echo "$measures" | bench_field max_rss_kib | bench_median)
        virtual_option=--tcp
        [[ "$link" == pty ]] && virtual_option=--serial
        virtual_ms=$("$bench_build/bench/quillon-bench-upload-virtual" "$virtual_option" load.sld)
        name="over TCP loopback"
        line_polls_ms=0
        if [[ "$link" == pty ]]; then
            name="over a pseudo-terminal"
            # The simulated line takes each 2000-byte block at its next 1 ms tick, so the
            # transfer polls once for every block; a pseudo-terminal takes the block at once
            # and needs no such poll, so those milliseconds are no pause of the unit's.
            line_polls_ms=$(( ($(stat -c %s firmware.bin) + 1999) / 2000 ))
        fi
        verdict=$(bench_verdict "r * 1000 / (v - p) <= 1.03" -v r="$real_s" -v v="$virtual_ms" \
            -v p="$line_polls_ms")
        awk -v size="$size" -v name="$name" -v r="$real_s" -v v="$virtual_ms" -v c="$verdict" \
            -v p="$line_polls_ms" -v runs="$runs_text" 'BEGIN {
            polls = p > 0 ? sprintf(" less %.2f s of line polls", p / 1000) : ""
            printf "upload %d MiB %s (%s): %.2f s | simulated %.2f s%s (%.3fx) | goal <=1.03x: %s\n",
                size, name, runs, r, v / 1000, polls, r * 1000 / (v - p), c }'
    done
done

for link in tcp pty; do
    small=${peak_kib[${link}1]}
    large=${peak_kib[${link}16]}
    # Holding the file would add its 15 MiB; a tenth of that is noise of the allocator.
    verdict=$(bench_verdict "l * 1024 < 40e6 && (l - s) * 1024 < 1.5 * 1048576" -v l="$large" \
        -v s="$small")
    awk -v l="$large" -v s="$small" -v link="$link" -v c="$verdict" -v runs="$runs_text" 'BEGIN {
        printf "quillon-cli peak memory, 16 MiB load over %s (%s): %.1f MB | 1 MiB load %.1f MB (%+.1f MB) | goal <40 MB, no growth: %s\n",
            link, runs, l * 1024 / 1e6, s * 1024 / 1e6, (l - s) * 1024 / 1e6, c }'
done
