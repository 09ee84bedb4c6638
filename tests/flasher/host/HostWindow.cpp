/*
 * Stands in for the main program in tests of the flashing page. MainFrameRecorder registers a
 * popup window class once per process and logs the six messages from WM_USER+501 to WM_USER+506 in
 * a mutex-guarded list, passing them and WM_COPYDATA on to optional callbacks. DialogCloser runs a
 * background thread that polls this process's top-level windows for four dialog classes, records
 * each dialog's info text and ink rows, then closes it. BrevlinHost loads the plug-in, puts its
 * page at index 1 of a tab layout in a harness window, and drives it through the harness's paint
 * manager.
 */
#include "HostWindow.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "PngWriter.h"
#include "TestPaths.h"

#include "controls/UILabel.h"
#include "controls/UITabLayout.h"
#include "core/manager/UIContainer.h"
#include "core/manager/UIManager.h"
#include "core/render/UIRender.h"
#include "core/window/WindowImplBase.h"
#include "plugin/BrevlinExport.h"

using namespace UiLib;

namespace {

const wchar_t kMainClass[] = L"UIMainFrame";
const wchar_t kMainTitle[] = L"Kovi刷机";

}  // namespace

MainFrameRecorder::MainFrameRecorder() {
    // The class is registered only once per process by this function-local static, so later
    // recorders reuse it. A failed registration is not reported here; it shows up as a null hwnd_,
    // which Ready() checks.
    static const bool registered = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &MainFrameRecorder::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kMainClass;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    hwnd_ = CreateWindowExW(0, kMainClass, kMainTitle, WS_POPUP, 0, 0, 820, 600, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
    // The pointer is stored only after CreateWindowExW returns, so messages sent during creation
    // find no object in Proc and go to DefWindowProcW.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MainFrameRecorder::~MainFrameRecorder() { DestroyWindow(hwnd_); }

LRESULT CALLBACK MainFrameRecorder::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainFrameRecorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The message is appended under the lock and the lock is released before the callback runs. A
    // callback can therefore call Messages(), Count() or Clear() without deadlocking on the
    // non-recursive mutex, and it already sees the current message.
    if (self && message >= WM_USER + 501 && message <= WM_USER + 506) {
        {
            std::lock_guard<std::mutex> hold(self->lock_);
            self->messages_.push_back({message, wParam});
        }
        if (self->onMessage) self->onMessage(message, wParam);
        return 1;
    }
    // WM_COPYDATA is answered with 1 only when lParam is non-null and a callback is set; otherwise
    // it falls through to DefWindowProcW.
    if (self && message == WM_COPYDATA && lParam && self->onCopyData) {
        self->onCopyData(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return 1;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::vector<RecordedMessage> MainFrameRecorder::Messages() {
    // Returns a copy taken under the lock, so callers can iterate while Proc keeps appending.
    std::lock_guard<std::mutex> hold(lock_);
    return messages_;
}

// Counts on a snapshot of the list. For example, a log of {WM_USER+501, WM_USER+503, WM_USER+501}
// gives 2 for WM_USER+501.
int MainFrameRecorder::Count(UINT message) {
    int count = 0;
    for (const RecordedMessage& m : Messages())
        if (m.message == message) ++count;
    return count;
}

void MainFrameRecorder::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    messages_.clear();
}

DialogCloser::DialogCloser(UINT answer, DWORD holdMs) : answer_(answer), holdMs_(holdMs) {
    // thread_ is the last member declared, so answer_, holdMs_, stop_ and seen_ are all set before
    // Watch starts on the new thread.
    thread_ = std::thread([this] { Watch(); });
}

DialogCloser::~DialogCloser() {
    // stop_ is set first so that Watch's 20 ms wait loops end early; join then waits for the pass
    // in progress to finish.
    stop_ = true;
    thread_.join();
}

// A top-level window of this process with that class, or null: other test
// programs on the same display have dialogs of their own.
struct WindowSearch {
    const wchar_t* name;
    HWND found;
};

// Returns TRUE to keep enumerating and FALSE to stop at the first window that belongs to this
// process and has exactly the wanted class name, read into a 64-character buffer.
static BOOL CALLBACK MatchOwnWindow(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (process != GetCurrentProcessId() || wcscmp(name, search->name) != 0) return TRUE;
    search->found = hwnd;
    return FALSE;
}

// Gives the first match in EnumWindows order, or null when the search callback never set found.
static HWND OwnWindow(const wchar_t* className) {
    WindowSearch search = {className, nullptr};
    EnumWindows(&MatchOwnWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

static WindowImplBase* DialogOf(HWND dialog) {
    // Reads the object pointer the dialog keeps in its window user data; the result is null when
    // nothing is stored there.
    return static_cast<WindowImplBase*>(reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(dialog, GWLP_USERDATA)));
}

// The text of a dialog's "info" label (set when the dialog initialised).
static std::wstring InfoText(HWND dialog) {
    WindowImplBase* window = DialogOf(dialog);
    // Yields an empty string when the dialog has no window object or no control named "info".
    CControlUI* info = window ? window->m_PaintManager.FindControl(L"info") : nullptr;
    return info ? std::wstring(info->GetText().GetData()) : std::wstring();
}

// A pixel counts as ink when any one of its red, green or blue bytes is below 0xC0. For example,
// 0xFFFFFF and 0xC0C0C0 are not ink, but 0xBFFFFF is, because its red byte is 0xBF.
bool IsInk(DWORD pixel) {
    return ((pixel >> 16) & 0xFF) < 0xC0 || ((pixel >> 8) & 0xFF) < 0xC0 || (pixel & 0xFF) < 0xC0;
}

// Scans rows top to bottom, clamped to the snapshot. The first ink pixel sets a 1x1 rectangle;
// later pixels widen left and right, keep the first row as top and move bottom to y+1. For
// example, ink at (5,2) and then (3,4) gives {3,2,6,5}.
InkSpread InkIn(const uiharness::Snapshot& shot, const RECT& rc) {
    InkSpread ink;
    for (int y = std::max<int>(rc.top, 0); y < std::min<int>(rc.bottom, shot.height); ++y)
        for (int x = std::max<int>(rc.left, 0); x < std::min<int>(rc.right, shot.width); ++x) {
            if (!IsInk(shot.At(x, y))) continue;
            ink.bounds = ink.pixels++ == 0 ? RECT{x, y, x + 1, y + 1}
                                           : RECT{std::min<LONG>(ink.bounds.left, x), ink.bounds.top,
                                                  std::max<LONG>(ink.bounds.right, x + 1), y + 1};
        }
    return ink;
}

// Rows of `shot` inside `rc` that hold ink (on the box's white).
static int InkRows(const uiharness::Snapshot& shot, const RECT& rc) {
    int rows = 0;
    for (int y = std::max<int>(rc.top, 0); y < std::min<int>(rc.bottom, shot.height); ++y) {
        for (int x = std::max<int>(rc.left, 0); x < std::min<int>(rc.right, shot.width); ++x) {
            // Breaking at the first ink pixel makes each row count once, however many ink pixels
            // it holds.
            if (IsInk(shot.At(x, y))) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

// The info text's ink rows as the box shows them inside the text's area, and
// as the same text drawn whole, with the same font and width, on white.
static std::pair<int, int> InfoInk(HWND dialog) {
    WindowImplBase* window = DialogOf(dialog);
    CControlUI* info = window ? window->m_PaintManager.FindControl(L"info") : nullptr;
    auto* label = info ? static_cast<CLabelUI*>(info->GetInterface(L"Label")) : nullptr;
    // A dialog without a window object, an "info" control or a label interface gives {0,0}.
    if (!label) return {0, 0};
    const RECT pos = label->GetPos(), padding = label->GetTextPadding();
    const RECT area = {pos.left + padding.left, pos.top + padding.top, pos.right - padding.right,
                       pos.bottom - padding.bottom};
    // A 2000-pixel-tall white canvas at the text area's width lets the same text lay out in full.
    // When the box clips lines, the first count comes out smaller than the second.
    const int width = area.right - area.left, tall = 2000;
    const uiharness::Snapshot shown = uiharness::CaptureWindow(dialog);
    const uiharness::Snapshot whole = uiharness::CaptureInto(width, tall, [&](HDC dc) {
        RECT all = {0, 0, width, tall};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        CRenderEngine::DrawTextW(dc, &window->m_PaintManager, all, label->GetText(), label->GetTextColor(),
                                 label->GetFont(), label->GetTextStyle());
    });
    return {InkRows(shown, area), InkRows(whole, {0, 0, width, tall})};
}

void DialogCloser::Watch() {
    static const wchar_t* const kClasses[] = {L"CBasicDialog", L"CMsgBox", L"CBallonTip", L"BackupFindSplash"};
    // Polls every 20 ms. Each visible dialog found is handled completely, including the wait for
    // it to close, before the next class is tried.
    while (!stop_) {
        for (const wchar_t* name : kClasses) {
            HWND dialog = OwnWindow(name);
            if (!dialog || !IsWindowVisible(dialog)) continue;
            const ULONGLONG seenAt = GetTickCount64();
            // A user takes a moment to read; the text is set by then.
            const DWORD readMs = holdMs_ > 300 ? holdMs_ : 300;
            // Waits in 20 ms steps and stops early if the dialog goes or the closer is stopping.
            // For example, holdMs 0 gives 300 ms (15 steps), and holdMs 1000 gives 50 steps.
            for (DWORD waited = 0; waited < readMs && IsWindow(dialog) && !stop_; waited += 20) Sleep(20);
            // A dialog that closed during the wait is recorded with lasted false, empty text and
            // zero ink rows.
            const bool lasted = IsWindow(dialog) && IsWindowVisible(dialog);
            const std::wstring text = lasted ? InfoText(dialog) : std::wstring();
            const std::pair<int, int> ink = lasted ? InfoInk(dialog) : std::pair<int, int>();
            {
                std::lock_guard<std::mutex> hold(lock_);
                // seenAt was taken when the dialog was first found, before the reading wait.
                seen_.push_back({name, text, lasted, seenAt, ink.first, ink.second});
            }
            // The splash closes itself; the others get the user's answer.
            if (wcscmp(name, L"BackupFindSplash") != 0 && IsWindow(dialog)) PostMessageW(dialog, WM_CLOSE, answer_, 0);
            // Waits up to 300 × 20 ms = 6 s for the dialog to disappear, so the next poll does not
            // record the same window again.
            for (int i = 0; i < 300 && IsWindow(dialog) && !stop_; ++i) Sleep(20);
        }
        Sleep(20);
    }
}

// Class names in the order the dialogs were found.
std::vector<std::wstring> DialogCloser::Seen() {
    std::vector<std::wstring> names;
    for (const Seen_& seen : Dialogs()) names.push_back(seen.className);
    return names;
}

std::vector<DialogCloser::Seen_> DialogCloser::Dialogs() {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_;
}

int DialogCloser::Count(const wchar_t* className) {
    int count = 0;
    for (const std::wstring& name : Seen())
        if (name == className) ++count;
    return count;
}

// main_ is declared before window_, so the recorder window exists before the harness window. If
// the DLL or its export is missing, page_ stays null, nothing is shown and Ready() reports false.
BrevlinHost::BrevlinHost() : window_(800, 470) {
    plugin_ = LoadLibraryW(L"Brevlin.dll");
    auto create = plugin_ ? reinterpret_cast<NewBrevlinsUIFn>(
                                reinterpret_cast<void*>(GetProcAddress(plugin_, "new_CBrevlinsUI")))
                          : nullptr;
    if (!create) return;
    // A placeholder control at index 0 puts the page at index 1, which is then selected.
    auto* tabs = new CTabLayoutUI;
    tabs->SetName(L"TabSwitch");
    tabs->Add(new CControlUI);
    page_ = create(&window_.Manager());
    tabs->Add(page_);
    tabs->SelectItem(1);
    window_.Show(tabs);
    window_.Settle();
}

BrevlinHost::~BrevlinHost() {
    // The window's tree (and the page in it) goes with the harness window.
}

CControlUI* BrevlinHost::Find(const wchar_t* name) { return Manager().FindControl(name); }

void BrevlinHost::Send(const wchar_t* type, WPARAM wParam, LPARAM lParam) {
    // The notification carries the page as its sender.
    Manager().SendNotify(page_, type, wParam, lParam);
}

void BrevlinHost::Click(const wchar_t* name) {
    // A name with no control sends nothing, so the effect shows only in later checks.
    if (CControlUI* control = Find(name)) Manager().SendNotify(control, L"click");
}

int BrevlinHost::CurrentPage() {
    CControlUI* tab = Find(L"StepContentsTab");
    // Gives -1 when the page has no control named "StepContentsTab".
    return tab ? static_cast<CTabLayoutUI*>(tab->GetInterface(L"TabLayout"))->GetCurSel() : -1;
}

std::wstring BrevlinHost::TextOf(const wchar_t* name) {
    CControlUI* control = Find(name);
    // "<missing>" keeps an absent control apart from one whose text is empty.
    return control ? std::wstring(control->GetText().GetData()) : std::wstring(L"<missing>");
}

bool BrevlinHost::WaitForPage(int page, DWORD timeoutMs) {
    // Pumps messages until the page index matches or the timeout runs out, and returns which of
    // the two happened.
    return uiharness::PumpUntil([&] { return CurrentPage() == page; }, timeoutMs);
}

void BrevlinHost::Screenshot(const wchar_t* name) {
    // 1200 ms of pumping comes before the capture, and the alpha byte is forced opaque for the
    // PNG. For example, 0x00336699 becomes 0xFF336699.
    uiharness::PumpFor(1200);
    const uiharness::Snapshot shot = uiharness::CaptureScreen(window_.Hwnd());
    std::vector<uint32_t> argb(shot.pixels.size());
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | shot.pixels[i];
    const std::wstring folder = testsupport::ProgramFolder() + L"screenshots\\";
    std::filesystem::create_directories(folder);
    testsupport::WritePng(folder + name, shot.width, shot.height, argb);
}
