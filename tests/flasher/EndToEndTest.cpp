// The real Brevlin.dll in a host window against the peers: a phone on the
// stand-in adb server that reboots to recovery, the web service peer that
// matches ROMs and serves recovery packages, and the scripts' adb stand-in that
// records its push. A ROM is chosen from the downloader, matched, backed up
// once the user decided, its recovery package fetched, the scripts run with
// their markers and the ROM pushed, to the success page; then a ROM from the
// downloader that waits for the user's decision, a ROM for another phone, a
// recovery package the service does not have, a script that stops half-way, a
// cable pulled during the push or during the flashing script, a retry with the
// phone left in recovery, a retry while the failed flash's script still waits,
// a script that waits on after the final reboot, a pull and re-plug during the
// wipe, a pull at the wipe whose calls fail at once and whose removal is
// reported after the marker, a good flash with one odd adb list or its final
// reboot right after the wipe, a step that stalls while the phone stays listed
// and steps that are slow but keep moving (also silently, after a message
// printed once), a failed script that brings the phone back to its system
// before it ends, and an app installed on the phone; stage labels (also
// labels worded alike, far apart) before a silent install, a push whose
// updates in adb's forms stop (also the flashing script's own), and adb's
// line on a prompt without a closing blank at the wipe.
// Screenshots of the page at its steps go to bin\screenshots\.
#include "AdbTestPeers.h"
#include "FlashFixtures.h"
#include "HostWindow.h"
#include "TestPaths.h"
#include "WebServicePeer.h"
#include "record/PackageRecord.h"
#include "win32/FlashUnderWay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr UINT kPrepareHelper = WM_USER + 501, kBackup = WM_USER + 502;
constexpr DWORD kFlashLimitMs = 240000;
// The phone behind the adb server: it reboots to recovery and back.
const char kPhoneScenario[] = "state=device\nserial=E2E0001\nreboots=yes\nprop.ro.product.model=MI 4LTE\n";
const wchar_t kLostPhone[] = L"与手机的连接已断开，刷机未完成，请重新连接手机后重试！";
const wchar_t kFlashed[] = L"恭喜，设备已完成刷机！";

// The bound on a step without progress in these tests: well above what a
// busy machine takes to start a script and print its first line, or to
// start the few programs a script runs between two lines (at 10 s, a
// machine kept busy by other Wine sessions passed that now and then).
constexpr DWORD kStallBoundMs = 30000;

// How long a script's "shell pause" call takes: labels a script prints
// around it come well further apart than a meter's pace (10 s), as a
// minute is to it, and still within the shortened bound.
constexpr DWORD kLabelPauseMs = 20000;

// Shortens the flash's bound on a step without progress while it lives.
class StallBound {
public:
    explicit StallBound(DWORD ms) {
        SetEnvironmentVariableW(L"TORVANIK_TEST_FLASH_STALL_MS", std::to_wstring(ms).c_str());
    }
    ~StallBound() { SetEnvironmentVariableW(L"TORVANIK_TEST_FLASH_STALL_MS", nullptr); }
    StallBound(const StallBound&) = delete;
    StallBound& operator=(const StallBound&) = delete;
};

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        web_ = new testpeers::WebServicePeer();
        SetEnvironmentVariableA("TORVANIK_API_HOST", web_->HostAndPort().c_str());
        SetEnvironmentVariableA("TORVANIK_PAGE_HOST", web_->HostAndPort().c_str());
        web_->SetJson("index.php?c=feedback&a=getTypeList&id=7", R"({"num":1,"typeName0":"MI 4LTE"})");
        web_->SetHtml("svexe/recommend/typeId/7",
                      "<html><head><title>小米4 推荐ROM</title></head><body>MIUI 8 稳定版 6.0.1</body></html>");
        testpeers::WebServicePeer::Reply recovery;
        recovery.body = flashfixtures::RecoveryPackage(flashfixtures::InOrder());
        recovery.contentType = "application/zip";
        web_->SetReply("rec/cancro.zip", recovery);
        recovery.body = flashfixtures::RecoveryPackage(flashfixtures::StoppingHalfWay());
        web_->SetReply("rec/halfway.zip", recovery);
        adb_ = new AdbServerPeer();
        adb_->SetScenario(kPhoneScenario);
        std::filesystem::create_directories(testsupport::ProgramFolder() + L"data");
    }
    static void TearDownTestSuite() {
        delete adb_;
        delete web_;
        adb_ = nullptr;
        web_ = nullptr;
    }

    void SetUp() override {
        SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", tools_.Path().c_str());
        SetKoviReplies({{"push", kPushed}});
        DeleteFileW((Scripts() + L"rom_arg.txt").c_str());
        DeleteFileW((Scripts() + L"wiped.txt").c_str());
        // The phone starts in its system, whatever an earlier flash left.
        RunClientCommand(L"reboot");
        ASSERT_TRUE(host_.Ready());
    }

    // What the scripts' adb answers: (pattern in its arguments, reply)
    // records, the first that matches; other calls ("devices" among them)
    // go to the phone behind the adb server.
    void SetKoviReplies(const std::vector<std::pair<std::string, std::string>>& replies) {
        WriteKoviReplies(L"Kovi_adb", replies);
    }
    // The same answers kept under another name, for a script to switch to
    // with the line SwitchKoviReplies gives (the phone changes at the very
    // point of the script).
    void WriteKoviReplies(const wchar_t* name, const std::vector<std::pair<std::string, std::string>>& replies) {
        std::string scenario;
        for (const auto& [pattern, reply] : replies)
            scenario += pattern + "\n" + std::to_string(reply.size()) + "\n" + reply;
        testsupport::WriteFileBytes(tools_.File(std::wstring(name) + L".scenario"), scenario);
    }
    std::string SwitchKoviReplies(const wchar_t* name) const {
        return "copy /y \"" + testsupport::ToAnsi(tools_.File(std::wstring(name) + L".scenario")) + "\" \"" +
               testsupport::ToAnsi(tools_.File(L"Kovi_adb.scenario")) + "\" >nul\r\n";
    }
    // The web service serves a recovery package holding `scripts` at `path`.
    void ServeScripts(const char* path, const flashfixtures::Scripts& scripts) {
        testpeers::WebServicePeer::Reply recovery;
        recovery.body = flashfixtures::RecoveryPackage(scripts);
        recovery.contentType = "application/zip";
        web_->SetReply(path, recovery);
    }
    // Once a flash has its result nothing of it runs on: its thread has
    // let the program go, and no tool of its scripts is alive.
    void ExpectNothingOfTheFlashRunsOn() {
        EXPECT_TRUE(uiharness::PumpUntil([] { return !FlashUnderWayAnywhere(); }, 30000));
        const std::wstring tools = Scripts() + L"adb\\";
        EXPECT_TRUE(uiharness::PumpUntil([&] { return flashfixtures::LiveProcessesIn(tools) == 0; }, 30000));
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", nullptr);
        adb_->SetScenario(kPhoneScenario);
    }
    // Whether the phone behind the adb server was asked for `request`.
    static bool PhoneWasAsked(const std::string& request) {
        for (const std::string& line : adb_->Requests())
            if (line == request) return true;
        return false;
    }

    std::string RecoveryUrl(const char* path) const { return "http://" + web_->HostAndPort() + "/" + path; }
    std::string Calls() const { return testsupport::ReadFileBytes(tools_.File(L"calls.log")); }
    // How often the flash has asked the adb list so far.
    size_t Looks() const { return flashfixtures::CallsOf(Calls(), "Kovi_adb devices"); }
    // Pumps until the flash has asked the adb list once more.
    bool AwaitNextLook() {
        const size_t looks = Looks();
        return uiharness::PumpUntil([&] { return Looks() > looks; }, kFlashLimitMs);
    }
    // A file in the stand-in's folder: "#once" leaves its marks there and
    // "#until" waits for files there.
    // Milliseconds since the file was last written; 0 when it cannot be read.
    static ULONGLONG MsSinceWritten(const std::wstring& file) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return 0;
        FILETIME now = {};
        GetSystemTimeAsFileTime(&now);
        const auto ticks = [](const FILETIME& t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
        const ULONGLONG written = ticks(data.ftLastWriteTime), at = ticks(now);
        return at > written ? (at - written) / 10000 : 0;
    }
    std::wstring StandInFile(const std::string& name) const { return tools_.File(std::wstring(name.begin(), name.end())); }
    void Leave(const std::string& name) const { testsupport::WriteFileBytes(StandInFile(name), "done"); }
    std::string LeaveLine(const std::string& name) const {
        return "echo done> \"" + testsupport::ToAnsi(StandInFile(name)) + "\"\r\n";
    }
    // A ROM flashed once more after an earlier flash of the test, whose
    // phone the user restarted.
    void FlashAgainFrom(const char* recoveryPath, int& flashes) {
        if (flashes > 0) {
            RunClientCommand(L"reboot");
            host_.Click(L"Return");
        }
        ConnectPhone(RecoveryUrl(recoveryPath));
        ChooseRom(WriteRom(L"mi4.zip", "cancro", "MI 4LTE"));
        DecideToFlash();
        CompleteBackup(++flashes);
    }
    std::wstring Scripts() const { return testsupport::ProgramFolder() + L"Rirorivuvi\\"; }

    void ConnectPhone(const std::string& recoveryUrl) {
        url_ = recoveryUrl;
        host_.Send(L"romflash_connect", reinterpret_cast<WPARAM>(url_.c_str()), reinterpret_cast<LPARAM>("7,3"));
        host_.Send(L"romflash_phonedata_status", reinterpret_cast<WPARAM>("contact(3)_msg(2)_calllog(1)"));
    }
    // The downloader's install request for a finished ROM.
    void ChooseRom(const std::wstring& rom) {
        record_ = PackageRecord();
        strncpy(record_.Type, "0", 4);
        record_.Type[4] = kPackageInstallMarker;
        strncpy(record_.ObjectUrl, testsupport::ToAnsi(rom).c_str(), 259);
        host_.Send(L"romflash_update_downloader", reinterpret_cast<WPARAM>(&record_));
    }
    // The ROM waits on the backup page for the user's decision.
    void DecideToFlash() {
        ASSERT_TRUE(host_.WaitForPage(2, 60000));
        host_.Click(L"FlashDecided");
    }
    // What the main program does when asked for a backup: each piece arrives.
    void CompleteBackup(int flashes = 1) {
        ASSERT_TRUE(uiharness::PumpUntil([&] { return host_.Main().Count(kBackup) == flashes; }, 120000));
        EXPECT_EQ(7u, host_.Main().Messages().back().wParam);
        for (WPARAM bit : {1, 2, 4}) host_.Send(L"romflash_backup_recevie", bit, 1);
    }
    // A matching ROM with the recovery package at `recoveryPath`, to the result page.
    void FlashToTheEnd(const char* recoveryPath) {
        ConnectPhone(RecoveryUrl(recoveryPath));
        ChooseRom(WriteRom(L"mi4.zip", "cancro", "MI 4LTE"));
        DecideToFlash();
        CompleteBackup();
        ASSERT_TRUE(host_.WaitForPage(4, kFlashLimitMs));
    }
    // The user goes back and flashes the last ROM, "mi4.zip", again (the
    // `flashes`th flash), to the result page.
    void FlashTheSameRomAgain(int flashes) {
        host_.Click(L"Return");
        ASSERT_EQ(1, host_.CurrentPage());
        ConnectPhone(RecoveryUrl("rec/cancro.zip"));
        ChooseRom(roms_.File(L"mi4.zip"));
        DecideToFlash();
        CompleteBackup(flashes);
        ASSERT_TRUE(host_.WaitForPage(4, kFlashLimitMs));
    }
    std::wstring WriteRom(const wchar_t* name, const std::string& device, const std::string& model,
                          size_t fillerBytes = 0) {
        const std::wstring rom = roms_.File(name);
        testsupport::WriteFileBytes(rom, flashfixtures::RomPackage(device, model, fillerBytes));
        return rom;
    }

    // What a flashing script or its install prints before the install works
    // on silently for 1.67 times the shortened bound.
    struct BeforeSilentInstall {
        const char* name;
        std::string beforeInstall;  // what the flashing script runs before its install
        std::string install;        // what the install prints before it works on silently
    };
    // Each case's flash, served as `zip`, runs to its success with its
    // install called; with `wipes`, the wipe runs too.
    void ExpectFlashedThroughASilentInstall(const std::vector<BeforeSilentInstall>& cases, const char* zip,
                                            bool wipes) {
        const std::string silentInstall = "#wait " + std::to_string(kStallBoundMs * 5 / 3) + "\n";
        int flashes = 0;
        for (const BeforeSilentInstall& c : cases) {
            SCOPED_TRACE(c.name);
            DeleteFileW(StandInFile("calls.log").c_str());
            SetKoviReplies({{"push", kPushed},
                            {"shell sleep", "#wait 1000\n"},
                            {"shell pause", "#wait " + std::to_string(kLabelPauseMs) + "\n"},
                            {"shell ls", silentInstall + c.install}});
            flashfixtures::Scripts scripts = flashfixtures::InOrder();
            scripts.push.insert(scripts.push.find("\"%~dp0adb\\Kovi_adb.exe\" shell ls"), c.beforeInstall);
            ServeScripts(zip, scripts);
            FlashAgainFrom(zip, flashes);
            ASSERT_TRUE(host_.WaitForPage(4, kFlashLimitMs));
            EXPECT_EQ(kFlashed, host_.TextOf(L"DonePageInfo"));
            EXPECT_NE(std::string::npos, Calls().find("Kovi_adb shell ls"));
            if (wipes) {
                EXPECT_TRUE(testsupport::PathExists(Scripts() + L"wiped.txt"));
            }
            ExpectNothingOfTheFlashRunsOn();
        }
    }

    static constexpr const char* kPushed = "%%\r\nPushing   42.50%\r\nPushing  100.00%\r\n";
    static constexpr const char* kNoPhone = "List of devices attached\r\n\r\n";
    static constexpr const char* kNoDevice = "#exit 1\nerror: no devices/emulators found\r\n";
    static testpeers::WebServicePeer* web_;
    static AdbServerPeer* adb_;
    testsupport::ScratchDir tools_, roms_;
    DialogCloser closer_{1};
    BrevlinHost host_;
    std::string url_;
    PackageRecord record_ = {};
};

testpeers::WebServicePeer* EndToEnd::web_ = nullptr;
AdbServerPeer* EndToEnd::adb_ = nullptr;

TEST_F(EndToEnd, RomForAnotherPhoneShowsTheMismatch) {
    ConnectPhone(RecoveryUrl("rec/cancro.zip"));
    ASSERT_EQ(1, host_.CurrentPage());
    host_.Screenshot(L"brevlin-1-choose-rom.png");
    ChooseRom(WriteRom(L"hermes.zip", "hermes", "Redmi Note 2"));
    EXPECT_TRUE(uiharness::PumpUntil([&] { return closer_.Count(L"CBasicDialog") == 1; }, 30000));
    uiharness::PumpFor(300);
    EXPECT_EQ(1, host_.CurrentPage());
    EXPECT_EQ(0, host_.Main().Count(kBackup));
}

TEST_F(EndToEnd, RomIsFlashedThroughRecovery) {
    ConnectPhone(RecoveryUrl("rec/cancro.zip"));
    const std::wstring rom = WriteRom(L"小米4 MIUI 8&100%.zip", "cancro", "MI 4LTE");
    ChooseRom(rom);
    DecideToFlash();
    CompleteBackup();
    EXPECT_EQ(1, host_.Main().Count(kPrepareHelper));
    EXPECT_EQ(3, host_.CurrentPage());
    host_.Screenshot(L"brevlin-2-backing-up.png");
    ASSERT_TRUE(uiharness::PumpUntil([&] { return host_.TextOf(L"FlashingProgressTitle") == L"正在刷机"; },
                                     kFlashLimitMs));
    host_.Screenshot(L"brevlin-3-pushing.png");
    ASSERT_TRUE(host_.WaitForPage(4, kFlashLimitMs));
    EXPECT_EQ(L"恭喜，设备已完成刷机！", host_.TextOf(L"DonePageInfo"));
    host_.Screenshot(L"brevlin-4-success.png");
    // The phone went to recovery through the scripts, and the ROM was pushed with the exact line.
    EXPECT_NE(std::string::npos, Calls().find("Kovi_adb reboot recovery\n"));
    EXPECT_NE(std::string::npos,
              Calls().find("Kovi_adb push \"" + std::filesystem::path(rom).u8string() + "\" /sdcard/update.zip\n"));
    std::string argument = testsupport::ReadFileBytes(Scripts() + L"rom_arg.txt");
    argument.erase(argument.find_last_not_of("\r\n ") + 1);
    EXPECT_EQ("\"" + testsupport::ToAnsi(rom) + "\"", argument);
}

// "刷入ROM" in the downloader: the ROM is checked and waits on the backup
// page like one chosen on the page; nothing is backed up, rebooted or wiped
// before the user decides.
TEST_F(EndToEnd, RomFromTheDownloaderWaitsForTheUsersDecision) {
    ConnectPhone(RecoveryUrl("rec/cancro.zip"));
    ChooseRom(WriteRom(L"mi4.zip", "cancro", "MI 4LTE"));
    ASSERT_TRUE(host_.WaitForPage(2, 60000));
    uiharness::PumpFor(8000);  // longer than the flash's backup wait
    EXPECT_EQ(2, host_.CurrentPage());
    EXPECT_EQ(0, host_.Main().Count(kBackup));
    EXPECT_EQ("", Calls());  // the scripts' adb was never asked for anything
    EXPECT_TRUE(host_.Find(L"FlashDecided")->IsEnabled());
}

// The cable is pulled while the ROM is pushed: the push hangs at 47.5% and
// adb lists no phone. The main program's removal report reaches the flash,
// which ends with the push failure instead of waiting for good.
TEST_F(EndToEnd, CablePulledDuringThePushEndsWithThePushFailure) {
    const std::string stalled = "#wait 600000\n%%\r\nPushing   47.50%\r\n";
    SetKoviReplies({{"push", stalled}});
    ConnectPhone(RecoveryUrl("rec/cancro.zip"));
    ChooseRom(WriteRom(L"mi4.zip", "cancro", "MI 4LTE"));
    DecideToFlash();
    CompleteBackup();
    ASSERT_TRUE(uiharness::PumpUntil(
        [&] { return host_.TextOf(L"FlashingsText-CheckingSomething").find(L"47.50%") != std::wstring::npos; },
        kFlashLimitMs));
    SetKoviReplies({{"devices", kNoPhone}, {"push", stalled}});
    const ULONGLONG pulled = GetTickCount64();
    host_.Send(L"romflash_Disconnect");
    ASSERT_TRUE(host_.WaitForPage(4, 90000));
    EXPECT_LT(GetTickCount64() - pulled, 60000u);
    EXPECT_EQ(L"ROM包推送失败，请重新连接手机后重试！", host_.TextOf(L"DonePageInfo"));
    host_.Screenshot(L"brevlin-6-push-failed.png");
    // The flashing script, which would blame the ROM path, never ran.
    EXPECT_FALSE(testsupport::PathExists(Scripts() + L"rom_arg.txt"));
}

// An app from the downloader goes through the scripts' adb to the phone
// behind the adb server: it arrives whole and the page says it installed.
TEST_F(EndToEnd, AppFromTheDownloaderIsInstalledOnThePhone) {
    ConnectPhone(RecoveryUrl("rec/cancro.zip"));
    const std::string apk = "PK\x03\x04 stand-in app " + std::string(200000, 'a');
    const std::wstring apkPath = roms_.File(L"app.apk");
    testsupport::WriteFileBytes(apkPath, apk);
    PackageRecord app = {};
    strncpy(app.Type, "1", 4);
    app.Type[4] = kPackageInstallMarker;
    strncpy(app.ObjectUrl, testsupport::ToAnsi(apkPath).c_str(), 259);
    host_.Send(L"romflash_update_downloader", reinterpret_cast<WPARAM>(&app));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return closer_.Dialogs().size() == 1; }, 60000));
    EXPECT_EQ(L"应用安装成功", closer_.Dialogs()[0].text);
    EXPECT_EQ(apk, testsupport::ReadFileBytes(adb_->PhoneFile(L"/data/app/com.vandrell.mrtq/base.apk")));
}

// The cable is pulled while the flashing script's call of the phone hangs:
// the call ends when the connection goes, and the scripts print their
// markers on. The flash ends with the lost phone, never in success, and the
// phone is not wiped.
TEST_F(EndToEnd, ACablePulledDuringTheFlashingScriptNeverEndsInSuccess) {
    const std::vector<std::pair<std::string, std::string>> replies = {
        {"push", kPushed},
        {"shell ls", "#wait 3000\n#exit 1\nerror: closed\r\n"},
        {"shell", "#exit 1\nerror: no devices/emulators found\r\n"}};
    SetKoviReplies(replies);
    ConnectPhone(RecoveryUrl("rec/cancro.zip"));
    ChooseRom(WriteRom(L"mi4.zip", "cancro", "MI 4LTE"));
    DecideToFlash();
    CompleteBackup();
    ASSERT_TRUE(uiharness::PumpUntil([&] { return Calls().find("shell ls") != std::string::npos; }, kFlashLimitMs));
    std::vector<std::pair<std::string, std::string>> pulled = {{"devices", kNoPhone}};
    pulled.insert(pulled.end(), replies.begin(), replies.end());
    SetKoviReplies(pulled);
    host_.Send(L"romflash_Disconnect");
    ASSERT_TRUE(host_.WaitForPage(4, 90000));
    EXPECT_EQ(L"与手机的连接已断开，刷机未完成，请重新连接手机后重试！", host_.TextOf(L"DonePageInfo"));
    EXPECT_FALSE(testsupport::PathExists(Scripts() + L"wiped.txt"));
    EXPECT_EQ(std::string::npos, Calls().find("shell recovery"));
}

// A failed flash leaves the phone in recovery; the user plugs it in again
// as asked and flashes again. The flash says at once that the phone must be
// restarted, touches nothing, and the page takes the next try: once the
// phone is back in its system, the flash succeeds.
TEST_F(EndToEnd, ARetryWithThePhoneLeftInRecoveryIsToldAtOnce) {
    SetKoviReplies({{"push", "#exit 1\n%%\r\nPushing   47.50%\r\nadb: error: failed to copy: device offline\r\n"}});
    const std::wstring rom = WriteRom(L"mi4.zip", "cancro", "MI 4LTE");
    FlashToTheEnd("rec/cancro.zip");
    ASSERT_EQ(L"ROM包推送失败，请重新连接手机后重试！", host_.TextOf(L"DonePageInfo"));
    ASSERT_NE(std::string::npos, Calls().find("Kovi_adb reboot recovery\n"));

    SetKoviReplies({{"push", kPushed}});
    const auto flashAgain = [&](int flashes) {
        host_.Click(L"Return");
        ASSERT_EQ(1, host_.CurrentPage());
        ChooseRom(rom);
        DecideToFlash();
        CompleteBackup(flashes);
    };
    host_.Send(L"romflash_Disconnect");
    ConnectPhone(RecoveryUrl("rec/cancro.zip"));
    DeleteFileW(tools_.File(L"calls.log").c_str());
    const ULONGLONG decided = GetTickCount64();
    flashAgain(2);
    ASSERT_TRUE(host_.WaitForPage(4, 60000));
    EXPECT_LT(GetTickCount64() - decided, 60000u);
    EXPECT_EQ(L"手机未处于正常开机状态，请重启手机后重新连接再刷机！", host_.TextOf(L"DonePageInfo"));
    host_.Screenshot(L"brevlin-8-phone-in-recovery.png");
    EXPECT_EQ(std::string::npos, Calls().find("wait-for-device"));  // no script ran

    RunClientCommand(L"reboot");  // the user restarts the phone
    flashAgain(3);
    ASSERT_TRUE(host_.WaitForPage(4, kFlashLimitMs));
    EXPECT_EQ(L"恭喜，设备已完成刷机！", host_.TextOf(L"DonePageInfo"));
}

TEST_F(EndToEnd, MissingRecoveryPackageEndsInTheErrorPage) {
    FlashToTheEnd("rec/missing.zip");
    EXPECT_EQ(L"刷机方案下载失败，请稍后重试！", host_.TextOf(L"DonePageInfo"));
    host_.Screenshot(L"brevlin-5-error.png");
    EXPECT_EQ("", Calls());  // no script ran: none reached the scripts' adb
    EXPECT_FALSE(testsupport::PathExists(Scripts() + L"rec.bat"));
    // The failed download is in the plug-in's log beside the host program.
    const std::string log = testsupport::ReadFileBytes(testsupport::ProgramFolder() + L"logs\\myeasylog.log");
    EXPECT_NE(std::string::npos, log.find("DEBUG [default] Cloud_downloaderr: " + RecoveryUrl("rec/missing.zip")))
        << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}

TEST_F(EndToEnd, ScriptStoppingHalfWayEndsInTheErrorPage) {
    FlashToTheEnd("rec/halfway.zip");
    EXPECT_EQ(L"刷机脚本意外结束，刷机未完成，请重试！", host_.TextOf(L"DonePageInfo"));
    EXPECT_TRUE(testsupport::PathExists(Scripts() + L"wiped.txt"));
}

// The flashing script reports a missing ROM zip and then waits on (a call
// of the phone that hangs). The page shows the failure, and the flash ends
// its script's tools with it. The user restarts the phone, goes back,
// chooses the ROM again and decides: the new flash runs to its success.
TEST_F(EndToEnd, ARetryWhileTheFailedScriptWouldStillWaitIsFlashed) {
    flashfixtures::Scripts waiting = flashfixtures::ZipMissing();
    waiting.push += "\"%~dp0adb\\Kovi_adb.exe\" wait-for-any\r\n";
    ServeScripts("rec/zip-missing-waiting.zip", waiting);
    SetKoviReplies({{"push", kPushed}, {"wait-for-any", "#wait 900000\n"}});
    FlashToTheEnd("rec/zip-missing-waiting.zip");
    ASSERT_EQ(L"请检查ROM包路径", host_.TextOf(L"DonePageInfo"));
    ExpectNothingOfTheFlashRunsOn();

    RunClientCommand(L"reboot");  // the user restarts the phone
    DeleteFileW(tools_.File(L"calls.log").c_str());
    ASSERT_NO_FATAL_FAILURE(FlashTheSameRomAgain(2));
    EXPECT_EQ(L"恭喜，设备已完成刷机！", host_.TextOf(L"DonePageInfo"));
    EXPECT_NE(std::string::npos, Calls().find("Kovi_adb reboot recovery\n"));
}

// The wipe reboots the phone and the script waits for it after the final
// reboot, but the phone is in a boot loop and never listed again. The wait
// is bounded as after the end marker: the script is ended, the flash is
// judged on its markers (the end never came) and the program may be left.
TEST_F(EndToEnd, AWaitAfterTheFinalRebootIsBounded) {
    WriteKoviReplies(L"bootloop", {{"devices", kNoPhone}, {"wait-for-device", "#wait 900000\n"}});
    flashfixtures::Scripts scripts = flashfixtures::InOrder();
    scripts.wipe =
        "@echo off\r\n"
        "\"%~dp0adb\\Kovi_adb.exe\" shell recovery --wipe_data\r\n"
        "echo rec-bat+wipe-done+++\r\n"
        "\"%~dp0adb\\Kovi_adb.exe\" reboot\r\n" +
        SwitchKoviReplies(L"bootloop") +
        "echo brush-bat+final-reboot+++\r\n"
        "\"%~dp0adb\\Kovi_adb.exe\" wait-for-device\r\n"
        "echo brush-bat-end===\r\n";
    ServeScripts("rec/bootloop.zip", scripts);
    FlashToTheEnd("rec/bootloop.zip");
    EXPECT_EQ(L"刷机脚本意外结束，刷机未完成，请重试！", host_.TextOf(L"DonePageInfo"));
    // It waited for the phone after its reboot.
    const std::string calls = Calls();
    ASSERT_NE(std::string::npos, calls.find("Kovi_adb reboot\n"));
    const size_t waited = calls.rfind("Kovi_adb wait-for-device\n");
    ASSERT_NE(std::string::npos, waited);
    EXPECT_GT(waited, calls.find("Kovi_adb reboot\n"));
    ExpectNothingOfTheFlashRunsOn();
}

// The cable is pulled while wipe.bat's wipe call runs and plugged back 2, 6
// or 10 s later, in recovery: the call fails when the connection goes (once
// the stand-ins have seen what the case does), and the script, which does
// not check its calls, prints its markers and ends well. Windows reports the
// removal 3 s after the pull, before the wipe's marker: after a 2 s pull the
// phone is listed again before the flash's next look. The wipe never reached
// the phone: the flash ends with the lost phone, though the phone is listed
// in recovery again. Another USB device (a tablet adb lists beside the
// phone) plugged and pulled during the wipe is not the phone, and the main
// program reports no removal of it: the flash ends in success.
TEST_F(EndToEnd, APullAndReplugDuringTheWipeIsNoSuccess) {
    const struct Case {
        const char* name;
        bool pulled;  // else another device is plugged and pulled
        DWORD awayMs;
        const wchar_t* result;
    } cases[] = {
        {"the phone pulled for 2 s", true, 2000, kLostPhone},
        {"the phone pulled for 6 s", true, 6000, kLostPhone},
        {"the phone pulled for 10 s", true, 10000, kLostPhone},
        {"another device plugged and pulled", false, 0, kFlashed},
    };
    const std::vector<std::pair<std::string, std::string>> pulled = {{"devices", kNoPhone}, {"", kNoDevice}};
    int flashes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"released.txt", "calls.log", "waiting.log"}) DeleteFileW(StandInFile(name).c_str());
        // The wipe call takes until the case has happened (and fails when the
        // cable goes). The reboot names the phone, so that a pulled phone is
        // not rebooted by it.
        const std::string wiping = "#until released.txt\n" + std::string(c.pulled ? "#exit 1\nerror: closed\r\n" : "");
        const std::vector<std::pair<std::string, std::string>> there = {{"push", kPushed}, {"--wipe_data", wiping}};
        SetKoviReplies(there);
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        scripts.wipe = "@echo off\r\n"
                       "\"%~dp0adb\\Kovi_adb.exe\" shell recovery --wipe_data\r\n"
                       "\"%~dp0adb\\Kovi_adb.exe\" shell recovery --wipe_cache\r\n"
                       "echo rec-bat+wipe-done+++\r\n"
                       "\"%~dp0adb\\Kovi_adb.exe\" -s E2E0001 reboot\r\n"
                       "echo brush-bat+final-reboot+++\r\n"
                       "echo brush-bat-end===\r\n"
                       "exit /b 0\r\n";
        ServeScripts("rec/at-the-wipe.zip", scripts);
        FlashAgainFrom("rec/at-the-wipe.zip", flashes);
        // The wipe call has read its answer and holds (its process id is in
        // waiting.log): answers changed from now on are not its own.
        ASSERT_TRUE(uiharness::PumpUntil(
            [&] {
                return Calls().find("--wipe_data") != std::string::npos &&
                       testsupport::PathExists(StandInFile("waiting.log"));
            },
            kFlashLimitMs));
        if (c.pulled) {
            SetKoviReplies(pulled);
            const ULONGLONG at = GetTickCount64();
            bool back = false, reported = false, released = false;
            size_t looksAtReport = 0;
            // The wipe call ends once the report has been taken (by the
            // flash's look that follows it, and one more).
            ASSERT_TRUE(uiharness::PumpUntil(
                [&] {
                    const ULONGLONG elapsed = GetTickCount64() - at;
                    if (!back && elapsed >= c.awayMs) {
                        SetKoviReplies(there);  // plugged back, in recovery
                        back = true;
                    }
                    if (!reported && elapsed >= 3000) {
                        host_.Send(L"romflash_Disconnect");  // Windows reports the removal late
                        looksAtReport = Looks();
                        reported = true;
                    }
                    if (reported && !released && Looks() >= looksAtReport + 2) {
                        Leave("released.txt");
                        released = true;
                    }
                    return back && host_.CurrentPage() == 4;
                },
                kFlashLimitMs));
        } else {
            adb_->SetScenario(std::string(kPhoneScenario) + "others=TAB0001\tdevice\n");
            ASSERT_TRUE(AwaitNextLook());
            adb_->SetScenario(kPhoneScenario);
            ASSERT_TRUE(AwaitNextLook());
            Leave("released.txt");
        }
        ASSERT_TRUE(host_.WaitForPage(4, kFlashLimitMs));
        EXPECT_EQ(c.result, host_.TextOf(L"DonePageInfo"));
        ExpectNothingOfTheFlashRunsOn();
    }
}

// The cable is pulled while wipe.bat's wipe call runs, as a real PC orders
// it: the call fails at once ("error: closed"), so do the script's next
// calls ("error: no devices/emulators found"), and the script prints its
// wipe-done marker at once and ends with status 0. Windows' removal report
// reaches the plug-in only 0.1, 0.5, 1 or 2 s after the marker, and the
// phone is never plugged back. Where the script announces each call with a
// prompt without a line end (`<nul set /p "=Wiping data... "`), adb's lines
// land on the prompts' lines. The wipe never reached the phone: the flash
// ends with the lost phone.
TEST_F(EndToEnd, APullWhoseCallsFailAtOnceAtTheWipeIsNoSuccess) {
    const std::vector<std::pair<std::string, std::string>> pulled = {{"devices", kNoPhone}, {"", kNoDevice}};
    const struct Case {
        const char* name;
        bool prompted;       // the script prints a prompt without a line end before each call
        DWORD reportLateMs;  // the removal report after the marker
    } cases[] = {
        {"reported 0.1 s after the marker", false, 100},
        {"reported 0.5 s after the marker", false, 500},
        {"reported 2 s after the marker", false, 2000},
        {"adb's lines on the prompts' lines, reported 0.1 s after the marker", true, 100},
        {"adb's lines on the prompts' lines, reported 1 s after the marker", true, 1000},
    };
    int flashes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"wiping.once", "pulled.txt", "marked.txt", "calls.log"})
            DeleteFileW(StandInFile(name).c_str());
        // The wipe call works until the cable goes, and fails at once then.
        SetKoviReplies({{"push", kPushed}, {"--wipe_data", "#once wiping\n#await pulled.txt\n#exit 1\nerror: closed\r\n"}});
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        const auto announce = [&](const std::string& what) {
            return c.prompted ? "<nul set /p \"=" + what + "... \"\r\n" : std::string();
        };
        scripts.wipe = "@echo off\r\n" + announce("Wiping data") +
                       "\"%~dp0adb\\Kovi_adb.exe\" shell recovery --wipe_data\r\n" + announce("Wiping cache") +
                       "\"%~dp0adb\\Kovi_adb.exe\" shell recovery --wipe_cache\r\n"
                       "echo rec-bat+wipe-done+++\r\n" +
                       LeaveLine("marked.txt") +
                       "\"%~dp0adb\\Kovi_adb.exe\" -s E2E0001 reboot\r\n"
                       "echo brush-bat+final-reboot+++\r\n"
                       "echo brush-bat-end===\r\n"
                       "exit /b 0\r\n";
        ServeScripts("rec/pulled-at-the-wipe.zip", scripts);
        FlashAgainFrom("rec/pulled-at-the-wipe.zip", flashes);
        ASSERT_TRUE(uiharness::PumpUntil([&] { return testsupport::PathExists(StandInFile("wiping.once")); },
                                         kFlashLimitMs));
        SetKoviReplies(pulled);
        Leave("pulled.txt");
        ASSERT_TRUE(uiharness::PumpUntil([&] { return testsupport::PathExists(StandInFile("marked.txt")); },
                                         kFlashLimitMs));
        uiharness::PumpFor(c.reportLateMs);
        host_.Send(L"romflash_Disconnect");  // Windows reports the removal late
        ASSERT_TRUE(host_.WaitForPage(4, kFlashLimitMs));
        EXPECT_EQ(kLostPhone, host_.TextOf(L"DonePageInfo"));
        ExpectNothingOfTheFlashRunsOn();
    }
}

// A good flash: the phone stays in recovery for the whole wipe and every
// call succeeds, but one adb list while the wipe runs is odd (the phone
// offline for a moment; the empty first list of the adb server the script
// restarted), or the script's final reboot comes right after the wipe-done
// marker and takes the phone away, and Windows reports its removal, before
// the flash reads the marker, or the script announces the wipe with a prompt
// without a line end and the recovery's own lines follow on the prompt's
// line ("E:device '...' not found", lines without adb's "error: "). The
// flash ends in success. The orders are forced by the stand-ins: the wipe
// call returns only once the flash's look has taken the odd list and the
// next, and the look made while the marker is printed is held until the
// reboot is reported.
TEST_F(EndToEnd, OneOddListOrTheFinalRebootIsNoLostPhone) {
    const std::string offline = "List of devices attached\r\nE2E0001\toffline\r\n\r\n";
    const std::string inRecovery = "List of devices attached\r\nE2E0001\trecovery\r\n\r\n";
    const std::string freshServer =
        "* daemon not running; starting now at tcp:5037\r\n* daemon started successfully\r\n" + std::string(kNoPhone);
    const std::string adb = "\"%~dp0adb\\Kovi_adb.exe\" ";
    const struct Case {
        const char* name;
        std::string firstCall;  // the script's own first call
        std::vector<std::pair<std::string, std::string>> scene;  // the adb answers during the wipe
    } cases[] = {
        {"offline for a moment, listed at the next look", "",
         {{"devices", "#once odd\n" + offline}, {"devices", "#once back\n" + inRecovery},
          {"--wipe_data", "#until back.once\n"}}},
        {"the adb server restarted, its first list empty", adb + "kill-server\r\n",
         {{"devices", "#once odd\n" + freshServer}, {"devices", "#once back\n" + inRecovery},
          {"--wipe_data", "#until back.once\n"}}},
        {"the final reboot while the flash looks, reported before the marker is read", "",
         {{"devices", "#once held\n#until reported.txt\n" + std::string(kNoPhone)},
          {"--wipe_cache", "#until held.once\n"}}},
        {"a prompt before the wipe call, the recovery's own lines on its line", "<nul set /p \"=Wiping data... \"\r\n",
         {{"--wipe_data", "E:device '/dev/block/bootdevice/by-name/userdata' not found\r\n"
                          "Formatting /data...\r\nData wipe complete.\r\n"}}},
    };
    int flashes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"odd.once", "back.once", "held.once", "rebooted.txt", "reported.txt", "calls.log"})
            DeleteFileW(StandInFile(name).c_str());
        std::vector<std::pair<std::string, std::string>> scene = c.scene;
        scene.push_back({"push", kPushed});
        WriteKoviReplies(L"scene", scene);
        WriteKoviReplies(L"rebooting", {{"devices", kNoPhone}});
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        scripts.wipe = "@echo off\r\n" + c.firstCall + SwitchKoviReplies(L"scene") + adb +
                       "shell recovery --wipe_data\r\n" + adb +
                       "shell recovery --wipe_cache\r\n"
                       "echo rec-bat+wipe-done+++\r\n" +
                       adb + "reboot\r\n" + SwitchKoviReplies(L"rebooting") + LeaveLine("rebooted.txt") +
                       "echo brush-bat+final-reboot+++\r\n"
                       "echo brush-bat-end===\r\n";
        ServeScripts("rec/odd-list.zip", scripts);
        SetKoviReplies({{"push", kPushed}});
        FlashAgainFrom("rec/odd-list.zip", flashes);
        ASSERT_TRUE(uiharness::PumpUntil([&] { return testsupport::PathExists(StandInFile("rebooted.txt")); },
                                         kFlashLimitMs));
        host_.Send(L"romflash_Disconnect");  // the rebooting phone's removal
        Leave("reported.txt");
        ASSERT_TRUE(host_.WaitForPage(4, kFlashLimitMs));
        EXPECT_EQ(kFlashed, host_.TextOf(L"DonePageInfo"));
        for (const std::string& tag : flashfixtures::OnceTags(c.scene))
            EXPECT_TRUE(testsupport::PathExists(StandInFile(tag + ".once"))) << tag;
        ExpectNothingOfTheFlashRunsOn();
    }
}

// Scene A: rec.bat reboots the phone into recovery, but the phone comes
// back in its system (its recovery does not boot), and the script waits for
// recovery in a loop on "adb get-state", also saying "waiting for recovery"
// each time in two reads, the text and then its line end. Scene B: the phone
// in recovery stops taking the ROM's bytes after 1 MiB of the plug-in's
// push. With the phone listed all along, each step ends by itself once it
// has made no progress for its bound (shortened here), and not before: the
// page says what was waited for, and nothing of the flash runs on: the
// program may be left. (Should a step not end, the test lets it go after
// two minutes, so that it fails instead of hanging.)
TEST_F(EndToEnd, AStepThatStallsWhileThePhoneIsListedEndsByItself) {
    StallBound stall(kStallBoundMs);
    const struct Case {
        const char* name;
        std::string phone;  // the adb server's scenario
        flashfixtures::Scripts scripts;
        const char* stalledReport;  // what the phone stand-in reports once it is stuck
        const wchar_t* result;
    } cases[] = {
        {"waiting in a loop for recovery, the phone back in its system",
         std::string(kPhoneScenario) + "reboots=system\n", flashfixtures::WaitingForRecoveryInALoop(), "reboot:recovery",
         L"手机长时间未进入刷机模式，刷机未完成，请重启手机后重试！"},
        {"waiting in a loop for recovery, each line in two reads",
         std::string(kPhoneScenario) + "reboots=system\n", flashfixtures::WaitingForRecoveryLineByHalves(),
         "reboot:recovery", L"手机长时间未进入刷机模式，刷机未完成，请重启手机后重试！"},
        {"the push stops after 1 MiB", std::string(kPhoneScenario) + "send.stall=1048576\n", flashfixtures::InOrder(),
         "sync:stalled", L"ROM包长时间推送不动，刷机未完成，请重启手机并检查数据线后重试！"},
    };
    int flashes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW((Scripts() + L"rom_arg.txt").c_str());
        adb_->SetScenario(c.phone);
        RunClientCommand(L"reboot");
        adb_->ClearRequests();
        SetKoviReplies({});  // every call goes to the phone behind the adb server
        ServeScripts("rec/stalling.zip", c.scripts);
        if (flashes > 0) host_.Click(L"Return");
        ConnectPhone(RecoveryUrl("rec/stalling.zip"));
        ChooseRom(WriteRom(L"mi4.zip", "cancro", "MI 4LTE", 8 << 20));
        DecideToFlash();
        CompleteBackup(++flashes);
        ASSERT_TRUE(uiharness::PumpUntil(
            [&] {
                for (const std::string& line : adb_->Requests())
                    if (line.compare(0, std::strlen(c.stalledReport), c.stalledReport) == 0) return true;
                return false;
            },
            kFlashLimitMs));
        // The step's last new output came after the phone got stuck.
        const ULONGLONG stuck = GetTickCount64();
        const bool ended = host_.WaitForPage(4, 120000);
        const ULONGLONG endedAfter = GetTickCount64() - stuck;
        if (!ended) {
            // The flash is let go (the phone in recovery, the push's tool
            // ended), so that the test fails instead of hanging.
            SetKoviReplies({{"get-state", "recovery\r\n"}});
            adb_->SetScenario("state=recovery\nserial=E2E0001\nprop.ro.product.model=MI 4LTE\n");
            flashfixtures::EndProcessesIn(Scripts() + L"adb\\");
            ASSERT_TRUE(host_.WaitForPage(4, kFlashLimitMs));
        }
        EXPECT_TRUE(ended);
        // Not before its bound (less a moment the test may have taken to see
        // the phone stuck).
        EXPECT_GE(endedAfter + 3000, kStallBoundMs);
        EXPECT_EQ(c.result, host_.TextOf(L"DonePageInfo"));
        // The phone stayed listed all along, and the flashing script never ran.
        EXPECT_NE(std::string::npos, RunClientCommand(L"devices").find("E2E0001\t"));
        EXPECT_FALSE(testsupport::PathExists(Scripts() + L"rom_arg.txt"));
        ExpectNothingOfTheFlashRunsOn();
    }
    host_.Screenshot(L"brevlin-9-push-stalled.png");
}

// With the same shortened bound, steps that take longer but keep moving run
// to the flash's success: the plug-in's push of a 50 MiB ROM over a link of
// 1 MiB a second, and the recovery's install printing a line every half
// second for fifty seconds. So do the same push and install with tools that
// print nothing while they work: a stock adb pushing into a pipe prints
// only its summary at the end, and a recovery started from "adb shell"
// writes to its own log. Each takes 1.67 times the bound, as a 300 s push
// is to the real bound of 3 minutes. Before the silent install the flashing
// script says what it does and checks the pushed ROM on the phone, whose
// checksum comes a fifth of the bound later: lines that ended a piece of
// work say nothing of the install.
TEST_F(EndToEnd, AStepThatKeepsMovingIsNotCut) {
    StallBound stall(kStallBoundMs);
    constexpr int kWorkSeconds = kStallBoundMs * 5 / 3 / 1000;
    adb_->SetScenario(std::string(kPhoneScenario) + "send.rate=1048576\n");
    const std::wstring rom = WriteRom(L"mi4-large.zip", "cancro", "MI 4LTE", kWorkSeconds << 20);
    std::string printing = "#pace 500\n";
    for (int i = 1; i <= 2 * kWorkSeconds; ++i)
        printing += "minzip: Extracted file system/app/App" + std::to_string(i) + ".apk\r\n";
    const std::string checksum = "#pace " + std::to_string(kStallBoundMs / 5) +
                                 "\n\r\n3f1c9a0d5e7b2468ace13579bdf02468  /sdcard/update.zip\r\n";
    const struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> replies;
        std::string beforeInstall;  // what the flashing script runs before its install
    } cases[] = {
        {"tools that print as they work", {{"shell ls", printing}}, ""},
        {"tools silent into their pipe, after an echo and a checksum",
         {{"push", "#quiet\n"}, {"md5sum", checksum}, {"shell ls", "#wait " + std::to_string(kWorkSeconds * 1000) + "\n"}},
         "echo Checking the ROM on the phone...\r\n\"%~dp0adb\\Kovi_adb.exe\" shell md5sum /sdcard/update.zip\r\n"},
    };
    int flashes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetKoviReplies(c.replies);
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        scripts.push.insert(scripts.push.find("\"%~dp0adb\\Kovi_adb.exe\" shell ls"), c.beforeInstall);
        ServeScripts("rec/keeps-moving.zip", scripts);
        if (flashes > 0) {
            RunClientCommand(L"reboot");
            host_.Click(L"Return");
        }
        ConnectPhone(RecoveryUrl("rec/keeps-moving.zip"));
        ChooseRom(rom);
        DecideToFlash();
        CompleteBackup(++flashes);
        ASSERT_TRUE(host_.WaitForPage(4, kFlashLimitMs));
        EXPECT_EQ(L"恭喜，设备已完成刷机！", host_.TextOf(L"DonePageInfo"));
        // The phone took the ROM whole.
        EXPECT_TRUE(testsupport::ReadFileBytes(rom) ==
                    testsupport::ReadFileBytes(adb_->PhoneFile(L"/sdcard/update.zip")));
        DeleteFileW(adb_->PhoneFile(L"/sdcard/update.zip").c_str());
    }
}

// With the same shortened bound, what a script or a tool prints once before
// a silent install is a finished message, not a report in progress, and the
// install, silent for 1.67 times the bound, runs to the flash's success:
// push_brush.bat announcing the install with a prompt without a line end
// (`<nul set /p`), or echoing its own stage label "[50%] ..." once, and an
// installer that prints "Installing update... 45%" once and then writes on
// without a word.
TEST_F(EndToEnd, AMessagePrintedOnceBeforeASilentInstallIsNotCut) {
    StallBound stall(kStallBoundMs);
    ExpectFlashedThroughASilentInstall(
        {
            {"a prompt without its line end", "<nul set /p \"=" + testsupport::ToAnsi(L"正在刷入，请稍候... ") + "\"\r\n", ""},
            {"the script's stage label, once", "echo [50%%] " + testsupport::ToAnsi(L"正在刷入系统...") + "\r\n", ""},
            {"the installer's single percentage", "", "Installing update... 45%\r\n"},
        },
        "rec/announced.zip", false);
}

// push_brush.bat reports a missing ROM zip and then brings the phone back to
// its system ("adb reboot"), as a real script does. The page shows the
// failure, the script's reboot reaches the phone, and the user's next try,
// with no restart of the phone by hand, is flashed.
TEST_F(EndToEnd, AFailedScriptBringsThePhoneBackBeforeItEnds) {
    flashfixtures::Scripts scripts = flashfixtures::ZipMissing();
    scripts.push += "\"%~dp0adb\\Kovi_adb.exe\" reboot\r\n";
    ServeScripts("rec/zip-missing-reboots.zip", scripts);
    adb_->ClearRequests();
    FlashToTheEnd("rec/zip-missing-reboots.zip");
    ASSERT_EQ(L"请检查ROM包路径", host_.TextOf(L"DonePageInfo"));
    EXPECT_TRUE(PhoneWasAsked("reboot:recovery"));
    EXPECT_TRUE(uiharness::PumpUntil([] { return PhoneWasAsked("reboot:"); }, 30000));
    ExpectNothingOfTheFlashRunsOn();

    ASSERT_NO_FATAL_FAILURE(FlashTheSameRomAgain(2));  // no restart of the phone by hand
    EXPECT_EQ(L"恭喜，设备已完成刷机！", host_.TextOf(L"DonePageInfo"));
}

// With the same shortened bound, the plug-in's push prints its updates as
// adb does, "[ NN%] /sdcard/update.zip" rewritten in place or
// "Transferring: n/m (x%)", and then the phone takes no more bytes while it
// stays listed; so does the flashing script's own push, a few updates a
// second (its step's ceiling is twenty minutes away). The push ends by
// itself once its bound has passed without progress, and not before: the
// page says the push got nowhere, the flashing script went no further, and
// nothing of the flash runs on.
TEST_F(EndToEnd, APushWhoseUpdatesStopEndsAfterItsBound) {
    StallBound stall(kStallBoundMs);
    const struct Case {
        const char* name;
        std::string updates;  // after the push's directives
        bool scriptPushes;    // the flashing script pushes the ROM itself
    } cases[] = {
        {"adb's updates in place", "[ 44%] /sdcard/update.zip\r[ 45%] /sdcard/update.zip\r", false},
        {"adb's counts of bytes", "Transferring: 1048576/8388608 (12%)\rTransferring: 2097152/8388608 (25%)\r", false},
        {"the flashing script's own push, adb's updates at a meter's pace",
         "#pace 500\n%%\r\n[ 44%] /sdcard/update.zip\r\n[ 45%] /sdcard/update.zip\r\n[ 46%] /sdcard/update.zip\r\n",
         true},
    };
    flashfixtures::Scripts pushingItself = flashfixtures::InOrder();
    pushingItself.push.replace(pushingItself.push.find("set sdZip="), 2, "::");
    pushingItself.push.insert(pushingItself.push.find("echo %1>"),
                              "\"%~dp0adb\\Kovi_adb.exe\" push %1 /sdcard/update.zip\r\n");
    ServeScripts("rec/pushing-itself.zip", pushingItself);
    int flashes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW((Scripts() + L"rom_arg.txt").c_str());
        DeleteFileW(StandInFile("stuck.once").c_str());
        SetKoviReplies({{"push", "#once stuck\n#wait 600000\n" + c.updates}});
        FlashAgainFrom(c.scriptPushes ? "rec/pushing-itself.zip" : "rec/cancro.zip", flashes);
        ASSERT_TRUE(uiharness::PumpUntil([&] { return testsupport::PathExists(StandInFile("stuck.once")); },
                                         kFlashLimitMs));
        ASSERT_TRUE(host_.WaitForPage(4, 120000));
        // The push's updates come right after it took its answer, when it
        // left its mark: the time is counted from the mark's writing, not
        // from when a busy test saw it.
        EXPECT_GE(MsSinceWritten(StandInFile("stuck.once")) + 3000, kStallBoundMs);
        EXPECT_EQ(L"ROM包长时间推送不动，刷机未完成，请重启手机并检查数据线后重试！", host_.TextOf(L"DonePageInfo"));
        EXPECT_FALSE(testsupport::PathExists(Scripts() + L"rom_arg.txt"));
        ExpectNothingOfTheFlashRunsOn();
    }
}

// wipe.bat announces each call with a prompt without a closing blank (`<nul
// set /p "=Wiping data..."`), and the cable is pulled as the wipe call
// opens: adb's "error: closed" lands on the prompt's line, in a read of its
// own or in one read with the prompt (the script prints the two at once, as
// two processes' writes into one pipe reach the plug-in on a busy PC), and
// Windows reports the removal after the wipe-done marker. The wipe never
// reached the phone: the flash ends with the lost phone, never "恭喜". A good
// wipe whose recovery prints its own "I:error: ..." and "E:..." lines on the
// prompt's line ends in success.
TEST_F(EndToEnd, AdbsLineOnAPromptWithoutABlankAtTheWipeIsNoSuccess) {
    const std::vector<std::pair<std::string, std::string>> pulled = {{"devices", kNoPhone}, {"", kNoDevice}};
    const struct Case {
        const char* name;
        bool oneRead;
        bool pulled;  // else the phone stays and the recovery prints its own lines
        const wchar_t* result;
    } cases[] = {
        {"adb's line in its own read", false, true, kLostPhone},
        {"the prompt and adb's line in one read", true, true, kLostPhone},
        {"the recovery's own lines, the phone there", true, false, kFlashed},
    };
    int flashes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"wiping.once", "pulled.txt", "marked.txt", "calls.log"})
            DeleteFileW(StandInFile(name).c_str());
        const std::string wiping = c.pulled ? "#once wiping\n#await pulled.txt\n#exit 1\nerror: closed\r\n"
                                            : "I:error: closed\r\nE:device '/dev/block/bootdevice/by-name/userdata' "
                                              "not found\r\nData wipe complete.\r\n";
        SetKoviReplies({{"push", kPushed}, {"--wipe_data", wiping}});
        const auto call = [&](const std::string& what, const std::string& arguments) {
            const std::string announced = "<nul set /p \"=" + what + "...\"\r\n\"%~dp0adb\\Kovi_adb.exe\" " + arguments;
            if (!c.oneRead) return announced + "\r\n";
            return "(\r\n" + announced + "\r\n) >\"%~dp0read.txt\" 2>&1\r\ntype \"%~dp0read.txt\"\r\n";
        };
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        scripts.wipe = "@echo off\r\n" + call("Wiping data", "shell recovery --wipe_data") +
                       call("Wiping cache", "shell recovery --wipe_cache") + "echo rec-bat+wipe-done+++\r\n" +
                       LeaveLine("marked.txt") +
                       "\"%~dp0adb\\Kovi_adb.exe\" -s E2E0001 reboot\r\n"
                       "echo brush-bat+final-reboot+++\r\n"
                       "echo brush-bat-end===\r\n"
                       "exit /b 0\r\n";
        ServeScripts("rec/prompted-wipe.zip", scripts);
        FlashAgainFrom("rec/prompted-wipe.zip", flashes);
        if (c.pulled) {
            ASSERT_TRUE(uiharness::PumpUntil([&] { return testsupport::PathExists(StandInFile("wiping.once")); },
                                             kFlashLimitMs));
            SetKoviReplies(pulled);
            Leave("pulled.txt");
            ASSERT_TRUE(uiharness::PumpUntil([&] { return testsupport::PathExists(StandInFile("marked.txt")); },
                                             kFlashLimitMs));
            uiharness::PumpFor(100);
            host_.Send(L"romflash_Disconnect");  // Windows reports the removal late
        }
        ASSERT_TRUE(host_.WaitForPage(4, kFlashLimitMs));
        EXPECT_EQ(c.result, host_.TextOf(L"DonePageInfo"));
        EXPECT_NE(std::string::npos, Calls().find("--wipe_data"));
        ExpectNothingOfTheFlashRunsOn();
    }
}

// With the same shortened bound, messages of different texts are no report
// in progress, however many and however they are read: push_brush.bat
// labels its stages, "[30%] 推送完成" and then "[50%] 正在刷入系统...",
// printed at once (one read) or a second apart, or labels its install and
// the installer prints its single "Installing update... 45%". The install
// then works silently for 1.67 times the bound, longer than both bounds, as
// 6 minutes are to the 3 after a report in progress stops: the flash runs to
// its success, and the wipe runs.
TEST_F(EndToEnd, StageLabelsBeforeASilentInstallAreNotCut) {
    StallBound stall(kStallBoundMs);
    const std::string pushed = "echo [30%%] " + testsupport::ToAnsi(L"推送完成") + "\r\n";
    const std::string flashing = "echo [50%%] " + testsupport::ToAnsi(L"正在刷入系统...") + "\r\n";
    ExpectFlashedThroughASilentInstall(
        {
            {"two labels in one read",
             "(\r\n" + pushed + flashing + ") >\"%~dp0labels.txt\"\r\ntype \"%~dp0labels.txt\"\r\n", ""},
            {"two labels a second apart", pushed + "\"%~dp0adb\\Kovi_adb.exe\" shell sleep 1\r\n" + flashing, ""},
            {"a label, then the installer's single percentage", flashing, "Installing update... 45%\r\n"},
        },
        "rec/labelled.zip", true);
}

// With the same shortened bound, lines that come seldom are messages,
// whatever figures they carry: push_brush.bat labels its stages in words
// alike, "[30%] 第1步完成", "[50%] 第2步完成" and "[70%] 第3步完成", each
// 20 s after the one before (further apart than a meter's pace, as a minute
// is), and the install then works silently for 1.67 times the bound: the
// flash runs to its success, and the wipe runs.
TEST_F(EndToEnd, LabelsWordedAlikeFarApartBeforeASilentInstallAreNotCut) {
    StallBound stall(kStallBoundMs);
    std::string labels;
    for (int n = 1; n <= 3; ++n) {
        if (n > 1) labels += "\"%~dp0adb\\Kovi_adb.exe\" shell pause\r\n";
        labels += "echo [" + std::to_string(10 + 20 * n) + "%%] " +
                  testsupport::ToAnsi(L"第" + std::to_wstring(n) + L"步完成") + "\r\n";
    }
    ExpectFlashedThroughASilentInstall({{"three labels worded alike, far apart", labels, ""}}, "rec/labelled-alike.zip",
                                       true);
}

}  // namespace
