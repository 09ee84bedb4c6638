// A stand-in for the main program in the updater's tests, copied into a test
// installation as Torvanik.exe. It shows the main window (class
// "UIMainFrame", title "Kovi刷机") and appends to "mainprogram.log" beside
// itself: "start <pid>" when it starts, "second <pid>" when another instance
// already runs (like the main program it then shows that instance's window,
// if there is one yet, and ends), and "quit <pid>" when it is asked to quit.
// Its own window stays hidden until such a second start shows it. It
// does not quit then: like a busy program it has to be killed. Left alone it
// ends after two minutes with exit code 3. Like the main program it loads the
// suite's libraries that lie beside it (Hemlar.dll, Brevlin.dll, wke.dll), so
// they are in use while it runs. Started with a file "flashing" beside it,
// it runs a flash as the suite sees one (the flash-under-way mark) until that
// file is removed: "flash <pid>" when the mark is held, "flash-end <pid>"
// when it is let go. With a file "result" beside it too, its UI thread then
// shows the flash's result as the suite sees it (the flash-result mark,
// taken before the flash's mark goes) until that file is removed: "result
// <pid>" when the mark is held, "result-left <pid>" when it is let go.
#include <windows.h>

#include <memory>
#include <string>
#include <thread>

#include "win32/FlashUnderWay.h"

namespace {

std::wstring LogPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"mainprogram.log";
}

void Record(const char* what) {
    const std::string line = std::string(what) + " " + std::to_string(GetCurrentProcessId()) + "\r\n";
    HANDLE log = CreateFileW(LogPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(log);
}

constexpr UINT_PTR kGiveUpTimer = 1;
constexpr UINT_PTR kResultTimer = 2;
constexpr UINT kShowResult = WM_APP + 1;  // wParam: the event to set once the result shows

std::unique_ptr<FlashResultShownMark> g_resultShown;  // the UI thread's

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring ResultFile() { return LogPath().substr(0, LogPath().find_last_of(L'\\') + 1) + L"result"; }

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER && wp == kGiveUpTimer) ExitProcess(3);
    if (msg == kShowResult) {
        g_resultShown = std::make_unique<FlashResultShownMark>();
        Record("result");
        SetTimer(hwnd, kResultTimer, 100, nullptr);
        SetEvent(reinterpret_cast<HANDLE>(wp));
        return 0;
    }
    if (msg == WM_TIMER && wp == kResultTimer && !Exists(ResultFile())) {
        KillTimer(hwnd, kResultTimer);
        g_resultShown.reset();
        Record("result-left");
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    HANDLE single = CreateMutexW(nullptr, TRUE, L"TorvanikStandInMainProgram");
    if (single && GetLastError() == ERROR_ALREADY_EXISTS) {
        if (HWND first = FindWindowW(L"UIMainFrame", L"Kovi\x5237\x673A")) ShowWindow(first, SW_SHOWNORMAL);
        Record("second");
        return 0;
    }
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"UIMainFrame";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"UIMainFrame", L"Kovi\x5237\x673A", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr,
                                  nullptr, instance, nullptr);
    if (!window) return 2;
    SetTimer(window, kGiveUpTimer, 120000, nullptr);
    const std::wstring folder = LogPath().substr(0, LogPath().find_last_of(L'\\') + 1);
    for (const wchar_t* library : {L"Hemlar.dll", L"Brevlin.dll", L"wke.dll"})
        if (GetFileAttributesW((folder + library).c_str()) != INVALID_FILE_ATTRIBUTES)
            LoadLibraryW((folder + library).c_str());
    Record("start");
    const std::wstring flashing = folder + L"flashing";
    if (Exists(flashing)) {
        std::thread([flashing, window] {
            FlashUnderWayMark mark;
            Record("flash");
            while (Exists(flashing)) Sleep(100);
            if (Exists(ResultFile())) {
                HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, nullptr);
                PostMessageW(window, kShowResult, reinterpret_cast<WPARAM>(shown), 0);
                WaitForSingleObject(shown, 30000);
                CloseHandle(shown);
            }
            Record("flash-end");
        }).detach();
    }
    MSG msg;
    for (;;) {
        const BOOL result = GetMessageW(&msg, nullptr, 0, 0);
        if (result == -1) return 2;
        if (result == 0) {
            Record("quit");
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
