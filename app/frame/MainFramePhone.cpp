// The frame's side of the phone connection: USB arrival and removal, the
// connection workers' reports and the connect button.
#include <winsock2.h>

#include "MainFrame.h"

#include <memory>

#include "connect/PhoneQuery.h"
#include "controls/UITabLayout.h"
#include "device/UsbArrival.h"
#include "dialogs/DialogHelpers.h"
#include "dialogs/SmallDialogs.h"
#include "log/Log.h"
#include "messages/AppMessages.h"
#include "net/ApiRequests.h"
#include "summary/PhoneMsg.h"
#include "util/Helpers.h"
#include "util/ProcessUtil.h"
#include "web/WkeWebkitUI.h"
#include "win32/FlashUnderWay.h"
#include "win32/TextConvert.h"

using namespace UiLib;

void VOvoduReridOro::SetVisible(const wchar_t* name, bool visible) {
    if (CControlUI* control = Find(name)) control->SetVisible(visible);
}

void VOvoduReridOro::SendToPlugin(const wchar_t* type, WPARAM wParam, LPARAM lParam) {
    if (plugin_) m_PaintManager.SendNotify(plugin_, type, wParam, lParam);
}

bool VOvoduReridOro::FlashingUnderWay() {
    // The flash's worker knows, from its start to its end, whatever page
    // shows meanwhile.
    if (FlashUnderWayAnywhere()) {
        OutputDebugStringA("PNT VOvoduReridOro::Ini 正在刷机， 不需弹窗");
        return true;
    }
    return false;
}

PhoneJob VOvoduReridOro::MakePhoneJob() const {
    PhoneJob job;
    job.frame = m_hWnd;
    job.hemlar = hemlar_;
    job.api = ApiHost();
    job.vid = vendorId_;
    job.pid = productId_;
    job.androidId = androidId_;
    job.driverMutex = ticketsMutex_;
    job.devices = devices_.get();
    job.phoneSession = phoneSession_;
    job.currentSession = sessionClock_;
    job.candidates = arrivals_.IdsNewestFirst();
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    job.tempFolder = temp;
    return job;
}

CControlUI* VOvoduReridOro::StatusLine() const {
    return m_PaintManager.FindSubControlByName(Find(L"StatusBar"), L"TextUseLine");
}

CControlUI* VOvoduReridOro::PanelCableHint() const {
    return m_PaintManager.FindSubControlByName(Find(L"MyPhonePanel"), L"TextUseLine");
}

void VOvoduReridOro::PlaceNewsPane(RECT rc) {
    if (!webRecentNews_) return;
    // A floating control keeps its offset from its page, taken from the
    // right and bottom edges once it lay above or left of the page (as the
    // empty rectangle at the window's corner does). The offset is set from
    // the page's top-left corner first, so the pane shown again after a
    // removal does not slide down by the part that reaches past the page.
    if (CControlUI* page = webRecentNews_->GetParent()) {
        const RECT& at = page->GetPos();
        webRecentNews_->SetFixedXY({rc.left - at.left, rc.top - at.top});
    }
    webRecentNews_->SetPos(rc);
}

void VOvoduReridOro::ShowPhoneLook(bool connected) {
    SetVisible(L"HoLayUP", !connected);
    SetVisible(L"HoLayDown", !connected);
    SetVisible(L"HoSecondLayLeft", connected);
}

bool VOvoduReridOro::PhoneIdsKnown() const {
    return !phoneName_.empty() || (identifyingPhone_ && arrivals_.Empty());
}

bool VOvoduReridOro::CurrentSession(unsigned session) const { return session == phoneSession_; }

void VOvoduReridOro::NewPhoneSession() {
    if (++phoneSession_ == 0) phoneSession_ = 1;
    sessionClock_->store(phoneSession_);
    // What the program knew of the phone before belongs to that phone: its
    // link, a companion start for it (which never links now) and its counts.
    ForgetPhoneLink();
    phoneCounts_ = PhoneCounts{};
    if (PhoneMsg* summary = summary_.Open()) summary->Forget();
    TellPhoneCounts();
}

void VOvoduReridOro::ForgetPhone() {
    identifyingPhone_ = false;
    phoneArrivalDue_ = false;
    arrivals_.Clear();
    devicePath_.clear();
    vendorId_.clear();
    productId_.clear();
    phone_ = PhoneServerData();
    phoneName_.clear();
    memset(largeIconUrl_, 0, sizeof largeIconUrl_);
    if (CControlUI* name = Find(L"textConnectPhoneName")) {
        name->SetText(L"");
        name->SetToolTip(L"");
    }
    // The removed phone's frame picture and last screen go with it.
    for (const wchar_t* picture : {L"LabelPhoneUIBk", L"LabelPhoneUI"})
        if (CControlUI* label = Find(picture)) label->SetBkImage(L"");
}

void VOvoduReridOro::IdentifyNewestArrival() {
    const ArrivalCandidates::Device& device = arrivals_.Newest();
    SetVisible(L"gif", true);
    // A report still due for an earlier device is stale now.
    NewPhoneSession();
    vendorId_ = device.ids.vid;
    productId_ = device.ids.pid;
    devicePath_ = device.path;
    if (CControlUI* line = StatusLine()) line->SetVisible(false);
    OutputDebugStringA("RecoveryBug  _beginthreadex TrytoConncetAndroid");
    if (HANDLE thread = StartTryConnectAndroidThread(MakePhoneJob())) {
        CloseHandle(thread);
        identifyingPhone_ = true;
    }
}

void VOvoduReridOro::OnDeviceChange(const DEV_BROADCAST_HDR* header, WPARAM event) {
    // Only a USB device's own interface is a phone candidate: a mouse, a disk
    // or a network adapter never starts a driver check.
    if (!IsUsbDeviceBroadcast(header)) return;
    const std::wstring path = BroadcastDevicePath(header).substr(0, 129);
    if (event == DBT_DEVICEARRIVAL) {
        UsbIds ids;
        if (!ParseUsbIds(path, ids)) return;
        // A device plugged in beside a connected phone, or beside one whose
        // own ids are being identified (a flash drive, a second phone), is
        // not taken for it. Beside a device not yet known to be the phone
        // (a hub with the phone on it, a drive plugged in just before it),
        // the new arrival may be the phone and is identified in its turn.
        if (PhoneIdsKnown()) {
            if (!ArrivalNamesPhone(devicePath_, UsbIds{vendorId_, productId_}, path)) {
                OutputDebugStringA("设备接入：另一设备，手机不变");
                return;
            }
            // The phone was identified (through another device's worker)
            // before its own arrival reached the program: this arrival is
            // the phone's, and names its device path.
            if (phoneArrivalDue_) {
                OutputDebugStringA("设备接入：手机本身，已识别");
                devicePath_ = path;
                phoneArrivalDue_ = false;
                return;
            }
            arrivals_.Clear();
        }
        OutputDebugStringA("设备接入");
        arrivals_.Add(path, ids);
        IdentifyNewestArrival();
        return;
    }
    if (event != DBT_DEVICEREMOVECOMPLETE) return;
    const bool wasCandidate = phoneName_.empty() && arrivals_.Remove(path);
    if (wasCandidate && !arrivals_.Empty()) {
        // One of several devices that may be the phone went; the others are
        // still plugged in, and the newest of them is identified anew.
        if (identifyingPhone_) IdentifyNewestArrival();
        return;
    }
    // Another device going away leaves the phone connected.
    if (!wasCandidate && !RemovalNamesPhone(devicePath_, UsbIds{vendorId_, productId_}, path)) return;
    OutputDebugStringA("拔出应该只有一次");
    NewPhoneSession();
    // The connect prompt comes back whole, also after "立即连接" had hidden its hints.
    for (CControlUI* hint : {StatusLine(), PanelCableHint(), Find(L"CellpTextUIFir")})
        if (hint) hint->SetVisible(true);
    SetVisible(L"gif", false);
    SetVisible(L"BtnConnectNow", true);
    ShowPhoneLook(false);
    if (webRecentNews_) PlaceNewsPane({0, 0, 0, 0});
    else OutputDebugStringA("设备移除___m_pWkeRecentNews__No");
    ForgetPhone();
    SendToPlugin(L"romflash_Disconnect", 0, 0);
    OutputDebugStringA("设备移除___SendNotify");
    if (CControlUI* status = Find(L"TextPhoneStatue")) status->SetText(L"设备未连接");
    OutputDebugStringA("设备移除___END");
}

void VOvoduReridOro::OnPhoneConnect(PhoneConnectReport* received) {
    std::unique_ptr<PhoneConnectReport> report(received);
    // A phone unplugged or replaced while it was being identified: its late
    // report shows nothing and tells the plug-in nothing.
    if (report && !CurrentSession(report->session)) {
        OutputDebugStringA("PNT 设备已移除，丢弃连接结果");
        return;
    }
    identifyingPhone_ = false;
    if (report && report->companionStartFollows) linkOwner_.WorkerStarts(phoneSession_, GetTickCount64());
    CLog::AgentLog(L"TrytoConncetAndroid_ConnectPhone_Sucess");
    if (HWND fail = FindWindowW(L"ConnectFailDialog", L"ConnectFailDialog")) ::SendMessageW(fail, WM_CLOSE, 0, 0);
    CControlUI* nameLabel = Find(L"textConnectPhoneName");
    if (!report) return;
    // The ids the phone was queried with stay known, whatever the service
    // answered: connecting again queries again, and its removal is seen.
    if (!report->data.vid.empty() && !report->data.pid.empty()) {
        const UsbIds identified{report->data.vid, report->data.pid};
        // Of several devices plugged in, the phone is the one with the ids it
        // was identified under; without such an arrival it is known by its ids.
        if (!arrivals_.Empty()) devicePath_ = arrivals_.PathOf(identified);
        else if (!SameUsbIds(identified, UsbIds{vendorId_, productId_}))
            devicePath_.clear();
        // Found beside the devices that arrived, but not among them: the
        // phone's own arrival is still to come.
        phoneArrivalDue_ = !arrivals_.Empty() && devicePath_.empty();
        vendorId_ = identified.vid;
        productId_ = identified.pid;
    }
    arrivals_.Clear();
    const std::wstring name(report->record.name, BoundedLength(report->record.name, 260));
    if (name.empty()) {
        SetVisible(L"gif", false);
        if (CControlUI* line = StatusLine()) line->SetVisible(true);
        return;
    }
    // Every per-phone field comes from this report; nothing of an earlier
    // phone stays behind.
    phone_ = report->data;
    memset(largeIconUrl_, 0, sizeof largeIconUrl_);
    CopyToFixedBuffer(phone_.largeIconUrl, largeIconUrl_, sizeof largeIconUrl_);
    phoneName_ = name;
    if (nameLabel) {
        nameLabel->SetText(name.c_str());
        nameLabel->SetToolTip(name.c_str());
    }
    if (CControlUI* status = Find(L"TextPhoneStatue")) status->SetText((name + L" 已连接").c_str());
    SetVisible(L"gif", false);
    const std::string typeAndSid = (phone_.phoneTypeId + "," + phone_.sid).substr(0, 259);
    // The plug-in is told of the phone, and then the my-phone page, when it
    // is shown, takes the phone's screen without the confirmation balloon.
    // Without the plug-in neither happens: the screen waits for the user.
    if (plugin_) {
        SendToPlugin(L"romflash_connect", reinterpret_cast<WPARAM>(report->record.recoveryUrl),
                     reinterpret_cast<LPARAM>(typeAndSid.c_str()));
        auto* tabs = static_cast<CTabLayoutUI*>(Find(L"TabSwitch"));
        if (tabs && tabs->GetCurSel() == 0)
            if (CControlUI* refresh = Find(L"BtnPhoneFrush")) m_PaintManager.SendNotify(refresh, L"click", 2, 0);
    }
    ShowPhoneLook(true);
    if (webRecentNews_) {
        webRecentNews_->Navigate(PageUrl("/svexe/index/typeId/" + UrlEncodeForm(phone_.phoneTypeId) + "/vid/" +
                                         WideToAnsi(vendorId_) + "/pid/" + WideToAnsi(productId_) + ".html"));
        if (!phone_.phoneTypeId.empty() && webRecommend_)
            webRecommend_->Navigate(PageUrl("/svrom/index/par/xq_" + UrlEncodeForm(phone_.phoneTypeId)));
        // Back beside the phone, also after a removal shrank it to nothing.
        PlaceNewsPane({280, 110, 995, 660});
    }
    // The phone's frame picture: the service's, or the default one.
    const wchar_t* frameImage = L"PhoneScreen\\Default.png";
    if (largeIconUrl_[0]) {
        const std::wstring target = GetModuleFolderW() + L"\\skin\\Torvanik\\PhoneScreen\\Frame.png";
        CreateDirectoryW((GetModuleFolderW() + L"\\skin\\Torvanik\\PhoneScreen").c_str(), nullptr);
        if (DownloadUrlToFile(AnsiToWide(largeIconUrl_), target) == 100) frameImage = L"PhoneScreen\\Frame.png";
    }
    m_PaintManager.RemoveImage(frameImage);
    if (CControlUI* frame = Find(L"LabelPhoneUIBk")) frame->SetBkImage(frameImage);
    ::SendMessageW(m_hWnd, appmsg::kOpenSidPage, 0, 0);
}

void VOvoduReridOro::OnOpenSidPage() {
    SetVisible(L"gif", false);
    ShowPhoneLook(true);
    if (webRecentNews_) webRecentNews_->Navigate(PageUrl("/svexe/index/sid/" + UrlEncodeForm(phone_.sid) + ".html"));
}

void VOvoduReridOro::OnPhoneConnectFail(unsigned session) {
    // A worker of an earlier device says nothing about the one plugged in now.
    if (!CurrentSession(session)) return;
    // No phone answered beside the devices being identified: none of them is
    // the phone, and none decides anything later. The next arrival is a
    // candidate again.
    identifyingPhone_ = false;
    arrivals_.Clear();
    if (CControlUI* line = StatusLine()) line->SetVisible(true);
    SetVisible(L"gif", false);
    ShowConnectFailPopup();
}

void VOvoduReridOro::OnPhoneOffline(unsigned session) {
    if (!CurrentSession(session) || FlashingUnderWay()) return;
    if (HWND offline = FindWindowW(L"PhoneOffline", L"Offline")) {
        ::ShowWindow(offline, SW_SHOW);
        return;
    }
    ShowPhoneOffline(m_hWnd);
}

void VOvoduReridOro::OnAndroidId(char* text) {
    std::unique_ptr<char[]> block(text);
    OutputDebugStringA("PNT VOvoduReridOro::Ini GetAndroidID");
    androidId_ = block ? std::string(block.get(), BoundedLength(block.get(), 18)) : std::string();
    UsbIds probed;
    SplitAndroidId(androidId_, probed.vid, probed.pid);
    // The phone found is the one already shown (its arrival's worker
    // identified it first): it is not identified a second time.
    if (!phoneName_.empty() && SameUsbIds(probed, UsbIds{vendorId_, productId_})) {
        OutputDebugStringA("PNT 启动时找到的手机已连接");
        return;
    }
    SetVisible(L"gif", true);
    if (CControlUI* line = StatusLine()) line->SetVisible(false);
    if (!arrivals_.Empty() && !probed.vid.empty() && !probed.pid.empty()) {
        // The phone's own ids (of its ADB interface) settle which device is
        // the phone, whatever else was plugged in meanwhile: it is identified
        // under them, and the workers of the devices being identified are
        // dropped.
        NewPhoneSession();
        devicePath_ = arrivals_.PathOf(probed);
        vendorId_ = probed.vid;
        productId_ = probed.pid;
        arrivals_.Clear();
    } else if (vendorId_.empty() || productId_.empty()) {
        // Without a USB arrival the phone's ids are those of its Android id,
        // so that its removal is recognised even while it is being identified.
        vendorId_ = probed.vid;
        productId_ = probed.pid;
    }
    StartIdentifying();
}

void VOvoduReridOro::OnFreshViewScreen(bool arrived) {
    OutputDebugStringA("WM_FRESHVIEW_SCREEN");
    // A screen is shown only for a connected phone: a picture taken before
    // its removal stays away.
    if (!arrived || phoneName_.empty()) {
        screenRefresh_ = 0;
        return;
    }
    const std::wstring folder = std::wstring(CPaintManagerUI::GetResourcePath()) + L"Torvanik";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\PhoneScreen").c_str(), nullptr);
    std::wstring picture = folder + L"\\PhoneScreen\\screenshot.png";
    if (ImageIsWide(picture)) {
        const std::wstring scaled = folder + L"\\PhoneScreen\\screenshot1.png";
        if (ScaleImageToPng(picture, scaled)) picture = scaled;
    }
    m_PaintManager.RemoveImage(picture.c_str());
    if (CControlUI* screen = Find(L"LabelPhoneUI")) {
        screen->SetBkImage(picture.c_str());
        screen->Invalidate();
    }
    // The confirmation only for a refresh the user asked for.
    if (screenRefresh_ == 1) {
        if (CControlUI* refresh = Find(L"BtnPhoneFrush")) {
            POINT at = {refresh->GetPos().left - 30, refresh->GetPos().top - 52};
            ClientToScreen(m_hWnd, &at);
            ShowBallonTip(L"skin\\Torvanik", L"BallonTip.xml", L"BallonTip", m_hWnd, at.x, at.y, L"刷新成功");
        }
    }
    screenRefresh_ = 0;
}

void VOvoduReridOro::StartIdentifying() {
    if (HANDLE thread = StartConnectPhoneThread(MakePhoneJob())) {
        CloseHandle(thread);
        identifyingPhone_ = true;
    }
}

void VOvoduReridOro::ConnectNow() {
    SetVisible(L"BtnConnectNow", false);
    if (CControlUI* hint = PanelCableHint()) hint->SetVisible(false);
    SetVisible(L"CellpTextUIFir", false);
    SetVisible(L"gif", true);
    OutputDebugStringA("立即连接");
    OutputDebugStringW(productId_.c_str());
    if (!vendorId_.empty() && !productId_.empty()) {
        StartIdentifying();
    } else {
        ShowConnectFailPopup();
    }
}

void VOvoduReridOro::ShowConnectFailPopup() {
    if (FlashingUnderWay()) return;
    SetVisible(L"BtnConnectNow", true);
    if (CControlUI* hint = PanelCableHint()) hint->SetVisible(true);
    SetVisible(L"CellpTextUIFir", true);
    SetVisible(L"gif", false);
    ShowConnectFail(m_hWnd);
}
