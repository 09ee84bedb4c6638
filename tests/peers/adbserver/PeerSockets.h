// Loopback sockets of the stand-in adb server: its own port, the PC ports of
// its forwards and the connections it relays to a test's phone service.
#pragma once

#include <winsock2.h>

#include <cstddef>

namespace adbpeer {

bool RecvAll(SOCKET s, void* buffer, size_t count);
bool SendAll(SOCKET s, const void* buffer, size_t count);
// A connection to 127.0.0.1:port; INVALID_SOCKET when nothing listens there.
SOCKET ConnectLoopback(unsigned short port);
// A socket listening on 127.0.0.1:port; INVALID_SOCKET when the port is taken.
SOCKET ListenLoopback(unsigned short port);

}  // namespace adbpeer
