// The rich edit in a real window over msftedit.dll's text services: text
// round trips, typing through WM_CHAR, the Return rules, the text limit,
// the placeholder that is painted but never stored, the drawn text and caret,
// and the mouse capture shared with the paint manager.
#include "UiHarness.h"
#include "controls/UIRichEdit.h"
#include "controls/UIRichEditHost.h"
#include "core/window/UIDlgBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace UiLib;
using namespace uiharness;

namespace {

const DWORD kRed = 0xFF0000;
const DWORD kTip = 0x3366CC;

// A rich edit that notes every message it hands to its text services.
class RecordingRichEdit : public CRichEditUI {
public:
    HRESULT TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plresult) const override {
        messages.push_back(msg);
        return CRichEditUI::TxSendMessage(msg, wParam, lParam, plresult);
    }
    int Count(UINT msg) const { return static_cast<int>(std::count(messages.begin(), messages.end(), msg)); }

    mutable std::vector<UINT> messages;
};

struct RichEditWindow {
    explicit RichEditWindow(const wchar_t* attributes) {
        root = new CContainerUI;
        root->SetBkColor(0xFFFFFFFF);
        edit = AddFloating<RecordingRichEdit>(root, L"pos=\"10,10,290,110\"");
        edit->ApplyAttributeList(attributes);
        window.Manager().AddNotifier(&notifier);
        shown = window.Show(root);
        // The first paint focuses the first tab stop; tests start unfocused.
        window.Manager().SetFocus(nullptr);
        window.Settle();
    }
    void Focus() {
        edit->SetFocus();
        window.Settle();
    }
    void Type(const std::wstring& text) {
        for (wchar_t ch : text) ::PostMessageW(window.Hwnd(), WM_CHAR, ch, 1);
        window.Settle();
    }
    void PressReturn(bool ctrl) {
        HarnessWindow::SetKeyDown(VK_CONTROL, ctrl);
        ::PostMessageW(window.Hwnd(), WM_KEYDOWN, VK_RETURN, 1);
        ::PostMessageW(window.Hwnd(), WM_KEYUP, VK_RETURN, 0xC0000001);
        window.Settle();
        HarnessWindow::SetKeyDown(VK_CONTROL, false);
    }
    // Pixels of the field in `rgb` or an anti-aliased blend of it with the white ground.
    int CountColour(DWORD rgb) {
        Snapshot shot = window.Capture();
        int n = 0;
        for (int y = 12; y < 108; ++y)
            for (int x = 12; x < 288; ++x) {
                const DWORD p = shot.At(x, y);
                auto alike = [](int a, int b) { return a - b < 110 && b - a < 110; };
                n += alike(p >> 16 & 0xFF, rgb >> 16 & 0xFF) && alike(p >> 8 & 0xFF, rgb >> 8 & 0xFF) &&
                     alike(p & 0xFF, rgb & 0xFF);
            }
        return n;
    }

    HarnessWindow window{300, 120};
    RecordingNotifier notifier;
    CContainerUI* root = nullptr;
    RecordingRichEdit* edit = nullptr;
    bool shown = false;
};

TEST(RichEdit, TextRoundTripsThroughTheTextServices) {
    RichEditWindow w(L"");
    ASSERT_TRUE(w.shown);
    ASSERT_NE(w.edit->GetTextHost(), nullptr) << "msftedit.dll's text services are missing";
    std::wstring long300;
    for (int i = 0; i < 30; ++i) long300 += L"abcdefghij";
    const std::wstring cases[] = {L"Hello, world", L"刷机助手：备份与还原", long300, L""};
    for (const std::wstring& text : cases) {
        w.edit->SetText(text.c_str());
        EXPECT_EQ(std::wstring(w.edit->GetText().GetData()), text);
        EXPECT_EQ(w.edit->GetTextLength(), static_cast<long>(text.size()));
    }
}

TEST(RichEdit, TypedCharactersArriveThroughTheMessageFilter) {
    RichEditWindow w(L"");
    ASSERT_TRUE(w.shown);
    w.Type(L"zz");  // not focused: the filter leaves keys alone
    EXPECT_TRUE(w.edit->GetText().IsEmpty());
    w.Focus();
    w.Type(L"ab中文");
    EXPECT_EQ(std::wstring(w.edit->GetText().GetData()), L"ab中文");
    w.window.Manager().SetFocus(nullptr);
    w.Type(L"zz");
    EXPECT_EQ(std::wstring(w.edit->GetText().GetData()), L"ab中文");
}

TEST(RichEdit, ReturnFollowsTheWantReturnRules) {
    struct Case {
        const wchar_t* attributes;
        bool ctrl;
        bool newLine;
    };
    const Case cases[] = {
        {L"wantreturn=\"true\" wantctrlreturn=\"false\"", false, true},
        {L"wantreturn=\"true\" wantctrlreturn=\"false\"", true, false},
        {L"wantreturn=\"false\"", false, false},
        {L"wantreturn=\"true\" wantctrlreturn=\"true\"", true, true},
    };
    for (const Case& c : cases) {
        RichEditWindow w(c.attributes);
        ASSERT_TRUE(w.shown);
        w.Focus();
        w.Type(L"x");
        w.PressReturn(c.ctrl);
        const std::wstring text = w.edit->GetText().GetData();
        EXPECT_EQ(text.size() > 1, c.newLine) << c.attributes << (c.ctrl ? " with Ctrl" : "");
        EXPECT_EQ(w.notifier.Count(L"return"), c.newLine ? 0 : 1) << c.attributes << (c.ctrl ? " with Ctrl" : "");
    }
}

TEST(RichEdit, ALimitOfZeroIsPassedOnBeforeTheTextServicesAndIsTheDefaultAfter) {
    RichEditWindow zeroBefore(L"maxchar=\"0\"");
    ASSERT_TRUE(zeroBefore.shown);
    EXPECT_EQ(zeroBefore.edit->GetLimitText(), 0);
    DWORD length = 1;
    zeroBefore.edit->GetTextHost()->TxGetMaxLength(&length);
    EXPECT_EQ(length, 0u);

    RichEditWindow five(L"maxchar=\"5\"");
    ASSERT_TRUE(five.shown);
    five.Focus();
    five.Type(L"abcdefgh");
    EXPECT_EQ(std::wstring(five.edit->GetText().GetData()), L"abcde");
    five.edit->SetAttribute(L"maxchar", L"0");
    EXPECT_EQ(five.edit->GetLimitText(), 0x7FFF);
    five.edit->GetTextHost()->TxGetMaxLength(&length);
    EXPECT_EQ(length, 0x7FFFu);
}

// In a background-transparent window the manager draws the caret, in the size
// the text services ask for; elsewhere the system caret alone takes it.
TEST(RichEdit, TheEmulatedCaretTakesItsSizeFromItsCreator) {
    for (bool transparent : {true, false}) {
        RichEditWindow w(L"");
        ASSERT_TRUE(w.shown);
        ASSERT_NE(w.edit->GetTextHost(), nullptr);
        w.window.Manager().SetBackgroundTransparent(transparent);
        const RECT before = w.window.Manager().GetCaretRect();
        w.edit->GetTextHost()->TxCreateCaret(nullptr, 3, 21);
        const RECT after = w.window.Manager().GetCaretRect();
        if (transparent) {
            EXPECT_EQ(after.right - after.left, 3);
            EXPECT_EQ(after.bottom - after.top, 21);
            w.edit->GetTextHost()->TxCreateCaret(nullptr, 0, 17);
            const RECT thin = w.window.Manager().GetCaretRect();
            EXPECT_EQ(thin.right - thin.left, ::GetSystemMetrics(SM_CXBORDER));
            EXPECT_EQ(thin.bottom - thin.top, 17);
        } else {
            EXPECT_TRUE(::EqualRect(&before, &after));
        }
        w.window.Manager().SetBackgroundTransparent(false);
    }
}

// The manager draws the caret in the colour of the text it stands in, and in
// the window's default text colour for a field without one.
TEST(RichEdit, TheDrawnCaretTakesTheTextColour) {
    struct Case {
        const wchar_t* attributes;
        DWORD expected;
    } cases[] = {{L"textcolor=\"#FFFF0000\"", 0xFF0000}, {L"", 0x00A000}};
    for (const Case& c : cases) {
        RichEditWindow w(c.attributes);
        ASSERT_TRUE(w.shown);
        HWND hwnd = w.window.Hwnd();
        CPaintManagerUI& pm = w.window.Manager();
        pm.SetDefaultFontColor(0xFF00A000);
        ::SetFocus(hwnd);
        ASSERT_EQ(::GetFocus(), hwnd);
        w.Focus();
        ASSERT_TRUE(w.edit->IsFocused());
        ::CreateCaret(hwnd, nullptr, 4, 20);
        pm.SetCaretSize(4, 20);
        ASSERT_TRUE(pm.SetCaretPos(w.edit, 150, 50));
        pm.ShowCaret(true);
        // The window's own paint order: the tree, then the caret over it.
        RECT client;
        ::GetClientRect(hwnd, &client);
        const Snapshot shot = CaptureInto(client.right, client.bottom, [&](HDC dc) {
            ::SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
            pm.DrawCaret(dc, client);
        });
        EXPECT_EQ(shot.At(152, 60), c.expected) << c.attributes;
        EXPECT_EQ(shot.At(156, 60), 0xFFFFFFu) << c.attributes;
        pm.ShowCaret(false);
        ::DestroyCaret();
    }
}

// In a background-transparent window the caret the text services place when
// the field takes the focus is drawn by the manager: in the text colour, or in
// the window's default text colour for a field without one or with one written
// without an alpha byte, whether or not the default has one.
TEST(RichEdit, InATransparentWindowTheFocusedFieldShowsACaret) {
    struct Case {
        const char* label;
        const wchar_t* attributes;
        DWORD defaultColour;
        DWORD expected;
    } cases[] = {
        {"no alpha byte", L"textcolor=\"#333333\"", 0xFF00A000, 0x00A000},
        {"opaque", L"textcolor=\"#FF3040C0\"", 0xFF00A000, 0x3040C0},
        {"none", L"", 0xFF00A000, 0x00A000},
        {"no alpha byte in either", L"textcolor=\"#333333\"", 0x00A000, 0x00A000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RichEditWindow w(c.attributes);
        ASSERT_TRUE(w.shown);
        HWND hwnd = w.window.Hwnd();
        CPaintManagerUI& pm = w.window.Manager();
        pm.SetBackgroundTransparent(true);
        pm.SetDefaultFontColor(c.defaultColour);
        ::SetFocus(hwnd);
        ASSERT_EQ(::GetFocus(), hwnd);
        w.Focus();
        ASSERT_TRUE(w.edit->IsFocused());
        // The caret blinks: wait until the screen shows it on, filling its rectangle.
        const bool seen = PumpUntil(
            [&] {
                const RECT caret = pm.GetCaretRect();
                const Snapshot shot = CaptureScreen(hwnd);
                int area = 0, inColour = 0;
                for (int y = std::max<LONG>(caret.top, 0); y < std::min<LONG>(caret.bottom, shot.height); ++y)
                    for (int x = std::max<LONG>(caret.left, 0); x < std::min<LONG>(caret.right, shot.width); ++x) {
                        ++area;
                        inColour += shot.At(x, y) == c.expected;
                    }
                return area > 0 && inColour == area;
            },
            10000);
        EXPECT_TRUE(seen);
        const RECT caret = pm.GetCaretRect();
        EXPECT_TRUE(caret.left >= 10 && caret.right <= 290 && caret.top >= 10 && caret.bottom <= 110)
            << caret.left << "," << caret.top << "," << caret.right << "," << caret.bottom;
        EXPECT_GT(caret.bottom - caret.top, 5);
        pm.SetBackgroundTransparent(false);
    }
}

// The text services take and give back the mouse through the paint manager.
TEST(RichEdit, TheTextServicesCaptureTheMouseThroughTheManager) {
    RichEditWindow w(L"");
    ASSERT_TRUE(w.shown);
    ASSERT_NE(w.edit->GetTextHost(), nullptr);
    CPaintManagerUI& pm = w.window.Manager();
    w.edit->GetTextHost()->TxSetCapture(TRUE);
    EXPECT_TRUE(pm.IsCaptured());
    EXPECT_EQ(::GetCapture(), w.window.Hwnd());
    w.edit->GetTextHost()->TxSetCapture(FALSE);
    EXPECT_FALSE(pm.IsCaptured());
    EXPECT_EQ(::GetCapture(), nullptr);

    // A press in the text lets the services select by dragging until the release.
    w.window.MouseDown(50, 50);
    EXPECT_TRUE(pm.IsCaptured());
    w.window.MouseUp(50, 50);
    EXPECT_FALSE(pm.IsCaptured());
}

// The mouse goes to the text services only where the field is the control
// under it (the right button's release too) and while no other control holds
// the mouse.
TEST(RichEdit, TheFilterLeavesTheMouseToTheControlOnTopAndToAnotherControlsCapture) {
    RichEditWindow w(L"");
    ASSERT_TRUE(w.shown);
    ASSERT_NE(w.edit->GetTextHost(), nullptr);
    RecordingControl* cover = AddFloating<RecordingControl>(w.root, L"pos=\"200,60,280,100\"");
    w.window.Settle();
    HWND hwnd = w.window.Hwnd();
    CPaintManagerUI& pm = w.window.Manager();
    w.edit->messages.clear();
    ::SendMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(240, 80));
    EXPECT_EQ(w.edit->Count(WM_RBUTTONUP), 0);
    ::SendMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(50, 50));
    EXPECT_EQ(w.edit->Count(WM_RBUTTONUP), 1);

    w.window.MouseDown(240, 80);
    ASSERT_TRUE(pm.IsCaptured());
    w.window.MouseMove(50, 50);
    EXPECT_EQ(w.edit->Count(WM_MOUSEMOVE), 0);
    w.window.MouseUp(50, 50);
    EXPECT_EQ(w.edit->Count(WM_LBUTTONUP), 0);
    EXPECT_EQ(cover->Count(UIEVENT_BUTTONUP), 1);
    EXPECT_FALSE(pm.IsCaptured());
    w.window.MouseMove(50, 50);
    EXPECT_EQ(w.edit->Count(WM_MOUSEMOVE), 1);
}

TEST(RichEdit, PlaceholderIsPaintedButNeverStored) {
    RichEditWindow w(L"tipvalue=\"Search\" tipvaluecolor=\"#FF3366CC\" textcolor=\"#FFFF0000\"");
    ASSERT_TRUE(w.shown);
    EXPECT_TRUE(w.edit->GetText().IsEmpty());
    EXPECT_EQ(w.edit->GetTextLength(), 0);
    EXPECT_GT(w.CountColour(kTip), 10);
    // Focused, the empty field shows nothing; text typed equal to the placeholder is kept.
    w.Focus();
    EXPECT_EQ(w.CountColour(kTip), 0);
    w.Type(L"Search");
    w.window.Manager().SetFocus(nullptr);
    w.window.Settle();
    w.Focus();
    EXPECT_EQ(std::wstring(w.edit->GetText().GetData()), L"Search");
}

TEST(RichEdit, TextIsDrawnInItsColour) {
    RichEditWindow w(L"textcolor=\"#FFFF0000\"");
    ASSERT_TRUE(w.shown);
    EXPECT_EQ(w.CountColour(kRed), 0);
    w.edit->SetText(L"WWWW MMMM");
    EXPECT_TRUE(PumpUntil([&w] { return w.CountColour(kRed) > 20; }, 1000));
    // Pure black becomes the nearest colour that is not black.
    EXPECT_EQ(CTxtWinHost::ToTextColor(0xFF000000), RGB(0, 0, 1));
}

TEST(RichEdit, BuiltFromASkinElement) {
    CDialogBuilder builder;
    CControlUI* control =
        builder.Create(L"<Window><RichEdit name=\"Notes\" wanttab=\"false\" readonly=\"true\"/></Window>");
    ASSERT_NE(control, nullptr);
    CRichEditUI* edit = static_cast<CRichEditUI*>(control->GetInterface(L"RichEdit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_STREQ(edit->GetClass(), L"RichEditUI");
    EXPECT_FALSE(edit->GetAttribute(L"wanttab").bValue);
    EXPECT_TRUE(edit->IsReadOnly());
    EXPECT_TRUE(edit->GetHostStyle() & ES_READONLY);
    delete control;
}

}  // namespace
