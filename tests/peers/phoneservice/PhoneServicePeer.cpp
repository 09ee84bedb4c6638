/*
 * Serves a loopback TCP port with one accept thread, which starts one Serve thread per client.
 * Serve gathers the received bytes, cuts them into requests with SplitRequests, records each one,
 * and calls the responder. During that call the thread-local answering is set, so CurrentSender
 * can capture the connection. The returned chunks are then sent one by one, 20 ms apart. The
 * destructor stops in a fixed order: close the listener to unblock accept, join the acceptor, shut
 * the clients down to unblock recv, then join the serve threads.
 */
#include "PhoneServicePeer.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <memory>
#include <regex>

namespace testpeers {

namespace {

// One client connection: what is sent on it goes under its lock, and
// nothing once it has closed.
struct Connection {
    // Shared between Serve and any sender taken from it. The shared_ptr keeps it alive after Serve
    // ends, and open turns later sends into no-ops.
    explicit Connection(SOCKET client) : socket(client) {}
    std::mutex mutex;
    SOCKET socket;
    bool open = true;

    bool Send(const std::string& chunk) {
        std::lock_guard<std::mutex> lock(mutex);
        // A send that writes fewer bytes than the chunk counts as a failure.
        return open && ::send(socket, chunk.data(), static_cast<int>(chunk.size()), 0) == static_cast<int>(chunk.size());
    }
    void Close() {
        std::lock_guard<std::mutex> lock(mutex);
        open = false;
    }
};

// The connection whose request the responder of this thread answers.
thread_local std::shared_ptr<Connection> answering;

}  // namespace

// The lambda holds its own shared_ptr copy, so the connection outlives the responder call.
PhoneServicePeer::Sender PhoneServicePeer::CurrentSender() {
    if (!answering) return nullptr;
    return [connection = answering](const std::string& chunk) { return connection->Send(chunk); };
}

PhoneServicePeer::PhoneServicePeer(Responder responder, unsigned short port) : responder_(std::move(responder)) {
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener_, 8);
    // Reads back the port actually bound, which matters when port 0 asked the system for a free
    // one.
    int length = sizeof(address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

PhoneServicePeer::~PhoneServicePeer() {
    // Set before the listener is closed, so a client accepted during shutdown is closed at once
    // instead of served.
    stopping_ = true;
    ::closesocket(listener_);
    acceptor_.join();
    CloseClients();
    for (std::thread& thread : threads_) thread.join();
    ::WSACleanup();
}

void PhoneServicePeer::AcceptLoop() {
    for (;;) {
        SOCKET client = ::accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET || stopping_) {
            if (client != INVALID_SOCKET) ::closesocket(client);
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        clients_.push_back(client);
        threads_.emplace_back([this, client] { Serve(client); });
        // Counted once CloseClients can reach it.
        ++connections_;
    }
}

// Requests are taken only from the start of the stream. For example, "queryDatagetD" yields
// "queryData" and leaves "getD" waiting for more bytes. A leftover that cannot begin any request,
// such as "hello", is recorded and answered as one request of its own.
std::vector<std::string> PhoneServicePeer::SplitRequests(std::string& stream) {
    static const std::regex request(R"(^(queryData|getDir|backup_\d+(?!\d)|restore_\d+_.{19}_.{19}))");
    std::vector<std::string> requests;
    std::smatch match;
    while (std::regex_search(stream, match, request)) {
        requests.push_back(match.str(0));
        stream.erase(0, static_cast<size_t>(match.length(0)));
    }
    // What cannot become a request is recorded as it came.
    static const std::regex partial(R"(^(q(u(e(r(y(D(a(t)?)?)?)?)?)?)?|g(e(t(D(i(r)?)?)?)?)?|backup_\d*|restore_.{0,41})$)");
    if (!stream.empty() && !std::regex_match(stream, partial)) {
        requests.push_back(stream);
        stream.clear();
    }
    return requests;
}

void PhoneServicePeer::Serve(SOCKET client) {
    const auto connection = std::make_shared<Connection>(client);
    std::string stream;
    char buffer[4096];
    for (;;) {
        // A return of 0 (peer closed or shut down) or an error ends the connection.
        int n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        stream.append(buffer, static_cast<size_t>(n));
        for (const std::string& request : SplitRequests(stream)) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Recorded before the responder runs, so WaitForRequests sees a request even while
                // its answer is pending.
                requests_.push_back(request);
            }
            // The reply goes on this connection only; once it is closed the
            // rest of the reply is lost with it, as on a phone.
            answering = connection;
            const std::vector<std::string> chunks = responder_(request);
            answering.reset();
            for (const std::string& chunk : chunks) {
                // Once a send fails, the remaining chunks of this reply are dropped.
                if (!connection->Send(chunk)) break;
                ::Sleep(20);  // each chunk its own arrival
            }
        }
    }
    // Closing the Connection first makes senders held by workers fail from now on, instead of
    // writing to a socket about to close.
    connection->Close();
    ++disconnections_;
    std::lock_guard<std::mutex> lock(mutex_);
    // Entries leave clients_ only here, so each socket is closed once, by its own thread.
    auto at = std::find(clients_.begin(), clients_.end(), client);
    if (at != clients_.end()) {
        clients_.erase(at);
        ::closesocket(client);
    }
}

std::vector<std::string> PhoneServicePeer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Polls every 10 ms and checks once more after the timeout.
bool PhoneServicePeer::WaitForRequests(size_t count, unsigned timeoutMs) const {
    for (unsigned waited = 0; waited < timeoutMs; waited += 10) {
        if (Requests().size() >= count) return true;
        ::Sleep(10);
    }
    return Requests().size() >= count;
}

bool PhoneServicePeer::SendRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (clients_.empty()) return false;
    return ::send(clients_.back(), bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
}

void PhoneServicePeer::CloseClients() {
    std::lock_guard<std::mutex> lock(mutex_);
    // shutdown rather than closesocket makes each Serve's recv return, and Serve then closes and
    // removes its socket itself.
    for (SOCKET client : clients_) ::shutdown(client, SD_BOTH);
}

}  // namespace testpeers
