// The frame's side of the phone data summary and of the feedback form: the
// buttons and the menu item that open them, the counts the phone reports and
// the click elsewhere on the frame that hides the summary.
#include <winsock2.h>

#include "MainFrame.h"

#include "backup/Databackup.h"
#include "controls/UIOption.h"
#include "dialogs/QuestionBack.h"
#include "phonelink/PhoneLinkWorkers.h"
#include "summary/PhoneMsg.h"

using namespace UiLib;

namespace {

constexpr DWORD kPopupStyle = 0x90CF0000;  // WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW

}  // namespace

bool VOvoduReridOro::OnSummaryNotify(TNotifyUI& msg) {
    if (!msg.pSender) return false;
    const CUiString name = msg.pSender->GetName();
    if (msg.sType == L"selectchanged" && name == L"OpManage") {
        // An option without a group also reports being deselected.
        auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"));
        if (option && option->IsSelected()) {
            ShowFeedbackDialog(m_hWnd);
            // The form was a dialog over the frame; the tabs still show the page that was shown.
            GiveHighlightBackToPage();
        }
        return true;
    }
    if (msg.sType != L"click") return false;
    if (name == L"BtnMUQuestion") {
        ShowFeedbackDialog(m_hWnd);
        return true;
    }
    if (name == L"BtnPhoneMsg") {
        OpenPhoneSummary();
        return true;
    }
    return false;
}

void VOvoduReridOro::OpenPhoneSummary() {
    SetVisible(L"Backupgif", true);
    // Either way fresh counts follow: asked on the link that stands, or by
    // the companion start's link. The service is checked as well.
    AskPhoneCounts(PhoneLinkOwner::kSummary);
    if (HANDLE thread = StartCheckServiceThread(MakePhoneJob())) CloseHandle(thread);
    if (summary_.Open()) {
        // A click on the button hides the summary it finds shown and shows a
        // hidden one at once, also over a backup window or while one is
        // minimised: shown, hidden, shown, as the user clicks.
        if (::IsWindowVisible(summary_.popup)) ::ShowWindow(summary_.popup, SW_HIDE);
        else PlaceSummaryOverFrame(true);
        return;
    }
    POINT cursor = {};
    GetCursorPos(&cursor);
    RECT frame = {};
    GetWindowRect(m_hWnd, &frame);
    auto* popup = new PhoneMsg(m_hWnd, cursor.x, cursor.y, frame.left, frame.top, frame.right, frame.bottom);
    if (!popup->Create(m_hWnd, L"PhoneMsg", kPopupStyle, WS_EX_WINDOWEDGE, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT)) {
        delete popup;  // no window, so no final message deletes it
        return;
    }
    // The backup window shows the plugged phone's counts as the frame knows them.
    popup->SetBackupOpener([this](HWND owner, HWND parent, PhoneMsg::BackupMode mode, const PhoneCounts&) {
        CDatabackup::Open(owner, mode == PhoneMsg::kRestorePage ? CDatabackup::kModeRestore : CDatabackup::kModeBackup,
                          phoneCounts_, CDatabackup::kLinkCheckMs, parent);
    });
    popup->CenterWindow();
    summary_.window = popup;
    summary_.popup = popup->GetHWND();
    // Counts the phone reported before the summary was opened show at once.
    if (phoneCounts_.contacts >= 0 || phoneCounts_.messages >= 0 || phoneCounts_.calls >= 0)
        popup->ShowCounts(phoneCounts_);
    ::ShowWindow(summary_.popup, SW_SHOW);
}

// A counts reply: the frame's counts of the plugged phone take what it
// carries (a count it lacks keeps its value), every open backup window is
// told, and an open summary gets the reply. The summary shows or hides only
// as the user clicks: a reply that comes after a click hid it leaves it
// hidden.
void VOvoduReridOro::ShowPhoneSummary(const std::string& reply) {
    PhoneCounts counts;
    if (ParsePhoneCounts(reply, counts)) {
        MergeCounts(phoneCounts_, counts);
        TellPhoneCounts();
    }
    if (!summary_.Open()) return;
    PhoneMsg::PostReplyCopy(summary_.popup, reply);
    SetVisible(L"Backupgif", false);
    PlaceSummaryOverFrame(false);
}

// The open summary moved to its place over the frame, and shown with `show`.
void VOvoduReridOro::PlaceSummaryOverFrame(bool show) {
    if (show) ::ShowWindow(summary_.popup, SW_SHOW);
    RECT frame = {};
    GetWindowRect(m_hWnd, &frame);
    const POINT at = PhoneMsg::PlaceOver(frame);
    SetWindowPos(summary_.popup, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Whether a mouse press at `client` lands on the summary's own button.
bool VOvoduReridOro::PressOnSummaryButton(POINT client) {
    CControlUI* control = m_PaintManager.FindControl(client);
    return control && control->GetName() == L"BtnPhoneMsg";
}

void VOvoduReridOro::HidePhoneSummary() {
    if (summary_.Open()) ::ShowWindow(summary_.popup, SW_HIDE);
}
