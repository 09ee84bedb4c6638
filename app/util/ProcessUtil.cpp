/*
 * Gathers process helpers: the executable's path and folder, and ANSI/wide conversions whose
 * results CTCharTranslate keeps in its own buffers. It also form-encodes request values, starts a
 * child program, and terminates AndroidServer.exe processes. FolderOf and ProgramOfCommandLine are
 * private helpers; StartProcess uses both to split a command line into a program and its working
 * folder.
 */
#include "ProcessUtil.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cctype>
#include <vector>

#include "win32/ScopedHandle.h"

namespace {

// Cuts at the last backslash and drops it: "C:\a\b.exe" gives "C:\a", and a path with no backslash
// gives an empty string.
template <class Char>
std::basic_string<Char> FolderOf(std::basic_string<Char> path) {
    const size_t slash = path.find_last_of(static_cast<Char>('\\'));
    path.resize(slash == std::basic_string<Char>::npos ? 0 : slash);
    return path;
}

// The executable named at the start of a command line: the quoted text, or
// the text up to the first blank.
std::string ProgramOfCommandLine(const std::string& commandLine) {
    if (!commandLine.empty() && commandLine[0] == '"') {
        const size_t close = commandLine.find('"', 1);
        // For "\"C:\P F\x.exe\" -y" this gives C:\P F\x.exe; with no closing quote, the rest of
        // the line after the opening quote is taken.
        return commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    // With no blank, find returns npos and the whole line is taken.
    return commandLine.substr(0, commandLine.find(' '));
}

}  // namespace

std::string GetModuleFolderA() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // On failure the length is 0, and on truncation it equals MAX_PATH; either way the path, and
    // so the folder, is empty.
    return FolderOf(std::string(path, length < MAX_PATH ? length : 0));
}

std::wstring GetModulePathW() {
    // 32768 wide characters holds the longest extended-length path; a result that fills the buffer
    // is treated as truncated and gives an empty string.
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return std::wstring(path.data(), length < path.size() ? length : 0);
}

std::wstring GetModuleFolderW() { return FolderOf(GetModulePathW()); }

const char* CTCharTranslate::ToNarrow(const wchar_t* text) {
    // Each conversion clears the other buffer, so only the pointer returned last stays valid,
    // whichever direction it went.
    wide_.clear();
    narrow_ = text ? WideToAnsi(text) : std::string();
    return narrow_.c_str();
}

const wchar_t* CTCharTranslate::ToWide(const char* text) {
    narrow_.clear();
    wide_ = text ? AnsiToWide(text) : std::wstring();
    return wide_.c_str();
}

// The result is copied into the returned string, so it no longer depends on the translate object's
// buffer.
std::string WideToNarrowString(const wchar_t* text, CTCharTranslate& translate) { return translate.ToNarrow(text); }
std::wstring NarrowToWideString(const char* text, CTCharTranslate& translate) { return translate.ToWide(text); }

std::string UrlEncodeForm(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (unsigned char byte : text) {
        // High bytes are tested before isalnum so a locale can never keep them as letters; for
        // example, "a b/" becomes "a+b%2F".
        const bool asciiAlnum = byte < 0x80 && std::isalnum(byte);
        if (asciiAlnum || byte == '-' || byte == '_' || byte == '.' || byte == '~') {
            encoded += static_cast<char>(byte);
        } else if (byte == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

bool StartProcess(const std::string& commandLine) {
    // The program itself is named explicitly, so a path with blanks cannot be
    // read as a shorter program plus arguments, and the child starts in the
    // program's own folder, where it finds its files.
    const std::string program = ProgramOfCommandLine(commandLine);
    const std::string folder = FolderOf(program);
    // CreateProcessA may write into its command-line argument, so it gets a writable,
    // null-terminated copy.
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        OutputDebugStringA("PNT StartProcess Fail");
        return false;
    }
    ScopedHandle processHandle(process.hProcess), threadHandle(process.hThread);
    // A timeout or failure counts as not ready, though the child may keep running; the handles
    // close at scope end without waiting further.
    const bool ready = WaitForInputIdle(process.hProcess, 30000) == 0;
    OutputDebugStringA(ready ? "PNT StartProcess Success" : "PNT StartProcess Fail");
    return ready;
}

int KillPhoneServerProcess() {
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // The result is 1 whether or not the snapshot could be taken or any process was found.
    if (!snapshot) return 1;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        const wchar_t* slash = wcsrchr(entry.szExeFile, L'\\');
        // Only the image name after any backslash is compared, case-insensitively.
        const wchar_t* image = slash ? slash + 1 : entry.szExeFile;
        if (_wcsicmp(image, L"AndroidServer.exe") != 0) continue;
        ScopedHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID));
        // A matching process that cannot be opened is skipped, and the search goes on.
        if (process) TerminateProcess(process.Get(), 0);
    }
    return 1;
}
