/*
 * Builds the shared skin dialogs on the window base: the constructor keeps the skin folder, skin
 * file, class name and message, and the skin loader reads them back through the getters. On the
 * window's init event Notify finds the info and close controls, puts the message into the info
 * control, grows it and the window when the text needs more room, and removes the maximize box. A
 * click on close ends the window with 0. CreateControl supplies the skin's timer control, which
 * IsFromTimer later compares against, and the subclasses add their own close codes after the base
 * handling.
 */
#include "dialogs/BasicDialog.h"

#include "controls/UILabel.h"
#include "core/render/UIRender.h"
#include "dialogs/TimerUI.h"

#include <cwchar>

using namespace UiLib;

// Null arguments become empty strings, so every getter returns a valid string and a null message
// leaves the skin's own text.
CBasicDialog::CBasicDialog(const wchar_t* skinFolder, const wchar_t* skinFile, const wchar_t* className,
                           const wchar_t* message)
    : m_skinFolder(skinFolder ? skinFolder : L""),
      m_skinFile(skinFile ? skinFile : L""),
      m_className(className ? className : L""),
      m_message(message ? message : L"") {}

const wchar_t* CBasicDialog::GetWindowClassName() const { return m_className; }
CUiString CBasicDialog::GetSkinDirectory() { return m_skinFolder; }
CUiString CBasicDialog::GetSkinFileName() { return m_skinFile; }

bool CBasicDialog::IsClickOn(const TNotifyUI& msg, const wchar_t* name) {
    // pSender is checked first because a notification may carry no sender.
    return msg.sType == L"click" && msg.pSender && msg.pSender->GetName() == name;
}

bool CBasicDialog::IsFromTimer(const TNotifyUI& msg) const {
    // Until the skin has created a Timer control, m_timer is null and no message counts as a timer
    // message, not even one with a null sender.
    return m_timer && msg.pSender == m_timer;
}

void CBasicDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
        m_info = m_PaintManager.FindControl(L"info");
        // An empty message leaves the skin's own text.
        if (m_info && !m_message.IsEmpty()) {
            m_info->SetText(m_message);
            FitMessage();
        }
        m_close = m_PaintManager.FindControl(L"close");
        LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, style & ~WS_MAXIMIZEBOX);
    } else if (IsClickOn(msg, L"close")) {
        Close(0);
    }
}

void CBasicDialog::FitMessage() {
    // GetInterface gives null for a control that is not a label. Floating controls, controls
    // without a fixed height and text that does not wrap are left as the skin made them.
    auto* label = static_cast<CLabelUI*>(m_info->GetInterface(L"Label"));
    if (!label || m_info->IsFloat() || m_info->GetFixedHeight() <= 0 || !(label->GetTextStyle() & DT_WORDBREAK)) return;
    const RECT pos = label->GetPos(), padding = label->GetTextPadding();
    const RECT shown = {pos.left + padding.left, pos.top + padding.top, pos.right - padding.right,
                        pos.bottom - padding.bottom};
    // Only the width limits the measurement: with DT_CALCRECT and word breaking, the bottom edge
    // moves to the height the wrapped text needs.
    RECT needed = {shown.left, shown.top, shown.right, shown.top + 9999};
    CRenderEngine::DrawTextW(m_PaintManager.GetPaintDC(), &m_PaintManager, needed, m_message, 0, label->GetFont(),
                             DT_CALCRECT | label->GetTextStyle());
    // Example: a text area 40 pixels tall that needs 70 gives a grow of 30. The control gains 30,
    // and the window grows by 30 while moving up 15, so it keeps its old middle.
    const int grow = (needed.bottom - needed.top) - (shown.bottom - shown.top);
    if (grow <= 0) return;
    m_info->SetFixedHeight(m_info->GetFixedHeight() + grow);
    RECT window = {};
    ::GetWindowRect(m_hWnd, &window);
    ::SetWindowPos(m_hWnd, nullptr, window.left, window.top - grow / 2, window.right - window.left,
                   window.bottom - window.top + grow, SWP_NOZORDER | SWP_NOACTIVATE);
}

CControlUI* CBasicDialog::CreateControl(const wchar_t* pstrClass) {
    // Any other class returns null, so the library makes its own controls. Each Timer element
    // creates a new timer, and m_timer keeps the last one made.
    if (std::wcscmp(pstrClass, L"Timer") != 0) return nullptr;
    m_timer = new CTimerUI(this);
    return m_timer;
}

void CMsgBox::Notify(TNotifyUI& msg) {
    // The base runs first, so the message setup and the close button also work in a message box.
    CBasicDialog::Notify(msg);
    if (IsClickOn(msg, L"ok")) Close(1);
    else if (IsClickOn(msg, L"cancel")) Close(2);
}

void CBallonTip::Notify(TNotifyUI& msg) {
    CBasicDialog::Notify(msg);
    if (IsFromTimer(msg)) Close(1);
}

LRESULT CBallonTip::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    Close(1);
    // bHandled stays FALSE so the base window still processes the focus loss after the tip asks to
    // close.
    bHandled = FALSE;
    return 0;
}
