#!/usr/bin/env bash
# A tour of the desktop tool as an operator uses it, on a virtual X display of its own: starts
# quillon-unit-sim (one unit on a pseudo-terminal as COM1, one on TCP) and quillon, drives them
# with the real mouse and keyboard (xdotool), and saves numbered screenshots, each with a line
# in tour.txt saying what it shows.
#   scripts/gui-tour.sh [OUTPUT_DIR]        (default: build/gui-tour)
# Look at the pictures: text cut off, overlapping controls, a black or stale window or an
# unreadable font are faults.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLON_BUILD_DIR:-$root/build}"
out="${1:-$build/gui-tour}"
# The Windows part runs where scripts/build-windows.sh has built quillon.exe.
windows_desktop="$root/build-windows-desktop/app/windows/quillon.exe"

if [ -z "${QUILLON_TOUR_DISPLAY:-}" ]; then
    "$root/scripts/install-deps.sh"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLON_WITH_QT=ON \
            -DQUILLON_SANITIZE=OFF -DQUILLON_WERROR=ON >/dev/null
    fi
    cmake --build "$build" --target quillon quillon-unit-sim screen_grab cover_window
    if [ -f "$windows_desktop" ]; then
        cmake --build "$build" --target quillon_wine_tests
    fi
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    QUILLON_TOUR_DISPLAY=1 QUILLON_BUILD_DIR="$build" \
        exec "$root/scripts/with-x-display.sh" "$0" "$out"
fi

rm -f "$out"/*.png "$out/tour.txt"
work=$(mktemp -d)
pids=()
finish() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap finish EXIT

shot=0
# Saves the screen as the next numbered picture, with its line in tour.txt.
snap() {
    local name="$1" caption="$2"
    shot=$((shot + 1))
    local file
    file=$(printf '%02d-%s.png' "$shot" "$name")
    "$build/tests/gui/screen_grab" "$out/$file"
    printf '%s: %s\n' "$file" "$caption" >>"$out/tour.txt"
    echo "gui-tour: $file: $caption" >&2
}
pause() { sleep "$1"; }
key() { xdotool key --delay 60 "$@"; pause 0.3; }
type_text() { xdotool type --delay 40 "$1"; pause 0.3; }
# A click at x y inside the main window's client area (below the menu bar).
click_client() {
    xdotool mousemove --window "$main" "$1" $(($2 + menu_bar)) click 1
    pause 0.4
}
# Over a title of the menu bar: Exit, Communication or Terminal.
hover_menu() {
    local x
    case "$1" in
        Exit) x=20 ;;
        Communication) x=94 ;;
        Terminal) x=180 ;;
    esac
    xdotool mousemove --window "$main" "$x" $((menu_bar / 2))
    pause 0.4
}
# Opens a menu with a click, then again from the keyboard, which leaves its first item
# chosen: the keys after it walk the menu from there.
click_menu() {
    hover_menu "$1"
    xdotool click 1
    pause 0.4
    key Escape Down
}
wait_for_window() {
    local found
    for _ in $(seq 1500); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.02
    done
    echo "gui-tour: no window \"$1\" appeared" >&2
    return 1
}
# Waits until the status line has read `text` (each new status text is a line of the log) at
# least `count` times in all.
wait_for_status() {
    for _ in $(seq 240); do
        local seen
        seen=$(grep -cFx "$1" "$work/status.log" 2>/dev/null || true)
        [ "${seen:-0}" -ge "$2" ] && return 0
        sleep 0.25
    done
    echo "gui-tour: the status line never read \"$1\" $2 times" >&2
    return 1
}
wait_until_gone() {
    for _ in $(seq 600); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    echo "gui-tour: the window \"$1\" did not go away" >&2
    return 1
}

# The units: one on a pseudo-terminal as COM1, one on TCP for the Ethernet window.
"$build/sim/server/quillon-unit-sim" --pty --store "$work/stored" --idle-exit 300 \
    >"$work/pty.out" 2>"$work/pty.log" &
pids+=($!)
"$build/sim/server/quillon-unit-sim" --tcp 0 --store "$work/stored-tcp" --idle-exit 300 >"$work/tcp.out" 2>"$work/tcp.log" &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/pty.out" ] && [ -s "$work/tcp.out" ] && break
    sleep 0.05
done
device=$(head -n 1 "$work/pty.out")
tcp_port=$(head -n 1 "$work/tcp.out" | sed 's/.*://')

# A script with a load large enough to watch: its pauses are where a window once froze.
mkdir -p "$work/scripts"
head -c 1048576 /dev/urandom >"$work/scripts/tour-firmware.bin"
cat >"$work/scripts/tour.sld" <<'SLD'
; The tour's load: the unit's version, then 1 MiB into flash, 6 s of pause after the data.
_TC "^M"
_QC "VER"
_LP 6
_LF tour-firmware.bin
_LA 8000
_LV DATE
_LD
_QC "VER"
_FI
SLD

cd "$work/scripts"
QUILLON_COM1="$device" QUILLON_STATUS_LOG="$work/status.log" "$build/app/windows/quillon" \
    >"$work/quillon.out" 2>&1 &
quillon_pid=$!
pids+=("$quillon_pid")

main=$(wait_for_window '^Marrowind Inc\. :- Quillon$')
# The start-up probes COM1 before the window appears; it is centred once shown.
pause 1.5
eval "$(xdotool getwindowgeometry --shell "$main")"
menu_bar=$((HEIGHT - 425))
main_x=$X
main_y=$Y
# Another program's window, out of the way until the tour moves it over the pane.
"$build/tests/gui/cover_window" >/dev/null 2>&1 &
pids+=($!)
cover=$(wait_for_window '^cover$')
xdotool windowactivate "$main" 2>/dev/null || true
pause 0.3
xdotool mousemove 5 5
snap start "The main window after start-up: the unit found on COM 1, status line \"Established communication on COM 1\", the terminal pane empty (the display has no window manager to give the new window the focus)."

hover_menu Communication
hover_menu Exit
snap menu-hover "The mouse over the menu bar (on Exit): the status line still reads \"Established communication on COM 1\"."

click_menu Communication
key Right Right
snap com-port-menu "Communication > RS232 Config > COM Port open, by mouse and keyboard: None, COM1 to COM16, Search."
key Escape Escape Escape
pause 0.3

click_client 260 200
type_text "VER"
key Return
pause 0.5
snap typed-ver "Typed VER and Return in the pane: the unit's echo, its version answer and the prompt, in a fixed-pitch font, the newest row whole."
type_text "$(printf 'X%.0s' $(seq 75))"
key Return
type_text "VER"
key Return
pause 0.5
snap long-row "A command of 75 characters, the unit's \"Unknown command: ...\" row longer than 80 columns, then VER: all 80 columns in view, every prompt and the version 1.05 whole from column 0."

click_menu Terminal
snap terminal-menu "The Terminal menu open: Visible (ticked), Background Color, Terminal Fonts..., Clear."
key Return
pause 0.5
snap terminal-hidden "Terminal > Visible unticked: the window shrinks to the upper panel and the status line, no strip of the pane left."
click_menu Terminal
key Return
pause 0.5

# The script: the open button, the file chooser, and the load with its pauses.
click_client 96 52
wait_for_window '^$|Open|Quillon$' >/dev/null
pause 0.8
snap file-chooser "The script chooser after a click on \"Open script file to read and upload\": Script files (*.sld), starting in the working folder."
type_text "$work/scripts/tour.sld"
key Return
pause 1.0
snap before-data "About 1 s into the 2.6 s pause between the upload header and the data: the window drawn, status \"Reading script file. Please wait....\"."
wait_for_window 'File Upload Progress' >/dev/null
snap progress "The progress window during the load: file name, size, checksum, load address, date, the bar and the rate."
wait_until_gone 'File Upload Progress'
pause 1.0
snap after-progress "1 s into the 6 s pause after the data (the progress window just closed): the main window fully drawn, not black."
xdotool windowraise "$cover" windowmove "$cover" $((main_x + 120)) $((main_y + menu_bar + 180))
pause 0.8
snap cover-over-pane "Still in the pause after the data: another program's window moved over the terminal pane."
xdotool windowmove "$cover" 960 40
pause 0.8
snap cover-gone "The other window moved away again during the same pause: the pane drawn again with its text, nothing of the other window left."
pause 3.0
snap waiting-for-prompt "The waits for the unit's prompt after the load: the status line tells which wait runs, the line below the open button what it waits for and the time left."
# The script's end, not a count of the unit's lines: the VERs typed in the pane count there too.
wait_for_status "SUCCESS. Reading script file complete" 1
pause 1
hover_menu Communication
hover_menu Exit
xdotool mousemove --window "$main" 260 300
pause 0.3
snap script-done "The script ended: \"SUCCESS. Reading script file complete\" stays after the mouse crossed the menu bar; the pane shows the unit's answers."

# From here on a window manager (openbox) frames and stacks the windows and moves the focus
# by rules of its own: the Ethernet window stays on top, and its boxes must open in front of it.
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
pause 1.5
xdotool windowactivate --sync "$main" 2>/dev/null || true
pause 0.5

# Ethernet: the serial link given up (None), then the connection window by keyboard.
click_menu Communication
key Right Right Return
pause 0.5
snap com-none "Under openbox now. Communication > RS232 Config > COM Port > None: the port closed, COM: None, the open button disabled, the status line names the last port used."
click_menu Communication
key Down Right Down
snap ethernet-menu "Communication > Ethernet open, now that no COM port is in use: Disconnect, Connect."
key Return
ethernet=$(wait_for_window 'Ethernet')
pause 0.5
key ctrl+a
type_text "127"
for number in 0 0 1; do
    key Tab
    type_text "$number"
done
key Tab
key ctrl+a
type_text "1"
snap ethernet-typed "The Ethernet window filled in with the keyboard alone (Tab from field to field): 127.0.0.1 and port 1, where nothing listens."
xdotool mousemove --window "$ethernet" 30 41 click 1
pause 0.3
key ctrl+a
type_text "300"
key Tab
pause 0.8
snap ethernet-refused "300 typed into the first address field and Tab: the box \"Error! Number must be between 0 - 255\" in front of the Ethernet window."
key Return
pause 0.5
key ctrl+a
type_text "127"
key Tab
snap ethernet-corrected "The box closed with Return: the keys typed next went into the first field, corrected to 127, and Tab moved on to the second."
xdotool mousemove --window "$ethernet" 247 41 click 1
pause 0.3
key Return
pause 2
snap ethernet-cannot-connect "Return in the port field pressed Connect; nothing listens on port 1: the box \"Error! Cannot connect to server/lost connection. Verify IP Address and Port #\" in front of the Ethernet window."
key Return
pause 0.8
key ctrl+a
type_text "$tcp_port"
snap ethernet-failed "The box closed with Return: the keys typed next went into the port field (now the TCP unit's port); the status line reads \"Ethernet connection failed\"."
key Return
pause 2
xdotool mousemove --window "$main" 260 300
snap ethernet-connected "Return pressed Connect: the window closed, status \"Connect via Ethernet successful\", Ethernet ticked, the pane cleared for the new link (the unit's answers to the prompt check went to the check, not to the pane)."

# The close question while a file goes out, answered No.
click_client 96 52
pause 0.2
pause 0.8
type_text "$work/scripts/tour.sld"
key Return
wait_for_window 'File Upload Progress' >/dev/null
hover_menu Exit
xdotool click 1
question=$(wait_for_window 'Confirm Exit')
pause 0.3
snap close-question "Exit chosen during the load: \"Quillon GUI : Confirm Exit\" asks whether to cancel the upload and exit."
key Return
pause 0.5
snap load-goes-on "No answered: the load goes on."
wait_until_gone 'File Upload Progress'
for _ in $(seq 240); do
    [ "$(grep -c "stored file-" "$work/tcp.log")" -ge 1 ] && break
    sleep 0.25
done
pause 8

# The Stop button while a script runs: a delay of about 9 s, then a query that never goes out.
cat >"$work/scripts/stop.sld" <<'SLD'
; About 9 s of delay, then the version: Stop during the delay ends the script before the query.
_DY 2000
_QC "VER"
SLD
queries_before=$(grep -c "line: VER$" "$work/tcp.log" || true)
click_client 96 52
pause 1.0
type_text "$work/scripts/stop.sld"
key Return
pause 1.5
snap stop-enabled "A script runs (_DY 2000, about 9 s): the Stop button below \"Ethernet\" is enabled; no designed control has moved."
click_client 240 88
pause 9
snap stopped "Stop clicked during the delay: taken when the delay was over, the script ended without its query; Stop disabled again."
if [ "$(grep -c "line: VER$" "$work/tcp.log" || true)" != "$queries_before" ]; then
    echo "gui-tour: the query after the stop was sent" >&2
    exit 1
fi

hover_menu Exit
xdotool click 1
for _ in $(seq 50); do
    kill -0 "$quillon_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$quillon_pid" 2>/dev/null; then
    echo "gui-tour: quillon did not end on Exit" >&2
    exit 1
fi
# The Windows part: quillon.exe under Wine on the same display, driven by its end-to-end test,
# which leaves a picture of each step.
if [ -f "$windows_desktop" ]; then
    rm -rf "$out/windows"
    QUILLON_WINDOWS_DESKTOP="$windows_desktop" QUILLON_SCREENSHOT_DIR="$out/windows" \
        "$build/tests/wine/quillon_wine_tests" --gtest_filter='WindowsDesktopTest.*' >&2
    for picture in "$out"/windows/*.png; do
        name=$(basename "$picture" .png)
        caption=$(echo "${name#w??-}" | tr '-' ' ')
        printf 'windows/%s.png: quillon.exe under Wine: %s\n' "$name" "$caption" >>"$out/tour.txt"
        shot=$((shot + 1))
    done
else
    echo "gui-tour: no Windows part: $windows_desktop is not built (scripts/build-windows.sh" \
        "builds it where scripts/build-qt-windows.sh has built Qt for Windows)" >&2
fi
echo "gui-tour: $shot screenshots in $out (tour.txt says what each shows)" >&2
