// Stand-in for the command-line tools the bridge runs (devcon, aapt, getmac,
// netstat, taskkill, findstr). One program, built under each tool's name.
//
// As findstr it is a filter, like the real one: it prints the lines of its
// input that hold its argument (given in double quotes).
//
// The test names a folder in TORVANIK_STANDIN_DIR. The stand-in appends
// "<name> <arguments>" to calls.log there and prints the reply of the first
// record in <name>.scenario whose pattern stands in its arguments. A record is
// "<pattern>\n<byte count>\n<bytes>"; an empty pattern matches every call.
// The bytes may begin with directive lines, which are not printed:
// "#wait <ms>" stays alive that long after printing (a tool that hangs on a
// phone that is gone; its process id goes to waiting.log), "#until <file>"
// stays alive after printing until that file exists in the folder (at most
// five minutes; its process id goes to waiting.log too), "#await <file>"
// prints nothing until that file exists in the folder (a call that ends once
// the test has seen what it waits for; at most five minutes), "#pace <ms>"
// prints the reply a line at a time with that pause before each further line
// (a tool that reports as it works), "#exit <code>" ends with that status,
// and "#once <tag>" makes the record answer one call only: that call leaves
// "<tag>.once" in the folder (so a test or a script can wait for it), and
// later calls pass the record over. "#quiet" on a Kovi_adb "push" record
// prints the reply and then passes the push to the adb server as below, but
// prints no progress, only the summary line at its end (a stock adb pushing
// into a pipe). The scenario is read at each call, so a test can change it
// while a caller runs.
//
// As Kovi_adb (the flashing scripts' adb) a "reboot [<target>]" call also
// asks the adb server on 127.0.0.1:5037 to reboot the phone, so a scripted
// phone that reboots changes its state. Calls that no scenario record answers
// go through that server, as the real tool does (also with no
// TORVANIK_STANDIN_DIR): "install -r <apk>" installs the APK (an empty record
// counts as none here), "devices" prints the server's list, "get-state" the
// phone's state, "push <local> <remote>" sends the file with its progress,
// and "wait-for-<state>" returns once the server lists the phone in that
// state.
//
// Called with the one argument "--stray-pipes" (under any name) it prints how
// many pipe handles it holds besides its standard ones.
#include "AdbThroughServer.h"
#include "StrayPipes.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

std::string ToUtf8(const std::wstring& text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The command line after the program token, as the caller wrote it.
std::wstring Arguments() {
    std::wstring line = GetCommandLineW();
    size_t i = 0;
    if (i < line.size() && line[i] == L'"') {
        i = line.find(L'"', 1);
        i = i == std::wstring::npos ? line.size() : i + 1;
    } else {
        while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
    }
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    return line.substr(i);
}

std::wstring OwnName() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    name = name.substr(name.find_last_of(L'\\') + 1);
    return name.substr(0, name.rfind(L'.'));
}

std::wstring FromUtf8(const std::string& text) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

const char* const kDirectives[] = {"#wait ", "#exit ", "#until ", "#once ", "#await ", "#pace ", "#quiet"};

// Whether the text at `at` begins with a directive line (which is not printed).
bool IsDirectiveLine(const std::string& bytes, size_t at = 0) {
    for (const char* directive : kDirectives)
        if (bytes.compare(at, std::strlen(directive), directive) == 0) return true;
    return false;
}

// The value of the directive line "<directive><value>" among the reply's
// leading directive lines; none when it has no such line.
std::optional<std::string> Directive(const std::string& bytes, const char* directive) {
    const size_t length = std::strlen(directive);
    for (size_t at = 0; IsDirectiveLine(bytes, at);) {
        const size_t end = bytes.find('\n', at);
        const std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(0, length, directive) == 0) return line.substr(length);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return std::nullopt;
}

// A "#once" record is the first caller's: creating its mark file is the claim,
// so two calls at the same moment never both take it.
bool ClaimOnce(const std::wstring& dir, const std::string& tag) {
    HANDLE mark = CreateFileW((dir + L"\\" + FromUtf8(tag) + L".once").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark == INVALID_HANDLE_VALUE) return false;
    CloseHandle(mark);
    return true;
}

// The reply of the first record that matches (and, when it answers once,
// is still unclaimed); none when no record does.
std::optional<std::string> Reply(const std::string& scenario, const std::string& arguments, const std::wstring& dir) {
    size_t at = 0;
    while (at < scenario.size()) {
        size_t patternEnd = scenario.find('\n', at);
        if (patternEnd == std::string::npos) break;
        size_t countEnd = scenario.find('\n', patternEnd + 1);
        if (countEnd == std::string::npos) break;
        std::string pattern = scenario.substr(at, patternEnd - at);
        size_t count = std::strtoul(scenario.substr(patternEnd + 1, countEnd - patternEnd - 1).c_str(), nullptr, 10);
        std::string bytes = scenario.substr(countEnd + 1, count);
        at = countEnd + 1 + count;
        if (arguments.find(pattern) == std::string::npos) continue;
        const std::optional<std::string> once = Directive(bytes, "#once ");
        if (!once || ClaimOnce(dir, *once)) return bytes;
    }
    return std::nullopt;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Waits until the file exists, at most five minutes: a call the test holds.
void WaitForFile(const std::wstring& path) {
    for (ULONGLONG begun = GetTickCount64(); !Exists(path) && GetTickCount64() - begun < 300000;) Sleep(20);
}

// Prints the lines of standard input that hold the quoted text.
int Filter(const std::string& arguments) {
    std::string needle = arguments;
    if (needle.size() >= 2 && needle.front() == '"' && needle.back() == '"') needle = needle.substr(1, needle.size() - 2);
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\n', at);
        end = end == std::string::npos ? input.size() : end + 1;
        std::string line = input.substr(at, end - at);
        if (line.find(needle) != std::string::npos) fwrite(line.data(), 1, line.size(), stdout);
        at = end;
    }
    return 0;
}

// The APK path of an "install [-r] <apk>" call, unquoted; empty for any
// other call.
std::wstring InstallTarget(const std::wstring& arguments) {
    if (arguments.compare(0, 8, L"install ") != 0) return {};
    std::wstring path = arguments.substr(8);
    if (path.compare(0, 3, L"-r ") == 0) path = path.substr(3);
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
    return path;
}

// The local and phone paths of a "push <local> <remote>" call (the local
// path may be quoted); false for any other call.
bool PushArguments(const std::wstring& arguments, std::wstring& local, std::string& remote) {
    if (arguments.compare(0, 5, L"push ") != 0) return false;
    std::wstring rest = arguments.substr(5);
    size_t end;
    if (!rest.empty() && rest[0] == L'"') {
        end = rest.find(L'"', 1);
        if (end == std::wstring::npos) return false;
        local = rest.substr(1, end - 1);
        ++end;
    } else {
        end = rest.find(L' ');
        if (end == std::wstring::npos) return false;
        local = rest.substr(0, end);
    }
    const size_t from = rest.find_first_not_of(L' ', end);
    if (from == std::wstring::npos) return false;
    remote = ToUtf8(rest.substr(from));
    return true;
}

}  // namespace

int main() {
    const int strayPipes = testsupport::CountStrayPipes();
    if (Arguments() == L"--stray-pipes") {
        printf("%d", strayPipes);
        return 0;
    }
    // "linger <ms>": stays alive a while, as a process a tool leaves running.
    if (OwnName() == L"linger") {
        Sleep(static_cast<DWORD>(std::strtoul(ToUtf8(Arguments()).c_str(), nullptr, 10)));
        return 0;
    }
    wchar_t folder[MAX_PATH] = {};
    const bool scripted = GetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", folder, MAX_PATH) != 0;
    std::wstring dir = folder;
    std::wstring name = OwnName();
    std::string arguments = ToUtf8(Arguments());
    if (name == L"findstr") return Filter(arguments);
    const bool kovi = name == L"Kovi_adb";
    if (kovi && arguments.compare(0, 7, "reboot ") == 0) adbthroughserver::Reboot(arguments.substr(7));
    if (kovi && arguments == "reboot") adbthroughserver::Reboot("");

    std::string scenario;
    if (scripted) {
        std::ofstream((dir + L"\\calls.log").c_str(), std::ios::binary | std::ios::app) << ToUtf8(name) << ' ' << arguments << '\n';
        std::ifstream in((dir + L"\\" + name + L".scenario").c_str(), std::ios::binary);
        scenario.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::optional<std::string> record = Reply(scenario, arguments, dir);
    std::string reply = record.value_or(std::string());
    if (kovi && reply.empty()) {
        const std::wstring apk = InstallTarget(Arguments());
        if (!apk.empty()) return adbthroughserver::Install(apk);
    }
    std::wstring local;
    std::string remote;
    const bool quietPush = kovi && record && Directive(reply, "#quiet") && PushArguments(Arguments(), local, remote);
    if (kovi && !record) {
        if (arguments == "devices") return adbthroughserver::Devices();
        if (arguments == "get-state") return adbthroughserver::GetState();
        if (arguments.compare(0, 9, "wait-for-") == 0) return adbthroughserver::WaitFor(arguments.substr(9));
        if (PushArguments(Arguments(), local, remote)) return adbthroughserver::Push(local, remote, true);
    }
    if (!scripted) return 0;
    const std::optional<std::string> until = Directive(reply, "#until ");
    const std::optional<std::string> awaited = Directive(reply, "#await ");
    const std::optional<std::string> wait = Directive(reply, "#wait ");
    const std::optional<std::string> pace = Directive(reply, "#pace ");
    const std::optional<std::string> exit = Directive(reply, "#exit ");
    const DWORD waitMs = wait ? static_cast<DWORD>(std::strtoul(wait->c_str(), nullptr, 10)) : 0;
    const DWORD paceMs = pace ? static_cast<DWORD>(std::strtoul(pace->c_str(), nullptr, 10)) : 0;
    const int exitCode = exit ? std::atoi(exit->c_str()) : 0;
    while (IsDirectiveLine(reply)) {
        const size_t end = reply.find('\n');
        reply = end == std::string::npos ? std::string() : reply.substr(end + 1);
    }
    if (awaited) WaitForFile(dir + L"\\" + FromUtf8(*awaited));
    _setmode(_fileno(stdout), _O_BINARY);  // the reply's line ends exactly as given
    for (size_t at = 0; at < reply.size();) {
        const size_t end = paceMs ? reply.find('\n', at) : std::string::npos;
        const size_t next = end == std::string::npos ? reply.size() : end + 1;
        if (at > 0) Sleep(paceMs);
        fwrite(reply.data() + at, 1, next - at, stdout);
        fflush(stdout);
        at = next;
    }
    if (quietPush) return adbthroughserver::Push(local, remote, false);
    if (waitMs || until) {
        // Its process id, so that a test can see whether it was ended.
        std::ofstream((dir + L"\\waiting.log").c_str(), std::ios::binary | std::ios::app) << GetCurrentProcessId() << '\n';
        Sleep(waitMs);
    }
    if (until) WaitForFile(dir + L"\\" + FromUtf8(*until));
    return exitCode;
}
