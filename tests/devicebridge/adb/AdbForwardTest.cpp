// The stand-in adb server's forwards to a port the companion app serves on
// the phone, driven through the adb client, with the stand-in phone service
// behind them and raw loopback connections in front: a connection is taken
// and closed at once until the app runs, relayed to the service while it
// runs, and ended whichever end, the app or the phone goes.
#include "AdbTestPeers.h"

#include "PhoneServicePeer.h"

#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using testpeers::PhoneServicePeer;

namespace {

constexpr unsigned short kAppPort = 10086;  // the companion app's port, the same on the PC's end
const char kCounts[] = "contact(3)_msg(4)_calllog(5)";
const char kDir[] = "restoreDir_/storage/emulated/0/doruvadedi/restore//";
const wchar_t kStartApp[] = L"shell am start --user 0 -n com.vandrell.mrtq/com.vandrell.mrtq.StartActivity_";
// A bound on each wait for what the peers do, never met when they work.
constexpr DWORD kPatienceMs = 30000;

PhoneServicePeer::Responder Answers() {
    return [](const std::string& request) -> std::vector<std::string> {
        if (request == "queryData") return {kCounts};
        if (request == "getDir") return {kDir};
        return {};
    };
}

bool WaitUntil(const std::function<bool()>& done) {
    for (DWORD waited = 0; waited < kPatienceMs; waited += 10) {
        if (done()) return true;
        Sleep(10);
    }
    return done();
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// A connection to a loopback port, as the main program makes to its end of
// the forward.
class Connection {
public:
    explicit Connection(unsigned short port) {
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
    }
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Made() const { return socket_ != INVALID_SOCKET; }
    bool Send(const std::string& bytes) {
        return Made() && send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
    }
    // The next `count` bytes; fewer where the far side closes first.
    std::string Read(size_t count) {
        std::string got;
        char buffer[4096];
        while (got.size() < count && Readable()) {
            const int n = recv(socket_, buffer, static_cast<int>(std::min(sizeof buffer, count - got.size())), 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // Whether the far side closes the connection; what came before its end
    // is in Extra().
    bool ClosedByFarSide() {
        char buffer[4096];
        while (!closed_ && Readable()) {
            const int n = recv(socket_, buffer, sizeof buffer, 0);
            if (n <= 0) closed_ = true;
            else extra_.append(buffer, static_cast<size_t>(n));
        }
        return closed_;
    }
    const std::string& Extra() const { return extra_; }
    void Close() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

private:
    bool Readable() {
        if (!Made()) return false;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket_, &readable);
        timeval bound = {static_cast<long>(kPatienceMs / 1000), 0};
        return select(0, &readable, nullptr, nullptr, &bound) == 1;
    }
    SOCKET socket_ = INVALID_SOCKET;
    bool closed_ = false;
    std::string extra_;
};

// The adb server with a phone in device state whose companion app, once
// started, serves its port through the phone service stand-in.
struct ForwardFixture : ::testing::Test {
    testsupport::ScratchDir dir;
    AdbServerPeer adb;
    PhoneServicePeer service{Answers()};

    void SetUp() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        adb.ServePhonePort(kAppPort, service.Port());
    }
    void TearDown() override { WSACleanup(); }
    void InstallApp() {
        const std::wstring apk = dir.File(L"gov.apk");
        ASSERT_TRUE(testsupport::WriteFileBytes(apk, "PK companion"));
        ASSERT_EQ("Success\n", RunClientCommand(L"install -r \"" + apk + L"\""));
    }
    static std::string Forward() { return RunClientCommand(L"forward tcp:10086 tcp:10086"); }
};

// Before the app runs a connection to the forwarded port is taken and closed
// at once, what it sent lost; once the app is installed and started the
// next one reaches the phone service and gets its reply. An install anew
// stops the app until its next start.
TEST_F(ForwardFixture, ConnectionsAreClosedUntilTheAppRunsThenReachItsService) {
    EXPECT_FALSE(Connection(kAppPort).Made()) << "something listens before the forward";
    ASSERT_EQ("", Forward());
    const struct {
        const char* name;
        std::function<void(ForwardFixture&)> step;
        bool relayed;
    } steps[] = {
        {"the app missing", [](ForwardFixture&) {}, false},
        {"the app started while missing", [](ForwardFixture&) { RunClientCommand(kStartApp); }, false},
        {"the app installed, not started", [](ForwardFixture& test) { test.InstallApp(); }, false},
        {"the app started", [](ForwardFixture&) { RunClientCommand(kStartApp); }, true},
        {"the app installed anew", [](ForwardFixture& test) { test.InstallApp(); }, false},
        {"the app started again", [](ForwardFixture&) { RunClientCommand(kStartApp); }, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.step(*this);
        Connection link(kAppPort);
        ASSERT_TRUE(link.Made());
        ASSERT_TRUE(link.Send("queryData"));
        if (s.relayed) {
            EXPECT_EQ(kCounts, link.Read(sizeof kCounts - 1));
        } else {
            EXPECT_TRUE(link.ClosedByFarSide());
            EXPECT_EQ("", link.Extra());
        }
    }
    EXPECT_EQ((std::vector<std::string>{"queryData", "queryData"}), service.Requests());
    EXPECT_EQ(2, service.Connections());
    const std::vector<std::string> log = adb.Requests();
    EXPECT_EQ(4u, CountLines(log, "forward:accepted-closed tcp:10086")) << ::testing::PrintToString(log);
    EXPECT_EQ(2u, CountLines(log, "forward:relayed tcp:10086")) << ::testing::PrintToString(log);
}

// A forward to a phone port no test serves is only recorded: nothing listens
// on its PC end, where a test may run a service of its own.
TEST_F(ForwardFixture, AForwardToAPortNoTestServesOnlyRecordsIt) {
    ASSERT_EQ("", RunClientCommand(L"forward tcp:10087 tcp:10087"));
    EXPECT_FALSE(Connection(10087).Made());
    const std::vector<std::string> log = adb.Requests();
    EXPECT_EQ(1u, CountLines(log, "host:forward:tcp:10087;tcp:10087")) << ::testing::PrintToString(log);
}

// How a relay ends, and what a connection made after it meets.
TEST_F(ForwardFixture, ARelayEndsWithEitherSideTheAppOrThePhone) {
    enum class After { Relayed, AcceptedClosed, Refused };
    const struct {
        const char* name;
        std::function<void(ForwardFixture&, Connection&)> cut;
        bool pcSideCloses;  // the test's own end closes; else it sees its end closed
        After after;
    } cases[] = {
        {"the PC's end closes", [](ForwardFixture&, Connection& link) { link.Close(); }, true, After::Relayed},
        {"the phone service closes", [](ForwardFixture& test, Connection&) { test.service.CloseClients(); }, false,
         After::Relayed},
        {"the app is stopped", [](ForwardFixture&, Connection&) { RunClientCommand(L"shell am force-stop com.vandrell.mrtq"); },
         false, After::AcceptedClosed},
        {"the phone goes offline", [](ForwardFixture& test, Connection&) { test.adb.SetScenario("state=offline\n"); },
         false, After::AcceptedClosed},
        {"the phone is unplugged", [](ForwardFixture& test, Connection&) { test.adb.SetScenario("state=none\n"); },
         false, After::Refused},
        {"the phone reboots", [](ForwardFixture&, Connection&) { RunClientCommand(L"reboot"); }, false, After::Refused},
        {"the forward is removed", [](ForwardFixture&, Connection&) { RunClientCommand(L"forward --remove tcp:10086"); },
         false, After::Refused},
        {"every forward is removed", [](ForwardFixture&, Connection&) { RunClientCommand(L"forward --remove-all"); },
         false, After::Refused},
    };
    InstallApp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adb.SetScenario("state=device\nserial=HEMLAR0001\n");
        ASSERT_EQ("", Forward());
        RunClientCommand(kStartApp);
        const int ended = service.Disconnections();
        Connection link(kAppPort);
        ASSERT_TRUE(link.Send("queryData"));
        ASSERT_EQ(kCounts, link.Read(sizeof kCounts - 1));

        const size_t dropped = CountLines(adb.Requests(), "forward:dropped tcp:10086");
        c.cut(*this, link);
        if (!c.pcSideCloses) {
            EXPECT_TRUE(link.ClosedByFarSide());
        }
        EXPECT_TRUE(WaitUntil([&] { return service.Disconnections() > ended; }));

        if (c.after == After::Refused) {
            // A forward removed by a request is gone once the request is
            // answered; the phone's going is seen by the server in its time.
            EXPECT_TRUE(WaitUntil([&] { return CountLines(adb.Requests(), "forward:dropped tcp:10086") > dropped; }));
            EXPECT_FALSE(Connection(kAppPort).Made());
            continue;
        }
        Connection next(kAppPort);
        ASSERT_TRUE(next.Made());
        ASSERT_TRUE(next.Send("queryData"));
        if (c.after == After::Relayed) {
            EXPECT_EQ(kCounts, next.Read(sizeof kCounts - 1));
        } else {
            EXPECT_TRUE(next.ClosedByFarSide());
            EXPECT_EQ("", next.Extra());
        }
    }
    // Each relay ends, the last ones as their connections closed.
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<std::string> log = adb.Requests();
        return CountLines(log, "forward:relayed tcp:10086") == CountLines(log, "forward:relay-ended tcp:10086");
    })) << ::testing::PrintToString(adb.Requests());
    EXPECT_EQ(10u, CountLines(adb.Requests(), "forward:relayed tcp:10086"));
}

// A reply the phone service makes after its request's connection closed is
// lost: it reaches no other connection, and the service goes on answering.
// Straight to the service, and through the forward.
TEST_F(ForwardFixture, AReplyGoesOnlyToTheConnectionItsRequestCameOn) {
    HANDLE answer = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    PhoneServicePeer slow([answer](const std::string& request) -> std::vector<std::string> {
        if (request == "getDir") WaitForSingleObject(answer, kPatienceMs);  // a phone slow to make this reply
        return Answers()(request);
    });
    adb.ServePhonePort(kAppPort, slow.Port());
    InstallApp();
    RunClientCommand(kStartApp);
    ASSERT_EQ("", Forward());
    const struct {
        const char* name;
        unsigned short port;
    } roads[] = {{"straight to the service", slow.Port()}, {"through the forward", kAppPort}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        ResetEvent(answer);
        const size_t asked = slow.Requests().size();
        const int ended = slow.Disconnections();
        {
            Connection first(road.port);
            ASSERT_TRUE(first.Send("getDir"));
            ASSERT_TRUE(slow.WaitForRequests(asked + 1, kPatienceMs));
        }
        Connection second(road.port);
        ASSERT_TRUE(second.Send("queryData"));
        EXPECT_EQ(kCounts, second.Read(sizeof kCounts - 1));
        SetEvent(answer);
        EXPECT_TRUE(WaitUntil([&] { return slow.Disconnections() > ended; }));
        // The lost reply would stand before this one on the stream.
        ASSERT_TRUE(second.Send("queryData"));
        EXPECT_EQ(kCounts, second.Read(sizeof kCounts - 1));
    }
    CloseHandle(answer);
}

}  // namespace
