// The frame's side of the companion app: keeping the app started, the link
// to its phone service, the service's replies and the backup requests of the
// flashing plug-in, and opening the backup window.
#include <winsock2.h>

#include "MainFrame.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "backup/BackupListFile.h"
#include "backup/BackupReply.h"
#include "backup/Databackup.h"
#include "backup/PartialRestores.h"
#include "device/DeviceBridge.h"
#include "log/Log.h"
#include "messages/AppMessages.h"
#include "phonelink/PhoneLinkWorkers.h"
#include "settings/SettingsFile.h"
#include "util/ProcessUtil.h"
#include "win32/TextConvert.h"

using namespace UiLib;

namespace {

constexpr int kPhoneServicePort = 10086;

HWND FindBackupWindow() { return FindWindowW(CDatabackup::kClassName, CDatabackup::kTitle); }

// The phone's name as the frame shows it, narrow; empty without the label.
std::string PhoneNameOf(CControlUI* label) {
    return label ? WideToAnsi(label->GetText().GetData()).substr(0, 259) : std::string();
}

PhoneLinkOwner::Millis Now() { return GetTickCount64(); }

// The panel's texts while the companion app does not answer: it would not
// start at all, or it started and its service never took the link.
constexpr wchar_t kAppWouldNotStart[] = L"手机助手未能启动，请解锁手机后重试";
constexpr wchar_t kAppDoesNotAnswer[] =
    L"手机助手没有响应，请解锁手机并在手机上允许手机助手运行，或重新插上手机后重试";

}  // namespace

bool VOvoduReridOro::OnPhoneLinkMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (uMsg) {
        case appmsg::kPhoneLinkState:
            result = PhoneLinkState();
            return true;
        case appmsg::kPhoneLinkEvent:
            OnPhoneLinkEvent(wParam);
            return true;
        // A start's end, by its ticket: the owner knows which start is this
        // phone's and drops the ends of others.
        case appmsg::kStartPhoneLink:
            linkOwner_.StartEnded(static_cast<unsigned>(wParam), true, Now());
            if (linkOwner_.Making() || linkOwner_.Stands())
                if (HANDLE thread = StartQueryDataThread(m_hWnd)) CloseHandle(thread);
            return true;
        case appmsg::kHelperAppFailed:
            linkOwner_.StartEnded(static_cast<unsigned>(wParam), false, Now());
            return true;
        case appmsg::kAndroidMsg:
            OnAndroidMsg(reinterpret_cast<const char*>(wParam));
            return true;
        case appmsg::kQueryPhoneData:
            // The program's own counts after a start: never a start of its own.
            SendToPhoneService("queryData", PhoneLinkOwner::kProgram);
            return true;
        case appmsg::kSendPhoneRequest:
            if (wParam) OutputDebugStringA(reinterpret_cast<const char*>(wParam));
            SendToPhoneService(reinterpret_cast<const char*>(wParam), PhoneLinkOwner::kBackupWindow);
            return true;
        case appmsg::kSendPhoneRequest2:
            SendToPhoneService(reinterpret_cast<const char*>(wParam), PhoneLinkOwner::kBackupWindow);
            return true;
        case appmsg::kPrepareHelper: {
            // wParam 0: the plug-in asks; else the phone session of the
            // connection worker that identified the phone and started the
            // app itself. A worker's request for a phone unplugged or
            // replaced since is dropped, so a gone phone is never asked to
            // start the app.
            if (wParam != 0 && !CurrentSession(static_cast<unsigned>(wParam))) {
                OutputDebugStringA("PNT 设备已移除，不启动手机助手");
                linkOwner_.GoneWorkerEnded(static_cast<unsigned>(wParam), Now());
                return true;
            }
            OutputDebugStringA("backup_From_Brevlin");
            unsigned ticket = 0;
            if (wParam == 0) AskPhoneCounts(PhoneLinkOwner::kPluginBackup);
            else if (linkOwner_.WorkerGoesOn(ticket)) StartHelperApp(ticket);
            return true;
        }
        case appmsg::kRomflashBackup: {
            // The request goes on the link that stands, or waits for one;
            // the plug-in is told of each item it will never get.
            char request[16];
            std::snprintf(request, sizeof request, "backup_%d", static_cast<int>(wParam));
            OutputDebugStringA(request);
            // The copy threads start while the phone writes the files.
            pluginPulls_.Prepare(m_hWnd, hemlar_);
            pluginBackup_.Begin(static_cast<int>(wParam));
            SendToPhoneService(request, PhoneLinkOwner::kPluginBackup, static_cast<int>(wParam));
            return true;
        }
        case appmsg::kBackupFileCopied:
            ReportPluginBackups();
            return true;
        case appmsg::kRomflashRestore:
            AskPhoneCounts(PhoneLinkOwner::kPluginRestore);
            if (HANDLE thread = StartCheckServiceThread(MakePhoneJob())) CloseHandle(thread);
            CDatabackup::Open(m_hWnd, CDatabackup::kModeRestore, phoneCounts_);
            return true;
        default:
            return false;
    }
}

bool VOvoduReridOro::OnBackupClick(const CUiString& name) {
    if (name != L"BtnBackupNow" && name != L"BtnMDBackupdate") return false;
    // The buttons' row takes the colour of the row above it, and "立即备份"
    // gives way while the backup window is about.
    CControlUI* up = Find(L"HLMidUp");
    CControlUI* down = Find(L"HLMidDown");
    if (up && down) down->SetBkColor(up->GetBkColor());
    SetVisible(L"BtnBackupNow", false);
    // The window shows the phone's counts as they are now: they are asked
    // on the link that stands, or once the companion start links.
    if (!phoneName_.empty()) AskPhoneCounts(PhoneLinkOwner::kBackupWindow);
    if (HWND open = FindBackupWindow()) {
        ::ShowWindow(open, SW_RESTORE);
        return true;
    }
    CDatabackup::Open(m_hWnd, CDatabackup::kModeStart, phoneCounts_);
    return true;
}

void VOvoduReridOro::StartHelperApp(unsigned ticket) {
    HelperAppJob job;
    job.frame = m_hWnd;
    job.hemlar = hemlar_;
    job.programFolder = GetModuleFolderW();
    job.ticket = ticket;
    job.phoneSession = phoneSession_;
    job.currentSession = sessionClock_;
    HANDLE thread = StartHelperApkThread(job);
    if (thread) CloseHandle(thread);
    // No thread, no start: told as a start that failed.
    else ::PostMessageW(m_hWnd, appmsg::kHelperAppFailed, ticket, 0);
}

void VOvoduReridOro::AskPhoneCounts(unsigned asker) { SendToPhoneService("queryData", asker); }

void VOvoduReridOro::ForgetPhoneLink() { linkOwner_.PhoneChanged(phoneSession_); }

void VOvoduReridOro::LinkEffects::DropLink() {
    frame.countsOnLink_ = 0;
    frame.client_.DropWaitingRequests();
    frame.client_.Stop();
}

void VOvoduReridOro::TellLinkLost(unsigned askers, int pluginItems) {
    toldLinkState_ = appmsg::kPhoneLinkLost;
    TellBackupWindows(appmsg::kPhoneLinkLost);
    // The plug-in learns that its backup was not made as of a failed copy,
    // item by item.
    for (int bit : {1, 2, 4})
        if (pluginItems & bit) SendToPlugin(L"romflash_backup_recevie", static_cast<WPARAM>(bit), 0);
    // The summary waited for counts that will not come: the user is asked
    // to let the app run on the phone.
    if ((askers & PhoneLinkOwner::kSummary) && linkOwner_.AppDoesNotAnswer()) OnShowAuthorize();
}

void VOvoduReridOro::ShowLinkState() {
    TellLinkState();
    CControlUI* status = Find(L"TextPhoneStatue");
    if (!status) return;
    if (linkOwner_.AppDoesNotAnswer())
        status->SetText(linkOwner_.StartRefused() ? kAppWouldNotStart : kAppDoesNotAnswer);
    else if (!phoneName_.empty())
        status->SetText((phoneName_ + L" 已连接").c_str());
}

void VOvoduReridOro::OnLinkTick() { linkOwner_.Tick(Now()); }

// Stands: the phone's side took the link. Being made: the companion app is
// being started for this phone, or the link is being tried. Lost: nothing
// is being made.
LRESULT VOvoduReridOro::PhoneLinkState() const {
    if (linkOwner_.Stands()) return 1;
    return linkOwner_.Making() ? appmsg::kPhoneLinkMaking : appmsg::kPhoneLinkLost;
}

void VOvoduReridOro::TellLinkState() {
    const LRESULT state = PhoneLinkState();
    if (state == toldLinkState_) return;
    toldLinkState_ = state;
    TellBackupWindows(state);
}

void VOvoduReridOro::TellBackupWindows(LRESULT state) {
    for (HWND window = nullptr;
         (window = FindWindowExW(nullptr, window, CDatabackup::kClassName, CDatabackup::kTitle)) != nullptr;)
        ::PostMessageW(window, appmsg::kPhoneLinkChanged, static_cast<WPARAM>(state), 0);
}

void VOvoduReridOro::OnPhoneLinkEvent(WPARAM event) {
    if (event == CClient::kLinkConnected) linkOwner_.LinkStood();
    else if (event == CClient::kLinkRefused) linkOwner_.LinkRefused(Now());
    else if (event == CClient::kLinkEnded) {
        // Counts handed to the link just before the phone's close reached
        // this side went into a connection already gone: they are asked once
        // more, which starts the app again for whoever but the program asked.
        const unsigned unanswered = countsOnLink_ & ~static_cast<unsigned>(PhoneLinkOwner::kProgram);
        countsOnLink_ = 0;
        linkOwner_.LinkEnded();
        if (unanswered != 0) AskPhoneCounts(unanswered);
    }
}

void VOvoduReridOro::StartPhoneLink() {
    if (DeviceBridge(hemlar_).Loaded()) {
        OutputDebugStringA("电脑与Android建立关系映射");
        DeviceBridge(hemlar_).PortToPC();
    }
    // A new link replaces the running one; requests made meanwhile wait for it.
    PartialRestores::ThisRun().LinkRenewed();
    client_.Start(m_hWnd, L"127.0.0.1", kPhoneServicePort);
}

void VOvoduReridOro::TellPhoneCounts() {
    for (HWND window = nullptr;
         (window = FindWindowExW(nullptr, window, CDatabackup::kClassName, CDatabackup::kTitle)) != nullptr;)
        ::SendMessageW(window, appmsg::kPhoneCountsChanged, reinterpret_cast<WPARAM>(&phoneCounts_), 0);
}

void VOvoduReridOro::SendToPhoneService(const char* request, unsigned asker, int pluginItems) {
    if (!request) return;
    const std::wstring text = AnsiToWide(request).substr(0, 200);
    CLog::AgentLog(L"CDatabackup_Backup_SendToAndroidServer___%s", text.c_str());
    // On the link that stands it goes now; else it waits for one, which a
    // user's request starts where none is being made. Requests go out only
    // on a link the phone's side took.
    const PhoneLinkOwner::Route route = linkOwner_.Ask(asker, Now(), pluginItems);
    if (route == PhoneLinkOwner::Route::Drop) {
        CLog::AgentLog(L"CDatabackup_Backup_NoLink___%s", text.c_str());
        return;
    }
    if (route == PhoneLinkOwner::Route::SendNow && std::strcmp(request, "queryData") == 0) countsOnLink_ |= asker;
    client_.Send(request);
}

void VOvoduReridOro::OnAndroidMsg(const char* received) {
    const std::string text = received ? received : "";
    CLog::AgentLog(L"AndroidRespond___%s", AnsiToWide(text).substr(0, 259).c_str());
    if (text.find("Server___Fail") != std::string::npos) return;
    // What restores put on the phone is recorded here, for every reply,
    // whether or not a backup window is open to show it; the phone's counts
    // right after a restore in part are its evidence.
    // A restored item changes the phone's counts: they are read again, so
    // what the program shows of the phone is what it holds now.
    const bool restored = ParseRestoreReplyBit(text) != 0;
    if (PartialRestores::ThisRun().Heard(text) || restored) SendToPhoneService("queryData", PhoneLinkOwner::kProgram);
    HWND backup = FindBackupWindow();
    if (text.find('(') != std::string::npos) {
        countsOnLink_ = 0;
        ShowPhoneSummary(text);
        SendToPlugin(L"romflash_phonedata_status", reinterpret_cast<WPARAM>(text.c_str()), 0);
        // A restore's retry decides by them what the phone still holds.
        if (backup) ::SendMessageW(backup, appmsg::kAndroidMsgOther, reinterpret_cast<WPARAM>(text.c_str()), 0);
        return;
    }
    const bool done = text.find("backup_") != std::string::npos || text.find("restore_") != std::string::npos;
    if (!done) {
        if (backup) ::SendMessageW(backup, appmsg::kAndroidMsgOther, reinterpret_cast<WPARAM>(text.c_str()), 0);
        return;
    }
    if (backup) {
        const std::string phoneName = PhoneNameOf(Find(L"textConnectPhoneName"));
        ::SendMessageW(backup, appmsg::kAndroidMsg, reinterpret_cast<WPARAM>(text.c_str()),
                       reinterpret_cast<LPARAM>(phoneName.c_str()));
        return;
    }
    PullBackupForPlugin(text.c_str());
}

// A backup the plug-in asked for: the frame copies each file itself, the
// files of one backup side by side, and tells the plug-in about each item,
// in the order the phone named them, once its copy is known to be whole
// (lParam 1) or to have failed (lParam 0).
// A file name that could reach outside the backup folder, or is not the
// item's, is refused and told as a failed item. Once every item the plug-in
// chose has arrived, the backup is listed as the backup window lists its own.
void VOvoduReridOro::PullBackupForPlugin(const char* text) {
    BackupReply reply;
    if (!ParseBackupReply(text, reply)) {
        if (const int bit = BackupReplyBit(text)) {
            CLog::AgentLog(L"Brevlin_Backup_RefusedName");
            SendToPlugin(L"romflash_backup_recevie", static_cast<WPARAM>(bit), 0);
        }
        return;
    }
    pluginPulls_.Start(m_hWnd, hemlar_, GetModuleFolderW(), reply);
    pluginBackup_.CopyStarted();
}

void VOvoduReridOro::ReportPluginBackups() {
    for (const BackupPulls::Ended& copy : pluginPulls_.TakeEnded()) {
        OutputDebugStringW((L"pull " + AnsiToWide(copy.reply.phonePath) + L" " + copy.localFile).c_str());
        if (!copy.folderMade)
            CLog::AgentLog(L"Brevlin_Backup_FolderNotMade___%s", copy.backupFolder.substr(0, 200).c_str());
        SendToPlugin(L"romflash_backup_recevie", static_cast<WPARAM>(copy.reply.bit), copy.pulled ? 1 : 0);
        BackupRecord record;
        if (pluginBackup_.Ended(copy, PhoneNameOf(Find(L"textConnectPhoneName")), record))
            ListBackupRecord(BackupListPath(), record);
    }
}
