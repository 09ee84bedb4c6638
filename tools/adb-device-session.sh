# Starts Debian's real adb server with the scripted device attached over
# loopback, for the benchmark and the tests that compare against it;
# sourced, not run. Needs a private network namespace (fixed port 5037).
#   adb_device_start <build dir> <work dir>   sets ADB_DEVICE_PID, ADB_DEVICE_SERIAL
#   adb_device_stop
# The device keeps its files in <work dir>/phone; the server's keys go to
# <work dir>/home.

adb_device_start() {
    local build="$1" work="$2" device port
    device="$build/host/adb_device"
    bash "$TORVANIK_ROOT/tests/peers/adbdevice/build.sh" "$device"
    mkdir -p "$work/phone/sdcard" "$work/home"
    export HOME="$work/home"
    "$device" --store "$work/phone" --prop ro.product.model="MI 3" --prop ro.product.brand=Xiaomi \
        >"$work/device.out" 2>&1 &
    ADB_DEVICE_PID=$!
    for _ in $(seq 1 100); do grep -q listening "$work/device.out" 2>/dev/null && break; sleep 0.05; done
    port=$(awk '/listening on/ {print $3}' "$work/device.out")
    [ -n "$port" ] || { echo "the scripted device did not start"; return 1; }
    # The server starts with its C heap told to keep the memory it frees.
    # Each packet it reads from a client is a fresh 1 MiB block freed by its
    # writer thread; by default, when the next one is taken before the last
    # is freed (a matter of which thread the scheduler runs first), glibc
    # trims 2 MiB off the heap and the next packets fault it in again, page
    # by page, inside the server's socket reads: up to 30,000 faults and
    # twice the server's CPU time per 256 MiB push, which then measures the
    # scheduler rather than the client. The mmap threshold is fixed too, so
    # 1 MiB blocks come from the heap, not from fresh mappings.
    GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4194304:glibc.malloc.trim_threshold=268435456 \
        adb start-server >/dev/null 2>&1
    adb connect "127.0.0.1:$port" >/dev/null
    ADB_DEVICE_SERIAL="127.0.0.1:$port"
    for _ in $(seq 1 100); do [ "$(adb get-state 2>/dev/null)" = device ] && return 0; sleep 0.05; done
    echo "the adb server did not attach the scripted device"
    return 1
}

adb_device_stop() {
    adb kill-server >/dev/null 2>&1 || true
    if [ -n "${ADB_DEVICE_PID:-}" ]; then
        kill "$ADB_DEVICE_PID" 2>/dev/null || true
        wait "$ADB_DEVICE_PID" 2>/dev/null || true
    fi
}
