/*
 * Helpers that let the application tests start the installed program and drive its main window
 * from outside. InstallationFolder and CopyInstallation find and clone the installed tree.
 * TorvanikProcess wraps the child process and polls, through FrameOf and CaptionPainted, until
 * that process's own main window is visible and painted. SendCopyData and SendDeviceChange deliver
 * messages to the frame with timeouts, so a hung frame fails the test rather than blocking it.
 * DownloaderWindow records what the program sends to a window of the downloader's class, and
 * SaveScreenshot writes captured pixels to a PNG.
 */
#include "TorvanikProcess.h"

#include <dbt.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwctype>
#include <filesystem>

#include "PngWriter.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace apptest {

std::wstring InstallationFolder() {
    // weakly_canonical collapses the ".." into a plain absolute path. The trailing backslash lets
    // callers append file names directly, as the constructor does with "Torvanik.exe".
    return fs::weakly_canonical(fs::path(testsupport::ProgramFolder()) / L".." / L"installation").wstring() + L"\\";
}

bool CopyInstallation(const std::wstring& target, std::initializer_list<const wchar_t*> omit) {
    std::error_code error;
    const fs::path source = InstallationFolder();
    // The iterator and each increment report failures through `error` instead of throwing. A
    // failed increment ends the loop, and the final `!error` then returns false.
    for (auto it = fs::recursive_directory_iterator(source, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::wstring relative = fs::relative(it->path(), source, error).wstring();
        // Lower-casing the relative path makes `omit` match whatever case is on disk. Entries must
        // be lower case and use backslash separators, e.g. L"sub\\file.dll".
        std::transform(relative.begin(), relative.end(), relative.begin(), ::towlower);
        if (std::any_of(omit.begin(), omit.end(), [&](const wchar_t* o) { return relative == o; })) {
            // Skipping an omitted directory also stops descent into it, so none of its contents
            // are copied.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        // The relative path is computed again here because `relative` was lower-cased; this way
        // the copies keep the source's original case.
        const fs::path to = fs::path(target) / fs::relative(it->path(), source, error);
        // The recursive iterator visits a directory before its contents, so a parent folder exists
        // before files are copied into it.
        if (it->is_directory()) fs::create_directories(to, error);
        else fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing, error);
        // The first failure stops the copy and leaves a partial tree in `target`.
        if (error) return false;
    }
    return !error;
}

// The quotes keep a folder that contains spaces as one command-line token. `folder` must end in a
// backslash.
TorvanikProcess::TorvanikProcess(const std::wstring& folder)
    : process_(L"\"" + folder + L"Torvanik.exe\"", folder) {}

HWND TorvanikProcess::WaitForFrame(DWORD timeoutMs) const {
    const DWORD start = GetTickCount();
    // The unsigned subtraction stays correct when the tick counter wraps around. The loop also
    // stops as soon as the process exits, and then returns null.
    while (GetTickCount() - start < timeoutMs && Running()) {
        HWND frame = FrameOf(GetProcessId(process_.Handle()));
        // A visible window is not enough: the caption pixel check waits until the frame has
        // actually painted its UI.
        if (frame && CaptionPainted(frame)) return frame;
        Sleep(50);
    }
    return nullptr;
}

int TorvanikProcess::WaitForExit(DWORD timeoutMs) const { return process_.WaitForExit(timeoutMs); }

void SaveScreenshot(const std::wstring& name, int width, int height, const std::vector<DWORD>& pixels) {
    std::vector<uint32_t> argb(pixels.size());
    // The input has no alpha byte, so it is forced to opaque, e.g. 0x00336699 becomes 0xFF336699.
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | pixels[i];
    const std::wstring folder = testsupport::ProgramFolder() + L"screenshots";
    // The call fails when the folder already exists, and that failure is ignored.
    CreateDirectoryW(folder.c_str(), nullptr);
    testsupport::WritePng(folder + L"\\" + name, width, height, argb);
}

HWND FrameOf(DWORD pid) {
    // FindWindowW matches by class and exact title and returns only the first such window.
    HWND frame = FindWindowW(L"UIMainFrame", L"Kovi刷机");
    DWORD owner = 0;
    if (frame) GetWindowThreadProcessId(frame, &owner);
    // `owner` stays 0 when no window is found, so the pid test fails and null is returned. A
    // window owned by a different process is rejected the same way.
    return owner == pid && IsWindowVisible(frame) ? frame : nullptr;
}

bool CaptionPainted(HWND frame, int x, int y) {
    HDC dc = GetDC(frame);
    // GetPixel reads through the window DC, so it sees what is on screen. A point outside the clip
    // region gives CLR_INVALID, which counts as not painted.
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(frame, dc);
    // Blue must exceed red by more than 60. For example, RGB(40,110,200) passes (200 > 100), while
    // a grey such as RGB(200,200,200) does not.
    return color != CLR_INVALID && GetBValue(color) > GetRValue(color) + 60;
}

DownloaderWindow::DownloaderWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &DownloaderWindow::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CPellarinesFrame";
    // The return value is ignored, so a second DownloaderWindow in the process reuses the class
    // that is already registered.
    RegisterClassW(&wc);
    hwnd_ = CreateWindowW(L"CPellarinesFrame", L"Downloader", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                          wc.hInstance, nullptr);
    // The object pointer is stored only after CreateWindowW returns. Messages sent during creation
    // therefore find no object, and the proc's null checks send them to DefWindowProcW.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

DownloaderWindow::~DownloaderWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
}

LRESULT CALLBACK DownloaderWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<DownloaderWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_CLOSE && self) {
        // Swallowing WM_CLOSE keeps the window alive, so a test can count repeated close requests.
        ++self->closes_;
        return 0;
    }
    if (msg == WM_COPYDATA && self) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        // The bytes are copied at once because lpData is valid only during the message. The
        // sender's wParam is kept alongside them.
        self->copies_.push_back({wp, std::string(static_cast<const char*>(data->lpData), data->cbData)});
        return 1;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool SendCopyData(HWND frame, const std::wstring& text) {
    COPYDATASTRUCT data = {};
    // The byte count leaves out the terminator; L"abc" gives 6.
    data.cbData = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    // The const_cast is needed because COPYDATASTRUCT takes a non-const pointer. The receiver only
    // reads the data.
    data.lpData = const_cast<wchar_t*>(text.data());
    DWORD_PTR result = 0;
    // A zero return means a timeout or failure. The frame's own answer in `result` is not
    // examined.
    return SendMessageTimeoutW(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000, &result) != 0;
}

void SendDeviceChange(HWND frame, WPARAM event, const GUID& cls, const std::wstring& path) {
    // The structure ends in a variable-length name, so the block is the fixed header up to
    // dbcc_name plus the path and its terminator; a 10-character path adds 22 bytes. Zero filling
    // supplies that terminator.
    std::vector<unsigned char> block(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) +
                                     (path.size() + 1) * sizeof(wchar_t), 0);
    auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(block.data());
    broadcast->dbcc_size = static_cast<DWORD>(block.size());
    broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    broadcast->dbcc_classguid = cls;
    std::memcpy(broadcast->dbcc_name, path.c_str(), path.size() * sizeof(wchar_t));
    DWORD_PTR result = 0;
    // The outcome is ignored; the call only waits up to 10 s for the frame to process the event.
    SendMessageTimeoutW(frame, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(block.data()), SMTO_NORMAL, 10000,
                        &result);
}

}  // namespace apptest
