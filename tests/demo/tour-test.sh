#!/usr/bin/env bash
# The demo's tour as a test: in the Wine session tools/wine-isolated made, the
# demo's peers start as for the run command and the tour drives the program
# through the journey. Its pictures land in <build>/bin/screenshots/tour/,
# with the peers' request logs when a step fails.
#   tour-test.sh <build dir>
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$root/tools/paths.sh"
. "$root/tools/demo-peers.sh"
session="$(mktemp -d)"
pictures="$build/bin/screenshots/tour"
demo_peers_start "$build" "$session" --no-phone-service
status=0
demo_tour_run "$build" "$session" "$pictures" || status=$?
[ "$status" -eq 0 ] || cp "$session"/*.log "$pictures/" 2>/dev/null || true
exit "$status"
