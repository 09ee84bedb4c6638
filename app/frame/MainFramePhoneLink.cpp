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

}  // namespace

bool VOvoduReridOro::OnPhoneLinkMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (uMsg) {
        case appmsg::kPhoneLinkState:
            result = PhoneLinkState();
            return true;
        case appmsg::kPhoneLinkEvent:
            OnPhoneLinkEvent(wParam);
            return true;
        // The companion app's start for a phone that is gone since says
        // nothing about the phone plugged in now.
        case appmsg::kStartPhoneLink:
            HelperEnded(static_cast<unsigned>(wParam));
            if (!CurrentSession(static_cast<unsigned>(wParam))) return true;
            // The app runs: the link is made now, never before. One that
            // stands already is kept, with whatever is asked on it.
            if (!client_.LinkStanding()) StartPhoneLink();
            else TellLinkState();
            if (HANDLE thread = StartQueryDataThread(m_hWnd)) CloseHandle(thread);
            return true;
        case appmsg::kHelperAppFailed:
            HelperEnded(static_cast<unsigned>(wParam));
            if (!CurrentSession(static_cast<unsigned>(wParam))) return true;
            if (CControlUI* status = Find(L"TextPhoneStatue"))
                status->SetText(L"手机助手未能启动，请解锁手机后重试");
            // No app, no link: the requests that waited for this start's
            // link cannot reach the phone, and whoever waits is told so.
            if (!client_.LinkStanding() && client_.DropWaitingRequests()) {
                toldLinkState_ = appmsg::kPhoneLinkLost;
                TellBackupWindows(appmsg::kPhoneLinkLost);
            }
            TellLinkState();
            return true;
        case appmsg::kAndroidMsg:
            OnAndroidMsg(reinterpret_cast<const char*>(wParam));
            return true;
        case appmsg::kQueryPhoneData:
            SendToPhoneService("queryData");
            return true;
        case appmsg::kSendPhoneRequest:
            if (wParam) OutputDebugStringA(reinterpret_cast<const char*>(wParam));
            SendToPhoneService(reinterpret_cast<const char*>(wParam));
            return true;
        case appmsg::kSendPhoneRequest2:
            SendToPhoneService(reinterpret_cast<const char*>(wParam));
            return true;
        case appmsg::kPrepareHelper:
            // wParam 0: the plug-in asks; else the phone session of the
            // connection worker that identified the phone. A worker's request
            // for a phone unplugged or replaced since is dropped, so a gone
            // phone is never asked to start the app.
            if (wParam != 0 && !CurrentSession(static_cast<unsigned>(wParam))) {
                OutputDebugStringA("PNT 设备已移除，不启动手机助手");
                return true;
            }
            OutputDebugStringA("backup_From_Brevlin");
            if (wParam != 0) StartHelperApp(static_cast<unsigned>(wParam));
            else AskPhoneCounts();
            return true;
        case appmsg::kRomflashBackup: {
            // The request goes on the link that stands, or waits for the
            // companion start's link (SendToPhoneService).
            char request[16];
            std::snprintf(request, sizeof request, "backup_%d", static_cast<int>(wParam));
            ::SendMessageW(m_hWnd, appmsg::kSendPhoneRequest, reinterpret_cast<WPARAM>(request), 0);
            // The copy threads start while the phone writes the files.
            pluginPulls_.Prepare(m_hWnd, hemlar_);
            pluginBackup_.Begin(static_cast<int>(wParam));
            OutputDebugStringA(request);
            return true;
        }
        case appmsg::kBackupFileCopied:
            ReportPluginBackups();
            return true;
        case appmsg::kRomflashRestore:
            AskPhoneCounts();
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
    if (!phoneName_.empty()) AskPhoneCounts();
    if (HWND open = FindBackupWindow()) {
        ::ShowWindow(open, SW_RESTORE);
        return true;
    }
    CDatabackup::Open(m_hWnd, CDatabackup::kModeStart, phoneCounts_);
    return true;
}

void VOvoduReridOro::StartHelperApp(unsigned workerSession) {
    // The connection worker's own start of the app goes on here. Any other
    // request while a start is under way for this phone gets that start's
    // link: a second start would install and start the app beside the first.
    const bool goesOn = workerSession != 0 && workerSession == workerStartSession_;
    if (goesOn) workerStartSession_ = 0;
    // A link that stands is used as it is: the app runs, and a new start's
    // link would replace it under the transfers asked on it.
    if (client_.LinkStanding()) {
        if (goesOn) HelperEnded(phoneSession_);
        TellLinkState();
        return;
    }
    if (!goesOn && HelperUnderWay()) return;
    HelperAppJob job;
    job.frame = m_hWnd;
    job.hemlar = hemlar_;
    job.programFolder = GetModuleFolderW();
    job.phoneSession = phoneSession_;
    if (HANDLE thread = StartHelperApkThread(job)) {
        CloseHandle(thread);
        helperSession_ = phoneSession_;
    } else if (goesOn) {
        helperSession_ = 0;
    }
    TellLinkState();
}

void VOvoduReridOro::EnsurePhoneLink() {
    if (client_.LinkStanding() || HelperUnderWay()) return;
    StartHelperApp();
}

void VOvoduReridOro::AskPhoneCounts() {
    // Without a link the start's own query follows once it links.
    if (client_.LinkStanding()) SendToPhoneService("queryData");
    else EnsurePhoneLink();
}

void VOvoduReridOro::ForgetPhoneLink() {
    workerStartSession_ = 0;
    helperSession_ = 0;
    // Whatever was asked of the phone that went can never be answered.
    const bool dropped = client_.DropWaitingRequests();
    const bool waited = client_.LinkStanding() || dropped;
    client_.Stop();
    if (waited) {
        toldLinkState_ = appmsg::kPhoneLinkLost;
        TellBackupWindows(appmsg::kPhoneLinkLost);
    }
    TellLinkState();
}

void VOvoduReridOro::NoteWorkerCompanionStart() {
    // A start under way already brings the link.
    if (HelperUnderWay()) return;
    helperSession_ = workerStartSession_ = phoneSession_;
    TellLinkState();
}

void VOvoduReridOro::HelperEnded(unsigned session) {
    if (session == helperSession_) helperSession_ = 0;
}

// Stands: connected. Being made: the companion app is being started for
// this phone, or the connection is under way. Lost: the link ended on its
// own, or none is being made (a start for a phone gone since never links).
LRESULT VOvoduReridOro::PhoneLinkState() const {
    if (client_.IsConnected()) return 1;
    if (HelperUnderWay()) return appmsg::kPhoneLinkMaking;
    return client_.LinkStanding() ? appmsg::kPhoneLinkMaking : appmsg::kPhoneLinkLost;
}

void VOvoduReridOro::TellLinkState() {
    // Between two links the state says nothing yet; the new link's start tells it.
    if (startingLink_) return;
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
    // A link that ended on its own is lost for whatever was asked on it,
    // even where a companion start under way brings the next one. An event
    // of a link replaced since says nothing about the current one.
    if (event == CClient::kLinkEnded && !startingLink_ && client_.LinkLost()) {
        toldLinkState_ = appmsg::kPhoneLinkLost;
        TellBackupWindows(appmsg::kPhoneLinkLost);
    }
    TellLinkState();
}

void VOvoduReridOro::StartPhoneLink() {
    if (DeviceBridge(hemlar_).Loaded()) {
        OutputDebugStringA("电脑与Android建立关系映射");
        DeviceBridge(hemlar_).PortToPC();
    }
    // A new link replaces the running one; requests made meanwhile wait for it.
    PartialRestores::ThisRun().LinkRenewed();
    startingLink_ = true;
    client_.Start(m_hWnd, L"127.0.0.1", kPhoneServicePort);
    startingLink_ = false;
    TellLinkState();
}

void VOvoduReridOro::TellPhoneCounts() {
    for (HWND window = nullptr;
         (window = FindWindowExW(nullptr, window, CDatabackup::kClassName, CDatabackup::kTitle)) != nullptr;)
        ::SendMessageW(window, appmsg::kPhoneCountsChanged, reinterpret_cast<WPARAM>(&phoneCounts_), 0);
}

void VOvoduReridOro::SendToPhoneService(const char* request) {
    if (!request) return;
    const std::wstring text = AnsiToWide(request).substr(0, 200);
    CLog::AgentLog(L"CDatabackup_Backup_SendToAndroidServer___%s", text.c_str());
    // A request goes on the link that stands. Without one it waits for the
    // link of the companion start under way, or of one started now: a link
    // made before the app runs meets a port where nothing listens.
    client_.Send(request);
    EnsurePhoneLink();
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
    if (PartialRestores::ThisRun().Heard(text) || restored) SendToPhoneService("queryData");
    HWND backup = FindBackupWindow();
    if (text.find('(') != std::string::npos) {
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
