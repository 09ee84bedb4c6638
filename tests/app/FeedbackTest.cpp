// The feedback form: its rules (which numbers pass, what an answer means),
// then the real form in-process against the web service peer: the request
// as the peer records it, each kind of answer and the result window it
// brings, a refused number that sends nothing, and the three ways the main
// frame opens the form.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AdbTestPeers.h"
#include "TorvanikProcess.h"
#include "UiHarness.h"
#include "WebServicePeer.h"
#include "InProcessUi.h"
#include "controls/UICombo.h"
#include "controls/UIEdit.h"
#include "controls/UIOption.h"
#include "controls/UIRichEdit.h"
#include "core/manager/UIManager.h"
#include "dialogs/QuestionBack.h"
#include "feedback/FeedbackForm.h"
#include "frame/MainFrame.h"
#include "util/ProcessUtil.h"
#include "win32/TextConvert.h"

using namespace UiLib;
using testpeers::WebServicePeer;

namespace {

// What a result window showed before the thread timer closed it.
struct ResultSeen {
    // Text of the window's LableInfo control, the result message the user reads.
    std::wstring info;
    // Background image of the VerLayout control, which tells the success picture from the failure
    // one.
    std::wstring picture;
    // Set only after the click on Btnyesexit has been sent, so an entry with false would mean the
    // callback stopped halfway.
    bool closedByButton = false;
};
// Filled only by CloseResultWindow. The fixture clears it in SetUp and the round-trip test clears
// it before each case, so a non-empty vector means a result window opened since then.
std::vector<ResultSeen> g_results;
// One entry per form the frame opened: "form" when the window had its title edit, else "no form".
std::vector<std::wstring> g_formsSeen;

// Runs inside the modal loops of the form and its result window: reads
// the open result window, photographs it and presses its button.
void CALLBACK CloseResultWindow(HWND, UINT, UINT_PTR, DWORD) {
    // The result window is found by its class and its title. The form has the same class with a
    // different title, so only the title tells the two apart.
    HWND tip = FindWindowW(L"ConnectFailDialog", L"CQuestionTipBack");
    WindowImplBase* window = apptest::WindowObject(tip);
    // The "seen" property marks a window that was already handled. Without it, the 50 ms timer
    // could record and click a window again while that window is still closing.
    if (!window || !IsWindowVisible(tip) || GetPropW(tip, L"seen")) return;
    CControlUI* info = window->m_PaintManager.FindControl(L"LableInfo");
    CControlUI* picture = window->m_PaintManager.FindControl(L"VerLayout");
    CControlUI* yes = window->m_PaintManager.FindControl(L"Btnyesexit");
    if (!info || !picture || !yes) return;
    // The mark is set only after all three controls exist, so a window whose controls are still
    // being built is retried on a later tick.
    SetPropW(tip, L"seen", tip);
    // Both texts are copied before the click, which may close the window.
    ResultSeen seen{info->GetText().GetData(), picture->GetBkImage()};
    // Static counter, so the screenshots are named feedback-result-1, -2, … across every test in
    // the run.
    static int shots = 0;
    apptest::SaveShotIfAsked(uiharness::CaptureWindow(tip), (L"feedback-result-" + std::to_wstring(++shots)).c_str());
    window->m_PaintManager.SendNotify(yes, L"click", 0, 0);
    seen.closedByButton = true;
    g_results.push_back(seen);
}

// Runs inside the form's modal loop when the frame opens it: notes it and closes it.
void CALLBACK CloseForm(HWND, UINT, UINT_PTR, DWORD) {
    // Matches the form by its class and its title, which are both "ConnectFailDialog".
    HWND form = FindWindowW(L"ConnectFailDialog", L"ConnectFailDialog");
    WindowImplBase* window = apptest::WindowObject(form);
    if (!window || !IsWindowVisible(form) || GetPropW(form, L"seen")) return;
    SetPropW(form, L"seen", form);
    CControlUI* title = window->m_PaintManager.FindControl(L"EditQuestionTitle");
    // Checking for the title edit separates the feedback form from any other window that has this
    // class and title.
    g_formsSeen.push_back(title ? L"form" : L"no form");
    window->m_PaintManager.SendNotify(window->m_PaintManager.FindControl(L"BtnQuestionAskCancel"), L"click", 0, 0);
}

// Each test gets a fresh peer, and SetUp points TORVANIK_API_HOST at it so the form's requests
// reach it. The timer is armed for the whole test, so every result window that a click opens is
// recorded and closed.
struct FormFixture : ::testing::Test {
    WebServicePeer peer;
    UINT_PTR timer = 0;
    void SetUp() override {
        SetEnvironmentVariableA("TORVANIK_API_HOST", peer.HostAndPort().c_str());
        apptest::UseInstalledSkin();
        g_results.clear();
        // Thread timer with no window. It fires from whatever message loop the test thread is
        // running, modal ones included.
        timer = SetTimer(nullptr, 0, 50, &CloseResultWindow);
    }
    void TearDown() override {
        KillTimer(nullptr, timer);
        // Passing nullptr deletes the variable, so later tests do not inherit this peer's address.
        SetEnvironmentVariableA("TORVANIK_API_HOST", nullptr);
    }
    // Counts only the submissions, whose path contains "a=faq". Any other request the peer
    // received is ignored.
    size_t FaqRequests() const {
        auto requests = peer.Requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](auto& r) { return r.path.find("a=faq") != std::string::npos; });
    }
};

CControlUI* Control(CQuestionBack& form, const wchar_t* name) { return form.m_PaintManager.FindControl(name); }

}  // namespace

// Accepted: 11 ASCII digits with second digit 3, 5, 7 or 8. Refused: second digit 2, 10 or 12
// digits, letters, a space, the empty string and full-width digits.
TEST(FeedbackRules, OnlyElevenDigitsWithAMobileSecondDigitAreAPhoneNumber) {
    const struct {
        const wchar_t* phone;
        bool accepted;
    } cases[] = {
        {L"13812345678", true},   {L"15012345678", true},   {L"17712345678", true},
        {L"18612345678", true},   {L"12812345678", false},  {L"1381234567", false},
        {L"138123456789", false}, {L"1A812345678", false},  {L"138123456AB", false},
        {L"138123456ab", false},  {L"", false},             {L"138 1234567", false},
        {L"１３８１２３４５６７８", false},  // full-width digits
    };
    for (const auto& c : cases) EXPECT_EQ(c.accepted, IsMobileNumber(c.phone)) << WideToUtf8(c.phone);
}

// Only a type of -1, as a number or as a string, refuses an answer. A missing or null type still
// succeeds. Non-JSON, empty text and a JSON array all fail.
TEST(FeedbackRules, AJsonAnswerIsSuccessUnlessItsTypeIsMinusOne) {
    const struct {
        const char* reply;
        bool accepted;
    } cases[] = {
        {R"({"type":1})", true},     {R"({"type":"0"})", true},   {R"({"type":"2","msg":"ok"})", true},
        {R"({"type":-1})", false},   {R"({"type":"-1"})", false}, {R"({"msg":"ok"})", true},
        {R"({"type":null})", true},  {R"({})", true},             {"<html>busy</html>", false},
        {"", false},
        {"[1]", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.accepted, FeedbackAccepted(c.reply)) << c.reply;
}

TEST_F(FormFixture, SendsTheFormEncodedRequestAndShowsTheAnswer) {
    CQuestionBack form(nullptr);
    ASSERT_NE(nullptr, form.Create(nullptr, L"ConnectFailDialog", 0x90CF0000, 0, 0, 0, 0, 0));
    form.CenterWindow();
    // Waits until the control tree exists and the window is shown. The extra 200 ms gives
    // "windowinit" time to change the style.
    ASSERT_TRUE(uiharness::PumpUntil([&] { return Control(form, L"BtnQuestionAsk") && IsWindowVisible(form.GetHWND()); }));
    uiharness::PumpFor(200);
    EXPECT_EQ(0, GetWindowLongPtrW(form.GetHWND(), GWL_STYLE) & WS_MAXIMIZEBOX);
    // The limits of the title and the text, as the controls hold them.
    auto* title = static_cast<CEditUI*>(Control(form, L"EditQuestionTitle")->GetInterface(L"Edit"));
    auto* content = static_cast<CRichEditUI*>(Control(form, L"wordedit")->GetInterface(L"RichEdit"));
    ASSERT_TRUE(title && content);
    EXPECT_EQ(20, title->GetMaxChar());
    EXPECT_EQ(300, content->GetLimitText());

    // The expected path is built from texts the test expects the form to read from these controls.
    // The peer answers only that path, and the last request's path is compared with it at the end.
    static_cast<CComboUI*>(Control(form, L"ComboClass")->GetInterface(L"Combo"))->SelectItem(2);
    // The space and the "&" check form encoding: a space becomes "+" and "&" becomes "%26".
    title->SetText(L"备份 失败 a&b");
    // The comma and "%" must come out as "%2C" and "%25".
    content->SetText(L"通讯录备份到一半就停了, 100% 卡住");
    Control(form, L"EditUserNum")->SetText(L"13812345678");
    FeedbackTexts texts{L"普通用户", L"备份问题", L"备份 失败 a&b", L"通讯录备份到一半就停了, 100% 卡住", L"13812345678"};
    const std::string path = FeedbackRequestPath(texts);
    uiharness::PumpFor(100);
    apptest::SaveShotIfAsked(uiharness::CaptureWindow(form.GetHWND()), L"feedback-form");

    const struct {
        const char* reply;  // nullptr: the service has no answer (404)
        const wchar_t* info;
        const wchar_t* picture;
    } cases[] = {
        {R"({"type":1,"msg":"ok"})", L"反馈成功，感谢您的支持！", L"Questionback\\BackTip\\okbk.png"},
        {R"({"type":-1})", L"反馈出错， 请重试 ！", L"Questionback\\BackTip\\failbk.png"},
        {R"({"msg":"no type"})", L"反馈成功，感谢您的支持！", L"Questionback\\BackTip\\okbk.png"},
        {"<html>维护中</html>", L"反馈出错， 请重试 ！", L"Questionback\\BackTip\\failbk.png"},
        {nullptr, L"反馈出错， 请重试 ！", L"Questionback\\BackTip\\failbk.png"},
    };
    // Each click must add exactly one faq request. sent counts the clicks so far and is compared
    // with FaqRequests().
    size_t sent = 0;
    for (const auto& c : cases) {
        WebServicePeer::Reply reply;
        // With no body set, the peer answers with 404.
        if (c.reply) reply.body = c.reply;
        else reply.status = 404;
        peer.SetReply(path, reply);
        g_results.clear();
        form.m_PaintManager.SendNotify(Control(form, L"BtnQuestionAsk"), L"click", 0, 0);
        // Entries come only from the timer callback, so this wait also proves that a result window
        // opened for this answer.
        ASSERT_TRUE(uiharness::PumpUntil([] { return !g_results.empty(); }, 15000)) << (c.reply ? c.reply : "404");
        EXPECT_EQ(c.info, g_results[0].info) << (c.reply ? c.reply : "404");
        EXPECT_EQ(c.picture, g_results[0].picture) << (c.reply ? c.reply : "404");
        EXPECT_EQ(++sent, FaqRequests());
        // The form and its send button must stay usable for the next case.
        EXPECT_TRUE(IsWindow(form.GetHWND()));  // the form stays open behind its answer
        EXPECT_TRUE(Control(form, L"BtnQuestionAsk")->IsEnabled());
    }
    // The request as the peer saw it: every text form-encoded in the ANSI code page.
    const auto requests = peer.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(path, requests.back().path);
    EXPECT_EQ("GET", requests.back().method);
    // The object parameter comes first, and its text is converted to the ANSI code page before it
    // is URL-encoded.
    EXPECT_EQ(0u, path.find("index.php?c=feedback&a=faq&object=" + UrlEncodeForm(WideToAnsi(L"普通用户")) + "&class="));
    EXPECT_NE(std::string::npos, path.find("+a%26b&content="));
    EXPECT_NE(std::string::npos, path.find("%2C+100%25+"));
    EXPECT_NE(std::string::npos, path.find("&phone=13812345678"));
    // No raw space and no byte with its high bit set, so every non-ASCII byte of the ANSI text was
    // percent-encoded.
    EXPECT_TRUE(std::none_of(path.begin(), path.end(), [](char ch) { return ch == ' ' || (ch & 0x80); }));
    DestroyWindow(form.GetHWND());
}

TEST_F(FormFixture, TheTitleStopsAtTwentyTypedCharactersAndTheTextAtThreeHundred) {
    CQuestionBack form(nullptr);
    ASSERT_NE(nullptr, form.Create(nullptr, L"ConnectFailDialog", 0x90CF0000, 0, 0, 0, 0, 0));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return Control(form, L"wordedit") && IsWindowVisible(form.GetHWND()); }));
    uiharness::PumpFor(200);
    auto* title = static_cast<CEditUI*>(Control(form, L"EditQuestionTitle")->GetInterface(L"Edit"));
    auto* content = static_cast<CRichEditUI*>(Control(form, L"wordedit")->GetInterface(L"RichEdit"));
    ASSERT_TRUE(title && content);

    title->SetFocus();
    // Focusing the edit creates its native edit window, and the typed characters are sent straight
    // to that window.
    ASSERT_TRUE(uiharness::PumpUntil([&] { return title->GetNativeEditHWND() != nullptr; }));
    // One character more than the limit of 20 checked in the previous test.
    const std::wstring typedTitle = L"刷机后无法开机请问怎么办谢谢各位帮忙看看吧";  // 21 characters
    ASSERT_EQ(21u, typedTitle.size());
    for (wchar_t ch : typedTitle) SendMessageW(title->GetNativeEditHWND(), WM_CHAR, ch, 1);
    uiharness::PumpFor(100);
    content->SetFocus();  // closes the title's editor, which hands its text back
    // Waiting for the native edit to go means its text has been handed back before GetText reads
    // it.
    ASSERT_TRUE(uiharness::PumpUntil([&] { return title->GetNativeEditHWND() == nullptr; }));
    EXPECT_EQ(typedTitle.substr(0, 20), std::wstring(title->GetText().GetData()));

    const std::wstring typedText(301, L'字');
    // Posted to the form, which passes them to the focused rich edit. Posting keeps them in order
    // while PumpFor runs them.
    for (wchar_t ch : typedText) PostMessageW(form.GetHWND(), WM_CHAR, ch, 1);
    uiharness::PumpFor(500);
    // 301 characters were typed and 300 were kept.
    EXPECT_EQ(typedText.substr(0, 300), std::wstring(content->GetText().GetData()));
    DestroyWindow(form.GetHWND());
}

TEST_F(FormFixture, ARefusedNumberShowsTheWarningAndSendsNothing) {
    CQuestionBack form(nullptr);
    ASSERT_NE(nullptr, form.Create(nullptr, L"ConnectFailDialog", 0x90CF0000, 0, 0, 0, 0, 0));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return Control(form, L"LaPhoneNumText") != nullptr; }));
    uiharness::PumpFor(200);
    CControlUI* warning = Control(form, L"LaPhoneNumText");
    EXPECT_FALSE(warning->IsVisible());
    // Each of these numbers is refused by IsMobileNumber: empty, 10 digits, second digit 2,
    // letters.
    for (const wchar_t* phone : {L"", L"1381234567", L"12812345678", L"138123456AB"}) {
        // The warning is hidden before each click, so each number must show it again by itself.
        warning->SetVisible(false);
        Control(form, L"EditUserNum")->SetText(phone);
        form.m_PaintManager.SendNotify(Control(form, L"BtnQuestionAsk"), L"click", 0, 0);
        uiharness::PumpFor(150);
        EXPECT_TRUE(warning->IsVisible()) << WideToUtf8(phone);
    }
    apptest::SaveShotIfAsked(uiharness::CaptureWindow(form.GetHWND()), L"feedback-refused");
    EXPECT_EQ(0u, FaqRequests());
    EXPECT_TRUE(g_results.empty());
    // A good number hides the warning again.
    peer.SetJson(FeedbackRequestPath({L"普通用户", L"刷机问题", L"", L"", L"15012345678"}), R"({"type":0})");
    Control(form, L"EditUserNum")->SetText(L"15012345678");
    form.m_PaintManager.SendNotify(Control(form, L"BtnQuestionAsk"), L"click", 0, 0);
    // The warning is already hidden by the time the click's handling returns.
    EXPECT_FALSE(warning->IsVisible());
    ASSERT_TRUE(uiharness::PumpUntil([] { return !g_results.empty(); }, 15000));
    EXPECT_EQ(L"反馈成功，感谢您的支持！", g_results[0].info);

    // Both closing buttons end the form with 1.
    form.m_PaintManager.SendNotify(Control(form, L"BtnQuestionAskCancel"), L"click", 0, 0);
    MSG msg;
    // The close button posts WM_CLOSE with wParam 1. PM_REMOVE takes it off the queue before it is
    // handled, so the form stays open for the second button.
    ASSERT_TRUE(PeekMessageW(&msg, form.GetHWND(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_EQ(1u, msg.wParam);
    form.m_PaintManager.SendNotify(Control(form, L"BtnQuestionClose"), L"click", 0, 0);
    ASSERT_TRUE(PeekMessageW(&msg, form.GetHWND(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_EQ(1u, msg.wParam);
    DestroyWindow(form.GetHWND());
}

TEST(FeedbackFromTheFrame, TheMenuItemTheHelpButtonAndTheTabOpenTheForm) {
    AdbServerPeer adb;  // answers the frame's start-up probe
    VOvoduReridOro* frame = apptest::OpenFrameInProcess();
    ASSERT_NE(nullptr, frame);
    HWND frameWnd = frame->GetHWND();
    g_formsSeen.clear();
    // The form runs its own modal loop, and this timer closes it. Each SendMessage or notify
    // therefore returns only after the form has closed, which is why each count can be checked
    // right away.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &CloseForm);

    // As the menu sends it: the item's name on the heap, freed by the frame.
    SendMessageW(frameWnd, VOvoduReridOro::kMenuClick, reinterpret_cast<WPARAM>(new CUiString(L"AppQuesion")), 0);
    EXPECT_EQ(1u, g_formsSeen.size());
    CControlUI* help = frame->m_PaintManager.FindControl(L"BtnMUQuestion");
    ASSERT_NE(nullptr, help);
    frame->m_PaintManager.SendNotify(help, L"click", 0, 0);
    EXPECT_EQ(2u, g_formsSeen.size());
    auto* tab = static_cast<COptionUI*>(frame->m_PaintManager.FindControl(L"OpManage")->GetInterface(L"Option"));
    ASSERT_NE(nullptr, tab);
    tab->SetSelected(true);
    EXPECT_EQ(3u, g_formsSeen.size());
    tab->SetSelected(false);  // being deselected opens nothing
    EXPECT_EQ(3u, g_formsSeen.size());
    for (const auto& seen : g_formsSeen) EXPECT_EQ(L"form", seen);

    KillTimer(nullptr, timer);
    DestroyWindow(frameWnd);
}

// A display that cannot blend layered windows shows a window shadow as a
// black block over its window: the form obeys the switch that names such a
// display, as the main frame does.
TEST_F(FormFixture, TheFormCastsItsShadowOnlyWhereTheDisplayAllowsIt) {
    wchar_t saved[16] = {};
    // The user's value is saved so it can be restored at the end. GetEnvironmentVariableW returns
    // 0 when the variable is unset.
    const bool had = GetEnvironmentVariableW(L"TORVANIK_WINDOW_SHADOW", saved, 16) > 0;
    for (const wchar_t* setting : {L"off", L"on"}) {
        SCOPED_TRACE(setting == std::wstring(L"off") ? "shadow off" : "shadow on");
        SetEnvironmentVariableW(L"TORVANIK_WINDOW_SHADOW", setting);
        // "off" expects no shadow window and "on" expects exactly one.
        const int expected = setting == std::wstring(L"off") ? 0 : 1;
        CQuestionBack form(nullptr);
        ASSERT_NE(nullptr, form.Create(nullptr, L"ConnectFailDialog", 0x90CF0000, 0, 0, 0, 0, 0));
        HWND hwnd = form.GetHWND();
        // Its "windowinit" takes the maximise box away and makes the shadow.
        ASSERT_TRUE(uiharness::PumpUntil([&] { return !(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX); }));
        auto shadows = [&] {
            int count = 0;
            // Counts top-level TarvelShadowWnd windows owned by this form. Shadows of other
            // windows are not counted.
            for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, L"TarvelShadowWnd", nullptr)) != nullptr;)
                if (GetWindow(w, GW_OWNER) == hwnd) ++count;
            return count;
        };
        // The result is ignored here; the EXPECT below reports the count that was reached.
        uiharness::PumpUntil([&] { return shadows() == expected; }, 3000);
        EXPECT_EQ(expected, shadows());
        DestroyWindow(hwnd);
    }
    // Restores the saved value, or deletes the variable if it was unset before.
    SetEnvironmentVariableW(L"TORVANIK_WINDOW_SHADOW", had ? saved : nullptr);
}
