# The demo's simulated world, for the run command and its tour; sourced, not
# run. Call it inside a Wine session (tools/wine-session.sh):
#   demo_peers_start <build dir> <session folder> [--no-phone-service]
# It starts, on loopback:
# - the maker's web service stand-in on 127.0.0.1:8090, serving the demo site
#   (tests/peers/webservice/demo/) with the packages the build makes for it:
#   the demo ROM and its recovery package, and an app with its icon;
# - the adb server stand-in holding the demo phone (tests/peers/adbserver/demo/):
#   a fresh phone with the companion app installed, its screen drawn beside it;
# - the companion app's phone service on the demo phone's folder, holding a
#   few hundred contacts, messages and call records, reached through the
#   program's forward of the app's port (--no-phone-service leaves it to a
#   caller that plays the phone itself, on port $DEMO_PHONE_SERVICE_PORT);
# and exports the settings that point the program at them. Their request logs
# are <session>/web-requests.log and <session>/adb-requests.log.

DEMO_WEB_PORT=8090
DEMO_PHONE_SERVICE_PORT=18086  # where the app's port 10086 on the phone is served

demo_peers_start() {
    local build="$1" session="$2" with_service=1 root bin installation demo_phone
    [ "${3:-}" = --no-phone-service ] && with_service=
    root="$TORVANIK_ROOT"
    bin="$build/bin"
    installation="$build/installation"
    demo_run() { "$root/tools/wine-run" --build "$build" "$@"; }
    mkdir -p "$session"
    session="$(cd "$session" && pwd)"
    # Every run starts from a fresh phone and site: what an earlier run left
    # there (a backup on the phone, an app installed) does not carry over.
    rm -rf "$session/phone" "$session/site" "$session/tools" "$session"/*.log
    mkdir -p "$session/phone/sdcard" "$session/tools"

    # The site, with the packages made by the build's own program.
    cp -r "$root/tests/peers/webservice/demo" "$session/site"
    demo_run "$bin/demo_packages.exe" "Z:$session/site/packages" </dev/null
    export TORVANIK_API_HOST="127.0.0.1:$DEMO_WEB_PORT" TORVANIK_PAGE_HOST="127.0.0.1:$DEMO_WEB_PORT" \
        TORVANIK_PROBE_HOST="127.0.0.1:$DEMO_WEB_PORT"
    demo_run "$bin/web_service_peer.exe" --port "$DEMO_WEB_PORT" --site "Z:$session/site" \
        --log "Z:$session/web-requests.log" >"$session/web-service.out" 2>&1 </dev/null &

    # The phone: its scenario, screen and installed companion app; its app's
    # port is served by the phone service below.
    demo_phone="$root/tests/peers/adbserver/demo"
    { cat "$demo_phone/phone.txt"; echo "phone.tcp.10086=$DEMO_PHONE_SERVICE_PORT"; } >"$session/phone.txt"
    bash "$demo_phone/draw-screen.sh" "$session/screen.png"
    mkdir -p "$session/phone/data/app/com.vandrell.mrtq"
    cp "$session/site/packages/companion.apk" "$session/phone/data/app/com.vandrell.mrtq/base.apk"
    export ADB_PEER_PHONE="Z:$session/phone" ADB_PEER_SCENARIO="Z:$session/phone.txt"
    export ADB_PEER_LOG="Z:$session/adb-requests.log"
    # devcon lists the demo phone's ADB interface, so the phone's USB ids are
    # known; aapt reads the companion app's version.
    cp "$root"/tests/peers/tools/demo/*.scenario "$session/tools/"
    export TORVANIK_STANDIN_DIR="Z:$session/tools"
    (cd "$installation/Rirorivuvi" && demo_run RirorivUvi.exe fork-server server >"$session/adb-server.out" 2>&1 </dev/null &)
    if [ -n "$with_service" ]; then
        demo_run "$bin/phone_service_peer.exe" --port "$DEMO_PHONE_SERVICE_PORT" --phone "Z:$session/phone" \
            >"$session/phone-service.out" 2>&1 </dev/null &
    fi
}

# demo_tour_run <build dir> <session folder> <picture folder>: the demo's
# tour (tests/demo/DemoTour.cpp) on the peers demo_peers_start started with
# --no-phone-service; its status is the tour's.
demo_tour_run() {
    mkdir -p "$3"
    "$TORVANIK_ROOT/tools/wine-run" --build "$1" "$1/bin/demo_tour.exe" "Z:$2" "Z:$3" </dev/null
}
