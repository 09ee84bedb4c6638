// Stands in for the main program around the flashing page: a harness window
// whose tab "TabSwitch" holds the page built by the real Brevlin.dll, and a
// window of the main frame's class and title (so tests that make one run in a
// Wine session of their own) that records the messages the page sends it
// (0x5F5-0x5FA). Also closes the page's modal dialogs as a
// user would, and keeps what they were.
#pragma once

#include "UiHarness.h"
#include "core/manager/UIControl.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedMessage {
    UINT message;
    WPARAM wParam;
};

class MainFrameRecorder {
public:
    MainFrameRecorder();
    ~MainFrameRecorder();
    HWND Hwnd() const { return hwnd_; }
    std::vector<RecordedMessage> Messages();
    int Count(UINT message);
    void Clear();
    // Called inside the recorded message, on the UI thread (as the main program answers).
    std::function<void(UINT, WPARAM)> onMessage;
    // Called inside a WM_COPYDATA (the downloader's install request), on the UI thread.
    std::function<void(const COPYDATASTRUCT&)> onCopyData;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
    std::mutex lock_;
    std::vector<RecordedMessage> messages_;
};

// Closes the plug-in's dialogs as they appear (with "ok" answers where given)
// and records their window classes, their "info" texts, whether they were
// still open when the user (after the hold time) came to close them, and how
// much of the info text showed.
class DialogCloser {
public:
    struct Seen_ {
        std::wstring className, text;
        bool lasted;
        ULONGLONG seenAt;  // GetTickCount64 when it appeared
        // Pixel rows with ink of the info text: inside its text area as the
        // box drew it, and the same text drawn whole at the same width.
        int inkRowsShown = 0, inkRowsWhole = 0;
    };
    explicit DialogCloser(UINT answer = 1, DWORD holdMs = 0);
    ~DialogCloser();
    std::vector<std::wstring> Seen();
    std::vector<Seen_> Dialogs();
    int Count(const wchar_t* className);
    void SetAnswer(UINT answer) { answer_ = answer; }

private:
    void Watch();
    std::atomic<bool> stop_{false};
    std::atomic<UINT> answer_;
    DWORD holdMs_;
    std::mutex lock_;
    std::vector<Seen_> seen_;
    std::thread thread_;
};

// Text ink on the page's white: a pixel clearly darker than it.
bool IsInk(DWORD pixel);
// The ink inside `rc` of `shot`: how many pixels, and the rectangle that
// holds them (empty when there are none).
struct InkSpread {
    int pixels = 0;
    RECT bounds = {0, 0, 0, 0};
};
InkSpread InkIn(const uiharness::Snapshot& shot, const RECT& rc);

class BrevlinHost {
public:
    BrevlinHost();
    ~BrevlinHost();
    // The page is built and both windows were made (a session whose desktop
    // is not up gives a program no windows, and the page then shows nothing).
    bool Ready() const { return page_ != nullptr && window_.Hwnd() && main_.Hwnd(); }
    uiharness::HarnessWindow& Window() { return window_; }
    UiLib::CPaintManagerUI& Manager() { return window_.Manager(); }
    MainFrameRecorder& Main() { return main_; }
    UiLib::CControlUI* Page() const { return page_; }
    UiLib::CControlUI* Find(const wchar_t* name);

    // The main program's notifications, through the host's notifiers.
    void Send(const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0);
    void Click(const wchar_t* name);
    int CurrentPage();
    std::wstring TextOf(const wchar_t* name);
    bool WaitForPage(int page, DWORD timeoutMs);
    // What the screen shows of the host window, the web view's own window
    // included (after the page's slide-in has finished), to bin\screenshots\<name>.
    void Screenshot(const wchar_t* name);

private:
    MainFrameRecorder main_;
    uiharness::HarnessWindow window_;
    HMODULE plugin_ = nullptr;
    UiLib::CControlUI* page_ = nullptr;
};
