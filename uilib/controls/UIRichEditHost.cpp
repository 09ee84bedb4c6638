/*
 * Hosts the rich edit text services windowlessly inside a CRichEditUI control. Init loads
 * msftedit.dll and creates the services with this object as their ITextHost, and the services then
 * call back through the Tx* methods for DCs, scroll bars, caret, timers, capture and format
 * defaults. The host passes those callbacks on to the owning control and its paint manager. It
 * keeps the client rectangle, character and paragraph formats, style bits and a flag word that the
 * getters report. Setters change that state and then tell the services which property bit changed
 * through PropertyChanged. Init must succeed before any call that needs m_pServices, and the
 * object lives by its COM reference count.
 */
#include "controls/UIRichEditHost.h"

#include "controls/UIRichEdit.h"
#include "core/manager/UIManager.h"
#include "core/manager/UIScrollBar.h"

#include <cwchar>

namespace UiLib {

namespace {
// The interface identifiers of the text services and their host.
const IID kIidTextServices = {0x8D33F740, 0xCF58, 0x11CE, {0xA8, 0x9D, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};
const IID kIidTextHost = {0xC5BDD8D0, 0xD26E, 0x11CE, {0xA8, 0x9E, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};

// Signature of the library's exported CreateTextServices, which Init looks up at run time.
typedef HRESULT(WINAPI* CreateTextServicesProc)(IUnknown*, ITextHost*, IUnknown**);

// Units the services work in: extents are in HIMETRIC, at 2540 per inch, and font heights are in
// twips, at 1440 per inch.
const LONG kHimetricPerInch = 2540;
const LONG kTwipsPerInch = 1440;

// Reads a device capability such as LOGPIXELSY from the given DC. When no DC is given, it reads
// from a screen DC that is fetched and released on the spot.
int DeviceDpi(HDC dc, int index) {
    if (dc) return ::GetDeviceCaps(dc, index);
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, index);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}
}  // namespace

CTxtWinHost::CTxtWinHost() = default;

// The services are deactivated and released before the library that holds their code is freed, so
// Release never calls into an unloaded module.
CTxtWinHost::~CTxtWinHost() {
    if (m_pServices) {
        m_pServices->OnTxInPlaceDeactivate();
        m_pServices->Release();
    }
    if (m_hRichEditLibrary) ::FreeLibrary(m_hRichEditLibrary);
}

// Converts the library's 0xAARRGGBB colour to a COLORREF, dropping alpha and swapping red and blue
// into place: 0xFF336699 becomes 0x00996633. Pure black, whatever its alpha, is first nudged to
// blue 1, so the result is never zero.
COLORREF CTxtWinHost::ToTextColor(DWORD argb) {
    if ((argb & 0x00FFFFFF) == 0) argb += 1;
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// The window the paint manager draws into, or null when the control or its manager is not
// attached.
HWND CTxtWinHost::PaintWindow() const {
    CPaintManagerUI* manager = m_re ? m_re->GetManager() : nullptr;
    return manager ? manager->GetPaintWindow() : nullptr;
}

// Rebuilds m_cf from a font but keeps the current text colour, because the reset wipes the whole
// struct. The pixel height becomes twips against the vertical DPI: lfHeight -16 at 96 DPI gives
// 16*1440/96 = 240 twips. A null font leaves the LOGFONT zeroed, and with an unreadable DPI the
// height stays at zero.
void CTxtWinHost::BuildCharFormat(HFONT font) {
    LOGFONTW lf = {};
    if (font) ::GetObjectW(font, sizeof(lf), &lf);
    CPaintManagerUI* manager = m_re ? m_re->GetManager() : nullptr;
    const int dpiY = DeviceDpi(manager ? manager->GetPaintDC() : nullptr, LOGPIXELSY);
    const DWORD colour = m_cf.crTextColor;
    m_cf = CHARFORMAT2W{};
    m_cf.cbSize = sizeof(m_cf);
    m_cf.dwMask = CFM_SIZE | CFM_OFFSET | CFM_FACE | CFM_CHARSET | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
    const LONG height = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    m_cf.yHeight = dpiY > 0 ? height * kTwipsPerInch / dpiY : 0;
    m_cf.yOffset = 0;
    m_cf.crTextColor = colour;
    if (lf.lfWeight >= FW_BOLD) m_cf.dwEffects |= CFE_BOLD;
    if (lf.lfItalic) m_cf.dwEffects |= CFE_ITALIC;
    if (lf.lfUnderline) m_cf.dwEffects |= CFE_UNDERLINE;
    m_cf.bCharSet = lf.lfCharSet;
    m_cf.bPitchAndFamily = lf.lfPitchAndFamily;
    // At most LF_FACESIZE-1 characters are copied, so the freshly zeroed struct keeps its last
    // character as the terminator.
    std::wcsncpy(m_cf.szFaceName, lf.lfFaceName, LF_FACESIZE - 1);
}

// Fills in all host state from the owner and then creates the services. Returns false if the
// library, its export, the services object or the initial text fails. On failure the library
// handle stays loaded until the destructor frees it.
bool CTxtWinHost::Init(CRichEditUI* owner, DWORD style, const wchar_t* text) {
    m_re = owner;
    DWORD colour = owner->GetTextColor();
    // A zero text colour falls back to the manager's default font colour.
    if (colour == 0 && owner->GetManager()) colour = owner->GetManager()->GetDefaultFontColor();
    m_cf.crTextColor = ToTextColor(colour);
    HFONT font = nullptr;
    if (CPaintManagerUI* manager = owner->GetManager()) {
        // A negative font index, or one the manager cannot resolve, falls back to the manager's
        // default font.
        font = owner->GetFont() >= 0 ? manager->GetFont(owner->GetFont()) : nullptr;
        if (!font) font = manager->GetDefaultFontInfo()->hFont;
    }
    BuildCharFormat(font);

    m_pf = PARAFORMAT2{};
    m_pf.cbSize = sizeof(m_pf);
    m_pf.dwMask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_TABSTOPS | PFM_NUMBERING |
                  PFM_RTLPARA | PFM_OFFSETINDENT;
    m_pf.wAlignment = PFA_LEFT;
    // There is one default tab stop, at 720 twips, which is half an inch.
    m_pf.cTabCount = 1;
    m_pf.rgxTabs[0] = 720;

    if (owner->IsRich()) m_dwFlags |= kRich;
    m_dwMaxLength = owner->GetLimitText();
    m_dwStyle = style;
    // Words wrap only when neither horizontal auto-scroll nor a horizontal bar is asked for.
    if ((style & (ES_AUTOHSCROLL | WS_HSCROLL)) == 0) m_dwFlags |= kWordWrap;
    if (style & ES_CENTER)
        m_pf.wAlignment = PFA_CENTER;
    else if (style & ES_RIGHT)
        m_pf.wAlignment = PFA_RIGHT;
    m_dwFlags |= kInPlaceActive;

    // Formats, style and flags are filled in before the services are created, so any getter the
    // services call during creation reads them.
    m_hRichEditLibrary = ::LoadLibraryW(L"msftedit.dll");
    if (!m_hRichEditLibrary) return false;
    auto create = reinterpret_cast<CreateTextServicesProc>(
        reinterpret_cast<void*>(::GetProcAddress(m_hRichEditLibrary, "CreateTextServices")));
    if (!create) return false;
    IUnknown* unknown = nullptr;
    if (FAILED(create(nullptr, this, &unknown)) || !unknown) return false;
    // Only the text-services interface is kept; the IUnknown reference from the factory is dropped
    // once the query is done.
    HRESULT hr = unknown->QueryInterface(kIidTextServices, reinterpret_cast<void**>(&m_pServices));
    unknown->Release();
    if (FAILED(hr) || !m_pServices) {
        m_pServices = nullptr;
        return false;
    }
    // Null or empty text is not sent, so the services start with no text.
    if (text && *text && FAILED(m_pServices->TxSetText(text))) return false;
    return true;
}

// Tells the services that a property changed. Before Init succeeds this does nothing.
void CTxtWinHost::PropertyChanged(DWORD bit, DWORD value) {
    if (m_pServices) m_pServices->OnTxPropertyBitsChange(bit, value);
}

// Stores the rectangle and converts its pixel size to HIMETRIC for TxGetExtent: 200 pixels at 96
// DPI gives MulDiv(200, 2540, 96) = 5292, since MulDiv rounds.
void CTxtWinHost::SetClientRect(const RECT& rc) {
    m_rcClient = rc;
    CPaintManagerUI* manager = m_re ? m_re->GetManager() : nullptr;
    HDC dc = manager ? manager->GetPaintDC() : nullptr;
    m_sizelExtent.cx = ::MulDiv(rc.right - rc.left, kHimetricPerInch, DeviceDpi(dc, LOGPIXELSX));
    m_sizelExtent.cy = ::MulDiv(rc.bottom - rc.top, kHimetricPerInch, DeviceDpi(dc, LOGPIXELSY));
    PropertyChanged(TXTBIT_EXTENTCHANGE, TXTBIT_EXTENTCHANGE);
}

void CTxtWinHost::SetTransparent(bool transparent) {
    if (transparent)
        m_dwFlags |= kTransparent;
    else
        m_dwFlags &= ~kTransparent;
    PropertyChanged(TXTBIT_BACKSTYLECHANGE, 0);
}

void CTxtWinHost::SetRich(bool rich) {
    if (rich)
        m_dwFlags |= kRich;
    else
        m_dwFlags &= ~kRich;
    PropertyChanged(TXTBIT_RICHTEXT, rich ? TXTBIT_RICHTEXT : 0);
}

void CTxtWinHost::SetFont(HFONT font) {
    if (!font) return;
    BuildCharFormat(font);
    PropertyChanged(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
}

void CTxtWinHost::SetColor(DWORD argb) {
    m_cf.crTextColor = ToTextColor(argb);
    PropertyChanged(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
}

void CTxtWinHost::SetMaxLength(DWORD characters) {
    m_dwMaxLength = characters;
    PropertyChanged(TXTBIT_MAXLENGTHCHANGE, TXTBIT_MAXLENGTHCHANGE);
}

// The in-place flag is raised before activation and dropped again if activation fails, so it ends
// up matching the result. Returns false before Init.
bool CTxtWinHost::SetActive(bool active) {
    if (!m_pServices) return false;
    if (active) {
        m_dwFlags |= kInPlaceActive;
        if (FAILED(m_pServices->OnTxInPlaceActivate(&m_rcClient))) {
            m_dwFlags &= ~kInPlaceActive;
            return false;
        }
        return true;
    }
    m_pServices->OnTxInPlaceDeactivate();
    m_dwFlags &= ~kInPlaceActive;
    return true;
}

// Lets the services set the cursor for a point inside the client rectangle. Outside it, or before
// Init, it returns false and leaves the caller to choose a cursor. The client rectangle is passed
// only while the host is not in-place active.
bool CTxtWinHost::DoSetCursor(const POINT& pt) {
    if (!m_pServices || !::PtInRect(&m_rcClient, pt)) return false;
    CPaintManagerUI* manager = m_re->GetManager();
    const RECT* client = (m_dwFlags & kInPlaceActive) ? nullptr : &m_rcClient;
    m_pServices->OnTxSetCursor(DVASPECT_CONTENT, -1, nullptr, nullptr, manager ? manager->GetPaintDC() : nullptr,
                               nullptr, client, pt.x, pt.y);
    return true;
}

// ---- IUnknown ----

HRESULT CTxtWinHost::QueryInterface(REFIID riid, void** object) {
    // Answers only IUnknown and the text host interface, adding a reference for each.
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIidTextHost)) {
        *object = static_cast<ITextHost*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CTxtWinHost::AddRef() { return ++m_cRefs; }

// The last Release deletes the object, so the host must be heap-allocated and held only through
// references.
ULONG CTxtWinHost::Release() {
    const ULONG left = --m_cRefs;
    if (left == 0) delete this;
    return left;
}

// ---- ITextHost ----

HDC CTxtWinHost::TxGetDC() {
    CPaintManagerUI* manager = m_re ? m_re->GetManager() : nullptr;
    return manager ? manager->GetPaintDC() : nullptr;
}

// Nothing is released, because TxGetDC hands out the paint manager's own DC.
INT CTxtWinHost::TxReleaseDC(HDC) { return 1; }

// Shows or hides the control's own scroll bars and skips any bar the control lacks.
WINBOOL CTxtWinHost::TxShowScrollBar(INT fnBar, WINBOOL fShow) {
    CScrollBarUI* vertical = m_re->GetVerticalScrollBar();
    CScrollBarUI* horizontal = m_re->GetHorizontalScrollBar();
    if (vertical && (fnBar == SB_VERT || fnBar == SB_BOTH)) vertical->SetVisible(fShow != FALSE);
    if (horizontal && (fnBar == SB_HORZ || fnBar == SB_BOTH)) horizontal->SetVisible(fShow != FALSE);
    return TRUE;
}

// Enables the requested bar and keeps the other one only if it already exists. The bar is then
// shown unless both of its arrows are disabled.
WINBOOL CTxtWinHost::TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) {
    const bool hasVertical = m_re->GetVerticalScrollBar() != nullptr;
    const bool hasHorizontal = m_re->GetHorizontalScrollBar() != nullptr;
    if (fuSBFlags == SB_VERT)
        m_re->EnableScrollBar(true, hasHorizontal);
    else if (fuSBFlags == SB_HORZ)
        m_re->EnableScrollBar(hasVertical, true);
    else if (fuSBFlags == SB_BOTH)
        m_re->EnableScrollBar(true, true);
    const bool show = fuArrowflags != ESB_DISABLE_BOTH;
    if (fuSBFlags == SB_VERT || fuSBFlags == SB_BOTH) m_re->GetVerticalScrollBar()->SetVisible(show);
    if (fuSBFlags == SB_HORZ || fuSBFlags == SB_BOTH) m_re->GetHorizontalScrollBar()->SetVisible(show);
    return TRUE;
}

// A bar is shown only when the content is longer than the client side, and the excess becomes its
// range. Range 0..500 against a client 300 pixels high gives 200, while 0..250 gives -50 and hides
// the bar. The redraw flag is ignored.
WINBOOL CTxtWinHost::TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, WINBOOL) {
    CScrollBarUI* bar = fnBar == SB_VERT ? m_re->GetVerticalScrollBar() : m_re->GetHorizontalScrollBar();
    if (!bar) return TRUE;
    const LONG client = fnBar == SB_VERT ? m_rcClient.bottom - m_rcClient.top : m_rcClient.right - m_rcClient.left;
    const LONG excess = nMaxPos - nMinPos - client;
    if (excess > 0) {
        bar->SetVisible(true);
        bar->SetScrollRange(excess);
    } else {
        bar->SetVisible(false);
    }
    return TRUE;
}

WINBOOL CTxtWinHost::TxSetScrollPos(INT fnBar, INT nPos, WINBOOL) {
    CScrollBarUI* bar = fnBar == SB_VERT ? m_re->GetVerticalScrollBar() : m_re->GetHorizontalScrollBar();
    if (bar) bar->SetScrollPos(nPos);
    return TRUE;
}

// A null rectangle means the whole client area. Both the window and the manager's dirty region are
// marked.
void CTxtWinHost::TxInvalidateRect(LPCRECT prc, WINBOOL) {
    HWND window = PaintWindow();
    const RECT area = prc ? *prc : m_rcClient;
    if (window) ::InvalidateRect(window, &area, FALSE);
    if (CPaintManagerUI* manager = m_re->GetManager()) manager->InvalidateRect(area);
}

// The control decides whether the view change needs a repaint.
void CTxtWinHost::TxViewChange(WINBOOL) {
    if (m_re->OnTxViewChanged()) m_re->Invalidate();
}

bool CTxtWinHost::UsesEmulatedCaret() const {
    // A background-transparent (layered) window shows no system caret: the
    // paint manager draws one instead.
    CPaintManagerUI* manager = m_re->GetManager();
    return manager && manager->IsBackgroundTransparent();
}

WINBOOL CTxtWinHost::TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) {
    // The system caret is made in both cases: the manager's caret follows its
    // position and takes its size.
    if (UsesEmulatedCaret()) m_re->GetManager()->SetCaretSize(xWidth, yHeight);
    return ::CreateCaret(PaintWindow(), hbmp, xWidth, yHeight);
}

// The emulated caret stays hidden on a read-only, hidden or disabled control, whatever fShow asks
// for.
WINBOOL CTxtWinHost::TxShowCaret(WINBOOL fShow) {
    if (UsesEmulatedCaret()) {
        const bool canShow = !m_re->IsReadOnly() && m_re->IsVisible() && m_re->IsEnabled();
        return m_re->GetManager()->ShowCaret(fShow && canShow);
    }
    return fShow ? ::ShowCaret(PaintWindow()) : ::HideCaret(PaintWindow());
}

WINBOOL CTxtWinHost::TxSetCaretPos(INT x, INT y) {
    if (UsesEmulatedCaret()) return m_re->GetManager()->SetCaretPos(m_re, x, y);
    return ::SetCaretPos(x, y);
}

// The flag is raised even when no manager can run the timer; in that case the result reports
// failure.
WINBOOL CTxtWinHost::TxSetTimer(UINT idTimer, UINT uTimeout) {
    m_dwFlags |= kTimer;
    CPaintManagerUI* manager = m_re->GetManager();
    return manager && manager->SetTimer(m_re, idTimer, uTimeout);
}

void CTxtWinHost::TxKillTimer(UINT idTimer) {
    if (CPaintManagerUI* manager = m_re->GetManager()) manager->KillTimer(m_re, idTimer);
    m_dwFlags &= ~kTimer;
}

void CTxtWinHost::TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) {}

// The manager's capture state follows, so its own mouse handling and other
// controls' filters know the text services hold the mouse.
void CTxtWinHost::TxSetCapture(WINBOOL fCapture) {
    CPaintManagerUI* manager = m_re->GetManager();
    if (fCapture) {
        if (manager) manager->SetCapture();
        m_dwFlags |= kCaptured;
    } else {
        // Without a manager, the system capture is released directly.
        if (manager)
            manager->ReleaseCapture();
        else
            ::ReleaseCapture();
        m_dwFlags &= ~kCaptured;
    }
}

void CTxtWinHost::TxSetFocus() { m_re->SetFocus(); }

void CTxtWinHost::TxSetCursor(HCURSOR hcur, WINBOOL) { ::SetCursor(hcur); }

WINBOOL CTxtWinHost::TxScreenToClient(LPPOINT lppt) { return ::ScreenToClient(PaintWindow(), lppt); }

WINBOOL CTxtWinHost::TxClientToScreen(LPPOINT lppt) { return ::ClientToScreen(PaintWindow(), lppt); }

HRESULT CTxtWinHost::TxActivate(LONG*) { return S_OK; }
HRESULT CTxtWinHost::TxDeactivate(LONG) { return S_OK; }

// These getters hand out the host's stored values and always succeed.
HRESULT CTxtWinHost::TxGetClientRect(LPRECT prc) {
    *prc = m_rcClient;
    return S_OK;
}

HRESULT CTxtWinHost::TxGetViewInset(LPRECT prc) {
    *prc = RECT{0, 0, 0, 0};
    return S_OK;
}

// CHARFORMAT2W begins with the CHARFORMATW layout, and the cbSize set in BuildCharFormat tells the
// services that the larger struct lies behind the pointer. PARAFORMAT2 and its cbSize from Init
// work the same way.
HRESULT CTxtWinHost::TxGetCharFormat(const CHARFORMATW** ppCF) {
    *ppCF = reinterpret_cast<const CHARFORMATW*>(&m_cf);
    return S_OK;
}

HRESULT CTxtWinHost::TxGetParaFormat(const PARAFORMAT** ppPF) {
    *ppPF = reinterpret_cast<const PARAFORMAT*>(&m_pf);
    return S_OK;
}

// A system colour of zero, which is black, is reported as 1, in line with ToTextColor's handling
// of black.
COLORREF CTxtWinHost::TxGetSysColor(int nIndex) {
    const COLORREF colour = ::GetSysColor(nIndex);
    return colour == 0 ? 1 : colour;
}

HRESULT CTxtWinHost::TxGetBackStyle(TXTBACKSTYLE* pstyle) {
    *pstyle = (m_dwFlags & kTransparent) ? TXTBACK_TRANSPARENT : TXTBACK_OPAQUE;
    return S_OK;
}

HRESULT CTxtWinHost::TxGetMaxLength(DWORD* plength) {
    *plength = m_dwMaxLength;
    return S_OK;
}

// Only the scroll-related style bits are passed on.
HRESULT CTxtWinHost::TxGetScrollBars(DWORD* pdwScrollBar) {
    *pdwScrollBar = m_dwStyle & (WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_DISABLENOSCROLL);
    return S_OK;
}

HRESULT CTxtWinHost::TxGetPasswordChar(TCHAR* pch) {
    *pch = m_chPasswordChar;
    return S_OK;
}

HRESULT CTxtWinHost::TxGetAcceleratorPos(LONG* pcp) {
    *pcp = m_laccelpos;
    return S_OK;
}

HRESULT CTxtWinHost::TxGetExtent(LPSIZEL lpExtent) {
    *lpExtent = m_sizelExtent;
    return S_OK;
}

HRESULT CTxtWinHost::OnTxCharFormatChange(const CHARFORMATW*) { return S_OK; }
HRESULT CTxtWinHost::OnTxParaFormatChange(const PARAFORMAT*) { return S_OK; }

// Builds the bits from flags and style, then keeps only those in the mask. With a read-only style
// and mask TXTBIT_READONLY, only TXTBIT_READONLY comes back. Selection is reported hidden unless
// the style has ES_NOHIDESEL.
HRESULT CTxtWinHost::TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) {
    DWORD bits = 0;
    if (m_dwFlags & kRich) bits |= TXTBIT_RICHTEXT;
    if (m_dwStyle & ES_MULTILINE) bits |= TXTBIT_MULTILINE;
    if (m_dwStyle & ES_READONLY) bits |= TXTBIT_READONLY;
    if (m_dwStyle & ES_PASSWORD) bits |= TXTBIT_USEPASSWORD;
    if (!(m_dwStyle & ES_NOHIDESEL)) bits |= TXTBIT_HIDESELECTION;
    if (m_dwFlags & kWordSelection) bits |= TXTBIT_AUTOWORDSEL;
    if (m_dwFlags & kWordWrap) bits |= TXTBIT_WORDWRAP;
    if (m_dwFlags & kAllowBeep) bits |= TXTBIT_ALLOWBEEP;
    if (m_dwFlags & kSaveSelection) bits |= TXTBIT_SAVESELECTION;
    *pdwBits = bits & dwMask;
    return S_OK;
}

// On a resize request, the client rectangle takes the requested size and keeps its top-left
// corner, and the extent is updated to match. Every notification, that one included, is then
// passed to the control.
HRESULT CTxtWinHost::TxNotify(DWORD iNotify, void* pv) {
    if (iNotify == EN_REQUESTRESIZE && pv) {
        const REQRESIZE* request = static_cast<const REQRESIZE*>(pv);
        RECT rc = m_rcClient;
        rc.right = rc.left + (request->rc.right - request->rc.left);
        rc.bottom = rc.top + (request->rc.bottom - request->rc.top);
        SetClientRect(rc);
    }
    m_re->OnTxNotify(iNotify, pv);
    return S_OK;
}

// The services are given no input method context.
HIMC CTxtWinHost::TxImmGetContext() { return nullptr; }
void CTxtWinHost::TxImmReleaseContext(HIMC) {}

HRESULT CTxtWinHost::TxGetSelectionBarWidth(LONG* lSelBarWidth) {
    *lSelBarWidth = m_lSelBarWidth;
    return S_OK;
}

}  // namespace UiLib
