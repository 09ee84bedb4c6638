/*
 * Performs adb-style commands (reboot, install, devices, get-state, push, wait-for) by speaking
 * the adb server's text protocol on loopback port 5037. Host queries go through HostQuery.
 * Commands for a device open a PhoneConnection, which first switches to "host:transport-any" and
 * then requests "sync:", "shell:" or "reboot:". File transfers send a SEND header, DATA blocks of
 * at most 64 KiB with little-endian lengths, then DONE, and read one 8-byte status. Each command
 * prints its outcome to stdout and returns 0 on success, 1 otherwise, except Reboot and WaitFor,
 * which print nothing.
 */
#include "AdbThroughServer.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace adbthroughserver {
namespace {

constexpr char kPhoneApk[] = "/data/local/tmp/standin-install.apk";
constexpr size_t kSyncChunk = 64 * 1024;  // the sync protocol's largest DATA block

// Lowest byte first. For example, 65536 becomes the bytes 00 00 01 00.
void PutLe32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Rebuilds the value by shifting in bytes from index 3 down to index 0, the reverse of PutLe32.
uint32_t Le32(const char* bytes) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// One connection to the server, switched to the phone's transport.
class PhoneConnection {
public:
    // `sendBuffer` (bytes, 0: the system's) keeps what the system holds for
    // a phone that stops reading small, as a USB link's is.
    explicit PhoneConnection(DWORD waitMs, int sendBuffer = 0) {
        WSADATA data;
        // Each connection starts Winsock itself; the destructor calls WSACleanup only if this call
        // succeeded.
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        if (!started_) return;
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socket_ == INVALID_SOCKET) return;
        // A server that never answers must not hold the caller for good.
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&waitMs), sizeof waitMs);
        setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&waitMs), sizeof waitMs);
        // A small send buffer makes send block, up to SO_SNDTIMEO, once the phone stops reading,
        // instead of letting the system hold much of the file.
        if (sendBuffer > 0)
            setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sendBuffer), sizeof sendBuffer);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(5037);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Open is true only if the connect succeeds and the server answers OKAY to the transport
        // switch.
        open_ = connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                Request("host:transport-any");
    }
    ~PhoneConnection() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        if (started_) WSACleanup();
    }
    PhoneConnection(const PhoneConnection&) = delete;
    PhoneConnection& operator=(const PhoneConnection&) = delete;

    bool Open() const { return open_; }

    // One host request: a 4-digit hex length and the text; true on "OKAY".
    bool Request(const std::string& service) {
        char head[5];
        // Lowercase hex, zero-padded to four digits. For example, "sync:" goes out as "0005sync:".
        snprintf(head, sizeof head, "%04x", static_cast<unsigned>(service.size()));
        char status[4];
        // Only the four status bytes are read; any text after a FAIL stays unread.
        return SendAll(head + service) && RecvAll(status, 4) && std::string(status, 4) == "OKAY";
    }

    bool SendAll(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const int n = send(socket_, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    bool RecvAll(char* out, size_t size) {
        size_t got = 0;
        while (got < size) {
            const int n = recv(socket_, out + got, static_cast<int>(size - got), 0);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads until the server closes the connection or the receive timeout or an error ends recv;
    // all three look alike here.
    std::string RecvToEnd() {
        std::string text;
        char block[16 * 1024];
        int n;
        while ((n = recv(socket_, block, sizeof block, 0)) > 0) text.append(block, static_cast<size_t>(n));
        return text;
    }

private:
    bool started_ = false;
    bool open_ = false;
    SOCKET socket_ = INVALID_SOCKET;
};

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    // Files of 0x40000000 bytes or more are refused. An empty file succeeds without calling
    // ReadFile.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < 0x40000000;
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                               got == bytes.size());
    }
    CloseHandle(file);
    return ok;
}

// Sends the bytes to the phone as one file; an empty text on success, else
// the reason.
std::string SendToPhone(const std::string& bytes) {
    PhoneConnection phone(30000);
    if (!phone.Open() || !phone.Request("sync:")) return "error: no device connected through the adb server";
    const std::string target = std::string(kPhoneApk) + ",33188";
    std::string request = "SEND";
    PutLe32(request, static_cast<uint32_t>(target.size()));
    request += target;
    // The whole transfer is built in memory and sent at once. For example, 150000 bytes become
    // DATA blocks of 65536, 65536 and 18928.
    for (size_t at = 0; at < bytes.size(); at += kSyncChunk) {
        const size_t n = bytes.size() - at < kSyncChunk ? bytes.size() - at : kSyncChunk;
        request += "DATA";
        PutLe32(request, static_cast<uint32_t>(n));
        request.append(bytes, at, n);
    }
    request += "DONE";
    PutLe32(request, 0);
    char answer[8];
    if (!phone.SendAll(request) || !phone.RecvAll(answer, 8)) return "error: the adb server ended the transfer";
    if (std::string(answer, 4) == "OKAY") return {};
    // A failure length of 1024 or more gives an empty reason, and nothing more is read.
    std::string reason(Le32(answer + 4) < 1024 ? Le32(answer + 4) : 0, '\0');
    if (!reason.empty()) phone.RecvAll(reason.data(), reason.size());
    return "adb: error: failed to copy: " + reason;
}

}  // namespace

namespace {

// One host request answered with a text ("OKAY" or "FAIL", its length in 4
// hex digits, the text); false when no server answers. `okay` tells which.
bool HostQuery(const std::string& service, std::string& answer, bool& okay) {
    WSADATA data;
    // Each query starts and cleans up Winsock on its own and waits at most 3 s for each receive.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    bool answered = false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) {
        DWORD waitMs = 3000;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&waitMs), sizeof waitMs);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(5037);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        char length[5];
        snprintf(length, sizeof length, "%04x", static_cast<unsigned>(service.size()));
        const std::string request = length + service;
        char head[8];
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size()) &&
            recv(s, head, 8, MSG_WAITALL) == 8) {
            okay = std::string(head, 4) == "OKAY";
            // The four length characters are parsed as hex; okay was set above only after the
            // whole 8-byte head arrived.
            const size_t size = std::strtoul(std::string(head + 4, 4).c_str(), nullptr, 16);
            answer.assign(size, '\0');
            answered = size == 0 || recv(s, answer.data(), static_cast<int>(size), MSG_WAITALL) == static_cast<int>(size);
        }
        closesocket(s);
    }
    WSACleanup();
    return answered;
}

// The server's device list ("<serial>\t<state>\n" lines); false when no
// server answers.
bool DeviceList(std::string& list) {
    bool okay = false;
    // False both when no server answers and when the server answers FAIL.
    return HostQuery("host:devices", list, okay) && okay;
}

void Print(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

}  // namespace

void Reboot(const std::string& target) {
    PhoneConnection phone(3000);
    // The request's outcome is neither checked nor printed.
    if (phone.Open()) phone.Request("reboot:" + target);
}

// Copies the APK to a fixed phone path through sync, then runs "pm install -r" on it through a
// shell service with a 120 s timeout. The exit code is 0 only if the output contains "Success" and
// no "Failure".
int Install(const std::wstring& apkPath) {
    std::string bytes;
    std::string output;
    if (!ReadWholeFile(apkPath, bytes)) {
        output = "adb: failed to stat the APK\n";
    } else if (std::string failure = SendToPhone(bytes); !failure.empty()) {
        output = failure + "\n";
    } else {
        PhoneConnection phone(120000);
        output = phone.Open() && phone.Request(std::string("shell:pm install -r ") + kPhoneApk)
                     ? phone.RecvToEnd()
                     : "error: no device connected through the adb server\n";
    }
    fwrite(output.data(), 1, output.size(), stdout);
    fflush(stdout);
    return output.find("Success") != std::string::npos && output.find("Failure") == std::string::npos ? 0 : 1;
}

int Devices() {
    std::string list;
    if (!DeviceList(list)) {
        fputs("error: cannot connect to daemon\n", stdout);
        return 1;
    }
    // The server's list is printed between the header line and a trailing blank line.
    const std::string output = "List of devices attached\n" + list + "\n";
    fwrite(output.data(), 1, output.size(), stdout);
    return 0;
}

int GetState() {
    std::string answer;
    bool okay = false;
    if (!HostQuery("host:get-state", answer, okay)) {
        Print("error: cannot connect to daemon\n");
        return 1;
    }
    // When the server answers FAIL, its text is printed after "error: " and the exit code is 1.
    Print(okay ? answer + "\n" : "error: " + answer + "\n");
    return okay ? 0 : 1;
}

// Unlike SendToPhone, this streams the local file one 64 KiB block at a time, under a 10-minute
// timeout for each send and receive.
int Push(const std::wstring& localPath, const std::string& remotePath, bool progress) {
    HANDLE file = CreateFileW(localPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size = {};
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        Print("adb: error: cannot stat the local file\n");
        return 1;
    }
    const ULONGLONG begun = GetTickCount64();
    PhoneConnection phone(600000, static_cast<int>(kSyncChunk));
    bool sent = phone.Open() && phone.Request("sync:");
    std::string request = "SEND";
    const std::string target = remotePath + ",33188";
    PutLe32(request, static_cast<uint32_t>(target.size()));
    sent = sent && phone.SendAll(request + target);
    if (progress) Print("%%\r\n");
    std::vector<char> block(kSyncChunk);
    long long done = 0;
    while (sent && done < size.QuadPart) {
        DWORD got = 0;
        // A read error, or a file shorter than its reported size, ends the transfer as a failure.
        if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) || got == 0) {
            sent = false;
            break;
        }
        std::string data = "DATA";
        PutLe32(data, got);
        data.append(block.data(), got);
        sent = phone.SendAll(data);
        done += got;
        char line[40];
        // The share is done/size. For example, 65536 of 131072 bytes prints "Pushing   50.00%".
        snprintf(line, sizeof line, "Pushing %7.2f%%\r\n", 100.0 * static_cast<double>(done) / size.QuadPart);
        if (sent && progress) Print(line);
    }
    CloseHandle(file);
    std::string finish = "DONE";
    PutLe32(finish, 0);
    char answer[8];
    // Every failure along the way, whether the connection, a block, DONE or a non-OKAY answer,
    // prints the same message.
    if (!sent || !phone.SendAll(finish) || !phone.RecvAll(answer, 8) || std::string(answer, 4) != "OKAY") {
        Print("adb: error: failed to copy to '" + remotePath + "': the phone did not take the file\r\n");
        return 1;
    }
    const double seconds = static_cast<double>(GetTickCount64() - begun) / 1000.0;
    char line[80];
    // Whole KB/s from done/1024/seconds. For example, 2097152 bytes in 0.5 s print 4096, and a
    // duration of 0 prints 0.
    snprintf(line, sizeof line, "%lld KB/s (%lld bytes in %.3fs)\r\n",
             static_cast<long long>(seconds > 0 ? done / 1024 / seconds : 0), done, seconds);
    Print(line);
    return 0;
}

// Polls the device list every 200 ms for up to 300 s and returns 0 on the first line whose text
// after the tab equals `state`. With "any", any line containing a tab matches.
int WaitFor(const std::string& state) {
    const ULONGLONG begun = GetTickCount64();
    while (GetTickCount64() - begun < 300000) {
        std::string list;
        if (DeviceList(list)) {
            for (size_t at = 0; at < list.size();) {
                const size_t end = list.find('\n', at);
                const std::string line = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
                const size_t tab = line.find('\t');
                if (tab != std::string::npos && (state == "any" || line.substr(tab + 1) == state)) return 0;
                // The last line may have no trailing newline, so `at` jumps to the end to stop the
                // loop.
                at = end == std::string::npos ? list.size() : end + 1;
            }
        }
        Sleep(200);
    }
    return 1;
}

}  // namespace adbthroughserver
