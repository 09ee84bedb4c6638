// A stand-in adb server for tests: serves the adb host protocol on
// 127.0.0.1 (port 5037, or "--port N", or ADB_PEER_PORT) for one scripted
// phone whose files live in a folder. It starts the way the client starts
// a server ("adb fork-server server") and writes "OK\n" once it listens.
//
// Settings come from the environment so a server that the client under test
// starts inherits them:
//   ADB_PEER_PHONE     folder holding the phone's file tree
//   ADB_PEER_SCENARIO  key=value lines, read again for every request
//   ADB_PEER_LOG       every request received, one line each
// Scenario keys: state (none, device, offline, recovery, unauthorized),
// serial, prop.<name>, shell.<command> (exact reply), pm.install, root,
// framebuffer ("16 W H" or "1 32 W H"), screencap.picture (a PNG file, named
// from the scenario's folder, that screencap writes as the screen; without it
// screencap writes a PNG signature and a few bytes), send.fail (a SEND answers FAIL),
// pm.package (the package an installed APK provides, default
// com.vandrell.mrtq), pm.install.hold (milliseconds the phone takes over an
// install before the package is in place: a phone that must first take in
// the app), pm.install.serial=yes (the phone installs one package at a
// time: a second install waits for the first, and while one runs, "am start"
// of the package being installed fails as for a missing app),
// app.listen.after (milliseconds after a cold "am start" or "am startservice"
// until the app's ports take connections, as a real app's service starts
// some time after its activity; a forward meanwhile closes each connection
// at once), app.listen=never (the app runs but its service never listens: a
// stuck app), am.start.hold (milliseconds an "am start" takes before it
// answers: a start that hangs), screencap=denied (screencap cannot write until a
// "su ... chmod"), lineend=crlf (shell replies end lines in CR LF, as a
// phone's terminal does), reboots=yes (a "reboot:recovery" puts the phone in
// recovery mode and a plain "reboot:" back in normal mode, until the server
// ends), reboots=system (every reboot brings the phone back in normal mode:
// a phone whose recovery does not boot), send.stall (bytes after which the
// phone stops taking a SEND's data, for ten minutes; the log gets a line
// "sync:stalled <bytes>"), send.rate (bytes a second the phone takes a SEND's
// data at: a slow link), send.refuse (a SEND whose phone path holds this text answers FAIL,
// as a phone refuses one file), send.hold and recv.hold (milliseconds the
// phone takes before it answers a SEND's DONE, or before a RECV's data: a
// slow transfer), listname.<stored name> (the name a LIST shows for the
// entry stored under <stored name>, and by which a path reaches it: names
// no Windows folder can hold, such as "..\\x.bat"). Values take \n, \t and
// \\ escapes. others (lines "<serial>\t<state>" of other devices the server
// lists after the phone, as a tablet or second phone plugged in beside it;
// nothing else is served for them). phone.tcp.<phone port> (the PC port on
// 127.0.0.1 where a test's service stands for what the phone's app serves on
// that TCP port) with phone.tcp.<phone port>.package (the package that
// serves it, default com.vandrell.mrtq): see the forwards below. An exact
// shell.<command> reply stands in for the command and changes nothing on
// the phone.
//
// The phone keeps installed packages as data/app/<package>/base.apk in its
// folder; "am start" and "am startservice" work for those and run the app,
// which shows in "ps" until "am force-stop", a reboot or its install anew
// ends it. An app whose package is gone from the folder serves no port.
//
// "forward tcp:L tcp:R" is kept in the forward list. Where a test serves the
// phone's port R (phone.tcp.R), the server also listens on 127.0.0.1:L, as
// adb does, and drops the forward when the phone goes (state none), on
// killforward and on a reboot. Each connection it takes is relayed to the
// test's service while the phone is in device state and the serving
// package is installed and running; otherwise it is closed at once, as adb
// closes a connection nothing on the phone takes. A relay ends, both of its
// connections closed, when either side closes, the app stops, the phone
// leaves device state or the forward goes (checked every 100 ms). The log
// gets "forward:relayed tcp:L" or "forward:accepted-closed tcp:L" for each
// connection, "forward:relay-ended tcp:L" for each relay's end and
// "forward:closed-late tcp:L" where forward.close.lag=<ms> has adb pass a
// relay's end on to the PC's side only once the PC sent something more
// (lost with it), or that much later, and
// "forward:dropped tcp:L" once nothing listens on a forward's PC port any
// more (it was removed, or its phone went).
//
// "host:stray-pipes" answers how many pipe handles the server held
// besides its standard ones when it started.
//
// Run as "RirorivUvi devices" it is the server's own client: it starts a
// detached server when none answers and prints the device list.
#include "PeerSockets.h"
#include "PortForwards.h"
#include "ShellWords.h"
#include "StrayPipes.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kCompanionPackage[] = "com.vandrell.mrtq";  // what an install provides, what a forward reaches
std::wstring g_phoneFolder, g_scenarioPath, g_logPath;
int g_strayPipes = 0;  // counted first thing in main
std::mutex g_lock;  // guards the log and the phone's app state
std::set<std::string> g_runningApps;  // packages whose process runs: shown by "ps", serving their ports
std::set<std::string> g_shownApps;    // packages whose activity "am start" brought up
std::map<std::string, ULONGLONG> g_listensAt;  // when a cold-started app's ports take connections
std::mutex g_installLock;  // held by an install on a phone that installs one at a time
int g_installing = 0;      // installs under way (guarded by g_lock)
bool g_sdcardOpened = false;  // a "su ... chmod" made /sdcard writable for screencap
std::string g_rebootedState;  // the state a reboot put the phone in, when the scenario lets it

std::wstring Env(const wchar_t* name, const std::wstring& fallback) {
    wchar_t buffer[1024];
    DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
    return n > 0 && n < 1024 ? std::wstring(buffer, n) : fallback;
}

std::wstring ExeFolder() {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring path(buffer, n);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::string Unescape(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char c = value[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            out += value[i];
        }
    }
    return out;
}

using Scenario = std::map<std::string, std::string>;

Scenario LoadScenario() {
    Scenario s = {{"state", "device"}, {"serial", "HEMLAR0001"}};
    std::ifstream in{fs::path(g_scenarioPath)};
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        s[line.substr(0, eq)] = Unescape(line.substr(eq + 1));
    }
    std::lock_guard<std::mutex> hold(g_lock);
    if ((s["reboots"] == "yes" || s["reboots"] == "system") && !g_rebootedState.empty()) s["state"] = g_rebootedState;
    return s;
}

std::string Get(const Scenario& s, const std::string& key, const std::string& fallback = {}) {
    auto it = s.find(key);
    return it == s.end() ? fallback : it->second;
}
// Milliseconds a scenario key asks the phone to wait.
DWORD HoldOf(const Scenario& s, const std::string& key) { return static_cast<DWORD>(std::atoi(Get(s, key, "0").c_str())); }

void Log(const std::string& line) {
    std::lock_guard<std::mutex> hold(g_lock);
    std::ofstream out(fs::path(g_logPath), std::ios::app | std::ios::binary);
    out << line << "\n";
}

// ---- socket helpers ----
using adbpeer::RecvAll;
using adbpeer::SendAll;
using adbpeer::ConnectLoopback;
bool SendText(SOCKET s, const std::string& text) { return SendAll(s, text.data(), text.size()); }
std::string Hex4(size_t n) {
    char b[8];
    snprintf(b, sizeof b, "%04x", static_cast<unsigned>(n));
    return b;
}
void Okay(SOCKET s) { SendText(s, "OKAY"); }
void Fail(SOCKET s, const std::string& message) { SendText(s, "FAIL" + Hex4(message.size()) + message); }
void OkayText(SOCKET s, const std::string& text) { SendText(s, "OKAY" + Hex4(text.size()) + text); }

bool ReadRequest(SOCKET s, std::string& service) {
    char digits[5] = {};
    if (!RecvAll(s, digits, 4)) return false;
    char* end = nullptr;
    unsigned long length = strtoul(digits, &end, 16);
    if (end != digits + 4 || length == 0 || length > 4096) return false;
    service.assign(length, '\0');
    return RecvAll(s, service.data(), length);
}

// ---- the phone ----
std::wstring Wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

// A phone path inside the phone folder; ".." never leaves it.
bool PhonePath(const std::string& remote, fs::path& out) {
    fs::path p(g_phoneFolder);
    std::stringstream parts(remote);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return false;
        p /= Wide(part);
    }
    out = p;
    return true;
}

uint32_t UnixTime(const fs::path& p) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) return 0;
    ULARGE_INTEGER t;
    t.LowPart = data.ftLastWriteTime.dwLowDateTime;
    t.HighPart = data.ftLastWriteTime.dwHighDateTime;
    return static_cast<uint32_t>(t.QuadPart / 10000000ULL - 11644473600ULL);
}

struct Stat {
    uint32_t mode = 0, size = 0, time = 0;
};
Stat StatPhone(const fs::path& p) {
    std::error_code ec;
    Stat st;
    if (fs::is_directory(p, ec)) {
        st.mode = 0x41F9;  // folder, rwxrwx--x
    } else if (fs::is_regular_file(p, ec)) {
        st.mode = 0x81B0;  // file, rw-rw----
        st.size = static_cast<uint32_t>(fs::file_size(p, ec));
    } else {
        return st;
    }
    st.time = UnixTime(p);
    return st;
}

fs::path InstalledApk(const std::string& package) {
    fs::path p;
    if (package.empty() || !PhonePath("/data/app/" + package + "/base.apk", p)) return fs::path(g_phoneFolder) / "none";
    return p;
}

// A start of an app that was not running: its ports take connections only
// once its service has started. Called with g_lock held.
void NoteColdStart(const Scenario& s, const std::string& package) {
    if (g_runningApps.count(package)) return;
    g_listensAt[package] = GetTickCount64() + HoldOf(s, "app.listen.after");
}

// "am start|startservice --user 0 -n <package>/<class>" and "am force-stop <package>".
std::string RunActivityManager(const Scenario& s, const std::vector<std::string>& w) {
    std::error_code ec;
    if (w.size() == 3 && w[1] == "force-stop") {
        std::lock_guard<std::mutex> hold(g_lock);
        g_runningApps.erase(w[2]);
        g_shownApps.erase(w[2]);
        return {};
    }
    if (w.size() != 6 || (w[1] != "start" && w[1] != "startservice") || w[4] != "-n") return "Error: bad arguments\n";
    const std::string& component = w[5];
    std::string package = component.substr(0, component.find('/'));
    if (w[1] == "start") Sleep(HoldOf(s, "am.start.hold"));
    bool installed = fs::is_regular_file(InstalledApk(package), ec);
    if (Get(s, "pm.install.serial") == "yes") {
        // The package manager holds the package while it installs it.
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_installing > 0 && package == Get(s, "pm.package", kCompanionPackage)) installed = false;
    }
    // Either start of an installed package runs its process.
    if (w[1] == "startservice") {
        std::string reply = "Starting service: Intent { cmp=" + component + " }\n";
        if (!installed) return reply + "Error: Not found; no service started.\n";
        std::lock_guard<std::mutex> hold(g_lock);
        NoteColdStart(s, package);
        g_runningApps.insert(package);
        return reply;
    }
    std::string reply = "Starting: Intent { cmp=" + component + " }\n";
    if (!installed) return reply + "Error type 3\nError: Activity class {" + component + "} does not exist.\n";
    std::lock_guard<std::mutex> hold(g_lock);
    NoteColdStart(s, package);
    g_runningApps.insert(package);
    if (!g_shownApps.insert(package).second)
        reply += "Warning: Activity not started, its current task has been brought to the front\n";
    return reply;
}

std::string WithLineEnds(const Scenario& s, std::string text) {
    if (Get(s, "lineend") != "crlf") return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string RunShell(const Scenario& s, const std::string& command) {
    auto exact = s.find("shell." + command);
    if (exact != s.end()) return exact->second;
    std::vector<std::string> w = ShellWords(command);
    if (w.empty()) return {};
    if (w[0] == "getprop") {
        if (w.size() > 1) return Get(s, "prop." + w[1]) + "\n";
        std::string all;
        for (const auto& [key, value] : s)
            if (key.compare(0, 5, "prop.") == 0) all += "[" + key.substr(5) + "]: [" + value + "]\n";
        return all;
    }
    if (w[0] == "echo") {
        std::string out;
        for (size_t i = 1; i < w.size(); ++i) out += (i > 1 ? " " : "") + w[i];
        return out + "\n";
    }
    if (w[0] == "rm") {
        std::string out;
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i][0] == '-') continue;
            fs::path p;
            std::error_code ec;
            if (!PhonePath(w[i], p) || !fs::remove_all(p, ec)) out += "rm: " + w[i] + ": No such file or directory\n";
        }
        return out;
    }
    if (w[0] == "cat" && w.size() == 2) {
        fs::path p;
        if (!PhonePath(w[1], p)) return {};
        std::ifstream in(p, std::ios::binary);
        std::ostringstream data;
        data << in.rdbuf();
        return in ? data.str() : "cat: " + w[1] + ": No such file or directory\n";
    }
    if (w[0] == "pm" && w.size() > 1 && w[1] == "install") {
        // The package must be on the phone, as the real package manager needs.
        fs::path p;
        std::error_code ec;
        if (!PhonePath(w.back(), p) || !fs::is_regular_file(p, ec))
            return "Failure [INSTALL_FAILED_INVALID_URI]\n";
        std::unique_lock<std::mutex> one(g_installLock, std::defer_lock);
        if (Get(s, "pm.install.serial") == "yes") one.lock();
        {
            std::lock_guard<std::mutex> hold(g_lock);
            ++g_installing;
        }
        Sleep(HoldOf(s, "pm.install.hold"));
        std::string reply = Get(s, "pm.install", "Success");
        std::lock_guard<std::mutex> done(g_lock);
        --g_installing;
        if (reply == "Success") {
            // A package installed anew does not run until it is started again.
            const std::string package = Get(s, "pm.package", kCompanionPackage);
            fs::path installed = InstalledApk(package);
            fs::create_directories(installed.parent_path(), ec);
            fs::copy_file(p, installed, fs::copy_options::overwrite_existing, ec);
            g_runningApps.erase(package);
            g_shownApps.erase(package);
        }
        return reply + "\n";
    }
    if (w[0] == "pm" && w.size() == 3 && w[1] == "path") {
        std::error_code ec;
        return fs::is_regular_file(InstalledApk(w[2]), ec) ? "package:/data/app/" + w[2] + "/base.apk\n" : "";
    }
    if (w[0] == "am") return RunActivityManager(s, w);
    if (w[0] == "ps") {
        std::string list = "USER     PID   PPID  VSIZE  RSS     WCHAN    PC         NAME\n"
                           "root      1     0     8904   784   ffffffff 00000000 S /init\n"
                           "system    512   1     1024   512   ffffffff 00000000 S system_server\n";
        std::lock_guard<std::mutex> hold(g_lock);
        int pid = 2000;
        for (const std::string& app : g_runningApps)
            list += "u0_a10    " + std::to_string(pid++) + "  1     1024   512   ffffffff 00000000 S " + app + "\n";
        return list;
    }
    if (w[0] == "ls" && w.size() == 2) {
        fs::path p;
        std::error_code ec;
        if (!PhonePath(w[1], p) || !fs::is_directory(p, ec)) return "ls: " + w[1] + ": No such file or directory\n";
        std::string names;
        for (const auto& entry : fs::directory_iterator(p, ec)) names += entry.path().filename().u8string() + "\n";
        return names;
    }
    if (w[0] == "su") {
        std::lock_guard<std::mutex> hold(g_lock);
        if (command.find("chmod") != std::string::npos) g_sdcardOpened = true;
        return {};
    }
    if (w[0] == "/system/bin/screencap" && w.size() == 3 && w[1] == "-p") {
        bool denied;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            denied = Get(s, "screencap") == "denied" && !g_sdcardOpened;
        }
        fs::path p;
        if (denied || !PhonePath(w[2], p)) return "Error opening file: " + w[2] + " (Permission denied)\n";
        const std::string picture = Get(s, "screencap.picture");
        if (picture.empty()) {
            std::ofstream(p, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "hemlar screen";
            return {};
        }
        // CopyFileW replaces a screenshot left by an earlier capture, as
        // screencap does; the runtime's copy_file refuses an existing file here.
        const fs::path source = fs::path(g_scenarioPath).parent_path() / fs::u8path(picture);
        if (!CopyFileW(source.c_str(), p.c_str(), FALSE)) return "Error opening file: " + w[2] + "\n";
        return {};
    }
    return "/system/bin/sh: " + w[0] + ": not found\n";
}

// ---- sync ----
void PutLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint32_t Le32(const char* p) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
}
std::string Message(const char* id, uint32_t value) {
    std::string m(id, 4);
    PutLe32(m, value);
    return m;
}

// The phone path with every name a LIST showed in place of its stored name
// (scenario "listname.<stored>=<listed>") turned back into the stored name.
std::string StoredPath(const Scenario& s, std::string path) {
    for (const auto& [key, listed] : s) {
        if (key.compare(0, 9, "listname.") != 0 || listed.empty()) continue;
        const std::string part = "/" + listed;
        for (size_t at = path.find(part); at != std::string::npos; at = path.find(part, at + 1)) {
            const size_t end = at + part.size();
            if (end == path.size() || path[end] == '/') path.replace(at + 1, listed.size(), key.substr(9));
        }
    }
    return path;
}

std::string ListedName(const Scenario& s, const std::string& stored) {
    return Get(s, "listname." + stored, stored);
}

void SyncFail(SOCKET s, const std::string& message) { SendText(s, Message("FAIL", static_cast<uint32_t>(message.size())) + message); }

bool SyncReceive(SOCKET s, const Scenario& scenario, const std::string& pathAndMode) {
    size_t comma = pathAndMode.rfind(',');
    std::string remote = comma == std::string::npos ? pathAndMode : pathAndMode.substr(0, comma);
    fs::path target;
    bool allowed = PhonePath(remote, target);
    std::error_code ec;
    fs::path temporary = target;
    temporary += L".peerpart";
    if (allowed) fs::create_directories(target.parent_path(), ec);
    std::ofstream out;
    if (allowed && !fs::is_directory(target, ec)) out.open(temporary, std::ios::binary | std::ios::trunc);
    // A slow or stalling phone holds little of what it has not taken yet, as
    // a USB link does: the sender sees at once that its bytes do not move.
    const DWORD rate = HoldOf(scenario, "send.rate");
    const DWORD stallAt = HoldOf(scenario, "send.stall");
    if (rate > 0 || stallAt > 0) {
        const int buffer = 64 * 1024;
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
    }
    const ULONGLONG begun = GetTickCount64();
    unsigned long long taken = 0;
    std::vector<char> chunk;
    for (;;) {
        if (stallAt > 0 && taken >= stallAt) {
            // What it took is dropped at once: a later push to the same path
            // is not held up by this one.
            out.close();
            fs::remove(temporary, ec);
            Log("sync:stalled " + std::to_string(taken));
            Sleep(600000);
            return false;
        }
        char header[8];
        if (!RecvAll(s, header, 8)) {
            out.close();
            fs::remove(temporary, ec);  // a cut transfer leaves nothing behind
            return false;
        }
        uint32_t value = Le32(header + 4);
        if (memcmp(header, "DATA", 4) == 0) {
            if (value > 65536) return false;
            chunk.resize(value);
            if (!RecvAll(s, chunk.data(), value)) {
                out.close();
                fs::remove(temporary, ec);
                return false;
            }
            if (out) out.write(chunk.data(), value);
            taken += value;
            if (rate > 0) {
                const ULONGLONG due = begun + taken * 1000 / rate, now = GetTickCount64();
                if (due > now) Sleep(static_cast<DWORD>(due - now));
            }
        } else if (memcmp(header, "DONE", 4) == 0) {
            bool written = out.is_open() && static_cast<bool>(out);
            out.close();
            Sleep(HoldOf(scenario, "send.hold"));
            std::string failure = Get(scenario, "send.fail");
            const std::string refused = Get(scenario, "send.refuse");
            if (failure.empty() && !refused.empty() && remote.find(refused) != std::string::npos)
                failure = "couldn't create file: Permission denied";
            if (!failure.empty() || !written) {
                fs::remove(temporary, ec);
                SyncFail(s, failure.empty() ? "couldn't create file: Is a directory" : failure);
                return true;
            }
            fs::rename(temporary, target, ec);
            if (ec) {
                SyncFail(s, "couldn't create file: " + ec.message());
                return true;
            }
            return SendText(s, Message("OKAY", 0));
        } else {
            return false;
        }
    }
}

bool SyncSend(SOCKET s, const Scenario& scenario, const std::string& remote) {
    Sleep(HoldOf(scenario, "recv.hold"));
    fs::path source;
    std::ifstream in;
    std::error_code ec;
    if (PhonePath(remote, source) && fs::is_regular_file(source, ec)) in.open(source, std::ios::binary);
    if (!in) {
        SyncFail(s, "No such file or directory");
        return true;
    }
    std::vector<char> buffer(8 + 65536);
    for (;;) {
        in.read(buffer.data() + 8, 65536);
        std::streamsize n = in.gcount();
        if (n <= 0) break;
        memcpy(buffer.data(), "DATA", 4);
        std::string size;
        PutLe32(size, static_cast<uint32_t>(n));
        memcpy(buffer.data() + 4, size.data(), 4);
        if (!SendAll(s, buffer.data(), 8 + static_cast<size_t>(n))) return false;
    }
    return SendText(s, Message("DONE", 0));
}

void ServeSync(SOCKET s) {
    for (;;) {
        char header[8];
        if (!RecvAll(s, header, 8)) return;
        std::string id(header, 4);
        uint32_t length = Le32(header + 4);
        if (id == "QUIT") {
            Log("sync QUIT");
            return;
        }
        if (length > 1024 + 16) return;
        std::string path(length, '\0');
        if (!RecvAll(s, path.data(), length)) return;
        Log("sync " + id + " " + path);
        Scenario scenario = LoadScenario();
        if (id != "SEND") path = StoredPath(scenario, path);
        fs::path local;
        if (id == "STAT") {
            Stat st = PhonePath(path, local) ? StatPhone(local) : Stat{};
            std::string answer = Message("STAT", st.mode);
            PutLe32(answer, st.size);
            PutLe32(answer, st.time);
            if (!SendText(s, answer)) return;
        } else if (id == "LIST") {
            std::error_code ec;
            if (PhonePath(path, local) && fs::is_directory(local, ec)) {
                std::vector<std::pair<std::string, Stat>> entries = {{".", StatPhone(local)}, {"..", StatPhone(local)}};
                for (const auto& entry : fs::directory_iterator(local, ec)) {
                    std::string name = entry.path().filename().u8string();
                    if (name.size() > 9 && name.compare(name.size() - 9, 9, ".peerpart") == 0) continue;
                    entries.push_back({ListedName(scenario, name), StatPhone(entry.path())});
                }
                for (const auto& [name, st] : entries) {
                    std::string dent = Message("DENT", st.mode);
                    PutLe32(dent, st.size);
                    PutLe32(dent, st.time);
                    PutLe32(dent, static_cast<uint32_t>(name.size()));
                    if (!SendText(s, dent + name)) return;
                }
            }
            std::string done = Message("DONE", 0);
            PutLe32(done, 0);
            PutLe32(done, 0);
            PutLe32(done, 0);
            if (!SendText(s, done)) return;
        } else if (id == "SEND") {
            if (!SyncReceive(s, scenario, path)) return;
        } else if (id == "RECV") {
            if (!SyncSend(s, scenario, path)) return;
        } else {
            SyncFail(s, "unknown sync request");
            return;
        }
    }
}

// ---- framebuffer ----
void ServeFramebuffer(SOCKET s, const Scenario& scenario) {
    std::istringstream layout(Get(scenario, "framebuffer", "16 480 800"));
    uint32_t version = 16, bpp = 16, width = 0, height = 0;
    layout >> version;
    if (version == 1) layout >> bpp;
    layout >> width >> height;
    uint32_t size = width * height * (bpp / 8);
    std::string out;
    PutLe32(out, version);
    if (version == 1) {
        for (uint32_t v : {bpp, size, width, height, 0u, 8u, 16u, 8u, 8u, 8u, 24u, 8u}) PutLe32(out, v);
    } else {
        for (uint32_t v : {size, width, height}) PutLe32(out, v);
    }
    // Pixel (x, y): red x, green y, blue x + y, cut to each channel's width.
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (bpp == 16) {
                uint16_t v = static_cast<uint16_t>(((x & 31) << 11) | ((y & 63) << 5) | ((x + y) & 31));
                out += static_cast<char>(v & 0xFF);
                out += static_cast<char>(v >> 8);
            } else {
                out += static_cast<char>(x & 0xFF);
                out += static_cast<char>(y & 0xFF);
                out += static_cast<char>((x + y) & 0xFF);
                out += static_cast<char>(0xFF);
            }
        }
    }
    SendText(s, out);
}

// ---- forwards ----

// The phone as the forwards see it, read from the scenario when they ask:
// "phone.tcp.<port>=<PC port>" serves the phone's TCP port on this PC, while
// the package of "phone.tcp.<port>.package" (the companion app by default)
// is installed and runs on a phone in device state.
class ScenarioPhone : public adbpeer::Phone {
public:
    bool Listed() const override { return Get(LoadScenario(), "state") != "none"; }
    unsigned short ServedAt(unsigned short phonePort) const override {
        return PortForwards::TcpPort("tcp:" + Get(LoadScenario(), Key(phonePort)));
    }
    bool Listening(unsigned short phonePort) const override {
        const Scenario s = LoadScenario();
        if (Get(s, "state") != "device" || Get(s, Key(phonePort)).empty()) return false;
        const std::string package = Get(s, Key(phonePort) + ".package", kCompanionPackage);
        std::error_code ec;
        if (!fs::is_regular_file(InstalledApk(package), ec)) return false;
        if (Get(s, "app.listen") == "never") return false;
        std::lock_guard<std::mutex> hold(g_lock);
        const auto at = g_listensAt.find(package);
        if (at != g_listensAt.end() && GetTickCount64() < at->second) return false;
        return g_runningApps.count(package) != 0;
    }
    unsigned long CloseLagMs() const override { return HoldOf(LoadScenario(), "forward.close.lag"); }
    void Log(const std::string& line) const override { ::Log(line); }

private:
    using PortForwards = adbpeer::PortForwards;
    static std::string Key(unsigned short phonePort) { return "phone.tcp." + std::to_string(phonePort); }
};

const ScenarioPhone g_phone;
adbpeer::PortForwards g_forwards(g_phone);

// ---- the services ----
std::string DeviceProblem(const Scenario& s, const std::string& wantedSerial) {
    std::string state = Get(s, "state");
    if (state == "none") return "no devices/emulators found";
    if (!wantedSerial.empty() && wantedSerial != Get(s, "serial")) return "device '" + wantedSerial + "' not found";
    if (state == "offline") return "device offline";
    if (state == "unauthorized")
        return "device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"
               "Try 'adb kill-server' if that seems wrong.\nOtherwise check for a confirmation dialog on your device.";
    return {};
}

// A reboot ends every app, and the phone leaves adb for a while, which
// drops its forwards.
void Reboot(const Scenario& scenario, const std::string& service) {
    g_forwards.RemoveAll();
    std::lock_guard<std::mutex> hold(g_lock);
    g_runningApps.clear();
    g_shownApps.clear();
    const std::string reboots = Get(scenario, "reboots");
    if (reboots == "yes" || reboots == "system")
        g_rebootedState = service == "reboot:recovery" && reboots == "yes" ? "recovery" : "device";
}

void ServeDevice(SOCKET s, const std::string& service) {
    Scenario scenario = LoadScenario();
    if (service.compare(0, 6, "shell:") == 0 || service.compare(0, 5, "exec:") == 0) {
        Okay(s);
        std::string command = service.substr(service.find(':') + 1);
        if (!command.empty()) {
            SendText(s, WithLineEnds(scenario, RunShell(scenario, command)));
            return;
        }
        // Interactive: each line the client types runs as a command.
        std::string line;
        char c;
        SendText(s, "$ ");
        while (recv(s, &c, 1, 0) == 1) {
            if (c != '\n') {
                if (c != '\r') line += c;
                continue;
            }
            if (line == "exit") return;
            SendText(s, RunShell(LoadScenario(), line) + "$ ");
            line.clear();
        }
    } else if (service == "sync:") {
        Okay(s);
        ServeSync(s);
    } else if (service == "framebuffer:") {
        Okay(s);
        ServeFramebuffer(s, scenario);
    } else if (service.compare(0, 5, "root:") == 0) {
        Okay(s);
        SendText(s, Get(scenario, "root", "adbd cannot run as root in production builds\n"));
    } else if (service.compare(0, 8, "remount:") == 0) {
        Okay(s);
        SendText(s, "remount succeeded\n");
    } else if (service.compare(0, 7, "reboot:") == 0 || service == "jdwp") {
        Okay(s);
        if (service.compare(0, 7, "reboot:") == 0) Reboot(scenario, service);
    } else if (service.compare(0, 4, "usb:") == 0) {
        Okay(s);
        SendText(s, "restarting in USB mode\n");
    } else if (service.compare(0, 6, "tcpip:") == 0) {
        Okay(s);
        SendText(s, "restarting in TCP mode port: " + service.substr(6) + "\n");
    } else {
        Fail(s, "closed");
    }
}

// Host services with an optional "host-serial:<serial>:" prefix.
bool ServeHostDeviceQuery(SOCKET s, const Scenario& scenario, const std::string& serial, const std::string& query) {
    std::string problem = DeviceProblem(scenario, serial);
    auto forwardEnd = [&](bool ok, const std::string& message) {
        Okay(s);
        ok ? Okay(s) : Fail(s, message);
    };
    if (query == "get-state") {
        problem.empty() ? OkayText(s, Get(scenario, "state")) : Fail(s, problem);
    } else if (query == "get-serialno") {
        problem.empty() ? OkayText(s, Get(scenario, "serial")) : Fail(s, problem);
    } else if (query == "get-devpath") {
        problem.empty() ? OkayText(s, "usb:1-1") : Fail(s, problem);
    } else if (query == "features") {
        OkayText(s, "");
    } else if (query.compare(0, 8, "forward:") == 0) {
        if (!problem.empty()) return Fail(s, problem), true;
        std::string request = query.substr(8);
        bool norebind = request.compare(0, 9, "norebind:") == 0;
        if (norebind) request = request.substr(9);
        size_t semi = request.find(';');
        if (semi == std::string::npos) return Fail(s, "malformed forward request"), true;
        const std::string failure = g_forwards.Add(request.substr(0, semi), request.substr(semi + 1), norebind);
        forwardEnd(failure.empty(), failure);
    } else if (query.compare(0, 12, "killforward:") == 0) {
        std::string local = query.substr(12);
        g_forwards.Remove(local) ? forwardEnd(true, "") : forwardEnd(false, "listener '" + local + "' not found");
    } else if (query == "killforward-all") {
        g_forwards.RemoveAll();
        forwardEnd(true, "");
    } else if (query == "list-forward") {
        std::string list;
        for (const auto& f : g_forwards.List()) list += Get(scenario, "serial") + " " + f.first + " " + f.second + "\n";
        OkayText(s, list);
    } else if (query.compare(0, 9, "wait-for-") == 0) {
        Okay(s);
        for (int i = 0; i < 600 && DeviceProblem(LoadScenario(), serial) != ""; ++i) Sleep(100);
        DeviceProblem(LoadScenario(), serial).empty() ? Okay(s) : Fail(s, "timed out waiting for device");
    } else {
        return false;
    }
    return true;
}

void ServeRequest(SOCKET s, std::string service) {
    {
        Log(service);
        Scenario scenario = LoadScenario();
        if (service == "host:version") {
            OkayText(s, "0029");
        } else if (service == "host:stray-pipes") {
            OkayText(s, std::to_string(g_strayPipes));
        } else if (service == "host:kill") {
            Okay(s);
            closesocket(s);
            // Ends at once: ExitProcess would run the runtime's teardown while
            // a connection just accepted may be starting its thread, which
            // then runs without its state and faults.
            TerminateProcess(GetCurrentProcess(), 0);
        } else if (service == "host:start-server" || service == "host:host-features") {
            service == "host:start-server" ? Okay(s) : OkayText(s, "");
        } else if (service == "host:devices" || service == "host:devices-l") {
            std::string state = Get(scenario, "state"), list;
            if (state != "none") {
                list = Get(scenario, "serial") + "\t" + state;
                if (service == "host:devices-l") list += " usb:1-1 product:hemlar model:Hemlar_Phone device:hemlar transport_id:1";
                list += "\n";
            }
            list += Get(scenario, "others");
            OkayText(s, list);
        } else if (service.compare(0, 13, "host:connect:") == 0) {
            OkayText(s, "unable to connect to " + service.substr(13));
        } else if (service.compare(0, 16, "host:disconnect:") == 0) {
            OkayText(s, "disconnected everything");
        } else if (service.compare(0, 14, "host:transport") == 0 || service.compare(0, 10, "host:tport") == 0) {
            std::string serial;
            if (service.compare(0, 15, "host:transport:") == 0) serial = service.substr(15);
            if (service.compare(0, 18, "host:tport:serial:") == 0) serial = service.substr(18);
            std::string problem = DeviceProblem(scenario, serial);
            if (!problem.empty()) {
                Fail(s, problem);
            } else {
                Okay(s);
                if (service.compare(0, 10, "host:tport") == 0) SendText(s, std::string("\x01\0\0\0\0\0\0\0", 8));
                // After the switch come device services, or host services
                // about the chosen phone (a forward, for one).
                if (ReadRequest(s, service)) {
                    if (service.compare(0, 4, "host") == 0) {
                        ServeRequest(s, service);
                    } else {
                        Log(service);
                        ServeDevice(s, service);
                    }
                }
            }
        } else if (service.compare(0, 5, "host:") == 0 && ServeHostDeviceQuery(s, scenario, "", service.substr(5))) {
        } else if (service.compare(0, 12, "host-serial:") == 0) {
            // host-serial:<serial>:<query>; the serial may itself hold a colon (host:port).
            std::string rest = service.substr(12);
            static const char* queries[] = {":get-state", ":get-serialno", ":get-devpath", ":features", ":forward:",
                                            ":killforward", ":list-forward", ":wait-for-"};
            size_t at = std::string::npos;
            for (const char* q : queries) at = std::min(at, rest.find(q));
            if (at == std::string::npos || !ServeHostDeviceQuery(s, scenario, rest.substr(0, at), rest.substr(at + 1)))
                Fail(s, "unknown host service");
        } else {
            Fail(s, "unknown host service");
        }
    }
}

// One request per connection (plus its transport switch): the server closes
// after its answer, which clients wait for.
void ServeConnection(SOCKET s) {
    std::string service;
    if (ReadRequest(s, service)) ServeRequest(s, service);
    closesocket(s);
}

// The server's own "devices" client: a server it starts shares no handle
// with it, so whoever reads this client's output sees its end.
int ListDevicesAsClient(unsigned short port) {
    SOCKET s = ConnectLoopback(port);
    // A client left running by a test that has ended (its scenario is gone)
    // must not start a server behind the next test's back.
    if (s == INVALID_SOCKET && GetFileAttributesW(g_scenarioPath.c_str()) == INVALID_FILE_ATTRIBUTES) return 1;
    if (s == INVALID_SOCKET) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        wchar_t commandLine[] = L"adb fork-server server";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (CreateProcessW(self, commandLine, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                           &process)) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        for (int i = 0; i < 250 && s == INVALID_SOCKET; ++i) {
            Sleep(20);
            s = ConnectLoopback(port);
        }
        if (s == INVALID_SOCKET) return 1;
    }
    std::string list;
    char status[4], digits[5] = {};
    if (SendText(s, "000chost:devices") && RecvAll(s, status, 4) && memcmp(status, "OKAY", 4) == 0 &&
        RecvAll(s, digits, 4)) {
        list.assign(strtoul(digits, nullptr, 16), '\0');
        if (!RecvAll(s, list.data(), list.size())) list.clear();
    }
    closesocket(s);
    std::string text = "List of devices attached\n" + list + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    g_strayPipes = testsupport::CountStrayPipes();
    unsigned short port = 5037;
    std::wstring portEnv = Env(L"ADB_PEER_PORT", L"");
    if (!portEnv.empty()) port = static_cast<unsigned short>(_wtoi(portEnv.c_str()));
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], "--port") == 0) port = static_cast<unsigned short>(atoi(argv[i + 1]));
    g_phoneFolder = Env(L"ADB_PEER_PHONE", ExeFolder() + L"phone");
    g_scenarioPath = Env(L"ADB_PEER_SCENARIO", ExeFolder() + L"scenario.txt");
    g_logPath = Env(L"ADB_PEER_LOG", ExeFolder() + L"requests.log");
    std::error_code ec;
    fs::create_directories(fs::path(g_phoneFolder), ec);

    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    if (argc >= 2 && strcmp(argv[1], "devices") == 0) return ListDevicesAsClient(port);
    SOCKET listener = adbpeer::ListenLoopback(port);
    if (listener == INVALID_SOCKET) {
        fprintf(stderr, "adb peer: cannot listen on port %u\n", port);
        return 1;
    }
    // Exactly these three bytes: the C runtime's text mode would add a "\r".
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "OK\n", 3, &written, nullptr);
    for (;;) {
        SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        std::thread(ServeConnection, client).detach();
    }
}
