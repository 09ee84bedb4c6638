// Message routing, focus, notifications and painting of the paint manager.
#include "core/manager/UIManager.h"

#include "core/effects/EffectSpooler.h"
#include "core/manager/UIContainer.h"
#include "core/render/UIRenderInternal.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cwchar>

namespace UiLib {

namespace {

// Tab search visits only visible, enabled controls, each before its children; shortcut search
// omits the visibility flag because MatchShortcut tests visibility itself; point search visits
// visible controls that take hit tests, topmost first.
const UINT kFindTabFlags = UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST;
const UINT kFindShortcutFlags = UIFIND_ENABLED | UIFIND_TOP_FIRST | UIFIND_ME_FIRST;
const UINT kFindPointFlags = UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST;

// State for one MatchTabStop walk. pFocus is the control to move from (null means the first tab
// stop), pLast is the most recent tab stop visited, bForward is the direction, and bNextIsIt is
// set once pFocus has been passed going forward.
struct FindTabInfo {
    CControlUI* pFocus;
    CControlUI* pLast;
    bool bForward;
    bool bNextIsIt;
};

// ch is the upper-cased key. bPickNext stays set after the first match, so a matching label hands
// the pick to the next visible control the walk reaches.
struct FindShortcut {
    wchar_t ch;
    bool bPickNext;
};

// A value whose high word is zero makes CharUpperW convert that single character and return it in
// the low word, so no string is involved.
wchar_t UpperChar(wchar_t ch) {
    return static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(::CharUpperW(reinterpret_cast<LPWSTR>(ch))));
}

// Returns false when the item is absent; only the first occurrence is removed.
bool RemoveFrom(CStdPtrArray& list, void* item) {
    int index = list.Find(item);
    if (index < 0) return false;
    return list.Remove(index);
}

// Asks the filters in order; the first that handles the message decides the result.
bool AskFilters(const CStdPtrArray& filters, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    for (int i = 0; i < filters.GetSize(); ++i) {
        bool handled = false;
        LRESULT answer =
            static_cast<IMessageFilterUI*>(filters.GetAt(i))->MessageHandler(message, wParam, lParam, handled);
        if (handled) {
            result = answer;
            return true;
        }
    }
    return false;
}

// The GET_ macros sign-extend, so coordinates left of or above the origin stay negative.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

// Every manager of the process, in the order of their Init.
CStdPtrArray& CPaintManagerUI::ManagerList() {
    // A function-local static: Init adds a manager only once, and TranslateMessage searches this
    // list in the order managers were added.
    static CStdPtrArray managers;
    return managers;
}

// ---- lookups over the tree ----

CControlUI* CALLBACK CPaintManagerUI::MatchPoint(CControlUI* control, LPVOID data) {
    return ::PtInRect(&control->GetPos(), *static_cast<const POINT*>(data)) ? control : nullptr;
}

// Returns null so FindControl keeps walking and every named control in the subtree is entered
// (with Set; CollectFirstNamedControl uses Insert instead).
CControlUI* CALLBACK CPaintManagerUI::CollectNamedControl(CControlUI* control, LPVOID data) {
    CUiString name = control->GetName();
    if (!name.IsEmpty()) static_cast<CPaintManagerUI*>(data)->m_mNameHash.Set(name, control);
    return nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::CollectFirstNamedControl(CControlUI* control, LPVOID data) {
    CUiString name = control->GetName();
    if (!name.IsEmpty()) static_cast<CPaintManagerUI*>(data)->m_mNameHash.Insert(name, control);
    return nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::MatchUpdateNeeded(CControlUI* control, LPVOID) {
    return control->IsUpdateNeeded() ? control : nullptr;
}

// Forward with tab stops A, B, C and focus B: reaching B sets bNextIsIt, so C is returned.
// Backward: A becomes pLast and is returned on reaching B. Backward from A returns nothing, but
// pLast ends as C, which SetNextTabControl uses to wrap around. pFocus is compared before the
// tab-stop flag, so the focused control need not be a tab stop.
CControlUI* CALLBACK CPaintManagerUI::MatchTabStop(CControlUI* control, LPVOID data) {
    FindTabInfo* info = static_cast<FindTabInfo*>(data);
    if (info->pFocus == control) {
        if (info->bForward) info->bNextIsIt = true;
        return info->bForward ? nullptr : info->pLast;
    }
    if ((control->GetControlFlags() & UIFLAG_TABSTOP) == 0) return nullptr;
    info->pLast = control;
    if (info->bNextIsIt || info->pFocus == nullptr) return control;
    return nullptr;
}

// A matching control that is not a label is returned itself, since bPickNext is set just before
// the return.
CControlUI* CALLBACK CPaintManagerUI::MatchShortcut(CControlUI* control, LPVOID data) {
    FindShortcut* info = static_cast<FindShortcut*>(data);
    if (!control->IsVisible()) return nullptr;
    if (UpperChar(control->GetShortcut()) == info->ch) info->bPickNext = true;
    // A label's shortcut selects the control that follows it.
    if (std::wcsstr(control->GetClass(), L"LabelUI")) return nullptr;
    return info->bPickNext ? control : nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::MatchName(CControlUI* control, LPVOID data) {
    return control->GetName() == static_cast<const wchar_t*>(data) ? control : nullptr;
}

// ---- set-up ----

void CPaintManagerUI::Init(HWND hWnd) {
    // The paint DC is fetched only once, and a repeated Init does not list the manager twice.
    m_hWndPaint = hWnd;
    if (!m_hDcPaint && hWnd) m_hDcPaint = ::GetDC(hWnd);
    if (ManagerList().Find(this) < 0) ManagerList().Add(this);
}

// Focus is cleared first, so the old focus gets its kill-focus event and notification. The old
// root is handed to delayed cleanup and deleted only when UIMSG_DELAYED_CLEANUP is handled. The
// three flags make the next paint lay out the tree, send "windowinit" and pick a tab stop. A null
// control still replaces the root but returns false.
bool CPaintManagerUI::AttachRoot(CControlUI* control) {
    SetFocus(nullptr);
    m_pEventKey = nullptr;
    m_pEventHover = nullptr;
    m_pEventClick = nullptr;
    if (m_pRoot) {
        m_aPostPaintControls.Empty();
        AddDelayedCleanup(m_pRoot);
    }
    m_pRoot = control;
    m_bUpdateNeeded = true;
    m_bFirstLayout = true;
    m_bFocusNeeded = true;
    m_shadow.Create(this);
    if (!control) return false;
    control->SetManager(this, control->GetParent(), true);
    control->FindControl(CollectNamedControl, this, UIFIND_ALL);
    return true;
}

// Enters the names of a subtree attached after AttachRoot; the walk returns no control.
void CPaintManagerUI::RegisterControlNames(CControlUI* control) {
    if (control) control->FindControl(CollectFirstNamedControl, this, UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    return m_pRoot ? m_pRoot->FindControl(MatchPoint, &pt, kFindPointFlags) : nullptr;
}

// Looks up only names entered through AttachRoot or RegisterControlNames, so an unregistered
// control is not found by name.
CControlUI* CPaintManagerUI::FindControl(const wchar_t* name) const {
    return name ? static_cast<CControlUI*>(m_mNameHash.Find(name)) : nullptr;
}

// A match on parent itself counts as not found.
CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const wchar_t* name) const {
    if (!parent || !name || !*name) return nullptr;
    CControlUI* found = parent->FindControl(MatchName, const_cast<wchar_t*>(name), UIFIND_ALL);
    return found == parent ? nullptr : found;
}

// ---- listener lists ----

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) { return m_aNotifiers.Add(notifier); }
// Each Remove returns false when the item was never added; the Add wrappers do not check for an
// existing entry.
bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) { return RemoveFrom(m_aNotifiers, notifier); }
bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) { return m_aPreMessageFilters.Add(filter); }
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
    return RemoveFrom(m_aPreMessageFilters, filter);
}
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) { return m_aMessageFilters.Add(filter); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) { return RemoveFrom(m_aMessageFilters, filter); }
bool CPaintManagerUI::AddPostPaint(CControlUI* control) { return m_aPostPaintControls.Add(control); }
bool CPaintManagerUI::RemovePostPaint(CControlUI* control) { return RemoveFrom(m_aPostPaintControls, control); }
bool CPaintManagerUI::AddTranslator(ITranslateAccelerator* translator) { return m_aTranslators.Add(translator); }
bool CPaintManagerUI::RemoveTranslator(ITranslateAccelerator* translator) {
    return RemoveFrom(m_aTranslators, translator);
}

// ---- control lifetime ----

void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
    // The control is detached from its parent but stays tied to this manager until it is deleted.
    // Without a window no message is posted.
    if (!control) return;
    control->SetManager(this, nullptr, false);
    // One pending message drains the whole list: emptying a list of 10,000
    // rows would otherwise post 10,000 messages.
    const bool firstPending = m_aDelayedCleanup.IsEmpty();
    m_aDelayedCleanup.Add(control);
    if (firstPending && m_hWndPaint) ::PostMessageW(m_hWndPaint, UIMSG_DELAYED_CLEANUP, 0, 0);
}

void CPaintManagerUI::DrainDelayedCleanup() {
    // The list is copied and emptied before deleting, so a control queued while deleting goes into
    // a fresh list, which posts its own message, instead of changing the array being walked.
    CStdPtrArray doomed(m_aDelayedCleanup);
    m_aDelayedCleanup.Empty();
    for (int i = 0; i < doomed.GetSize(); ++i) delete static_cast<CControlUI*>(doomed.GetAt(i));
}

// Clears every pointer the manager keeps to the control, so no later message, timer, caret paint
// or post-paint reaches it. Queued notifications stay in the queue with their sender set to null.
void CPaintManagerUI::ForgetControl(CControlUI* control) {
    if (!control) return;
    if (m_pEventKey == control) m_pEventKey = nullptr;
    if (m_pEventHover == control) m_pEventHover = nullptr;
    if (m_pEventClick == control) m_pEventClick = nullptr;
    if (m_pFocus == control) m_pFocus = nullptr;
    if (m_pCaretOwner == control) m_pCaretOwner = nullptr;
    RemoveFrom(m_aPostPaintControls, control);
    KillControlTimers(control);
    // Most controls have no name: emptying a list of thousands then copies none.
    if (m_mNameHash.GetSize() > 0) {
        CUiString name = control->GetName();
        // The name is dropped only when its hash entry is this very control, so another control
        // with the same name keeps its entry.
        if (!name.IsEmpty() && m_mNameHash.Find(name, false) == control) m_mNameHash.Remove(name);
    }
    for (int i = 0; i < m_aAsyncNotify.GetSize(); ++i) {
        TNotifyUI* msg = static_cast<TNotifyUI*>(m_aAsyncNotify.GetAt(i));
        if (msg->pSender == control) msg->pSender = nullptr;
    }
}

// ---- events and notifications ----

TEventUI CPaintManagerUI::MakeEvent(int type, CControlUI* sender) const {
    // Starts zeroed, so fields a caller does not set are 0.
    TEventUI event = {};
    event.Type = type;
    event.pSender = sender;
    event.dwTimestamp = ::GetTickCount();
    event.ptMouse = m_ptLastMousePos;
    return event;
}

void CPaintManagerUI::SendEvent(CControlUI* target, int type, CControlUI* sender, WPARAM wParam, LPARAM lParam,
                                WORD keyState) {
    // A null target is ignored. For event types from UIEVENT_KEYDOWN through UIEVENT_SYSKEY,
    // wParam also supplies chKey.
    if (!target) return;
    TEventUI event = MakeEvent(type, sender);
    event.wParam = wParam;
    event.lParam = lParam;
    event.wKeyState = keyState;
    if (type >= UIEVENT_KEYDOWN && type <= UIEVENT_SYSKEY) event.chKey = static_cast<wchar_t>(wParam);
    target->Event(event);
}

void CPaintManagerUI::SendNotify(CControlUI* control, const wchar_t* type, WPARAM wParam, LPARAM lParam,
                                 bool asynchronous) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    // Time and mouse position are zeroed here and filled in by Deliver, so a queued notification
    // carries its delivery time, not its send time.
    msg.dwTimestamp = 0;
    msg.ptMouse = POINT{0, 0};
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotifyRecord(msg, asynchronous);
}

void CPaintManagerUI::SendNotifyRecord(TNotifyUI& msg, bool asynchronous) {
    // The synchronous path ignores whether the sender consumed the notification. The asynchronous
    // copy is owned by m_aAsyncNotify and deleted after DeliverQueuedNotifications delivers it.
    if (!asynchronous) {
        Deliver(msg);
        return;
    }
    m_aAsyncNotify.Add(new TNotifyUI(msg));
}

bool CPaintManagerUI::Deliver(TNotifyUI& msg) {
    msg.ptMouse = m_ptLastMousePos;
    msg.dwTimestamp = ::GetTickCount();
    // The sender's own listeners have the first say; when they report the notification consumed,
    // the manager's notifiers are skipped and true is returned. A sender cleared by ForgetControl
    // goes straight to the notifiers.
    if (m_bUsedVirtualWnd && msg.pSender) msg.sVirtualWnd = msg.pSender->GetVirtualWindowName();
    if (msg.pSender && msg.pSender->NotifyListeners && msg.pSender->NotifyListeners(msg)) return true;
    // A receiver may remove itself while it is notified: re-read the list each time.
    for (int i = 0; i < m_aNotifiers.GetSize(); ++i) static_cast<INotifyUI*>(m_aNotifiers.GetAt(i))->Notify(msg);
    return false;
}

bool CPaintManagerUI::DeliverQueuedNotifications() {
    bool consumed = false;
    // First in, first out. Each record is taken off before it is delivered, so notifications
    // queued during delivery go out in the same loop. Returns true if any sender consumed its
    // notification.
    while (!m_aAsyncNotify.IsEmpty()) {
        TNotifyUI* msg = static_cast<TNotifyUI*>(m_aAsyncNotify.GetAt(0));
        m_aAsyncNotify.Remove(0);
        if (Deliver(*msg)) consumed = true;
        delete msg;
    }
    return consumed;
}

// Depth first: each child of a container gets UIEVENT_RELOADSTYLE with the root as sender, then
// its own children do. The control passed in gets no event itself.
void CPaintManagerUI::Restyle(CControlUI* control, WPARAM wParam, LPARAM lParam) {
    IContainerUI* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"));
    if (!container) return;
    for (int i = 0; i < container->GetCount(); ++i) {
        CControlUI* child = container->GetItemAt(i);
        TEventUI event = MakeEvent(UIEVENT_RELOADSTYLE, m_pRoot);
        event.ptMouse = POINT{0, 0};
        event.wParam = wParam;
        event.lParam = lParam;
        child->Event(event);
        Restyle(child, wParam, lParam);
    }
}

// ---- focus and tab order ----

void CPaintManagerUI::SetFocus(CControlUI* control) {
    // The window takes keyboard focus only when the focused control actually changes. The old
    // control's kill-focus event names the new control as sender.
    if (::GetFocus() != m_hWndPaint && control != m_pFocus && m_hWndPaint) ::SetFocus(m_hWndPaint);
    if (control == m_pFocus) return;
    if (m_pFocus) {
        CControlUI* old = m_pFocus;
        SendEvent(old, UIEVENT_KILLFOCUS, control);
        SendNotify(old, L"killfocus");
        m_pFocus = nullptr;
    }
    if (!control) return;
    // A control that is not owned, visible and enabled is refused, and no control keeps focus.
    if (Owns(control) && control->IsVisible() && control->IsEnabled()) {
        m_pFocus = control;
        SendEvent(control, UIEVENT_SETFOCUS, control);
        SendNotify(control, L"setfocus");
    }
}

// No set-focus event is sent here. The backward walk stores the tab stop before control in
// m_pFocus (null when control is the first), and the next paint moves forward from there. With tab
// stops A, B, C, SetFocusNeeded(B) stores A and the paint focuses B.
void CPaintManagerUI::SetFocusNeeded(CControlUI* control) {
    if (m_hWndPaint) ::SetFocus(m_hWndPaint);
    if (!control) return;
    if (m_pFocus) {
        CControlUI* old = m_pFocus;
        SendEvent(old, UIEVENT_KILLFOCUS, control);
        SendNotify(old, L"killfocus");
        m_pFocus = nullptr;
    }
    FindTabInfo info = {control, nullptr, false, false};
    m_pFocus = m_pRoot ? m_pRoot->FindControl(MatchTabStop, &info, kFindTabFlags) : nullptr;
    m_bFocusNeeded = true;
    if (m_pRoot && m_pRoot->IsVisible()) m_pRoot->MarkLayoutDirty();
}

// lastSeen receives the last tab stop visited even when one is found; when nothing is found it is
// the last tab stop of the tree.
CControlUI* CPaintManagerUI::FindTabStop(CControlUI* from, bool forward, CControlUI** lastSeen) const {
    if (!m_pRoot) return nullptr;
    FindTabInfo info = {from, nullptr, forward, false};
    CControlUI* found = m_pRoot->FindControl(MatchTabStop, &info, kFindTabFlags);
    if (lastSeen) *lastSeen = info.pLast;
    return found;
}

bool CPaintManagerUI::SetNextTabControl(bool forward) {
    // While a layout is pending only a forward tab is deferred: the paint that lays out the tree
    // moves focus forward. A backward tab works on the current layout.
    if (m_bUpdateNeeded && forward) {
        m_bFocusNeeded = true;
        if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
        return true;
    }
    CControlUI* last = nullptr;
    CControlUI* target = FindTabStop(m_pFocus, forward, &last);
    // Forward wraps to the first tab stop and backward to the last; with no tab stop at all, focus
    // stays where it was.
    if (!target) target = forward ? FindTabStop(nullptr, true, nullptr) : last;  // wrap around
    if (target) SetFocus(target);
    m_bFocusNeeded = false;
    return true;
}

// ---- pre-translation and the message loop ----

UINT CPaintManagerUI::GetKeyStateFlags() {
    // GetKeyState is negative while a key is down; each pressed key sets its own bit.
    UINT state = 0;
    if (::GetKeyState(VK_CONTROL) < 0) state |= 0x08;
    if (::GetKeyState(VK_LBUTTON) < 0) state |= 0x01;
    if (::GetKeyState(VK_RBUTTON) < 0) state |= 0x02;
    if (::GetKeyState(VK_SHIFT) < 0) state |= 0x04;
    if (::GetKeyState(VK_MENU) < 0) state |= 0x20;
    return state;
}

bool CPaintManagerUI::PreMessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (AskFilters(m_aPreMessageFilters, message, wParam, lParam, result)) return true;
    switch (message) {
    case WM_KEYDOWN:
        // Only Tab is handled on key-down; Shift held moves backward.
        if (wParam != VK_TAB) return false;
        // A rich edit that wants tabs keeps the key.
        if (m_pFocus && m_pFocus->IsVisible() && m_pFocus->IsEnabled() &&
            std::wcsstr(m_pFocus->GetClass(), L"RichEditUI") && m_pFocus->GetAttribute(L"wanttab").bValue)
            return false;
        SetNextTabControl(::GetKeyState(VK_SHIFT) >= 0);
        return true;
    case WM_SYSKEYDOWN:
        // System keys reach the focused control but are never consumed, so the system still
        // handles them.
        if (m_pFocus) SendEvent(m_pFocus, UIEVENT_SYSKEY, nullptr, wParam, lParam, static_cast<WORD>(GetKeyStateFlags()));
        return false;
    case WM_SYSCHAR: {
        if (!m_pRoot) return false;
        // An Alt+character shortcut: the control found is focused, then activated, and the message
        // is consumed.
        FindShortcut info = {UpperChar(static_cast<wchar_t>(wParam)), false};
        CControlUI* control = m_pRoot->FindControl(MatchShortcut, &info, kFindShortcutFlags);
        if (!control) return false;
        control->SetFocus();
        control->Activate();
        return true;
    }
    default:
        return false;
    }
}

bool CPaintManagerUI::TranslateMessage(const LPMSG msg) {
    // Only the first translator is asked; the pre-message filters and handler run only when it
    // does not return S_OK.
    auto translate = [msg](CPaintManagerUI* manager) {
        if (!manager->m_aTranslators.IsEmpty()) {
            auto* first = static_cast<ITranslateAccelerator*>(manager->m_aTranslators.GetAt(0));
            if (first->TranslateAccelerator(msg) == S_OK) return true;
        }
        LRESULT result = 0;
        return manager->PreMessageHandler(msg->message, msg->wParam, msg->lParam, result);
    };
    CStdPtrArray& managers = ManagerList();
    // A child window's message goes to the first listed manager painting that window or one of its
    // ancestors; a top-level window needs an exact match. Returning false lets MessageLoop
    // translate and dispatch it normally.
    if ((::GetWindowLongW(msg->hwnd, GWL_STYLE) & WS_CHILD) != 0) {
        for (int i = 0; i < managers.GetSize(); ++i) {
            CPaintManagerUI* manager = static_cast<CPaintManagerUI*>(managers.GetAt(i));
            for (HWND parent = ::GetParent(msg->hwnd); parent; parent = ::GetParent(parent)) {
                if (manager->GetPaintWindow() == msg->hwnd || manager->GetPaintWindow() == parent)
                    return translate(manager);
            }
        }
        return false;
    }
    for (int i = 0; i < managers.GetSize(); ++i) {
        CPaintManagerUI* manager = static_cast<CPaintManagerUI*>(managers.GetAt(i));
        if (manager->GetPaintWindow() == msg->hwnd) return translate(manager);
    }
    return false;
}

void CPaintManagerUI::MessageLoop() {
    MSG msg = {};
    // GetMessageW returns 0 on WM_QUIT and -1 on failure, and both end the loop.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

// ---- the window procedure's half ----

bool CPaintManagerUI::ReflectToChild(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Always reports the message handled; the child's answer becomes the result.
    result = ::SendMessageW(child, message, wParam, lParam);
    return true;
}

// Returning false leaves the message to the window's own handling; the cases that return true end
// it here. Queued notifications are delivered both before and after the switch.
bool CPaintManagerUI::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (!m_hWndPaint) return false;
    // Queued notifications go out first; their consumption never swallows
    // the message being handled.
    DeliverQueuedNotifications();
    // Pointer input is hit-tested against the layout about to be painted: on
    // a busy machine a click can be queued before the window's first paint,
    // and the system hands queued input over before it asks for a paint.
    if (m_pRoot && ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_SETCURSOR ||
                    message == WM_CONTEXTMENU))
        LayoutTree();

    if (AskFilters(m_aMessageFilters, message, wParam, lParam, result)) return true;

    result = 0;
    switch (message) {
    case WM_SIZE:
        if (m_pFocus) SendEvent(m_pFocus, UIEVENT_WINDOWSIZE, m_pFocus);
        // The snapshot no longer fits the window.
        if (CEffectSpooler::Instance().IsPrepared() && CEffectSpooler::Instance().GetWindow() == m_hWndPaint)
            DropEffects();
        // Layout is deferred: the tree is laid out at the next paint or the next pointer message.
        m_bUpdateNeeded = true;
        if (m_pRoot) m_pRoot->MarkLayoutDirty();
        return true;
    case WM_PAINT:
        return OnPaint();
    // Hover and press are cleared before their events go out, so the handlers see no stale
    // pointers. The pressed control gets a button-up so its pressed state ends. The message is not
    // consumed, so the close goes on.
    case WM_CLOSE: {
        CControlUI* hover = m_pEventHover;
        CControlUI* pressed = m_pEventClick;
        m_pEventHover = nullptr;
        m_pEventClick = nullptr;
        if (hover) SendEvent(hover, UIEVENT_MOUSELEAVE, hover);
        if (pressed) {
            if (m_bMouseCapture) ::ReleaseCapture();
            m_bMouseCapture = false;
            SendEvent(pressed, UIEVENT_BUTTONUP, pressed);
        }
        SetFocus(nullptr);
        HWND owner = ::GetWindow(m_hWndPaint, GW_OWNER);
        if (owner) ::SetFocus(owner);
        break;
    }
    case WM_ERASEBKGND:
        // A nonzero result tells the system the background is handled, so the area is not filled
        // before the paint.
        result = 1;
        return true;
    case WM_SETCURSOR: {
        // Only the client area is handled here. During a capture the current cursor is kept; over
        // a control without UIFLAG_SETCURSOR the message falls through to the default cursor.
        if (LOWORD(lParam) != HTCLIENT) break;
        if (m_bMouseCapture) {
            result = TRUE;
            return true;
        }
        POINT pt;
        ::GetCursorPos(&pt);
        ::ScreenToClient(m_hWndPaint, &pt);
        CControlUI* control = FindControl(pt);
        if (!control || (control->GetControlFlags() & UIFLAG_SETCURSOR) == 0) break;
        SendEvent(control, UIEVENT_SETCURSOR, nullptr, wParam, lParam, static_cast<WORD>(GetKeyStateFlags()));
        result = TRUE;
        return true;
    }
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // Zero or negative limits leave the system's values in place.
        if (m_szMinWindow.cx > 0) info->ptMinTrackSize.x = m_szMinWindow.cx;
        if (m_szMinWindow.cy > 0) info->ptMinTrackSize.y = m_szMinWindow.cy;
        if (m_szMaxWindow.cx > 0) info->ptMaxTrackSize.x = m_szMaxWindow.cx;
        if (m_szMaxWindow.cy > 0) info->ptMaxTrackSize.y = m_szMaxWindow.cy;
        break;
    }
    case WM_NOTIFY:
        if (!lParam) break;
        // The notification is sent on to the child that raised it, as the message number plus
        // UIMSG_REFLECT_BASE.
        return ReflectToChild(reinterpret_cast<NMHDR*>(lParam)->hwndFrom, message + UIMSG_REFLECT_BASE, wParam, lParam, result);
    case WM_CONTEXTMENU: {
        // The position comes in screen coordinates. Only a pending press is acted on: it ends,
        // capture is released, and the pressed control gets the menu event with itself in lParam.
        POINT pt = PointOf(lParam);
        ::ScreenToClient(m_hWndPaint, &pt);
        m_ptLastMousePos = pt;
        if (!m_pEventClick) break;
        ::ReleaseCapture();
        m_bMouseCapture = false;
        CControlUI* pressed = m_pEventClick;
        m_pEventClick = nullptr;
        SendEvent(pressed, UIEVENT_CONTEXTMENU, pressed, 0, reinterpret_cast<LPARAM>(pressed), LOWORD(wParam));
        break;
    }
    case WM_KEYDOWN:
        if (!m_pFocus) break;
        // Key-up goes to the control that got the key-down, even when focus moved in between.
        m_pEventKey = m_pFocus;
        SendEvent(m_pFocus, UIEVENT_KEYDOWN, nullptr, wParam, lParam, static_cast<WORD>(GetKeyStateFlags()));
        break;
    case WM_KEYUP:
        if (!m_pEventKey) break;
        {
            CControlUI* target = m_pEventKey;
            m_pEventKey = nullptr;
            SendEvent(target, UIEVENT_KEYUP, nullptr, wParam, lParam, static_cast<WORD>(GetKeyStateFlags()));
        }
        break;
    case WM_CHAR:
        if (m_pFocus)
            SendEvent(m_pFocus, UIEVENT_CHAR, nullptr, wParam, lParam, static_cast<WORD>(GetKeyStateFlags()));
        break;
    case WM_COMMAND:
        // A menu or accelerator command has no control handle in lParam and is not reflected.
        if (!lParam) break;
        return ReflectToChild(reinterpret_cast<HWND>(lParam), UIMSG_REFLECT_COMMAND, wParam, lParam, result);
    case WM_SYSCOMMAND:
        // The window carries system commands out before the manager sees them
        // (a skinned window passes on only the restore); the manager's part is
        // the full repaint a restored layered window needs.
        if ((wParam & 0xFFF0) == SC_RESTORE) m_bFullLayeredRepaint = true;
        result = 0;
        return true;
    case WM_TIMER:
        // The caret timer only flips the blink phase and repaints the caret rectangle.
        if (wParam == kCaretTimerId) {
            InvalidateRect(m_rcCaret);
            m_bCaretActive = !m_bCaretActive;
            break;
        }
        // Only the first live timer of this window with that id fires; the control receives its
        // own local id in wParam.
        for (int i = 0; i < m_aTimers.GetSize(); ++i) {
            TIMERINFO* timer = static_cast<TIMERINFO*>(m_aTimers.GetAt(i));
            if (timer->hWnd == m_hWndPaint && timer->uWinTimer == wParam && !timer->bKilled) {
                SendEvent(timer->pSender, UIEVENT_TIMER, timer->pSender, timer->nLocalID, 0);
                break;
            }
        }
        break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        if (!lParam) break;
        // The child control in lParam answers its own colour message, and its answer becomes the
        // result.
        return ReflectToChild(reinterpret_cast<HWND>(lParam), message + UIMSG_REFLECT_BASE, wParam, lParam, result);
    case WM_MOUSEMOVE:
        OnMouseMove(lParam);
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    // A double-click captures the pointer and makes the control the pressed one, so the following
    // button-up reaches it, but focus is not moved. Controls of another manager are ignored.
    case WM_LBUTTONDBLCLK: {
        ::SetFocus(m_hWndPaint);
        m_ptLastMousePos = PointOf(lParam);
        CControlUI* control = FindControl(m_ptLastMousePos);
        if (!Owns(control)) break;
        WORD keys = LOWORD(wParam);
        if (message == WM_LBUTTONDBLCLK) {
            ::SetCapture(m_hWndPaint);
            m_bMouseCapture = true;
            SendEvent(control, UIEVENT_DBLCLICK, control, 0, 0, keys);
            m_pEventClick = control;
            break;
        }
        m_pEventClick = control;
        control->SetFocus();
        ::SetCapture(m_hWndPaint);
        m_bMouseCapture = true;
        SendEvent(control, message == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_RBUTTONDOWN, control, wParam,
                  lParam, keys);
        // A left click ends this window's running effect.
        if (message == WM_LBUTTONDOWN) DropEffects();
        break;
    }
    case WM_LBUTTONUP: {
        // The mouse position is recorded even without a pending press. The button-up goes to the
        // pressed control even when the pointer has left it.
        m_ptLastMousePos = PointOf(lParam);
        if (!m_pEventClick) break;
        CControlUI* pressed = m_pEventClick;
        m_pEventClick = nullptr;
        ::ReleaseCapture();
        m_bMouseCapture = false;
        SendEvent(pressed, UIEVENT_BUTTONUP, pressed, wParam, lParam, LOWORD(wParam));
        break;
    }
    case WM_MOUSEWHEEL: {
        POINT pt = PointOf(lParam);
        ::ScreenToClient(m_hWndPaint, &pt);
        m_ptLastMousePos = pt;
        CControlUI* control = FindControl(pt);
        if (!Owns(control)) break;
        // Wheel position arrives in screen coordinates. The event's wParam is 1 when the wheel
        // turns toward the user (negative delta) and 0 otherwise.
        int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        SendEvent(control, UIEVENT_SCROLLWHEEL, control, delta < 0 ? 1 : 0, lParam,
                  static_cast<WORD>(GetKeyStateFlags()));
        // Hover follows the scrolled tree.
        ::SendMessageW(m_hWndPaint, WM_MOUSEMOVE, 0, MAKELPARAM(m_ptLastMousePos.x, m_ptLastMousePos.y));
        break;
    }
    case WM_MOUSEHOVER:
        OnMouseHover(lParam);
        return true;
    case WM_MOUSELEAVE:
        HideTooltip();
        // lParam -1 reads as the point (-1,-1), outside the client area the root is laid out in,
        // so OnMouseMove finds no control and the hover control gets its mouse-leave. Tracking is
        // still set during that call, so it is not armed again.
        if (m_bMouseTracking) ::SendMessageW(m_hWndPaint, WM_MOUSEMOVE, 0, static_cast<LPARAM>(-1));
        m_bMouseTracking = false;
        break;
    case WM_PRINTCLIENT:
        PrintClient(reinterpret_cast<HDC>(wParam), lParam);
        break;
    case UIMSG_EFFECT_FRAME:
        OnEffectFrame();
        return true;
    case UIMSG_RESTYLE:
        // wParam and lParam reach every control in the tree unchanged.
        if (m_pRoot) Restyle(m_pRoot, wParam, lParam);
        break;
    case UIMSG_DELAYED_CLEANUP:
        DrainDelayedCleanup();
        break;
    default:
        break;
    }
    DeliverQueuedNotifications();
    return false;
}

void CPaintManagerUI::OnMouseMove(LPARAM lParam) {
    // Tracking is armed once per entry into the window and ends when hover or leave fires. The
    // hover delay follows the tooltip's initial delay, or 400 ms before any tooltip exists.
    if (!m_bMouseTracking) {
        TRACKMOUSEEVENT tme = {};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_HOVER | TME_LEAVE;
        tme.hwndTrack = m_hWndPaint;
        tme.dwHoverTime = m_hwndTooltip
                              ? static_cast<DWORD>(::SendMessageW(m_hwndTooltip, TTM_GETDELAYTIME, TTDT_INITIAL, 0))
                              : 400;
        ::TrackMouseEvent(&tme);
        m_bMouseTracking = true;
    }
    m_ptLastMousePos = PointOf(lParam);
    CControlUI* control = FindControl(m_ptLastMousePos);
    // Over a control of another manager nothing changes, not even the hover.
    if (control && !Owns(control)) return;
    if (control != m_pEventHover && m_pEventHover) {
        CControlUI* old = m_pEventHover;
        m_pEventHover = nullptr;
        SendEvent(old, UIEVENT_MOUSELEAVE, old);
        HideTooltip();
    }
    if (control != m_pEventHover && control) {
        m_pEventHover = control;
        SendEvent(control, UIEVENT_MOUSEENTER, control);
    }
    // While a button is held, moves go to the pressed control rather than the one under the
    // pointer, so it can follow a drag.
    if (m_pEventClick)
        SendEvent(m_pEventClick, UIEVENT_MOUSEMOVE, m_pEventClick);
    else if (control)
        SendEvent(control, UIEVENT_MOUSEMOVE, control);
}

void CPaintManagerUI::OnMouseHover(LPARAM lParam) {
    // Hover ends tracking, so the next move arms it again and a later pause can show the tooltip
    // once more.
    m_bMouseTracking = false;
    POINT pt = PointOf(lParam);
    CControlUI* control = FindControl(pt);
    if (!control) return;
    // The hover event goes to the current hover control, while the tooltip is taken from the
    // control at the hover point.
    if (m_pEventHover) SendEvent(m_pEventHover, UIEVENT_MOUSEHOVER, m_pEventHover);
    ShowTooltip(control);
}

void CPaintManagerUI::ShowTooltip(CControlUI* control) {
    // An empty tip leaves any shown tooltip as it is.
    CUiString tip = control->GetToolTip();
    if (tip.IsEmpty()) return;
    m_sToolTipText = tip;  // the tool keeps a pointer to its text
    ::ZeroMemory(&m_ToolTip, sizeof(m_ToolTip));
    // The programs carry no common-controls 6 manifest, and the older
    // tooltip control refuses a record that counts the trailing reserved
    // field: no tooltip would ever show.
    m_ToolTip.cbSize = TTTOOLINFOW_V2_SIZE;
    m_ToolTip.uFlags = TTF_IDISHWND;
    m_ToolTip.hwnd = m_hWndPaint;
    // With TTF_IDISHWND the tool is the window itself, so one tool serves every control and is
    // rewritten for each.
    m_ToolTip.uId = reinterpret_cast<UINT_PTR>(m_hWndPaint);
    m_ToolTip.hinst = GetInstance();
    m_ToolTip.lpszText = const_cast<LPWSTR>(m_sToolTipText.GetData());
    m_ToolTip.rect = control->GetPos();
    // The tooltip window is created on first use and its tool added once; later calls only update
    // the tool's text and rectangle.
    if (!m_hwndTooltip) {
        m_hwndTooltip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWndPaint,
                                          nullptr, GetInstance(), nullptr);
        if (!m_hwndTooltip) return;
        ::SendMessageW(m_hwndTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&m_ToolTip));
    }
    ::SendMessageW(m_hwndTooltip, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&m_ToolTip));
    ::SendMessageW(m_hwndTooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&m_ToolTip));
}

void CPaintManagerUI::HideTooltip() {
    if (m_hwndTooltip) ::SendMessageW(m_hwndTooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&m_ToolTip));
}

// ---- painting ----

void CPaintManagerUI::InvalidateRect(const RECT& rcArea) {
    // Only what lies in the client area can ever need a paint; the rest
    // (rows scrolled far out of a list, controls being deleted) would cost a
    // round trip to the window system each for nothing.
    RECT rc = rcArea;
    // Without a window no clipping takes place and nothing goes to the system, but the layered
    // area still grows.
    if (m_hWndPaint) {
        RECT client;
        ::GetClientRect(m_hWndPaint, &client);
        if (!::IntersectRect(&rc, &rcArea, &client)) return;
    }
    RECT covered;
    // Only the largest single rectangle sent since the last paint is kept, not their union. With
    // (0,0,400,300) already sent, a caret rectangle (10,10,12,30) lies inside it and is not sent
    // again.
    const bool alreadyInvalid = ::IntersectRect(&covered, &rc, &m_rcSystemInvalid) && ::EqualRect(&covered, &rc);
    if (m_hWndPaint && !alreadyInvalid) {
        ::InvalidateRect(m_hWndPaint, &rc, FALSE);
        const auto area = [](const RECT& r) { return static_cast<long long>(r.right - r.left) * (r.bottom - r.top); };
        if (area(rc) > area(m_rcSystemInvalid)) m_rcSystemInvalid = rc;
    }
    // The layered area is the union of all requests, consumed by PaintLayered.
    if (::IsRectEmpty(&m_rcLayeredUpdate))
        m_rcLayeredUpdate = rc;
    else
        ::UnionRect(&m_rcLayeredUpdate, &m_rcLayeredUpdate, &rc);
}

void CPaintManagerUI::ReleaseOffscreen() {
    // The bits pointer belongs to the bitmap, so it is cleared with it.
    if (m_hDcOffscreen) ::DeleteDC(m_hDcOffscreen);
    if (m_hbmpOffscreen) ::DeleteObject(m_hbmpOffscreen);
    m_hDcOffscreen = nullptr;
    m_hbmpOffscreen = nullptr;
    m_pOffscreenBits = nullptr;
}

// Requires a root. The flag is cleared first, so a SetPos that requests another layout leaves it
// set for OnPaint to see.
void CPaintManagerUI::LayoutTree() {
    if (!m_bUpdateNeeded) return;
    m_bUpdateNeeded = false;
    RECT client;
    ::GetClientRect(m_hWndPaint, &client);
    // With an empty client area nothing is placed, yet the flag stays cleared and "windowinit" is
    // still sent.
    if (!::IsRectEmpty(&client)) {
        // When only some controls are marked, each visible marked control is placed again at its
        // current position, one per walk, until none is left.
        if (!m_pRoot->IsUpdateNeeded()) {
            CControlUI* previous = nullptr;
            while (CControlUI* control = m_pRoot->FindControl(MatchUpdateNeeded, nullptr,
                                                                UIFIND_VISIBLE | UIFIND_ME_FIRST)) {
                if (control == previous) break;  // a SetPos that does not clear its mark
                control->SetPos(control->GetPos());
                previous = control;
            }
        } else {
            // A layout of the root re-places the whole tree in the client area, except while the
            // window is minimised, and releases the offscreen buffer, whose size may no longer
            // fit.
            if (!::IsIconic(m_hWndPaint)) m_pRoot->SetPos(client);
            ReleaseOffscreen();
        }
    }
    // Sent once after each AttachRoot, with the root as sender.
    if (m_bFirstLayout) {
        m_bFirstLayout = false;
        SendNotify(m_pRoot, L"windowinit");
    }
}

bool CPaintManagerUI::OnPaint() {
    // Whatever happens next, the window's invalid area is the system's to tell again.
    ::SetRectEmpty(&m_rcSystemInvalid);
    RECT update = {0, 0, 0, 0};
    // Without an update area there is nothing to validate, so BeginPaint is skipped.
    if (!::GetUpdateRect(m_hWndPaint, &update, FALSE)) return true;
    PAINTSTRUCT ps = {};
    // Without a root the area is only validated, so the system stops asking for a paint.
    if (!m_pRoot) {
        ::BeginPaint(m_hWndPaint, &ps);
        ::EndPaint(m_hWndPaint, &ps);
        return true;
    }
    ::BeginPaint(m_hWndPaint, &ps);
    LayoutTree();

    if (m_bFocusNeeded) {
        // A layout still pending means positions are not final, so the focus choice waits for
        // another paint.
        if (m_bUpdateNeeded) {
            ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
        } else {
            // Moves forward from the current focus, wrapping to the first tab stop.
            CControlUI* target = FindTabStop(m_pFocus, true, nullptr);
            if (!target) target = FindTabStop(nullptr, true, nullptr);
            if (target) SetFocus(target);
            m_bFocusNeeded = false;
        }
    }

    // Layered windows paint through UpdateLayeredWindow, offscreen painting through a back buffer,
    // and otherwise straight into the paint DC.
    if (m_bLayered)
        PaintLayered(ps.rcPaint);
    else if (m_bOffscreenPaint)
        PaintOffscreen(ps.hdc, ps.rcPaint);
    else {
        int saved = ::SaveDC(ps.hdc);
        PaintRoot(ps.hdc, ps.rcPaint);
        ::RestoreDC(ps.hdc, saved);
        DrawCaret(ps.hdc, ps.rcPaint);
    }
    ::EndPaint(m_hWndPaint, &ps);
    // Each paint posts the next effect frame while this window has effect work.
    if (HasEffectWork()) ::PostMessageW(m_hWndPaint, UIMSG_EFFECT_FRAME, 0, 0);
    if (m_bUpdateNeeded) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
    return true;
}

// The tree, the caret and the controls that paint over everything, in that order.
void CPaintManagerUI::PaintTree(HDC hDC, const RECT& paintRect) {
    // Saving the DC state keeps the font and other selections from leaking out of the paint.
    int saved = ::SaveDC(hDC);
    PaintRoot(hDC, paintRect);
    DrawCaret(hDC, paintRect);
    for (int i = 0; i < m_aPostPaintControls.GetSize(); ++i)
        static_cast<CControlUI*>(m_aPostPaintControls.GetAt(i))->DoPostPaint(hDC, paintRect);
    ::RestoreDC(hDC, saved);
}

// Texts in the font already selected select nothing, and most use the
// default font: each selection costs a trip through the display driver
// (under Wine an X resource lookup per font selected).
void CPaintManagerUI::PaintRoot(HDC hDC, const RECT& paintRect) {
    // The default font is selected once before the tree paints.
    const TFontInfo* font = GetDefaultFontInfo();
    if (font && font->hFont) ::SelectObject(hDC, font->hFont);
    m_pRoot->DoPaint(hDC, paintRect);
}

void CPaintManagerUI::PaintOffscreen(HDC hDC, const RECT& paintRect) {
    // A buffer in the layered format is swapped for one compatible with the screen.
    if (m_hbmpOffscreen && m_bOffscreenLayered) ReleaseOffscreen();
    if (!m_hbmpOffscreen) {
        RECT client;
        ::GetClientRect(m_hWndPaint, &client);
        m_hDcOffscreen = ::CreateCompatibleDC(m_hDcPaint);
        m_hbmpOffscreen = ::CreateCompatibleBitmap(m_hDcPaint, client.right - client.left, client.bottom - client.top);
        m_bOffscreenLayered = false;
        // When either object cannot be made, nothing is painted this time and the next paint tries
        // again.
        if (!m_hDcOffscreen || !m_hbmpOffscreen) {
            ReleaseOffscreen();
            return;
        }
    }
    HGDIOBJ old = ::SelectObject(m_hDcOffscreen, m_hbmpOffscreen);
    PaintTree(m_hDcOffscreen, paintRect);
    ::BitBlt(hDC, paintRect.left, paintRect.top, paintRect.right - paintRect.left, paintRect.bottom - paintRect.top,
             m_hDcOffscreen, paintRect.left, paintRect.top, SRCCOPY);
    ::SelectObject(m_hDcOffscreen, old);
}

void CPaintManagerUI::PaintLayered(const RECT& requested) {
    LONG exStyle = ::GetWindowLongW(m_hWndPaint, GWL_EXSTYLE);
    // UpdateLayeredWindow works only on a window with WS_EX_LAYERED.
    if ((exStyle & WS_EX_LAYERED) == 0) ::SetWindowLongW(m_hWndPaint, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
    RECT client;
    ::GetClientRect(m_hWndPaint, &client);
    RECT paintRect = requested;
    // After a restore the whole client area is painted. Otherwise the requested area is joined
    // with the pending layered updates: (0,0,50,50) and (100,100,120,130) give (0,0,120,130).
    if (m_bFullLayeredRepaint) {
        m_bFullLayeredRepaint = false;
        paintRect = client;
    } else if (!::IsRectEmpty(&m_rcLayeredUpdate)) {
        ::UnionRect(&paintRect, &paintRect, &m_rcLayeredUpdate);
    }
    ::SetRectEmpty(&m_rcLayeredUpdate);
    ::IntersectRect(&paintRect, &paintRect, &client);

    int width = client.right - client.left, height = client.bottom - client.top;
    // A screen-compatible buffer is swapped for a 32-bit DIB whose pixels can be reached through
    // m_pOffscreenBits.
    if (m_hbmpOffscreen && !m_bOffscreenLayered) ReleaseOffscreen();
    if (!m_hbmpOffscreen) {
        void* bits = nullptr;
        m_hDcOffscreen = ::CreateCompatibleDC(m_hDcPaint);
        m_hbmpOffscreen = CreateBgraDib(m_hDcPaint, width, height, &bits);
        m_pOffscreenBits = static_cast<DWORD*>(bits);
        m_bOffscreenLayered = true;
        if (!m_hDcOffscreen || !m_hbmpOffscreen) {
            ReleaseOffscreen();
            return;
        }
    }
    ::GdiFlush();
    // GDI may batch its drawing, so it is flushed before the pixels are cleared directly.
    CRenderEngine::ClearPixels(paintRect, m_pOffscreenBits, width);

    HGDIOBJ old = ::SelectObject(m_hDcOffscreen, m_hbmpOffscreen);
    PaintTree(m_hDcOffscreen, paintRect);
    ::GdiFlush();
    // GDI leaves alpha 0 behind: whatever it drew becomes opaque.
    CRenderEngine::FillMissingAlpha(paintRect, m_pOffscreenBits, width);

    RECT window;
    ::GetWindowRect(m_hWndPaint, &window);
    POINT windowPos = {window.left, window.top};
    SIZE size = {window.right - window.left, window.bottom - window.top};
    POINT source = {0, 0};
    // Per-pixel alpha with full constant alpha; the whole window is updated from the buffer's
    // origin.
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::UpdateLayeredWindow(m_hWndPaint, nullptr, &windowPos, &size, m_hDcOffscreen, &source, 0, &bf, ULW_ALPHA);
    ::SelectObject(m_hDcOffscreen, old);
}

void CPaintManagerUI::PrintClient(HDC hDC, LPARAM flags) {
    // The root paints the whole client area into the given DC.
    if (!hDC) return;
    RECT client;
    ::GetClientRect(m_hWndPaint, &client);
    int saved = ::SaveDC(hDC);
    if (m_pRoot) PaintRoot(hDC, client);
    ::RestoreDC(hDC, saved);
    if ((flags & PRF_CHILDREN) == 0) return;
    saved = ::SaveDC(hDC);
    // Each child is printed with the DC origin moved to the child's place in this window's client
    // area, non-client parts included.
    for (HWND child = ::GetWindow(m_hWndPaint, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT rc;
        ::GetWindowRect(child, &rc);
        ::MapWindowPoints(HWND_DESKTOP, m_hWndPaint, reinterpret_cast<POINT*>(&rc), 2);
        ::SetWindowOrgEx(hDC, -rc.left, -rc.top, nullptr);
        ::SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(hDC), flags | PRF_NONCLIENT);
    }
    ::RestoreDC(hDC, saved);
}

// ---- emulated caret ----

bool CPaintManagerUI::ShowCaret(bool show) {
    // A repeated call changes nothing. Showing starts the blink timer at the system blink rate and
    // draws the caret at once; hiding stops the timer and erases it.
    if (m_bCaretShowing == show) return true;
    m_bCaretShowing = show;
    if (show) {
        ::SetTimer(m_hWndPaint, kCaretTimerId, ::GetCaretBlinkTime(), nullptr);
        if (!m_bCaretActive) {
            InvalidateRect(m_rcCaret);
            m_bCaretActive = true;
        }
    } else {
        ::KillTimer(m_hWndPaint, kCaretTimerId);
        if (m_bCaretActive) {
            InvalidateRect(m_rcCaret);
            m_bCaretActive = false;
        }
    }
    return true;
}

void CPaintManagerUI::SetCaretSize(int width, int height) {
    // Zero or negative sizes fall back to the system border size.
    if (width <= 0) width = ::GetSystemMetrics(SM_CXBORDER);
    if (height <= 0) height = ::GetSystemMetrics(SM_CYBORDER);
    // Both the old and the new rectangle are invalidated, so a shrinking caret leaves nothing
    // behind.
    InvalidateRect(m_rcCaret);
    m_rcCaret.right = m_rcCaret.left + width;
    m_rcCaret.bottom = m_rcCaret.top + height;
    InvalidateRect(m_rcCaret);
}

bool CPaintManagerUI::SetCaretPos(CControlUI* control, int x, int y) {
    // When the system caret cannot be moved, nothing changes and false is returned.
    if (!::SetCaretPos(x, y)) return false;
    m_pCaretOwner = control;
    RECT old = m_rcCaret;
    ::OffsetRect(&m_rcCaret, x - m_rcCaret.left, y - m_rcCaret.top);
    InvalidateRect(old);
    InvalidateRect(m_rcCaret);
    return true;
}

void CPaintManagerUI::DrawCaret(HDC hDC, const RECT& rcPaint) {
    // The caret is drawn only while its owner has focus and the window has keyboard focus;
    // otherwise the blink stops and the caret is erased.
    if (!m_pCaretOwner || !m_pCaretOwner->IsFocused() || ::GetFocus() != m_hWndPaint) {
        ::KillTimer(m_hWndPaint, kCaretTimerId);
        if (m_bCaretActive) InvalidateRect(m_rcCaret);
        m_bCaretActive = false;
        return;
    }
    // The blink's off phase draws nothing, and only the part inside the paint area is drawn.
    if (!m_bCaretActive || !m_bCaretShowing) return;
    RECT visible;
    if (!::IntersectRect(&visible, &rcPaint, &m_rcCaret)) return;
    // The caret takes the colour of the text it stands in ("textcolor" of its
    // owner). An owner without one, or with one written without an alpha byte
    // ("#333333", which would fill nothing), gets the window's default text
    // colour, drawn opaque as text is even when that one has no alpha byte either.
    DWORD color = m_pCaretOwner->GetAttribute(L"textcolor").dwValue;
    if ((color & 0xFF000000) == 0) color = GetDefaultFontColor() | 0xFF000000;
    CRenderEngine::DrawColor(hDC, visible, color);
}

// ---- control effects ----

void CPaintManagerUI::AddAnimationJob(const tagEffectJob& job) {
    tagEffectJob queued = job;
    // The job is tied to this window, and the repaint makes OnPaint post the frame that starts it.
    queued.hWnd = m_hWndPaint;
    CEffectSpooler::Instance().AddJob(queued);
    if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

bool CPaintManagerUI::HasEffectWork() const {
    const CEffectSpooler& spooler = CEffectSpooler::Instance();
    if (!m_hWndPaint) return false;
    // A prepared animation belongs to one window; before that, any queued job for this window
    // counts.
    if (spooler.IsPrepared()) return spooler.GetWindow() == m_hWndPaint;
    for (int i = 0; i < spooler.JobCount(); ++i)
        if (spooler.JobAt(i)->hWnd == m_hWndPaint) return true;
    return false;
}

// Another window's running animation is left alone.
void CPaintManagerUI::DropEffects() {
    CEffectSpooler& spooler = CEffectSpooler::Instance();
    if (spooler.IsPrepared() && spooler.GetWindow() != m_hWndPaint) return;
    // CleanUp runs only when there is something to clean.
    if (spooler.JobCount() > 0 || spooler.IsInitialised()) spooler.CleanUp();
}

void CPaintManagerUI::OnEffectFrame() {
    CEffectSpooler& spooler = CEffectSpooler::Instance();
    // While prepared, each frame renders once and cleans up when Render fails or ends. The window
    // is validated so it is not painted in between, then invalidated so the next paint posts the
    // following frame.
    if (spooler.IsPrepared()) {
        if (spooler.GetWindow() != m_hWndPaint) return;
        if (!spooler.Render()) spooler.CleanUp();
        PAINTSTRUCT ps = {};
        ::BeginPaint(m_hWndPaint, &ps);
        ::EndPaint(m_hWndPaint, &ps);
        ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
        return;
    }
    if (!HasEffectWork()) return;
    // Spooler state left by another window is cleaned up before this window starts its own.
    if (spooler.IsInitialised() && spooler.GetWindow() != m_hWndPaint) spooler.CleanUp();
    // Without Direct3D the jobs are dropped and the window paints as usual.
    if (!spooler.Init(m_hWndPaint) || !spooler.PrepareAnimation(m_hWndPaint)) spooler.CleanUp();
    ::InvalidateRect(m_hWndPaint, nullptr, TRUE);
}

}  // namespace UiLib
