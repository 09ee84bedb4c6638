# Starts and stops the display and the Wine server that Windows programs run
# under; sourced by the test and run commands, not run.
#
# One wineserver stays up for the whole session so each program starts in a
# few tens of milliseconds. Its service processes would otherwise inherit the
# caller's output pipes (and keep CTest waiting), so all of them start with
# their standard streams redirected.

# shellcheck source=tools/paths.sh
. "$(dirname "${BASH_SOURCE[0]}")/paths.sh"

# wine_env <build dir>: the prefix, locale and quiet settings of that build.
wine_env() {
    export WINEPREFIX="$1/wineprefix"
    export WINEDEBUG="${WINEDEBUG:--all}"
    export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
    export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
    # Xvfb has no compositing manager: layered window shadows would show black.
    export TORVANIK_WINDOW_SHADOW=off
    if [ -f "$1/CMakeCache.txt" ] && grep -q 'mingw-x86_64' "$1/CMakeCache.txt"; then
        WINE_REAL_LOADER=/usr/lib/wine/wine64
    else
        WINE_REAL_LOADER=/usr/lib/wine/wine
    fi
    # Every Windows program of a session starts through this. A container
    # may forbid changing the process's personality; Wine then starts as is.
    WINE_LOADER="$TORVANIK_ROOT/tools/wine-loader"
    if [ -z "${WINE_FIXED_LAYOUT:-}" ]; then
        WINE_FIXED_LAYOUT=0
        if setarch -R true >/dev/null 2>&1; then WINE_FIXED_LAYOUT=1; fi
    fi
    export WINE_REAL_LOADER WINE_LOADER WINE_FIXED_LAYOUT
}

# The number of a display no one has: neither an X server's lock file nor its
# socket exists. Call it holding the display lock (wine_display_start does).
free_display() {
    local n
    for n in $(seq 90 199); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            echo "$n"
            return
        fi
    done
    return 1
}

# wine_display_start [screen, default 1280x1024x24]: starts a private Xvfb
# display and exports DISPLAY and TORVANIK_XVFB_PID.
# The tests, the run command and the benchmarks all start theirs here, each
# holding one machine-wide lock (flock) from choosing the number until the
# server's socket exists, so two starts at once never pick the same display.
TORVANIK_DISPLAY_LOCK="${TORVANIK_DISPLAY_LOCK:-/tmp/.torvanik-display.lock}"
wine_display_start() {
    local lock n i
    exec {lock}>>"$TORVANIK_DISPLAY_LOCK"
    flock "$lock"
    for _ in 1 2 3; do
        n=$(free_display) || break
        # The server gets no copy of the lock, which is released below.
        Xvfb ":$n" -screen 0 "${1:-1280x1024x24}" -nolisten tcp >/dev/null 2>&1 </dev/null {lock}>&- &
        TORVANIK_XVFB_PID=$!
        for i in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$TORVANIK_XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$TORVANIK_XVFB_PID" 2>/dev/null; then
            export DISPLAY=":$n"
            break
        fi
        TORVANIK_XVFB_PID=
    done
    exec {lock}>&-
    [ -n "${TORVANIK_XVFB_PID:-}" ] || { echo "no free X display could be started" >&2; return 1; }
}

# wine_window_manager_start: starts a window manager on the session's display
# when TORVANIK_WINDOW_MANAGER names one (the run command does; the tests'
# displays have none), and waits, 20 s at most, until it has claimed the
# screen. On a display without one, X leaves every window of a program that
# lies wholly inside another of its windows (dialogs, menus, balloons) black,
# though Wine has drawn it, unless the window beneath covers the whole screen.
# matchbox-window-manager gives each main window the whole screen, so they
# are drawn (openbox, icewm and twm leave them black).
wine_window_manager_start() {
    local i
    [ -n "${TORVANIK_WINDOW_MANAGER:-}" ] || return 0
    command -v "${TORVANIK_WINDOW_MANAGER%% *}" >/dev/null ||
        { echo "no window manager $TORVANIK_WINDOW_MANAGER (tools/install-deps.sh installs it)" >&2; return 1; }
    # shellcheck disable=SC2086  # the command and its options
    $TORVANIK_WINDOW_MANAGER >/dev/null 2>&1 </dev/null &
    TORVANIK_WINDOW_MANAGER_PID=$!
    for i in $(seq 1 200); do
        xprop -root -display "$DISPLAY" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$TORVANIK_WINDOW_MANAGER_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "the window manager $TORVANIK_WINDOW_MANAGER did not start on display $DISPLAY" >&2
    return 1
}

# Brings up the desktop process (explorer.exe /desktop) with its streams
# redirected and keeps it up for the whole session. Wine starts it from the
# first program that makes a window and ends it about a second after the last
# program leaves the desktop; as a child of a test it kept that test's
# standard error, so CTest waited for the end of that pipe, not of the test,
# until its time-out whenever other window tests kept the desktop busy. The
# keeper (a command interpreter waiting for input that never comes) is one
# more program on the desktop; it ends when the session's shell closes its
# input, or at wine_session_stop.
#
# Nothing else may ask for the desktop until the desktop process has made it:
# a program that finds none starts a desktop process of its own and waits at
# most 10 s for it, and on a busy machine (a dozen sessions starting at once)
# that passes while the two contend; the desktop is lost and the session's
# programs get no windows. So the desktop process starts alone, as the
# server's first program, and this waits until it tells, in its own trace,
# that it runs its message loop (the desktop is made then), or until it
# ends, for TORVANIK_DESKTOP_WAIT seconds at most; the keeper and the tests
# start after that. The first program of a server starts Wine's boot, whose
# menu builder (desktop menu entries and file types, nothing a session uses)
# asks for the desktop at once; it is turned off for the desktop process and
# what that starts. The process's output goes through a filter that passes
# that one line on and drops the rest for as long as the process writes.
TORVANIK_DESKTOP_WAIT="${TORVANIK_DESKTOP_WAIT:-120}"
wine_desktop_start() {
    local ready said='' status=0
    exec {ready}< <(
        exec 2>/dev/null </dev/null
        WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d" \
            WINEDEBUG="$WINEDEBUG,trace+explorer" setsid "$WINE_LOADER" explorer.exe /desktop 2>&1 |
            { grep -m 1 -o 'desktop message loop starting' || true; cat >/dev/null; }
    )
    read -r -t "$TORVANIK_DESKTOP_WAIT" -u "$ready" said || status=$?
    exec {ready}<&-
    if [ -z "$said" ] && [ "$status" -gt 128 ]; then
        echo "the Wine desktop was not made within $TORVANIK_DESKTOP_WAIT s; programs of this session would get no windows" >&2
        return 1
    fi
    # A desktop process that ends at once found the desktop held by another
    # (a server left running in the prefix keeps its own).
    [ -n "$said" ] || echo "the Wine desktop process ended without making the desktop; programs get windows only if another one holds it" >&2
    exec {TORVANIK_DESKTOP_KEEPER}> >(exec setsid "$WINE_LOADER" cmd.exe /q /k >/dev/null 2>&1)
}

# One session per build at a time. A second one (a benchmark started while
# the tests run in the same build, say) waits for the first to end: stopping
# the shared Wine server would kill the programs the first one is running,
# which then end silently half-way. The owner is the session shell's process.
wine_session_claim() {
    local owner="$1/.wine-session.owner" lock pid said=
    exec {lock}>>"$1/.wine-session.lock"
    while :; do
        flock "$lock"
        pid="$(cat "$owner" 2>/dev/null || true)"
        if [ -z "$pid" ] || [ "$pid" = "$$" ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "$$" >"$owner"
            break
        fi
        flock -u "$lock"
        [ -n "$said" ] || echo "waiting for the Wine session of process $pid in $1 to end" >&2
        said=1
        sleep 1
    done
    exec {lock}>&-
}

# True when this shell's session owns the build (or nobody does).
wine_session_owned() {
    local pid
    pid="$(cat "$1/.wine-session.owner" 2>/dev/null || true)"
    [ -z "$pid" ] || [ "$pid" = "$$" ] || ! kill -0 "$pid" 2>/dev/null
}

# wine_prefix_prepare <prefix>: makes a Wine prefix ready once: created, and
# set so that a program that crashes ends at once (Wine's default debugger
# would keep it alive, and its ports, mutexes and windows with it, while it
# waits on a console that never comes here; the unhandled-fault line still
# prints). The server that does it ends, saving the registry, before this
# returns; a stamp in the prefix says it is done. A server left running in
# the prefix by a session that was killed is ended first, or the wait for
# the end would wait for it.
wine_prefix_prepare() (
    local view
    export WINEPREFIX="$1"
    [ ! -f "$WINEPREFIX/.torvanik-prepared" ] || exit 0
    mkdir -p "$WINEPREFIX"
    wineserver -k >/dev/null 2>&1 </dev/null || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$WINE_LOADER" wineboot -i >/dev/null 2>&1 </dev/null || true
    fi
    for view in 64 32; do
        "$WINE_LOADER" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
            /d 'no-debugger-in-this-session.exe %ld %ld' /f "/reg:$view" >/dev/null 2>&1 </dev/null || true
    done
    timeout 120 wineserver -w >/dev/null 2>&1 </dev/null || true
    touch "$WINEPREFIX/.torvanik-prepared"
)

# Starts the session's persistent Wine server and its desktop.
wine_server_start() {
    setsid wineserver -p >/dev/null 2>&1 </dev/null || true
    wine_desktop_start
}

wine_session_start() {
    local build="$1"
    wine_env "$build"
    mkdir -p "$build"
    wine_session_claim "$build"
    # A display of the caller's own keeps its window manager, if any.
    if [ -z "${TORVANIK_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
        wine_display_start
        wine_window_manager_start
    fi
    echo "$DISPLAY" >"$build/.wine-display"
    wine_prefix_prepare "$WINEPREFIX"
    wine_server_start
}

wine_session_stop() {
    wine_env "$1"
    if wine_session_owned "$1"; then
        wineserver -k >/dev/null 2>&1 </dev/null || true
        rm -f "$1/.wine-session.owner"
    fi
    if [ -n "${TORVANIK_DESKTOP_KEEPER:-}" ]; then
        exec {TORVANIK_DESKTOP_KEEPER}>&-
        TORVANIK_DESKTOP_KEEPER=
    fi
    if [ -n "${TORVANIK_WINDOW_MANAGER_PID:-}" ]; then
        kill "$TORVANIK_WINDOW_MANAGER_PID" 2>/dev/null || true
        wait "$TORVANIK_WINDOW_MANAGER_PID" 2>/dev/null || true
        TORVANIK_WINDOW_MANAGER_PID=
    fi
    if [ -n "${TORVANIK_XVFB_PID:-}" ]; then
        kill "$TORVANIK_XVFB_PID" 2>/dev/null || true
        wait "$TORVANIK_XVFB_PID" 2>/dev/null || true
    fi
}

# Isolated sessions. A test that uses what a Wine session has only once (adb's
# port 5037 and the other fixed ports, the main program's single instance and
# its named mutexes, windows found by class or title, the scripts folder
# beside the plug-in, the display's focus and cursor) runs in a session of its
# own, so such tests run side by side. tools/wine-isolated runs it in private
# network, mount and process namespaces; there only loopback exists, /tmp is
# an empty memory file system (the Wine server's socket folder and the
# display live there), and the build's Wine prefix, bin/ and installation/
# are copy-on-write views of the real ones: what the test writes there is
# its own and goes away with it. The prefix's view starts from a template
# prefix made once per build, which nothing runs in, so it does not change
# under the views. When the runner ends, however it ends (CTest kills it at
# a time-out), the kernel ends every process of its namespace, the Wine
# server, the display and what the test left running among them, and drops
# the views.

# The template prefix of the isolated sessions of a build.
wine_isolation_template() { echo "$1/isolation/wineprefix"; }

# wine_isolation_prepare <build>: makes the template once; runners started
# meanwhile wait for it.
wine_isolation_prepare() {
    local template lock
    template="$(wine_isolation_template "$1")"
    [ ! -f "$template/.torvanik-prepared" ] || return 0
    mkdir -p "${template%/*}"
    exec {lock}>>"${template%/*}/.prepare.lock"
    flock "$lock"
    wine_prefix_prepare "$template" {lock}>&-
    exec {lock}>&-
}

# wine_overlay <folder> <scratch> [<lower>]: the folder becomes a
# copy-on-write view of <lower> (by default of itself), its changes kept in
# <scratch>.
wine_overlay() {
    mkdir -p "$2/upper" "$2/work"
    mount -t overlay overlay -o "lowerdir=${3:-$1},upperdir=$2/upper,workdir=$2/work" "$1"
}

# wine_private_tmp <folder>...: an empty /tmp in memory replaces the shared
# one. A given folder that lives under /tmp (a clone made there) keeps its
# place: the folder of /tmp that holds it is carried over into the new one.
# /mnt, in this private mount namespace, holds the old /tmp meanwhile.
wine_private_tmp() {
    local folder top tops=()
    for folder in "$@"; do
        case "$folder/" in
        /tmp/?*) top="${folder#/tmp/}"; tops+=("${top%%/*}") ;;
        esac
    done
    [ ${#tops[@]} -eq 0 ] || mount --rbind /tmp /mnt
    mount -t tmpfs -o mode=1777 tmpfs /tmp
    [ ${#tops[@]} -gt 0 ] || return 0
    for top in "${tops[@]}"; do
        if [ ! -d "/tmp/$top" ]; then
            mkdir -p "/tmp/$top"
            mount --rbind "/mnt/$top" "/tmp/$top"
        fi
    done
    umount -l /mnt
}

# wine_isolated_start <build>: run inside the namespaces tools/wine-isolated
# enters. Exports DISPLAY and the Wine settings of the build.
wine_isolated_start() {
    local build="$1" own=/tmp/isolated shots
    ip link set lo up
    wine_private_tmp "$build" "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    mkdir -p "$build/wineprefix"
    wine_overlay "$build/wineprefix" "$own/wineprefix" "$(wine_isolation_template "$build")"
    # Screenshots are kept: they are there for looking at after the test.
    shots="$build/bin/screenshots"
    mkdir -p "$shots" "$own/screenshots"
    mount --bind "$shots" "$own/screenshots"
    wine_overlay "$build/bin" "$own/bin"
    mount --move "$own/screenshots" "$shots"
    if [ -d "$build/installation" ]; then
        wine_overlay "$build/installation" "$own/installation"
    fi
    # The X server compiles its keyboard map into a file of /var/lib/xkb named
    # after the display, and every isolated session has the same display
    # number in its own /tmp: one server's file, overwritten or removed by
    # another's meanwhile, ended it at its start ("Failed to activate virtual
    # core keyboard"). Each session has that folder of its own.
    if [ -d /var/lib/xkb ]; then
        mount -t tmpfs -o mode=755 tmpfs /var/lib/xkb
    fi
    wine_env "$build"
    wine_display_start
    wine_server_start
}
