#include "AdbTestPeers.h"

#include "adb/AdbClient.h"
#include "adb/AdbCommandLine.h"
#include "adb/sysdeps_win32.h"

#include <winsock2.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string RunClientCommand(const std::wstring& commandLine) {
    std::string output;
    // The command's return value is dropped; only the collected output is returned.
    AdbRunCommandLine(commandLine.c_str(), output);
    return output;
}

std::string Utf8(const std::wstring& text) { return fs::path(text).u8string(); }

AdbServerPeer::AdbServerPeer(bool started) {
    // Stops any server left by an earlier test before this peer's scratch folder and environment
    // are set up.
    Stop();
    std::wstring folder = testsupport::ProgramFolder() + L"Rirorivuvi\\";
    fs::create_directories(folder);
    // FALSE: a program copy already in place is overwritten.
    CopyFileW((testsupport::ProgramFolder() + L"adb_server_peer.exe").c_str(), (folder + L"RirorivUvi.exe").c_str(),
              FALSE);
    fs::create_directories(dir_.File(L"phone\\sdcard"));
    fs::create_directories(dir_.File(L"phone\\data\\local\\tmp"));
    // These are set before any launch below, so a server started later from this process can find
    // them.
    SetEnvironmentVariableW(L"ADB_PEER_PHONE", dir_.File(L"phone").c_str());
    SetEnvironmentVariableW(L"ADB_PEER_SCENARIO", dir_.File(L"scenario.txt").c_str());
    SetEnvironmentVariableW(L"ADB_PEER_LOG", dir_.File(L"requests.log").c_str());
    SetScenario("state=device\nserial=HEMLAR0001\n");
    if (started) AdbLaunchServer();
}

AdbServerPeer::~AdbServerPeer() { Stop(); }

void AdbServerPeer::SetScenario(const std::string& text) {
    scenario_ = text;
    std::string served;
    for (const auto& [phonePort, pcPort] : servedPorts_)
        served += "phone.tcp." + std::to_string(phonePort) + "=" + std::to_string(pcPort) + "\n";
    // Makes the served-port lines start on their own line: "state=device" becomes "state=device\n"
    // before "phone.tcp.10086=5000\n" is added, while empty text gets no newline.
    const bool lineEnded = text.empty() || text.back() == '\n';
    // The server reads the scenario at any moment (a relay every 100 ms): it
    // is replaced whole, never seen half written. The replace waits while a
    // read holds the file open.
    const std::wstring path = dir_.File(L"scenario.txt"), next = dir_.File(L"scenario.next");
    const std::string whole = text + (lineEnded ? "" : "\n") + served;
    testsupport::WriteFileBytes(next, whole);
    bool replaced = false;
    // Up to 500 tries 10 ms apart, about 5 s; if the rename never succeeds, the file is written in
    // place.
    for (int i = 0; i < 500 && !(replaced = MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)); ++i)
        Sleep(10);
    if (!replaced) testsupport::WriteFileBytes(path, whole);
}

void AdbServerPeer::ServePhonePort(unsigned short phonePort, unsigned short pcPort) {
    // A nonzero pcPort adds or replaces the phone port's mapping and 0 removes it; then the
    // current scenario is written again with the new port lines.
    if (pcPort != 0) servedPorts_[phonePort] = pcPort;
    else servedPorts_.erase(phonePort);
    SetScenario(scenario_);
}

std::wstring AdbServerPeer::PhoneFile(const std::wstring& phonePath) const {
    std::wstring path = phonePath;
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    // "/sdcard/a.txt" becomes the scratch phone folder followed by "\sdcard\a.txt".
    return dir_.File(L"phone") + path;
}

std::vector<std::string> AdbServerPeer::Requests() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileBytes(dir_.File(L"requests.log")));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

void AdbServerPeer::ClearRequests() {
    // The server may still be writing the last line of a finished command.
    const std::wstring log = dir_.File(L"requests.log");
    Sleep(50);
    // Up to 50 delete tries 20 ms apart; a log that is already gone counts as cleared.
    for (int i = 0; i < 50 && !DeleteFileW(log.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND; ++i) Sleep(20);
}

bool AdbServerPeer::Running() {
    // True whenever anything accepts on the adb port, not only this peer's server.
    int fd = LoopbackConnect(kAdbServerPort);
    if (fd < 0) return false;
    HandleClose(fd);
    return true;
}

void AdbServerPeer::Stop() {
    RunClientCommand(L"kill-server");
    // The next server can take the port only once this one is gone; under
    // Wine on a busy machine a process's end can take seconds, and a server
    // started meanwhile fails to bind and leaves the test without one.
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (Running() && GetTickCount64() < deadline) Sleep(20);
}

ScriptedServer::ScriptedServer(std::string reply, std::string later, unsigned laterAfterMs)
    : reply_(std::move(reply)), silent_(false), later_(std::move(later)), laterAfterMs_(laterAfterMs), hangUp_(true) {
    Start();
}

ScriptedServer::ScriptedServer(std::string reply, bool silent)
    : reply_(std::move(reply)), silent_(silent), hangUp_(!silent) {
    Start();
}

void ScriptedServer::Start() {
    // Clears the adb port first; SO_REUSEADDR lets the bind go ahead while the old server's
    // connections still linger.
    AdbServerPeer::Stop();
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL yes = TRUE;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kAdbServerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(s, 8);
    listener_ = s;
    thread_ = std::thread([this] { Serve(); });
}

ScriptedServer::~ScriptedServer() {
    // Serve checks stop_ at least every 20 ms, so the join does not wait long.
    stop_ = true;
    thread_.join();
    closesocket(static_cast<SOCKET>(listener_));
}

// Connections are served one at a time; the 20 ms select timeouts keep stop_ checked while idle
// and while reading.
void ScriptedServer::Serve() {
    SOCKET listener = static_cast<SOCKET>(listener_);
    while (!stop_) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(listener, &set);
        timeval wait = {0, 20000};
        if (select(0, &set, nullptr, nullptr, &wait) != 1) continue;
        SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        // Every accepted connection is counted; only the first one's bytes are kept.
        bool first = connections_++ == 0;
        if (!silent_) send(client, reply_.data(), static_cast<int>(reply_.size()), 0);
        const DWORD accepted = GetTickCount();
        bool hungUp = false;
        std::string got;
        char buffer[4096];
        for (;;) {
            // Checked on every 20 ms pass, so the later bytes go out up to about 20 ms after
            // laterAfterMs_ and only once per connection.
            if (hangUp_ && !hungUp && GetTickCount() - accepted >= laterAfterMs_) {
                send(client, later_.data(), static_cast<int>(later_.size()), 0);
                shutdown(client, SD_SEND);
                hungUp = true;
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(client, &readable);
            timeval tick = {0, 20000};
            int ready = select(0, &readable, nullptr, nullptr, &tick);
            if (stop_) break;
            if (ready != 1) continue;
            int n = recv(client, buffer, sizeof buffer, 0);
            // A zero or negative recv ends the connection: the client closed its side or the
            // socket failed.
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        closesocket(client);
        if (first) {
            received_ = got;
            // done_ is set after received_ is filled, so Received sees the complete bytes.
            done_ = true;
        }
    }
}

std::string ScriptedServer::Received() {
    // Waits up to 250 times 20 ms, 5 s, for the first connection to close; if it has not, what is
    // returned is empty.
    for (int i = 0; i < 250 && !done_; ++i) Sleep(20);
    return received_;
}
