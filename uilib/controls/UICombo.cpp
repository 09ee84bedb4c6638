/*
 * Implements a drop-down selection control whose rows are list-item children kept in the container
 * and shown, while dropped, by a separate CComboWnd pop-up that m_pWindow points to. After each
 * insert, move or removal, RenumberItems resets each row's index to its position, and m_iCurSel is
 * shifted so it still names the same row. Selection changes that deselect the old row, select the
 * new one and send "itemselect" all go through SelectItem. Keys and the wheel step through rows
 * with FindSelectable and SelectBy. Activate opens the pop-up; removals tell the pop-up to forget
 * a row before the container drops it, and the destructor detaches any pop-up still open.
 */
#include "controls/UICombo.h"

#include "controls/UIComboWnd.h"
#include "controls/UIListInfoKeys.h"
#include "core/manager/UIAttributeValue.h"
#include "core/manager/UIManager.h"

#include <algorithm>
#include <cwchar>

namespace UiLib {

namespace {
// Exact, case-sensitive comparison; neither argument may be null, so callers test the name first.
bool Is(const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b) == 0; }
// Both bounds are exclusive: the begin and end markers are not mouse events themselves.
bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }
// Yields null both for a null control and for a child that is not a list item, so such children
// are skipped wherever rows are renumbered or selected.
IListItemUI* AsListItem(CControlUI* control) {
    return control ? static_cast<IListItemUI*>(control->GetInterface(L"ListItem")) : nullptr;
}
}  // namespace

// Rows of a drop-down are drawn without separator lines, unlike a list's.
CComboUI::CComboUI() {
    m_ListInfo.bShowVLine = false;
    m_ListInfo.bShowHLine = false;
}

CComboUI::~CComboUI() {
    // A combo destroyed while dropped takes its rows back and closes the pop-up.
    if (m_pWindow) {
        CComboWnd* window = m_pWindow;
        // The link is cleared before Detach runs, so the combo no longer refers to the window once
        // its teardown starts.
        m_pWindow = nullptr;
        window->Detach();
    }
}

const wchar_t* CComboUI::GetClass() const { return L"ComboUI"; }

// A null or unknown name falls through to the container's interfaces.
LPVOID CComboUI::GetInterface(const wchar_t* name) {
    if (name && Is(name, L"Combo")) return static_cast<CComboUI*>(this);
    if (name && Is(name, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
    return CContainerUI::GetInterface(name);
}

// Null while the combo is not dropped.
HWND CComboUI::GetDropWindow() const { return m_pWindow ? m_pWindow->GetHWND() : nullptr; }

// ---- rows ----

void CComboUI::RenumberItems(int first, int last) {
    // The range is clamped to 0 and to the last row. Example: five rows, insert at 2, the count
    // becomes 6 and rows 2 to 5 are renumbered. Children that are not list items keep their slot
    // but get no index.
    for (int i = std::max(first, 0); i <= last && i < GetCount(); ++i)
        if (IListItemUI* item = AsListItem(GetItemAt(i))) item->SetIndex(i);
}

bool CComboUI::Add(CControlUI* control) {
    if (IListItemUI* item = AsListItem(control)) {
        item->SetOwner(this);
        // The index is taken before the base Add appends, so it equals the position the row is
        // about to occupy.
        item->SetIndex(GetCount());
    }
    return CContainerUI::Add(control);
}

bool CComboUI::AddAt(CControlUI* control, int index) {
    // The base insert comes first so that every row from the insert point to the end can be
    // renumbered in its new place.
    if (!CContainerUI::AddAt(control, index)) return false;
    if (IListItemUI* item = AsListItem(control)) item->SetOwner(this);
    RenumberItems(index, GetCount() - 1);
    // Example: selection 3, insert at 1, selection becomes 4; with no selection (-1) nothing
    // changes unless the index is negative.
    if (m_iCurSel >= index) ++m_iCurSel;
    return true;
}

// Moves a child to a new position. An unknown control fails, and a move to the same place succeeds
// without touching anything.
bool CComboUI::SetItemIndex(CControlUI* control, int index) {
    const int old = GetItemIndex(control);
    if (old < 0) return false;
    if (old == index) return true;
    // The selected control is remembered by pointer so that its new index can be looked up again
    // after the move.
    CControlUI* selected = GetItemAt(m_iCurSel);
    if (!CContainerUI::SetItemIndex(control, index)) return false;
    // Only the span between the two positions changes order. Example: moving row 1 to 4 renumbers
    // rows 1 to 4.
    RenumberItems(std::min(old, index), std::max(old, index));
    if (selected) m_iCurSel = GetItemIndex(selected);
    return true;
}

bool CComboUI::Remove(CControlUI* control) {
    const int index = GetItemIndex(control);
    if (index < 0) return false;
    // The pop-up forgets the row before the container drops it, so the pop-up is no longer using
    // it by then.
    if (m_pWindow) m_pWindow->ForgetItem(control);
    if (!CContainerUI::Remove(control)) return false;
    RenumberItems(index, GetCount() - 1);
    if (index == m_iCurSel) {
        // The selection is cleared first so that SelectItem does not try to deselect the control
        // just removed; a replacement row is then looked up from the same position, without taking
        // focus.
        m_iCurSel = -1;
        SelectItem(FindSelectable(index, false), false);
    } else if (index < m_iCurSel) {
        // Example: selection 5, remove row 2, selection becomes 4.
        --m_iCurSel;
    }
    return true;
}

bool CComboUI::RemoveAt(int index) {
    CControlUI* control = GetItemAt(index);
    // An index with no control there returns false rather than removing anything.
    return control ? Remove(control) : false;
}

void CComboUI::RemoveAll() {
    // The selection is dropped without deselecting any row and without a notification.
    m_iCurSel = -1;
    if (m_pWindow)
        for (int i = 0; i < GetCount(); ++i) m_pWindow->ForgetItem(GetItemAt(i));
    CContainerUI::RemoveAll();
}

// ---- selection ----

TListInfoUI* CComboUI::GetListInfo() { return &m_ListInfo; }
int CComboUI::GetCurSel() const { return m_iCurSel; }

bool CComboUI::SelectItem(int index, bool takeFocus) {
    // Selecting the current row again succeeds with no notification.
    if (index == m_iCurSel) return true;
    // The current row is let go first: a request for no row (-1) or for a
    // row that cannot be selected leaves the combo with none, and nothing is
    // sent for that.
    const int previous = m_iCurSel;
    if (previous >= 0) {
        IListItemUI* current = AsListItem(GetItemAt(previous));
        // If the current row cannot be found as a list item, nothing changes and false is
        // returned.
        if (!current) return false;
        current->Select(false);
        m_iCurSel = -1;
    }
    const int count = GetCount();
    if (index < 0 || count == 0) return false;
    // An index past the end is clamped to the last row. Example: 3 rows, index 7, row 2 is
    // selected.
    if (index >= count) index = count - 1;
    CControlUI* control = GetItemAt(index);
    IListItemUI* item = AsListItem(control);
    // A hidden or disabled row is refused after the old row was already released, so the combo
    // ends with no selection.
    if (!item || !control->IsVisible() || !control->IsEnabled()) return false;

    m_iCurSel = index;
    // Focus moves to the row when the pop-up is open or when the caller asks for it.
    if (m_pWindow || takeFocus) control->SetFocus();
    item->Select(true);
    // The notification carries the new index and the previous one, which is -1 when nothing was
    // selected before.
    if (m_pManager) m_pManager->SendNotify(this, L"itemselect", index, previous);
    Invalidate();
    return true;
}

// Keys and the wheel step to the next selectable row; where there is none in
// that direction the selection stays as it is rather than being dropped.
bool CComboUI::SelectBy(int index) { return index >= 0 && SelectItem(index, false); }

// ---- placement and input ----

CUiString CComboUI::GetText() const {
    // The caption is the selected row's text, or empty when GetItemAt yields no control for the
    // current selection.
    CControlUI* selected = GetItemAt(m_iCurSel);
    return selected ? selected->GetText() : CUiString();
}

void CComboUI::SetPos(RECT rc) {
    // The rows are not laid out here; while the pop-up shows them (under its
    // manager) they are placed by it.
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* item = GetItemAt(i);
        // Rows still under the combo's own manager get an empty rectangle, so they take no space
        // in the host window; rows moved under the pop-up's manager are left alone.
        if (item->GetManager() == m_pManager) item->SetPos(RECT{0, 0, 0, 0});
    }
    CControlUI::SetPos(rc);
}

void CComboUI::SetEnabled(bool enable) {
    CContainerUI::SetEnabled(enable);
    // The state is read back after the base call, and a disabled combo drops every hot, pushed and
    // captured flag.
    if (!IsEnabled()) m_uButtonState = 0;
}

// Opens the pop-up. If it is already open, this succeeds without doing anything. If the base
// refuses activation, the pop-up stays shut.
bool CComboUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (m_pWindow) return true;
    m_pWindow = new CComboWnd;
    m_pWindow->Init(this);
    // A pop-up whose Init produced no window handle is deleted again and the call fails without
    // sending "dropdown".
    if (m_pWindow && !m_pWindow->GetHWND()) {
        delete m_pWindow;
        m_pWindow = nullptr;
        return false;
    }
    if (m_pManager) m_pManager->SendNotify(this, L"dropdown");
    Invalidate();
    return true;
}

void CComboUI::DoEvent(TEventUI& event) {
    // With mouse input switched off, mouse events go to the parent, or to the container's handling
    // when there is no parent.
    if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
        if (m_pParent)
            m_pParent->DoEvent(event);
        else
            CContainerUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
        Invalidate();
        break;
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) {
            Activate();
            // A press opens the pop-up and marks the button pushed and captured; release below
            // clears only the captured flag.
            m_uButtonState |= kPushed | kCaptured;
        }
        return;
    case UIEVENT_BUTTONUP:
        if (m_uButtonState & kCaptured) {
            m_uButtonState &= ~kCaptured;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_CONTEXTMENU:
        // Swallowed so that the base control does not act on them.
        return;
    case UIEVENT_KEYDOWN:
        switch (event.chKey) {
        // Up and Page Up step one selectable row back, Down and Page Down one forward; Home and
        // End search from the first and last row.
        case VK_UP:
        case VK_PRIOR:
            SelectBy(FindSelectable(m_iCurSel - 1, false));
            return;
        case VK_DOWN:
        case VK_NEXT:
            SelectBy(FindSelectable(m_iCurSel + 1, true));
            return;
        case VK_HOME:
            SelectBy(FindSelectable(0, false));
            return;
        case VK_END:
            SelectBy(FindSelectable(GetCount() - 1, true));
            return;
        case VK_F4:
            Activate();
            return;
        default:
            break;
        }
        break;
    case UIEVENT_SCROLLWHEEL:
        // A wheel event with wParam 1 steps forward, any other value steps back.
        if (event.wParam == 1)
            SelectBy(FindSelectable(m_iCurSel + 1, true));
        else
            SelectBy(FindSelectable(m_iCurSel - 1, false));
        return;
    case UIEVENT_MOUSEENTER:
        // Hot is set only when the pointer really lies inside the combo's rectangle.
        if (::PtInRect(&m_rcItem, event.ptMouse)) {
            m_uButtonState |= kHot;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSELEAVE:
        if (m_uButtonState & kHot) {
            m_uButtonState &= ~kHot;
            Invalidate();
        }
        return;
    default:
        break;
    }
    // Events not handled here go to the plain control handler, not the container's.
    CControlUI::DoEvent(event);
}

// A fixed height wins. Otherwise the height is the default font's height plus 12; for example,
// tmHeight 16 gives 28. The width is the fixed width either way.
SIZE CComboUI::EstimateSize(SIZE) {
    if (m_cyFixed != 0) return SIZE{m_cxFixed, m_cyFixed};
    const int fontHeight = m_pManager ? m_pManager->GetDefaultFontInfo()->tm.tmHeight : 0;
    return SIZE{m_cxFixed, fontHeight + 12};
}

// ---- attributes ----

void CComboUI::SetTextPadding(RECT padding) {
    // Each of these setters stores its value and repaints; the images are drawn according to the
    // button and focus state.
    m_rcTextPadding = padding;
    Invalidate();
}

void CComboUI::SetNormalImage(const wchar_t* image) {
    m_sNormalImage = image;
    Invalidate();
}

void CComboUI::SetHotImage(const wchar_t* image) {
    m_sHotImage = image;
    Invalidate();
}

void CComboUI::SetPushedImage(const wchar_t* image) {
    m_sPushedImage = image;
    Invalidate();
}

void CComboUI::SetFocusedImage(const wchar_t* image) {
    m_sFocusedImage = image;
    Invalidate();
}

void CComboUI::SetDisabledImage(const wchar_t* image) {
    m_sDisabledImage = image;
    Invalidate();
}

void CComboUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
    // A null name or value is ignored.
    if (!name || !value) return;
    // List-wide colour and image attributes are tried first; whatever they take is not checked by
    // the names below.
    if (SetListInfoColorOrImage(m_ListInfo, name, value)) {
        Invalidate();
    } else if (Is(name, L"textpadding")) {
        SetTextPadding(ParseRectValue(value));
    } else if (Is(name, L"normalimage")) {
        SetNormalImage(value);
    } else if (Is(name, L"hotimage")) {
        SetHotImage(value);
    } else if (Is(name, L"pushedimage")) {
        SetPushedImage(value);
    } else if (Is(name, L"focusedimage")) {
        SetFocusedImage(value);
    } else if (Is(name, L"disabledimage")) {
        SetDisabledImage(value);
    } else if (Is(name, L"dropbox")) {
        SetDropBoxAttributeList(value);
    } else if (Is(name, L"dropboxsize")) {
        SetDropBoxSize(ParseSizeValue(value));
    } else if (Is(name, L"itemfont")) {
        // The item font, item alignment and alternate-background settings do not repaint at once.
        m_ListInfo.nFont = ParseIntValue(value);
    } else if (Is(name, L"itemalign")) {
        SetListInfoAlign(m_ListInfo, value);
    } else if (Is(name, L"itemtextpadding")) {
        m_ListInfo.rcTextPadding = ParseRectValue(value);
        Invalidate();
    } else if (Is(name, L"itemaltbk")) {
        m_ListInfo.bAlternateBk = ParseBoolValue(value);
    } else if (Is(name, L"itemshowhtml")) {
        const bool showHtml = ParseBoolValue(value);
        // Repaints only when the HTML flag actually changes.
        if (m_ListInfo.bShowHtml != showHtml) {
            m_ListInfo.bShowHtml = showHtml;
            Invalidate();
        }
    } else {
        // Every other name goes to the container's attribute handling.
        CContainerUI::SetAttribute(name, value);
    }
}

}  // namespace UiLib
