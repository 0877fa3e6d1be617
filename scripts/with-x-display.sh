#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb), then stops the display:
#   scripts/with-x-display.sh COMMAND [ARGS...]
# DISPLAY names the display and QT_QPA_PLATFORM=xcb puts Qt programs on it. The display has
# no window manager: windows go where the program puts them and have no frames.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: with-x-display.sh COMMAND [ARGS...]" >&2
    exit 2
fi
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "with-x-display: Xvfb is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

# Xvfb picks a free display number itself and writes it to the pipe it is given.
work=$(mktemp -d)
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
stop_display() {
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap stop_display EXIT

number=""
if read -r -t 20 number <"$work/display" && [ -n "$number" ]; then
    :
else
    echo "with-x-display: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"
