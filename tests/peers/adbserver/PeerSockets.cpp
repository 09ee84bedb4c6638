/*
 * Blocking TCP helpers over IPv4 loopback: send and receive loops that move an exact byte count,
 * and connect or listen calls that close the socket and return INVALID_SOCKET on any failure.
 */
#include "PeerSockets.h"

namespace adbpeer {

namespace {

// Port and address go to network byte order; e.g. port 5037 (0x13AD) is stored as bytes 0x13,
// 0xAD.
sockaddr_in Loopback(unsigned short port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

// Loops because recv may return fewer bytes than asked; false on peer close (0) or error, with an
// unknown prefix of the buffer already filled.
bool RecvAll(SOCKET s, void* buffer, size_t count) {
    char* p = static_cast<char*>(buffer);
    while (count > 0) {
        int n = recv(s, p, static_cast<int>(count), 0);
        if (n <= 0) return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Same loop for send, which may also accept only part of the data.
bool SendAll(SOCKET s, const void* buffer, size_t count) {
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
        int n = send(s, p, static_cast<int>(count), 0);
        if (n <= 0) return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

SOCKET ConnectLoopback(unsigned short port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in address = Loopback(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return s;
    closesocket(s);
    return INVALID_SOCKET;
}

SOCKET ListenLoopback(unsigned short port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in address = Loopback(port);
    // Backlog 64 bounds connections waiting to be accepted.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(s, 64) == 0) return s;
    closesocket(s);
    return INVALID_SOCKET;
}

}  // namespace adbpeer
