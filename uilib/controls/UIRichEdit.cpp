/*
 * Wraps the windowless rich-text services in a container control. A CTxtWinHost created in DoInit
 * owns the text services, and most operations reach them as messages through TxSendMessage.
 * Keyboard and mouse input reaches the text through MessageHandler, which is registered as a
 * message filter on the paint manager; DoEvent only tracks focus, hover, cursor, timers and the
 * wheel. Settings made before DoInit are held in members such as m_sText, m_lTwhStyle,
 * m_iLimitText and the colours, and given to the host when it is made; after that, setters update
 * the host directly. SetPos lays out the text area, scroll bars and child controls, and DoPaint
 * draws them with a tip over an empty field.
 */
#include "controls/UIRichEdit.h"

#include "controls/LayoutMath.h"
#include "controls/UIRichEditHost.h"
#include "core/manager/UIAttributeValue.h"
#include "core/manager/UIManager.h"
#include "core/manager/UIScrollBar.h"
#include "core/render/UIRender.h"

#include <imm.h>

#include <cwchar>
#include <vector>

namespace UiLib {

namespace {
bool Is(const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b) == 0; }
bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }
bool IsMouseMessage(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST; }

// Bits of m_uButtonState.
const UINT kFocused = 0x01;
const UINT kDisabled = 0x04;
const UINT kHot = 0x08;
// The limit an open host gets when it is given zero or less.
const int kDefaultLimit = 0x7FFF;
// The UTF-16 code page, used so that text lengths and reads are in wide characters.
const UINT kUtf16CodePage = 1200;
}  // namespace

CRichEditUI::CRichEditUI() = default;

CRichEditUI::~CRichEditUI() {
    // The host is released before the filter is removed.
    if (m_pTwh) {
        m_pTwh->Release();
        m_pTwh = nullptr;
    }
    if (m_pManager) m_pManager->RemoveMessageFilter(this);
}

const wchar_t* CRichEditUI::GetClass() const { return L"RichEditUI"; }

LPVOID CRichEditUI::GetInterface(const wchar_t* name) {
    if (name && Is(name, L"RichEdit")) return static_cast<CRichEditUI*>(this);
    return CContainerUI::GetInterface(name);
}

// A disabled field asks for neither cursor handling nor a tab stop.
UINT CRichEditUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP : 0; }

// ---- text ----

HRESULT CRichEditUI::TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plresult) const {
    // Without a host or text services nothing is sent, and S_FALSE is returned.
    if (!m_pTwh || !m_pTwh->GetTextServices()) return S_FALSE;
    if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
        const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
        // Enter becomes a "return" notification instead of a new line when returns are not wanted,
        // or when Ctrl is down and Ctrl+Enter is not wanted. Example: wantreturn true,
        // wantctrlreturn false, Ctrl+Enter notifies.
        if (!m_bWantReturn || (ctrl && !m_bWantCtrlReturn)) {
            if (m_pManager) m_pManager->SendNotify(const_cast<CRichEditUI*>(this), L"return");
            return S_OK;
        }
    }
    // Callers that pass no result pointer get a local one, so the text services always have
    // somewhere to write.
    LRESULT ignored = 0;
    return m_pTwh->GetTextServices()->TxSendMessage(msg, wParam, lParam, plresult ? plresult : &ignored);
}

long CRichEditUI::GetTextLength() const {
    GETTEXTLENGTHEX length = {GTL_DEFAULT, kUtf16CodePage};
    LRESULT count = 0;
    // Any failure, including a missing host, reads as length 0.
    if (TxSendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0, &count) != S_OK) return 0;
    return static_cast<long>(count);
}

CUiString CRichEditUI::GetText() const {
    // Before DoInit the stored text is the answer.
    if (!m_pTwh) return m_sText;
    const long length = GetTextLength();
    if (length <= 0) return CUiString();
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    GETTEXTEX request = {};
    // The size is in bytes, terminator included.
    request.cb = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    request.flags = GT_DEFAULT;
    request.codepage = kUtf16CodePage;
    TxSendMessage(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request), reinterpret_cast<LPARAM>(buffer.data()), nullptr);
    // The last slot is forced to a terminator whatever the text services wrote.
    buffer.back() = L'\0';
    return CUiString(buffer.data());
}

void CRichEditUI::SetText(const wchar_t* text) {
    // The text is always stored; with a host, it also replaces everything in the field.
    m_sText = text ? text : L"";
    if (!m_pTwh) return;
    // The colour is reset first: the disabled colour when disabled, otherwise the control's own.
    m_pTwh->SetColor(IsEnabled() ? m_dwTextColor : m_pManager->GetDefaultDisabledColor());
    // The range 0 to -1 selects all the text, which the replace then overwrites.
    CHARRANGE all = {0, -1};
    TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all), nullptr);
    TxSendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(m_sText.GetData()), nullptr);
}

// ---- setters ----

void CRichEditUI::SetRich(bool rich) {
    m_bRich = rich;
    if (m_pTwh) m_pTwh->SetRich(rich);
}

HFONT CRichEditUI::FontHandle() const {
    if (!m_pManager) return nullptr;
    // A negative index or a missing font falls back to the default font.
    HFONT font = m_iFont >= 0 ? m_pManager->GetFont(m_iFont) : nullptr;
    return font ? font : m_pManager->GetDefaultFontInfo()->hFont;
}

void CRichEditUI::SetFont(int index) {
    m_iFont = index;
    if (m_pTwh) m_pTwh->SetFont(FontHandle());
}

void CRichEditUI::SetTextColor(DWORD color) {
    m_dwTextColor = color;
    // A zero colour is stored as zero but gives the host the default font colour.
    if (m_pTwh) m_pTwh->SetColor(color ? color : m_pManager->GetDefaultFontColor());
}

void CRichEditUI::SetLimitText(int limit) {
    // Before the text services exist the limit is kept as given and becomes
    // the host's maximum length when they are made; an open host takes 0 or
    // less as the default limit.
    m_iLimitText = m_pTwh && limit <= 0 ? kDefaultLimit : limit;
    ApplyLimit();
}

void CRichEditUI::ApplyLimit() {
    if (!m_pTwh) return;
    m_pTwh->SetMaxLength(static_cast<DWORD>(m_iLimitText));
    // Some text services read the host's limit only when made; the editor's
    // own limit message holds in every version.
    TxSendMessage(EM_EXLIMITTEXT, 0, m_iLimitText, nullptr);
}

void CRichEditUI::SetTipValue(const wchar_t* text) {
    m_sTipValue = text ? text : L"";
    Invalidate();
}

void CRichEditUI::SetTipValueColor(DWORD color) {
    m_dwTipValueColor = color;
    Invalidate();
}

void CRichEditUI::SetEnabled(bool enable) {
    // The host's colour changes only when the enabled state actually changes.
    if (enable != IsEnabled() && m_pTwh && m_pManager)
        m_pTwh->SetColor(enable ? (m_dwTextColor ? m_dwTextColor : m_pManager->GetDefaultFontColor())
                                : m_pManager->GetDefaultDisabledColor());
    // Enabling clears only the disabled bit; disabling replaces the whole state, dropping focus
    // and hot.
    if (enable)
        m_uButtonState &= ~kDisabled;
    else
        m_uButtonState = kDisabled;
    CContainerUI::SetEnabled(enable);
}

// ---- creation and layout ----

void CRichEditUI::DoInit() {
    // Runs once: the flag is set before the host is made, so a failed host is not retried.
    if (m_bInited) return;
    m_bInited = true;
    CTxtWinHost* host = new CTxtWinHost;
    if (!host->Init(this, static_cast<DWORD>(m_lTwhStyle), m_sText)) {
        // A host that fails to start is released and never stored, so the field runs without text
        // services.
        host->Release();
        return;
    }
    m_pTwh = host;
    m_pTwh->SetTransparent(true);
    // An event mask of 0 is sent to the text services here.
    TxSendMessage(EM_SETEVENTMASK, 0, 0, nullptr);
    m_pTwh->SetActive(true);
    // The host took the limit as its maximum length; the editor's own limit
    // message repeats a positive one (0 would mean the editor's default).
    if (m_iLimitText > 0) ApplyLimit();
    if (m_pManager) {
        // Input reaches the text only through this filter, so without a manager the field gets no
        // keys or mouse.
        m_pManager->AddMessageFilter(this);
        if (!IsEnabled()) m_pTwh->SetColor(m_pManager->GetDefaultDisabledColor());
    }
}

// The host's rectangle once it exists, otherwise the item rectangle minus the text padding.
RECT CRichEditUI::GetClientArea() const { return m_pTwh ? m_pTwh->GetClientRect() : layout::Shrink(m_rcItem, m_rcTextPadding); }

void CRichEditUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    // Recomputed after a scroll bar shows or hides, since each visible bar takes its width or
    // height from the area.
    auto innerRect = [this] {
        RECT inner = layout::Shrink(m_rcItem, m_rcInset);
        if (IsBarVisible(m_pVerticalScrollBar)) inner.right -= m_pVerticalScrollBar->GetFixedWidth();
        if (IsBarVisible(m_pHorizontalScrollBar)) inner.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
        return inner;
    };
    RECT inner = innerRect();
    if (m_pTwh) {
        m_pTwh->SetClientRect(layout::Shrink(inner, m_rcTextPadding));
        // When the vertical bar is hidden, or was shown by this code, the text's natural height
        // decides whether it is needed.
        if (m_pVerticalScrollBar && (!m_pVerticalScrollBar->IsVisible() || m_bVScrollBarFixing)) {
            const RECT client = m_pTwh->GetClientRect();
            // Measured at the client width plus the bar width, that is, the width the text has
            // without a bar.
            LONG width = client.right - client.left + m_pVerticalScrollBar->GetFixedWidth();
            LONG height = 0;
            SIZEL extent = {-1, -1};
            m_pTwh->GetTextServices()->TxGetNaturalSize(DVASPECT_CONTENT, m_pManager ? m_pManager->GetPaintDC() : nullptr,
                                                        nullptr, nullptr, TXTNS_FITTOCONTENT, &extent, &width, &height);
            // Text taller than the client area shows the bar scrolled to the top; a bar shown by
            // this code hides again once the text fits.
            if (height > client.bottom - client.top) {
                m_pVerticalScrollBar->SetVisible(true);
                m_pVerticalScrollBar->SetScrollPos(0);
                m_bVScrollBarFixing = true;
            } else if (m_bVScrollBarFixing) {
                m_pVerticalScrollBar->SetVisible(false);
                m_bVScrollBarFixing = false;
            }
            inner = innerRect();
            m_pTwh->SetClientRect(layout::Shrink(inner, m_rcTextPadding));
        }
    }
    const int bottom = m_rcItem.bottom - m_rcInset.bottom;
    if (IsBarVisible(m_pVerticalScrollBar)) {
        const int barBottom = IsBarVisible(m_pHorizontalScrollBar) ? bottom - m_pHorizontalScrollBar->GetFixedHeight() : bottom;
        m_pVerticalScrollBar->SetPos(RECT{inner.right, m_rcItem.top + m_rcInset.top,
                                          inner.right + m_pVerticalScrollBar->GetFixedWidth(), barBottom});
    }
    if (IsBarVisible(m_pHorizontalScrollBar)) {
        m_pHorizontalScrollBar->SetPos(RECT{m_rcItem.left + m_rcInset.left, inner.bottom, inner.right,
                                            inner.bottom + m_pHorizontalScrollBar->GetFixedHeight()});
    }
    // Children share the area beside the text, stacked as in a vertical layout.
    int top = inner.top;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = ChildAt(i);
        if (!child->IsVisible()) continue;
        // Float children are placed by SetFloatPos and take no space in the stack.
        if (child->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        // A child without a fixed height takes the rest. Example: inner 10 to 110, a fixed child
        // of 30, padding 5: first 10 to 40, next 45 to 110.
        const int height = child->GetFixedHeight() > 0 ? child->GetFixedHeight() : inner.bottom - top;
        child->SetPos(RECT{inner.left, top, inner.right, top + height});
        top += height + m_iChildPadding;
    }
}

// ---- painting ----

bool CRichEditUI::PlaceholderShows() const {
    // Shown only for a non-empty tip on an enabled field without focus whose text is empty; before
    // DoInit the stored text is checked.
    return !m_sTipValue.IsEmpty() && !IsFocused() && IsEnabled() && (m_pTwh ? GetTextLength() == 0 : m_sText.IsEmpty());
}

void CRichEditUI::PaintStatusImage(HDC hDC) {
    auto draw = [this, hDC](CUiString& image) {
        // An image that fails to draw is emptied so it is not tried again, and painting falls back
        // to the normal image.
        if (image.IsEmpty()) return false;
        if (DrawImage(hDC, image)) return true;
        image.Empty();
        return false;
    };
    if (!IsEnabled()) {
        if (draw(m_sDisabledImage)) return;
    } else if (IsFocused()) {
        if (draw(m_sFocusedImage)) return;
    } else if (m_uButtonState & kHot) {
        if (draw(m_sHotImage)) return;
    }
    draw(m_sNormalImage);
}

void CRichEditUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT area;
    // Nothing is drawn outside the control; everything below is clipped to the overlap of the
    // update and item rectangles.
    if (!::IntersectRect(&area, &rcPaint, &m_rcItem)) return;
    CRenderClip clip;
    CRenderClip::GenerateClip(hDC, area, clip);
    // Background and borders come first, then the text, the tip, the children and last the scroll
    // bars.
    CControlUI::DoPaint(hDC, rcPaint);
    if (m_pTwh) {
        RECT client = m_pTwh->GetClientRect();
        RECT update = area;
        m_pTwh->GetTextServices()->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, hDC, nullptr,
                                          reinterpret_cast<LPCRECTL>(&client), nullptr, &update, nullptr, 0,
                                          TXTVIEW_ACTIVE);
    }
    if (PlaceholderShows()) {
        // Painted over the empty field, never put into it.
        RECT rc = GetClientArea();
        CRenderEngine::DrawTextW(hDC, m_pManager, rc, m_sTipValue, m_dwTipValueColor, m_iFont, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOPREFIX);
    }
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = ChildAt(i);
        RECT meet;
        if (child->IsVisible() && ::IntersectRect(&meet, &area, &child->GetPos())) child->DoPaint(hDC, rcPaint);
    }
    if (IsBarVisible(m_pVerticalScrollBar)) m_pVerticalScrollBar->DoPaint(hDC, rcPaint);
    if (IsBarVisible(m_pHorizontalScrollBar)) m_pHorizontalScrollBar->DoPaint(hDC, rcPaint);
}

void CRichEditUI::Repaint() { Invalidate(); }

// ---- scrolling ----

void CRichEditUI::SendScroll(UINT message, WORD code) const { TxSendMessage(message, code, 0, nullptr); }

void CRichEditUI::KeepVerticalPosition(int before) {
    // Plain text only: after a downward scroll, the bar is not allowed to end above where it
    // started.
    if (m_bRich || !m_pVerticalScrollBar) return;
    if (m_pVerticalScrollBar->GetScrollPos() < before) m_pVerticalScrollBar->SetScrollPos(before);
}

void CRichEditUI::LineUp() { SendScroll(WM_VSCROLL, SB_LINEUP); }

void CRichEditUI::LineDown() {
    const int before = m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollPos() : 0;
    // The position before the scroll is kept so KeepVerticalPosition can compare against it.
    SendScroll(WM_VSCROLL, SB_LINEDOWN);
    KeepVerticalPosition(before);
}

void CRichEditUI::PageUp() { SendScroll(WM_VSCROLL, SB_PAGEUP); }
void CRichEditUI::PageDown() { SendScroll(WM_VSCROLL, SB_PAGEDOWN); }
void CRichEditUI::HomeUp() { SendScroll(WM_VSCROLL, SB_TOP); }
void CRichEditUI::EndDown() { SendScroll(WM_VSCROLL, SB_BOTTOM); }
void CRichEditUI::LineLeft() { SendScroll(WM_HSCROLL, SB_LINEUP); }
void CRichEditUI::LineRight() { SendScroll(WM_HSCROLL, SB_LINEDOWN); }
void CRichEditUI::PageLeft() { SendScroll(WM_HSCROLL, SB_PAGEUP); }
void CRichEditUI::PageRight() { SendScroll(WM_HSCROLL, SB_PAGEDOWN); }
void CRichEditUI::HomeLeft() { SendScroll(WM_HSCROLL, SB_TOP); }
void CRichEditUI::EndRight() { SendScroll(WM_HSCROLL, SB_BOTTOM); }

void CRichEditUI::SetScrollPos(SIZE szPos) {
    if (IsBarVisible(m_pVerticalScrollBar)) {
        const int old = m_pVerticalScrollBar->GetScrollPos();
        // The bar clamps the value, so the position read back is the one sent to the text
        // services, and only if it moved.
        m_pVerticalScrollBar->SetScrollPos(szPos.cy);
        const int now = m_pVerticalScrollBar->GetScrollPos();
        if (now != old) {
            TxSendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, now), 0, nullptr);
            if (now > old) KeepVerticalPosition(now);
        }
    }
    if (IsBarVisible(m_pHorizontalScrollBar)) {
        const int old = m_pHorizontalScrollBar->GetScrollPos();
        m_pHorizontalScrollBar->SetScrollPos(szPos.cx);
        const int now = m_pHorizontalScrollBar->GetScrollPos();
        if (now != old) TxSendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, now), 0, nullptr);
    }
}

// ---- notifications from the text services ----

bool CRichEditUI::OnTxViewChanged() { return true; }

void CRichEditUI::OnTxNotify(DWORD iNotify, void* pv) {
    switch (iNotify) {
    // Text changes become a "textchanged" notification.
    case EN_CHANGE:
        if (m_pManager) m_pManager->SendNotify(this, L"textchanged");
        return;
    case EN_MSGFILTER:
    case EN_SELCHANGE:
    case EN_DROPFILES:
    case EN_PROTECTED:
    case EN_STOPNOUNDO:
    case EN_SAVECLIPBOARD:
    case EN_OLEOPFAILED:
    case EN_OBJECTPOSITIONS:
    case EN_LINK:
    case EN_DRAGDROPDONE: {
        // These are passed on as WM_NOTIFY to the paint window, with the header filled in from
        // that window's handle and id.
        HWND window = m_pManager ? m_pManager->GetPaintWindow() : nullptr;
        if (!window || !pv) return;
        NMHDR* header = static_cast<NMHDR*>(pv);
        const LONG_PTR id = ::GetWindowLongPtrW(window, GWLP_ID);
        header->hwndFrom = window;
        header->idFrom = static_cast<UINT_PTR>(id);
        header->code = iNotify;
        ::SendMessageW(window, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(header));
        return;
    }
    default:
        return;
    }
}

// ---- input ----

void CRichEditUI::DoEvent(TEventUI& event) {
    if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
        if (m_pParent)
            m_pParent->DoEvent(event);
        else
            CContainerUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_SETCURSOR:
        // The text services choose the cursor when they claim it; otherwise the container's
        // handling does.
        if (m_pTwh && IsEnabled() && m_pTwh->DoSetCursor(event.ptMouse)) return;
        break;
    case UIEVENT_SETFOCUS:
        if (m_pTwh) {
            m_pTwh->SetActive(true);
            TxSendMessage(WM_SETFOCUS, 0, 0, nullptr);
        }
        m_bFocused = true;
        m_uButtonState |= kFocused;
        Repaint();
        return;
    case UIEVENT_KILLFOCUS:
        if (m_pTwh) {
            // The host is set active here too before the text services get WM_KILLFOCUS.
            m_pTwh->SetActive(true);
            TxSendMessage(WM_KILLFOCUS, 0, 0, nullptr);
        }
        m_bFocused = false;
        m_uButtonState &= ~kFocused;
        Repaint();
        return;
    case UIEVENT_TIMER:
        TxSendMessage(WM_TIMER, event.wParam, event.lParam, nullptr);
        break;
    case UIEVENT_SCROLLWHEEL:
        // With Ctrl held, the wheel is left to the text services through MessageHandler; a plain
        // wheel goes to the container's scrolling.
        if (event.wKeyState & MK_CONTROL) return;
        break;
    case UIEVENT_KEYDOWN:
    case UIEVENT_KEYUP:
    case UIEVENT_CHAR:
    case UIEVENT_SYSKEY:
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_BUTTONUP:
    case UIEVENT_DBLCLICK:
        // MessageHandler gives these to the text services, so the container must not handle them
        // too.
        return;  // the message filter gives these to the text services
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        // Hover is tracked only while enabled.
        if (IsEnabled()) {
            if (event.Type == UIEVENT_MOUSEENTER)
                m_uButtonState |= kHot;
            else
                m_uButtonState &= ~kHot;
            Repaint();
        }
        return;
    default:
        break;
    }
    CContainerUI::DoEvent(event);
}

LRESULT CRichEditUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    // Returning without setting bHandled leaves the message to the paint manager and other
    // filters.
    if (!IsVisible() || !IsEnabled() || !m_pTwh || !m_pManager) return 0;
    if (IsMouseMessage(uMsg) && !IsMouseEnabled()) return 0;
    // Only a Ctrl wheel goes to the text; a plain wheel stays with the container's scrolling.
    if (uMsg == WM_MOUSEWHEEL && (LOWORD(wParam) & MK_CONTROL) == 0) return 0;
    if (uMsg == WM_IME_COMPOSITION) {
        HWND window = m_pManager->GetPaintWindow();
        // The input-method composition window is moved to the caret so that typed characters
        // appear at the insertion point.
        if (HIMC context = ::ImmGetContext(window)) {
            POINT caret = {};
            ::GetCaretPos(&caret);
            COMPOSITIONFORM form = {};
            form.dwStyle = CFS_POINT;
            form.ptCurrentPos = caret;
            ::ImmSetCompositionWindow(context, &form);
            ::ImmReleaseContext(window, context);
        }
        return 0;
    }

    bool keyboard = false;
    if (IsMouseMessage(uMsg) || uMsg == WM_SETCURSOR) {
        // While the host holds the mouse, every mouse message goes to it wherever the pointer is.
        if (!m_pTwh->IsCaptured()) {
            POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // Wheel messages carry screen coordinates, and WM_SETCURSOR carries none, so both are
            // converted to client coordinates.
            if (uMsg == WM_MOUSEWHEEL) ::ScreenToClient(m_pManager->GetPaintWindow(), &pt);
            if (uMsg == WM_SETCURSOR) {
                ::GetCursorPos(&pt);
                ::ScreenToClient(m_pManager->GetPaintWindow(), &pt);
            }
            // A button message over another control is not for this field, even inside its
            // rectangle.
            if (uMsg >= WM_LBUTTONDOWN && uMsg <= WM_RBUTTONUP && m_pManager->FindControl(pt) != this) return 0;
            // A mouse another control holds is not the text's, even over it.
            const RECT client = m_pTwh->GetClientRect();
            if (!::PtInRect(&client, pt) || m_pManager->IsCaptured()) return 0;
        }
        if (uMsg == WM_SETCURSOR) {
            TxSendMessage(uMsg, wParam, lParam, nullptr);
            return 0;
        }
        // Left press, left double-click and right press also give the field focus.
        if (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK || uMsg == WM_RBUTTONDOWN) SetFocus();
    } else if (uMsg >= WM_KEYFIRST && uMsg <= WM_KEYLAST) {
        // Keys are taken only while the field has focus, and are then marked handled whatever the
        // text services return.
        if (!IsFocused()) return 0;
        keyboard = true;
    } else if (uMsg == WM_CONTEXTMENU) {
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ::ScreenToClient(m_pManager->GetPaintWindow(), &pt);
        if (m_pManager->FindControl(pt) != this) return 0;
    } else if (uMsg == WM_HELP) {
        // Passed on but left unhandled, so the manager can still act on it.
        TxSendMessage(uMsg, wParam, lParam, nullptr);
        return 0;
    } else if (uMsg != WM_IME_CHAR) {
        return 0;
    }
    LRESULT result = 0;
    const HRESULT hr = TxSendMessage(uMsg, wParam, lParam, &result);
    // A message counts as handled on S_OK, for keys and characters, or for the mouse while the
    // host holds it.
    if (hr == S_OK || keyboard || uMsg == WM_CHAR || uMsg == WM_IME_CHAR ||
        (IsMouseMessage(uMsg) && m_pTwh->IsCaptured()))
        bHandled = true;
    return result;
}

// ---- attributes ----

void CRichEditUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
    if (!name || !value) return;
    // Only the exact value "true" counts as on.
    const bool on = Is(value, L"true");
    if (Is(name, L"vscrollbar")) {
        // Most style flags are only ever added here, never removed. They live in m_lTwhStyle,
        // which is passed to the host when DoInit makes it.
        if (on) m_lTwhStyle |= WS_VSCROLL | ES_DISABLENOSCROLL;
        CContainerUI::SetAttribute(name, value);
    } else if (Is(name, L"autovscroll")) {
        if (on) m_lTwhStyle |= ES_AUTOVSCROLL;
    } else if (Is(name, L"hscrollbar")) {
        if (on) m_lTwhStyle |= WS_HSCROLL | ES_DISABLENOSCROLL;
        CContainerUI::SetAttribute(name, value);
    } else if (Is(name, L"autohscroll")) {
        if (on) m_lTwhStyle |= ES_AUTOHSCROLL;
    } else if (Is(name, L"wanttab")) {
        m_bWantTab = on;
    } else if (Is(name, L"wantreturn")) {
        m_bWantReturn = on;
    } else if (Is(name, L"wantctrlreturn")) {
        m_bWantCtrlReturn = on;
    } else if (Is(name, L"rich")) {
        SetRich(on);
    } else if (Is(name, L"multiline")) {
        // Multiline is removed only by the exact value "false".
        if (Is(value, L"false")) m_lTwhStyle &= ~ES_MULTILINE;
    } else if (Is(name, L"readonly")) {
        if (on) {
            m_lTwhStyle |= ES_READONLY;
            m_bReadOnly = true;
        }
    } else if (Is(name, L"password")) {
        if (on) m_lTwhStyle |= ES_PASSWORD;
    } else if (Is(name, L"align")) {
        // "left" clears centre and right first; a value naming more than one alignment adds each
        // one named.
        if (std::wcsstr(value, L"left")) m_lTwhStyle &= ~(ES_CENTER | ES_RIGHT);
        if (std::wcsstr(value, L"center")) m_lTwhStyle |= ES_CENTER;
        if (std::wcsstr(value, L"right")) m_lTwhStyle |= ES_RIGHT;
    } else if (Is(name, L"font")) {
        SetFont(ParseIntValue(value));
    } else if (Is(name, L"textcolor")) {
        SetTextColor(ParseColorValue(value));
    } else if (Is(name, L"maxchar")) {
        SetLimitText(ParseIntValue(value));
    } else if (Is(name, L"normalimage")) {
        m_sNormalImage = value;
        Invalidate();
    } else if (Is(name, L"hotimage")) {
        m_sHotImage = value;
        Invalidate();
    } else if (Is(name, L"focusedimage")) {
        m_sFocusedImage = value;
        Invalidate();
    } else if (Is(name, L"disabledimage")) {
        m_sDisabledImage = value;
        Invalidate();
    } else if (Is(name, L"textpadding")) {
        m_rcTextPadding = ParseRectValue(value);
        Invalidate();
    } else if (Is(name, L"tipvalue")) {
        SetTipValue(value);
    } else if (Is(name, L"tipvaluecolor")) {
        SetTipValueColor(ParseColorValue(value));
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

unUserData CRichEditUI::GetAttribute(const wchar_t* name) {
    unUserData answer = {};
    // The want-tab flag is read through the attribute interface rather than a dedicated getter.
    if (name && Is(name, L"wanttab")) {
        answer.bValue = m_bWantTab;
        return answer;
    }
    // Also the colour the paint manager draws this field's caret in.
    if (name && Is(name, L"textcolor")) {
        answer.dwValue = m_dwTextColor;
        return answer;
    }
    return CContainerUI::GetAttribute(name);
}

}  // namespace UiLib
