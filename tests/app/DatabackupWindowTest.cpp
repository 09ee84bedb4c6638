// The backup window in-process, drawn under the test X server and driven by
// mouse clicks where its skin puts its controls: what it asks the phone for,
// replies it must not count, a copy that fails, a phone that stays silent
// for long and then answers, a link to the phone that is lost, a restore
// that fails in part or has finished, and the window closed while its
// transfers run.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <bitset>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AdbTestPeers.h"
#include "InProcessUi.h"
#include "TestPaths.h"
#include "TorvanikProcess.h"
#include "UiHarness.h"
#include "backup/BackupListFile.h"
#include "backup/Databackup.h"
#include "backup/PartialRestores.h"
#include "core/manager/UIManager.h"
#include "messages/AppMessages.h"
#include "win32/TextConvert.h"

using namespace UiLib;

namespace {

constexpr POINT kContactsOption = {92, 225};
constexpr POINT kMessagesOption = {207, 225};
constexpr POINT kBackupRun = {309, 428};
constexpr POINT kRestoreRun = kBackupRun;  // "BtnRestoerRun" stands where "BtnDatabackupRun" does
constexpr POINT kFirstRestorePoint = {652, 140};
constexpr LONG kListItemHeight = 51;

// Stands in for the main window: records the requests the window sends it,
// answers its questions about the link to the phone, tells it when the link
// changes and, as the main window does, has the phone's counts read when
// asked ("queryData", not recorded): they reach the record of partial
// restores and the backup window, a moment later as the phone's answer does,
// and not before the link stands.
class RequestSink {
public:
    RequestSink() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &RequestSink::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BackupRequestSink";
        RegisterClassW(&wc);
        hwnd_ = CreateWindowW(wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~RequestSink() { DestroyWindow(hwnd_); }
    HWND Hwnd() const { return hwnd_; }
    std::vector<std::string> requests;
    int linkChecks = 0;
    bool linkLost = false;
    bool linkMaking = false;  // the link is still being made: the companion app starts
    HWND window = nullptr;  // the backup window the phone's answers go to
    PhoneCounts held{5, 5, 5};  // what the phone's counts say
    int countsAsked = 0;
    bool countsSilent = false;  // the phone never answers the counts asked for
    bool countsHeld = false;    // asked while the link is being made
    // When set, what the phone's counts say at each answer from now on (a
    // phone still restoring); `answered` runs once the window has had it.
    std::function<PhoneCounts()> nextCounts;
    std::function<void()> answered;
    // The main window's handling of a reply of the phone service.
    void Heard(const std::string& text) {
        if (PartialRestores::ThisRun().Heard(text)) AskCounts();
    }
    void AskCounts() {
        ++countsAsked;
        if (countsSilent) return;
        if (linkMaking) countsHeld = true;
        else PostMessageW(hwnd_, kAnswerCounts, 0, 0);
    }
    // The link comes to `state` (1 it stands, or appmsg's kPhoneLinkLost or
    // kPhoneLinkMaking): what the main window answers from now on, and tells
    // the backup window at once. The phone then answers what it was asked.
    void SetLink(LRESULT state) {
        linkLost = state == appmsg::kPhoneLinkLost;
        linkMaking = state == appmsg::kPhoneLinkMaking;
        if (IsWindow(window)) SendMessageW(window, appmsg::kPhoneLinkChanged, static_cast<WPARAM>(state), 0);
        if (state == 1 && countsHeld) {
            countsHeld = false;
            PostMessageW(hwnd_, kAnswerCounts, 0, 0);
        }
    }

private:
    static constexpr UINT kAnswerCounts = WM_APP + 1;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<RequestSink*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && (msg == appmsg::kSendPhoneRequest || msg == appmsg::kSendPhoneRequest2) && wp) {
            const std::string request = reinterpret_cast<const char*>(wp);
            if (request == "queryData") self->AskCounts();
            else self->requests.push_back(request);
            return 0;
        }
        if (self && msg == kAnswerCounts) {
            if (self->nextCounts) self->held = self->nextCounts();
            const std::string counts = "contact(" + std::to_string(self->held.contacts) + ")_msg(" +
                                       std::to_string(self->held.messages) + ")_calllog(" +
                                       std::to_string(self->held.calls) + ")";
            self->Heard(counts);
            if (IsWindow(self->window))
                SendMessageW(self->window, appmsg::kAndroidMsgOther, reinterpret_cast<WPARAM>(counts.c_str()), 0);
            if (self->answered) self->answered();
            return 0;
        }
        if (self && msg == appmsg::kPhoneLinkState) {
            ++self->linkChecks;
            return self->linkLost ? appmsg::kPhoneLinkLost : self->linkMaking ? appmsg::kPhoneLinkMaking : 1;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    HWND hwnd_ = nullptr;
};

void Click(HWND window, POINT at) {
    const LPARAM where = MAKELPARAM(at.x, at.y);
    SendMessageW(window, WM_MOUSEMOVE, 0, where);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, where);
    SendMessageW(window, WM_LBUTTONUP, 0, where);
    uiharness::PumpFor(100);
}

// Pixels in `rc` that are not the window's white: text or a picture drawn there.
int InkIn(const uiharness::Snapshot& shot, const RECT& rc) {
    int ink = 0;
    for (LONG y = rc.top; y < rc.bottom && y < shot.height; ++y)
        for (LONG x = rc.left; x < rc.right && x < shot.width; ++x)
            if ((shot.pixels[y * shot.width + x] & 0xFFFFFF) < 0xE0E0E0) ++ink;
    return ink;
}

// Whether a file of that name stands in `folder` or in any folder above it.
bool AnywhereUp(std::wstring folder, const std::wstring& name) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    for (;;) {
        if (testsupport::PathExists(folder + L"\\" + name)) return true;
        const size_t cut = folder.find_last_of(L'\\');
        if (cut == std::wstring::npos) return false;
        folder.resize(cut);
    }
}

// How long the phone takes over a transfer while the window is closed. The
// close itself takes up to 2 s under Wine without a window manager (Wine
// waits that long for the withdrawn window's state), so a close that waited
// for the transfer shows as twice that and more.
constexpr DWORD kTransferHoldMs = 12000;

// The adb server's requests that start with `head`.
size_t Count(const std::vector<std::string>& requests, const std::string& head) {
    size_t count = 0;
    for (const std::string& request : requests) count += request.compare(0, head.size(), head) == 0;
    return count;
}

// What the restore page says when the messages, and only they, are left to restore.
const wchar_t kMessagesLeft[] = L"还原未完成：短信未能复制到手机，其余已还原，请检查连接后在关闭程序前重试，只还原这些";
// ... when the messages file is gone from this PC and the rest is on the phone.
const wchar_t kMessagesGone[] = L"还原未完成：这个备份的短信文件已不在电脑上，其余已还原";
// ... when the phone's counts a retry waits for never came.
const wchar_t kCountsNotAnswered[] = L"手机长时间没有回应，还原未完成，请检查手机连接后重试";
// What a retry's cut restore says when the contacts were confirmed before the cut.
const wchar_t kCutAfterContacts[] =
    L"与手机的连接已断开，还原未完成，请检查手机连接后在关闭程序前重试，只还原短信、通话记录";
// Files of messages: one holding none, and one holding three.
const char kNoMessages[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<smses count=\"0\">\n</smses>\n";
const char kThreeMessages[] = "<smses><sms date=\"1\"/><sms date=\"2\"/><sms date=\"3\"/></smses>\r\n";

// The items whose files the adb server was asked to store on the phone.
int PushedItems(const std::vector<std::string>& requests) {
    int items = 0;
    for (const std::string& request : requests) {
        if (request.compare(0, 10, "sync SEND ") != 0) continue;
        if (request.find(".vcf") != std::string::npos) items |= 1;
        if (request.find(".xml") != std::string::npos) items |= 2;
        if (request.find(".vcl") != std::string::npos) items |= 4;
    }
    return items;
}

// Holds the destruction of a window of this thread: runs `wait` when
// WM_DESTROY reaches it, before the window sees it.
class DestroyHold {
public:
    DestroyHold(HWND window, std::function<void()> wait) : window_(window), wait_(std::move(wait)) {
        current_ = this;
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, &DestroyHold::Hook, nullptr, GetCurrentThreadId());
    }
    ~DestroyHold() {
        if (hook_) UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    DestroyHold(const DestroyHold&) = delete;
    DestroyHold& operator=(const DestroyHold&) = delete;
    bool Held() const { return held_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        DestroyHold* self = current_;
        if (code == HC_ACTION && self && !self->held_ && sent->hwnd == self->window_ && sent->message == WM_DESTROY) {
            self->held_ = true;
            self->wait_();
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline DestroyHold* current_ = nullptr;
    HWND window_;
    std::function<void()> wait_;
    HHOOK hook_ = nullptr;
    bool held_ = false;
};

// The adb server the window's copies go through, with a phone attached: one
// that lives as long as the program answers them, so the bridge never
// starts a server of its own that would stay behind on the adb port.
AdbServerPeer& Adb() {
    static AdbServerPeer adb;
    return adb;
}

struct DatabackupWindow : ::testing::Test {
    RequestSink sink;
    CDatabackup* window = nullptr;
    testsupport::ScratchDir backups;
    const std::wstring settings = testsupport::ProgramFolder() + L"data\\BrushConfig.dat";

    void SetUp() override {
        Adb().SetScenario("state=device\nserial=WINDOW01\n");
        CreateDirectoryW((testsupport::ProgramFolder() + L"data").c_str(), nullptr);
        WritePrivateProfileStringW(L"BackupDir", L"BackupPath", backups.Path().c_str(), settings.c_str());
        CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
        CPaintManagerUI::SetResourcePath((apptest::InstallationFolder() + L"skin").c_str());
        CPaintManagerUI::SetResourceZip(L"Torvanik.zip", false);
        WindowImplBase::SetSkinFailureHandler([](WindowImplBase*) {});
    }
    // The window on its backup page (the counts the phone gave) or its restore page.
    void Open(UINT linkCheckMs, int mode = CDatabackup::kModeBackup) {
        const PhoneCounts counts = mode == CDatabackup::kModeBackup ? PhoneCounts{3, 0, 2} : PhoneCounts{0, 0, 0};
        window = CDatabackup::Open(sink.Hwnd(), mode, counts, linkCheckMs);
        ASSERT_NE(nullptr, window);
        sink.window = window->GetHWND();
        ASSERT_TRUE(uiharness::PumpUntil([&] { return IsWindowVisible(window->GetHWND()) != FALSE; }));
        uiharness::PumpFor(300);
    }
    bool Visible(const wchar_t* name) {
        CControlUI* control = window->m_PaintManager.FindControl(name);
        return control && control->IsVisible();
    }
    std::wstring Text(const wchar_t* name) {
        CControlUI* control = window->m_PaintManager.FindControl(name);
        return control ? std::wstring(control->GetText().GetData()) : std::wstring();
    }
    // Whether the user can see the label: it and every layout holding it are
    // shown and its text is drawn.
    bool Shown(const wchar_t* name) {
        CControlUI* control = window->m_PaintManager.FindControl(name);
        for (CControlUI* at = control; at; at = at->GetParent())
            if (!at->IsVisible()) return false;
        uiharness::PumpFor(100);
        return control && InkIn(uiharness::CaptureWindow(window->GetHWND()), control->GetPos()) > 10;
    }
    // Whether the label's text is drawn whole: its ink ends short of the
    // label's right edge, where a text too long for it is cut.
    bool DrawnWhole(const wchar_t* name) {
        CControlUI* control = window->m_PaintManager.FindControl(name);
        if (!control) return false;
        uiharness::PumpFor(100);
        const uiharness::Snapshot shot = uiharness::CaptureWindow(window->GetHWND());
        const RECT rc = control->GetPos();
        LONG last = -1;
        for (LONG y = rc.top; y < rc.bottom && y < shot.height; ++y)
            for (LONG x = rc.left; x < rc.right && x < shot.width; ++x)
                if ((shot.pixels[y * shot.width + x] & 0xFFFFFF) < 0xE0E0E0) last = std::max(last, x);
        return last >= 0 && last < rc.right - 6;
    }
    // The backup page is as before a start: the items to choose and
    // "开始备份" shown and enabled, which asks the phone again.
    void ExpectStartableAgain(size_t requestsBefore) {
        EXPECT_FALSE(window->Busy());
        EXPECT_TRUE(Visible(L"OpContactores"));
        CControlUI* run = window->m_PaintManager.FindControl(L"BtnDatabackupRun");
        ASSERT_NE(nullptr, run);
        EXPECT_TRUE(run->IsVisible() && run->IsEnabled());
        EXPECT_FALSE(Visible(L"Contactorgif"));
        Click(window->GetHWND(), kBackupRun);
        EXPECT_EQ(requestsBefore + 1, sink.requests.size());
        if (sink.requests.size() > requestsBefore) {
            EXPECT_EQ("backup_1", sink.requests.back());
        }
        EXPECT_TRUE(window->Busy());
    }
    // Backups of all three items on this PC, the only ones in the list, in
    // that order: a contact, and files of messages and of call records that
    // hold none.
    void ListThreeItemBackups(const std::vector<std::string>& stamps) {
        ASSERT_TRUE(CreateBackupList(BackupListPath()));
        for (const std::string& stamp : stamps) {
            const std::wstring base = backups.File(AnsiToWide(stamp));
            ASSERT_TRUE(testsupport::WriteFileBytes(base + L".vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n"));
            ASSERT_TRUE(testsupport::WriteFileBytes(base + L".xml", kNoMessages));
            ASSERT_TRUE(testsupport::WriteFileBytes(base + L".vcl", "[]\r\n"));
            ASSERT_TRUE(AppendBackupRecord(BackupListPath(), MakeBackupRecord(stamp, "phone", WideToAnsi(base))));
        }
    }
    // A listed backup of 2 contacts, 3 messages and 2 call records.
    void ListCountedBackup(const std::string& stamp) {
        ASSERT_TRUE(CreateBackupList(BackupListPath()));
        const std::wstring base = backups.File(AnsiToWide(stamp));
        ASSERT_TRUE(testsupport::WriteFileBytes(base + L".vcf", "BEGIN:VCARD\r\nEND:VCARD\r\nBEGIN:VCARD\r\nEND:VCARD\r\n"));
        ASSERT_TRUE(testsupport::WriteFileBytes(base + L".xml", kThreeMessages));
        ASSERT_TRUE(testsupport::WriteFileBytes(base + L".vcl", "[{\"a\":1},{\"b\":2}]\r\n"));
        ASSERT_TRUE(AppendBackupRecord(BackupListPath(), MakeBackupRecord(stamp, "phone", WideToAnsi(base))));
    }
    // On the restore page: chooses a backup of the list (by its place),
    // starts its restore and gives the phone's restore folder.
    void StartRestore(const char* folderReply, int listed = 0) {
        Click(window->GetHWND(), {kFirstRestorePoint.x, kFirstRestorePoint.y + kListItemHeight * listed});
        Click(window->GetHWND(), kRestoreRun);
        ASSERT_EQ(std::vector<std::string>{"getDir"}, sink.requests);
        SendMessageW(window->GetHWND(), appmsg::kAndroidMsgOther, reinterpret_cast<WPARAM>(folderReply), 0);
    }
    // One restore of a listed backup, against the phone of adb serial
    // `phone` that refuses the pushed files whose path holds `refused`,
    // confirms the items in `confirmed` and then, with `linkLost`, loses
    // its link.
    struct Round {
        const char* refused;
        int pushed;  // items whose files go to the phone, each once
        int asked;   // items the restore request names; 0: none is sent
        std::vector<int> confirmed;
        bool linkLost;
        std::wstring said;  // the restore page's text at the end; empty: the success view
        const char* phone = "WINDOW01";
        PhoneCounts held{5, 5, 5};  // what the phone's counts say during the restore
        const wchar_t* gone = nullptr;  // the extension of the backup's file gone from this PC before it
        bool countsSilent = false;      // the phone's counts never come; with `linkLost` the link goes meanwhile
    };
    void RestoreRound(const Round& round, const std::string& stamp, int listed = 0) {
        Adb().SetScenario(std::string("state=device\nserial=") + round.phone + "\nsend.refuse=" + round.refused + "\n");
        Adb().ClearRequests();
        sink.held = round.held;
        sink.countsSilent = round.countsSilent;
        if (round.gone) {
            ASSERT_TRUE(DeleteFileW((backups.File(AnsiToWide(stamp)) + round.gone).c_str()));
        }
        // After a success "开始还原" first brings the list back.
        if (!Visible(L"Restore_list_point")) Click(window->GetHWND(), kRestoreRun);
        sink.requests.clear();
        const int countsAsked = sink.countsAsked;
        StartRestore("restoreDir_/sdcard/doruvadedi/restore/#", listed);
        if (round.countsSilent && round.linkLost) {
            ASSERT_TRUE(uiharness::PumpUntil([&] { return sink.countsAsked > countsAsked; }, 20000));
            sink.linkLost = true;
        }
        if (round.asked != 0) {
            ASSERT_TRUE(uiharness::PumpUntil([&] { return sink.requests.size() == 2; }, 20000));
            EXPECT_EQ("restore_" + std::to_string(round.asked) + "_" + stamp + "_" + stamp, sink.requests.back());
            for (int bit : round.confirmed) Reply("restore_" + std::to_string(bit) + "_/ok");
            sink.linkLost = round.linkLost;
        }
        ASSERT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 20000));
        sink.linkLost = false;
        sink.countsSilent = false;
        EXPECT_EQ(round.pushed, PushedItems(Adb().Requests())) << ::testing::PrintToString(Adb().Requests());
        EXPECT_EQ(std::bitset<3>(static_cast<unsigned>(round.pushed)).count(), Count(Adb().Requests(), "sync SEND"))
            << ::testing::PrintToString(Adb().Requests());
        if (round.said.empty()) {
            EXPECT_EQ(L"恭喜，还原成功！", Text(L"LabelComplete"));
            EXPECT_TRUE(Shown(L"LabelComplete"));
        } else {
            EXPECT_EQ(round.said, window->PromptText());
            EXPECT_TRUE(Shown(L"LabelRestorePrompt"));
            EXPECT_TRUE(DrawnWhole(L"LabelRestorePrompt"));
            EXPECT_FALSE(Visible(L"LabelComplete"));
        }
    }
    // Restores in a row of one three-item backup, each case in a new window.
    struct RestoreCase {
        const char* name;
        std::vector<Round> rounds;
        std::string stamp{};  // the backup's own; empty: the one all cases share
    };
    void RestoreCases(const std::string& stamp, const std::vector<RestoreCase>& cases) {
        for (const RestoreCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string& restored = c.stamp.empty() ? stamp : c.stamp;
            ListThreeItemBackups({restored});
            Open(20, CDatabackup::kModeRestore);
            for (size_t i = 0; i < c.rounds.size(); ++i) {
                SCOPED_TRACE("restore " + std::to_string(i + 1) + " on " + c.rounds[i].phone);
                RestoreRound(c.rounds[i], restored);
                apptest::SaveShotIfAsked(uiharness::CaptureWindow(window->GetHWND()), L"databackup-restore-retry");
            }
            Destroy();
        }
        Adb().SetScenario("state=device\nserial=WINDOW01\n");
        DeleteFileW(BackupListPath().c_str());
    }
    // A restore of a three-item backup whose pushes the phone holds for
    // `holdMs` each (every file goes to the legacy storage first); returns
    // once the first three are under way.
    void StartHeldRestore(const std::string& stamp, DWORD holdMs) {
        ListThreeItemBackups({stamp});
        Adb().ClearRequests();
        Adb().SetScenario("state=device\nserial=WINDOW01\nsend.hold=" + std::to_string(holdMs) + "\n");
        Open(CDatabackup::kLinkCheckMs, CDatabackup::kModeRestore);
        StartRestore("restoreDir_/storage/emulated/0/doruvadedi/restore/#");
        ASSERT_TRUE(uiharness::PumpUntil([&] { return Count(Adb().Requests(), "sync SEND") == 3; }, 20000));
    }
    // Nothing reached the phone after the first three pushes: no second
    // push, no restore request.
    void ExpectOnlyTheFirstPushes() {
        const std::vector<std::string> requests = Adb().Requests();
        EXPECT_EQ(3u, Count(requests, "sync SEND")) << ::testing::PrintToString(requests);
        EXPECT_EQ(3u, Count(requests, "sync SEND /storage/emulated/legacy/")) << ::testing::PrintToString(requests);
        EXPECT_EQ(std::vector<std::string>{"getDir"}, sink.requests);
        Adb().SetScenario("state=device\nserial=WINDOW01\n");
        DeleteFileW(BackupListPath().c_str());
    }
    void Reply(const std::string& text) {
        sink.Heard(text);
        SendMessageW(window->GetHWND(), appmsg::kAndroidMsg, reinterpret_cast<WPARAM>(text.c_str()),
                     reinterpret_cast<LPARAM>("phone"));
    }
    // Closes the window the way its close button does; how long the UI
    // thread was held.
    DWORD CloseTimed() {
        const ULONGLONG start = GetTickCount64();
        SendMessageW(window->GetHWND(), WM_CLOSE, 1, 0);
        const DWORD held = static_cast<DWORD>(GetTickCount64() - start);
        window = nullptr;
        return held;
    }
    // The window gone at once, as when its owner goes.
    void Destroy() {
        if (window && IsWindow(window->GetHWND())) DestroyWindow(window->GetHWND());
        uiharness::PumpFor(100);
        window = nullptr;
    }
    void TearDown() override {
        Destroy();
        WritePrivateProfileStringW(L"BackupDir", L"BackupPath", nullptr, settings.c_str());
    }
};

}  // namespace

TEST_F(DatabackupWindow, NothingIsAskedForUntilAnItemIsChosen) {
    Open(CDatabackup::kLinkCheckMs);
    Click(window->GetHWND(), kBackupRun);
    EXPECT_TRUE(sink.requests.empty());
    EXPECT_EQ(L"请先选择要备份的数据", window->PromptText());
    EXPECT_FALSE(window->Busy());

    Click(window->GetHWND(), kMessagesOption);  // no messages on the phone: the option stays off
    Click(window->GetHWND(), kContactsOption);
    Click(window->GetHWND(), kBackupRun);
    ASSERT_EQ(std::vector<std::string>{"backup_1"}, sink.requests);
    EXPECT_TRUE(window->Busy());
    EXPECT_EQ(1, window->PendingBackupMask());
}

// The phone says nothing for longer than a minute (the window's link checks
// come every 20 ms here instead of every 5 s: 13 of them stand for 65 s of
// silence), then answers: the window has kept waiting, its animation
// running, and the late answer completes the backup.
TEST_F(DatabackupWindow, ASilentPhoneIsWaitedForAndItsLateAnswerCompletesTheBackup) {
    const char stamp[] = "2015-12-08-10-00-00";
    const std::string contacts = "BEGIN:VCARD\r\nFN:甲\r\nEND:VCARD\r\n";
    const std::wstring onPhone = Adb().PhoneFile(L"/storage/emulated/0/doruvadedi/" + AnsiToWide(stamp) + L".vcf");
    std::filesystem::create_directories(std::filesystem::path(onPhone).parent_path());
    ASSERT_TRUE(testsupport::WriteFileBytes(onPhone, contacts));
    const UINT checkMs = 20;
    Open(checkMs);
    Click(window->GetHWND(), kContactsOption);
    Click(window->GetHWND(), kBackupRun);
    ASSERT_EQ(std::vector<std::string>{"backup_1"}, sink.requests);
    const int silentChecks = (65000 + CDatabackup::kLinkCheckMs - 1) / CDatabackup::kLinkCheckMs;
    ASSERT_TRUE(uiharness::PumpUntil([&] { return sink.linkChecks >= silentChecks; }, 20000));
    EXPECT_TRUE(window->Busy());
    EXPECT_EQ(L"正在备份数据，请稍等...", window->PromptText());
    EXPECT_TRUE(Visible(L"Contactorgif"));
    const uiharness::Snapshot before = uiharness::CaptureWindow(window->GetHWND());
    uiharness::PumpFor(300);
    const uiharness::Snapshot after = uiharness::CaptureWindow(window->GetHWND());
    const RECT gif = window->m_PaintManager.FindControl(L"Contactorgif")->GetPos();
    bool turned = false;  // a later frame of the animation is drawn
    for (LONG y = gif.top; y < gif.bottom && !turned; ++y)
        for (LONG x = gif.left; x < gif.right && !turned; ++x)
            turned = before.pixels[y * before.width + x] != after.pixels[y * after.width + x];
    EXPECT_TRUE(turned);
    apptest::SaveShotIfAsked(after, L"databackup-waiting");

    const std::string reply = std::string("backup_1_/storage/emulated/0/doruvadedi/") + stamp + ".vcf";
    SendMessageW(window->GetHWND(), appmsg::kAndroidMsg, reinterpret_cast<WPARAM>(reply.c_str()),
                 reinterpret_cast<LPARAM>("phone"));
    // The file is copied on a copy thread; the window hears when it ended.
    EXPECT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 10000));
    EXPECT_EQ(0, window->PendingBackupMask());
    EXPECT_EQ(contacts, testsupport::ReadFileBytes(backups.File(AnsiToWide(stamp) + L"\\" + AnsiToWide(stamp) + L".vcf")));
    EXPECT_TRUE(Visible(L"LabelComplete"));
    // Done: no more checks of the link.
    const int checks = sink.linkChecks;
    uiharness::PumpFor(200);
    EXPECT_EQ(checks, sink.linkChecks);
}

// Only a lost link ends the wait: the user is told and the items stop turning.
TEST_F(DatabackupWindow, ALostLinkEndsTheWaitAndSaysSo) {
    Open(20);
    Click(window->GetHWND(), kContactsOption);
    Click(window->GetHWND(), kBackupRun);
    ASSERT_TRUE(window->Busy());
    ASSERT_TRUE(uiharness::PumpUntil([&] { return sink.linkChecks >= 3; }, 5000));
    EXPECT_TRUE(window->Busy());
    sink.linkLost = true;
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 5000));
    EXPECT_EQ(L"与手机的连接已断开，备份未完成，请检查手机连接后重试", window->PromptText());
    EXPECT_FALSE(Visible(L"Contactorgif"));
    EXPECT_TRUE(Visible(L"BtnDatabackupCancel"));
    EXPECT_TRUE(Shown(L"LabelChooseData"));
    uiharness::PumpFor(100);
    apptest::SaveShotIfAsked(uiharness::CaptureWindow(window->GetHWND()), L"databackup-link-lost");
    // The text invites a retry, and the window can do it.
    sink.linkLost = false;
    ExpectStartableAgain(sink.requests.size());
}

// A backup item that fails says why, and the page can start the backup again:
// a name from the phone that could reach outside the backup folder (refused,
// nothing written), and a backup folder that cannot be made.
TEST_F(DatabackupWindow, AFailedItemSaysWhyAndTheBackupCanStartAgain) {
    ASSERT_TRUE(testsupport::WriteFileBytes(backups.File(L"afile"), "a file, not a folder"));
    const struct {
        const char* name;
        const char* reply;
        const wchar_t* folder;  // the backup folder under the scratch folder
        std::wstring said;
    } cases[] = {
        {"a name reaching outside the folder", "backup_1_/storage/emulated/0/doruvadedi/..\\..\\..\\..\\evil123.bat",
         L"", L"手机给出的联系人备份文件名无效，已拒绝保存，备份失败"},
        {"a folder that cannot be made", "backup_1_/storage/emulated/0/doruvadedi/2015-12-08-12-00-00.vcf",
         L"afile\\Backup", L"无法创建备份文件夹 " + backups.File(L"afile\\Backup") + L"，请在设置中选择其他备份文件夹后重试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WritePrivateProfileStringW(L"BackupDir", L"BackupPath", backups.File(c.folder).c_str(), settings.c_str());
        Open(CDatabackup::kLinkCheckMs);
        sink.requests.clear();
        Click(window->GetHWND(), kContactsOption);
        Click(window->GetHWND(), kBackupRun);
        ASSERT_EQ(std::vector<std::string>{"backup_1"}, sink.requests);
        SendMessageW(window->GetHWND(), appmsg::kAndroidMsg, reinterpret_cast<WPARAM>(c.reply),
                     reinterpret_cast<LPARAM>("phone"));
        EXPECT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 10000));
        EXPECT_EQ(c.said, window->PromptText());
        EXPECT_TRUE(Shown(L"LabelChooseData"));
        for (const wchar_t* written : {L"C:\\evil123.bat", L"\\evil123.bat"})
            EXPECT_FALSE(testsupport::PathExists(written));
        EXPECT_FALSE(testsupport::PathExists(backups.File(L"evil123.bat")));
        ExpectStartableAgain(1);
        Destroy();
    }
}

// With the list file held open by another program (share mode 0) when the
// backup completes, the window says the backup is saved but not yet listed;
// once the list is free the entry is written and the window says so.
TEST_F(DatabackupWindow, ABackupWaitsForAHeldListAndIsListedOnceItIsFree) {
    const char stamp[] = "2015-12-08-13-00-00";
    const std::wstring onPhone = Adb().PhoneFile(L"/storage/emulated/0/doruvadedi/" + AnsiToWide(stamp) + L".vcf");
    std::filesystem::create_directories(std::filesystem::path(onPhone).parent_path());
    ASSERT_TRUE(testsupport::WriteFileBytes(onPhone, "BEGIN:VCARD\r\nEND:VCARD\r\n"));
    const std::wstring list = BackupListPath();
    DeleteFileW(list.c_str());
    Open(CDatabackup::kLinkCheckMs);
    ASSERT_TRUE(testsupport::PathExists(list));
    Click(window->GetHWND(), kContactsOption);
    Click(window->GetHWND(), kBackupRun);
    HANDLE holder = CreateFileW(list.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    const std::string reply = std::string("backup_1_/storage/emulated/0/doruvadedi/") + stamp + ".vcf";
    SendMessageW(window->GetHWND(), appmsg::kAndroidMsg, reinterpret_cast<WPARAM>(reply.c_str()),
                 reinterpret_cast<LPARAM>("phone"));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 10000));
    EXPECT_EQ(L"备份已保存，尚未加入备份列表", Text(L"LabelComplete"));
    EXPECT_EQ(L"备份列表文件正被其他程序占用，关闭该程序后备份将自动加入列表", window->PromptText());
    EXPECT_TRUE(Shown(L"LabelChooseData"));
    uiharness::PumpFor(1500);  // the window tries again meanwhile
    EXPECT_EQ(L"备份已保存，尚未加入备份列表", Text(L"LabelComplete"));
    apptest::SaveShotIfAsked(uiharness::CaptureWindow(window->GetHWND()), L"databackup-not-listed");
    CloseHandle(holder);
    EXPECT_TRUE(uiharness::PumpUntil([&] { return Text(L"LabelComplete") == L"恭喜，备份成功！"; }, 10000));
    EXPECT_FALSE(Visible(L"LabelChooseData"));
    EXPECT_NE(std::string::npos, testsupport::ReadFileBytes(list).find(std::string("time=\"") + stamp + "\""));
    EXPECT_EQ(0u, PendingBackupRecordCount(list));
    DeleteFileW(list.c_str());
}

TEST_F(DatabackupWindow, RepliesForItemsNotAwaitedChangeNothingAndAFailedCopyStops) {
    Open(CDatabackup::kLinkCheckMs);
    Click(window->GetHWND(), kContactsOption);
    Click(window->GetHWND(), kBackupRun);
    ASSERT_TRUE(window->Busy());
    const char other[] = "backup_4_/storage/emulated/0/doruvadedi/2015-12-08-10-00-00.vcl";
    SendMessageW(window->GetHWND(), appmsg::kAndroidMsg, reinterpret_cast<WPARAM>(other),
                 reinterpret_cast<LPARAM>("phone"));
    EXPECT_EQ(1, window->PendingBackupMask());
    EXPECT_TRUE(window->Busy());

    // The phone has no such file: the backup stops and says which item failed.
    const char contacts[] = "backup_1_/storage/emulated/0/doruvadedi/2015-12-08-11-00-00.vcf";
    SendMessageW(window->GetHWND(), appmsg::kAndroidMsg, reinterpret_cast<WPARAM>(contacts),
                 reinterpret_cast<LPARAM>("phone"));
    EXPECT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 10000));
    EXPECT_EQ(1, window->PendingBackupMask());
    EXPECT_EQ(L"联系人未能复制到电脑，备份失败，请检查手机连接后重试", window->PromptText());
}

// A restore counts the items of each file for its labels without holding up
// the phone's answer to "getDir": the counts show, and once the phone names
// its restore folder every file is pushed there and the restore asked for.
TEST_F(DatabackupWindow, RestoreShowsTheCountsAndPushesOnceThePhoneNamesItsFolder) {
    const std::string stamp = "2026-01-02-03-04-05";
    const std::wstring base = backups.File(L"2026-01-02-03-04-05");
    const std::string files[] = {"BEGIN:VCARD\r\nFN:a\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:b\r\nEND:VCARD\r\n",
                                 "<sms date=\"1\" /><sms date=\"2\" />\n<sms date=\"3\" />\n", "[{\"a\":1},{\"a\":2}]\n"};
    const wchar_t* extensions[] = {L".vcf", L".xml", L".vcl"};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(testsupport::WriteFileBytes(base + extensions[i], files[i]));
    const std::wstring list = BackupListPath();
    ASSERT_TRUE(CreateBackupList(list));
    ASSERT_TRUE(AppendBackupRecord(list, MakeBackupRecord(stamp, "phone", WideToAnsi(base))));
    Open(CDatabackup::kLinkCheckMs, CDatabackup::kModeRestore);
    Click(window->GetHWND(), {652, 140});  // the backup's point in the list
    Click(window->GetHWND(), kBackupRun);  // "BtnRestoerRun" stands where "BtnDatabackupRun" does
    ASSERT_EQ(std::vector<std::string>{"getDir"}, sink.requests);
    auto text = [&](const wchar_t* name) {
        CControlUI* label = window->m_PaintManager.FindControl(name);
        return label ? std::wstring(label->GetText().GetData()) : std::wstring();
    };
    EXPECT_TRUE(uiharness::PumpUntil([&] {
        return text(L"ContactorsNum") == L"2 个联系人" && text(L"MessageNum") == L"3 条短信" &&
               text(L"CalllRecordNum") == L"2 条通话记录";
    })) << WideToUtf8(text(L"ContactorsNum") + L"|" + text(L"MessageNum") + L"|" + text(L"CalllRecordNum"));

    const char folder[] = "restoreDir_/sdcard/doruvadedi/restore/#";
    SendMessageW(window->GetHWND(), appmsg::kAndroidMsgOther, reinterpret_cast<WPARAM>(folder), 0);
    const std::string restore = "restore_7_" + stamp + "_" + stamp;
    EXPECT_TRUE(uiharness::PumpUntil([&] { return sink.requests.size() == 2; }, 20000));
    EXPECT_EQ((std::vector<std::string>{"getDir", restore}), sink.requests);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(files[i], testsupport::ReadFileBytes(
                                Adb().PhoneFile(L"/sdcard/doruvadedi/restore/2026-01-02-03-04-05" + std::wstring(extensions[i]))));
    DeleteFileW(list.c_str());
}

// Every message of a restore shows on the restore page: nothing chosen, the
// restore under way and a link lost during it, which ends the restore and
// brings the list back so that it can start again.
TEST_F(DatabackupWindow, RestoreMessagesShowOnTheRestorePageAndALostLinkEndsTheRestore) {
    const std::string stamp = "2026-01-02-03-04-06";
    const std::wstring base = backups.File(AnsiToWide(stamp));
    ASSERT_TRUE(testsupport::WriteFileBytes(base + L".vcf", "BEGIN:VCARD\r\nFN:a\r\nEND:VCARD\r\n"));
    const std::wstring list = BackupListPath();
    ASSERT_TRUE(CreateBackupList(list));
    ASSERT_TRUE(AppendBackupRecord(list, MakeBackupRecord(stamp, "phone", WideToAnsi(base))));
    Open(20, CDatabackup::kModeRestore);
    EXPECT_EQ(L"选择一个备份还原到手机", window->PromptText());

    Click(window->GetHWND(), kBackupRun);  // "开始还原" with nothing chosen
    EXPECT_TRUE(sink.requests.empty());
    EXPECT_EQ(L"请先选择要还原的备份", window->PromptText());
    EXPECT_TRUE(Shown(L"LabelRestorePrompt"));
    apptest::SaveShotIfAsked(uiharness::CaptureWindow(window->GetHWND()), L"databackup-restore-message");

    Click(window->GetHWND(), {652, 140});
    Click(window->GetHWND(), kBackupRun);
    ASSERT_EQ(std::vector<std::string>{"getDir"}, sink.requests);
    EXPECT_TRUE(window->Busy());
    EXPECT_EQ(L"正在还原数据，请稍等...", window->PromptText());
    EXPECT_TRUE(Shown(L"LabelRestorePrompt"));
    // The items show once the phone restored to is known, read beside the window.
    EXPECT_TRUE(uiharness::PumpUntil([&] { return Text(L"LabelContactoring") == L"还原中..."; }, 5000));

    sink.linkLost = true;
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 5000));
    EXPECT_EQ(L"与手机的连接已断开，还原未完成，请检查手机连接后重试", window->PromptText());
    EXPECT_TRUE(Shown(L"LabelRestorePrompt"));
    EXPECT_TRUE(Visible(L"Restore_list_point"));
    EXPECT_FALSE(Visible(L"HoLayBackupBody"));
    EXPECT_FALSE(Visible(L"Contactorgif"));
    apptest::SaveShotIfAsked(uiharness::CaptureWindow(window->GetHWND()), L"databackup-restore-link-lost");

    // The restore can start again, from a new choice on the list.
    sink.linkLost = false;
    Click(window->GetHWND(), kBackupRun);
    EXPECT_EQ(std::vector<std::string>{"getDir"}, sink.requests);
    EXPECT_EQ(L"请先选择要还原的备份", window->PromptText());
    Click(window->GetHWND(), {652, 140});
    Click(window->GetHWND(), kBackupRun);
    EXPECT_EQ((std::vector<std::string>{"getDir", "getDir"}), sink.requests);
    EXPECT_TRUE(window->Busy());
    DeleteFileW(list.c_str());
}

// A list another program holds without sharing cannot be read: the restore
// page says so instead of showing an empty list without a word.
TEST_F(DatabackupWindow, TheRestorePageSaysWhenTheListCannotBeRead) {
    const std::wstring list = BackupListPath();
    ASSERT_TRUE(CreateBackupList(list));
    HANDLE holder = CreateFileW(list.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    Open(CDatabackup::kLinkCheckMs, CDatabackup::kModeRestore);
    EXPECT_EQ(L"备份列表无法读取，可能正被其他程序占用，请关闭该程序后重试", window->PromptText());
    EXPECT_TRUE(Shown(L"LabelRestorePrompt"));
    CloseHandle(holder);
    DeleteFileW(list.c_str());
}

// The restore side takes the same care: a restore folder from the phone with
// a quote or a ".." step is refused (nothing is pushed, the restore ends and
// can start again), and a list entry whose time is no plain stamp is not
// sent to the phone.
TEST_F(DatabackupWindow, RestoreRefusesAFolderOrStampThatIsNotPlain) {
    const struct {
        const char* name;
        std::string stamp;
        const char* folder;  // the phone's answer to "getDir"; null: not reached
        std::wstring said;
    } cases[] = {
        {"a folder stepping up", "2026-01-02-03-04-07", "restoreDir_/sdcard/../../data/#",
         L"手机给出的还原文件夹无效，已拒绝，还原失败"},
        {"a folder breaking the quotes", "2026-01-02-03-04-08", "restoreDir_/sdcard/x\" \"C:\\evil/#",
         L"手机给出的还原文件夹无效，已拒绝，还原失败"},
        {"a stamp that is a path", "..\\..\\2026-01-02", nullptr, L"这个备份的记录无效，无法还原"},
    };
    const std::wstring list = BackupListPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring base = backups.File(L"r" + std::to_wstring(c.stamp.size()) + AnsiToWide(c.stamp.substr(c.stamp.size() - 2)));
        ASSERT_TRUE(testsupport::WriteFileBytes(base + L".vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n"));
        ASSERT_TRUE(CreateBackupList(list));
        ASSERT_TRUE(AppendBackupRecord(list, MakeBackupRecord(c.stamp, "phone", WideToAnsi(base))));
        sink.requests.clear();
        Open(CDatabackup::kLinkCheckMs, CDatabackup::kModeRestore);
        Click(window->GetHWND(), {652, 140});
        Click(window->GetHWND(), kBackupRun);
        if (c.folder) {
            ASSERT_EQ(std::vector<std::string>{"getDir"}, sink.requests);
            SendMessageW(window->GetHWND(), appmsg::kAndroidMsgOther, reinterpret_cast<WPARAM>(c.folder), 0);
        }
        EXPECT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 5000));
        EXPECT_EQ(c.said, window->PromptText());
        EXPECT_TRUE(Shown(L"LabelRestorePrompt"));
        EXPECT_TRUE(Visible(L"Restore_list_point"));
        uiharness::PumpFor(300);
        EXPECT_LE(sink.requests.size(), 1u);  // no restore asked for
        EXPECT_FALSE(testsupport::PathExists(L"C:\\evil"));
        Destroy();
    }
    DeleteFileW(list.c_str());
}

// The phone names a folder as the contacts file, holding a file listed as
// "..\\..\\..\\..\\dirtrav.bat" and a plain one: the item fails, nothing
// lands outside the backup folder and the folder's copy is not left there.
TEST_F(DatabackupWindow, ABackupItemThatIsAFolderOnThePhoneFails) {
    const std::string stamp = "2015-12-08-14-00-00";
    const std::wstring onPhone = L"/storage/emulated/0/doruvadedi/" + AnsiToWide(stamp) + L".vcf";
    std::filesystem::create_directories(Adb().PhoneFile(onPhone));
    ASSERT_TRUE(testsupport::WriteFileBytes(Adb().PhoneFile(onPhone + L"/evil.bat"), "@echo phone bytes"));
    ASSERT_TRUE(testsupport::WriteFileBytes(Adb().PhoneFile(onPhone + L"/plain.txt"), "plain"));
    Adb().SetScenario("state=device\nserial=WINDOW01\nlistname.evil.bat=..\\\\..\\\\..\\\\..\\\\dirtrav.bat\n");
    Open(CDatabackup::kLinkCheckMs);
    Click(window->GetHWND(), kContactsOption);
    Click(window->GetHWND(), kBackupRun);
    ASSERT_EQ(std::vector<std::string>{"backup_1"}, sink.requests);
    Reply("backup_1_/storage/emulated/0/doruvadedi/" + stamp + ".vcf");
    EXPECT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 10000));
    EXPECT_EQ(L"联系人未能复制到电脑，备份失败，请检查手机连接后重试", window->PromptText());
    EXPECT_FALSE(AnywhereUp(backups.File(AnsiToWide(stamp) + L"\\" + AnsiToWide(stamp) + L".vcf"), L"dirtrav.bat"));
    EXPECT_FALSE(testsupport::PathExists(backups.File(AnsiToWide(stamp) + L"\\" + AnsiToWide(stamp) + L".vcf")));
    EXPECT_EQ(std::string::npos, testsupport::ReadFileBytes(BackupListPath()).find(stamp));
    ExpectStartableAgain(1);
}

// The phone refuses some of the restore's files: the restore of the others
// goes on, and then the window names the items that failed instead of
// announcing a success. The restore is over: it starts again only from a
// new choice on the list.
TEST_F(DatabackupWindow, ARestoreWithAFailedItemNamesItAndIsNoSuccess) {
    // Each case restores a backup of its own: what a restore in part put on
    // the phone is kept while the program runs.
    const struct {
        const char* name;
        std::string stamp;
        const char* refused;  // what the phone refuses in a pushed file's path
        std::string request;  // the restore asked for, or none
        std::vector<int> restored;
        std::wstring said;
    } cases[] = {
        {"the messages refused", "2026-01-02-03-04-09", ".xml",
         "restore_5_2026-01-02-03-04-09_2026-01-02-03-04-09", {1, 4}, kMessagesLeft},
        {"every file refused", "2026-01-02-03-04-16", "/restore/", "", {},
         L"还原失败：联系人、短信、通话记录未能复制到手机，请检查手机连接后重试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListThreeItemBackups({c.stamp});
        Adb().SetScenario(std::string("state=device\nserial=WINDOW01\nsend.refuse=") + c.refused + "\n");
        sink.requests.clear();
        Open(CDatabackup::kLinkCheckMs, CDatabackup::kModeRestore);
        StartRestore("restoreDir_/sdcard/doruvadedi/restore/#");
        if (!c.request.empty()) {
            ASSERT_TRUE(uiharness::PumpUntil([&] { return sink.requests.size() == 2; }, 20000));
            EXPECT_EQ(c.request, sink.requests.back());
            EXPECT_TRUE(window->Busy());
            for (int bit : c.restored) Reply("restore_" + std::to_string(bit) + "_/ok");
        }
        ASSERT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 20000));
        EXPECT_EQ(c.said, window->PromptText());
        EXPECT_TRUE(Shown(L"LabelRestorePrompt"));
        EXPECT_FALSE(Visible(L"LabelComplete"));
        EXPECT_FALSE(Visible(L"OptionComplete"));
        EXPECT_TRUE(Visible(L"Restore_list_point"));
        apptest::SaveShotIfAsked(uiharness::CaptureWindow(window->GetHWND()), L"databackup-restore-failed-item");
        const size_t asked = sink.requests.size();
        Click(window->GetHWND(), kRestoreRun);
        EXPECT_EQ(asked, sink.requests.size());
        EXPECT_EQ(L"请先选择要还原的备份", window->PromptText());
        Destroy();
    }
    Adb().SetScenario("state=device\nserial=WINDOW01\n");
    DeleteFileW(BackupListPath().c_str());
}

// A restore that ended in part is retried from the same window: the retry
// restores only the items that did not complete, since the phone adds what
// it restores and would hold the others twice; the failure text says so.
// The neighbours: a retry that fails again in part or wholly, every item
// failed (all are retried), and a link lost after some items or before any.
TEST_F(DatabackupWindow, ARetryOfARestoreThatEndedInPartRestoresOnlyWhatDidNotComplete) {
    RestoreCases("2026-01-02-03-04-12", {
        {"the messages refused, then restored",
         {{".xml", 7, 5, {1, 4}, false, kMessagesLeft}, {"", 2, 2, {2}, false, L""}}},
        {"a retry that fails again in part",
         {{".v", 7, 2, {2}, false,
           L"还原未完成：联系人、通话记录未能复制到手机，其余已还原，请检查连接后在关闭程序前重试，只还原这些"},
          {".vcl", 5, 1, {1}, false,
           L"还原未完成：通话记录未能复制到手机，其余已还原，请检查连接后在关闭程序前重试，只还原这些"},
          {"", 4, 4, {4}, false, L""}}},
        {"a retry whose every push fails",
         {{".xml", 7, 5, {1, 4}, false, kMessagesLeft}, {".xml", 2, 0, {}, false, kMessagesLeft},
          {"", 2, 2, {2}, false, L""}}},
        {"every item refused: all are retried",
         {{"/restore/", 7, 0, {}, false, L"还原失败：联系人、短信、通话记录未能复制到手机，请检查手机连接后重试"},
          {"", 7, 7, {1, 2, 4}, false, L""}}},
        {"the link lost once the contacts were restored",
         {{"", 7, 7, {1}, true,
           L"与手机的连接已断开，还原未完成，请检查手机连接后在关闭程序前重试，只还原短信、通话记录"},
          {"", 6, 6, {2, 4}, false, L""}}},
        {"the link lost before any item was restored",
         {{"", 7, 7, {}, true, L"与手机的连接已断开，还原未完成，请检查手机连接后重试"},
          {"", 7, 7, {1, 2, 4}, false, L""}}},
    });
}

// What a restore that ended in part put on a phone belongs to that phone
// (its adb serial): a retry on another phone restores the backup whole, each
// item once, and says "恭喜，还原成功！" only once that phone confirmed every
// item; the first phone, plugged back, still gets only what failed on it.
// A phone whose serial cannot be read is told from no other: the backup
// restores whole on it, and the failure text promises no partial retry.
TEST_F(DatabackupWindow, ARetryOnAnotherPhoneRestoresTheBackupWhole) {
    RestoreCases("2026-01-02-03-04-15", {
        {"another phone, then the first again",
         {{".xml", 7, 5, {1, 4}, false, kMessagesLeft, "WINDOW01"},
          {"", 7, 7, {1, 2, 4}, false, L"", "WINDOW02"},
          {"", 2, 2, {2}, false, L"", "WINDOW01"}}},
        {"both phones end in part, each retried on its own",
         {{".xml", 7, 5, {1, 4}, false, kMessagesLeft, "WINDOW01"},
          {".vcf", 7, 6, {2, 4}, false,
           L"还原未完成：联系人未能复制到手机，其余已还原，请检查连接后在关闭程序前重试，只还原这些", "WINDOW02"},
          {"", 2, 2, {2}, false, L"", "WINDOW01"},
          {"", 1, 1, {1}, false, L"", "WINDOW02"}}},
        {"another phone that confirms only the messages",
         {{".xml", 7, 5, {1, 4}, false, kMessagesLeft, "WINDOW01"},
          {"", 7, 7, {2}, true,
           L"与手机的连接已断开，还原未完成，请检查手机连接后在关闭程序前重试，只还原联系人、通话记录", "WINDOW02"}}},
        {"a phone whose serial cannot be read",
         {{".xml", 7, 5, {1, 4}, false, L"还原未完成：短信未能复制到手机，其余数据已还原，请检查连接后重试", "unknown"},
          {"", 7, 7, {1, 2, 4}, false, L"", "unknown"}}},
    });
}

// A retry leaves an item out only while the phone's own counts, read again
// at the retry, still show what the restore in part put there: an item
// whose count has fallen since (the phone wiped, or another phone that
// reports the same serial) is restored again, and "恭喜，还原成功！" stands
// only once the phone holds every item. A whole restore that completes on
// a phone whose serial is unknown may have been on any phone: the backup's
// records go for all of them.
TEST_F(DatabackupWindow, ARetryLeavesOutOnlyWhatThePhonesCountsStillShow) {
    const PhoneCounts wiped{0, 0, 0};
    RestoreCases("2026-01-02-03-04-17", {
        {"the phone wiped",
         {{".xml", 7, 5, {1, 4}, false, kMessagesLeft, "WINDOW01", {5, 0, 5}},
          {"", 7, 7, {1, 2, 4}, false, L"", "WINDOW01", wiped}}},
        {"its contacts gone, its call records still there",
         {{".xml", 7, 5, {1, 4}, false, kMessagesLeft, "WINDOW01", {5, 0, 5}},
          {"", 3, 3, {1, 2}, false, L"", "WINDOW01", {0, 0, 7}}}},
        {"the phone wiped, then a retry that fails again in part",
         {{".xml", 7, 5, {1, 4}, false, kMessagesLeft, "WINDOW01", {5, 0, 5}},
          {".vcf", 7, 6, {2, 4}, false,
           L"还原未完成：联系人未能复制到手机，其余已还原，请检查连接后在关闭程序前重试，只还原这些", "WINDOW01", wiped},
          {"", 1, 1, {1}, false, L"", "WINDOW01", {0, 5, 5}}}},
        {"a whole restore completed where the serial was unknown",
         {{".xml", 7, 5, {1, 4}, false, kMessagesLeft, "WINDOW01"},
          {"", 7, 7, {1, 2, 4}, false, L"", "unknown"},
          {"", 7, 7, {1, 2, 4}, false, L"", "WINDOW01"}}},
        // The item that failed has lost its file on this PC since: it is
        // named, with or without a push of what the counts no longer show.
        {"the messages file gone",
         {{".xml", 7, 5, {1, 4}, false, kMessagesLeft, "WINDOW01", {5, 0, 5}},
          {"", 0, 0, {}, false, kMessagesGone, "WINDOW01", {5, 0, 5}, L".xml"},
          {"", 0, 0, {}, false, kMessagesGone, "WINDOW01", {5, 0, 5}}},
         "2026-01-02-03-04-18"},
        {"the messages file gone, the contacts wiped and then refused",
         {{".xml", 7, 5, {1, 4}, false, kMessagesLeft, "WINDOW01", {5, 0, 5}},
          {".vcf", 1, 0, {}, false, L"还原未完成：联系人未能复制到手机，短信文件已不在电脑上，请检查连接后重试", "WINDOW01",
           {0, 0, 5}, L".xml"},
          {"", 1, 1, {1}, false, kMessagesGone, "WINDOW01", {0, 0, 5}}},
         "2026-01-02-03-04-19"},
        // The counts a retry waits for do not come, or the link goes
        // meanwhile: nothing is pushed, the text says what a retry restores,
        // and that retry restores it.
        {"the link lost while the counts are awaited",
         {{".xml", 7, 5, {1, 4}, false, kMessagesLeft, "WINDOW01", {5, 0, 5}},
          {"", 0, 0, {}, true, L"与手机的连接已断开，还原未完成，请检查手机连接后在关闭程序前重试，只还原短信", "WINDOW01",
           {5, 0, 5}, nullptr, true},
          {"", 2, 2, {2}, false, L"", "WINDOW01", {5, 0, 5}}},
         "2026-01-02-03-04-20"},
        {"the counts never come",
         {{".xml", 7, 5, {1, 4}, false, kMessagesLeft, "WINDOW01", {5, 0, 5}},
          {"", 0, 0, {}, false, kCountsNotAnswered, "WINDOW01", {5, 0, 5}, nullptr, true},
          {"", 2, 2, {2}, false, L"", "WINDOW01", {5, 0, 5}}},
         "2026-01-02-03-04-21"},
    });
}

// What a restore that ended in part has restored is remembered for that
// backup, whatever window asks: another backup restores whole, and the first
// one's retry afterwards still restores only what failed; once restored
// whole, a backup restores whole again from a new choice; a new window
// restores only what failed in the old one.
TEST_F(DatabackupWindow, AnotherBackupRestoresWholeAndANewWindowOnlyWhatFailed) {
    const std::string first = "2026-01-02-03-04-13";
    const std::string second = "2026-01-02-03-04-14";
    ListThreeItemBackups({first, second});
    Open(20, CDatabackup::kModeRestore);
    RestoreRound({".xml", 7, 5, {1, 4}, false, kMessagesLeft}, first);
    {
        SCOPED_TRACE("another backup");
        RestoreRound({"", 7, 7, {1, 2, 4}, false, L""}, second, 1);
    }
    {
        SCOPED_TRACE("the first one's retry");
        RestoreRound({"", 2, 2, {2}, false, L""}, first);
    }
    {
        SCOPED_TRACE("restored whole, chosen again");
        RestoreRound({"", 7, 7, {1, 2, 4}, false, L""}, first);
    }
    RestoreRound({".xml", 7, 5, {1, 4}, false, kMessagesLeft}, first);
    Destroy();
    Open(20, CDatabackup::kModeRestore);
    {
        SCOPED_TRACE("a new window");
        RestoreRound({"", 2, 2, {2}, false, L""}, first);
    }
    Adb().SetScenario("state=device\nserial=WINDOW01\n");
    DeleteFileW(BackupListPath().c_str());
}

// After "恭喜，还原成功！" a second click on "开始还原" does not push and
// restore everything again (which would double every contact and message on
// the phone): the list comes back to choose from, and a new choice restores.
TEST_F(DatabackupWindow, AFinishedRestoreStartsAgainOnlyFromANewChoice) {
    const std::string stamp = "2026-01-02-03-04-10";
    ListThreeItemBackups({stamp});
    Open(CDatabackup::kLinkCheckMs, CDatabackup::kModeRestore);
    StartRestore("restoreDir_/sdcard/doruvadedi/restore/#");
    ASSERT_TRUE(uiharness::PumpUntil([&] { return sink.requests.size() == 2; }, 20000));
    for (int bit : {1, 2, 4}) Reply("restore_" + std::to_string(bit) + "_/ok");
    ASSERT_FALSE(window->Busy());
    EXPECT_EQ(L"恭喜，还原成功！", Text(L"LabelComplete"));
    EXPECT_TRUE(Shown(L"LabelComplete"));
    apptest::SaveShotIfAsked(uiharness::CaptureWindow(window->GetHWND()), L"databackup-restored");

    Click(window->GetHWND(), kRestoreRun);
    uiharness::PumpFor(500);
    EXPECT_EQ(2u, sink.requests.size());
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(Visible(L"LabelComplete"));
    EXPECT_TRUE(Visible(L"Restore_list_point"));
    EXPECT_EQ(L"请先选择要还原的备份", window->PromptText());
    EXPECT_TRUE(Shown(L"LabelRestorePrompt"));
    apptest::SaveShotIfAsked(uiharness::CaptureWindow(window->GetHWND()), L"databackup-restore-choose-again");

    Click(window->GetHWND(), kFirstRestorePoint);
    Click(window->GetHWND(), kRestoreRun);
    EXPECT_EQ(3u, sink.requests.size());
    EXPECT_EQ("getDir", sink.requests.back());
    EXPECT_TRUE(window->Busy());
    DeleteFileW(BackupListPath().c_str());
}

// The window is closed while the phone takes its time over the restore's
// pushes (each file goes to the legacy storage first): the UI thread is
// free at once, the pushes under way end on their own, and nothing more
// reaches the phone: no second push, no restore request.
TEST_F(DatabackupWindow, ClosingDuringTheRestoresPushesNeitherWaitsNorSendsMore) {
    constexpr DWORD kHoldMs = kTransferHoldMs;
    ASSERT_NO_FATAL_FAILURE(StartHeldRestore("2026-01-02-03-04-11", kHoldMs));
    EXPECT_LT(CloseTimed(), kHoldMs / 2);
    // The held pushes end meanwhile; their threads then leave.
    uiharness::PumpFor(kHoldMs + 3000);
    ExpectOnlyTheFirstPushes();
}

// Under Wine the window is destroyed up to 2 s after its close (Wine waits
// for the withdrawn window's state). Here the destruction is held until the
// pushes under way at the close have ended: none starts after the close,
// however long the destruction takes.
TEST_F(DatabackupWindow, NoPushStartsAfterTheClose) {
    constexpr DWORD kHoldMs = 3000;
    ASSERT_NO_FATAL_FAILURE(StartHeldRestore("2026-01-02-03-04-15", kHoldMs));
    {
        DestroyHold hold(window->GetHWND(), [] {
            const ULONGLONG until = GetTickCount64() + kHoldMs + 5000;
            while (GetTickCount64() < until && Count(Adb().Requests(), "sync SEND") <= 3) Sleep(50);
        });
        SendMessageW(window->GetHWND(), WM_CLOSE, 1, 0);
        window = nullptr;
        EXPECT_TRUE(hold.Held());
    }
    uiharness::PumpFor(1000);
    ExpectOnlyTheFirstPushes();
}

// The same for a backup: closed while a file crosses from the phone, the
// window does not wait for the copy, and the backup it belonged to is not
// listed (the file arrives whole or not at all).
TEST_F(DatabackupWindow, ClosingDuringABackupsCopyNeitherWaitsNorListsIt) {
    constexpr DWORD kHoldMs = kTransferHoldMs;
    const std::string stamp = "2015-12-08-15-00-00";
    const std::wstring onPhone = Adb().PhoneFile(L"/storage/emulated/0/doruvadedi/" + AnsiToWide(stamp) + L".vcf");
    std::filesystem::create_directories(std::filesystem::path(onPhone).parent_path());
    ASSERT_TRUE(testsupport::WriteFileBytes(onPhone, std::string(300000, 'v')));
    ASSERT_TRUE(CreateBackupList(BackupListPath()));
    Adb().ClearRequests();
    Adb().SetScenario("state=device\nserial=WINDOW01\nrecv.hold=" + std::to_string(kHoldMs) + "\n");
    Open(CDatabackup::kLinkCheckMs);
    Click(window->GetHWND(), kContactsOption);
    Click(window->GetHWND(), kBackupRun);
    Reply("backup_1_/storage/emulated/0/doruvadedi/" + stamp + ".vcf");
    ASSERT_TRUE(uiharness::PumpUntil([&] { return Count(Adb().Requests(), "sync RECV") == 1; }, 20000));
    EXPECT_LT(CloseTimed(), kHoldMs / 2);
    uiharness::PumpFor(kHoldMs + 3000);
    EXPECT_EQ(std::string::npos, testsupport::ReadFileBytes(BackupListPath()).find(stamp));
    const std::wstring local = backups.File(AnsiToWide(stamp) + L"\\" + AnsiToWide(stamp) + L".vcf");
    EXPECT_FALSE(testsupport::PathExists(local + L".adbpart"));
    if (testsupport::PathExists(local)) {
        EXPECT_EQ(300000u, testsupport::ReadFileBytes(local).size());
    }
    Adb().SetScenario("state=device\nserial=WINDOW01\n");
    DeleteFileW(BackupListPath().c_str());
}

// A restore asked for while the link to the phone is still being made (the
// companion app of a phone plugged in just now starting, and installing
// first where it is missing): the phone names its folder only once the link
// stands, whether at once or a moment later, and the pushes wait for it
// however long the link took, with the window's link checks as often as
// ever. A link that fails while being made ends the restore the moment the
// window is told; one never made ends it after its bound. Nothing is
// pushed then.
TEST_F(DatabackupWindow, ARestoreWaitsForTheLinkBeingMadeWithinItsBound) {
    const std::string stamp = "2015-12-08-13-00-00";
    const struct {
        const char* name;
        UINT checkMs;         // how often the window checks the link
        DWORD linkAfterMs;    // when the link comes to `link`; 0: never
        LRESULT link;
        DWORD folderAfterMs;  // when the phone names its folder once the link stands
        std::wstring said;    // the restore page's text at the end; empty: the success view
    } cases[] = {
        {"a link standing after 15 s, the folder named at once", CDatabackup::kLinkCheckMs, 15000, 1, 0, L""},
        {"a link standing after 60 s, the folder named a second later", CDatabackup::kLinkCheckMs, 60000, 1, 1000,
         L""},
        {"a link that fails while being made", CDatabackup::kLinkCheckMs, 10000, appmsg::kPhoneLinkLost, 0,
         L"与手机的连接已断开，还原未完成，请检查手机连接后重试"},
        // The bound is counted in link checks: checks of 50 ms stand for
        // those of 5 s.
        {"a link never made", 50, 0, appmsg::kPhoneLinkMaking, 0, kCountsNotAnswered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListThreeItemBackups({stamp});
        Adb().SetScenario("state=device\nserial=WINDOW01\n");
        Adb().ClearRequests();
        sink.requests.clear();
        sink.linkChecks = 0;
        sink.linkMaking = true;
        Open(c.checkMs, CDatabackup::kModeRestore);
        Click(window->GetHWND(), kFirstRestorePoint);
        Click(window->GetHWND(), kRestoreRun);
        ASSERT_EQ(std::vector<std::string>{"getDir"}, sink.requests);
        if (c.linkAfterMs == 0) {
            ASSERT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 60000));
            EXPECT_GE(sink.linkChecks, CDatabackup::kLinkMakingWaitChecks);
        } else {
            uiharness::PumpFor(c.linkAfterMs);
            ASSERT_TRUE(window->Busy()) << ::testing::PrintToString(window->PromptText());
            sink.SetLink(c.link);
        }
        if (c.link == 1) {
            uiharness::PumpFor(c.folderAfterMs);
            const char folder[] = "restoreDir_/sdcard/doruvadedi/restore/#";
            SendMessageW(window->GetHWND(), appmsg::kAndroidMsgOther, reinterpret_cast<WPARAM>(folder), 0);
            ASSERT_TRUE(uiharness::PumpUntil([&] { return sink.requests.size() == 2; }, 30000))
                << ::testing::PrintToString(sink.requests) << ::testing::PrintToString(window->PromptText());
            EXPECT_EQ("restore_7_" + stamp + "_" + stamp, sink.requests.back());
            for (int bit : {1, 2, 4}) Reply("restore_" + std::to_string(bit) + "_/ok");
            ASSERT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 20000));
            EXPECT_EQ(7, PushedItems(Adb().Requests())) << ::testing::PrintToString(Adb().Requests());
            EXPECT_EQ(L"恭喜，还原成功！", Text(L"LabelComplete"));
            EXPECT_TRUE(Shown(L"LabelComplete"));
        } else {
            // Told, the window has ended the restore before handling anything else.
            EXPECT_FALSE(window->Busy());
            EXPECT_EQ(c.said, window->PromptText());
            EXPECT_TRUE(Shown(L"LabelRestorePrompt"));
            EXPECT_TRUE(DrawnWhole(L"LabelRestorePrompt"));
            EXPECT_TRUE(Visible(L"Restore_list_point"));
            uiharness::PumpFor(300);
            EXPECT_EQ(0u, Count(Adb().Requests(), "sync SEND")) << ::testing::PrintToString(Adb().Requests());
            EXPECT_EQ(std::vector<std::string>{"getDir"}, sink.requests);
        }
        Destroy();
        sink.SetLink(1);
    }
    DeleteFileW(BackupListPath().c_str());
}

// A retry on the phone a restore ended on in part waits for the phone's
// counts; while the link is being made they cannot come, and their own
// bound counts only once it stands: the counts come then, and the retry
// restores what the restore before left out. (Checks of a second: the link
// is being made for more checks than the counts' bound, and fewer than its
// own, however long the phone's serial takes to read.)
TEST_F(DatabackupWindow, ARetrysWaitForTheCountsStartsOnceTheLinkStands) {
    const std::string stamp = "2026-01-02-03-04-22";
    ListThreeItemBackups({stamp});
    Open(1000, CDatabackup::kModeRestore);
    RestoreRound({".xml", 7, 5, {1, 4}, false, kMessagesLeft, "WINDOW01", {5, 0, 5}}, stamp);
    Adb().SetScenario("state=device\nserial=WINDOW01\n");
    Adb().ClearRequests();
    sink.requests.clear();
    sink.linkMaking = true;
    const int countsAsked = sink.countsAsked;
    Click(window->GetHWND(), kFirstRestorePoint);
    Click(window->GetHWND(), kRestoreRun);
    ASSERT_EQ(std::vector<std::string>{"getDir"}, sink.requests);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return sink.countsAsked > countsAsked; }, 20000));
    const int checks = sink.linkChecks;
    ASSERT_TRUE(uiharness::PumpUntil([&] { return sink.linkChecks >= checks + CDatabackup::kCountsWaitChecks + 2; },
                                     60000));
    ASSERT_TRUE(window->Busy()) << ::testing::PrintToString(window->PromptText());
    sink.SetLink(1);
    const char folder[] = "restoreDir_/sdcard/doruvadedi/restore/#";
    SendMessageW(window->GetHWND(), appmsg::kAndroidMsgOther, reinterpret_cast<WPARAM>(folder), 0);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return sink.requests.size() == 2; }, 20000))
        << ::testing::PrintToString(window->PromptText());
    EXPECT_EQ("restore_2_" + stamp + "_" + stamp, sink.requests.back());
    Reply("restore_2_/ok");
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 20000));
    EXPECT_EQ(2, PushedItems(Adb().Requests())) << ::testing::PrintToString(Adb().Requests());
    EXPECT_EQ(L"恭喜，还原成功！", Text(L"LabelComplete"));
    DeleteFileW(BackupListPath().c_str());
}

// A backup asked for while the link is being made waits for it as a restore
// does; a link never made ends the backup after its bound (checks of 50 ms
// stand for those of 5 s), and the page can start the backup again.
TEST_F(DatabackupWindow, ABackupWhoseLinkIsNeverMadeEndsAfterItsBound) {
    sink.linkMaking = true;
    Open(50);
    Click(window->GetHWND(), kContactsOption);
    Click(window->GetHWND(), kBackupRun);
    ASSERT_EQ(std::vector<std::string>{"backup_1"}, sink.requests);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 60000));
    EXPECT_GE(sink.linkChecks, CDatabackup::kLinkMakingWaitChecks);
    EXPECT_EQ(L"手机长时间没有回应，备份未完成，请检查手机连接后重试", window->PromptText());
    EXPECT_TRUE(Shown(L"LabelChooseData"));
    EXPECT_TRUE(DrawnWhole(L"LabelChooseData"));
    EXPECT_FALSE(Visible(L"Contactorgif"));
    sink.SetLink(1);
    ExpectStartableAgain(1);
}

// A restore cut after the phone confirmed the contacts: the phone may have
// finished the rest while its link was down. The retry decides by the
// phone's counts now, against those read before the restore and the
// backup's own records (2 contacts, 3 messages, 2 call records): what the
// phone holds whole is not restored again, what it holds in part is left
// out and named (restoring it again would double what is there), and what
// it lacks is restored.
TEST_F(DatabackupWindow, ARetryAfterACutRestoresOnlyWhatThePhoneLacksNow) {
    const std::string stamp = "2026-01-02-03-04-22";
    struct Case {
        const char* name;
        PhoneCounts now;  // the phone's counts at the retry; 5 of each before the restore
        int pushed;
        std::vector<int> confirmed;
        std::wstring said;
    };
    const Case cases[] = {
        {"the phone finished everything", {7, 8, 7}, 0, {}, L""},
        {"the messages in part, the call records not at all", {7, 6, 5}, 4, {4},
         L"还原未完成：手机上已有这个备份的部分短信，无法判断缺少哪些，为免重复没有再次还原，请在手机上查看"},
        {"nothing more reached the phone", {5, 5, 5}, 6, {2, 4}, L""},
        {"the phone wiped since", {0, 0, 0}, 7, {1, 2, 4}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListCountedBackup(stamp);
        Open(20, CDatabackup::kModeRestore);
        RestoreRound({"", 7, 7, {1}, true, kCutAfterContacts}, stamp);
        RestoreRound({"", c.pushed, c.pushed, c.confirmed, false, c.said, "WINDOW01", c.now}, stamp);
        Destroy();
        // The record of this backup goes for the next case: a flash forgets it.
        PartialRestores::ThisRun().Flashed("WINDOW01");
    }
    DeleteFileW(BackupListPath().c_str());
}

// The backup page shows the plugged phone's counts as the main window tells
// them: none once the phone is gone (nothing to choose), another phone's
// once it comes, and a running backup keeps its choice until it ends.
TEST_F(DatabackupWindow, TheBackupPageShowsThePluggedPhonesCountsNow) {
    Open(CDatabackup::kLinkCheckMs);
    auto tell = [&](const PhoneCounts& counts) {
        SendMessageW(window->GetHWND(), appmsg::kPhoneCountsChanged, reinterpret_cast<WPARAM>(&counts), 0);
        uiharness::PumpFor(100);
    };
    auto enabled = [&](const wchar_t* name) {
        CControlUI* control = window->m_PaintManager.FindControl(name);
        return control && control->IsEnabled();
    };
    EXPECT_EQ(L"3 个联系人", Text(L"ContactorsNum"));
    const std::wstring unknown = L"--";

    tell(PhoneCounts{});
    EXPECT_EQ(unknown, Text(L"ContactorsNum"));
    EXPECT_EQ(unknown, Text(L"MessageNum"));
    EXPECT_FALSE(enabled(L"OpContactores"));
    Click(window->GetHWND(), kContactsOption);
    Click(window->GetHWND(), kBackupRun);
    EXPECT_TRUE(sink.requests.empty());

    tell(PhoneCounts{500, 2000, 300});
    EXPECT_EQ(L"500 个联系人", Text(L"ContactorsNum"));
    EXPECT_EQ(L"2000 条短信", Text(L"MessageNum"));
    EXPECT_EQ(L"300 条通话记录", Text(L"CalllRecordNum"));
    EXPECT_TRUE(enabled(L"OpMessage"));
    apptest::SaveShotIfAsked(uiharness::CaptureWindow(window->GetHWND()), L"databackup-other-phone-counts");
    Click(window->GetHWND(), kMessagesOption);
    Click(window->GetHWND(), kBackupRun);
    ASSERT_EQ(std::vector<std::string>{"backup_2"}, sink.requests);
    EXPECT_TRUE(window->Busy());

    // The phone's counts change while its backup runs: the backup goes on
    // with what was chosen, and the page shows them once it ends.
    tell(PhoneCounts{500, 2001, 300});
    EXPECT_EQ(2, window->PendingBackupMask());
    EXPECT_EQ(L"2000 条短信", Text(L"MessageNum"));
    sink.SetLink(appmsg::kPhoneLinkLost);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !window->Busy(); }, 20000));
    EXPECT_EQ(L"2001 条短信", Text(L"MessageNum"));
}

// A restore cut after the phone confirmed the contacts (5 of each before
// it); the phone goes on restoring the rest of that request meanwhile. The
// retry decides only once the phone's counts hold still, and says meanwhile
// that the phone is still restoring: read while they moved, the messages and
// call records would have gone to the phone a second time. Counts still
// moving past the bound leave the retry without a push and say so; the
// retry after that, the phone done, restores nothing it holds.
TEST_F(DatabackupWindow, ARetryDecidesOnceThePhonesCountsHoldStill) {
    const std::string stamp = "2026-01-02-03-04-23";
    const wchar_t stillRestoring[] = L"手机仍在还原上一次的数据，等它完成后再继续，请稍等...";
    const wchar_t tooLong[] = L"手机仍在还原上一次的数据，为免重复这次没有还原，请等手机还原完成后重试";
    const PhoneCounts done{7, 8, 7};  // the backup's 2, 3 and 2 records added
    const struct {
        const char* name;
        std::vector<PhoneCounts> readings;  // the phone's counts at each answer; the last one stays
        bool forEver;                       // each answer after them counts one more message
        Round retry;
    } cases[] = {
        {"moving, then holding still",
         {{7, 5, 5}, {7, 6, 5}, {7, 8, 5}, {7, 8, 6}, done},
         false,
         {"", 0, 0, {}, false, L""}},
        {"moving past the bound", {{7, 5, 5}}, true, {"", 0, 0, {}, false, tooLong}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListCountedBackup(stamp);
        Open(20, CDatabackup::kModeRestore);
        RestoreRound({"", 7, 7, {1}, true, kCutAfterContacts}, stamp);
        size_t answers = 0;
        sink.nextCounts = [&] {
            PhoneCounts now = c.readings[std::min(answers, c.readings.size() - 1)];
            if (c.forEver && answers >= c.readings.size()) now.messages += static_cast<int>(answers);
            ++answers;
            return now;
        };
        std::vector<std::wstring> said;
        sink.answered = [&] { said.push_back(window->PromptText()); };
        RestoreRound(c.retry, stamp);
        sink.nextCounts = nullptr;
        sink.answered = nullptr;
        EXPECT_NE(said.end(), std::find(said.begin(), said.end(), stillRestoring)) << ::testing::PrintToString(said);
        if (c.forEver) {
            EXPECT_GE(answers, static_cast<size_t>(CDatabackup::kStillWaitChecks));
            SCOPED_TRACE("the phone done");
            RestoreRound({"", 0, 0, {}, false, L"", "WINDOW01", done}, stamp);
        } else {
            EXPECT_GE(answers, c.readings.size() + 1);
        }
        Destroy();
        PartialRestores::ThisRun().Flashed("WINDOW01");
    }
    DeleteFileW(BackupListPath().c_str());
}

// The messages of a restore are refused; then the backup's messages file is
// damaged (emptied, or holding another kind of file) before the retry: the
// retry pushes nothing, names the file as damaged and is no success, and
// what the phone holds from the backup is still known, so once the good
// file is back the retry restores the messages alone. A sound file holding
// no messages is restored, a success.
TEST_F(DatabackupWindow, ADamagedBackupFileIsNamedAndNeverRestored) {
    const std::string stamp = "2026-01-02-03-04-24";
    const wchar_t damaged[] = L"还原未完成：这个备份的短信文件已损坏，其余已还原";
    const struct {
        const char* name;
        std::string messages;  // what the messages file holds at the retry
        Round retry;
    } cases[] = {
        {"emptied", "", {"", 0, 0, {}, false, damaged}},
        {"a vCard file", "BEGIN:VCARD\r\nEND:VCARD\r\n", {"", 0, 0, {}, false, damaged}},
        {"cut short", "<smses><sms date=\"1\"/><sms da", {"", 0, 0, {}, false, damaged}},
        {"blanks only", " \r\n", {"", 0, 0, {}, false, damaged}},
        {"sound, with no messages", kNoMessages, {"", 2, 2, {2}, false, L""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListCountedBackup(stamp);
        Open(20, CDatabackup::kModeRestore);
        RestoreRound({".xml", 7, 5, {1, 4}, false, kMessagesLeft}, stamp);
        const std::wstring messages = backups.File(AnsiToWide(stamp)) + L".xml";
        ASSERT_TRUE(testsupport::WriteFileBytes(messages, c.messages));
        RestoreRound(c.retry, stamp);
        if (!c.retry.said.empty()) {
            SCOPED_TRACE("the good file back");
            ASSERT_TRUE(testsupport::WriteFileBytes(messages, kThreeMessages));
            RestoreRound({"", 2, 2, {2}, false, L""}, stamp);
        }
        Destroy();
        PartialRestores::ThisRun().Flashed("WINDOW01");
    }
    DeleteFileW(BackupListPath().c_str());
}

// With nothing to choose, the backup page says why: no phone (unplugged
// with the window open, or none when it opened), the phone's app not
// answering (its link lost while no counts came), the phone being read, or
// a phone holding nothing to back up. "开始备份" asks nothing and says the
// same; once the counts come, the items can be chosen again.
TEST_F(DatabackupWindow, TheBackupPageSaysWhyNothingCanBeChosen) {
    const wchar_t noPhone[] = L"未连接手机，没有可选择的数据，请用数据线连接手机";
    const wchar_t appSilent[] =
        L"手机助手没有响应，无法读取手机数据：请解锁手机，在手机上允许手机助手运行，或重新插拔数据线";
    const PhoneCounts unknown;
    struct Told {
        bool counts;          // counts, else the link's state
        PhoneCounts phone;    // the counts told
        LRESULT link = 0;     // the link's state told
    };
    const struct {
        const char* name;
        PhoneCounts opened;    // the counts the window opens with
        bool frameHasNoLink;   // the frame answers the link as lost when asked
        std::vector<Told> told;
        std::wstring said;
        const wchar_t* countText;  // what the contacts' count label says
    } cases[] = {
        {"unplugged", {500, 2000, 300}, false, {{true, unknown}, {false, {}, appmsg::kPhoneLinkLost}}, noPhone, L"--"},
        {"unplugged, the link's end told first", {500, 2000, 300}, false,
         {{false, {}, appmsg::kPhoneLinkLost}, {true, unknown}}, noPhone, L"--"},
        {"opened with no phone", unknown, true, {}, noPhone, L"--"},
        {"the phone's app does not answer", unknown, false,
         {{false, {}, appmsg::kPhoneLinkMaking}, {false, {}, appmsg::kPhoneLinkLost}}, appSilent, L"--"},
        {"plugged, its app answering no counts", {500, 2000, 300}, false,
         {{true, unknown}, {false, {}, appmsg::kPhoneLinkMaking}, {false, {}, 1}, {false, {}, appmsg::kPhoneLinkLost}},
         appSilent, L"--"},
        {"being read", unknown, false, {{false, {}, appmsg::kPhoneLinkMaking}}, L"正在读取手机数据，请稍等...", L"--"},
        {"a phone holding nothing", {500, 2000, 300}, false, {{true, {0, 0, 0}}},
         L"手机上没有联系人、短信和通话记录，没有可备份的数据", L"0 个联系人"},
    };
    auto enabled = [&](const wchar_t* name) {
        CControlUI* control = window->m_PaintManager.FindControl(name);
        return control && control->IsEnabled();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink.requests.clear();
        sink.linkLost = c.frameHasNoLink;
        window = CDatabackup::Open(sink.Hwnd(), CDatabackup::kModeBackup, c.opened, CDatabackup::kLinkCheckMs);
        ASSERT_NE(nullptr, window);
        sink.window = window->GetHWND();
        ASSERT_TRUE(uiharness::PumpUntil([&] { return IsWindowVisible(window->GetHWND()) != FALSE; }));
        uiharness::PumpFor(300);
        sink.linkLost = false;
        for (const Told& told : c.told) {
            if (told.counts)
                SendMessageW(window->GetHWND(), appmsg::kPhoneCountsChanged, reinterpret_cast<WPARAM>(&told.phone), 0);
            else
                SendMessageW(window->GetHWND(), appmsg::kPhoneLinkChanged, static_cast<WPARAM>(told.link), 0);
        }
        uiharness::PumpFor(100);
        EXPECT_EQ(c.said, window->PromptText());
        EXPECT_EQ(c.countText, Text(L"ContactorsNum"));
        EXPECT_TRUE(Shown(L"LabelChooseData"));
        EXPECT_TRUE(DrawnWhole(L"LabelChooseData"));
        EXPECT_FALSE(enabled(L"OpContactores"));
        EXPECT_FALSE(enabled(L"OpMessage"));
        apptest::SaveShotIfAsked(uiharness::CaptureWindow(window->GetHWND()), L"databackup-nothing-to-choose");
        Click(window->GetHWND(), kContactsOption);
        Click(window->GetHWND(), kBackupRun);
        EXPECT_TRUE(sink.requests.empty());
        EXPECT_FALSE(window->Busy());
        EXPECT_EQ(c.said, window->PromptText());

        const PhoneCounts counts{500, 2000, 300};
        SendMessageW(window->GetHWND(), appmsg::kPhoneCountsChanged, reinterpret_cast<WPARAM>(&counts), 0);
        EXPECT_EQ(L"请选择要备份的数据", window->PromptText());
        EXPECT_EQ(L"500 个联系人", Text(L"ContactorsNum"));
        EXPECT_TRUE(enabled(L"OpContactores"));
        Click(window->GetHWND(), kBackupRun);
        EXPECT_EQ(L"请先选择要备份的数据", window->PromptText());
        EXPECT_TRUE(sink.requests.empty());
        Destroy();
    }
}
