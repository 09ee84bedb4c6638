// Menus in real windows: a click reported to the main window with a name
// the receiver frees, check items, sub-menus opening beside their parent
// (also at the screen's right edge), Escape closing one level, and the
// observer closing all menus or those below a window.
#include "UiHarness.h"
#include "controls/UIMenu.h"
#include "controls/UIMenuElement.h"
#include "controls/UIMenuObserver.h"
#include "controls/UIMenuWnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace UiLib;
using namespace uiharness;

namespace {

// The rows stack 30 + 30 + 20 + 30 + 30 = 140 pixels, the height the tray test expects. Menu_More
// spans rows 80 to 110, which the sub-menu test checks as parent.top + 80. Hovering More and then
// Sub_B opens three levels, and Sub_B is the second 30-pixel row, centred at 45.
const wchar_t kMenuXml[] =
    L"<Window><Menu bkcolor=\"#FFFFFFFF\" itemtextpadding=\"30,0,0,0\" itemhotbkcolor=\"#FF3060C0\">"
    L"<MenuElement name=\"Menu_Plain\" text=\"Plain\" width=\"150\" height=\"30\"/>"
    L"<MenuElement name=\"Menu_Check\" text=\"Check\" checkitem=\"true\" ischeck=\"true\" width=\"150\" height=\"30\"/>"
    L"<MenuElement name=\"Menu_Line\" linetype=\"true\" height=\"20\" linecolor=\"#FFFF0000\" linepadding=\"10,0,10,0\"/>"
    L"<MenuElement name=\"Menu_More\" text=\"More\" expland=\"true\" width=\"150\" height=\"30\">"
    L"<MenuElement name=\"Sub_A\" text=\"A\" width=\"120\" height=\"30\"/>"
    L"<MenuElement name=\"Sub_B\" text=\"B\" width=\"120\" height=\"30\">"
    L"<MenuElement name=\"Deep_A\" text=\"Deep\" width=\"120\" height=\"30\"/>"
    L"</MenuElement>"
    L"</MenuElement>"
    L"<MenuElement name=\"Menu_Exit\" text=\"Exit\" width=\"150\" height=\"30\"/>"
    L"</Menu></Window>";

// Item tops inside the top menu window: three 30-pixel items around a 20-pixel line.
const int kPlainY = 15, kCheckY = 45, kMoreY = 95, kExitY = 125;

// Click messages the main window received; the names are freed here, as a
// receiver must.
struct ClickLog {
    // Parallel lists: entry i of `checked` is the lParam that came with name i.
    std::vector<std::wstring> names;
    std::vector<LPARAM> checked;
};
// Points at the running fixture's log only between SetUp and TearDown; while it is null, click
// messages are still freed but not recorded.
ClickLog* g_log = nullptr;
// The harness window's own procedure, saved when MainWindowProc is installed over it, so every
// other message still reaches the paint manager.
WNDPROC g_harnessProc = nullptr;

// wParam carries a heap CUiString that this receiver deletes, whether or not a log is attached;
// lParam carries the item's check state after the click.
LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_MENUCLICK) {
        CUiString* name = reinterpret_cast<CUiString*>(wp);
        if (g_log) {
            g_log->names.push_back(name->GetData());
            g_log->checked.push_back(lp);
        }
        delete name;
        return 0;
    }
    return ::CallWindowProcW(g_harnessProc, hwnd, msg, wp, lp);
}

// Each open menu window is one observer receiver, so this counts the levels now open.
int OpenMenus() { return ObserverImpl::Instance().GetReceiverCount(); }

// Returns null past the end or when that receiver is not a menu window; the tests rely on index 0
// being the top level and the last index the newest.
CMenuWnd* MenuAt(int index) {
    ObserverImpl& observer = ObserverImpl::Instance();
    return index < observer.GetReceiverCount() ? dynamic_cast<CMenuWnd*>(observer.GetReceiverAt(index)) : nullptr;
}

RECT WindowRect(CMenuWnd* menu) {
    RECT rc = {};
    ::GetWindowRect(menu->GetHWND(), &rc);
    return rc;
}

// The primary monitor's work area, used by the edge tests as the bounds a menu must stay inside.
RECT WorkArea() {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

// Sent, not posted, so the menu has handled the move before this returns; the real cursor does not
// move.
void MouseTo(HWND hwnd, int x, int y) { ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }

// The move comes first so the item under the point is hot before the press and release arrive.
void ClickAt(HWND hwnd, int x, int y) {
    MouseTo(hwnd, x, y);
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

class MenuTest : public ::testing::Test {
protected:
    // The main window shows an empty control before being subclassed; the previous procedure is
    // kept so TearDown can put it back.
    void SetUp() override {
        g_log = &log;
        ASSERT_TRUE(main.Show(new CControlUI));
        g_harnessProc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(main.Hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindowProc)));
    }
    // All menus close and are waited on before the procedure is restored, so no menu can post a
    // click to a window whose handler is gone.
    void TearDown() override {
        ObserverImpl::Instance().Broadcast(kMenuCloseAll, nullptr);
        PumpUntil([] { return OpenMenus() == 0; });
        ::SetWindowLongPtrW(main.Hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_harnessProc));
        g_log = nullptr;
    }

    // Opens the test menu at a screen point and waits for its first paint.
    CMenuWnd* Open(POINT at, DWORD alignment = 0, const wchar_t* xml = kMenuXml) {
        // Init gets no parent window, the fixture's check-state map and the main manager, which
        // becomes the observer's main manager.
        CMenuWnd* menu = new CMenuWnd;
        menu->Init(nullptr, &states, &main.Manager(), xml, alignment, at);
        // Waits up to one second for the first layout.
        PumpUntil([menu] { return !menu->GetManager().IsUpdateNeeded(); }, 1000);
        // The newest receiver is returned rather than `menu`, so null means no menu window
        // registered.
        return OpenMenus() > 0 ? MenuAt(OpenMenus() - 1) : nullptr;
    }

    // Hovers the sub-menu item of `menu` at y and waits for the new level.
    CMenuWnd* OpenSubMenuAt(CMenuWnd* menu, int y) {
        // The new level is appended, so it lands at index `before`.
        const int before = OpenMenus();
        // x = 40 lies inside the 150-pixel item, past its 30-pixel text padding.
        MouseTo(menu->GetHWND(), 40, y);
        if (!PumpUntil([before] { return OpenMenus() == before + 1; })) return nullptr;
        CMenuWnd* sub = MenuAt(before);
        PumpUntil([sub] { return !sub->GetManager().IsUpdateNeeded(); }, 1000);
        return sub;
    }

    HarnessWindow main{300, 200};
    MenuCheckStates states;
    ClickLog log;
};

TEST_F(MenuTest, ClickOnAPlainItemPostsItsNameOnceAndClosesEveryMenu) {
    CMenuWnd* menu = Open(POINT{100, 100});
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(::IsWindowVisible(menu->GetHWND()));
    ClickAt(menu->GetHWND(), 40, kPlainY);
    ASSERT_TRUE(PumpUntil([this] { return !log.names.empty() && OpenMenus() == 0; }));
    // Gives a second click message time to arrive, so the size check catches a duplicate.
    PumpFor(100);
    ASSERT_EQ(log.names.size(), 1u);
    EXPECT_EQ(log.names[0], L"Menu_Plain");
    EXPECT_EQ(log.checked[0], 0);
}

TEST_F(MenuTest, CheckItemFlipsItsStateInTheApplicationsMap) {
    states[L"Menu_Check"] = false;  // "ischeck" must not override what the map holds
    CMenuWnd* menu = Open(POINT{100, 100});
    ASSERT_NE(menu, nullptr);
    CMenuElementUI* check = static_cast<CMenuElementUI*>(menu->GetManager().FindControl(L"Menu_Check"));
    ASSERT_NE(check, nullptr);
    // The map's false wins over the skin's ischeck.
    EXPECT_FALSE(check->GetChecked());
    ClickAt(menu->GetHWND(), 40, kCheckY);
    ASSERT_TRUE(PumpUntil([this] { return log.names.size() == 1 && OpenMenus() == 0; }));
    EXPECT_EQ(log.names[0], L"Menu_Check");
    // lParam is 1 because the click flipped the state from false to true.
    EXPECT_EQ(log.checked[0], 1);
    EXPECT_TRUE(states[L"Menu_Check"]);

    // The reopened menu reads true from the map, so this click flips it back to 0.
    menu = Open(POINT{100, 100});
    ASSERT_NE(menu, nullptr);
    ClickAt(menu->GetHWND(), 40, kCheckY);
    ASSERT_TRUE(PumpUntil([this] { return log.names.size() == 2 && OpenMenus() == 0; }));
    EXPECT_EQ(log.checked[1], 0);
    EXPECT_FALSE(states[L"Menu_Check"]);
}

TEST_F(MenuTest, IsCheckFillsAnEmptyMapAndTheSeparatorKeepsItsHeightAndColour) {
    CMenuWnd* menu = Open(POINT{100, 100});
    ASSERT_NE(menu, nullptr);
    // With no entry in the map, opening stores ischeck's true under the item's name.
    EXPECT_TRUE(states[L"Menu_Check"]);
    CControlUI* line = menu->GetManager().FindControl(L"Menu_Line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetFixedHeight(), 20);
    EXPECT_FALSE(line->IsEnabled());
    // The separator fills rows 60 to 80 of the menu window, so its middle row is 70.
    Snapshot shot = CaptureWindow(menu->GetHWND());
    // The line runs at the middle of the separator, inside its padding.
    EXPECT_EQ(shot.At(75, 60 + 10), 0xFF0000u);
    // x = 5 lies inside the 10-pixel left padding.
    EXPECT_EQ(shot.At(5, 60 + 10), 0xFFFFFFu);
    // Row 63 is inside the separator but off its line.
    EXPECT_EQ(shot.At(75, 60 + 3), 0xFFFFFFu);
}

TEST_F(MenuTest, SubMenuOpensBesideItsItemAndMovingToASiblingClosesIt) {
    CMenuWnd* menu = Open(POINT{100, 100});
    ASSERT_NE(menu, nullptr);
    CMenuWnd* sub = OpenSubMenuAt(menu, kMoreY);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetOwnerElement(), menu->GetManager().FindControl(L"Menu_More"));
    const RECT parent = WindowRect(menu);
    const RECT placed = WindowRect(sub);
    // The sub-menu touches the parent's right edge and aligns its top with the More row at 80.
    EXPECT_EQ(placed.left, parent.right);
    EXPECT_EQ(placed.top, parent.top + 80);
    // Two 30-pixel items give 60.
    EXPECT_EQ(placed.bottom - placed.top, 60);
    // The borrowed items belong to the sub-menu window while it is open.
    CControlUI* subA = sub->GetManager().FindControl(L"Sub_A");
    ASSERT_NE(subA, nullptr);
    EXPECT_EQ(subA->GetManager(), &sub->GetManager());

    // Hovering a sibling row of the parent closes the open sub-menu.
    MouseTo(menu->GetHWND(), 40, kExitY);
    ASSERT_TRUE(PumpUntil([] { return OpenMenus() == 1; }));
    EXPECT_EQ(MenuAt(0), menu);
    // The items went back to their owner and hide again.
    EXPECT_EQ(subA->GetManager(), &menu->GetManager());
    EXPECT_FALSE(subA->IsVisible());
}

TEST_F(MenuTest, EscapeClosesOnlyTheMenuThatHasIt) {
    CMenuWnd* menu = Open(POINT{100, 100});
    ASSERT_NE(menu, nullptr);
    CMenuWnd* sub = OpenSubMenuAt(menu, kMoreY);
    ASSERT_NE(sub, nullptr);
    CMenuWnd* deep = OpenSubMenuAt(sub, 45);
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ(OpenMenus(), 3);

    ::PostMessageW(deep->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 1);
    // Escape sent to the deepest level closes only that level.
    ASSERT_TRUE(PumpUntil([] { return OpenMenus() == 2; }));
    EXPECT_EQ(MenuAt(1), sub);
    ::PostMessageW(sub->GetHWND(), WM_KEYDOWN, VK_LEFT, 1);
    // Left arrow in the middle level closes that level and leaves the top one.
    ASSERT_TRUE(PumpUntil([] { return OpenMenus() == 1; }));
    EXPECT_EQ(MenuAt(0), menu);
    EXPECT_TRUE(::IsWindowVisible(menu->GetHWND()));
    // The item can open its sub-menu again once the mouse comes back to it.
    MouseTo(menu->GetHWND(), 40, kPlainY);
    // Hovering Plain first moves the hot item away from More, so coming back to More has to reopen
    // the sub-menu.
    EXPECT_NE(OpenSubMenuAt(menu, kMoreY), nullptr);
}

// Every sub-menu level casts the shadow the top menu's skin asks for, and
// none when it asks for none.
TEST_F(MenuTest, SubMenusTakeTheShadowOfTheMenuTheyOpenFrom) {
    struct Case {
        const char* name;
        const wchar_t* window;
        bool shows;
        int size;
    } cases[] = {
        {"generated", L"<Window showshadow=\"true\" shadowsize=\"6\" shadowsharpness=\"4\" shadowdarkness=\"90\" "
                      L"shadowposition=\"2,3\" shadowcolor=\"#00203040\">",
         true, 6},
        {"from an image", L"<Window showshadow=\"true\" shadowimage=\"menu_shadow.png\" shadowcorner=\"5,6,7,8\">", true, 0},
        {"none", L"<Window shadowsize=\"6\">", false, 6},
    };
    // Skips the leading "<Window>" tag of kMenuXml, so each case can put its own window tag in
    // front of the same items.
    const std::wstring items = kMenuXml + std::wstring(L"<Window>").size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring xml = c.window + items;
        CMenuWnd* menu = Open(POINT{100, 100}, 0, xml.c_str());
        ASSERT_NE(menu, nullptr);
        CMenuWnd* sub = OpenSubMenuAt(menu, kMoreY);
        ASSERT_NE(sub, nullptr);
        CMenuWnd* deep = OpenSubMenuAt(sub, 45);
        ASSERT_NE(deep, nullptr);
        CShadowUI* top = menu->GetManager().GetShadow();
        // The "none" case keeps its size of 6 while showing no shadow, so both values are checked
        // separately.
        ASSERT_EQ(top->IsShowShadow(), c.shows);
        ASSERT_EQ(top->GetSize(), c.size);
        // Every sub-menu level must copy each shadow setting of the top menu.
        for (CMenuWnd* level : {sub, deep}) {
            CShadowUI* shadow = level->GetManager().GetShadow();
            EXPECT_EQ(shadow->IsShowShadow(), top->IsShowShadow());
            EXPECT_EQ(shadow->IsImageMode(), top->IsImageMode());
            EXPECT_EQ(std::wstring(shadow->GetImage().GetData()), top->GetImage().GetData());
            const RECT corner = shadow->GetShadowCorner();
            EXPECT_TRUE(RectIs(corner, top->GetShadowCorner()));
            EXPECT_EQ(shadow->GetSize(), top->GetSize());
            EXPECT_EQ(shadow->GetSharpness(), top->GetSharpness());
            EXPECT_EQ(shadow->GetDarkness(), top->GetDarkness());
            EXPECT_EQ(shadow->GetOffsetX(), top->GetOffsetX());
            EXPECT_EQ(shadow->GetOffsetY(), top->GetOffsetY());
            EXPECT_EQ(shadow->GetColor(), top->GetColor());
            if (top->IsShowShadow()) {
                // A shown shadow needs its own visible window at each level, and a hidden one must
                // create none.
                ASSERT_NE(shadow->GetShadowWindow(), nullptr);
                EXPECT_TRUE(::IsWindowVisible(shadow->GetShadowWindow()));
            } else {
                EXPECT_EQ(shadow->GetShadowWindow(), nullptr);
            }
        }
        // Closing all levels between cases makes the next case's indexes start again from the top
        // menu.
        ObserverImpl::Instance().Broadcast(kMenuCloseAll, nullptr);
        ASSERT_TRUE(PumpUntil([] { return OpenMenus() == 0; }));
    }
}

TEST_F(MenuTest, SubMenusAtTheRightEdgeOpenToTheLeftLevelAfterLevel) {
    const RECT work = WorkArea();
    // The point leaves 160 pixels to the right edge, room for the 150-wide top menu but not for a
    // sub-menu beside it.
    CMenuWnd* menu = Open(POINT{work.right - 160, 100});
    ASSERT_NE(menu, nullptr);
    const RECT parent = WindowRect(menu);
    EXPECT_EQ(parent.left, work.right - 160);
    CMenuWnd* sub = OpenSubMenuAt(menu, kMoreY);
    ASSERT_NE(sub, nullptr);
    const RECT second = WindowRect(sub);
    // With no room on the right, the sub-menu's right edge meets the parent's left edge.
    EXPECT_EQ(second.right, parent.left);
    CMenuWnd* deep = OpenSubMenuAt(sub, 45);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(WindowRect(deep).right, second.left);
}

TEST_F(MenuTest, TrayMenuAtTheBottomRightCornerKeepsItsLastItemOnScreen) {
    const RECT work = WorkArea();
    // Opening at the last pixel of the work area forces the menu to move up and left to stay
    // inside it.
    CMenuWnd* menu = Open(POINT{work.right - 1, work.bottom - 1});
    ASSERT_NE(menu, nullptr);
    const RECT rc = WindowRect(menu);
    EXPECT_LE(rc.bottom, work.bottom);
    EXPECT_LE(rc.right, work.right);
    // The full 140-pixel height shows that no row was cut off to make the menu fit.
    EXPECT_EQ(rc.bottom - rc.top, 140);
    CControlUI* exit = menu->GetManager().FindControl(L"Menu_Exit");
    ASSERT_NE(exit, nullptr);
    // Bottom-left corner of the last item, converted to screen coordinates below.
    POINT bottom = {exit->GetPos().left, exit->GetPos().bottom};
    ::ClientToScreen(menu->GetHWND(), &bottom);
    EXPECT_LE(bottom.y, work.bottom);
}

TEST_F(MenuTest, ObserverClosesMenusBelowAWindowOrAll) {
    CMenuWnd* menu = Open(POINT{100, 100});
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(OpenSubMenuAt(menu, kMoreY), nullptr);
    ASSERT_EQ(OpenMenus(), 2);
    // Init registered the fixture's manager as the observer's main manager.
    EXPECT_EQ(ObserverImpl::Instance().GetMainManager(), &main.Manager());

    // Closes the levels opened from this window and keeps the window itself.
    ObserverImpl::Instance().Broadcast(kMenuCloseBelow, menu->GetHWND());
    ASSERT_TRUE(PumpUntil([] { return OpenMenus() == 1; }));
    EXPECT_EQ(MenuAt(0), menu);

    ObserverImpl::Instance().Broadcast(kMenuCloseAll, nullptr);
    ASSERT_TRUE(PumpUntil([] { return OpenMenus() == 0; }));
    // Closing menus through the observer never counts as a click.
    EXPECT_TRUE(log.names.empty());
}

TEST_F(MenuTest, FocusMovingToTheApplicationClosesEveryMenu) {
    CMenuWnd* menu = Open(POINT{100, 100});
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(OpenSubMenuAt(menu, kMoreY), nullptr);
    ::SendMessageW(menu->GetHWND(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(main.Hwnd()), 0);
    EXPECT_TRUE(PumpUntil([] { return OpenMenus() == 0; }));
}

TEST_F(MenuTest, ClickWithTheMainWindowGoneFreesTheNameItself) {
    CMenuWnd* menu = Open(POINT{100, 100});
    ASSERT_NE(menu, nullptr);
    // A main manager whose window is gone: the post fails and the menu frees the name.
    CPaintManagerUI orphan;
    ObserverImpl::Instance().SetMainManager(&orphan);
    ClickAt(menu->GetHWND(), 40, kPlainY);
    EXPECT_TRUE(PumpUntil([] { return OpenMenus() == 0; }));
    // Restored before `orphan` goes out of scope, so the observer never holds a pointer to a
    // destroyed manager.
    ObserverImpl::Instance().SetMainManager(&main.Manager());
    // An empty log shows that the click never reached MainWindowProc.
    EXPECT_TRUE(log.names.empty());
}

}  // namespace
