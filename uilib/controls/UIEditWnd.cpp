/*
 * Manages the native edit window that a CEditUI shows while its text is being edited. Init creates
 * and sets up that window from the owner's settings over the area CalcPos derives. Over a
 * transparent host it is created as a floating pop-up instead of a child. HandleMessage counts
 * nested dispatches, so OnFinalMessage can put off deleting the object until the outermost call
 * returns; Detach lets the owner cut the link and destroy the window. Focus loss posts WM_CLOSE,
 * text changes reach the owner through OnEditChanged, and reflected colour messages get their
 * brush from ColorEdit.
 */
#include "controls/UIEditWnd.h"

#include "controls/LayoutMath.h"
#include "controls/UIEdit.h"
#include "core/manager/UIManager.h"

#include <string>

namespace UiLib {

namespace {
// ARGB to a GDI colour: red and blue swap places, alpha goes.
COLORREF ToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// The value of the owner's edit background colour that ColorEdit reads as having no background
// colour of its own.
const DWORD kNoNativeBkColor = 0xFFFFFFFF;
}  // namespace

bool CEditWnd::IsPopup() const {
    // True only when the owner, its manager and a transparent manager background are all present.
    return m_pOwner && m_pOwner->GetManager() && m_pOwner->GetManager()->IsBackgroundTransparent();
}

void CEditWnd::Init(CEditUI* owner) {
    m_pOwner = owner;
    CPaintManagerUI* manager = owner->GetManager();
    // Without a manager no window is created and m_bInit stays false.
    if (!manager) return;
    RECT rc = CalcPos();
    DWORD style = WS_CHILD | ES_AUTOHSCROLL;
    if (IsPopup()) {
        // A layered parent draws no child windows: the editor floats above it.
        style = WS_POPUP | WS_VISIBLE | ES_AUTOHSCROLL;
        // The rectangle is in the paint window's coordinates; a pop-up needs screen coordinates,
        // so it is shifted by the paint window's top-left.
        RECT window = {};
        ::GetWindowRect(manager->GetPaintWindow(), &window);
        ::OffsetRect(&rc, window.left, window.top);
    }
    if (owner->IsPasswordMode()) style |= ES_PASSWORD;
    // If creation fails, the object is left without a window and uninitialised.
    if (!Create(manager->GetPaintWindow(), nullptr, style, 0, rc)) return;

    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(manager->GetFont(owner->GetFont())), TRUE);
    ::SendMessageW(m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(owner->GetMaxChar()), 0);
    if (owner->IsPasswordMode()) ::SendMessageW(m_hWnd, EM_SETPASSWORDCHAR, owner->GetPasswordChar(), 0);
    ::SetWindowTextW(m_hWnd, owner->m_sText);
    ::SendMessageW(m_hWnd, EM_SETMODIFY, FALSE, 0);
    ::SendMessageW(m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
    ::EnableWindow(m_hWnd, owner->IsEnabled());
    ::SendMessageW(m_hWnd, EM_SETREADONLY, owner->IsReadOnly(), 0);
    // The owner's extra window styles are added after creation, on top of the ones given to
    // Create.
    const LONG_PTR styles = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, styles | owner->m_uWindowStyles);
    ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    ::SetFocus(m_hWnd);
    // Set last so that the EN_CHANGE caused by loading the initial text is not reported to the
    // owner as an edit.
    m_bInit = true;
}

RECT CEditWnd::CalcPos() const {
    // The owner's rectangle minus its text padding, reduced to one line of the owner's font when
    // taller.
    RECT rc = layout::Shrink(m_pOwner->GetPos(), m_pOwner->GetTextPadding());
    CPaintManagerUI* manager = m_pOwner->GetManager();
    if (!manager) return rc;
    // One line of the font, centred, when the area is taller than that.
    const LONG fontHeight = manager->GetFontInfo(m_pOwner->GetFont())->tm.tmHeight;
    if (fontHeight < rc.bottom - rc.top) {
        // Example: padded area from 100 to 130 and a font height of 16 give top 107 and bottom
        // 123.
        rc.top += (rc.bottom - rc.top - fontHeight) / 2;
        rc.bottom = rc.top + fontHeight;
    }
    return rc;
}

void CEditWnd::Detach() {
    // The owner is cleared first so that OnFinalMessage no longer touches it; with no window the
    // object is deleted at once.
    m_pOwner = nullptr;
    if (m_hWnd)
        ::DestroyWindow(m_hWnd);  // OnFinalMessage deletes this object
    else
        delete this;
}

LRESULT CEditWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Depth counter: if the window is destroyed inside this dispatch, OnFinalMessage only marks it
    // finished, and deletion happens here when the outermost call unwinds to 0.
    ++m_iHandling;
    const LRESULT result = Dispatch(uMsg, wParam, lParam);
    if (--m_iHandling == 0 && m_bFinished) delete this;
    return result;
}

LRESULT CEditWnd::Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Once detached, messages get only the native edit behaviour.
    if (!m_pOwner) return CallEditProc(uMsg, wParam, lParam);
    CPaintManagerUI* manager = m_pOwner->GetManager();
    switch (uMsg) {
    case WM_SETFOCUS:
        // The text as it was when editing began is kept in m_sSrcText.
        m_pOwner->m_sSrcText = m_pOwner->m_sText;
        // The change-polling timer runs while the editor has the focus,
        // whether or not the skin switched it on ("enabletimer" only decides
        // whether a new delay restarts it).
        if (manager) manager->SetTimer(m_pOwner, kEditTimerId, m_pOwner->m_uTimerDelay);
        break;
    case WM_KILLFOCUS: {
        // Every timer of the owner ends with the editor's focus, not only the poll.
        if (manager) manager->KillControlTimers(m_pOwner);
        // The native edit handles the focus loss first; the close is posted so it runs after this
        // message has finished.
        const LRESULT result = CallEditProc(uMsg, wParam, lParam);
        ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return result;
    }
    case WM_KEYDOWN:
        SendOwnerKeyDown(wParam);
        // The owner is checked again because its key handler may have detached this window.
        if (m_pOwner && wParam == VK_RETURN && m_pOwner->GetManager())
            m_pOwner->GetManager()->SendNotify(m_pOwner, L"return");
        break;
    case UIMSG_REFLECT_COMMAND:
        if (HIWORD(wParam) == EN_CHANGE) {
            // Changes before Init has finished are not passed on.
            if (m_bInit) OnEditChanged();
        } else if (HIWORD(wParam) == EN_UPDATE) {
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        break;
    case UIMSG_REFLECT_BASE + WM_CTLCOLOREDIT:
    case UIMSG_REFLECT_BASE + WM_CTLCOLORSTATIC:
        // The brush returned here decides how the native edit fills its background.
        return reinterpret_cast<LRESULT>(ColorEdit(reinterpret_cast<HDC>(wParam)));
    default:
        break;
    }
    // The window may already be gone by the time dispatch gets here.
    if (!m_hWnd) return 0;
    return CallEditProc(uMsg, wParam, lParam);
}

// Turns a native key press into a UI key event with the current modifier flags and timestamp, and
// delivers it to the owner.
void CEditWnd::SendOwnerKeyDown(WPARAM key) {
    TEventUI event = {};
    event.Type = UIEVENT_KEYDOWN;
    event.chKey = static_cast<wchar_t>(key);
    event.wParam = key;
    event.wKeyState = static_cast<WORD>(CPaintManagerUI::GetKeyStateFlags());
    event.dwTimestamp = ::GetTickCount();
    event.pSender = m_pOwner;
    m_pOwner->Event(event);
}

HBRUSH CEditWnd::ColorEdit(HDC hDC) {
    const DWORD nativeBk = m_pOwner->m_dwEditbkColor;
    // An editable field with no background colour of its own returns null, so the edit keeps its
    // default colours.
    if (nativeBk == kNoNativeBkColor && !m_pOwner->IsReadOnly()) return nullptr;
    ::SetBkMode(hDC, TRANSPARENT);
    DWORD textColor = m_pOwner->m_dwEditTextColor;
    // A zero edit text colour falls back to the owner's general text colour.
    if (textColor == 0) textColor = m_pOwner->GetTextColor();
    ::SetTextColor(hDC, ToColorRef(textColor));
    if (!m_hBkBrush) {
        const DWORD bk = m_pOwner->IsReadOnly() ? m_pOwner->GetDisabledBkColor() : nativeBk;
        // A zero background gives the stock hollow brush, which is not cached, so this test runs
        // again on every call.
        if (bk == 0) return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
        // The brush is made once and reused until OnFinalMessage deletes it.
        m_hBkBrush = ::CreateSolidBrush(ToColorRef(bk));
    }
    return m_hBkBrush;
}

void CEditWnd::OnEditChanged() {
    const int length = ::GetWindowTextLengthW(m_hWnd);
    // One extra character leaves room for the terminator GetWindowTextW writes.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(m_hWnd, &text[0], length + 1);
    // The string is cut to the characters actually copied; a failed or empty read gives an empty
    // string.
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    m_pOwner->OnEditChanged(text.c_str());
}

void CEditWnd::OnFinalMessage(HWND) {
    if (m_pOwner) {
        // The owner repaints and loses its link to this window before the link is cut here.
        m_pOwner->Invalidate();
        m_pOwner->m_pWindow = nullptr;
        m_pOwner = nullptr;
    }
    if (m_hBkBrush) ::DeleteObject(m_hBkBrush);
    m_hBkBrush = nullptr;
    m_bFinished = true;
    // Inside a dispatch the delete is left to HandleMessage, which runs it when the depth counter
    // returns to 0.
    if (m_iHandling == 0) delete this;
}

}  // namespace UiLib
