/*
 * A popup window for tests whose procedure hands every message to a CPaintManagerUI, with helpers
 * to pump messages, send mouse and key input, and capture pixels. The constructor registers the
 * class once and passes itself as the create parameter. WM_NCCREATE stores that pointer and
 * initialises the manager, and Show then attaches a root and pumps until the first paint is done.
 * Captures settle pending messages, then draw into a 32-bit top-down DIB with the alpha byte
 * cleared. RecordingControl and RecordingNotifier keep every event and notification for later
 * counting.
 */
#include "UiHarness.h"

#include "core/window/UIDlgBuilder.h"

#include <algorithm>

namespace uiharness {

using namespace UiLib;

namespace {
const wchar_t kClassName[] = L"UiLibHarnessWindow";

// The flag is set only after a successful registration, so a failed one is tried again on the next
// construction.
void RegisterOnce(WNDPROC proc) {
    static bool registered = false;
    if (registered) return;
    WNDCLASSW wc = {};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    registered = ::RegisterClassW(&wc) != 0;
}

// Drains the queue without waiting. The paint manager sees each message first, and only messages
// it does not take go through the normal translate and dispatch.
void DispatchPending() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}
}  // namespace

// The predicate is checked after each drain. The unsigned tick difference stays correct across a
// tick wrap, and each idle round waits at most 5 ms for new input instead of spinning.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    for (;;) {
        DispatchPending();
        if (done()) return true;
        if (::GetTickCount() - start > timeoutMs) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// The predicate is never true, so this always runs for the full time.
void PumpFor(DWORD milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

// The messages are posted rather than sent, so they pass through the queue and the paint manager's
// translation like real input.
void PostClick(HWND window, POINT at) {
    PumpFor(200);
    const LPARAM where = MAKELPARAM(at.x, at.y);
    PostMessageW(window, WM_MOUSEMOVE, 0, where);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(window, WM_LBUTTONUP, 0, where);
    PumpFor(300);
}

HarnessWindow::HarnessWindow(int width, int height) {
    RegisterOnce(&HarnessWindow::WindowProc);
    CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
    hwnd_ = ::CreateWindowExW(0, kClassName, L"harness", WS_POPUP, 20, 20, width, height, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), this);
}

HarnessWindow::~HarnessWindow() {
    if (hwnd_ && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
}

// Messages that arrive before WM_NCCREATE find no stored pointer and go straight to DefWindowProc.
LRESULT CALLBACK HarnessWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    HarnessWindow* self = reinterpret_cast<HarnessWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self = static_cast<HarnessWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->manager_.Init(hwnd);
    }
    if (self) {
        // Paints are counted before the manager handles them, so Show can tell that at least one
        // paint happened.
        if (msg == WM_PAINT) ++self->paints_;
        LRESULT result = 0;
        if (self->manager_.MessageHandler(msg, wp, lp, result)) return result;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// The window is shown without activation. The result is false when no paint finishes before
// PumpUntil times out.
bool HarnessWindow::Show(CControlUI* root) {
    if (!hwnd_ || !manager_.AttachRoot(root)) return false;
    ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    ::UpdateWindow(hwnd_);
    return PumpUntil([this] { return paints_ > 0 && !manager_.IsUpdateNeeded(); });
}

bool HarnessWindow::ShowSkin(const wchar_t* xml) {
    CDialogBuilder builder;
    CControlUI* root = builder.Create(STRINGorID(xml), nullptr, nullptr, &manager_);
    return root && Show(root);
}

// UpdateWindow forces any pending paint to run now, and the second drain handles whatever that
// paint posted.
void HarnessWindow::Settle() {
    DispatchPending();
    ::UpdateWindow(hwnd_);
    DispatchPending();
}

void HarnessWindow::MouseMove(int x, int y) { ::SendMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
void HarnessWindow::MouseDown(int x, int y) {
    ::SendMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
}
void HarnessWindow::MouseUp(int x, int y) { ::SendMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }

// The messages are sent, so the click is handled synchronously with no pumping in between.
void HarnessWindow::Click(int x, int y) {
    MouseMove(x, y);
    MouseDown(x, y);
    MouseUp(x, y);
}

void HarnessWindow::Wheel(int x, int y, int delta) {
    POINT pt = {x, y};
    ::ClientToScreen(hwnd_, &pt);
    ::SendMessageW(hwnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))),
                   MAKELPARAM(pt.x, pt.y));
}

void HarnessWindow::Key(UINT vk) {
    ::PostMessageW(hwnd_, WM_KEYDOWN, vk, 1);
    ::PostMessageW(hwnd_, WM_KEYUP, vk, 0xC0000001);
    DispatchPending();
}

void HarnessWindow::SysChar(wchar_t ch) {
    ::PostMessageW(hwnd_, WM_SYSCHAR, ch, 0x20000001);
    DispatchPending();
}

void HarnessWindow::SetKeyDown(int vk, bool down) {
    BYTE keys[256];
    ::GetKeyboardState(keys);
    // The high bit marks the key as down in this thread's keyboard state.
    keys[vk] = down ? 0x80 : 0;
    ::SetKeyboardState(keys);
}

Snapshot HarnessWindow::Capture() {
    Settle();
    return CaptureWindow(hwnd_);
}

::testing::AssertionResult RectIs(const RECT& a, const RECT& e) {
    if (a.left == e.left && a.top == e.top && a.right == e.right && a.bottom == e.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rect is " << a.left << "," << a.top << "," << a.right << ","
                                         << a.bottom << " not " << e.left << "," << e.top << "," << e.right << ","
                                         << e.bottom;
}

int CountTinted(const Snapshot& shot, const RECT& rc, int shift) {
    int count = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            const DWORD p = shot.At(x, y);
            // The shift picks one byte of 0x00RRGGBB: 16 is red and 0 is blue. A pixel counts when
            // that byte exceeds the strongest other byte by more than 60. For example 0xFF2020
            // counts as red (255 against 32), while grey 0x808080 never counts.
            const int main = (p >> shift) & 0xFF;
            int others = 0;
            for (int s = 0; s < 24; s += 8)
                if (s != shift) others = std::max(others, static_cast<int>((p >> s) & 0xFF));
            count += main - others > 60 ? 1 : 0;
        }
    return count;
}

Snapshot CaptureInto(int width, int height, const std::function<void(HDC)>& draw) {
    Snapshot shot;
    shot.width = width;
    shot.height = height;
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = shot.width;
    // A negative height makes the DIB top-down, so the first row in memory is the top of the
    // image.
    bmi.bmiHeader.biHeight = -shot.height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP dib = ::CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, dib);
    draw(dc);
    ::GdiFlush();
    const DWORD* source = static_cast<const DWORD*>(bits);
    shot.pixels.assign(source, source + static_cast<size_t>(shot.width) * shot.height);
    // The alpha byte is cleared so pixels compare as plain 0xRRGGBB values.
    for (DWORD& pixel : shot.pixels) pixel &= 0x00FFFFFF;
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(dib);
    return shot;
}

Snapshot CaptureWindow(HWND hwnd) {
    RECT client;
    ::GetClientRect(hwnd, &client);
    // WM_PRINTCLIENT asks the window to paint its client area into the memory DC, so the result
    // does not depend on what covers the window on screen.
    return CaptureInto(client.right, client.bottom, [hwnd](HDC dc) {
        ::SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    });
}

Snapshot CaptureScreen(HWND hwnd) {
    RECT area;
    ::GetWindowRect(hwnd, &area);
    // Copies the whole window rectangle from the screen, so child windows and anything on top of
    // the window are included.
    return CaptureInto(area.right - area.left, area.bottom - area.top, [&area](HDC dc) {
        HDC screen = ::GetDC(nullptr);
        ::BitBlt(dc, 0, 0, area.right - area.left, area.bottom - area.top, screen, area.left, area.top, SRCCOPY);
        ::ReleaseDC(nullptr, screen);
    });
}

RecordingControl::RecordingControl(const wchar_t* name, UINT flags) : flags_(flags) { SetName(name); }

RecordingControl::~RecordingControl() {
    // Tests that pass a flag pointer learn when the control is deleted.
    if (destroyed) *destroyed = true;
}

void RecordingControl::DoEvent(TEventUI& event) {
    // Each event is recorded before the hook and before the base handling, so the list also holds
    // events that the base class acts on.
    events.push_back(event);
    if (onEvent) onEvent(event);
    CControlUI::DoEvent(event);
}

bool RecordingControl::Activate() {
    // Every call is counted, including ones the base class refuses.
    ++activations;
    return CControlUI::Activate();
}

int RecordingControl::Count(int type) const {
    int n = 0;
    for (const TEventUI& e : events) n += e.Type == type;
    return n;
}

std::vector<int> RecordingControl::Types() const {
    std::vector<int> types;
    for (const TEventUI& e : events) types.push_back(e.Type);
    return types;
}

void RecordingNotifier::Notify(TNotifyUI& msg) {
    entries.push_back(Entry{msg.sType.GetData(), msg.pSender, msg.wParam});
    if (onNotify) onNotify(msg);
}

int RecordingNotifier::Count(const wchar_t* type) const {
    int n = 0;
    for (const Entry& e : entries) n += e.type == type;
    return n;
}

void PaintingControl::PaintBkImage(HDC hDC) {
    // Background-image drawing is replaced by the test's callback, and nothing is drawn when no
    // callback is set.
    if (paint) paint(hDC, GetPos());
}

}  // namespace uiharness
