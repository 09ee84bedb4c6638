// The web view control over the stand-in engine, in a real window: the page
// the web service peer serves is drawn on screen, input reaches the view,
// visibility follows the control, and a page's msgBox call reaches the bound
// function.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "UiHarness.h"
#include "WebServicePeer.h"
#include "core/manager/UIContainer.h"
#include "core/manager/UIManager.h"
#include "web/WkeEngine.h"
#include "web/WkeWebkitUI.h"

using testpeers::WebServicePeer;
using uiharness::HarnessWindow;
using uiharness::PumpUntil;

namespace {

typedef const wchar_t*(WKE_CALL* EventLogFn)(wkeWebView);

std::wstring EventLog(wkeWebView view) {
    // The export is looked up at run time in the already loaded wke.dll. EventLog gives an empty
    // string when the export or the view is missing, so the tests then fail on their find checks
    // instead of crashing.
    auto fn = reinterpret_cast<EventLogFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"wke.dll"), "wkeStandInEventLog")));
    return fn && view ? fn(view) : L"";
}

// Pixels of a child window as the screen shows them.
COLORREF ScreenPixel(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return color;
}

int DarkPixelsIn(HWND window, RECT area) {
    HDC dc = GetDC(window);
    int dark = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; x += 2)
            if (GetRValue(GetPixel(dc, x, y)) < 120) ++dark;
    ReleaseDC(window, dc);
    return dark;
}

// These are globals because the bound callback is a plain function with no context. RecordMsgBox
// writes them and the test polls them.
std::string g_lastUtf8;
std::wstring g_lastWide;
jsValue WKE_CALL RecordMsgBox(jsExecState es) {
    WkeEngine& engine = WkeEngine::Instance();
    // Argument 0 is read as UTF-8 and argument 1 as wide text, so both string conversions are
    // checked.
    g_lastUtf8 = engine.ToString(es, engine.Arg(es, 0));
    g_lastWide = engine.ToStringW(es, engine.Arg(es, 1));
    return engine.Undefined();
}

struct WkeFixture : ::testing::Test {
    // The engine is initialized once for the whole suite, before any fixture creates a view.
    static void SetUpTestSuite() { ASSERT_TRUE(WkeEngine::Instance().Init()); }
    WebServicePeer peer;
    HarnessWindow window{400, 300};
    // A new root and control are made for each test. SetUp adds the control to the root and shows
    // the root in the harness window.
    UiLib::CContainerUI* root = new UiLib::CContainerUI;
    CWkeWebkitUI* web = new CWkeWebkitUI;

    void SetUp() override {
        root->Add(web);
        // Pixels are read from the screen: stay above other tests' windows.
        SetWindowPos(window.Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ASSERT_TRUE(window.Show(root));
        // A null Window() would mean no child window exists, and Child() would then dereference
        // it.
        ASSERT_NE(nullptr, web->Window());
    }
    std::wstring Url(const char* path) const {
        return L"http://127.0.0.1:" + std::to_wstring(peer.Port()) + L"/" + std::wstring(path, path + strlen(path));
    }
    bool Load(const char* path) {
        web->Navigate(Url(path));
        // Navigation completes asynchronously. Pumping this thread's messages for up to 5 s lets
        // the load finish.
        return PumpUntil([this] { return web->IsLoadComplete(); }, 5000);
    }
    HWND Child() const { return web->Window()->GetHWND(); }
};

}  // namespace

TEST_F(WkeFixture, DrawsTheServedPageInItsChildWindowAtTheControlsPlace) {
    peer.SetHtml("svapp/", "<html><title>App centre</title><body><p>Hello phones</p></body></html>");
    ASSERT_TRUE(Load("svapp/"));
    // Exactly one request shows the page was fetched once.
    ASSERT_EQ(1u, peer.Requests().size());
    EXPECT_EQ("svapp/", peer.Requests()[0].path);
    uiharness::PumpFor(200);

    RECT placed;
    GetWindowRect(Child(), &placed);
    // The child's screen rectangle is mapped into the harness window's client coordinates so it
    // can be compared with the control's position. The top edge is not compared.
    MapWindowPoints(nullptr, window.Hwnd(), reinterpret_cast<POINT*>(&placed), 2);
    const RECT& pos = web->GetPos();
    EXPECT_EQ(pos.left, placed.left);
    EXPECT_EQ(pos.right, placed.right);
    EXPECT_EQ(pos.bottom, placed.bottom);

    EXPECT_EQ(RGB(236, 239, 243), ScreenPixel(Child(), 2, 2));      // the address bar
    EXPECT_EQ(RGB(255, 255, 255), ScreenPixel(Child(), 2, 150));    // the page
    EXPECT_GT(DarkPixelsIn(Child(), {16, 40, 200, 72}), 20);         // the title's letters
    EXPECT_EQ(0, DarkPixelsIn(Child(), {16, 200, 380, 260}));        // nothing below the text
}

TEST_F(WkeFixture, InputReachesTheViewWithCaptureAndUnconvertedKeyboardMenus) {
    ASSERT_TRUE(Load("nothing"));
    // MK_LBUTTON|MK_CONTROL is 1|8 = 9, which the log shows as the final field. Pressing the
    // button must give the child both capture and focus.
    SendMessageW(Child(), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(30, 40));
    EXPECT_EQ(Child(), GetCapture());
    EXPECT_EQ(Child(), GetFocus());
    // -5 is cast to WORD, so MAKELPARAM packs 0xFFFB. The view must sign-extend that back to -5
    // for the log to read "-5,500".
    SendMessageW(Child(), WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-5), 500));  // released outside
    EXPECT_EQ(nullptr, GetCapture());
    // 0xFFFF in both coordinates marks a menu opened from the keyboard. It must reach the view
    // unconverted, as -1,-1.
    SendMessageW(Child(), WM_CONTEXTMENU, 0, MAKELPARAM(0xFFFF, 0xFFFF));
    // The log value is the high word of lParam: bit 30 becomes 1<<14 = 16384, and bit 24 becomes
    // 1<<8 = 256. Together they give the 16640 that is expected.
    SendMessageW(Child(), WM_KEYDOWN, 'A', (1 << 30) | (1 << 24));  // repeat and extended bits
    SendMessageW(Child(), WM_CHAR, L'a', 0);
    const std::wstring log = EventLog(web->View());
    EXPECT_NE(std::wstring::npos, log.find(L"mouse 513 30,40 9\n")) << log;
    EXPECT_NE(std::wstring::npos, log.find(L"mouse 514 -5,500 0\n")) << log;
    EXPECT_NE(std::wstring::npos, log.find(L"contextmenu -1,-1 0\n")) << log;
    EXPECT_NE(std::wstring::npos, log.find(L"keydown 65 16640\n")) << log;
    EXPECT_NE(std::wstring::npos, log.find(L"keypress 97 0\n")) << log;
    EXPECT_NE(std::wstring::npos, log.find(L"focus\n")) << log;
}

TEST_F(WkeFixture, HidingClearsTheFocusAndHidesTheWindowShowingBringsItBack) {
    window.Manager().SetFocus(web);
    ASSERT_EQ(web, window.Manager().GetFocus());
    web->SetVisible(false);
    EXPECT_EQ(nullptr, window.Manager().GetFocus());
    EXPECT_FALSE(IsWindowVisible(Child()));
    web->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(Child()));
}

TEST_F(WkeFixture, HistoryGoesBackOnlyWhereThereIsSome) {
    peer.SetHtml("a", "<title>A</title>");
    peer.SetHtml("b", "<title>B</title>");
    // The first GoBack, and the one after loading only "a", have no earlier page. Going back from
    // "b" then refetches "a" as the third request, and GoForward fetches "b" as the fourth.
    web->GoBack();  // no history: nothing happens
    ASSERT_TRUE(Load("a"));
    web->GoBack();
    ASSERT_TRUE(Load("b"));
    web->GoBack();
    ASSERT_TRUE(PumpUntil([this] { return web->IsLoadComplete(); }, 5000));
    const auto requests = peer.Requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("a", requests[2].path);
    web->GoForward();
    ASSERT_TRUE(PumpUntil([this] { return peer.Requests().size() == 4; }, 5000));
    EXPECT_EQ("b", peer.Requests()[3].path);
}

TEST_F(WkeFixture, APagesMsgBoxCallReachesTheBoundFunction) {
    // The function is bound with two arguments before the page loads, so the page's script finds
    // msgBox when it runs.
    WkeEngine::Instance().BindFunction("msgBox", RecordMsgBox, 2);
    peer.SetHtml("rec", u8"<title>x</title><script>msgBox('{\"id\":\"7\"}','安装')</script>");
    ASSERT_TRUE(Load("rec"));
    // The callback fills g_lastWide last, so pumping until it is non-empty waits for the whole
    // call.
    ASSERT_TRUE(PumpUntil([] { return !g_lastWide.empty(); }));
    EXPECT_EQ("{\"id\":\"7\"}", g_lastUtf8);
    EXPECT_EQ(L"安装", g_lastWide);
}

TEST_F(WkeFixture, RemovingTheControlClosesItsWindowLaterWithoutTouchingIt) {
    HWND child = Child();
    // Setting `web` to null keeps the test from touching the removed control. The wait confirms
    // the child window is destroyed asynchronously, and the extra pumping lets any pending
    // messages run while the test is still active.
    root->Remove(web);
    web = nullptr;
    EXPECT_TRUE(PumpUntil([child] { return !IsWindow(child); }));
    uiharness::PumpFor(100);
}

TEST(WkeRefused, AControlWithoutAViewDoesNothing) {
    ASSERT_TRUE(WkeEngine::Instance().Init());
    // The variable is set only while the control is first shown, so the engine refuses a view
    // then. It is cleared right after so later views are created normally.
    SetEnvironmentVariableW(L"TORVANIK_WKE_REFUSE", L"1");
    HarnessWindow window(200, 100);
    auto* web = new CWkeWebkitUI;
    ASSERT_TRUE(window.Show(web));
    SetEnvironmentVariableW(L"TORVANIK_WKE_REFUSE", nullptr);
    EXPECT_EQ(nullptr, web->View());  // the pane stays empty
    // Without a view, each of these calls must do nothing, and IsLoadComplete stays false.
    web->Navigate(L"http://127.0.0.1:1/");
    web->GoBack();
    EXPECT_FALSE(web->IsLoadComplete());
    web->SetPos({0, 0, 50, 50});
}
