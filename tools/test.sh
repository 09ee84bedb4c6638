#!/usr/bin/env bash
# Installs, builds and runs every test under Wine, in a private network
# namespace (only loopback exists there, and fixed ports such as adb's 5037
# cannot clash with anything else on the machine). Tests that use what one
# Wine session has only once run each in a session of their own (see
# tools/wine-isolated). Arguments go to CTest.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/paths.sh"

if [ -z "${TORVANIK_IN_NETNS:-}" ]; then
    bash "$here/build.sh"
    exec unshare --net env TORVANIK_IN_NETNS=1 bash "$0" "$@"
fi

ip link set lo up
. "$here/wine-session.sh"
trap 'wine_session_stop "$TEST_BUILD_DIR"' EXIT
wine_session_start "$TEST_BUILD_DIR"
wine_isolation_prepare "$TEST_BUILD_DIR"
echo "Testing the $TORVANIK_TEST_ARCH build in $TEST_BUILD_DIR"
cd "$TEST_BUILD_DIR"
# A test that fails is run once more before it counts as failed: Wine under
# load has rare hangs of its own (its desktop and service processes). The
# programs that needed the second run are listed at the end, so a flaky test
# is seen and mended rather than hidden.
log="$(mktemp)"
# A program a test started that outlives the test keeps the test's output
# open, and CTest then waits for it until the time-out. The watch notes every
# Windows program of this session and of the isolated ones (whose prefix has
# the same path in their own view), other than the tests and Wine's own, that
# has run for four minutes, so a time-out names what held it.
lingering="$(mktemp)"
(
    while sleep 20; do
        ps -eo pid=,etimes=,args= | while read -r pid seconds args; do
            [ "$seconds" -ge 240 ] || continue
            case "$args" in
                *.exe*) ;;
                *) continue ;;
            esac
            case "$args" in
                *_test.exe* | *system32\\services.exe* | *system32\\winedevice.exe* | *system32\\plugplay.exe* | \
                    *system32\\svchost.exe* | *system32\\rpcss.exe* | *"explorer.exe /desktop"* | \
                    *"cmd.exe /q /k"* | *"start.exe /exec cmd.exe /q"*) continue ;;
            esac
            tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
            grep -qF " $pid " "$lingering" 2>/dev/null || echo "$(date +%T) $pid $args" >>"$lingering"
        done
    done
) >/dev/null 2>&1 </dev/null &
watcher=$!
status=0
ctest --output-on-failure --repeat until-pass:2 -j "$(nproc)" "$@" 2>&1 | tee "$log" || status=$?
kill "$watcher" 2>/dev/null || true
if grep -q '\*\*\*Timeout' "$log" && [ -s "$lingering" ]; then
    echo "Windows programs that ran four minutes or more besides the tests (seen at, process, command):"
    sed 's/^/  /' "$lingering"
fi
rm -f "$lingering"
retried=$(awk '
    match($0, /Test +#[0-9]+: [^ ]+/) {
        name = substr($0, RSTART, RLENGTH); sub(/.*: /, "", name)
        if ($0 ~ /\*\*\*/) failed[name] = 1; else if ($0 ~ / Passed /) passed[name] = 1
    }
    END { for (name in failed) if (name in passed) print name }' "$log" | sort)
rm -f "$log"
if [ -n "$retried" ]; then
    echo "Passed only when run a second time (flaky, to be mended):"
    printf '  %s\n' $retried
else
    echo "No test program needed a second run."
fi
exit "$status"
