/*
 * Runs the feedback form and its result tip. Notify wires the form's buttons: sending reads the
 * five fields, checks the phone number, and then sends the request from a worker thread. The
 * kFeedbackDone message brings the outcome back to HandleMessage, which re-enables sending and
 * shows the modal tip. The sending_ flag is set before the thread starts and cleared only by that
 * message, so a second request cannot start while one runs.
 */
#include "dialogs/QuestionBack.h"

#include <string>
#include <thread>

#include "controls/UIEdit.h"
#include "controls/UIRichEdit.h"
#include "feedback/FeedbackForm.h"
#include "frame/WindowShadow.h"

using namespace UiLib;

namespace {

constexpr DWORD kFormStyle = 0x90CF0000;  // WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW
constexpr DWORD kResultStyle = 0x96C80000;
constexpr int kTitleLimit = 20;
constexpr int kContentLimit = 300;

bool IsClickOn(const TNotifyUI& msg, const wchar_t* name) {
    return msg.sType == L"click" && msg.pSender && _wcsicmp(msg.pSender->GetName().GetData(), name) == 0;
}

void CloseWithOne(HWND window) {
    if (IsWindow(window)) ::PostMessageW(window, WM_CLOSE, 1, 0);
}

}  // namespace

LRESULT CQuestionBack::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_NCLBUTTONDBLCLK) return 0;  // the caption never maximises the form
    if (uMsg == kFeedbackDone) {
        // The flag is read and written only on the window's thread; the worker only posts a
        // message.
        sending_ = false;
        if (CControlUI* send = m_PaintManager.FindControl(L"BtnQuestionAsk")) send->SetEnabled(true);
        // wParam carries the worker's result: 1 when the feedback was accepted, 0 otherwise.
        ShowResult(wParam != 0);
        return 0;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CQuestionBack::Notify(TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
        OnInit();
    } else if (IsClickOn(msg, L"BtnQuestionAsk")) {
        OnSend();
    } else if (IsClickOn(msg, L"BtnQuestionClose") || IsClickOn(msg, L"BtnQuestionAskCancel")) {
        CloseWithOne(m_hWnd);
    }
    // Every notification, handled here or not, still reaches the base class.
    WindowImplBase::Notify(msg);
}

void CQuestionBack::OnInit() {
    // Removing the maximise box matches the ignored caption double click, so the form keeps its
    // size.
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetWindowLongPtrW(m_hWnd, GWL_STYLE) & ~WS_MAXIMIZEBOX);
    member_ = m_PaintManager.FindControl(L"ComboMember");
    category_ = m_PaintManager.FindControl(L"ComboClass");
    title_ = m_PaintManager.FindControl(L"EditQuestionTitle");
    phone_ = m_PaintManager.FindControl(L"EditUserNum");
    content_ = m_PaintManager.FindControl(L"wordedit");
    // The edit passes its limit on to its native edit whenever one exists.
    if (auto* title = title_ ? static_cast<CEditUI*>(title_->GetInterface(L"Edit")) : nullptr)
        title->SetMaxChar(kTitleLimit);
    if (auto* content = content_ ? static_cast<CRichEditUI*>(content_->GetInterface(L"RichEdit")) : nullptr)
        content->SetLimitText(kContentLimit);

    // The shadow is attached at window init, once the window exists.
    AttachWindowShadow(shadow_, &m_PaintManager, 4);
}

// A control missing from the skin reads as empty text.
CUiString CQuestionBack::TextOf(CControlUI* control) const { return control ? control->GetText() : CUiString(); }

void CQuestionBack::OnSend() {
    // Clicks while a request is running are ignored.
    if (sending_) return;
    CControlUI* warning = m_PaintManager.FindControl(L"LaPhoneNumText");
    // The warning is hidden on each attempt and shown again only when the number fails
    // IsMobileNumber, in which case nothing is sent.
    if (warning) warning->SetVisible(false);
    FeedbackTexts texts;
    texts.object = TextOf(member_).GetData();
    texts.category = TextOf(category_).GetData();
    texts.title = TextOf(title_).GetData();
    texts.content = TextOf(content_).GetData();
    texts.phone = TextOf(phone_).GetData();
    if (!IsMobileNumber(texts.phone)) {
        if (warning) warning->SetVisible(true);
        return;
    }
    // The exchange with the web service may take seconds: it runs on its own
    // thread, and the answer comes back to this window as a message. A form
    // closed meanwhile simply no longer receives it.
    sending_ = true;
    if (CControlUI* send = m_PaintManager.FindControl(L"BtnQuestionAsk")) send->SetEnabled(false);
    // The request path is built here on the window's thread from the copied texts, so the worker
    // holds only that path and the window handle.
    std::thread([form = m_hWnd, path = FeedbackRequestPath(texts)] {
        const bool accepted = SendFeedback(path);
        ::PostMessageW(form, kFeedbackDone, accepted ? 1 : 0, 0);
    }).detach();
}

void CQuestionBack::ShowResult(bool success) {
    // The tip lives in this stack frame; ShowModal returns only after it has closed.
    CQuestionTipBack tip(L"Questionback\\QuestionBackTip.xml", success);
    if (!tip.Create(m_hWnd, L"CQuestionTipBack", kResultStyle, WS_EX_WINDOWEDGE, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT))
        return;
    tip.CenterWindow();
    tip.ShowModal();
}

void CQuestionTipBack::Notify(TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
        // The skin's own text and picture serve for success; only a failure replaces them.
        if (!success_) {
            if (CControlUI* info = m_PaintManager.FindControl(L"LableInfo")) info->SetText(L"反馈出错， 请重试 ！");
            if (CControlUI* picture = m_PaintManager.FindControl(L"VerLayout"))
                picture->SetBkImage(L"Questionback\\BackTip\\failbk.png");
        }
    } else if (IsClickOn(msg, L"Btnyesexit") || IsClickOn(msg, L"BtnClose")) {
        CloseWithOne(m_hWnd);
    }
    WindowImplBase::Notify(msg);
}

void ShowFeedbackDialog(HWND mainWindow) {
    // The form stays on this stack until ShowModal returns.
    CQuestionBack form(mainWindow);
    if (!form.Create(mainWindow, L"ConnectFailDialog", kFormStyle, 0, 0, 0, 0, 0)) return;
    form.CenterWindow();
    form.ShowModal();
}
