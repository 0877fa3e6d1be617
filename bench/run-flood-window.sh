#!/usr/bin/env bash
# A unit that floods the window: quillon-unit-sim on a pseudo-terminal starts sending
# 3 000 000 bytes at the line rate as soon as the desktop tool's probe reaches it, and the
# desktop tool (on an X server of its own, Xvfb) falls back to the configured port and shows
# the text in its terminal pane. Measured while the text arrives, at each line rate: the
# desktop tool's processor time as a share of one core, its resident memory, and how long a
# click on the menu bar takes to open the menu, seen by the X server (quillon-bench-popup,
# median of 5 clicks). Goals at 921600 baud: under 10 % of a core, a menu within 100 ms,
# memory that does not grow.
#
# Usage: bench/run-flood-window.sh [BUILD_DIR]
#        QUILLON_FLOOD_RATES (default "115200 921600"), QUILLON_FLOOD_SECONDS (default 15)
set -euo pipefail
source "$(dirname "$0")/common.sh"

rates=${QUILLON_FLOOD_RATES:-"115200 921600"}
window_s=${QUILLON_FLOOD_SECONDS:-15}
flood_bytes=3000000

command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    bench_fail "needs Xvfb and xdotool"
bench_build_targets quillon quillon-unit-sim quillon-bench-popup
bench_make_work_dir
cd "$bench_work"
# Settings are positional; lines without "=" count and change nothing.
echo "ComPort=COM1" >QuillonDefault.ini

# An X server of its own, on the first free display, which it names.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display.txt >xvfb.log 2>&1 &
xvfb_pid=$!
desktop_pid=""
stop_all() {
    if [[ -n "$desktop_pid" ]]; then
        kill "$desktop_pid" 2>/dev/null || true
        wait "$desktop_pid" 2>/dev/null || true
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    bench_cleanup
}
trap stop_all EXIT
for _ in $(seq 100); do
    [[ -s display.txt ]] && break
    sleep 0.05
done
[[ -s display.txt ]] || bench_fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 display.txt)"

cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}
rss_kib() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"
}
# Bytes the process has written so far: the unit's, what the pane was sent.
written_bytes() {
    awk '/^wchar:/ { print $2 }' "/proc/$1/io"
}
now_ms() {
    date +%s%3N
}

# Milliseconds from a click on the menu bar's "Communication" menu (the first item, "Exit", is
# an action of its own) to the X server mapping its popup, then the milliseconds the click
# program needs to start and end on its own (part of the first figure): medians of 5.
menu_click_ms() {
    "$bench_build/bench/quillon-bench-popup" "$1" 70 10 5 ||
        bench_fail "the menu did not open"
}

# First, for reference, a unit that sends nothing: what the clicks cost without the flood.
for rate in silent $rates; do
    if [[ "$rate" == silent ]]; then
        bench_start_unit pty --silent
    else
        bench_start_unit pty --line-rate "$rate" --flood "$flood_bytes"
    fi
    QUILLON_COM1="$unit_address" "$bench_build/app/windows/quillon" >desktop.log 2>&1 &
    desktop_pid=$!
    # The probe waits for a prompt twice, the fallback opens the port: the flood is on, and
    # the splash window has given way to the main window (its caption: "BRAND :- Quillon").
    sleep 3
    window=$(xdotool search --onlyvisible --pid "$desktop_pid" --name ':- ' | head -n 1)
    [[ -n "$window" ]] || bench_fail "the desktop tool showed no main window"
    grep -q "line: " unit.log || bench_fail "the desktop tool's probe did not reach the unit"
    ticks_start=$(cpu_ticks "$desktop_pid")
    sent_start=$(written_bytes "$unit_pid")
    wall_start=$(now_ms)
    sleep "$window_s"
    ticks_end=$(cpu_ticks "$desktop_pid")
    sent_end=$(written_bytes "$unit_pid")
    wall_end=$(now_ms)
    rss_mid=$(rss_kib "$desktop_pid")
    read -r clicks click_start < <(menu_click_ms "$window")
    rss_end=$(rss_kib "$desktop_pid")
    hz=$(getconf CLK_TCK)
    kill "$desktop_pid"
    wait "$desktop_pid" 2>/dev/null || true
    desktop_pid=""
    bench_stop_unit
    name="flooding unit at $rate baud"
    [[ "$rate" == silent ]] && name="silent unit (reference)"
    awk -v t=$((ticks_end - ticks_start)) -v hz="$hz" -v w=$((wall_end - wall_start)) \
        -v name="$name" -v m="$rss_mid" -v e="$rss_end" -v c="$clicks" \
        -v s="$click_start" -v b=$((sent_end - sent_start)) 'BEGIN {
        cpu = t / hz / (w / 1000) * 100
        printf "%s: %.1f KB/s reached the pane | desktop CPU %.1f%% of a core over %.1f s | resident %.1f MB, %.1f MB after the clicks | menu click to popup %.1f ms, of which %.1f ms start the click program (medians of 5)\n",
            name, b / (w / 1000) / 1000, cpu, w / 1000, m / 1024, e / 1024, c, s }'
done
