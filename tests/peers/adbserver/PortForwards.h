// The stand-in adb server's port forwards ("adb forward tcp:L tcp:R"): the
// list adb keeps, and for a phone port a test serves, adb's PC side of it.
// There the server listens on 127.0.0.1:L as adb does; each connection it
// takes reaches the test's service only while something listens on the
// phone's port R (the phone in device state, the app serving the port
// running), and is otherwise closed at once, as adb closes a connection the
// phone refuses. A relay ends when either side closes, when the phone's
// port stops listening, or when its forward is removed. adb drops a
// phone's forwards when the phone goes away; so does this server.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace adbpeer {

// What the forwards ask of the phone, at the moment they ask.
class Phone {
public:
    virtual ~Phone() = default;
    // Whether adb lists the phone at all: an unplugged phone is not.
    virtual bool Listed() const = 0;
    // The PC port of the test's service standing for the phone's TCP port;
    // 0 where no test serves that port.
    virtual unsigned short ServedAt(unsigned short phonePort) const = 0;
    // Whether something listens on the phone's TCP port now.
    virtual bool Listening(unsigned short phonePort) const = 0;
    // At most how long after a relay's end its PC side stays open: adb
    // passing the end on late, once the PC sent something more (lost).
    virtual unsigned long CloseLagMs() const { return 0; }
    // A line of the server's log.
    virtual void Log(const std::string& line) const = 0;
};

class PortForwards {
public:
    explicit PortForwards(const Phone& phone) : phone_(phone) {}
    PortForwards(const PortForwards&) = delete;
    PortForwards& operator=(const PortForwards&) = delete;

    // Forwards `local` ("tcp:L") to the phone's `remote` ("tcp:R"); a forward
    // of the same local address is pointed anew unless `norebind`. Empty
    // when done, else adb's failure text.
    std::string Add(const std::string& local, const std::string& remote, bool norebind);
    // Removes one forward, its listener and its relays; false: none there.
    bool Remove(const std::string& local);
    void RemoveAll();
    // Local and remote address of each forward, oldest first.
    std::vector<std::pair<std::string, std::string>> List() const;

    // The port of "tcp:<port>"; 0 for anything else.
    static unsigned short TcpPort(const std::string& address);

private:
    struct Forward {
        std::string local, remote;  // remote: guarded by mutex_
        std::atomic<bool> dropped{false};
        std::thread listener;  // joined or detached by whoever takes it out of forwards_
    };
    using Shared = std::shared_ptr<Forward>;

    void Listen(Shared forward, SOCKET listener);
    void Serve(Shared forward, SOCKET client);
    bool ListenerEnds(const Shared& forward);

    const Phone& phone_;
    mutable std::mutex mutex_;  // guards forwards_ and each forward's remote and listener
    std::vector<Shared> forwards_;
};

}  // namespace adbpeer
