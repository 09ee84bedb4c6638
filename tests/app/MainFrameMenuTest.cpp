// The frame's tray icon and menus in-process, through real windows: the icon
// the skin declares, the tray menu opened by a right-click on the icon (also
// while the frame is hidden), the main menu under the caption's menu button,
// the settings dialog opened from a menu, and the exit item, which closes the
// downloader and leaves through the message loop, except while a flash is
// under way: then the exit and the window's close are refused, and the
// updater's close waits for the flash's end.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AdbTestPeers.h"
#include "FlashFixtures.h"
#include "HeldFlashMark.h"
#include "InProcessUi.h"
#include "TestPaths.h"
#include "ToolStandIns.h"
#include "TorvanikProcess.h"
#include "UpdaterFixture.h"
#include "WebServicePeer.h"
#include "ZipWriter.h"
#include "UiHarness.h"
#include "controls/UIMenu.h"
#include "controls/UITabLayout.h"
#include "controls/UIMenuObserver.h"
#include "controls/UIMenuWnd.h"
#include "core/manager/UIManager.h"
#include "core/manager/UITrayIcon.h"
#include "frame/MainFrame.h"
#include "record/PackageRecord.h"
#include "web/WkeEngine.h"
#include "win32/FlashUnderWay.h"
#include "win32/ProcessLauncher.h"
#include "win32/TextConvert.h"

using namespace UiLib;

namespace {

// What the frame asked the shell for.
struct ShellCall {
    DWORD message;
    NOTIFYICONDATAW data;
};
std::vector<ShellCall> g_shellCalls;

BOOL WINAPI RecordShellCall(DWORD message, PNOTIFYICONDATAW data) {
    g_shellCalls.push_back({message, *data});
    return TRUE;
}

// The frame with its paint manager in reach of the test.
class TestFrame : public VOvoduReridOro {
public:
    CPaintManagerUI& Manager() { return m_PaintManager; }
};

int OpenMenus() { return ObserverImpl::Instance().GetReceiverCount(); }

CMenuWnd* TopMenu() {
    ObserverImpl& observer = ObserverImpl::Instance();
    return observer.GetReceiverCount() > 0 ? dynamic_cast<CMenuWnd*>(observer.GetReceiverAt(0)) : nullptr;
}

void ClickAt(HWND hwnd, POINT at) {
    const LPARAM where = MAKELPARAM(at.x, at.y);
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, where);
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, where);
    SendMessageW(hwnd, WM_LBUTTONUP, 0, where);
}

POINT CentreOf(CControlUI* control) {
    const RECT& rc = control->GetPos();
    return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// The names of the open top menu's items, in order, separators left out.
std::vector<std::wstring> ItemNames(CMenuWnd* menu) {
    std::vector<std::wstring> names;
    CMenuUI* root = menu->GetMenuRoot();
    for (int i = 0; root && i < root->GetCount(); ++i) {
        const std::wstring name = root->GetItemAt(i)->GetName().GetData();
        if (name != L"Menu_Line") names.push_back(name);
    }
    return names;
}

class FrameMenus : public ::testing::Test {
protected:
    void SetUp() override {
        CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
        CPaintManagerUI::SetResourcePath((apptest::InstallationFolder() + L"skin").c_str());
        CPaintManagerUI::SetResourceZip(L"Torvanik.zip", false);
        ASSERT_TRUE(WkeEngine::Instance().Init());
        // A skin that cannot load fails the test instead of stopping it in a message box.
        WindowImplBase::SetSkinFailureHandler([](WindowImplBase*) {});
        g_shellCalls.clear();
        previousShell_ = CUiTrayIcon::SetShellNotifyIcon(&RecordShellCall);
        frame_ = new TestFrame;
        ASSERT_NE(nullptr, frame_->Create(nullptr, L"Kovi刷机", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 800, 600));
        hwnd_ = frame_->GetHWND();
        ASSERT_TRUE(uiharness::PumpUntil([this] { return !frame_->Manager().IsUpdateNeeded(); }));
    }
    void TearDown() override {
        ObserverImpl::Instance().Broadcast(kMenuCloseAll, nullptr);
        uiharness::PumpUntil([] { return OpenMenus() == 0; });
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);  // deletes the frame
        CUiTrayIcon::SetShellNotifyIcon(previousShell_);
        Pump();
    }

    // Runs the frame's messages for a while, or until the message loop is
    // asked to end; true once it was.
    bool Pump(DWORD milliseconds = 50) {
        const DWORD start = GetTickCount();
        do {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) quit_ = true;
                if (!CPaintManagerUI::TranslateMessage(&msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
            if (quit_) break;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        } while (GetTickCount() - start < milliseconds);
        return quit_;
    }

    // Runs the frame's messages until `done` holds, the loop is asked to
    // end or the time is up; true when `done` held.
    bool PumpFrameUntil(const std::function<bool()>& done, DWORD milliseconds) {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (Pump(50) || GetTickCount() - start > milliseconds) return done();
        }
        return true;
    }

    void TrayMouse(UINT mouseMessage) { SendMessageW(hwnd_, CUiTrayIcon::kDefaultMessage, 109, mouseMessage); }

    // The top menu once it is open and laid out.
    CMenuWnd* WaitForMenu() {
        if (!uiharness::PumpUntil([] { return OpenMenus() == 1 && TopMenu() && TopMenu()->GetMenuRoot(); }, 15000))
            return nullptr;
        CMenuWnd* menu = TopMenu();
        uiharness::PumpUntil([menu] { return !menu->GetManager().IsUpdateNeeded(); });
        return menu;
    }

    // Clicks a menu item by name; the click reaches the frame as a posted message.
    void ClickItem(CMenuWnd* menu, const wchar_t* name) {
        CControlUI* item = menu->GetManager().FindControl(name);
        ASSERT_NE(nullptr, item) << name;
        ClickAt(menu->GetHWND(), CentreOf(item));
    }

    // The frame's main-menu button, clicked with the mouse.
    void ClickMenuButton() {
        CControlUI* button = frame_->Manager().FindControl(L"BtnSet");
        ASSERT_NE(nullptr, button);
        ClickAt(hwnd_, CentreOf(button));
    }

    // The frame's start-up probe asks for a phone: a running server answers
    // it, so no server of the probe's own outlives the test.
    AdbServerPeer adb_;
    ShellNotifyIconProc previousShell_ = nullptr;
    TestFrame* frame_ = nullptr;
    HWND hwnd_ = nullptr;
    bool quit_ = false;
};

}  // namespace

TEST_F(FrameMenus, TheSkinsTrayIconIsTheFramesWithItsTooltip) {
    ASSERT_FALSE(g_shellCalls.empty());
    const ShellCall& add = g_shellCalls.front();
    EXPECT_EQ(static_cast<DWORD>(NIM_ADD), add.message);
    EXPECT_EQ(hwnd_, add.data.hWnd);
    EXPECT_EQ(109u, add.data.uID);
    EXPECT_EQ(static_cast<UINT>(CUiTrayIcon::kDefaultMessage), add.data.uCallbackMessage);
    EXPECT_STREQ(L"Kovi刷机", g_shellCalls.back().data.szTip);
}

TEST_F(FrameMenus, RightClickOnTheTrayIconOpensTheTrayMenuWithoutShowingAHiddenFrame) {
    ShowWindow(hwnd_, SW_HIDE);
    Pump(1000);  // the system has moved the activation elsewhere
    TrayMouse(WM_RBUTTONUP);
    CMenuWnd* menu = WaitForMenu();
    ASSERT_NE(nullptr, menu);
    EXPECT_TRUE(IsWindowVisible(menu->GetHWND()));
    EXPECT_FALSE(IsWindowVisible(hwnd_));
    const std::vector<std::wstring> expected = {L"AppSetting", L"AppQuesion", L"AppVersion", L"Menu_Main_Exit"};
    EXPECT_EQ(expected, ItemNames(menu));
    // The menu opens at the cursor (moved up or left only to stay on screen).
    POINT cursor;
    GetCursorPos(&cursor);
    RECT placed;
    GetWindowRect(menu->GetHWND(), &placed);
    EXPECT_TRUE(placed.left == cursor.x || placed.right == cursor.x) << placed.left << " " << cursor.x;
    EXPECT_TRUE(placed.top == cursor.y || placed.bottom == cursor.y) << placed.top << " " << cursor.y;

    // A double-click on the icon shows the frame again.
    ObserverImpl::Instance().Broadcast(kMenuCloseAll, nullptr);
    ASSERT_TRUE(uiharness::PumpUntil([] { return OpenMenus() == 0; }));
    TrayMouse(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(hwnd_));
}

TEST_F(FrameMenus, OnlyTheIconsOwnCallbackOpensTheMenu) {
    // Another message with a mouse message's value in lParam is no tray input.
    SendMessageW(hwnd_, WM_APP + 77, 0, WM_RBUTTONUP);
    Pump(200);
    EXPECT_EQ(0, OpenMenus());
    // A click report of a name that is no item does nothing (and frees the name).
    SendMessageW(hwnd_, VOvoduReridOro::kMenuClick, reinterpret_cast<WPARAM>(new CUiString(L"AppGovernment")), 0);
    EXPECT_FALSE(Pump(100));
}

TEST_F(FrameMenus, TheMenuButtonOpensTheMainMenuLeftOfAndBelowIt) {
    ClickMenuButton();
    CMenuWnd* menu = WaitForMenu();
    ASSERT_NE(nullptr, menu);
    const std::vector<std::wstring> expected = {L"AppSetting", L"AppLog", L"AppGov", L"AppQuesion", L"AppVersion"};
    EXPECT_EQ(expected, ItemNames(menu));
    const RECT& button = frame_->Manager().FindControl(L"BtnSet")->GetPos();
    POINT at = {button.left - 94, button.top + 24};
    ClientToScreen(hwnd_, &at);
    RECT placed;
    GetWindowRect(menu->GetHWND(), &placed);
    EXPECT_EQ(at.x, placed.left);
    EXPECT_EQ(at.y, placed.top);
    // For looking at: bin\screenshots\main-menu.png.
    const uiharness::Snapshot shot = uiharness::CaptureWindow(menu->GetHWND());
    apptest::SaveScreenshot(L"main-menu.png", shot.width, shot.height, shot.pixels);
}

TEST_F(FrameMenus, TheSettingsItemOpensTheSettingsDialogModallyOverTheFrame) {
    ClickMenuButton();
    CMenuWnd* menu = WaitForMenu();
    ASSERT_NE(nullptr, menu);
    // The dialog runs its own modal loop inside the click's handling: another
    // thread looks at it and closes it with its close button.
    HWND dialog = nullptr;
    BOOL ownerDisabled = FALSE;
    bool closedByItsButton = false;
    RECT placed = {};
    std::thread driver([&] {
        for (int i = 0; i < 1500 && !dialog; ++i, Sleep(20)) {
            HWND found = FindWindowW(L"SettingPath", L"SettingPath");
            // Once the modal loop has disabled the owner, the dialog is placed.
            if (found && !IsWindowEnabled(hwnd_)) dialog = found;
        }
        if (!dialog) return;
        // Its first paint (the blue title bar) comes after its layout.
        for (int i = 0; i < 1000 && !apptest::CaptionPainted(dialog, 10, 10); ++i) Sleep(20);
        ownerDisabled = !IsWindowEnabled(hwnd_);
        GetWindowRect(dialog, &placed);
        const LPARAM closeButton = MAKELPARAM(placed.right - placed.left - 21, 18);
        PostMessageW(dialog, WM_MOUSEMOVE, 0, closeButton);
        PostMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, closeButton);
        PostMessageW(dialog, WM_LBUTTONUP, 0, closeButton);
        for (int i = 0; i < 500 && IsWindow(dialog); ++i) Sleep(20);
        closedByItsButton = !IsWindow(dialog);
        if (!closedByItsButton) PostMessageW(dialog, WM_CLOSE, 0, 0);  // never leave the test hanging
    });
    ClickItem(menu, L"AppSetting");
    Pump(200);
    driver.join();
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(closedByItsButton);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(hwnd_));
    EXPECT_EQ(460, placed.right - placed.left);
    EXPECT_EQ(250, placed.bottom - placed.top);
    RECT frameRect;
    GetWindowRect(hwnd_, &frameRect);
    EXPECT_NEAR((frameRect.left + frameRect.right) / 2, (placed.left + placed.right) / 2, 1);
    EXPECT_NEAR((frameRect.top + frameRect.bottom) / 2, (placed.top + placed.bottom) / 2, 1);
}

TEST_F(FrameMenus, TheExitItemClosesTheDownloaderAndEndsTheMessageLoop) {
    auto downloader = std::make_unique<apptest::DownloaderWindow>();
    TrayMouse(WM_RBUTTONUP);
    CMenuWnd* menu = WaitForMenu();
    ASSERT_NE(nullptr, menu);
    ClickItem(menu, L"Menu_Main_Exit");
    EXPECT_TRUE(Pump(3000));
    EXPECT_EQ(1, downloader->Closes());
    EXPECT_EQ(0, OpenMenus());
    EXPECT_TRUE(IsWindow(hwnd_));  // the frame itself stays until the process ends

    // After the loop the program stops the frame's services: the icon leaves
    // the notification area.
    g_shellCalls.clear();
    frame_->StopServices();
    ASSERT_EQ(1u, g_shellCalls.size());
    EXPECT_EQ(static_cast<DWORD>(NIM_DELETE), g_shellCalls[0].message);

    // Destroying the frame (which the program itself never does) deletes it and
    // closes the downloader once more.
    DestroyWindow(hwnd_);
    EXPECT_EQ(2, downloader->Closes());
}

namespace {

struct WindowSearch {
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK MatchOwnVisibleWindow(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (process != GetCurrentProcessId() || wcscmp(name, search->className) != 0 || !IsWindowVisible(hwnd)) return TRUE;
    search->found = hwnd;
    return FALSE;
}

// A shown window of this process with that class, or null: other test
// programs on the same display have boxes of their own.
HWND OwnWindowOfClass(const wchar_t* className) {
    WindowSearch search = {className, nullptr};
    EnumWindows(&MatchOwnVisibleWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Answers the boxes the frame and its flashing page show while the test
// thread runs their loops, as a user would: a question with "ok", a word
// (kept) by closing it once read.
class BoxAnswerer {
public:
    BoxAnswerer() : thread_([this] { Run(); }) {}
    ~BoxAnswerer() {
        stop_ = true;
        thread_.join();
    }
    std::vector<std::wstring> Words() {
        std::lock_guard<std::mutex> hold(lock_);
        return words_;
    }

private:
    void Run() {
        while (!stop_) {
            for (const wchar_t* className : {L"CMsgBox", L"CBasicDialog"}) {
                HWND box = OwnWindowOfClass(className);
                if (!box) continue;
                // A user reads the box once it is drawn; its text is set by then.
                UiLib::WindowImplBase* window = apptest::WindowObject(box);
                for (int i = 0; i < 500 && window && IsWindow(box) && window->m_PaintManager.IsUpdateNeeded(); ++i)
                    Sleep(20);
                Sleep(300);
                CControlUI* info = window ? window->m_PaintManager.FindControl(L"info") : nullptr;
                if (wcscmp(className, L"CBasicDialog") == 0) {
                    std::lock_guard<std::mutex> hold(lock_);
                    words_.push_back(info ? info->GetText().GetData() : L"");
                }
                PostMessageW(box, WM_CLOSE, 1, 0);
                for (int i = 0; i < 300 && IsWindow(box); ++i) Sleep(20);
            }
            Sleep(20);
        }
    }

    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::wstring> words_;
    std::thread thread_;
};

const wchar_t kExitRefused[] = L"正在刷机，请在刷机结束后再退出！";

// Starts a flash on the flashing page whose first script holds on a call of
// the phone, and returns once that call waits. The ROM carries its own
// recovery package, whose rec.bat waits for the phone; the scripts' adb holds
// that wait until the test ends it. Given the phone behind the adb server,
// the scripts then go on through every marker, with the phone rebooting to
// recovery and back, and the flash succeeds; without, rec.bat fails there.
class HeldFlash {
public:
    explicit HeldFlash(CPaintManagerUI& manager) : manager_(manager) {}
    ~HeldFlash() {
        flashfixtures::EndProcessesIn(AdbFolder());
        SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", nullptr);
    }

    static std::wstring AdbFolder() { return testsupport::ProgramFolder() + L"Rirorivuvi\\adb\\"; }

    void Start(AdbServerPeer* phoneThatFlashes = nullptr) {
        CControlUI* page = manager_.FindControl(L"BrevlinsPage");
        ASSERT_NE(nullptr, page) << "the plug-in's page was not built";
        ASSERT_TRUE(testsupport::PathExists(AdbFolder() + L"Kovi_adb.exe"));
        SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", tools_.Path().c_str());
        const auto reply = [](const std::string& pattern, const std::string& text) {
            return pattern + "\n" + std::to_string(text.size()) + "\n" + text;
        };
        const std::string held = reply("wait-for-device", "#wait 300000\n#exit 1\n");
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        if (phoneThatFlashes) {
            // Other calls ("devices" among them) go to the phone behind the adb server.
            phoneThatFlashes->SetScenario("state=device\nserial=E2E0001\nreboots=yes\nprop.ro.product.model=MI 4LTE\n");
            testsupport::WriteFileBytes(tools_.File(L"Kovi_adb.scenario"),
                                        held + reply("push", "%%\r\nPushing   42.50%\r\nPushing  100.00%\r\n"));
        } else {
            testsupport::WriteFileBytes(
                tools_.File(L"Kovi_adb.scenario"),
                reply("devices", "List of devices attached\r\nE2E0001\tdevice\r\n\r\n") + held);
            scripts.rec = "@echo off\r\n\"%~dp0adb\\Kovi_adb.exe\" wait-for-device\r\nexit /b 1\r\n";
        }
        // A ROM that names no device: its match is uncertain, and the user accepts it.
        const std::wstring rom = roms_.File(L"mi4.zip");
        testsupport::WriteFileBytes(rom, testsupport::BuildZip({{"META-INF/com/google/android/update-binary", "binary"},
                                                                 {"system/build.prop", "ro.product.model=MI 4LTE\n"}}));
        testsupport::WriteFileBytes(roms_.File(L"mi4.recovery.zip"), flashfixtures::RecoveryPackage(scripts));

        // A phone, a ROM from the downloader (its uncertain match accepted),
        // and the user's decision to flash.
        manager_.SendNotify(page, L"romflash_connect", reinterpret_cast<WPARAM>("http://127.0.0.1/rec/cancro.zip"),
                            reinterpret_cast<LPARAM>("7,3"));
        PackageRecord record = {};
        strncpy(record.Type, "0", 4);
        record.Type[4] = kPackageInstallMarker;
        strncpy(record.ObjectUrl, WideToAnsi(rom).c_str(), 259);
        manager_.SendNotify(page, L"romflash_update_downloader", reinterpret_cast<WPARAM>(&record));
        ASSERT_TRUE(uiharness::PumpUntil([&] { return PageShown() == 2; }, 60000));
        manager_.SendNotify(manager_.FindControl(L"FlashDecided"), L"click");
        ASSERT_TRUE(uiharness::PumpUntil([&] { return Calls().find("wait-for-device") != std::string::npos; }, 120000));
    }

    // The call comes back failing, and the flash ends.
    void EndTheCall() { flashfixtures::EndProcessesIn(AdbFolder()); }
    // How many held calls are still alive.
    size_t HeldCalls() const { return StillWaitingIn(tools_.Path(), 0).size(); }

    int PageShown() {
        auto* steps = static_cast<CTabLayoutUI*>(manager_.FindControl(L"StepContentsTab"));
        return steps ? steps->GetCurSel() : -1;
    }
    std::wstring Result() {
        CControlUI* info = manager_.FindControl(L"DonePageInfo");
        return info ? info->GetText().GetData() : L"";
    }

private:
    std::string Calls() { return testsupport::ReadFileBytes(tools_.File(L"calls.log")); }

    CPaintManagerUI& manager_;
    testsupport::ScratchDir roms_, tools_;
};

}  // namespace

// The flashing page flashes: its first script holds on a call of the phone.
// "退出" and the window's close are refused with a word, the frame stays,
// and the script's call runs on; once the flash has ended, the exit goes.
TEST_F(FrameMenus, TheExitAndTheCloseAreRefusedWhileAFlashRuns) {
    BoxAnswerer boxes;
    CPaintManagerUI& manager = frame_->Manager();
    HeldFlash flash(manager);
    ASSERT_NO_FATAL_FAILURE(flash.Start());
    const std::wstring adbFolder = HeldFlash::AdbFolder();
    const auto pageShown = [&] { return flash.PageShown(); };

    // "退出" from the tray menu: refused, the loop goes on.
    TrayMouse(WM_RBUTTONUP);
    CMenuWnd* menu = WaitForMenu();
    ASSERT_NE(nullptr, menu);
    ClickItem(menu, L"Menu_Main_Exit");
    EXPECT_FALSE(Pump(3000));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return boxes.Words().size() == 1; }, 15000));
    EXPECT_EQ(kExitRefused, boxes.Words()[0]);
    // The window's close (the system's, and the close button): refused, the frame stays.
    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
    manager.SendNotify(manager.FindControl(L"BtnCLose"), L"click");
    ASSERT_TRUE(uiharness::PumpUntil([&] { return boxes.Words().size() == 3; }, 15000));
    EXPECT_EQ(kExitRefused, boxes.Words()[1]);
    EXPECT_EQ(kExitRefused, boxes.Words()[2]);
    EXPECT_TRUE(IsWindowVisible(hwnd_));
    // The flash went on: its script's call still waits on the phone (the
    // flash's own looks at the adb list may run beside it).
    EXPECT_EQ(3, pageShown());
    EXPECT_EQ(1u, flash.HeldCalls());

    // The call comes back failing; the flash ends, and the exit goes.
    flash.EndTheCall();
    ASSERT_TRUE(uiharness::PumpUntil([&] { return pageShown() == 4; }, 60000));
    TrayMouse(WM_RBUTTONUP);
    menu = WaitForMenu();
    ASSERT_NE(nullptr, menu);
    ClickItem(menu, L"Menu_Main_Exit");
    EXPECT_TRUE(Pump(3000));
    EXPECT_EQ(3u, boxes.Words().size());
}

// The updater's "UpdateClose" during a flash is held, not lost, until the
// user has seen the flash through: while the script's call waits, and then
// while the result page shows, until the user leaves it by "返回" or by the
// frame's close. The flash keeps its mark until the page has shown its
// result, so no moment comes between the two in which the close would go.
TEST_F(FrameMenus, TheUpdatersCloseWaitsUntilTheFlashsResultIsLeft) {
    CPaintManagerUI& manager = frame_->Manager();
    for (const bool byReturn : {true, false}) {
        SCOPED_TRACE(byReturn ? "返回" : "the frame's close");
        quit_ = false;
        BoxAnswerer boxes;
        HeldFlash flash(manager);
        ASSERT_NO_FATAL_FAILURE(flash.Start());
        ASSERT_TRUE(apptest::SendCopyData(hwnd_, L"UpdateClose"));
        EXPECT_FALSE(Pump(3000));
        EXPECT_EQ(3, flash.PageShown());
        EXPECT_EQ(1u, flash.HeldCalls());

        // The call comes back failing while this thread, the UI thread, runs
        // no messages: the page cannot show the result, and the flash keeps
        // its mark meanwhile.
        flash.EndTheCall();
        for (const ULONGLONG ended = GetTickCount64(); GetTickCount64() - ended < 3000; Sleep(50))
            ASSERT_TRUE(FlashUnderWayAnywhere());
        EXPECT_FALSE(FlashResultShownAnywhere());
        ASSERT_TRUE(PumpFrameUntil([&] { return flash.PageShown() == 4; }, 60000));
        EXPECT_TRUE(FlashResultShownAnywhere());
        ASSERT_TRUE(PumpFrameUntil([] { return !FlashUnderWayAnywhere(); }, 30000));

        // The result stays for the user to read, and the close waits.
        EXPECT_FALSE(Pump(3000));
        EXPECT_EQ(4, flash.PageShown());
        EXPECT_FALSE(flash.Result().empty());
        EXPECT_TRUE(IsWindowVisible(hwnd_));

        if (byReturn) manager.SendNotify(manager.FindControl(L"Return"), L"click");
        else SendMessageW(hwnd_, WM_CLOSE, 0, 0);
        EXPECT_TRUE(PumpFrameUntil([&] { return quit_; }, 20000));
        EXPECT_TRUE(boxes.Words().empty());  // held without a word
        ShowWindow(hwnd_, SW_SHOW);
    }
}

namespace {

std::string BinaryFile(const wchar_t* name) { return testsupport::ReadFileBytes(testsupport::ProgramFolder() + name); }

bool Topmost(HWND window) { return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// A window's title, also another process's.
std::wstring TitleOf(HWND window) {
    wchar_t title[128] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(title), SMTO_ABORTIFHUNG, 5000, &copied);
    return title;
}

const wchar_t kWaitsForFlash[] = L"正在刷机，刷机结束后将自动升级…";
const wchar_t kWaitsForResultLeft[] = L"刷机已结束，请查看刷机结果，返回后将自动升级…";

bool Overlap(HWND a, HWND b) {
    RECT ra = {}, rb = {}, both = {};
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return IntersectRect(&both, &ra, &rb) != FALSE;
}

// The real updater (Quellart.exe) in an installation of its own, offered a
// version by the web service peer: started in its check mode it fetches the
// package and starts a staged copy of itself, which applies it. The frame in
// this process is the main program it finds and closes.
class RealUpdater {
public:
    RealUpdater() : installation_(updatertest::MakeInstallationFolder(scratch_)) {
        updatertest::WriteFiles(installation_, {{"Quellart.exe", BinaryFile(L"Quellart.exe")},
                                                {"UiLib_u.dll", BinaryFile(L"UiLib_u.dll")},
                                                {"readme.txt", "version 1"},
                                                {"autoupdate/curjson", updatertest::VersionJson("1.0.0")}});
    }
    ~RealUpdater() {
        if (HWND dialog = Dialog()) PostMessageW(dialog, WM_QUIT, 0, 0);
        updatertest::WaitFor([] { return Dialog() == nullptr; }, 20000);
    }

    // Offers `version` (2.0.0 is class 1, applied without a click; 1.1.0 is
    // class 2, applied on "立即升级") and starts the check.
    bool Offer(const std::string& version) {
        const std::wstring zip = scratch_.File(L"Update.zip");
        testsupport::WriteFileBytes(zip, updatertest::PackageOf({{"Quellart.exe", BinaryFile(L"Quellart.exe")},
                                                                 {"UiLib_u.dll", BinaryFile(L"UiLib_u.dll")},
                                                                 {"readme.txt", "version " + version}}));
        peer_.ServeFile("files/Update.zip", zip);
        offered_ = updatertest::VersionJson(version, "http://" + peer_.HostAndPort() + "/files/Update.zip");
        peer_.SetJson("index.php?c=feedback&a=getSoftwareUpdate", offered_);
        const std::wstring program = installation_ + L"Quellart.exe";
        ProcessLaunch launch;
        launch.application = program.c_str();
        launch.commandLine = L"\"" + program + L"\" koviupdate";
        // The check inherits where the web service answers.
        SetEnvironmentVariableW(L"TORVANIK_API_HOST", Utf8ToWide(peer_.HostAndPort()).c_str());
        check_ = LaunchProcess(launch);
        SetEnvironmentVariableW(L"TORVANIK_API_HOST", nullptr);
        return static_cast<bool>(check_);
    }
    bool Applied() const {
        return testsupport::ReadFileBytes(installation_ + L"autoupdate\\curjson") == offered_ &&
               testsupport::ReadFileBytes(installation_ + L"readme.txt") != "version 1";
    }
    bool Untouched() const {
        const std::string installed = updatertest::VersionJson("1.0.0");
        return testsupport::ReadFileBytes(installation_ + L"autoupdate\\curjson") == installed &&
               testsupport::ReadFileBytes(installation_ + L"readme.txt") == "version 1";
    }
    static HWND Dialog() { return FindWindowW(L"Updater", nullptr); }

private:
    testsupport::ScratchDir scratch_;
    testpeers::WebServicePeer peer_;
    std::wstring installation_;
    std::string offered_;
    ScopedHandle check_;
};

}  // namespace

// The real updater while the real plug-in flashes: a forced update (class
// 1) and "立即升级" (class 2) wait until the user has seen the flash through,
// by "返回" or the frame's close, whether the flash succeeds or fails. Its
// dialog meanwhile says in its title what it waits for, is no longer
// topmost and keeps off the frame: beside it where the screen (1280 x 1024)
// has room, else minimized. Then the updater closes the program and
// applies.
TEST_F(FrameMenus, AnUpdateDuringAFlashWaitsOffTheFrameUntilTheResultIsLeft) {
    CPaintManagerUI& manager = frame_->Manager();
    const struct {
        const char* scene;
        const char* version;
        bool succeeds;
        bool byReturn;
        POINT frameAt;
        bool roomBeside;
    } cases[] = {
        {"class 1, success, 返回", "2.0.0", true, true, {0, 0}, true},
        {"class 2, failure, the frame's close", "1.1.0", false, false, {240, 212}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        quit_ = false;
        ShowWindow(hwnd_, SW_SHOW);
        SetWindowPos(hwnd_, nullptr, c.frameAt.x, c.frameAt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        BoxAnswerer boxes;
        HeldFlash flash(manager);
        ASSERT_NO_FATAL_FAILURE(flash.Start(c.succeeds ? &adb_ : nullptr));
        RealUpdater updater;
        ASSERT_TRUE(updater.Offer(c.version));
        ASSERT_TRUE(PumpFrameUntil([] { return RealUpdater::Dialog() && IsWindowVisible(RealUpdater::Dialog()); },
                                   90000));
        HWND dialog = RealUpdater::Dialog();
        if (!c.succeeds) {
            // "立即升级", once the dialog has laid its buttons out.
            const LPARAM ok = MAKELPARAM(181, 367);
            ASSERT_TRUE(PumpFrameUntil(
                [&] {
                    SendMessageW(dialog, WM_MOUSEMOVE, 0, ok);
                    SendMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, ok);
                    SendMessageW(dialog, WM_LBUTTONUP, 0, ok);
                    Pump(500);
                    return !Topmost(dialog);
                },
                30000));
        }
        // The update waits, off the frame, while the flash goes on.
        const auto offTheFrame = [&] {
            return !Topmost(dialog) && (c.roomBeside ? !Overlap(dialog, hwnd_) && !IsIconic(dialog) : IsIconic(dialog));
        };
        ASSERT_TRUE(PumpFrameUntil([&] { return offTheFrame() && TitleOf(dialog) == kWaitsForFlash; }, 30000));
        EXPECT_FALSE(Pump(3000));
        EXPECT_EQ(3, flash.PageShown());
        EXPECT_TRUE(updater.Untouched());
        EXPECT_TRUE(offTheFrame());

        // The flash ends; its result stays for the user, and so does the update's wait.
        flash.EndTheCall();
        ASSERT_TRUE(PumpFrameUntil([&] { return flash.PageShown() == 4; }, 240000));
        EXPECT_EQ(c.succeeds, flash.Result() == L"恭喜，设备已完成刷机！");
        ASSERT_TRUE(PumpFrameUntil([] { return !FlashUnderWayAnywhere(); }, 30000));
        EXPECT_FALSE(Pump(3000));
        EXPECT_EQ(4, flash.PageShown());
        EXPECT_TRUE(updater.Untouched());
        EXPECT_TRUE(offTheFrame());
        EXPECT_EQ(TitleOf(dialog), kWaitsForResultLeft);

        // The user leaves the result: the updater closes the program and applies.
        if (c.byReturn) manager.SendNotify(manager.FindControl(L"Return"), L"click");
        else SendMessageW(hwnd_, WM_CLOSE, 0, 0);
        EXPECT_TRUE(PumpFrameUntil([&] { return quit_; }, 30000));
        EXPECT_TRUE(updatertest::WaitFor([&] { return updater.Applied(); }, 60000));
        EXPECT_TRUE(Topmost(dialog));
        EXPECT_FALSE(IsIconic(dialog));
        EXPECT_TRUE(boxes.Words().empty());
    }
    ShowWindow(hwnd_, SW_SHOW);
}

// Whether a flash runs is the flash's worker's to say, not the page's: while
// one is under way (its mark held) and the flashing page is not showing,
// every road out is refused or held; once it has ended, the held close goes.
TEST_F(FrameMenus, EveryRoadOutAsksTheFlashsWorkerNotThePage) {
    BoxAnswerer boxes;
    CPaintManagerUI& manager = frame_->Manager();
    testsupport::HeldFlashMark flash;
    auto* steps = static_cast<CTabLayoutUI*>(manager.FindControl(L"StepContentsTab"));
    ASSERT_NE(nullptr, steps);
    ASSERT_NE(3, steps->GetCurSel());

    TrayMouse(WM_RBUTTONUP);
    CMenuWnd* menu = WaitForMenu();
    ASSERT_NE(nullptr, menu);
    ClickItem(menu, L"Menu_Main_Exit");
    EXPECT_FALSE(Pump(2000));
    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
    manager.SendNotify(manager.FindControl(L"BtnCLose"), L"click");
    ASSERT_TRUE(apptest::SendCopyData(hwnd_, L"UpdateClose"));
    EXPECT_FALSE(Pump(2000));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return boxes.Words().size() == 3; }, 15000));
    for (const std::wstring& word : boxes.Words()) EXPECT_EQ(kExitRefused, word);
    EXPECT_TRUE(IsWindowVisible(hwnd_));
    EXPECT_FALSE(quit_);

    flash.Release();
    const DWORD start = GetTickCount();
    while (!Pump(100) && GetTickCount() - start < 20000) {
    }
    EXPECT_TRUE(quit_);
    EXPECT_EQ(3u, boxes.Words().size());
}
