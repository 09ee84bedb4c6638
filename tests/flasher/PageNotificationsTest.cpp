// The flashing page built by the real Brevlin.dll in a host window: the main
// program's notifications move its pages, its buttons send the main window
// its messages, the backup items make the backup mask, requests the page
// cannot take are refused at once (an app install and a flash never run
// together), install results stay to be read, one box at a time, and every
// result of a flash shows whole on the result page.
#include "HostWindow.h"
#include "TestPaths.h"
#include "controls/UILabel.h"
#include "controls/UIOption.h"
#include "controls/UITabLayout.h"
#include "core/render/UIRender.h"
#include "procedure/FlashSteps.h"
#include "record/PackageRecord.h"
#include "win32/FlashUnderWay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace {

constexpr UINT kPrepareHelper = WM_USER + 501, kBackup = WM_USER + 502, kRestore = WM_USER + 503,
               kGames = WM_USER + 504, kApps = WM_USER + 505, kConnect = WM_USER + 506;

UiLib::COptionUI* Box(BrevlinHost& host, const wchar_t* name) {
    UiLib::CControlUI* control = host.Find(name);
    return control ? static_cast<UiLib::COptionUI*>(control->GetInterface(L"Option")) : nullptr;
}

PackageRecord Request(const char* type, bool marked, const char* path) {
    PackageRecord record = {};
    strncpy(record.Type, type, 4);
    if (marked) record.Type[4] = kPackageInstallMarker;
    strncpy(record.ObjectUrl, path, 259);
    return record;
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.Ready());
        ASSERT_NE(nullptr, host_.Find(L"StepContentsTab")) << "the page's skin was not built";
    }
    void Connect(const char* url, const char* ids = "7,3") {
        host_.Send(L"romflash_connect", reinterpret_cast<WPARAM>(url), reinterpret_cast<LPARAM>(ids));
    }
    void ShowPage(int page) {
        auto* tab = static_cast<UiLib::CTabLayoutUI*>(host_.Find(L"StepContentsTab")->GetInterface(L"TabLayout"));
        tab->SelectItem(page);
        host_.Window().Settle();
    }

    BrevlinHost host_;
};

TEST_F(PageTest, StartsWaitingForAPhone) {
    EXPECT_EQ(0, host_.CurrentPage());
    EXPECT_TRUE(host_.Find(L"StepIndexTab")->IsVisible());
    EXPECT_FALSE(host_.Find(L"Forward")->IsVisible());
}

TEST_F(PageTest, ConnectWithAValidRecoveryUrlShowsTheRomChoice) {
    Connect("http://127.0.0.1/rec/cancro.zip");
    EXPECT_EQ(1, host_.CurrentPage());
}

TEST_F(PageTest, ConnectWithAShortRecoveryUrlKeepsThePage) {
    Connect("ab/cd");
    EXPECT_EQ(0, host_.CurrentPage());
    // ... but the phone counts as connected: "Return" goes to the ROM choice.
    host_.Click(L"Return");
    EXPECT_EQ(1, host_.CurrentPage());
}

TEST_F(PageTest, DisconnectReturnsToWaitingExceptWhileFlashingOrDone) {
    DialogCloser closer;
    struct Case {
        int page;
        int after;
    };
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{3, 3}, Case{4, 4}}) {
        ShowPage(c.page);
        host_.Send(L"romflash_Disconnect");
        EXPECT_EQ(c.after, host_.CurrentPage()) << "disconnected on page " << c.page;
    }
    EXPECT_EQ(1, host_.Main().Count(kPrepareHelper));  // page 2 asked for the phone helper once
}

TEST_F(PageTest, ResultPageHidesTheStepIndex) {
    ShowPage(4);
    host_.Send(L"romflash_runcmd_error");
    EXPECT_EQ(4, host_.CurrentPage());
    EXPECT_FALSE(host_.Find(L"StepIndexTab")->IsVisible());
}

// A flash's result holds an update back (the flash-result mark) until the
// user leaves the result page: by "Return", by any other page, or by the
// frame's close, which hides the window. No other page holds it, nor a
// result page in a hidden window, which nobody could leave.
TEST_F(PageTest, TheResultPageHoldsAnUpdateUntilTheUserLeavesIt) {
    for (int page : {1, 2, 3, 0}) {
        ShowPage(page);
        EXPECT_FALSE(FlashResultShownAnywhere()) << "page " << page;
    }
    HWND window = host_.Window().Hwnd();
    const struct {
        const char* leave;
        std::function<void()> act;
    } cases[] = {
        {"Return", [&] { host_.Click(L"Return"); }},
        {"another page", [&] { ShowPage(2); }},
        {"the frame's close", [&] { ShowWindow(window, SW_HIDE); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leave);
        ShowPage(3);
        EXPECT_FALSE(FlashResultShownAnywhere());
        host_.Send(L"romflash_runcmd_error");  // the flash's result
        ASSERT_EQ(4, host_.CurrentPage());
        EXPECT_TRUE(FlashResultShownAnywhere());
        host_.Send(L"romflash_Disconnect");  // the page stays, and so does the hold
        EXPECT_TRUE(FlashResultShownAnywhere());
        c.act();
        EXPECT_FALSE(FlashResultShownAnywhere());
        // Shown again, the page the user left holds nothing.
        ShowWindow(window, SW_SHOW);
        host_.Window().Settle();
        EXPECT_FALSE(FlashResultShownAnywhere());
    }
    ShowWindow(window, SW_HIDE);
    ShowPage(3);
    host_.Send(L"romflash_runcmd_done");
    EXPECT_EQ(4, host_.CurrentPage());
    EXPECT_FALSE(FlashResultShownAnywhere());
    ShowWindow(window, SW_SHOW);
    host_.Window().Settle();
}

TEST_F(PageTest, BackwardAndForwardStopAtTheEnds) {
    host_.Click(L"Backward");
    EXPECT_EQ(0, host_.CurrentPage());
    ShowPage(4);
    host_.Click(L"Forward");
    EXPECT_EQ(4, host_.CurrentPage());
}

TEST_F(PageTest, ButtonsAskTheMainWindow) {
    const struct {
        const wchar_t* button;
        UINT message;
    } cases[] = {{L"RestoreUsersData", kRestore}, {L"RecommendGames", kGames}, {L"RecommendApps", kApps},
                 {L"Connect", kConnect}};
    for (const auto& c : cases) {
        host_.Main().Clear();
        host_.Click(c.button);
        ASSERT_EQ(1u, host_.Main().Messages().size()) << c.button;
        EXPECT_EQ(c.message, host_.Main().Messages()[0].message);
        EXPECT_EQ(0u, host_.Main().Messages()[0].wParam);
    }
}

TEST_F(PageTest, PhoneDataSetsTheBackupItems) {
    host_.Send(L"romflash_phonedata_status", reinterpret_cast<WPARAM>("contact(3)_msg(0)_calllog(12)"));
    EXPECT_TRUE(Box(host_, L"BackupItemContacts")->IsSelected());
    EXPECT_FALSE(Box(host_, L"BackupItemSmses")->IsSelected());
    EXPECT_FALSE(Box(host_, L"BackupItemSmses")->IsMouseEnabled());
    EXPECT_TRUE(Box(host_, L"BackupItemCallhistorys")->IsSelected());
    EXPECT_EQ(L"12", host_.TextOf(L"BackupItemCallhistorys"));
    EXPECT_FALSE(Box(host_, L"BackupItemApps")->IsSelected());
}

TEST_F(PageTest, FlashDecidedAsksForTheBackupOfTheCheckedItems) {
    DialogCloser closer(2);  // the unfinished-backup warning is refused
    host_.Send(L"romflash_phonedata_status", reinterpret_cast<WPARAM>("contact(3)_msg(0)_calllog(12)"));
    host_.Click(L"FlashDecided");
    EXPECT_EQ(3, host_.CurrentPage());
    ASSERT_EQ(1, host_.Main().Count(kBackup));
    EXPECT_EQ(1u | 4u, host_.Main().Messages().back().wParam);
    EXPECT_EQ(L"正在备份", host_.TextOf(L"FlashingProgressTitle"));
    EXPECT_EQ(L"备份 (0/2)", host_.TextOf(L"FlashingsText-CheckingSomething"));

    host_.Send(L"romflash_backup_recevie", 1, 1);
    EXPECT_EQ(L"联系人备份完成", host_.TextOf(L"FlashingsText-OkSomething"));
    EXPECT_EQ(L"备份 (1/2)", host_.TextOf(L"FlashingsText-CheckingSomething"));
    // Unfinished after the wait and refused: back to the backup page.
    EXPECT_TRUE(host_.WaitForPage(2, 15000));
    EXPECT_EQ(1, closer.Count(L"CMsgBox"));
}

// A copy the main program could not make (lParam 0) is not done: the page
// keeps naming the failed item in the failure colour while the other items
// arrive, logs it readably, and the flash waits for the user's word. A new
// flash backs up anew: the earlier run's results count for nothing.
TEST_F(PageTest, AFailedBackupCopyIsNamedAndTheUserIsAsked) {
    DialogCloser closer(2);  // the unfinished-backup warning is refused
    host_.Send(L"romflash_phonedata_status", reinterpret_cast<WPARAM>("contact(3)_msg(0)_calllog(12)"));
    host_.Click(L"FlashDecided");
    ASSERT_EQ(1, host_.Main().Count(kBackup));
    auto* line = static_cast<UiLib::CLabelUI*>(host_.Find(L"FlashingsText-CheckingSomething")->GetInterface(L"Label"));
    const DWORD skinColour = line->GetTextColor();
    host_.Send(L"romflash_backup_recevie", 4, 0);
    host_.Send(L"romflash_backup_recevie", 1, 1);
    EXPECT_EQ(L"联系人备份完成", host_.TextOf(L"FlashingsText-OkSomething"));
    EXPECT_EQ(L"备份 (1/2)，通话记录备份失败", host_.TextOf(L"FlashingsText-CheckingSomething"));
    EXPECT_NE(skinColour, line->GetTextColor());
    host_.Screenshot(L"brevlin-7-backup-item-failed.png");
    EXPECT_TRUE(Box(host_, L"BackupItemCallhistorys")->GetUserData() == L"0");
    const std::string log = testsupport::ReadFileBytes(testsupport::ProgramFolder() + L"logs\\myeasylog.log");
    EXPECT_NE(std::string::npos, log.find(u8"通话记录 backup failed"));
    EXPECT_TRUE(host_.WaitForPage(2, 15000));
    EXPECT_EQ(1, closer.Count(L"CMsgBox"));

    // Flashing again: both items are awaited afresh, in the usual colour, and
    // once both copies are here the flash goes on without asking.
    host_.Click(L"FlashDecided");
    ASSERT_EQ(2, host_.Main().Count(kBackup));
    EXPECT_EQ(L"备份 (0/2)", host_.TextOf(L"FlashingsText-CheckingSomething"));
    EXPECT_EQ(skinColour, line->GetTextColor());
    host_.Send(L"romflash_backup_recevie", 4, 1);
    EXPECT_EQ(L"备份 (1/2)", host_.TextOf(L"FlashingsText-CheckingSomething"));
    host_.Send(L"romflash_backup_recevie", 1, 1);
    EXPECT_EQ(L"联系人备份完成", host_.TextOf(L"FlashingsText-OkSomething"));
    EXPECT_TRUE(host_.WaitForPage(4, 20000));  // no ROM: the damaged-package result
    EXPECT_EQ(1, closer.Count(L"CMsgBox"));
}

TEST_F(PageTest, NoBackupMaskSendsNoBackupMessage) {
    host_.Click(L"FlashDecided");
    EXPECT_EQ(3, host_.CurrentPage());
    EXPECT_EQ(0, host_.Main().Count(kBackup));
    EXPECT_EQ(L"等待设备", host_.TextOf(L"FlashingProgressTitle"));
    // No ROM to check: the flash ends on the result page, with the damaged-package text.
    EXPECT_TRUE(host_.WaitForPage(4, 15000));
    EXPECT_EQ(L"ROM包已损坏", host_.TextOf(L"DonePageInfo"));
}

TEST_F(PageTest, DownloaderRequestsWithoutTheMarkAreIgnored) {
    DialogCloser closer;
    PackageRecord app = Request("1", false, "C:\\apps\\a.apk");
    host_.Send(L"romflash_update_downloader", reinterpret_cast<WPARAM>(&app));
    uiharness::PumpFor(300);
    EXPECT_TRUE(closer.Seen().empty());
}

TEST_F(PageTest, MarkedRequestsWithoutAPhoneAreRefusedAndTheWordStays) {
    DialogCloser closer(1, 2000);
    for (const char* type : {"0", "1", "2"}) {
        PackageRecord record = Request(type, true, "C:\\pkgs\\p.zip");
        host_.Send(L"romflash_update_downloader", reinterpret_cast<WPARAM>(&record));
    }
    // One box says it and stays to be read; the same word is not stacked.
    ASSERT_TRUE(uiharness::PumpUntil([&] { return closer.Dialogs().size() == 1; }, 30000));
    uiharness::PumpFor(3000);
    ASSERT_EQ(1u, closer.Dialogs().size());
    for (const DialogCloser::Seen_& seen : closer.Dialogs()) {
        EXPECT_EQ(L"CBasicDialog", seen.className);
        EXPECT_EQ(L"请先连接手机 ... ", seen.text);
        EXPECT_TRUE(seen.lasted);  // still there after 2 s: it waits to be read
    }
    EXPECT_EQ(0, host_.CurrentPage());
}

// The downloader sends its request and waits (as its send does, up to 5 s):
// the no-phone word must come at once, not when the send gives up.
TEST_F(PageTest, TheNoPhoneWordComesWhileTheDownloaderWaits) {
    DialogCloser closer;
    host_.Main().onCopyData = [&](const COPYDATASTRUCT& data) {
        host_.Send(L"romflash_update_downloader", reinterpret_cast<WPARAM>(data.lpData));
    };
    std::atomic<bool> sent{false}, stop{false};
    std::atomic<ULONGLONG> sendBegun{0}, sendTook{0};
    std::thread downloader([&] {
        // The downloader's class and title, so the page finds it.
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"CPellarinesFrame";
        RegisterClassW(&wc);
        HWND window = CreateWindowExW(0, L"CPellarinesFrame", L"Downloader", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        PackageRecord record = Request("1", true, "C:\\apps\\a.apk");
        COPYDATASTRUCT data = {};
        data.cbData = sizeof record;
        data.lpData = &record;
        DWORD_PTR result = 0;
        sendBegun = GetTickCount64();
        SendMessageTimeoutW(host_.Main().Hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                            SMTO_ABORTIFHUNG | SMTO_BLOCK, 5000, &result);
        sendTook = GetTickCount64() - sendBegun;
        sent = true;
        MSG msg;
        while (!stop) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(10);
        }
        DestroyWindow(window);
    });
    const bool shown = uiharness::PumpUntil([&] { return !closer.Dialogs().empty(); }, 15000);
    stop = true;
    downloader.join();
    host_.Main().onCopyData = nullptr;
    ASSERT_TRUE(shown);
    EXPECT_EQ(L"请先连接手机 ... ", closer.Dialogs()[0].text);
    // A send that gives up takes its full 5 s.
    EXPECT_LT(closer.Dialogs()[0].seenAt - sendBegun, 4000u);
    EXPECT_LT(sendTook.load(), 4000u);
}

TEST_F(PageTest, RomRequestWhileFlashingIsRefused) {
    DialogCloser closer;
    Connect("http://127.0.0.1/rec/cancro.zip");
    ShowPage(3);
    PackageRecord rom = Request("0", true, "C:\\roms\\other.zip");
    host_.Send(L"romflash_update_downloader", reinterpret_cast<WPARAM>(&rom));
    EXPECT_TRUE(uiharness::PumpUntil([&] { return closer.Count(L"CBallonTip") == 1; }, 15000));
    EXPECT_EQ(3, host_.CurrentPage());
}

// The install's result waits to be read, and a refusal says why: the
// phone's reason, or adb's own error line (in the UTF-8 adb writes), not the
// transfer figures it prints last.
TEST_F(PageTest, AppInstallResultStaysWithThePhonesReason) {
    testsupport::ScratchDir tools;
    SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", tools.Path().c_str());
    const struct {
        std::string reply;
        const wchar_t* shown;
    } cases[] = {
        {"#exit 1\nPerforming Streamed Install\r\nadb: failed to install C:\\apps\\a.apk: Failure "
         "[INSUFFICIENT_STORAGE]\r\n",
         L"应用安装失败：INSUFFICIENT_STORAGE"},
        {u8"#exit 1\nadb: error: failed to copy 'C:\\apps\\应用.apk' to '/data/local/tmp/应用.apk': couldn't read "
         u8"from device\r\nC:\\apps\\应用.apk: 0 files pushed, 0 skipped. 0.1 MB/s (301504 bytes in 4.196s)\r\n",
         L"应用安装失败：adb: error: failed to copy 'C:\\apps\\应用.apk' to '/data/local/tmp/应用.apk': couldn't read "
         L"from device"},
        {"Performing Streamed Install\r\nSuccess\r\n", L"应用安装成功"},
    };
    Connect("http://127.0.0.1/rec/cancro.zip");
    for (const auto& c : cases) {
        testsupport::WriteFileBytes(tools.File(L"Kovi_adb.scenario"),
                                    "install\n" + std::to_string(c.reply.size()) + "\n" + c.reply);
        DialogCloser closer(1, 5000);
        PackageRecord app = Request("1", true, "C:\\apps\\a.apk");
        host_.Send(L"romflash_update_downloader", reinterpret_cast<WPARAM>(&app));
        ASSERT_TRUE(uiharness::PumpUntil([&] { return closer.Dialogs().size() == 1; }, 30000));
        EXPECT_EQ(L"CBasicDialog", closer.Dialogs()[0].className);
        EXPECT_EQ(c.shown, closer.Dialogs()[0].text);
        EXPECT_TRUE(closer.Dialogs()[0].lasted);  // still there after 5 s
        uiharness::PumpFor(500);
    }
    EXPECT_NE(std::string::npos,
              testsupport::ReadFileBytes(tools.File(L"calls.log")).find("Kovi_adb install -r \"C:\\apps\\a.apk\"\n"));
    SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", nullptr);
}

BOOL CALLBACK CountOwnBox(HWND hwnd, LPARAM boxes) {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    wchar_t name[32] = {};
    GetClassNameW(hwnd, name, 32);
    if (process == GetCurrentProcessId() && wcscmp(name, L"CBasicDialog") == 0 && IsWindowVisible(hwnd))
        ++*reinterpret_cast<int*>(boxes);
    return TRUE;
}

// The plug-in's open information boxes.
int OpenBoxes() {
    int boxes = 0;
    EnumWindows(&CountOwnBox, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

void SetInstallReply(const testsupport::ScratchDir& tools, const std::string& reply) {
    testsupport::WriteFileBytes(tools.File(L"Kovi_adb.scenario"), "install\n" + std::to_string(reply.size()) + "\n" + reply);
}

size_t LogCount(const std::string& text) {
    const std::string log = testsupport::ReadFileBytes(testsupport::ProgramFolder() + L"logs\\myeasylog.log");
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

// Asks for an app install from the host's notifications, as the result
// page is selected.
struct InstallWhenTheResultShows : UiLib::INotifyUI {
    InstallWhenTheResultShows(BrevlinHost& host, PackageRecord& app) : host(host), app(app) {
        host.Manager().AddNotifier(this);
    }
    ~InstallWhenTheResultShows() { host.Manager().RemoveNotifier(this); }
    void Notify(UiLib::TNotifyUI& msg) override {
        if (asked || msg.sType != L"tabselect" || msg.wParam != 4) return;
        asked = true;
        host.Send(L"romflash_update_downloader", reinterpret_cast<WPARAM>(&app));
    }
    BrevlinHost& host;
    PackageRecord& app;
    bool asked = false;
};

// While a flash runs, an app install is refused with a clear word and
// nothing reaches the phone; once the flash's result shows, installs go
// again at once, while the flash's thread may still be finishing.
TEST_F(PageTest, AnInstallDuringAFlashIsRefusedAndNothingIsPushed) {
    testsupport::ScratchDir tools;
    SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", tools.Path().c_str());
    SetInstallReply(tools, "Performing Streamed Install\r\nSuccess\r\n");
    DialogCloser closer;
    Connect("http://127.0.0.1/rec/cancro.zip");
    host_.Click(L"FlashDecided");  // no ROM: the flash waits for the backup, then fails its check
    ASSERT_EQ(3, host_.CurrentPage());
    PackageRecord app = Request("1", true, "C:\\apps\\a.apk");
    host_.Send(L"romflash_update_downloader", reinterpret_cast<WPARAM>(&app));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return closer.Dialogs().size() == 1; }, 15000));
    EXPECT_EQ(L"CBasicDialog", closer.Dialogs()[0].className);
    EXPECT_EQ(L"正在刷机，请在刷机结束后再安装应用！", closer.Dialogs()[0].text);
    // Asked in the moment the result page shows, as a user who sees the
    // result and installs an app right away, while the flash's thread is
    // still finishing.
    InstallWhenTheResultShows installer(host_, app);
    ASSERT_TRUE(host_.WaitForPage(4, 30000));
    EXPECT_TRUE(installer.asked);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return closer.Dialogs().size() == 2; }, 30000));
    EXPECT_EQ(L"应用安装成功", closer.Dialogs()[1].text);
    // Only that install reached the phone.
    const std::string calls = testsupport::ReadFileBytes(tools.File(L"calls.log"));
    const size_t install = calls.find(" install ");
    ASSERT_NE(std::string::npos, install) << calls;
    EXPECT_EQ(std::string::npos, calls.find(" install ", install + 1)) << calls;
    SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", nullptr);
}

// The other order: while an app installs, the flash does not start (it would
// reboot the phone under the install); once the install is done it does.
TEST_F(PageTest, AFlashWaitsForTheRunningInstall) {
    testsupport::ScratchDir tools;
    SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", tools.Path().c_str());
    SetInstallReply(tools, "#wait 4000\nPerforming Streamed Install\r\nSuccess\r\n");
    DialogCloser closer;
    Connect("http://127.0.0.1/rec/cancro.zip");
    PackageRecord app = Request("1", true, "C:\\apps\\a.apk");
    host_.Send(L"romflash_update_downloader", reinterpret_cast<WPARAM>(&app));
    ASSERT_TRUE(uiharness::PumpUntil(
        [&] { return testsupport::ReadFileBytes(tools.File(L"calls.log")).find("install") != std::string::npos; }, 15000));
    host_.Click(L"FlashDecided");
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !closer.Dialogs().empty(); }, 15000));
    EXPECT_EQ(L"正在安装应用，请在安装结束后再开始刷机！", closer.Dialogs()[0].text);
    EXPECT_EQ(1, host_.CurrentPage());
    ASSERT_TRUE(uiharness::PumpUntil([&] { return closer.Dialogs().size() == 2; }, 30000));
    EXPECT_EQ(L"应用安装成功", closer.Dialogs()[1].text);
    host_.Click(L"FlashDecided");
    EXPECT_EQ(3, host_.CurrentPage());
    EXPECT_TRUE(host_.WaitForPage(4, 30000));
    SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", nullptr);
}

// A second "安装" while the result box is open: the same word is not stacked
// in a second box; another word follows once the open box is closed. The
// requests come as the downloader's do, while the box's own loop runs.
TEST_F(PageTest, ResultBoxesAreNeverStacked) {
    testsupport::ScratchDir tools;
    SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", tools.Path().c_str());
    SetInstallReply(tools, "Performing Streamed Install\r\nSuccess\r\n");
    DialogCloser closer(1, 10000);  // the user reads each box for 10 s
    Connect("http://127.0.0.1/rec/cancro.zip");
    host_.Main().onCopyData = [&](const COPYDATASTRUCT& data) {
        host_.Send(L"romflash_update_downloader", reinterpret_cast<WPARAM>(data.lpData));
    };
    const std::string installed = "app install C:\\apps\\a.apk: ";
    const size_t before = LogCount(installed);
    std::atomic<bool> stop{false};
    std::atomic<int> most{0};
    std::thread watcher([&] {
        while (!stop) {
            most = std::max(most.load(), OpenBoxes());
            Sleep(20);
        }
    });
    const auto waitFor = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 1500 && !done(); ++i) Sleep(20);
        return done();
    };
    std::atomic<bool> fed{false};
    std::thread downloader([&] {
        PackageRecord app = Request("1", true, "C:\\apps\\a.apk");
        COPYDATASTRUCT data = {0, sizeof app, &app};
        const auto request = [&] {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(host_.Main().Hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_BLOCK, 5000,
                                &result);
        };
        request();
        // The same install again, then one the phone refuses, while the box is open.
        if (!waitFor([] { return OpenBoxes() == 1; })) return;
        request();
        if (!waitFor([&] { return LogCount(installed) == before + 2; })) return;
        SetInstallReply(tools, "#exit 1\nFailure [INSUFFICIENT_STORAGE]\r\n");
        request();
        fed = waitFor([&] { return LogCount(installed) == before + 3; });
    });
    const bool shown = uiharness::PumpUntil([&] { return closer.Dialogs().size() >= 2; }, 90000);
    uiharness::PumpFor(500);
    stop = true;
    downloader.join();
    watcher.join();
    host_.Main().onCopyData = nullptr;
    EXPECT_TRUE(fed);
    ASSERT_TRUE(shown);
    EXPECT_EQ(1, most.load());
    ASSERT_EQ(2u, closer.Dialogs().size());
    EXPECT_EQ(L"应用安装成功", closer.Dialogs()[0].text);
    EXPECT_EQ(L"应用安装失败：INSUFFICIENT_STORAGE", closer.Dialogs()[1].text);
    SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", nullptr);
}

// A long reason, cut at 160 characters, shows whole in its box: every line
// of it is drawn, as the same text drawn unclipped at the same width, none
// cut off at the box's edge.
TEST_F(PageTest, ALongInstallReasonShowsWholeInItsBox) {
    testsupport::ScratchDir tools;
    SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", tools.Path().c_str());
    std::string reason;
    while (reason.size() < 400) reason += "INSTALL_PARSE_FAILED_MANIFEST_MALFORMED: Failed parse during installPackageLI ";
    reason.resize(400);
    SetInstallReply(tools, "#exit 1\nPerforming Streamed Install\r\nadb: failed to install: Failure [" + reason + "]\r\n");
    DialogCloser closer(1, 1000);
    Connect("http://127.0.0.1/rec/cancro.zip");
    PackageRecord app = Request("1", true, "C:\\apps\\a.apk");
    host_.Send(L"romflash_update_downloader", reinterpret_cast<WPARAM>(&app));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return closer.Dialogs().size() == 1; }, 30000));
    const DialogCloser::Seen_ box = closer.Dialogs()[0];
    EXPECT_EQ(L"应用安装失败：" + std::wstring(reason.begin(), reason.begin() + 160), box.text);
    EXPECT_GT(box.inkRowsWhole, 0);
    EXPECT_EQ(box.inkRowsWhole, box.inkRowsShown);
    SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", nullptr);
}

// Every result a flash can end with shows whole on the result page: its
// label holds as much ink as the same text drawn on one line where nothing
// cuts it, none of it at the label's edges, and centred under the icon.
TEST_F(PageTest, EveryResultTextShowsWholeOnTheResultPage) {
    // The result page as a flash's end shows it: without the step index.
    ShowPage(3);
    host_.Send(L"romflash_runcmd_error");
    ASSERT_EQ(4, host_.CurrentPage());
    uiharness::PumpFor(1200);  // the page's slide-in ends
    auto* label = static_cast<UiLib::CLabelUI*>(host_.Find(L"DonePageInfo")->GetInterface(L"Label"));
    ASSERT_NE(nullptr, label);
    std::vector<int> finals;
    for (int step = flashsteps::kSucceeded; step < 1000; ++step)
        if (!flashsteps::ResultText(step).empty()) finals.push_back(step);
    ASSERT_GE(finals.size(), 20u);
    std::wstring widest;
    LONG widestInk = 0;
    for (int step : finals) {
        const std::wstring text = flashsteps::ResultText(step);
        SCOPED_TRACE("step " + std::to_string(step));
        label->SetText(text.c_str());
        host_.Window().Settle();
        const RECT rc = label->GetPos();
        const InkSpread shown = InkIn(uiharness::CaptureWindow(host_.Window().Hwnd()), rc);
        const RECT line = {0, 0, 3000, 120};
        const InkSpread whole = InkIn(uiharness::CaptureInto(line.right, line.bottom, [&](HDC dc) {
                                          FillRect(dc, &line, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
                                          RECT at = {20, 20, line.right - 20, line.bottom - 20};
                                          UiLib::CRenderEngine::DrawTextW(dc, &host_.Manager(), at, text.c_str(),
                                                                          label->GetTextColor(), label->GetFont(),
                                                                          DT_SINGLELINE | DT_NOPREFIX);
                                      }),
                                      line);
        ASSERT_GT(whole.pixels, 100);
        const LONG wide = whole.bounds.right - whole.bounds.left;
        if (wide > widestInk) {
            widestInk = wide;
            widest = text;
        }
        // Glyphs land on whole pixels wherever a line breaks: the same ink.
        EXPECT_NEAR(whole.pixels, shown.pixels, whole.pixels / 100)
            << "ink in the label " << rc.left << "," << rc.top << ".." << rc.right << "," << rc.bottom;
        EXPECT_GE(shown.bounds.left, rc.left + 2) << "ink at the label's left edge";
        EXPECT_LE(shown.bounds.right, rc.right - 2) << "ink at the label's right edge";
        EXPECT_GE(shown.bounds.top, rc.top + 2) << "ink at the label's top edge";
        EXPECT_LE(shown.bounds.bottom, rc.bottom - 2) << "ink at the label's bottom edge";
        // A line's ink sits off its centre by the bearings of its end glyphs
        // (a full-width mark's most of all); a text not centred sits far off.
        EXPECT_NEAR((rc.left + rc.right) / 2, (shown.bounds.left + shown.bounds.right) / 2, 12) << "centred";
    }
    label->SetText(widest.c_str());
    host_.Find(L"DonePageIcon")->SetBkImage(L"result_error.png");
    host_.Screenshot(L"brevlin-10-widest-result.png");
    host_.Click(L"Return");
}

}  // namespace
