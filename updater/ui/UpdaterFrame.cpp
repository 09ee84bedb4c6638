/*
 * Runs the update dialog built from a zipped skin. The library asks CreateControl for the change
 * list and progress bar, and Notify routes clicks. "Ok" checks the package on the UI thread, then
 * starts one worker thread that waits out a flash, closes the main program and applies the
 * package. That worker reaches the dialog only through posted messages, which HandleMessage turns
 * into the waiting line, progress and result page. applying_ and finished_ are shared with the
 * worker and gate closing, cancelling and a second start.
 */
#include "ui/UpdaterFrame.h"

#include "controls/UILabel.h"
#include "controls/UITabLayout.h"
#include "core/MainProgram.h"
#include "core/PackageCheck.h"
#include "core/RefusalDay.h"
#include "core/UpdateCheck.h"
#include "core/VersionFiles.h"
#include "core/manager/UIScrollBar.h"
#include "ui/FakeProgressUI.h"
#include "ui/InfoListUI.h"
#include "ui/OutOfTheWay.h"
#include "win32/TextConvert.h"

using namespace UiLib;

namespace {

const wchar_t kFailedText[] = L"\x5347\x7EA7\x5931\x8D25\xFF0C\x5DF2\x6062\x590D\x539F\x6709\x6587\x4EF6";  // 升级失败，已恢复原有文件
const wchar_t kFailedTitle[] = L"\x5347\x7EA7\x5931\x8D25";  // 升级失败
// 正在刷机，刷机结束后将自动升级…
const wchar_t kWaitsForFlash[] =
    L"\x6B63\x5728\x5237\x673A\xFF0C\x5237\x673A\x7ED3\x675F\x540E\x5C06\x81EA\x52A8\x5347\x7EA7\x2026";
// 刷机已结束，请查看刷机结果，返回后将自动升级…
const wchar_t kWaitsForResultLeft[] =
    L"\x5237\x673A\x5DF2\x7ED3\x675F\xFF0C\x8BF7\x67E5\x770B\x5237\x673A\x7ED3\x679C\xFF0C\x8FD4\x56DE\x540E"
    L"\x5C06\x81EA\x52A8\x5347\x7EA7\x2026";

}  // namespace

CUpdaterFrame::CUpdaterFrame(UpdateDialogValues values) : values_(std::move(values)) {}

// Joined so the worker, which captures this and posts to m_hWnd, ends before the frame goes away;
// when the package check stopped the update, no thread was started and nothing is joined.
CUpdaterFrame::~CUpdaterFrame() {
    if (applyThread_.joinable()) applyThread_.join();
}

const wchar_t* CUpdaterFrame::GetResourceID() const {
    return MAKEINTRESOURCEW(values_.flavour.skinResourceId);
}

CControlUI* CUpdaterFrame::Find(const wchar_t* name) const { return m_PaintManager.FindControl(name); }

// Keeps raw pointers to both custom controls for later use; any other class name returns nullptr
// to the library.
CControlUI* CUpdaterFrame::CreateControl(const wchar_t* className) {
    if (_wcsicmp(className, L"InfoList") == 0) {
        auto* list = new CInfoListUI;
        list->SetAttribute(L"header", L"hidden");
        list->SetAttribute(L"vscrollbar", L"true");
        if (CScrollBarUI* bar = list->GetVerticalScrollBar()) {
            bar->SetShowButton1(false);
            bar->SetShowButton2(false);
            bar->SetFixedWidth(10);
        }
        changeList_ = list;
        return list;
    }
    if (_wcsicmp(className, L"SmoothProgress") == 0) {
        progress_ = new CFakeProgressUI;
        return progress_;
    }
    return nullptr;
}

LRESULT CUpdaterFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    // Returning 0 without the default handling keeps a caption double-click from resizing the
    // window.
    case WM_NCLBUTTONDBLCLK:
        return 0;
    case kProgressMessage:
        ShowProgress(static_cast<int>(wParam));
        return 0;
    case kFinishedMessage:
        ShowResult(static_cast<ApplyResult>(wParam));
        return 0;
    case kWaitingMessage:
        // Ignored once no update runs, so a late message cannot bring the waiting line or progress
        // back over the result page.
        if (applying_) ShowWaiting(static_cast<FlashWait>(wParam));
        return 0;
    case kApplyStartsMessage:
        if (applying_) ShowApplying();
        return 0;
    default:
        return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }
}

LRESULT CUpdaterFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The system uses the low four bits of wParam, so they are masked off before comparing.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        // While files are being replaced the update runs to its end.
        if (!applying_) Quit();
        // Handled even while applying, so the base never closes the window mid-update.
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

void CUpdaterFrame::Quit() {
    // Hidden first, then WM_QUIT ends the message loop.
    ShowWindow(false, false);
    ::PostMessageW(m_hWnd, WM_QUIT, 0, 0);
}

void CUpdaterFrame::Notify(TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
        OnWindowInit();
    } else if (msg.sType == L"click" && msg.pSender) {
        const CUiString name = msg.pSender->GetName();
        if (name.CompareNoCase(L"Ok") == 0) {
            StartUpdate();
        } else if (name.CompareNoCase(L"Cancel") == 0 || name.CompareNoCase(L"Close1") == 0) {
            // Cancel is ignored mid-update; otherwise the decline is recorded in the day file
            // before quitting.
            if (applying_) return;
            RecordDeclineToday(values_.request.paths.dayFile);
            Quit();
        } else if (name.CompareNoCase(L"Done") == 0) {
            RestartMainProgram(values_.request.paths.base, values_.flavour);
            Quit();
        } else if (name.CompareNoCase(L"Close3") == 0) {
            Quit();
        }
    }
    WindowImplBase::Notify(msg);
}

void CUpdaterFrame::OnWindowInit() {
    LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_MAXIMIZEBOX));
    // The request's ANSI version, converted; a fixed label is shown when it is empty.
    const std::wstring version = values_.request.version.empty() ? L"V 2.2.0 " : AnsiToWide(values_.request.version);
    if (CControlUI* tag = Find(L"VerTag1")) tag->SetText(version.c_str());
    if (CControlUI* tag = Find(L"VerTag3")) tag->SetText(version.c_str());
    FillChangeList();
    // The change list is filled before an automatic start, which needs no click.
    if (values_.automatic) StartUpdate();
}

void CUpdaterFrame::FillChangeList() {
    if (!changeList_) return;
    const std::wstring section = AnsiToWide(values_.request.version);
    const std::wstring& file = values_.request.paths.versionIni;
    // The ini section is named after the version; a missing count gives 0 and an empty list. At
    // most 1000 lines are read, each cut to 259 characters, and a missing key adds an empty line.
    const int count = static_cast<int>(GetPrivateProfileIntW(section.c_str(), L"count", 0, file.c_str()));
    for (int i = 1; i <= count && i <= 1000; ++i) {
        wchar_t line[260] = {};
        GetPrivateProfileStringW(section.c_str(), std::to_wstring(i).c_str(), L"", line, 260, file.c_str());
        changeList_->AddChange(line);
    }
}

void CUpdaterFrame::StartUpdate() {
    // This guard means applyThread_ is assigned at most once per frame.
    if (applying_ || finished_) return;
    UpdaterTrace(L" \x5F00\x59CB\x5347\x7EA7 ");
    applying_ = true;
    for (const wchar_t* name : {L"Ok", L"Cancel"})
        if (CControlUI* button = Find(name)) button->SetVisible(false);
    if (CControlUI* close = Find(L"Close1")) close->SetEnabled(false);
    // Read on the UI thread and stored atomically, since the worker uses it.
    if (progress_) progressMaximum_ = progress_->GetMaxValue();
    // The flash's mark first, then its result's: the order they are handed over in.
    if (FlashUnderWayAnywhere()) ShowWaiting(FlashWait::UnderWay);
    else if (FlashResultShownAnywhere()) ShowWaiting(FlashWait::ResultShown);
    else ShowApplying();
    // The package is checked before the main program is closed for it.
    const ApplyRequest& request = values_.request;
    // A refused or unreadable package ends through the same finished message as an apply, without
    // a thread. Only a refusal is remembered, so an unreadable package is tried again later.
    switch (CheckPackage(request.paths.package, request.paths.base, request.keepList)) {
    case PackageVerdict::Acceptable: break;
    case PackageVerdict::Refused:
        UpdaterTrace(L" package refused: " + request.paths.package);
        RememberRefusedOffer(request.paths, values_.offer);
        ::PostMessageW(m_hWnd, kFinishedMessage, static_cast<WPARAM>(ApplyResult::Refused), 0);
        return;
    case PackageVerdict::Unreadable:
        UpdaterTrace(L" package unreadable now, tried again later: " + request.paths.package);
        ::PostMessageW(m_hWnd, kFinishedMessage, static_cast<WPARAM>(ApplyResult::Failed), 0);
        return;
    }
    // The main program is closed off the UI thread: a flash there is first
    // seen through (its result page left), and the dialog stays responsive
    // meanwhile.
    applyThread_ = std::thread([this] {
        // Each stage reached is posted to the UI thread, which shows it through ShowWaiting.
        WaitUntilMainProgramsFlashIsSeenThrough([this](FlashWait stage) {
            ::PostMessageW(m_hWnd, kWaitingMessage, static_cast<WPARAM>(stage), 0);
        });
        ::PostMessageW(m_hWnd, kApplyStartsMessage, 0, 0);
        // Closing comes only after the wait and before any file is replaced.
        CloseMainProgram(values_.flavour);
        RunApply();
    });
}

// The update waits: a line says for what, in place of the progress, which
// with the ticks starts only when the update does; and the dialog keeps off
// the main window, where the user is to see how the flash ends.
void CUpdaterFrame::ShowWaiting(FlashWait stage) {
    // Any stage other than UnderWay shows the text for the result page being left.
    const wchar_t* text = stage == FlashWait::UnderWay ? kWaitsForFlash : kWaitsForResultLeft;
    if (CControlUI* layout = Find(L"ProgressLayout")) layout->SetVisible(false);
    if (CControlUI* line = Find(L"WaitingText")) {
        line->SetText(text);
        line->SetVisible(true);
    }
    // Only the first wait saves the title and moves the dialog; later stages just change the
    // texts. ShowApplying restores both.
    if (!waiting_) {
        waiting_ = true;
        wchar_t title[64] = {};
        ::GetWindowTextW(m_hWnd, title, 64);
        title_ = title;
        KeepOutOfTheWay(m_hWnd, FindMainWindow(values_.flavour));
    }
    // The title says it too: the taskbar shows it, also while minimized.
    ::SetWindowTextW(m_hWnd, text);
}

// Called from StartUpdate when nothing is waited for, and on kApplyStartsMessage; without an
// earlier wait it returns after starting the progress and ticks.
void CUpdaterFrame::ShowApplying() {
    if (CControlUI* line = Find(L"WaitingText")) line->SetVisible(false);
    if (CControlUI* layout = Find(L"ProgressLayout")) layout->SetVisible(true);
    if (progress_) progress_->Start();
    if (changeList_) changeList_->StartTicking();
    if (!waiting_) return;
    waiting_ = false;
    ::SetWindowTextW(m_hWnd, title_.c_str());
    // The main program is being closed: the update's progress comes to the front.
    BringBackToFront(m_hWnd);
}

// The apply thread: replaces the files, then reports. It talks to the dialog
// only by posted messages; the controls belong to the UI thread.
void CUpdaterFrame::RunApply() {
    // The installed version is read before ApplyUpdate runs, so the report carries the version
    // being replaced.
    InstallReportValues report = values_.report;
    report.installedVersion = InstalledVersionName(values_.request.paths.curjson);
    report.offeredVersion = values_.request.version;
    const ApplyResult result = ApplyUpdate(values_.request);
    const int maximum = progressMaximum_;
    // The bar fills after the apply has returned, in ten posts 200 ms apart: with a maximum of 100
    // they carry 10, 20, ... 100.
    for (int step = 1; step <= 10; ++step) {
        Sleep(200);
        ::PostMessageW(m_hWnd, kProgressMessage, static_cast<WPARAM>(step * maximum / 10), 0);
    }
    // Only a package refused for what it holds is not tried again.
    if (result == ApplyResult::Refused) RememberRefusedOffer(values_.request.paths, values_.offer);
    ::PostMessageW(m_hWnd, kFinishedMessage, static_cast<WPARAM>(result), 0);
    // The report is sent only for Applied or TestRun, after the result is already posted.
    if (result == ApplyResult::Applied || result == ApplyResult::TestRun)
        SendInstallReport(values_.flavour.reportUrls, report);
}

void CUpdaterFrame::ShowProgress(int value) {
    // Values at or below the current one are dropped, so the bar only moves forward.
    if (progress_ && progress_->GetValue() < value) progress_->SetValue(value);
}

void CUpdaterFrame::ShowResult(ApplyResult result) {
    // Clearing applying_ lets Close work again and makes later waiting messages be ignored.
    applying_ = false;
    finished_ = true;
    if (CControlUI* close = Find(L"Close1")) close->SetEnabled(true);
    // Any other result keeps the skin's own result texts and mark.
    if (result == ApplyResult::Refused || result == ApplyResult::Failed || result == ApplyResult::Busy) {
        // Said plainly: the page must not look like a success.
        if (CControlUI* text = Find(L"ResultText")) text->SetText(kFailedText);
        if (CControlUI* title = Find(L"DoneTitle")) title->SetText(kFailedTitle);
        if (CControlUI* mark = Find(L"DoneMark")) mark->SetVisible(false);
    }
    SelectPage(1);
}

void CUpdaterFrame::SelectPage(int page) {
    // A failed selection leaves the page and size as they were.
    auto* tab = static_cast<CTabLayoutUI*>(Find(L"UpdaterTab"));
    if (!tab || !tab->SelectItem(page)) return;
    CControlUI* selected = tab->GetItemAt(page);
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    // The window takes the selected page's fixed height, keeping its position and width; without
    // an item it keeps its current height.
    const int height = selected ? selected->GetFixedHeight() : window.bottom - window.top;
    ::MoveWindow(m_hWnd, window.left, window.top, window.right - window.left, height, TRUE);
}
