#include "base/BridgeUtil.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

bool HasMarker(const std::string& output, const char* marker) {
    return output.find(marker) != std::string::npos;
}

void DebugLine(const std::string& line) {
    OutputDebugStringA(line.c_str());
}

void DebugLine(const std::wstring& line) {
    OutputDebugStringW(line.c_str());
}

namespace {

bool ProcessIsConsoleProgram() {
    const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

}  // namespace

void ConsoleText(const std::string& text) {
    if (ProcessIsConsoleProgram()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    } else {
        DebugLine(text);
    }
}

namespace {

template <typename Char>
void CopyCut(const std::basic_string<Char>& text, Char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    size_t count = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), count * sizeof(Char));
    out[count] = Char(0);
}

}  // namespace

void CopyToCallerBuffer(const std::wstring& text, wchar_t* out, size_t capacity) {
    CopyCut(text, out, capacity);
}

void CopyToCallerBuffer(const std::string& text, char* out, size_t capacity) {
    CopyCut(text, out, capacity);
}

