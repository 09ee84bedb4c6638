/*
 * Gives tests their own folder and throwaway folders, and wraps whole-file reads and writes.
 * ScratchDir makes a uniquely named folder and deletes it with its contents on destruction;
 * ScopedCurrentFolder switches the process's current folder and restores the saved one on
 * destruction.
 */
#include "TestPaths.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

std::wstring ProgramFolder() {
    wchar_t buffer[MAX_PATH * 2] = {};
    // length is the count of characters written, so the substring below keeps the path up to and
    // including its last backslash.
    DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 2);
    std::wstring path(buffer, length);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

ScratchDir::ScratchDir(const std::wstring& parent) {
    // Shared by every ScratchDir in the process, so no two of them made under one parent share a
    // name.
    static std::atomic<unsigned> counter{0};
    std::wstring folder = parent;
    if (folder.empty()) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder = temp;
    }
    path_ = folder + L"torvanik-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L"\\";
    std::error_code ignored;
    // Clears anything left under this name by an earlier process with the same id; that error is
    // ignored, while the create below throws on failure.
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::wstring& folder) {
    wchar_t saved[MAX_PATH * 2] = {};
    GetCurrentDirectoryW(MAX_PATH * 2, saved);
    saved_ = saved;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    SetCurrentDirectoryW(folder.c_str());
}

ScopedCurrentFolder::~ScopedCurrentFolder() { SetCurrentDirectoryW(saved_.c_str()); }

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadFileBytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ToAnsi(const std::wstring& text) {
    // A length of -1 makes the count include the terminating null, which the string leaves out.
    int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace testsupport
