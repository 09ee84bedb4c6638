/*
 * Implements the main frame window: the constructor attaches the frame log and a device
 * enumerator, CreateControl builds the skin's custom controls (the plug-in page comes from
 * Brevlin.dll), and OnWindowReady sets the icons, then runs Init, which loads Hemlar.dll, finds
 * the web panes and controls and starts three timers. A one-shot timer defers the updater thread,
 * the start-up report thread and the local request server until after the first paint.
 * HandleMessage handles frame-level messages (close-to-hide, device broadcasts, timers, copy
 * data), then passes the rest to OnAppMessage for the private appmsg messages and finally to
 * OnPhoneLinkMessage. Notify routes button clicks, giving the summary and frame handlers the first
 * look. StopServices runs from the destructor, which OnFinalMessage triggers by deleting the
 * frame.
 */
#include <winsock2.h>

#include "MainFrame.h"

#include <shellapi.h>

#include <process.h>
#include <windowsx.h>

#include "device/DeviceEnumerator.h"
#include "device/UsbArrival.h"
#include "dialogs/QuestionBack.h"
#include "dialogs/SmallDialogs.h"
#include "frame/MyphoneUI.h"
#include "messages/AppMessages.h"
#include "frame/VersionText.h"
#include "log/FrameLog.h"
#include "net/ApiRequests.h"
#include "util/Helpers.h"
#include "util/ProcessUtil.h"
#include "web/WkeEngine.h"
#include "web/WkeWebkitUI.h"

#include "controls/UITabLayout.h"

using namespace UiLib;

namespace {

// One resource id serves both icon sizes loaded in OnWindowReady.
constexpr int kIconResource = 109;
// One-shot: the first tick kills it and runs StartAfterFirstPaint.
constexpr UINT_PTR kAfterFirstPaintTimer = 0x7A31;  // above the ids the paint manager gives controls
// Null until Init sets it, so a msgBox call before then fails IsWindow and is dropped.
HWND g_scriptWindow = nullptr;

// Signature of the "new_CBrevlinsUI" export that CreateControl looks up.
typedef CControlUI*(__cdecl* NewBrevlinsFn)(CPaintManagerUI* manager);

// Bound as the two-argument "msgBox" script function; the narrow first argument becomes wParam and
// the wide second argument becomes lParam of appmsg::kPackageJson, which OnAppMessage hands to
// SendRomToDownloader; the script always gets undefined back.
jsValue WKE_CALL OnScriptMsgBox(jsExecState es) {
    WkeEngine& engine = WkeEngine::Instance();
    const char* json = engine.ToString(es, engine.Arg(es, 0));
    const wchar_t* text = engine.ToStringW(es, engine.Arg(es, 1));
    // Sent, not posted: the engine's texts are valid only during this call.
    if (IsWindow(g_scriptWindow))
        SendMessageW(g_scriptWindow, appmsg::kPackageJson, reinterpret_cast<WPARAM>(json), reinterpret_cast<LPARAM>(text));
    return engine.Undefined();
}

// No-op callbacks; kQuietClient installs them on the recommendation view so its title and URL
// changes are ignored.
void WKE_CALL IgnoreTitle(const wkeClientHandler*, const wchar_t*) {}
void WKE_CALL IgnoreUrl(const wkeClientHandler*, const wchar_t*) {}
const wkeClientHandler kQuietClient = {&IgnoreTitle, &IgnoreUrl};

// Thread body that launches Quellart.exe from the module folder; its caller closes the handle at
// once, so nothing waits on it.
unsigned __stdcall RunUpdaterThread(void*) {
    StartUpdaterProcess((GetModuleFolderA() + "\\Quellart.exe").c_str());
    return 0;
}

}  // namespace

HWND ScriptCallbackWindow() { return g_scriptWindow; }

// Does nothing when no window matches both the class and the title.
void CloseDownloaderWindow() {
    if (HWND downloader = FindWindowW(L"CPellarinesFrame", L"Downloader")) SendMessageW(downloader, WM_CLOSE, 0, 0);
}

// The log is attached before anything else logs; devices_ is handed to the start-up report later.
VOvoduReridOro::VOvoduReridOro() : devices_(std::make_unique<SetupApiDeviceEnumerator>()) {
    AttachFrameLog(GetModuleFolderW() + L"\\log\\frame.log");
    LOG4CPLUS_WARN(FrameLogger(), LOG4CPLUS_TEXT("This is a <Warn> log message... VOvoduReridOro"));
}

// Reached through OnFinalMessage's delete; the mutex is closed only when Init created it.
VOvoduReridOro::~VOvoduReridOro() {
    StopServices();
    if (ticketsMutex_) CloseHandle(ticketsMutex_);
}

void VOvoduReridOro::StopServices() {
    // Stopped before the web engine shuts down; the stop keeps answering the
    // workers' sent messages while it waits for them.
    localServer_.Stop();
    client_.Stop();
    RemoveTrayIcon();
}

// The downloader is closed first; after the base call, `delete this` must be the last use of the
// frame.
void VOvoduReridOro::OnFinalMessage(HWND hWnd) {
    CloseDownloaderWindow();
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

CControlUI* VOvoduReridOro::Find(const wchar_t* name) const {
    // The const_cast is needed because the paint manager's lookup is not const; the result is null
    // when no control has that name.
    return const_cast<CPaintManagerUI&>(m_PaintManager).FindControl(name);
}

// Class names match case-insensitively; an unknown name yields nullptr.
CControlUI* VOvoduReridOro::CreateControl(const wchar_t* className) {
    if (_wcsicmp(className, L"MyphoneUI") == 0) return new CMyphoneUI(&m_PaintManager);
    if (_wcsicmp(className, L"wkeWebkit") == 0) return new CWkeWebkitUI;
    if (_wcsicmp(className, L"BrevlinsUI") == 0) {
        // Loaded when the skin asks for a BrevlinsUI; if the load or the export lookup fails, the
        // library is released and no control is made.
        brevlin_ = LoadLibraryW((GetModuleFolderW() + L"\\Brevlin.dll").c_str());
        // The cast goes through void* to turn GetProcAddress's result into the factory's pointer
        // type.
        auto create = brevlin_ ? reinterpret_cast<NewBrevlinsFn>(
                                     reinterpret_cast<void*>(GetProcAddress(brevlin_, "new_CBrevlinsUI")))
                               : nullptr;
        if (!create) {
            if (brevlin_) FreeLibrary(brevlin_);
            brevlin_ = nullptr;
            return nullptr;
        }
        plugin_ = create(&m_PaintManager);
        return plugin_;
    }
    return nullptr;
}

// Only icons that actually loaded are set; Init runs before the shadow is attached.
void VOvoduReridOro::OnWindowReady() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HICON big = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    HICON small = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                LR_DEFAULTCOLOR));
    if (big) SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (small) SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    Init();
    AttachShadow();
}

void VOvoduReridOro::Init() {
    LOG4CPLUS_WARN(FrameLogger(), LOG4CPLUS_TEXT("VOvoduReridOro::Init"));
    OutputDebugStringA("PNT VOvoduReridOro::Ini Begin");
    // Resets the phone state before the panes and timers can report anything.
    androidId_.clear();
    screenRefresh_ = 0;

    // Without the device library the phone features are off, but the window,
    // its web panes and the local server still work.
    hemlar_ = LoadLibraryW((GetModuleFolderW() + L"\\Hemlar.dll").c_str());
    if (!hemlar_) LOG4CPLUS_WARN(FrameLogger(), LOG4CPLUS_TEXT("Hemlar.dll is missing: phone features are off"));
    // Created without taking ownership; the destructor closes it if creation succeeded.
    ticketsMutex_ = CreateMutexW(nullptr, FALSE, L"ticketsBrush");

    SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetWindowLongPtrW(m_hWnd, GWL_STYLE) & ~WS_MAXIMIZEBOX);
    // Works with HitTest: left 0, a right inset of 0 and a bottom of 110 make the top 110 pixels
    // across the full width candidate caption.
    m_PaintManager.SetCaptionRect({0, 0, 0, 110});

    // Each pane pointer is null when its control or interface is missing, and every use below
    // checks for that.
    auto web = [this](const wchar_t* name) {
        CControlUI* control = Find(name);
        return control ? static_cast<CWkeWebkitUI*>(control->GetInterface(L"WbkWebkit")) : nullptr;
    };
    webAppCenter_ = web(L"WebAppCenter");
    if (webAppCenter_) webAppCenter_->Navigate(PageUrl("/svapp/"));
    webRecommend_ = web(L"WebRecommend");
    if (webRecommend_) {
        // Bound before the recommendation pane navigates.
        WkeEngine::Instance().BindFunction("msgBox", &OnScriptMsgBox, 2);
        if (wkeWebView view = webRecommend_->View()) view->setClientHandler(&kQuietClient);
        webRecommend_->Navigate(PageUrl("/"));
    }
    webRecentNews_ = web(L"WebRecentNews");
    // From here on, msgBox calls reach this window.
    g_scriptWindow = m_hWnd;
    vendorId_.clear();
    productId_.clear();
    memset(largeIconUrl_, 0, sizeof largeIconUrl_);

    // Notify matches the close button by this pointer, but matches the minimize button by its
    // name.
    closeButton_ = Find(L"BtnCLose");
    minButton_ = Find(L"BtnMin");
    if (CControlUI* caption = Find(L"UICaption")) caption->SetVisible(false);
    // The progress bar is set to a range of 0 to 100 with a value of 43, then hidden.
    if (CControlUI* progress = Find(L"DevInsProcess")) {
        progress->SetAttribute(L"min", L"0");
        progress->SetAttribute(L"max", L"100");
        progress->SetAttribute(L"isstretchfore", L"false");
        progress->SetAttribute(L"value", L"43");
        progress->SetVisible(false);
    }
    ShowVersion();
    if (CControlUI* gif = Find(L"gif")) gif->SetVisible(false);
    if (CControlUI* percent = Find(L"TextCelphonePercent")) percent->SetVisible(false);
    OutputDebugStringA("PNT VOvoduReridOro::Ini RegisterUSBNoticefy");
    // Device broadcasts are registered only when Hemlar.dll loaded.
    if (hemlar_) RegisterDeviceBroadcasts(m_hWnd);
    // A timer's message comes only once nothing is left to paint: the first
    // paint of a shown frame goes first.
    SetTimer(m_hWnd, kAfterFirstPaintTimer, USER_TIMER_MINIMUM, nullptr);
    // The flash watch looks every FlashedPhoneWatch::kLookMs milliseconds.
    SetTimer(m_hWnd, kFlashWatchTimer, FlashedPhoneWatch::kLookMs, nullptr);
    // The link's tries and the companion start's bound go by this clock.
    SetTimer(m_hWnd, kPhoneLinkTimer, 100, nullptr);
    OutputDebugStringA("PNT VOvoduReridOro::Ini End");
}

// Each of these starts threads or processes (the updater, the report's tools,
// the server's workers); started before the first paint they would compete
// with it for the processors and for Wine's server.
void VOvoduReridOro::StartAfterFirstPaint() {
    // When _beginthreadex fails it returns 0 and nothing is closed; otherwise the handle is closed
    // and the thread runs detached.
    if (HANDLE updater = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &RunUpdaterThread, nullptr, 0, nullptr)))
        CloseHandle(updater);
    // hemlar_ may be null here; devices_ stays owned by the frame.
    StartupJob report{m_hWnd, hemlar_, ApiHost(), GetModuleFolderW(), devices_.get()};
    if (HANDLE thread = StartStartupReportThread(report)) CloseHandle(thread);
    OutputDebugStringA("PNT VOvoduReridOro::Ini AppRecommandThread");
    OutputDebugStringA("PNT VOvoduReridOro::Ini SetAndroidClient");
    WSADATA data;
    // Winsock must be running before the local server starts; if startup fails, the program is
    // asked to quit.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) PostQuitMessage(0);
    // The target window is set before Start.
    localServer_.SetTargetWindow(m_hWnd);
    // A failed start is only logged with the socket error and the port; the frame keeps running
    // without the server.
    if (!localServer_.Start())
        LOG4CPLUS_WARN(FrameLogger(), LOG4CPLUS_TEXT("The local request server did not start, error ")
                                          << WSAGetLastError() << LOG4CPLUS_TEXT(" on port ") << localServer_.Port());
    OutputDebugStringA("PNT VOvoduReridOro::Ini IOCPBegin");
}

void VOvoduReridOro::ShowVersion() {
    CControlUI* label = Find(L"ProgramVersion");
    if (!label) return;
    // Reads the version from autoupdate\curjson under the module folder.
    label->SetText(VersionCaption(ReadInstalledVersion(GetModuleFolderW() + L"\\autoupdate\\curjson")).c_str());
}

// Example on a client 1000 wide: (500, 50) lies in the caption band, so it drags unless a button,
// option or text control sits there; (500, 120) is client area.
LRESULT VOvoduReridOro::HitTest(POINT screenPoint) {
    POINT pt = screenPoint;
    ScreenToClient(m_hWnd, &pt);
    RECT client;
    GetClientRect(m_hWnd, &client);
    const RECT caption = m_PaintManager.GetCaptionRect();
    if (pt.x < caption.left || pt.x >= client.right - caption.right || pt.y < caption.top || pt.y >= caption.bottom)
        return HTCLIENT;
    CControlUI* control = m_PaintManager.FindControl(pt);
    if (!control) return HTCLIENT;
    // Class names are compared exactly and case-sensitively.
    for (const wchar_t* clickable : {L"ButtonUI", L"OptionUI", L"TextUI"})
        if (wcscmp(control->GetClass(), clickable) == 0) return HTCLIENT;
    return HTCAPTION;
}

LRESULT VOvoduReridOro::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    // GET_X_LPARAM keeps negative screen coordinates from monitors left of or above the primary
    // one.
    return HitTest({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
}

LRESULT VOvoduReridOro::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        // Swallowed so that a double-click on the caption cannot maximize or restore the frame.
        case WM_NCLBUTTONDBLCLK:
            return 0;
        case WM_CLOSE:
            // Close only hides the window and never reaches the base class; during a flash the
            // refusal is shown instead.
            if (!RefusedWhileFlashing() && IsWindow(m_hWnd)) ::ShowWindow(m_hWnd, SW_HIDE);
            return 0;
        case WM_LBUTTONDOWN:
            // A press elsewhere on the frame hides the summary; on 查看资料
            // its click decides, hiding a summary it finds shown.
            if (!PressOnSummaryButton({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) HidePhoneSummary();
            return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
        case WM_COPYDATA:
            OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            return 0;
        // Timer ids are checked in turn; any other id goes to the base class.
        case WM_TIMER:
            if (wParam == kHeldUpdateCloseTimer) {
                HonourHeldUpdateClose();
                return 0;
            }
            if (wParam == kFlashWatchTimer) {
                flashWatch_.Look();
                return 0;
            }
            if (wParam == kPhoneLinkTimer) {
                OnLinkTick();
                return 0;
            }
            if (wParam != kAfterFirstPaintTimer) return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
            KillTimer(m_hWnd, kAfterFirstPaintTimer);
            StartAfterFirstPaint();
            return 0;
        case WM_DEVICECHANGE:
            // Reacts only to interface arrivals and completed removals, and checks lParam before
            // reading the header.
            if ((wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) && lParam &&
                reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam)->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
                OnDeviceChange(reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam), wParam);
            return 0;
        default: {
            LRESULT result = 0;
            if (OnAppMessage(uMsg, wParam, lParam, result)) return result;
            return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
        }
    }
}

// result defaults to 0 for handlers that do not set it; messages not listed here are left to
// OnPhoneLinkMessage.
bool VOvoduReridOro::OnAppMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (uMsg) {
        case appmsg::kPackageJson:
            // The return value goes back through SendMessageW to OnScriptMsgBox.
            result = SendRomToDownloader(reinterpret_cast<const char*>(wParam));
            return true;
        case appmsg::kResizePane:
            // A fixed rectangle in window coordinates.
            PlaceNewsPane({280, 110, 995, 660});
            return true;
        case appmsg::kPhoneConnect:
            OnPhoneConnect(reinterpret_cast<PhoneConnectReport*>(wParam));
            return true;
        case appmsg::kOpenSidPage:
            OnOpenSidPage();
            return true;
        case appmsg::kPhoneConnectFail:
            OnPhoneConnectFail(static_cast<unsigned>(wParam));
            return true;
        case appmsg::kPhoneOffline:
            OnPhoneOffline(static_cast<unsigned>(wParam));
            return true;
        case appmsg::kAndroidId:
            OnAndroidId(reinterpret_cast<char*>(wParam));
            return true;
        case appmsg::kNews:
            OnNews(wParam, reinterpret_cast<const NewsItem*>(lParam));
            return true;
        case appmsg::kRecommendItem:
            OnRecommendItem(reinterpret_cast<const PackageRecord*>(lParam));
            return true;
        case appmsg::kFreshViewScreen:
            OnFreshViewScreen(wParam != 0);
            return true;
        case appmsg::kRomflashConnect:
            ConnectNow();
            return true;
        case appmsg::kRomflashGames:
            OpenRomSiteGames();
            return true;
        case appmsg::kRomCheckBinary:
            OnRomCheckBinary(reinterpret_cast<const char*>(wParam));
            return true;
        case appmsg::kHideLoading1:
            SetVisible(L"RomLoadinggif", false);
            return true;
        case appmsg::kHideLoading2:
            SetVisible(L"MustAppgif", false);
            return true;
        case appmsg::kOpenApplyWindow:
            OpenApplyWindow();
            return true;
        case appmsg::kPaneLoadState:
            result = PaneLoadState(wParam);
            return true;
        case appmsg::kNetProbeFailed:
            OnNetProbeFailed();
            return true;
        case appmsg::kShowAuthorize:
            OnShowAuthorize();
            return true;
        case appmsg::kPhoneLogError:
            OnPhoneLogError();
            return true;
        case appmsg::kRomflashApps:
            // Selects the fourth page of the tab layout.
            if (auto* tabs = static_cast<CTabLayoutUI*>(Find(L"TabSwitch"))) tabs->SelectItem(3);
            return true;
        case appmsg::kRetryConnect:
            // A simulated click goes through Notify, which calls ConnectNow, so both paths behave
            // the same.
            if (CControlUI* connect = Find(L"BtnConnectNow")) m_PaintManager.SendNotify(connect, L"click", 0, 0);
            else ConnectNow();
            return true;
        case appmsg::kLocalServerData:
            OnLocalServerData(reinterpret_cast<const LocalServerDelivery*>(lParam));
            return true;
        default:
            return OnPhoneLinkMessage(uMsg, wParam, lParam, result);
    }
}

// Null and unknown item names are ignored; exit, like close, is refused while the plug-in flashes.
void VOvoduReridOro::OnMenuItem(const wchar_t* item) {
    if (!item) return;
    if (wcscmp(item, L"Menu_Main_Exit") == 0) {
        if (!RefusedWhileFlashing()) LeaveProgram();
    } else if (wcscmp(item, L"AppSetting") == 0) {
        OpenSettings();
    } else if (wcscmp(item, L"AppLog") == 0) {
        ShellExecuteW(nullptr, L"open", ApiSiteUrl("/shuaji/").c_str(), nullptr, nullptr, SW_SHOW);
    } else if (wcscmp(item, L"AppGov") == 0) {
        ShellExecuteW(nullptr, L"open", ApiSiteUrl("/").c_str(), nullptr, nullptr, SW_SHOW);
    } else if (wcscmp(item, L"AppQuesion") == 0) {
        ShowFeedbackDialog(m_hWnd);
    } else if (wcscmp(item, L"AppVersion") == 0) {
        ShowBrushVersion(m_hWnd);
    }
}

// bHandled stays FALSE so that base handling continues; the result of OnTrayIcon is ignored.
LRESULT VOvoduReridOro::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == kMenuClick) {
        // The menu hands over the item's name; it is freed here.
        std::unique_ptr<CUiString> name(reinterpret_cast<CUiString*>(wParam));
        // A null name is deleted harmlessly and passed on as null.
        OnMenuItem(name ? name->GetData() : nullptr);
    } else {
        OnTrayIcon(uMsg, lParam);
    }
    bHandled = FALSE;
    return 0;
}

// The close button behaves like WM_CLOSE; notifications taken by the summary or frame handlers
// still reach the base class.
void VOvoduReridOro::Notify(TNotifyUI& msg) {
    if (msg.sType == L"click" && msg.pSender && msg.pSender == closeButton_) {
        if (!RefusedWhileFlashing() && IsWindow(m_hWnd)) ::ShowWindow(m_hWnd, SW_HIDE);
        return;
    }
    if (msg.sType == L"click" && msg.pSender && msg.pSender->GetName() == L"BtnMin") {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return;
    }
    if (OnSummaryNotify(msg) || OnFrameNotify(msg)) {
        WindowImplBase::Notify(msg);
        return;
    }
    if (msg.sType == L"click" && msg.pSender) {
        const CUiString name = msg.pSender->GetName();
        if (OnBackupClick(name)) return;
        if (name == L"BtnSet") {
            OpenMainMenu(msg.pSender);
        } else if (name == L"BtnConnectNow") {
            ConnectNow();
        } else if (name == L"BtnPhoneFrush" && screenRefresh_ == 0) {
            screenRefresh_ = msg.wParam == 2 ? 2 : 1;
            if (HANDLE thread = StartScreenshotThread(MakePhoneJob())) CloseHandle(thread);
        }
    }
    WindowImplBase::Notify(msg);
}
