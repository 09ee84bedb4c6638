#include "backup/Databackup.h"

#include "backup/BackupFileKind.h"
#include "backup/BackupReply.h"
#include "controls/UIGifAnim.h"
#include "controls/UILabel.h"
#include "controls/UIList.h"
#include "controls/UIListContainerElement.h"
#include "controls/UIOption.h"
#include "controls/UIText.h"
#include "controls/UIVerticalLayout.h"
#include "device/DeviceBridge.h"
#include "log/FrameLog.h"
#include "log/Log.h"
#include "messages/AppMessages.h"
#include "phonelink/PhoneSerial.h"
#include "settings/SettingsFile.h"
#include "util/ProcessUtil.h"
#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

using namespace UiLib;

namespace {

constexpr DWORD kWindowStyle = 0x90CF0000;  // WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW
constexpr UINT_PTR kLinkTimer = 0xB0;
// While a completed backup waits for the list file, it is tried this often.
constexpr UINT_PTR kListTimer = 0xB1;
constexpr UINT kListRetryMs = 1000;
constexpr DWORD kGrey = 0xFFDBDBDB;
constexpr DWORD kDoneCountColor = 0xFF333333;
// How long a transfer thread waits for the phone's restore folder once the
// link to the phone stands.
constexpr std::chrono::milliseconds kFolderWait{5000};

const wchar_t* const kItemOptions[] = {L"OpContactores", L"OpMessage", L"OpCalllRecord",
                                       L"OpApp", L"OpWifi", L"OpClock"};
// What the restore page says above the list when nothing runs.
const wchar_t kRestoreChoose[] = L"选择一个备份还原到手机";
constexpr LONG kStatusShift = 60;  // a done item's status label moves right by this
// What the restore page says when the phone answered nothing for too long.
const wchar_t kRestoreNotAnswered[] = L"手机长时间没有回应，还原未完成，请检查手机连接后重试";
// What a retry says while the phone's counts move, and once they moved too long.
const wchar_t kStillRestoring[] = L"手机仍在还原上一次的数据，等它完成后再继续，请稍等...";
const wchar_t kStillRestoringTooLong[] = L"手机仍在还原上一次的数据，为免重复这次没有还原，请等手机还原完成后重试";
// Why the backup page offers nothing to choose.
const wchar_t kNoPhone[] = L"未连接手机，没有可选择的数据，请用数据线连接手机";
const wchar_t kAppSilent[] =
    L"手机助手没有响应，无法读取手机数据：请解锁手机，在手机上允许手机助手运行，或重新插拔数据线";
const wchar_t kReadingPhone[] = L"正在读取手机数据，请稍等...";
const wchar_t kNothingOnPhone[] = L"手机上没有联系人、短信和通话记录，没有可备份的数据";

bool AllKnown(const PhoneCounts& counts) { return counts.contacts >= 0 && counts.messages >= 0 && counts.calls >= 0; }
bool NoneKnown(const PhoneCounts& counts) { return counts.contacts < 0 && counts.messages < 0 && counts.calls < 0; }

}  // namespace

struct CDatabackup::Item {
    int bit;
    const wchar_t* option;
    const wchar_t* caption;
    const wchar_t* count;
    const wchar_t* status;
    const wchar_t* gif;
    DWORD color;
    const wchar_t* countFormat;
    const wchar_t* backupFailed;  // debug text
    const wchar_t* userName;      // what the user reads in a failure text
};

static const CDatabackup::Item kItems[] = {
    {1, L"OpContactores", L"HoLabelContactores", L"ContactorsNum", L"LabelContactoring", L"Contactorgif", 0xFF00A115,
     L"%d 个联系人", L"备份联系人失败", L"联系人"},
    {2, L"OpMessage", L"HoLabelMessage", L"MessageNum", L"LabelMessageing", L"Messagegif", 0xFFEF294D, L"%d 条短信",
     L"备份短信失败", L"短信"},
    {4, L"OpCalllRecord", L"HoLabelCallRecord", L"CalllRecordNum", L"LabelCalllRecording", L"CalllRecordgif",
     0xFFF04E0E, L"%d 条通话记录", L"备份通话记录失败", L"通话记录"},
};

static const CDatabackup::Item* ItemOfBit(int bit) {
    for (const auto& item : kItems)
        if (item.bit == bit) return &item;
    return nullptr;
}

// What the user reads for the items in `mask`: "短信", "联系人、通话记录".
static std::wstring ItemNames(int mask) {
    std::wstring names;
    for (const auto& item : kItems) {
        if (!(mask & item.bit)) continue;
        if (!names.empty()) names += L"、";
        names += item.userName;
    }
    return names;
}

// What a restore's transfer threads share with the window. The window
// cancels it when the restore ends or the window goes; from then on the
// threads send nothing more to the phone and post nothing to the window.
struct CDatabackup::RestoreShared {
    explicit RestoreShared(HWND owner) : window(owner) {}
    const HWND window;
    std::mutex mutex;  // guards the members below
    std::condition_variable changed;
    bool folderReceived = false;
    bool cancelled = false;
    std::string folder;  // the phone's restore folder
    std::string phone;   // the adb serial of the phone restored to; empty: unknown
    // The phone cannot answer for its folder before its link stands: while
    // the link is being made the transfers wait for it, and the wait for the
    // folder counts from the moment it stands at the earliest.
    bool linkStands = false;
    std::chrono::steady_clock::time_point linkStoodAt{};

    bool Cancelled() {
        std::lock_guard<std::mutex> lock(mutex);
        return cancelled;
    }
    // Posted under the lock, so nothing reaches a window that cancelled.
    void Post(UINT message, WPARAM wParam, LPARAM lParam) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!cancelled) ::PostMessageW(window, message, wParam, lParam);
    }
    void Cancel() {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        changed.notify_all();
    }
    void SetPhone(const std::string& serial) {
        std::lock_guard<std::mutex> lock(mutex);
        phone = serial;
    }
    std::string Phone() {
        std::lock_guard<std::mutex> lock(mutex);
        return phone;
    }
    void SetFolder(const std::string& received) {
        std::lock_guard<std::mutex> lock(mutex);
        folder = received;
        folderReceived = true;
        changed.notify_all();
    }
    // The link to the phone stands from now on, or is being made (again).
    void SetLinkStands(bool stands) {
        std::lock_guard<std::mutex> lock(mutex);
        if (stands && !linkStands) linkStoodAt = std::chrono::steady_clock::now();
        linkStands = stands;
        changed.notify_all();
    }
    // The folder once it arrived; false when it did not in time (counted
    // from the later of this call and the moment the link stood) or the
    // restore ended. While the link is being made there is no time yet: the
    // window ends a restore whose link is lost or not made within its bound.
    bool WaitForFolder(std::string& received) {
        std::unique_lock<std::mutex> lock(mutex);
        const auto asked = std::chrono::steady_clock::now();
        while (!folderReceived && !cancelled) {
            if (!linkStands) {
                changed.wait(lock);
                continue;
            }
            const auto until = std::max(asked, linkStoodAt) + kFolderWait;
            if (std::chrono::steady_clock::now() >= until) break;
            changed.wait_until(lock, until);
        }
        if (!folderReceived || cancelled) return false;
        received = folder;
        return true;
    }
};

CDatabackup::CDatabackup(HWND owner, int mode)
    : owner_(owner), mode_(mode), shared_(std::make_shared<RestoreShared>(nullptr)) {
    LOG4CPLUS_WARN(FrameLogger(), LOG4CPLUS_TEXT("This is a <Warn> log message... CDatabackup "));
}

// Transfers still running end on their own threads, which hold what they
// use; the window never waits for them.
CDatabackup::~CDatabackup() {
    shared_->Cancel();
    pulls_.reset();
    if (hemlar_) ::FreeLibrary(hemlar_);
}

CDatabackup* CDatabackup::Open(HWND owner, int mode, const PhoneCounts& counts, UINT linkCheckMs, HWND parent) {
    auto* window = new CDatabackup(owner, mode);
    window->counts_ = counts;
    window->linkCheckMs_ = linkCheckMs;
    if (!window->Create(parent ? parent : owner, kTitle, kWindowStyle, 0, 0, 0, 0, 0)) {
        delete window;
        return nullptr;
    }
    window->CenterWindow();
    window->ShowWindow(true, true);
    return window;
}

void CDatabackup::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

CControlUI* CDatabackup::CreateControl(const wchar_t* className) {
    if (_wcsicmp(className, L"GifAnim") == 0) return new CGifAnimUI;
    return nullptr;
}

CControlUI* CDatabackup::Find(const wchar_t* name) { return m_PaintManager.FindControl(name); }

void CDatabackup::SetVisible(const wchar_t* name, bool visible) {
    if (CControlUI* control = Find(name)) control->SetVisible(visible);
}

bool CDatabackup::Visible(const wchar_t* name) {
    CControlUI* control = Find(name);
    return control && control->IsVisible();
}

void CDatabackup::SetText(const wchar_t* name, const wchar_t* text) {
    if (CControlUI* control = Find(name)) control->SetText(text);
}

std::wstring CDatabackup::PromptText() {
    CControlUI* prompt = Find(onRestorePage_ ? L"LabelRestorePrompt" : L"LabelChooseData");
    return prompt ? std::wstring(prompt->GetText().GetData()) : std::wstring();
}

// Messages of the restore page stand in its own title; the backup page's
// prompt is hidden there.
void CDatabackup::SayOnRestorePage(const wchar_t* text) {
    SetVisible(L"LabelRestorePrompt", true);
    SetText(L"LabelRestorePrompt", text);
}

// A restore's progress, in the restore page's title and the backup page's
// prompt alike, whichever page the user turns to.
void CDatabackup::SayWhileRestoring(const wchar_t* text) {
    SetText(L"LabelChooseData", text);
    SayOnRestorePage(text);
}

LRESULT CDatabackup::SendToFrame(UINT message, const char* request) {
    HWND frame = ::FindWindowW(L"UIMainFrame", L"Kovi刷机");
    if (!frame) frame = owner_;
    return ::SendMessageW(frame, message, reinterpret_cast<WPARAM>(request), 0);
}

void CDatabackup::Notify(TNotifyUI& msg) {
    if (msg.sType == L"windowinit") OnWindowInit();
    else if (msg.sType == L"click" && msg.pSender) OnClick(msg.pSender->GetName(), msg.wParam);
    WindowImplBase::Notify(msg);
}

void CDatabackup::OnWindowInit() {
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) & ~WS_MAXIMIZEBOX);
    for (const wchar_t* name : {L"HoLayHeader", L"HoLayIndex"}) SetVisible(name, true);
    for (const wchar_t* name : {L"HoLayBackupTitel", L"HoLayBackupBody", L"HoLayRestoreTitel", L"HoLayRestoreBody"})
        SetVisible(name, false);
    for (const wchar_t* name : kItemOptions)
        if (CControlUI* option = Find(name)) option->SetEnabled(false);
    for (int i = 0; i < 3; ++i)
        if (CControlUI* count = Find(kItems[i].count)) unknownCounts_[i] = count->GetText().GetData();
    if (CControlUI* prompt = Find(L"LabelChooseData")) choosePrompt_ = prompt->GetText().GetData();
    ShowPhoneCounts();
    // Without counts, a frame that makes no link has no phone to read: the
    // window is opened by a request that starts the companion app for a
    // phone it knows.
    if (!AllKnown(counts_)) noPhone_ = SendToFrame(appmsg::kPhoneLinkState, nullptr) == appmsg::kPhoneLinkLost;
    ShowChoosePrompt();
    if (mode_ == kModeBackup) {
        if (CControlUI* button = Find(L"BtnMainBk")) m_PaintManager.SendNotify(button, L"click", mode_, 0);
    } else if (mode_ == kModeRestore) {
        if (CControlUI* button = Find(L"BtnMainRes")) m_PaintManager.SendNotify(button, L"click", mode_, 0);
    }
    listFile_ = BackupListPath();
    if (!FileExists(listFile_)) CreateBackupList(listFile_);
    CShadowUI::Initialize(::GetModuleHandleW(nullptr));
    shadow_.Create(&m_PaintManager);
    shadow_.SetSize(4);
    shadow_.SetSharpness(5);
    shadow_.SetDarkness(150);
    shadow_.SetColor(0x666666);
    shadow_.SetPosition(0, 0);
}

// The phone's counts, once all three are known; an item can be chosen when
// the phone holds some of it.
void CDatabackup::ShowPhoneCounts() {
    const bool known = AllKnown(counts_);
    const int values[] = {counts_.contacts, counts_.messages, counts_.calls};
    for (int i = 0; i < 3; ++i) {
        auto* option = static_cast<COptionUI*>(Find(kItems[i].option));
        // Counts of another phone, or of one gone, offer nothing to choose.
        if (!known) {
            SetText(kItems[i].count, unknownCounts_[i].c_str());
            if (option) {
                option->SetSelected(false);
                option->SetEnabled(false);
            }
            continue;
        }
        wchar_t text[64];
        std::swprintf(text, 64, kItems[i].countFormat, values[i]);
        SetText(kItems[i].count, text);
        if (option) {
            if (values[i] <= 0) option->SetSelected(false);
            option->SetEnabled(values[i] > 0);
        }
    }
}

// Why nothing on the backup page can be chosen; null when something can.
const wchar_t* CDatabackup::WhyNothingToChoose() const {
    if (AllKnown(counts_)) return counts_.contacts > 0 || counts_.messages > 0 || counts_.calls > 0 ? nullptr : kNothingOnPhone;
    if (noPhone_) return kNoPhone;
    return appSilent_ ? kAppSilent : kReadingPhone;
}

// The backup page's prompt: why nothing can be chosen, or, once something
// can, the skin's own prompt again. Another text there (why a backup
// failed) stays while there is something to choose.
void CDatabackup::ShowChoosePrompt() {
    if (const wchar_t* why = WhyNothingToChoose()) {
        SetText(L"LabelChooseData", why);
        reasonShown_ = true;
    } else if (reasonShown_) {
        SetText(L"LabelChooseData", choosePrompt_.c_str());
        reasonShown_ = false;
    }
}

void CDatabackup::OnClick(const CUiString& name, WPARAM) {
    if (name == L"BtnClose" || name == L"DataBackupClose" || name == L"BtnRestoreCancel" ||
        name == L"BtnDatabackupCancel") {
        if (::IsWindow(m_hWnd)) ::PostMessageW(m_hWnd, WM_CLOSE, 1, 0);
    } else if (name == L"BtnMin" || name == L"DataBackupMin") {
        ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == L"BtnMainBk") {
        ShowBackupPage();
    } else if (name == L"BtnMainRes") {
        ShowRestorePage();
    } else if (name == L"BtnResEdit") {
        SetEditMode(true);
    } else if (name == L"BtnResRet") {
        SetEditMode(false);
    } else if (name == L"OptionSelNone" || name == L"BtnResSelAll") {
        auto* all = static_cast<COptionUI*>(Find(L"OptionSelNone"));
        const bool check = name == L"BtnResSelAll" || !(all && all->IsSelected());
        if (auto* list = static_cast<CListUI*>(Find(L"Restore_list_point")))
            for (int i = 0; i < list->GetCount(); ++i)
                if (auto* box = static_cast<COptionUI*>(
                        m_PaintManager.FindSubControlByName(list->GetItemAt(i), L"RecDelCheckbox")))
                    box->SetSelected(check);
    } else if (name == L"BtnResDel") {
        if (auto* list = static_cast<CListUI*>(Find(L"Restore_list_point"))) {
            for (int i = 0; i < list->GetCount(); ++i) {
                CControlUI* item = list->GetItemAt(i);
                auto* box = static_cast<COptionUI*>(m_PaintManager.FindSubControlByName(item, L"RecDelCheckbox"));
                CControlUI* print = m_PaintManager.FindSubControlByName(item, L"print");
                if (box && print && box->IsSelected())
                    DeleteBackupRecords(listFile_, WideToAnsi(print->GetText().GetData()));
            }
        }
        LoadList();
    } else if (name == L"BtnDatabackupRun") {
        StartBackup();
    } else if (name == L"BtnRestoerRun") {
        StartRestore();
    } else {
        for (const Item& item : kItems) {
            if (name != item.option) continue;
            auto* option = static_cast<COptionUI*>(Find(item.option));
            if (CControlUI* caption = Find(item.caption))
                caption->SetBkColor(option && option->IsSelected() ? kGrey : item.color);
        }
    }
}

void CDatabackup::ShowBackupPage() {
    onRestorePage_ = false;
    for (const wchar_t* name : {L"HoLayHeader", L"HoLayIndex", L"HoLayRestoreTitel", L"HoLayRestoreBody"})
        SetVisible(name, false);
    for (const wchar_t* name : {L"HoLayBackupTitel", L"HoLayBackupBody"}) SetVisible(name, true);
    if (!busy_) {
        ShowPhoneCounts();
        ShowChoosePrompt();
    }
}

void CDatabackup::ShowRestorePage() {
    for (const wchar_t* name : {L"HoLayHeader", L"HoLayIndex", L"HoLayBackupTitel", L"HoLayBackupBody"})
        SetVisible(name, false);
    for (const wchar_t* name : {L"HoLayRestoreTitel", L"HoLayRestoreBody"}) SetVisible(name, true);
    onRestorePage_ = true;
    listFile_ = BackupListPath();
    // A new list is empty but for backups still waiting to be written to it.
    if (!FileExists(listFile_)) CreateBackupList(listFile_);
    LoadList();
}

void CDatabackup::LoadList() {
    auto* list = static_cast<CListUI*>(Find(L"Restore_list_point"));
    if (list) list->RemoveAll();
    backups_.clear();
    OutputDebugStringA("RaedkRapidXml___parse");
    if (LoadBackupList(listFile_, backups_)) SayOnRestorePage(kRestoreChoose);
    else SayOnRestorePage(L"备份列表无法读取，可能正被其他程序占用，请关闭该程序后重试");
    for (size_t i = 0; i < backups_.size(); ++i) {
        const int mask = BackupFileMask(backups_[i]);
        if (mask != 0) AddListItem(backups_[i], static_cast<int>(i), mask);
    }
    OutputDebugStringA("RaedkRapidXml___While___End");
}

void CDatabackup::AddListItem(const BackupRecord& record, int index, int fileMask) {
    auto* list = static_cast<CListUI*>(Find(L"Restore_list_point"));
    if (!list) return;
    const std::wstring time = AnsiToWide({record.time, BoundedLength(record.time, sizeof record.time)});
    const std::wstring phone = AnsiToWide({record.phoneName, BoundedLength(record.phoneName, sizeof record.phoneName)});
    const bool editing = Find(L"OptionSelNone") && Find(L"OptionSelNone")->IsVisible();

    auto* element = new CListContainerElementUI;
    element->ApplyAttributeList(L"height=\"51\"");
    element->SetText(time.c_str());
    element->SetUserData(std::to_wstring(index).c_str());
    auto* body = new CVerticalLayoutUI;
    body->ApplyAttributeList(L"height=\"51\" bkimage=\"file='DataBackup\\restoritembk.png' dest='30,0,693,51'\"");
    element->Add(body);

    auto addLabel = [&](const wchar_t* attributes) {
        auto* label = new CLabelUI;
        label->ApplyAttributeList(attributes);
        body->Add(label);
    };
    auto* contacts = new CLabelUI;
    if (fileMask & 1)
        contacts->ApplyAttributeList(L"name=\"contactors\" float=\"true\" pos=\"105,15,0,0\" width=\"30\" height=\"30\" "
                                     L"bkimage=\"file='DataBackup\\labelcontactors.png'\"");
    body->Add(contacts);
    addLabel(L"name=\"message\" float=\"true\" pos=\"142,15,0,0\" width=\"30\" height=\"30\" "
             L"bkimage=\"file='DataBackup\\restoremessage.png'\"");
    addLabel(L"name=\"callrecord\" float=\"true\" pos=\"182,15,0,0\" width=\"30\" height=\"30\" "
             L"bkimage=\"file='DataBackup\\restorecallrecord.png'\"");
    addLabel(L"name=\"apps\" float=\"true\" pos=\"215,15,0,0\" width=\"30\" height=\"30\" "
             L"bkimage=\"file='DataBackup\\restoreapps.png'\"");
    addLabel(L"name=\"wifi\" float=\"true\" pos=\"250,15,0,0\" width=\"30\" height=\"30\" "
             L"bkimage=\"file='DataBackup\\restorewifi.png'\"");
    addLabel(L"name=\"clock\" float=\"true\" pos=\"290,15,0,0\" width=\"30\" height=\"30\" "
             L"bkimage=\"file='DataBackup\\restoreclock.png'\"");

    auto addText = [&](const wchar_t* attributes, const std::wstring& text) {
        auto* label = new CTextUI;
        label->ApplyAttributeList(attributes);
        label->SetText(text.c_str());
        body->Add(label);
    };
    addText(L"name=\"file\" align=\"right\" float=\"true\" pos=\"362,10,0,0\" width=\"250\" height=\"20\" "
            L"tooltip=\"手机机型..\" font=\"0\" textcolor=\"#ff999999\"",
            phone);
    addText(L"name=\"print\" float=\"true\" pos=\"484,30,0,0\" width=\"300\" height=\"20\" text=\"2014-12-25 14:00\" "
            L"tooltip=\"备份时间\"  font=\"0\" textcolor=\"#ff999999\"",
            time);
    addText(L"name=\"month\" float=\"true\" pos=\"50,28,0,0\" width=\"300\" height=\"20\" text=\"XX\" tooltip=\"月\"  "
            L"font=\"0\" textcolor=\"#ffdffffff\"",
            (time.size() >= 7 ? time.substr(5, 2) : std::wstring()) + L"月");
    addText(L"name=\"day\" float=\"true\" pos=\"35,6,0,0\" width=\"300\" height=\"20\" text=\"XX\" tooltip=\"日\"  "
            L"font=\"0\" textcolor=\"#ffffffff\"",
            time.size() >= 10 ? time.substr(8, 2) : std::wstring());

    auto* point = new COptionUI;
    point->SetName(L"RecOption");
    point->ApplyAttributeList(L"name=\"PointOption\" float=\"true\" pos=\"634,22,0,0\" width=\"16\" height=\"16\" "
                              L"group=\"restorepoint\" selectedimage=\"file='DataBackup\\restoercheck.png'\" "
                              L"bkimage=\"file='DataBackup\\restoreuncheck.png'\"");
    point->SetText(time.c_str());
    body->Add(point);
    auto* remove = new COptionUI;
    remove->ApplyAttributeList(editing ? L"name=\"RecDelCheckbox\" visible=\"true\"" : L"name=\"RecDelCheckbox\" visible=\"false\"");
    remove->ApplyAttributeList(L"float=\"true\" pos=\"0,15,0,0\" width=\"20\" height=\"20\" "
                               L"selectedimage=\"file='DataBackup\\delCheckbox.png'\" "
                               L"bkimage=\"file='DataBackup\\delCheckboxU.png'\"");
    body->Add(remove);

    const bool selectNew = list->GetCount() == 1;
    list->Add(element);
    if (selectNew) point->SetSelected(true);
}

void CDatabackup::SetEditMode(bool editing) {
    for (const wchar_t* name : {L"BtnResEdit", L"BtnRestoerRun", L"BtnRestoreCancel"}) SetVisible(name, !editing);
    for (const wchar_t* name : {L"OptionSelNone", L"BtnResDel", L"BtnResRet", L"BtnResSelAll"}) SetVisible(name, editing);
    auto* list = static_cast<CListUI*>(Find(L"Restore_list_point"));
    if (!list) return;
    for (int i = 0; i < list->GetCount(); ++i)
        if (CControlUI* box = m_PaintManager.FindSubControlByName(list->GetItemAt(i), L"RecDelCheckbox"))
            box->SetVisible(editing);
    RECT pos = list->GetPos();
    pos.left += editing ? 30 : -30;
    list->SetPos(pos);
}

// While a backup or restore runs, the link to the phone service is checked
// now and then; nothing else ends the wait but the user.
void CDatabackup::WatchLink() {
    if (busy_) ::SetTimer(m_hWnd, kLinkTimer, linkCheckMs_, nullptr);
    else ::KillTimer(m_hWnd, kLinkTimer);
}

void CDatabackup::CheckLink() {
    if (!busy_) {
        WatchLink();
        return;
    }
    OnLinkState(SendToFrame(appmsg::kPhoneLinkState, nullptr));
    if (!busy_) return;
    // The phone answers nothing before its link stands: a link not made
    // within the bound will not be, and a retry makes it again.
    if (linkState_ == appmsg::kPhoneLinkMaking) {
        if (++linkMakingChecks_ >= kLinkMakingWaitChecks) {
            CLog::AgentLog(L"CDatabackup_PhoneLinkNotMade");
            Fail(restoring_ ? kRestoreNotAnswered : L"手机长时间没有回应，备份未完成，请检查手机连接后重试");
        }
        return;
    }
    if (!countsAwaited_) return;
    // The link stands, but the phone's counts do not come: nothing has been
    // restored, and a retry asks again.
    if (countsAsked_) {
        if (++countsChecks_ >= kCountsWaitChecks) {
            CLog::AgentLog(L"CDatabackup_PhoneCountsNotAnswered");
            Fail(kRestoreNotAnswered);
        }
        return;
    }
    // The counts came but have not held still yet: they are read again, up
    // to a bound; nothing has been pushed.
    if (haveReading_ && ++stillChecks_ >= kStillWaitChecks) {
        CLog::AgentLog(L"CDatabackup_RestoreCountsKeptMoving");
        Fail(kStillRestoringTooLong);
        return;
    }
    AskRestoreCounts();
}

// What the main window, which owns the link to the phone service, answers
// or tells of it while a backup or restore runs. An answer it does not give
// (0, from a window that does not know the question) is taken for a link
// that stands.
void CDatabackup::OnLinkState(LRESULT state) {
    // Without counts, a lost link of a phone not forgotten is an app that
    // does not answer; a link made or being made is a phone being read.
    if (state == appmsg::kPhoneLinkLost) appSilent_ = !noPhone_;
    else noPhone_ = appSilent_ = false;
    if (!busy_) {
        if (!onRestorePage_) ShowChoosePrompt();
        return;
    }
    if (state == appmsg::kPhoneLinkLost) {
        OnLinkLost();
        return;
    }
    linkState_ = state == appmsg::kPhoneLinkMaking ? appmsg::kPhoneLinkMaking : 1;
    if (restoring_) shared_->SetLinkStands(linkState_ == 1);
}

void CDatabackup::OnLinkLost() {
    CLog::AgentLog(L"CDatabackup_PhoneLinkLost");
    if (!restoring_) {
        Fail(L"与手机的连接已断开，备份未完成，请检查手机连接后重试");
        return;
    }
    std::wstring text = L"与手机的连接已断开，还原未完成，请检查手机连接后";
    // Items not confirmed yet are restored again by a retry on this phone;
    // those confirmed are not, while the phone's counts still show them and
    // until the program ends and forgets them. While the counts were awaited
    // nothing was pushed yet: a retry restores what the phone lacked before.
    const int retried = countsAwaited_ ? restoreAvailable_ & ~RestoredOnPhone() : pendingRestore_ | restoreFailed_;
    if (!restorePhone_.empty() && RestoredOnPhone() != 0 && retried != 0)
        text += L"在关闭程序前重试，只还原" + ItemNames(retried);
    else
        text += L"重试";
    Fail(text.c_str());
}

// The items of the backup being restored that the phone holds: restored now,
// or by an earlier try on this phone in this run of the program.
int CDatabackup::RestoredOnPhone() const { return partials_.Restored(restorePhone_, restorePath_) | restoredNow_; }

// The items of the backup being restored that are neither on this PC any
// more nor shown by the phone's counts: they cannot be restored.
int CDatabackup::GoneItems() const { return backupItems_ & ~restoreAvailable_ & ~damaged_ & ~leftOut_; }

// The items of the backup being restored whose files here are damaged and
// that the phone's counts do not show: they cannot be restored.
int CDatabackup::DamagedItems() const { return damaged_ & ~leftOut_; }

// What the user reads of the backup's files that cannot be restored:
// "短信文件已不在电脑上", "联系人文件已损坏", or both.
std::wstring CDatabackup::UnusableFiles() const {
    std::wstring text;
    if (const int gone = GoneItems()) text = ItemNames(gone) + L"文件已不在电脑上";
    if (const int damaged = DamagedItems()) text += (text.empty() ? L"" : L"，") + ItemNames(damaged) + L"文件已损坏";
    return text;
}

// Items of the restore did not reach the phone. When the phone holds other
// items of this backup the restore ended in part, and a retry on this phone
// before the program ends restores only what failed (while the phone's
// counts still show the rest); on a phone whose serial could not be read, or
// after a new start, it restores whole.
void CDatabackup::FailRestoredItems() {
    const std::wstring failed = ItemNames(restoreFailed_);
    // Items whose files have gone from this PC since, or are damaged, cannot
    // be restored by a retry.
    if (GoneItems() != 0 || DamagedItems() != 0) {
        if (restoreFailed_ == 0)
            Fail((L"还原未完成：这个备份的" + UnusableFiles() + L"，其余已还原").c_str());
        else
            Fail(((RestoredOnPhone() == 0 ? L"还原失败：" : L"还原未完成：") + failed + L"未能复制到手机，" +
                  UnusableFiles() + L"，请检查连接后重试").c_str());
        return;
    }
    if (RestoredOnPhone() == 0) {
        Fail((L"还原失败：" + failed + L"未能复制到手机，请检查手机连接后重试").c_str());
        return;
    }
    if (restorePhone_.empty()) {
        Fail((L"还原未完成：" + failed + L"未能复制到手机，其余数据已还原，请检查连接后重试").c_str());
        return;
    }
    Fail((L"还原未完成：" + failed + L"未能复制到手机，其余已还原，请检查连接后在关闭程序前重试，只还原这些").c_str());
}

// Closed: from this moment no transfer starts and none reports; those under
// way end on their own threads. Under Wine the window is destroyed up to 2 s
// after the close, too late to hold back the next push.
void CDatabackup::StopTransfers() {
    ::KillTimer(m_hWnd, kLinkTimer);
    ::KillTimer(m_hWnd, kListTimer);
    shared_->Cancel();
    pulls_->Stop();
    ++restoreRun_;  // what ended transfers posted before is not counted
}

// A failed or cut backup or restore: the page is as it was before the
// start, with the reason above it, so the user can start again.
void CDatabackup::Fail(const wchar_t* text) {
    busy_ = false;
    WatchLink();
    ResetItems();
    if (restoring_) {
        restoring_ = false;
        shared_->Cancel();  // transfers not under way yet never start
        ClearRestoreChoice();
        ShowRestoreList();
        SayOnRestorePage(text);
        return;
    }
    if (CControlUI* strip = Find(L"HoLayTileprocessbk")) strip->SetBkImage(L"DataBackup\\backprocess1.png");
    for (const wchar_t* name : kItemOptions) SetVisible(name, true);
    if (CControlUI* run = Find(L"BtnDatabackupRun")) {
        run->SetVisible(true);
        run->SetEnabled(true);
    }
    SetVisible(L"BtnDatabackupCancel", true);
    SetVisible(L"LabelChooseData", true);
    SetText(L"LabelChooseData", text);
    reasonShown_ = false;
    // The phone's counts as they are now, which may have come meanwhile.
    ShowPhoneCounts();
}

// The list of backups again, in place of a restore's progress or result.
void CDatabackup::ShowRestoreList() {
    HideCompletion();
    ResetItems();
    if (CControlUI* strip = Find(L"HoLayRestoreTileprocessbk")) strip->SetBkImage(L"DataBackup\\backprocess1.png");
    SetVisible(L"HoLayBackupBody", false);
    SetVisible(L"Restore_list_point", true);
    SetVisible(L"BtnResEdit", true);
}

// A restore that ended leaves no backup chosen: running the same restore a
// second time would add every contact and message to the phone again.
void CDatabackup::ClearRestoreChoice() {
    auto* list = static_cast<CListUI*>(Find(L"Restore_list_point"));
    if (!list) return;
    for (int i = 0; i < list->GetCount(); ++i)
        if (auto* point = static_cast<COptionUI*>(m_PaintManager.FindSubControlByName(list->GetItemAt(i), L"PointOption")))
            point->SetSelected(false);
}

// The items' busy animations and status labels as before a start.
void CDatabackup::ResetItems() {
    for (const Item& item : kItems) {
        SetVisible(item.gif, false);
        CControlUI* status = Find(item.status);
        if (!status) continue;
        status->SetText(L"");
        status->SetVisible(false);
        if (shifted_ & item.bit) {
            RECT pos = status->GetPos();
            pos.left -= kStatusShift;
            pos.right -= kStatusShift;
            status->SetPos(pos);
        }
    }
    shifted_ = 0;
}

void CDatabackup::StartBackup() {
    if (busy_) return;
    int mask = 0;
    for (const Item& item : kItems) {
        auto* option = static_cast<COptionUI*>(Find(item.option));
        if (option && option->IsEnabled() && option->IsSelected()) mask |= item.bit;
    }
    // Nothing chosen: nothing to ask the phone for, and the page says why
    // when nothing can be chosen.
    if (mask == 0) {
        const wchar_t* why = WhyNothingToChoose();
        SetText(L"LabelChooseData", why ? why : L"请先选择要备份的数据");
        reasonShown_ = why != nullptr;
        return;
    }
    busy_ = true;
    restoring_ = false;
    reasonShown_ = false;
    ResetItems();
    if (CControlUI* strip = Find(L"HoLayTileprocessbk")) strip->SetBkImage(L"DataBackup\\backprocess2.png");
    for (const wchar_t* name : kItemOptions) SetVisible(name, false);
    if (CControlUI* run = Find(L"BtnDatabackupRun")) run->SetEnabled(false);
    SetText(L"LabelChooseData", L"正在备份数据，请稍等...");
    for (const Item& item : kItems) {
        if (!(mask & item.bit)) continue;
        SetVisible(item.gif, true);
        SetVisible(item.status, true);
    }
    pendingBackup_ = mask;
    copying_ = 0;
    staleCopies_ = copiesRunning_;
    linkState_ = 1;
    linkMakingChecks_ = 0;
    CLog::AgentLog(L"CDatabackup_Backup_Type: %d", mask);
    char request[16];
    std::snprintf(request, sizeof request, "backup_%d", mask);
    WatchLink();
    SendToFrame(appmsg::kSendPhoneRequest, request);
    // The copy threads start while the phone writes the files.
    if (!hemlar_) hemlar_ = ::LoadLibraryW(L"Hemlar.dll");
    pulls_->Prepare(m_hWnd, hemlar_);
    OnLinkState(SendToFrame(appmsg::kPhoneLinkState, nullptr));
}

void CDatabackup::MarkItemDone(const Item& item) {
    if (CControlUI* caption = Find(item.caption)) caption->SetBkColor(item.color);
    SetVisible(item.gif, false);
    if (CControlUI* status = Find(item.status)) {
        status->SetVisible(true);
        status->SetText(L"完成");
        if (!(shifted_ & item.bit)) {
            RECT pos = status->GetPos();
            pos.left += kStatusShift;
            pos.right += kStatusShift;
            status->SetPos(pos);
            shifted_ |= item.bit;
        }
    }
    if (auto* count = static_cast<CLabelUI*>(Find(item.count))) count->SetTextColor(kDoneCountColor);
}

void CDatabackup::ShowCompletion(const wchar_t* completeText) {
    CControlUI* container = Find(L"HorizontalLayoutContainer");
    if (container && !completionShown_) {
        RECT pos = container->GetPos();
        itemsPos_ = pos;
        pos.bottom += 230;
        pos.top = 230;
        container->SetPos(pos);
    }
    completionShown_ = true;
    SetVisible(L"LabelChooseData", false);
    SetVisible(L"OptionComplete", true);
    if (completeText) SetText(L"LabelComplete", completeText);
    SetVisible(L"LabelComplete", true);
}

// The items back where they stand before a completion, without its mark.
void CDatabackup::HideCompletion() {
    if (!completionShown_) return;
    completionShown_ = false;
    if (CControlUI* container = Find(L"HorizontalLayoutContainer")) container->SetPos(itemsPos_);
    SetVisible(L"OptionComplete", false);
    SetVisible(L"LabelComplete", false);
}

void CDatabackup::OnBackupReply(const char* text, const char* phoneName) {
    if (!busy_ || restoring_) return;
    BackupReply reply;
    if (!ParseBackupReply(text ? text : "", reply)) {
        // A file name that could reach outside the backup folder, or is not
        // the item's, is refused: the item failed.
        const Item* item = ItemOfBit(BackupReplyBit(text ? text : ""));
        if (item && (pendingBackup_ & item->bit) && !(copying_ & item->bit)) {
            CLog::AgentLog(L"CDatabackup_Backup_RefusedName");
            Fail((L"手机给出的" + std::wstring(item->userName) + L"备份文件名无效，已拒绝保存，备份失败").c_str());
        }
        return;
    }
    const Item* item = ItemOfBit(reply.bit);
    // A reply for an item not (or no longer) awaited, or already being
    // copied, changes nothing.
    if (!item || !(pendingBackup_ & reply.bit) || (copying_ & reply.bit)) return;
    copying_ |= reply.bit;
    phoneName_ = phoneName ? phoneName : "";
    // The files are copied side by side; each ended copy is taken in the
    // order the phone named the files.
    if (!hemlar_) hemlar_ = ::LoadLibraryW(L"Hemlar.dll");
    pulls_->Start(m_hWnd, hemlar_, GetModuleFolderW(), reply);
    ++copiesRunning_;
}

void CDatabackup::OnBackupCopied() {
    for (const BackupPulls::Ended& copy : pulls_->TakeEnded()) {
        --copiesRunning_;
        // After a failure (or a lost link) the backup is over: its later
        // copies change nothing, in this backup or a later one.
        if (staleCopies_ > 0) {
            --staleCopies_;
            continue;
        }
        if (!busy_ || restoring_) continue;
        const Item* item = ItemOfBit(copy.reply.bit);
        if (!item) continue;
        copying_ &= ~item->bit;
        if (!copy.folderMade) {
            Fail((L"无法创建备份文件夹 " + copy.backupFolder + L"，请在设置中选择其他备份文件夹后重试").c_str());
            continue;
        }
        if (!copy.pulled) {
            OutputDebugStringW(item->backupFailed);
            Fail((std::wstring(item->userName) + L"未能复制到电脑，备份失败，请检查手机连接后重试").c_str());
            continue;
        }
        MarkItemDone(*item);
        pendingBackup_ &= ~item->bit;
        lastBackupFile_ = copy.localFile;
        if (pendingBackup_ == 0) ShowBackupDone();
    }
}

void CDatabackup::ShowBackupDone() {
    busy_ = false;
    WatchLink();
    ShowCompletion(nullptr);
    if (CControlUI* strip = Find(L"HoLayTileprocessbk")) strip->SetBkImage(L"DataBackup\\backprocess3.png");
    for (const wchar_t* name : {L"Appcationsgif", L"Wifigif", L"Clockgif", L"BtnDatabackupRun", L"BtnDatabackupCancel"})
        SetVisible(name, false);
    // The list gains the backup once all of its files are here; its time and
    // path come from the file name's last ".", so folders with dots work.
    BackupRecord record;
    if (!BackupRecordOfFile(lastBackupFile_, phoneName_, record)) return;
    OutputDebugStringA("InsertXmlItem_begin");
    const bool listed = ListBackupRecord(listFile_, record);
    OutputDebugStringA("InsertXmlItem_End");
    if (!listed) ShowNotListedYet();
}

// The backup is on this PC but the list file is held by another program:
// the window says so and keeps trying; the entry is written at the next
// chance even when the window is closed first.
void CDatabackup::ShowNotListedYet() {
    CLog::AgentLog(L"CDatabackup_Backup_NotListedYet");
    SetText(L"LabelComplete", L"备份已保存，尚未加入备份列表");
    SetVisible(L"LabelChooseData", true);
    SetText(L"LabelChooseData", L"备份列表文件正被其他程序占用，关闭该程序后备份将自动加入列表");
    ::SetTimer(m_hWnd, kListTimer, kListRetryMs, nullptr);
}

void CDatabackup::RetryListing() {
    if (!WritePendingBackupRecords(listFile_)) return;
    ::KillTimer(m_hWnd, kListTimer);
    SetText(L"LabelComplete", L"恭喜，备份成功！");
    SetVisible(L"LabelChooseData", false);
}

void CDatabackup::StartRestore() {
    if (busy_) return;
    // The chosen backup: the first list item whose point is selected.
    chosen_ = -1;
    if (auto* list = static_cast<CListUI*>(Find(L"Restore_list_point"))) {
        for (int i = 0; i < list->GetCount() && chosen_ < 0; ++i) {
            CControlUI* item = list->GetItemAt(i);
            auto* point = static_cast<COptionUI*>(m_PaintManager.FindSubControlByName(item, L"PointOption"));
            if (point && point->IsSelected()) chosen_ = _wtoi(item->GetUserData().GetData());
        }
    }
    if (chosen_ < 0 || chosen_ >= static_cast<int>(backups_.size())) {
        // After a restore the list comes back to choose from.
        if (!Visible(L"Restore_list_point")) ShowRestoreList();
        SayOnRestorePage(L"请先选择要还原的备份");
        return;
    }
    const BackupRecord& record = backups_[chosen_];
    // The stamp goes to the phone and names the pushed files there.
    if (!IsPlainBackupStamp({record.time, BoundedLength(record.time, sizeof record.time)})) {
        SayOnRestorePage(L"这个备份的记录无效，无法还原");
        return;
    }
    const std::string path(record.path, BoundedLength(record.path, sizeof record.path));
    const std::wstring base = AnsiToWide(path);
    // A file here that is empty or of another kind is damaged: pushed, the
    // phone would confirm an item it did not restore.
    int present = 0;
    int available = 0;
    for (const Item& item : kItems) {
        const std::wstring file = base + BackupExtension(item.bit);
        if (!FileExists(file)) continue;
        present |= item.bit;
        if (BackupFileIntact(file, item.bit)) available |= item.bit;
    }
    if (available == 0) {
        SayOnRestorePage(present == 0 ? L"这个备份的文件已不在电脑上"
                                      : (L"这个备份的" + ItemNames(present) + L"文件已损坏，无法还原").c_str());
        return;
    }
    shared_->Cancel();
    shared_ = std::make_shared<RestoreShared>(m_hWnd);
    ++restoreRun_;  // what the transfers of an ended restore still post is not counted
    pushesLeft_ = 0;
    pendingRestore_ = 0;
    restoreFailed_ = 0;
    restoredNow_ = 0;
    restorePath_ = path;
    restoreAvailable_ = available;
    damaged_ = present & ~available;
    // A damaged file is still an item of the backup: the record of what the
    // phone holds of it stays until that item is restored from a sound file.
    backupItems_ = partials_.BackupItems(path, present);
    restorePhone_.clear();
    countsAwaited_ = false;
    countsAsked_ = false;
    countsChecks_ = 0;
    waitStill_ = false;
    haveReading_ = false;
    stillChecks_ = 0;
    linkState_ = 1;
    linkMakingChecks_ = 0;
    leftOut_ = 0;
    unclear_ = 0;
    baseline_ = PhoneCounts{-1, -1, -1};
    busy_ = true;
    restoring_ = true;
    HideCompletion();
    ResetItems();
    if (CControlUI* strip = Find(L"HoLayTileprocessbk")) strip->SetBkImage(L"DataBackup\\backprocess2.png");
    SayWhileRestoring(L"正在还原数据，请稍等...");
    SetVisible(L"BtnResEdit", false);
    WatchLink();
    SendToFrame(appmsg::kSendPhoneRequest2, "getDir");
    CLog::AgentLog(L"CDatabackup_Bggin_Restore");
    if (CControlUI* strip = Find(L"HoLayRestoreTileprocessbk")) strip->SetBkImage(L"DataBackup\\backprocess2.png");
    SetVisible(L"Restore_list_point", false);
    SetVisible(L"HoLayBackupBody", true);
    for (const wchar_t* name : kItemOptions) SetVisible(name, false);
    SetVisible(L"BtnDatabackupRun", false);
    SetVisible(L"BtnDatabackupCancel", false);
    // Which items go to the phone depends on which phone it is; its serial
    // is read beside the window, since the adb server may take long to answer.
    std::thread([shared = shared_, run = restoreRun_] {
        shared->SetPhone(ConnectedPhoneSerial());
        shared->Post(appmsg::kRestorePhoneRead, 0, run);
    }).detach();
    // The folder is asked for now; the phone gives it once its link stands.
    OnLinkState(SendToFrame(appmsg::kPhoneLinkState, nullptr));
}

void CDatabackup::OnRestorePhoneRead(WORD run) {
    if (!busy_ || !restoring_ || run != restoreRun_ || pushesLeft_ > 0 || pendingRestore_ != 0) return;
    restorePhone_ = shared_->Phone();
    leftOut_ = 0;
    unclear_ = 0;
    // The phone's counts are read before anything is pushed: they are the
    // baseline a retry after a cut compares with, and on a retry on the
    // phone a restore of this backup ended on in part, what they show of it
    // is not restored a second time. On such a retry the phone may still be
    // restoring what the earlier request asked: its counts decide only once
    // they hold still.
    if (!restorePhone_.empty()) {
        countsAwaited_ = true;
        waitStill_ = partials_.Has(restorePhone_, restorePath_);
        AskRestoreCounts();
        return;
    }
    StartPushes();
}

// One counts request of the restore at a time: a phone that answers none
// while it works is not sent a pile of them.
void CDatabackup::AskRestoreCounts() {
    countsAsked_ = true;
    countsChecks_ = 0;
    SendToFrame(appmsg::kSendPhoneRequest2, "queryData");
}

void CDatabackup::OnRestoreCounts(const PhoneCounts& counts) {
    if (!busy_ || !restoring_ || !countsAwaited_) return;
    countsAsked_ = false;
    countsChecks_ = 0;
    if (waitStill_ && !HeldStill(counts)) return;
    countsAwaited_ = false;
    SayWhileRestoring(L"正在还原数据，请稍等...");
    baseline_ = counts;
    const PartialRestores::Decision decision = partials_.Decide(restorePhone_, restorePath_, counts);
    leftOut_ = decision.onPhone | decision.unclear;
    unclear_ = decision.unclear;
    StartPushes();
}

// Whether the phone's counts, read now, have held still: they are those read
// at least a link check before. Any reading counts, whoever asked for it.
bool CDatabackup::HeldStill(const PhoneCounts& counts) {
    const auto now = std::chrono::steady_clock::now();
    const bool same = haveReading_ && counts.contacts == reading_.contacts && counts.messages == reading_.messages &&
                      counts.calls == reading_.calls;
    if (!same) {
        // They moved: the phone is still restoring the request it took last.
        if (haveReading_) {
            CLog::AgentLog(L"CDatabackup_RestoreCountsMoving");
            SayWhileRestoring(kStillRestoring);
        }
        haveReading_ = true;
        reading_ = counts;
        readingSince_ = now;
        return false;
    }
    return now - readingSince_ >= std::chrono::milliseconds(linkCheckMs_);
}

// The phone's counts as the main window knows them now: the backup page
// shows the plugged phone's counts, also those of a phone plugged after the
// window opened, and none once the phone is gone (-1 each). While a backup
// or restore runs its choice stands; the page shows the counts once it ends.
void CDatabackup::OnPhoneCounts(const PhoneCounts& counts) {
    counts_ = counts;
    // None at all: the frame forgot the phone, which went.
    const bool forgotten = NoneKnown(counts);
    if (forgotten) noPhone_ = true;
    if (forgotten || AllKnown(counts)) appSilent_ = false;
    // The restore page's items show the backup's counts, not the phone's.
    if (!busy_ && !onRestorePage_) {
        ShowPhoneCounts();
        ShowChoosePrompt();
    }
}

void CDatabackup::StartPushes() {
    const int mask = restoreAvailable_ & ~leftOut_;
    if (mask == 0) {
        // The phone's counts show every item of the backup from before, or
        // those whose files are here: the others are named as gone.
        EndRestore();
        return;
    }
    const WORD run = restoreRun_;
    const std::wstring base = AnsiToWide(restorePath_);
    std::vector<std::pair<int, std::wstring>> counted;  // item bit, file
    for (const Item& item : kItems) {
        if (!(mask & item.bit)) continue;
        const std::wstring file = base + BackupExtension(item.bit);
        SetVisible(item.status, true);
        SetText(item.status, L"还原中...");
        SetVisible(item.gif, true);
        ++pushesLeft_;
        const std::wstring name = file.substr(file.find_last_of(L'\\') + 1);
        const int bit = item.bit;
        counted.emplace_back(bit, file);
        std::thread([shared = shared_, file, name, bit, run] {
            bool pushed = false;
            std::string folder;
            if (shared->WaitForFolder(folder)) {
                HMODULE hemlar = ::LoadLibraryW(L"Hemlar.dll");
                pushed = PushRestoreFile(DeviceBridge(hemlar), file, folder, name,
                                         [&shared] { return !shared->Cancelled(); });
                if (hemlar) ::FreeLibrary(hemlar);
            }
            shared->Post(appmsg::kBackupPulled, static_cast<WPARAM>(bit), MAKELPARAM(pushed ? 1 : 0, run));
        }).detach();
    }
    // The counts are read from the files beside the pushes: counted here, a
    // large file would hold the phone's "getDir" answer, and with it every
    // push, until all were counted.
    std::thread([shared = shared_, counted, path = restorePath_] {
        for (const auto& [bit, file] : counted) {
            const int records = CountBackupItems(file, bit);
            // What a retry after a cut compares the phone's counts with.
            PartialRestores::ThisRun().Records(path, bit, records);
            shared->Post(appmsg::kBackupCounted, static_cast<WPARAM>(bit), records);
        }
    }).detach();
    pendingRestore_ = mask;
}

void CDatabackup::ShowCount(int bit, int count) {
    const Item* item = ItemOfBit(bit);
    if (!item) return;
    wchar_t text[64];
    std::swprintf(text, 64, item->countFormat, count);
    SetText(item->count, text);
}

// The phone's restore folder, or its counts.
void CDatabackup::OnOtherReply(const char* text) {
    std::string folder;
    if (!text) return;
    if (!ParseRestoreDirReply(text, folder)) {
        PhoneCounts counts;
        if (std::strchr(text, '(') && ParsePhoneCounts(text, counts)) {
            OnPhoneCounts(counts);
            OnRestoreCounts(counts);
        }
        return;
    }
    // The folder goes on an adb command line: a quote or a ".." step in it is refused.
    if (!IsPlainPhonePath(folder)) {
        if (busy_ && restoring_) Fail(L"手机给出的还原文件夹无效，已拒绝，还原失败");
        return;
    }
    shared_->SetFolder(folder);
}

void CDatabackup::OnTransferEnded(int bit, bool pushed, WORD run) {
    if (!restoring_ || pushesLeft_ <= 0 || run != restoreRun_) return;
    --pushesLeft_;
    if (!pushed) {
        // Not on the phone: that item cannot be restored.
        pendingRestore_ &= ~bit;
        restoreFailed_ |= bit;
        if (const Item* item = ItemOfBit(bit)) {
            SetVisible(item->gif, false);
            SetText(item->status, L"失败");
        }
    }
    if (pushesLeft_ > 0 || !busy_) return;
    if (pendingRestore_ == 0) {
        FailRestoredItems();
        return;
    }
    const std::string stamp(backups_[chosen_].time, BoundedLength(backups_[chosen_].time, sizeof backups_[chosen_].time));
    // From here the phone's replies are recorded whatever becomes of the window.
    const int wholeOnPhone = leftOut_ & ~unclear_;
    partials_.Asked(restorePhone_, restorePath_, pendingRestore_, (pendingRestore_ | wholeOnPhone) == backupItems_,
                    baseline_);
    char request[128];
    std::snprintf(request, sizeof request, "restore_%d_%s_%s", pendingRestore_, stamp.c_str(), stamp.c_str());
    SendToFrame(appmsg::kSendPhoneRequest2, request);
}

void CDatabackup::OnRestoreReply(const char* text) {
    if (!busy_ || !restoring_ || pushesLeft_ > 0) return;
    const int bit = ParseRestoreReplyBit(text ? text : "");
    const Item* item = ItemOfBit(bit);
    if (!item || !(pendingRestore_ & bit)) return;
    MarkItemDone(*item);
    pendingRestore_ &= ~bit;
    restoredNow_ |= bit;
    if (pendingRestore_ != 0) return;
    EndRestore();
}

// The phone restored what reached it; an item that did not, whose file is
// gone or damaged, or that stands on the phone in part, is no success.
void CDatabackup::EndRestore() {
    if (restoreFailed_ != 0 || GoneItems() != 0 || DamagedItems() != 0) {
        FailRestoredItems();
        return;
    }
    if (unclear_ != 0) {
        CLog::AgentLog(L"CDatabackup_RestoreLeftOutInPart");
        Fail((L"还原未完成：手机上已有这个备份的部分" + ItemNames(unclear_) +
              L"，无法判断缺少哪些，为免重复没有再次还原，请在手机上查看").c_str());
        return;
    }
    ShowRestored();
}

// The phone holds every item of the backup: confirmed in this restore, or
// shown by its counts from the last one.
void CDatabackup::ShowRestored() {
    busy_ = false;
    WatchLink();
    ClearRestoreChoice();
    if (CControlUI* strip = Find(L"HoLayRestoreTileprocessbk")) strip->SetBkImage(L"DataBackup\\backprocess3.png");
    SayOnRestorePage(L"");
    ShowCompletion(L"恭喜，还原成功！");
}

LRESULT CDatabackup::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case appmsg::kAndroidMsg: {
            const char* text = reinterpret_cast<const char*>(wParam);
            if (text && std::strstr(text, "restore")) OnRestoreReply(text);
            else OnBackupReply(text, reinterpret_cast<const char*>(lParam));
            break;
        }
        case appmsg::kAndroidMsgOther:
            OnOtherReply(reinterpret_cast<const char*>(wParam));
            break;
        case appmsg::kBackupPulled:
            OnTransferEnded(static_cast<int>(wParam), LOWORD(lParam) != 0, HIWORD(lParam));
            break;
        case appmsg::kBackupFileCopied:
            OnBackupCopied();
            break;
        case appmsg::kRestorePhoneRead:
            OnRestorePhoneRead(static_cast<WORD>(lParam));
            break;
        case appmsg::kBackupCounted:
            ShowCount(static_cast<int>(wParam), static_cast<int>(lParam));
            break;
        case appmsg::kPhoneLinkChanged:
            OnLinkState(static_cast<LRESULT>(wParam));
            break;
        case appmsg::kPhoneCountsChanged:
            if (wParam) OnPhoneCounts(*reinterpret_cast<const PhoneCounts*>(wParam));
            return 0;
        case WM_TIMER:
            if (wParam == kLinkTimer) {
                CheckLink();
                return 0;
            }
            if (wParam == kListTimer) {
                RetryListing();
                return 0;
            }
            break;
        case WM_CLOSE:
        case WM_DESTROY:
            StopTransfers();
            break;
        default:
            break;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
