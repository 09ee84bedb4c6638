#!/usr/bin/env bash
# Installs, builds and starts the main program under Wine, from the
# installation folder the build assembles, together with two simulated peers:
# the maker's web service (a stand-in serving a demo site on 127.0.0.1) and
# the adb server holding a demo phone. Nothing leaves the machine.
#   tools/run.sh                      show the program (close it with its tray menu or Ctrl+C)
#   tools/run.sh --screenshot out.png start on a private display, save a screenshot, end
#   tools/run.sh --tour DIR           on a private display, drive the demo journey by itself,
#                                     saving a PNG of each step in DIR; exit non-zero when a
#                                     step does not end as it should
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/paths.sh"

screenshot= tour=
case "${1:-}" in
--screenshot) screenshot="$(realpath -m "${2:?png file}")" ;;
--tour) tour="$(realpath -m "${2:?folder for the pictures}")" ;;
esac

bash "$here/build.sh"
# The 32-bit build runs where the machine can execute 32-bit code; elsewhere
# the 64-bit build of the same sources does.
bin="$TEST_BUILD_DIR/bin"
installation="$TEST_BUILD_DIR/installation"
. "$here/wine-session.sh"
if [ -z "$screenshot$tour" ]; then
    TORVANIK_KEEP_DISPLAY=1
    # On a display this starts itself, a window manager gets the dialogs,
    # menus and balloons drawn (without one X leaves them black). It gives
    # every main window the whole screen: the tour (whose download step did
    # not end under it) and the screenshot's fixed frame go without.
    TORVANIK_WINDOW_MANAGER="${TORVANIK_WINDOW_MANAGER-matchbox-window-manager -use_titlebar no}"
fi
trap 'wine_session_stop "$TEST_BUILD_DIR"' EXIT
wine_session_start "$TEST_BUILD_DIR"
run() { "$here/wine-run" --build "$TEST_BUILD_DIR" "$@"; }

if [ ! -f "$installation/Torvanik.exe" ]; then
    echo "Torvanik.exe is not built yet; starting the skinned-window demo instead, on display $DISPLAY"
    cd "$bin" && run skindemo.exe
    exit
fi

session="$TEST_BUILD_DIR/run-session"
. "$here/demo-peers.sh"
if [ -n "$tour" ]; then
    # The tour plays the phone's companion app itself.
    demo_peers_start "$TEST_BUILD_DIR" "$session" --no-phone-service
    echo "Touring the demo on display $DISPLAY; pictures go to $tour"
    demo_tour_run "$TEST_BUILD_DIR" "$session" "$tour"
    exit
fi
demo_peers_start "$TEST_BUILD_DIR" "$session"

echo "Starting Torvanik.exe from $installation on display $DISPLAY"
echo "The phone and the maker's web service are simulated (requests: $session/*.log)"
cd "$installation"
if [ -z "$screenshot" ]; then
    run Torvanik.exe
else
    run Torvanik.exe &
    # The picture shows the demo phone connected: taken once its news page was
    # asked for and its screen pulled (at most 90 s), and painted.
    for _ in $(seq 90); do
        grep -qs 'svexe/index/sid/' "$session/web-requests.log" &&
            grep -qs 'sync STAT /sdcard/screenshot.png' "$session/adb-requests.log" && break
        sleep 1
    done
    sleep "${SCREENSHOT_WAIT:-3}"
    xwd -root -display "$DISPLAY" | convert xwd:- -crop 800x600+240+212 "png:$screenshot"
    echo "saved $screenshot"
fi
