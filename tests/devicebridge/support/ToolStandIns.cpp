#include "ToolStandIns.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::wstring Environment(const wchar_t* name) {
    // The first call returns the size including the terminator; the second returns the length
    // without it, so the resize drops the terminator. An unset variable gives an empty string.
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::string ReadAll(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

ToolStandIns::ToolStandIns() : oldPath_(Environment(L"PATH")) {
    // The folder is handed over without its trailing backslash.
    std::wstring folder = dir_.Path().substr(0, dir_.Path().size() - 1);
    SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", folder.c_str());
    std::wstring path = testsupport::ProgramFolder() + L"standin-tools;" + oldPath_;
    SetEnvironmentVariableW(L"PATH", path.c_str());
}

ToolStandIns::~ToolStandIns() {
    SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", nullptr);
    SetEnvironmentVariableW(L"PATH", oldPath_.c_str());
}

void ToolStandIns::Reply(const std::string& tool, const std::string& pattern, const std::string& reply) {
    std::wstring file = dir_.File(std::wstring(tool.begin(), tool.end()) + L".scenario");
    // Each record is the pattern line, a line holding the reply's byte count, then the raw reply,
    // so a reply may contain newlines: pattern "pat" with reply "abc\n" appends "pat\n4\nabc\n".
    // Records accumulate across calls.
    std::ofstream(file.c_str(), std::ios::binary | std::ios::app) << pattern << '\n' << reply.size() << '\n' << reply;
}

void ToolStandIns::ReplyOnly(const std::string& tool, const std::string& pattern, const std::string& reply) {
    const std::wstring name(tool.begin(), tool.end());
    const std::wstring file = dir_.File(name + L".scenario");
    const std::wstring next = dir_.File(name + L".scenario.next");
    // Unlike Reply, the file ends up holding this one record alone.
    std::ofstream(next.c_str(), std::ios::binary | std::ios::trunc) << pattern << '\n' << reply.size() << '\n' << reply;
    // A tool reading its replies holds the file for a moment; the
    // replacement waits for it.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (MoveFileExW(next.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
        Sleep(10);
    }
    // If the rename never succeeds in about 5 s, the new record is copied over the old file.
    CopyFileW(next.c_str(), file.c_str(), FALSE);  // never left with the old replies
}

namespace {

std::vector<unsigned long> WaitingIdsIn(const std::wstring& dir) {
    std::wstring file = dir;
    if (file.empty() || file.back() != L'\\') file += L'\\';
    std::istringstream log(ReadAll(file + L"waiting.log"));
    std::vector<unsigned long> ids;
    // Ids are read as whitespace-separated numbers, stopping at the first token that is not one.
    for (unsigned long id; log >> id;) ids.push_back(id);
    return ids;
}

}  // namespace

std::vector<unsigned long> StillWaitingIn(const std::wstring& dir, unsigned long timeoutMs) {
    std::vector<unsigned long> alive;
    for (unsigned long id : WaitingIdsIn(dir)) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
        // A process that cannot be opened is taken as ended; one still running after timeoutMs
        // counts as alive. Processes are waited on one after another, so the worst case is the id
        // count times timeoutMs.
        if (process && WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) alive.push_back(id);
        if (process) CloseHandle(process);
    }
    return alive;
}

std::vector<unsigned long> ToolStandIns::WaitingIds() const { return WaitingIdsIn(dir_.Path()); }

std::vector<unsigned long> ToolStandIns::StillWaiting(unsigned long timeoutMs) const {
    return StillWaitingIn(dir_.Path(), timeoutMs);
}

std::vector<std::string> ToolStandIns::Calls() const {
    // One line per tool run, in the order the runs were logged.
    std::istringstream log(ReadAll(dir_.File(L"calls.log")));
    std::vector<std::string> calls;
    for (std::string line; std::getline(log, line);) calls.push_back(line);
    return calls;
}
