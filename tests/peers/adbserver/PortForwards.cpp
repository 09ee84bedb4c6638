/*
 * Keeps the forward list under one mutex and, for a forward whose phone port a test serves, runs
 * one listener thread that accepts on the local port and hands each connection to a detached Serve
 * thread, which relays it to the test's service. Removal marks the forward dropped and joins its
 * listener outside the lock. A listener whose phone is no longer listed removes its own forward
 * and detaches itself. Serve reads `remote` under the lock, so a rebind affects only later
 * connections.
 */
#include "PortForwards.h"

#include "ForwardRelay.h"
#include "PeerSockets.h"

#include <algorithm>
#include <cstdlib>

namespace adbpeer {

unsigned short PortForwards::TcpPort(const std::string& address) {
    // Accepts "tcp:" plus 1 to 5 characters: "tcp:8080" (size 8) gives 8080; "tcp:" alone (size 4)
    // gives 0; "tcp:70000" passes this check but fails the range check below.
    if (address.compare(0, 4, "tcp:") != 0 || address.size() < 5 || address.size() > 9) return 0;
    // Digits only, so strtol never sees a sign or space.
    if (!std::all_of(address.begin() + 4, address.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    const long port = std::strtol(address.c_str() + 4, nullptr, 10);
    return port > 0 && port < 65536 ? static_cast<unsigned short>(port) : 0;
}

std::string PortForwards::Add(const std::string& local, const std::string& remote, bool norebind) {
    const unsigned short localPort = TcpPort(local), phonePort = TcpPort(remote);
    // Asked of the phone before mutex_ is taken.
    const bool served = localPort != 0 && phonePort != 0 && phone_.ServedAt(phonePort) != 0;
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = std::find_if(forwards_.begin(), forwards_.end(), [&](const Shared& f) { return f->local == local; });
    Shared forward;
    if (it != forwards_.end()) {
        if (norebind) return "cannot rebind existing socket";
        forward = *it;
        forward->remote = remote;  // the listener stays; its next connection goes to the new address
        // A forward that already listens, or whose new remote isn't served, just keeps the new
        // remote; one without a listener falls through to get one now.
        if (forward->listener.joinable() || !served) return {};
    }
    SOCKET listener = INVALID_SOCKET;
    if (served) {
        listener = ListenLoopback(localPort);
        if (listener == INVALID_SOCKET) return "cannot bind listener: cannot bind to 127.0.0.1:" + local.substr(4);
    }
    if (!forward) {
        forward = std::make_shared<Forward>();
        forward->local = local;
        forward->remote = remote;
        forwards_.push_back(forward);
    }
    // Started while mutex_ is held, so the listener cannot reach its detach in ListenerEnds before
    // the thread object is stored here.
    if (listener != INVALID_SOCKET) forward->listener = std::thread(&PortForwards::Listen, this, forward, listener);
    return {};
}

bool PortForwards::Remove(const std::string& local) {
    Shared forward;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = std::find_if(forwards_.begin(), forwards_.end(), [&](const Shared& f) { return f->local == local; });
        if (it == forwards_.end()) return false;
        forward = *it;
        // Erased under the lock before the join, so a listener ending at the same time doesn't
        // find itself and won't detach.
        forwards_.erase(it);
        forward->dropped = true;
    }
    // Its port is free once this returns: a new forward may listen there.
    if (forward->listener.joinable()) forward->listener.join();
    return true;
}

void PortForwards::RemoveAll() {
    std::vector<Shared> removed;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Empties the list in one step; later lookups see none of these.
        removed.swap(forwards_);
        for (const Shared& forward : removed) forward->dropped = true;
    }
    for (const Shared& forward : removed)
        if (forward->listener.joinable()) forward->listener.join();
}

std::vector<std::pair<std::string, std::string>> PortForwards::List() const {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::pair<std::string, std::string>> list;
    for (const Shared& forward : forwards_) list.emplace_back(forward->local, forward->remote);
    return list;
}

// A forward whose phone has gone is dropped by its own listener; whether
// the listener is to end.
bool PortForwards::ListenerEnds(const Shared& forward) {
    if (forward->dropped) return true;
    // While the phone is listed the forward stays; otherwise the listener takes its forward out
    // and, as nobody will join it, detaches its own thread.
    if (phone_.Listed()) return false;
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = std::find(forwards_.begin(), forwards_.end(), forward);
    if (it == forwards_.end()) return true;  // being removed: the remover joins this thread
    forwards_.erase(it);
    forward->dropped = true;
    forward->listener.detach();
    return true;
}

void PortForwards::Listen(Shared forward, SOCKET listener) {
    while (!ListenerEnds(forward)) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        timeval tick = {0, 100000};
        // Wakes every 100 ms to recheck ListenerEnds; a timeout or error skips accept.
        if (select(0, &readable, nullptr, nullptr, &tick) != 1) continue;
        SOCKET client = accept(listener, nullptr, nullptr);
        // Each detached Serve thread holds its own Shared copy, so the Forward outlives removal
        // while relays run.
        if (client != INVALID_SOCKET) std::thread(&PortForwards::Serve, this, forward, client).detach();
    }
    closesocket(listener);
    phone_.Log("forward:dropped " + forward->local);  // nothing listens there from now on
}

void PortForwards::Serve(Shared forward, SOCKET client) {
    std::string remote;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        remote = forward->remote;
    }
    const unsigned short phonePort = TcpPort(remote);
    const unsigned short pcPort = phonePort != 0 ? phone_.ServedAt(phonePort) : 0;
    SOCKET service = INVALID_SOCKET;
    // `dropped` is atomic, so it is read here without the lock.
    if (pcPort != 0 && !forward->dropped && phone_.Listening(phonePort)) service = ConnectLoopback(pcPort);
    if (service == INVALID_SOCKET) {
        // adb takes the connection, the phone refuses it, adb closes it.
        phone_.Log("forward:accepted-closed " + forward->local);
        closesocket(client);
        return;
    }
    phone_.Log("forward:relayed " + forward->local);
    // Ends the relay once the forward is removed, the phone port stops listening, or the test's
    // service moves to another PC port.
    Relay(client, service, [&] {
        return !forward->dropped && phone_.Listening(phonePort) && phone_.ServedAt(phonePort) == pcPort;
    });
    phone_.Log("forward:relay-ended " + forward->local);
    closesocket(service);
    if (const unsigned long lag = phone_.CloseLagMs()) {
        // adb passes the end on late: once the PC has sent something more
        // (lost with the connection), or after the lag.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        // Splits the lag into seconds and microseconds: 1500 ms gives {1, 500000}.
        timeval wait = {static_cast<long>(lag / 1000), static_cast<long>(lag % 1000) * 1000};
        // Returns early if the client sends data or closes; the result is unused because the wait
        // only delays the close.
        select(0, &readable, nullptr, nullptr, &wait);
        phone_.Log("forward:closed-late " + forward->local);
    }
    closesocket(client);
}

}  // namespace adbpeer
