// Tools and the adb server started from several threads at once: each child
// gets its own pipe end and no other's. A pipe end that leaks into another
// child keeps that pipe open as long as the other child lives. Nor does a
// child take any other handle of its caller, such as a listening socket.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AdbTestPeers.h"
#include "TestPaths.h"
#include "adb/AdbClient.h"
#include "tools/ToolRunner.h"
#include "win32/ProcessLauncher.h"

namespace {

TEST(ProcessLaunch, ToolsAndServerStartedAtOnceInheritNoPipeEnd) {
    AdbServerPeer peer(false);  // installed where the client looks, not started
    const std::string tool =
        "\"" + testsupport::ToAnsi(testsupport::ProgramFolder() + L"standin-tools\\linger.exe") + "\" --stray-pipes";
    // Wine gives every process a few pipe handles of its own: what a child
    // started alone holds is the baseline.
    const std::string toolAlone = RunProgram(tool).output;
    ASSERT_FALSE(toolAlone.empty());
    ASSERT_EQ(AdbLaunchServer(), 0);
    std::string output;
    const std::optional<std::string> serverAlone = AdbQueryText(AdbTarget{}, "host:stray-pipes", output);
    ASSERT_TRUE(serverAlone);
    AdbServerPeer::Stop();

    std::atomic<bool> serverRoundsDone{false};
    std::atomic<int> toolRuns{0}, toolsWithStrayPipes{0};
    std::vector<std::thread> toolThreads;
    for (int i = 0; i < 2; ++i) {
        toolThreads.emplace_back([&] {
            while (!serverRoundsDone) {
                if (RunProgram(tool).output != toolAlone) ++toolsWithStrayPipes;
                ++toolRuns;
            }
        });
    }
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(AdbLaunchServer(), 0);
        EXPECT_EQ(AdbQueryText(AdbTarget{}, "host:stray-pipes", output), serverAlone);
        AdbServerPeer::Stop();
    }
    serverRoundsDone = true;
    for (std::thread& t : toolThreads) t.join();
    EXPECT_EQ(toolsWithStrayPipes, 0);
    EXPECT_GE(toolRuns, 8);
}

// Sockets are inheritable when made. A child that took the caller's
// listening socket along (the adb server, say, which outlives the caller)
// would keep the port taken after the caller closed it, and a later start of
// the caller could no longer listen there.
TEST(ProcessLaunch, AChildTakesNoListeningSocketOfItsCaller) {
    WSADATA data;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(INVALID_SOCKET, listener);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, listen(listener, SOMAXCONN));
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));

    // With a standard handle of its own, so the child is made with
    // inheritance on, as every tool is.
    ScopedHandle readEnd, writeEnd;
    ASSERT_TRUE(CreatePipe(readEnd.Out(), writeEnd.Out(), nullptr, 0));
    ProcessLaunch launch;
    launch.commandLine = L"\"" + testsupport::ProgramFolder() + L"standin-tools\\linger.exe\" 20000";
    launch.output = writeEnd.Get();
    ScopedHandle child = LaunchProcess(launch);
    ASSERT_TRUE(child);
    writeEnd.Close();
    closesocket(listener);

    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const int connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int error = WSAGetLastError();
    closesocket(probe);
    TerminateProcess(child.Get(), 0);
    WaitForSingleObject(child.Get(), 10000);
    WSACleanup();
    EXPECT_EQ(SOCKET_ERROR, connected) << "the child still listens on the caller's port";
    EXPECT_EQ(WSAECONNREFUSED, error);
}

}  // namespace
