/*
 * Copies bytes both ways between two connected sockets on the calling thread until either side
 * closes or fails, or a liveness callback says stop. One select over both sockets wakes at least
 * every 100 ms, so the callback is polled even when no data flows.
 */
#include "ForwardRelay.h"

#include "PeerSockets.h"

#include <windows.h>

#include <vector>

namespace adbpeer {

void Relay(SOCKET pc, SOCKET phone, const std::function<bool()>& stillUp) {
    constexpr ULONGLONG kCheckMs = 100;
    std::vector<char> buffer(64 * 1024);
    ULONGLONG checked = GetTickCount64();
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(pc, &readable);
        FD_SET(phone, &readable);
        timeval tick = {0, static_cast<long>(kCheckMs * 1000)};
        const int ready = select(0, &readable, nullptr, nullptr, &tick);
        if (ready == SOCKET_ERROR) return;
        // What one side sent before it closed reaches the other first.
        for (SOCKET from : {pc, phone}) {
            if (ready == 0 || !FD_ISSET(from, &readable)) continue;
            const int n = recv(from, buffer.data(), static_cast<int>(buffer.size()), 0);
            if (n <= 0 || !SendAll(from == pc ? phone : pc, buffer.data(), static_cast<size_t>(n))) return;
        }
        const ULONGLONG now = GetTickCount64();
        // Throttled so that under steady traffic `stillUp` is still asked only about every 100 ms,
        // not once per chunk.
        if (now - checked >= kCheckMs) {
            if (!stillUp()) return;
            checked = now;
        }
    }
}

}  // namespace adbpeer
