// The real Torvanik.exe backing up and restoring a phone's contacts, messages
// and call records, with the phone (adb server), the companion app's phone
// service, aapt and the flashing plug-in all stood in for. The window is
// driven by mouse clicks at the places its skin gives its buttons.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <dbt.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AdbTestPeers.h"
#include "FlashFixtures.h"
#include "HeldFlashMark.h"
#include "PhoneServiceApp.h"
#include "PhoneServicePeer.h"
#include "PngWriter.h"
#include "TestPaths.h"
#include "ToolStandIns.h"
#include "TorvanikProcess.h"
#include "UiHarness.h"
#include "WebServicePeer.h"
#include "device/DeviceBridge.h"
#include "net/ApiRequests.h"
#include "record/PackageRecord.h"
#include "settings/SettingsFile.h"
#include "win32/TextConvert.h"

namespace fs = std::filesystem;
using apptest::TorvanikProcess;
using testpeers::PhoneData;
using testpeers::PhoneServiceApp;
using testpeers::PhoneServicePeer;

namespace {

constexpr UINT kPrepareHelper = WM_USER + 501;
constexpr UINT kRomflashBackup = WM_USER + 502;
constexpr UINT kRomflashRestore = WM_USER + 503;
const char kCompanionApk[] = "/data/app/com.vandrell.mrtq/base.apk";
constexpr unsigned short kAppPort = 10086;  // the companion app's port on the phone

// Client points of the backup window's controls (its skin lays them out).
constexpr POINT kOptionPoints[] = {{92, 225}, {207, 225}, {322, 225}};
constexpr POINT kBackupRun = {309, 428};
constexpr POINT kRestoreRun = {309, 428};
constexpr POINT kFirstRestorePoint = {652, 140};
constexpr POINT kMainBackup = {260, 305};
constexpr RECT kCompleteLabel = {229, 182, 529, 212};
constexpr RECT kEditButton = {648, 80, 728, 104};  // "编辑" above the list of backups, in blue
// "查看资料" on the main window's my-phone panel, and "备份资料" on the phone data summary.
constexpr POINT kPhoneSummaryButton = {140, 533};
constexpr POINT kSummaryBackup = {261, 199};
// How often the backup window checks the link to the phone service, and how
// many of its checks a backup or restore waits for a link being made.
constexpr DWORD kWindowLinkCheckMs = 5000;
constexpr int kWindowLinkMakingChecks = 24;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Badging(int versionCode) {
    return "package: name='com.vandrell.mrtq' versionCode='" + std::to_string(versionCode) +
           "' versionName='1.0'\r\nlaunchable-activity: name='com.vandrell.mrtq.StartActivity_'  label='' icon=''\r\n";
}

void Click(HWND window, POINT at) { uiharness::PostClick(window, at); }

// The flashing page's "开始刷机" button in the main window, and whether the
// page shows it (in its blue).
constexpr POINT kFlashDecided = {660, 536};
bool FlashDecidedShown(HWND frame) {
    const uiharness::Snapshot shot = uiharness::CaptureScreen(frame);
    if (shot.width <= kFlashDecided.x || shot.height <= kFlashDecided.y) return false;
    return shot.At(kFlashDecided.x, kFlashDecided.y) == 0x1E6FD9u;
}

// What the screen shows of a window, kept beside the tests for a look.
void Screenshot(HWND window, const wchar_t* name) {
    uiharness::PumpFor(800);
    const uiharness::Snapshot shot = uiharness::CaptureScreen(window);
    std::vector<uint32_t> argb(shot.pixels.size());
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | shot.pixels[i];
    const std::wstring folder = testsupport::ProgramFolder() + L"screenshots\\";
    fs::create_directories(folder);
    testsupport::WritePng(folder + name, shot.width, shot.height, argb);
}

// Where a name from the phone would have put a file outside the backup folder.
bool AnyEvilFile(const std::wstring& from, const std::wstring& name = L"evil123.bat") {
    std::wstring folder = from;
    for (;;) {
        if (testsupport::PathExists(folder + L"\\" + name)) return true;
        const size_t cut = folder.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut < 2) return testsupport::PathExists(L"C:\\" + name);
        folder.resize(cut);
    }
}

// The contacts reply naming a folder on the phone (see PutFolderAsContacts).
std::string FolderAsContactsReply(const std::string&) {
    return "backup_1_/storage/emulated/0/doruvadedi/2015-01-02-03-04-06.vcf";
}

// The phone's link ends a moment after the reply being made, as when the
// phone goes away (a responder answers on the phone service's own thread).
void CloseLinkSoon(PhoneServicePeer* const& peer) {
    std::thread([&peer] {
        Sleep(200);
        if (peer) peer->CloseClients();
    }).detach();
}

bool SendToFrame(HWND frame, UINT message, WPARAM wParam) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(frame, message, wParam, 0, SMTO_NORMAL, 60000, &result) != 0;
}

// What the adb server says of the plugged-in phone of adb serial `serial`.
std::string PhoneScenario(const std::string& serial) {
    return "state=device\nserial=" + serial + "\nprop.ro.product.model=MI 4LTE\n";
}

// The adb server's requests that start with `head`.
size_t CountRequests(const std::vector<std::string>& requests, const std::string& head) {
    return std::count_if(requests.begin(), requests.end(),
                         [&](const std::string& request) { return request.compare(0, head.size(), head) == 0; });
}

struct BackupFixture : ::testing::Test {
    AdbServerPeer adb;
    ToolStandIns tools;
    testpeers::WebServicePeer web;
    testsupport::ScratchDir dir;
    testsupport::ScratchDir backups;
    PhoneData data = testpeers::MakePhoneData(120, 300, 60);
    std::unique_ptr<PhoneServiceApp> app;
    std::unique_ptr<PhoneServicePeer> service;
    std::unique_ptr<TorvanikProcess> torvanik;  // ends first, before the peers it talks to

    void SetUp() override {
        ASSERT_TRUE(apptest::CopyInstallation(dir.Path()));
        const std::wstring bin = testsupport::ProgramFolder();
        ASSERT_TRUE(CopyFileW((bin + L"plugin_standin.dll").c_str(), dir.File(L"Brevlin.dll").c_str(), FALSE));
        for (const char* name : {"TORVANIK_API_HOST", "TORVANIK_PAGE_HOST", "TORVANIK_PROBE_HOST"})
            SetEnvironmentVariableA(name, web.HostAndPort().c_str());
        SetEnvironmentVariableW(L"TORVANIK_PLUGIN_LOG", dir.File(L"plugin.log").c_str());
        adb.SetScenario("state=device\nserial=BACKUP01\nprop.ro.product.model=MI 4LTE\n");
        for (const char* devcon : {"devcon_x64", "devcon_x86"})
            tools.Reply(devcon, "Class_FF", "USB\\VID_18D1&PID_4EE7&MI_01\\BACKUP01\r\n    Name: ADB Interface\r\n");
        HMODULE hemlar = LoadLibraryW(L"Hemlar.dll");
        ASSERT_NE(nullptr, hemlar);
        web.SetJson(ShuajiPath("18D1", "4EE7", WideToAnsi(DeviceBridge(hemlar).PhoneVersion())),
                    u8R"({"manufactory":"小米","model":"MI 4LTE","recovery_url":"http://127.0.0.1/rec.img",)"
                    u8R"("largeIconPath":"","phoneType_id":"31","sid":"s31"})");
        testsupport::WriteFileBytes(dir.File(L"gov.apk"), "shipped companion v12");
        SetCompanionVersions(12, 12);
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"TORVANIK_PLUGIN_CLICK_ON_DATA", nullptr);
        for (const char* name : {"TORVANIK_API_HOST", "TORVANIK_PAGE_HOST", "TORVANIK_PROBE_HOST", "TORVANIK_PLUGIN_LOG"})
            SetEnvironmentVariableA(name, nullptr);
    }
    // What aapt reads from the phone's exported copy and from the shipped one.
    void SetCompanionVersions(int phone, int shipped) {
        DeleteFileW(tools.Dir().File(L"aapt.scenario").c_str());
        tools.Reply("aapt", "govTemp.apk", Badging(phone));
        tools.Reply("aapt", "gov.apk", Badging(shipped));
    }
    // The phone folder the adb server and the phone service share.
    std::wstring PhoneRoot() const {
        std::wstring file = adb.PhoneFile(L"/x");
        return file.substr(0, file.size() - 2);
    }
    // The companion app's service, on a port of its own: the program reaches
    // it as on a phone, through its forward of the app's port, and only once
    // it has installed and started the app. Every scenario of the adb server
    // says so from now on.
    void StartService(bool legacy, PhoneServicePeer::Responder responder = nullptr) {
        service.reset();
        app = std::make_unique<PhoneServiceApp>(PhoneRoot(), data, legacy);
        service = std::make_unique<PhoneServicePeer>(responder ? responder : app->Responder());
        adb.ServePhonePort(kAppPort, service->Port());
    }
    void SetBackupFolder(const std::wstring& folder) {
        CreateDirectoryW(folder.c_str(), nullptr);
        WritePrivateProfileStringW(L"BackupDir", L"BackupPath", folder.c_str(), dir.File(L"data\\BrushConfig.dat").c_str());
    }
    std::vector<std::string> PluginLines(const std::string& type) const {
        std::vector<std::string> found;
        for (const std::string& line : Lines(testsupport::ReadFileBytes(dir.File(L"plugin.log"))))
            if (line.compare(0, type.size() + 1, type + "\t") == 0) found.push_back(line);
        return found;
    }
    bool WaitForPlugin(const std::string& type, size_t count, DWORD timeoutMs = 40000) const {
        return uiharness::PumpUntil([&] { return PluginLines(type).size() >= count; }, timeoutMs);
    }
    // Starts the program with the phone identified and the companion app's
    // link made (the counts have reached the plug-in).
    HWND StartLinked(TorvanikProcess& torvanik) {
        HWND frame = torvanik.WaitForFrame();
        if (!frame) return nullptr;
        if (!WaitForPlugin("romflash_connect", 1)) return nullptr;
        PostMessageW(frame, kPrepareHelper, 0, 0);
        if (!WaitForPlugin("romflash_phonedata_status", 1)) return nullptr;
        return frame;
    }
    // Starts the program linked, with the backup window the stand-in plug-in
    // opens once the counts are known ("立即备份") on its backup page and
    // every item chosen; the window, or null. The program ends with the test.
    HWND StartOnBackupPage() {
        SetEnvironmentVariableW(L"TORVANIK_PLUGIN_CLICK_ON_DATA", L"BtnBackupNow");
        StartProgram();
        SetEnvironmentVariableW(L"TORVANIK_PLUGIN_CLICK_ON_DATA", nullptr);
        HWND frame = StartLinked(*torvanik);
        HWND window = frame ? WaitForBackupWindow() : nullptr;
        if (!window) return nullptr;
        Click(window, kMainBackup);
        for (POINT option : kOptionPoints) Click(window, option);  // enabled only for counts above 0
        return window;
    }
    // Starts the program anew, the one before ended first: the plug-in's
    // log starts empty, so the waits for its lines wait for this program's.
    void StartProgram() {
        torvanik.reset();
        DeleteFileW(dir.File(L"plugin.log").c_str());
        torvanik = std::make_unique<TorvanikProcess>(dir.Path());
    }
    // The window the plug-in's click or restore request opens; a busy
    // machine may take seconds to create and show it.
    static HWND WaitForBackupWindow() {
        HWND window = nullptr;
        uiharness::PumpUntil([&] {
            window = FindWindowW(L"ConnectFailDialog", L"Databackup");
            return window && IsWindowVisible(window);
        }, 30000);
        uiharness::PumpFor(500);
        return window;
    }
    std::string ListFile() const { return testsupport::ReadFileBytes(dir.File(L"data\\DataBackRes.xml")); }
    // The phone path FolderAsContactsReply names is a folder, holding a file
    // it lists as "..\\..\\..\\..\\dirtrav.bat" and a plain one.
    void PutFolderAsContacts() {
        const std::wstring folder = adb.PhoneFile(L"/storage/emulated/0/doruvadedi/2015-01-02-03-04-06.vcf");
        fs::create_directories(folder);
        ASSERT_TRUE(testsupport::WriteFileBytes(folder + L"\\evil.bat", "@echo phone bytes"));
        ASSERT_TRUE(testsupport::WriteFileBytes(folder + L"\\plain.txt", "plain"));
        adb.SetScenario("state=device\nserial=BACKUP01\nprop.ro.product.model=MI 4LTE\n"
                        "listname.evil.bat=..\\\\..\\\\..\\\\..\\\\dirtrav.bat\n");
    }
    // A backup of the three items on this PC in `folder`, the only one listed.
    void ListBackupOnPc(const std::wstring& folder, const std::string& stamp) {
        SetBackupFolder(folder);
        const std::wstring base = folder + L"\\" + AnsiToWide(stamp) + L"\\" + AnsiToWide(stamp);
        fs::create_directories(folder + L"\\" + AnsiToWide(stamp));
        for (int bit : {1, 2, 4})
            ASSERT_TRUE(testsupport::WriteFileBytes(base + L"." + AnsiToWide(PhoneData::ExtensionOf(bit)), data.FileOf(bit)));
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.File(L"data\\DataBackRes.xml"),
                                                "<config>\n\t<Element time=\"" + stamp +
                                                    "\" phoneName=\"MI 4LTE\" pathDir=\"" + WideToAnsi(base) +
                                                    "\"/>\n</config>\n"));
    }
    // Starts the program linked and opens the window of the plug-in's
    // restore request (below). The program ends with the test; `frame` is
    // its window.
    HWND OpenRestoreWindow() {
        StartProgram();
        frame = StartLinked(*torvanik);
        return frame ? OpenRestoreWindowAgain() : nullptr;
    }
    // In the running program, the window of the plug-in's restore request,
    // its list loaded and the phone's fresh counts answered (on the link
    // that stands, or on the one a new start of the companion app makes);
    // the window, or null.
    HWND OpenRestoreWindowAgain() {
        const size_t counts = CountRequests(service->Requests(), "queryData");
        if (!SendToFrame(frame, kRomflashRestore, 0)) return nullptr;
        HWND window = WaitForBackupWindow();
        if (!window || !uiharness::PumpUntil([&] {
                const size_t asked = CountRequests(service->Requests(), "queryData");
                return asked > counts && static_cast<size_t>(app->CountsAnswered()) >= asked;
            }, 40000))
            return nullptr;
        uiharness::PumpFor(1500);
        return window;
    }
    HWND frame = nullptr;
    // A restore of the three-item backup listed in `folder`, to the phone
    // BACKUP01 that refuses the messages file (below). The window, or null.
    HWND RestoreRefusingTheMessages(const std::wstring& folder, const std::string& stamp) {
        ListBackupOnPc(folder, stamp);
        StartService(false);
        HWND window = OpenRestoreWindow();
        return window && RestoreRefusingTheMessagesIn(window, stamp, "BACKUP01") ? window : nullptr;
    }
    // The listed backup restored from `window` to the phone of adb serial
    // `serial` that refuses the messages file: the contacts and call records
    // are restored, and the window has ended the restore (its list is back,
    // with "编辑" above it). Whether it came about.
    bool RestoreRefusingTheMessagesIn(HWND window, const std::string& stamp, const std::string& serial) {
        adb.SetScenario(PhoneScenario(serial) + "send.refuse=.xml\n");
        const size_t before = app->RestoreResults().size();
        Click(window, kFirstRestorePoint);
        Click(window, kRestoreRun);
        if (!uiharness::PumpUntil([&] { return app->RestoreResults().size() >= before + 2; }, 60000)) return false;
        const std::vector<std::string> results = app->RestoreResults();
        EXPECT_EQ((std::vector<std::string>{"1:ok", "4:ok"}), std::vector<std::string>(results.begin() + before, results.end()));
        EXPECT_EQ("restore_5_" + stamp + "_" + stamp, LastRestoreRequest());
        // The phone's counts, read after each item it confirmed, are the
        // evidence a retry weighs: the phone has answered them before the
        // test changes it.
        // (A phone whose serial cannot be read is told from no other: nothing
        // is kept for it, and nothing read.)
        if (serial != "unknown" && !CountsAnsweredAfter("restore_5_" + stamp + "_" + stamp, 2)) return false;
        return uiharness::PumpUntil([&] {
            return uiharness::CountTinted(uiharness::CaptureScreen(window), kEditButton, 0) > 20;
        }, 20000);
    }
    // The last restore request the phone service was sent; empty: none.
    std::string LastRestoreRequest() const {
        const std::vector<std::string> requests = service->Requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->compare(0, 8, "restore_") == 0) return *it;
        return std::string();
    }
    // Whether the phone has answered `count` counts requests made after the
    // request `after` (and every counts request before them).
    bool CountsAnsweredAfter(const std::string& after, size_t count) {
        return uiharness::PumpUntil([&] {
            const std::vector<std::string> requests = service->Requests();
            const auto from = std::find(requests.rbegin(), requests.rend(), after);
            if (from == requests.rend()) return false;
            const size_t asked = static_cast<size_t>(std::count(requests.rbegin(), from, std::string("queryData")));
            return asked >= count &&
                   static_cast<size_t>(app->CountsAnswered()) >= CountRequests(requests, "queryData");
        }, 20000);
    }
    void CloseBackupWindow(HWND window) {
        PostMessageW(window, WM_CLOSE, 1, 0);
        ASSERT_TRUE(uiharness::PumpUntil([] { return !FindWindowW(L"ConnectFailDialog", L"Databackup"); }, 10000));
    }
    // The phone's link ends, as when it is unplugged, and is made again at
    // the program's next request.
    void Replug() {
        const int ended = service->Disconnections();
        service->CloseClients();
        ASSERT_TRUE(uiharness::PumpUntil([&] { return service->Disconnections() > ended; }, 10000));
    }
    // The listed backup restored from `window` to the phone of adb serial
    // `serial`; whether "恭喜，还原成功！" came. `before` gets the phone's
    // restore results and `asked` the phone service's requests from before.
    bool RestoreIn(HWND window, const std::string& serial, size_t& before, size_t& asked) {
        adb.SetScenario(PhoneScenario(serial));
        // After a success "开始还原" first brings the list back ("编辑" above it).
        if (uiharness::CountTinted(uiharness::CaptureScreen(window), kEditButton, 0) <= 20) Click(window, kRestoreRun);
        before = app->RestoreResults().size();
        asked = service->Requests().size();
        Click(window, kFirstRestorePoint);
        Click(window, kRestoreRun);
        return uiharness::PumpUntil([&] {
            return uiharness::CountTinted(uiharness::CaptureScreen(window), kCompleteLabel, 8) > 20;
        }, 60000);
    }
    // The phone's restore results since `before`, sorted.
    std::vector<std::string> RestoredSince(size_t before) const {
        std::vector<std::string> results = app->RestoreResults();
        results.erase(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(before));
        std::sort(results.begin(), results.end());
        return results;
    }
    // A retry from `window` on the phone BACKUP01, after a restore of the
    // backup `stamp` that left out the messages: the messages alone are
    // pushed and restored, "恭喜，还原成功！" shows, and the phone holds
    // the backup once. `shot` is the screenshot taken at its end.
    void ExpectTheRetryRestoresTheMessagesAlone(HWND window, const std::string& stamp, const wchar_t* shot) {
        adb.ClearRequests();
        size_t before = 0, asked = 0;
        const bool restored = RestoreIn(window, "BACKUP01", before, asked);
        Screenshot(window, shot);
        ASSERT_TRUE(restored) << ::testing::PrintToString(app->RestoreResults());
        uiharness::PumpFor(1000);
        EXPECT_EQ(std::vector<std::string>{"2:ok"}, RestoredSince(before));
        EXPECT_EQ(std::vector<std::string>{"restore_2_" + stamp + "_" + stamp}, RestoreRequestsSince(asked));
        EXPECT_EQ(1u, CountRequests(adb.Requests(), std::string("sync SEND ") + PhoneServiceApp::kRestoreFolder))
            << ::testing::PrintToString(adb.Requests());
        EXPECT_EQ((std::array<int, 3>{120, 300, 60}), app->Held());
    }
    // The restore requests among the phone service's requests since `asked`.
    std::vector<std::string> RestoreRequestsSince(size_t asked) const {
        std::vector<std::string> found;
        const std::vector<std::string> requests = service->Requests();
        for (size_t i = asked; i < requests.size(); ++i)
            if (requests[i].compare(0, 8, "restore_") == 0) found.push_back(requests[i]);
        return found;
    }
    // Nothing of that folder's copy is on this PC: not the escaping file,
    // not the folder under the backup's stamp.
    void ExpectNothingOfTheFolder(const std::wstring& backupFolder) {
        const std::wstring copy = backupFolder + L"\\2015-01-02-03-04-06\\2015-01-02-03-04-06.vcf";
        EXPECT_FALSE(AnyEvilFile(copy, L"dirtrav.bat"));
        EXPECT_FALSE(AnyEvilFile(dir.Path().substr(0, dir.Path().size() - 1), L"dirtrav.bat"));
        EXPECT_FALSE(testsupport::PathExists(copy));
    }
};

// The three backup-done replies of a phone that names files it never wrote.
std::string UnwrittenBackupReplies() {
    std::string replies;
    for (const char* item : {"1_/storage/emulated/0/doruvadedi/2015-01-02-03-04-05.vcf",
                             "2_/storage/emulated/0/doruvadedi/2015-01-02-03-04-05.xml",
                             "4_/storage/emulated/0/doruvadedi/2015-01-02-03-04-05.vcl"})
        replies += std::string("backup_") + item;
    return replies;
}

// The phone's replies to a backup request with the contacts reply made into
// another text.
PhoneServicePeer::Responder WithContactsReply(const std::unique_ptr<PhoneServiceApp>& app,
                                              std::string (*make)(const std::string& valid)) {
    return [&app, make](const std::string& request) -> std::vector<std::string> {
        auto replies = app->Responder()(request);
        if (request.compare(0, 7, "backup_") != 0 || replies.empty()) return replies;
        std::string& all = replies[0];
        const size_t second = all.find("backup_", 1);
        all = make(all.substr(0, second)) + (second == std::string::npos ? "" : all.substr(second));
        return replies;
    };
}



}  // namespace

// Back up all three items through the window, then restore that backup;
// with the phone's current and legacy storage and a backup folder whose name
// holds a dot and Chinese characters.
TEST_F(BackupFixture, BackUpThroughTheWindowThenRestoreBitForBit) {
    struct Case {
        const char* name;
        bool legacy;
        const wchar_t* folder;
    } cases[] = {
        {"current storage", false, L"plain"},
        {"legacy storage", true, L"plain"},
        {"a dot and Chinese in the folder", false, L"我的.备份"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = backups.File(c.folder);
        fs::remove_all(folder);
        DeleteFileW(dir.File(L"data\\DataBackRes.xml").c_str());
        DeleteFileW(dir.File(L"plugin.log").c_str());
        SetBackupFolder(folder);
        StartService(c.legacy);
        SetEnvironmentVariableW(L"TORVANIK_PLUGIN_CLICK_ON_DATA", L"BtnBackupNow");
        TorvanikProcess torvanik(dir.Path());
        HWND frame = StartLinked(torvanik);
        SetEnvironmentVariableW(L"TORVANIK_PLUGIN_CLICK_ON_DATA", nullptr);
        ASSERT_NE(nullptr, frame);
        EXPECT_EQ(0u, PluginLines("romflash_phonedata_status")[0].find("romflash_phonedata_status\tcontact(120)_msg(300)_calllog(60)\t"));

        // The user opens the backup window once the counts are known...
        HWND window = WaitForBackupWindow();
        ASSERT_NE(nullptr, window);
        Screenshot(window, L"databackup-start.png");
        Click(window, kMainBackup);
        for (POINT option : kOptionPoints) Click(window, option);  // enabled only for counts above 0
        Screenshot(window, L"databackup-chosen.png");
        Click(window, kBackupRun);
        const bool listed = uiharness::PumpUntil([&] {
            return !app->LastStamp().empty() && ListFile().find(app->LastStamp()) != std::string::npos;
        }, 60000);
        if (!listed) Screenshot(window, L"databackup-not-listed.png");  // what the window showed instead
        ASSERT_TRUE(listed) << "phone asked: " << ::testing::PrintToString(service->Requests());
        const std::string stamp = app->LastStamp();
        EXPECT_EQ("backup_7", service->Requests().back());
        const std::wstring base = folder + L"\\" + AnsiToWide(stamp) + L"\\" + AnsiToWide(stamp);
        for (int bit : {1, 2, 4})
            EXPECT_EQ(data.FileOf(bit), testsupport::ReadFileBytes(base + L"." + AnsiToWide(PhoneData::ExtensionOf(bit))))
                << bit;
        Screenshot(window, L"databackup-done.png");
        const std::string list = ListFile();
        EXPECT_EQ(list.find("<Element"), list.rfind("<Element")) << list;  // one entry
        EXPECT_NE(std::string::npos, list.find("<Element time=\"" + stamp + "\" phoneName=\"")) << list;
        EXPECT_NE(std::string::npos, list.find("pathDir=\"" + WideToAnsi(base) + "\"")) << list;
        PostMessageW(window, WM_CLOSE, 1, 0);
        ASSERT_TRUE(uiharness::PumpUntil([] { return !FindWindowW(L"ConnectFailDialog", L"Databackup"); }, 5000));

        // ...and restores the backup from the window the plug-in's request
        // opens, over the link that stands: the request asks the phone's
        // counts on it.
        const int links = service->Connections();
        const size_t counts = CountRequests(service->Requests(), "queryData");
        ASSERT_TRUE(SendToFrame(frame, kRomflashRestore, 0));
        window = WaitForBackupWindow();
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(uiharness::PumpUntil([&] { return CountRequests(service->Requests(), "queryData") > counts; }, 40000));
        EXPECT_EQ(links, service->Connections());
        uiharness::PumpFor(1500);
        Click(window, kFirstRestorePoint);
        Screenshot(window, L"databackup-restore-list.png");
        Click(window, kRestoreRun);
        ASSERT_TRUE(uiharness::PumpUntil([&] { return app->RestoreResults().size() >= 3; }, 60000));
        EXPECT_EQ((std::vector<std::string>{"1:ok", "2:ok", "4:ok"}), app->RestoreResults());
        const auto requests = service->Requests();
        EXPECT_NE(requests.end(), std::find(requests.begin(), requests.end(), "getDir"));
        EXPECT_EQ("restore_7_" + stamp + "_" + stamp, LastRestoreRequest());
        // "恭喜，还原成功！" in green.
        EXPECT_TRUE(uiharness::PumpUntil([&] {
            return uiharness::CountTinted(uiharness::CaptureScreen(window), kCompleteLabel, 8) > 20;
        }, 10000));
        Screenshot(window, L"databackup-restored.png");
        // "开始还原" again restores nothing twice: it asks for a new choice.
        const size_t asked = service->Requests().size();
        Click(window, kRestoreRun);
        uiharness::PumpFor(3000);
        EXPECT_EQ(asked, service->Requests().size()) << ::testing::PrintToString(service->Requests());
        EXPECT_EQ(3u, app->RestoreResults().size());
        Screenshot(window, L"databackup-restore-again.png");
        PostMessageW(window, WM_CLOSE, 1, 0);
        uiharness::PumpUntil([] { return !FindWindowW(L"ConnectFailDialog", L"Databackup"); }, 5000);
    }
}

// A fresh installation has no backup folder set: the backup goes into the
// default "Backup" folder, made when first needed, and is listed.
TEST_F(BackupFixture, AFreshInstallationBacksUpIntoTheDefaultFolder) {
    WritePrivateProfileStringW(L"BackupDir", nullptr, nullptr, dir.File(L"data\\BrushConfig.dat").c_str());
    const std::wstring folder = SettingsFile::DefaultBackupFolder();
    StartService(false);
    HWND window = StartOnBackupPage();
    ASSERT_NE(nullptr, window);
    Click(window, kBackupRun);
    const bool listed = uiharness::PumpUntil([&] {
        return !app->LastStamp().empty() && ListFile().find(app->LastStamp()) != std::string::npos;
    }, 60000);
    if (!listed) Screenshot(window, L"databackup-fresh-not-listed.png");
    ASSERT_TRUE(listed);
    const std::string stamp = app->LastStamp();
    const std::wstring base = folder + L"\\" + AnsiToWide(stamp) + L"\\" + AnsiToWide(stamp);
    for (int bit : {1, 2, 4})
        EXPECT_EQ(data.FileOf(bit), testsupport::ReadFileBytes(base + L"." + AnsiToWide(PhoneData::ExtensionOf(bit))))
            << bit;
    EXPECT_NE(std::string::npos, ListFile().find("pathDir=\"" + WideToAnsi(base) + "\"")) << ListFile();
    fs::remove_all(folder + L"\\" + AnsiToWide(stamp));
}

namespace {

// Client points of the main window's phone buttons and of the backup
// window's "还原数据" (their skins lay them out).
constexpr POINT kBackupNow = {58, 533};
constexpr POINT kRestoreNow = {222, 533};
constexpr POINT kMainRestore = {498, 305};
// The summary's "备份资料", shown (in blue) once the phone's counts came.
constexpr RECT kSummaryBackupArea = {212, 182, 312, 220};

// The program started with the phone plugged in before, and no arrival
// after; the user's first action once the phone shows as connected.
struct StartLinkFixture : BackupFixture {
    enum class First { Backup, Restore, Summary };
    const std::string stamp = "2015-06-07-08-09-20";

    // On the backup page of `window`, showing the phone's counts: the three
    // items chosen and backed up; whether the backup was listed.
    ::testing::AssertionResult BackUpAllThree(HWND window) {
        for (POINT option : kOptionPoints) Click(window, option);  // enabled only for counts above 0
        Click(window, kBackupRun);
        if (uiharness::PumpUntil([&] {
                return !app->LastStamp().empty() && ListFile().find(app->LastStamp()) != std::string::npos;
            }, 60000))
            return ::testing::AssertionSuccess();
        Screenshot(window, L"startlink-backup-not-listed.png");
        return ::testing::AssertionFailure() << "phone asked: " << ::testing::PrintToString(service->Requests());
    }
    // The frame's status line, as the plug-in stand-in reads it.
    std::string Status() {
        static const UINT panelState = RegisterWindowMessageW(L"TorvanikPluginPanelState");
        DWORD_PTR result = 0;
        SendMessageTimeoutW(frame, panelState, 0, 0, SMTO_NORMAL, 10000, &result);
        const std::vector<std::string> lines = PluginLines("panel");
        return lines.empty() ? std::string() : lines.back().substr(lines.back().rfind('\t') + 1);
    }
    // A slow phone (`slowPhone`: what the adb server's scenario adds for it)
    // takes seconds to hand over the companion app's copy, or to install the
    // app, so the app is still starting when the user acts, who does not
    // wait for the phone's counts.
    void FirstActionAtStart(First action, const char* slowPhone) {
        const std::wstring folder = backups.File(L"at-start");
        fs::remove_all(folder);
        DeleteFileW(dir.File(L"data\\DataBackRes.xml").c_str());
        if (action == First::Restore) ListBackupOnPc(folder, stamp);
        else SetBackupFolder(folder);
        StartService(false);
        adb.SetScenario(PhoneScenario("BACKUP01") + slowPhone);
        DeleteFileW(adb.PhoneFile(AnsiToWide(kCompanionApk)).c_str());  // installed anew at each start
        adb.ClearRequests();
        StartProgram();
        frame = torvanik->WaitForFrame();
        ASSERT_NE(nullptr, frame);
        ASSERT_TRUE(WaitForPlugin("romflash_connect", 1, 90000));  // "小米 MI 4LTE 已连接"
        if (action == First::Summary) {
            Click(frame, kPhoneSummaryButton);
            HWND summary = nullptr;
            ASSERT_TRUE(uiharness::PumpUntil([&] {
                summary = FindWindowW(L"PhoneMsg", L"PhoneMsg");
                return summary && IsWindowVisible(summary);
            }, 30000));
            ASSERT_TRUE(WaitForPlugin("romflash_phonedata_status", 1, 60000));
            // Where the link took more than the service check's wait, the
            // authorisation hint stands over the summary: the summary is
            // looked at on top.
            EXPECT_TRUE(uiharness::PumpUntil([&] {
                SetWindowPos(summary, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                return uiharness::CountTinted(uiharness::CaptureScreen(summary), kSummaryBackupArea, 0) > 1000;
            }, 10000));
            Screenshot(summary, L"startlink-summary.png");
        } else {
            Click(frame, action == First::Backup ? kBackupNow : kRestoreNow);
            HWND window = WaitForBackupWindow();
            ASSERT_NE(nullptr, window);
            Click(window, action == First::Backup ? kMainBackup : kMainRestore);
            // The phone's counts, which reach the plug-in's page in the same
            // handling as the window, tell the link stands; the window has
            // them before the next click.
            if (!*slowPhone) {
                ASSERT_TRUE(WaitForPlugin("romflash_phonedata_status", 1, 60000));
            }
            if (action == First::Backup) {
                Screenshot(window, L"startlink-backup-counts.png");
                ASSERT_TRUE(BackUpAllThree(window));
                const std::wstring base =
                    folder + L"\\" + AnsiToWide(app->LastStamp()) + L"\\" + AnsiToWide(app->LastStamp());
                for (int bit : {1, 2, 4})
                    EXPECT_EQ(data.FileOf(bit),
                              testsupport::ReadFileBytes(base + L"." + AnsiToWide(PhoneData::ExtensionOf(bit))))
                        << bit;
            } else {
                Click(window, kFirstRestorePoint);
                Click(window, kRestoreRun);
                const bool restored = uiharness::PumpUntil([&] { return app->RestoreResults().size() >= 3; }, 180000);
                if (!restored) Screenshot(window, L"startlink-not-restored.png");
                ASSERT_TRUE(restored) << "phone asked: " << ::testing::PrintToString(service->Requests());
                EXPECT_EQ((std::vector<std::string>{"1:ok", "2:ok", "4:ok"}), RestoredSince(0));
                EXPECT_EQ("restore_7_" + stamp + "_" + stamp, LastRestoreRequest());
                EXPECT_TRUE(uiharness::PumpUntil([&] {
                    return uiharness::CountTinted(uiharness::CaptureScreen(window), kCompleteLabel, 8) > 20;
                }, 10000));
                Screenshot(window, L"startlink-restored.png");
            }
            // One link, whichever asked for it first: the start-up's or the window's.
            EXPECT_EQ(1, service->Connections());
        }
        // The link was made as a phone needs it: the app started, the port forwarded.
        const std::vector<std::string> requests = adb.Requests();
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& r) {
            return r.find("shell:am start") != std::string::npos && r.find("com.vandrell.mrtq") != std::string::npos;
        })) << ::testing::PrintToString(requests);
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& r) {
            return r.find("forward:tcp:10086") != std::string::npos;
        })) << ::testing::PrintToString(requests);
    }
};

}  // namespace

// The phone is plugged in before the program starts, and no arrival comes
// after: the program identifies it, starts its companion app and links to
// it by itself, and the user's first action once the phone shows as
// connected succeeds. Nothing here asks for the companion app or the link
// in the program's stead.
TEST_F(StartLinkFixture, APhonePresentAtStartIsLinkedForTheUsersFirstAction) {
    const struct {
        const char* name;
        First action;
        const char* slowPhone;
    } cases[] = {
        {"立即备份, a whole backup", First::Backup, ""},
        {"恢复资料, a restore", First::Restore, ""},
        {"恢复资料 at once, while a slow phone still starts the companion app", First::Restore, "recv.hold=8000\n"},
        // The link stands some 30-50 s after the phone shows as connected,
        // while the window checks it every 5 s.
        {"恢复资料 at once, while the companion app takes 30 s to install", First::Restore, "pm.install.hold=30000\n"},
        {"查看资料", First::Summary, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirstActionAtStart(c.action, c.slowPhone);
    }
}

// The companion app would not start when the phone was found at start (the
// phone was locked): no link stands, and the program says so. Once the phone
// lets it start, "立即备份" starts the app and the link itself, and the window
// shows the phone's counts when they come, so a whole backup can be made.
TEST_F(StartLinkFixture, TheBackupWindowOpenedWithNoLinkStandingStartsOne) {
    const std::string refused = "shell.am start --user 0 -n com.vandrell.mrtq/com.vandrell.mrtq.StartActivity_=Error: "
                                "Activity not started, the screen is locked\n";
    adb.SetScenario(PhoneScenario("BACKUP01") + refused);
    const std::wstring folder = backups.File(L"no-link");
    SetBackupFolder(folder);
    StartService(false);
    StartProgram();
    frame = torvanik->WaitForFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return Status() == u8"手机助手未能启动，请解锁手机后重试"; }, 120000))
        << Status();
    EXPECT_EQ(0, service->Connections());

    adb.SetScenario(PhoneScenario("BACKUP01"));
    Click(frame, kBackupNow);
    HWND window = WaitForBackupWindow();
    ASSERT_NE(nullptr, window);
    Click(window, kMainBackup);
    ASSERT_TRUE(WaitForPlugin("romflash_phonedata_status", 1, 60000));
    EXPECT_TRUE(BackUpAllThree(window));
    EXPECT_EQ(1, service->Connections());
    // The panel says what is so now: the app started and linked.
    EXPECT_EQ(std::string(u8"小米 MI 4LTE 已连接"), Status());
}

namespace {

// Installs of an app the phone was asked for.
size_t Installs(const std::vector<std::string>& requests) {
    return std::count_if(requests.begin(), requests.end(),
                         [](const std::string& r) { return r.find("shell:pm install") != std::string::npos; });
}

// The same program start with a phone that has no companion app yet and
// takes its time over installing it: the program installs and starts it on
// its own once the phone is identified.
struct SlowInstallFixture : StartLinkFixture {
    // Starts the program for a phone whose install takes `installMs`; the
    // frame once "… 已连接" shows.
    HWND StartWithSlowInstall(DWORD installMs, const std::string& more = "") {
        adb.SetScenario(PhoneScenario("BACKUP01") + "pm.install.hold=" + std::to_string(installMs) + "\n" + more);
        DeleteFileW(adb.PhoneFile(AnsiToWide(kCompanionApk)).c_str());
        adb.ClearRequests();
        StartProgram();
        frame = torvanik->WaitForFrame();
        return frame && WaitForPlugin("romflash_connect", 1, 90000) ? frame : nullptr;
    }
};

}  // namespace

// While the program's own start of the companion app installs it (a phone
// found at start without the app), "查看资料" and "立即备份" start no second
// install and no second start beside it: they get the link that start
// makes, the one link of the run.
TEST_F(SlowInstallFixture, AUsersRequestDuringTheStartUpsInstallStartsNoSecondOne) {
    const struct {
        const char* name;
        POINT button;
    } cases[] = {
        {"查看资料", kPhoneSummaryButton},
        {"立即备份", kBackupNow},
    };
    SetBackupFolder(backups.File(L"second-install"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartService(false);
        ASSERT_NE(nullptr, StartWithSlowInstall(15000));
        Click(frame, c.button);
        ASSERT_TRUE(WaitForPlugin("romflash_phonedata_status", 1, 120000))
            << ::testing::PrintToString(adb.Requests());
        uiharness::PumpFor(3000);
        const std::vector<std::string> requests = adb.Requests();
        EXPECT_EQ(1u, Installs(requests)) << ::testing::PrintToString(requests);
        EXPECT_EQ(1, service->Connections());
        EXPECT_EQ(testsupport::ReadFileBytes(dir.File(L"gov.apk")),
                  testsupport::ReadFileBytes(adb.PhoneFile(AnsiToWide(kCompanionApk))));
    }
}

// A restore started at once while the program's own start of the companion
// app is under way, whose link then is not made: the companion app will not
// start (the phone is locked) and nothing answers on the service's port, or
// the install never ends. The restore ends without "恭喜，还原成功！", its
// list back and nothing pushed: at once once the link failed, or after its
// bound of link checks for a link never made.
TEST_F(SlowInstallFixture, ARestoreWhoseLinkFailsOrIsNeverMadeEndsWithoutSuccess) {
    const std::string locked = "shell.am start --user 0 -n com.vandrell.mrtq/com.vandrell.mrtq.StartActivity_=Error: "
                               "Activity not started, the screen is locked\n";
    const struct {
        const char* name;
        DWORD installMs;
        std::string more;
        bool made;  // the link is made and fails; else it is never made
    } cases[] = {
        {"the link fails while being made", 5000, locked, true},
        {"the link never made", 600000, "", false},
    };
    const std::wstring folder = backups.File(L"link-not-made");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListBackupOnPc(folder, stamp);
        service.reset();  // nothing answers on the service's port
        ASSERT_NE(nullptr, StartWithSlowInstall(c.installMs, c.more));
        Click(frame, kRestoreNow);
        HWND window = WaitForBackupWindow();
        ASSERT_NE(nullptr, window);
        Click(window, kMainRestore);
        Click(window, kFirstRestorePoint);
        Click(window, kRestoreRun);
        const ULONGLONG clicked = GetTickCount64();
        const auto ended = [&] {
            const uiharness::Snapshot shot = uiharness::CaptureScreen(window);
            return uiharness::CountTinted(shot, kEditButton, 0) > 20 || uiharness::CountTinted(shot, kCompleteLabel, 8) > 20;
        };
        const DWORD bound = kWindowLinkMakingChecks * kWindowLinkCheckMs;
        if (c.made) {
            ASSERT_TRUE(uiharness::PumpUntil([&] { return Status() == u8"手机助手未能启动，请解锁手机后重试"; },
                                             bound - 20000))
                << Status();
            // The failed link is told at once, long before the bound.
            EXPECT_TRUE(uiharness::PumpUntil(ended, 15000));
            EXPECT_LT(GetTickCount64() - clicked, bound - 5000);
        } else {
            EXPECT_TRUE(uiharness::PumpUntil(ended, bound + 60000));
            EXPECT_GE(GetTickCount64() - clicked, bound - 5000);
            EXPECT_GE(Installs(adb.Requests()), 1u);  // the program's own start is in its install
        }
        uiharness::PumpFor(2000);
        Screenshot(window, c.made ? L"startlink-link-failed.png" : L"startlink-link-never-made.png");
        EXPECT_EQ(0, uiharness::CountTinted(uiharness::CaptureScreen(window), kCompleteLabel, 8));
        EXPECT_GT(uiharness::CountTinted(uiharness::CaptureScreen(window), kEditButton, 0), 20);
        EXPECT_EQ(0u, CountRequests(adb.Requests(), std::string("sync SEND ") + PhoneServiceApp::kRestoreFolder))
            << ::testing::PrintToString(adb.Requests());
        torvanik.reset();
    }
}

// A phone (or any program answering on its port) names a file outside the
// backup folder, or a folder holding a file whose name reaches outside: the
// item fails, nothing is written outside the folder and nothing is listed.
TEST_F(BackupFixture, ANameReachingOutsideTheBackupFolderFailsTheItemInTheWindow) {
    const struct {
        const char* name;
        std::string (*contacts)(const std::string& valid);
        bool folderOnPhone;
    } cases[] = {
        {"a name reaching outside",
         [](const std::string&) {
             return std::string("backup_1_/storage/emulated/0/doruvadedi/..\\..\\..\\..\\evil123.bat");
         },
         false},
        {"a folder holding a name reaching outside", FolderAsContactsReply, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = backups.File(c.folderOnPhone ? L"traversal-folder" : L"traversal");
        SetBackupFolder(folder);
        if (c.folderOnPhone) PutFolderAsContacts();
        StartService(false, WithContactsReply(app, c.contacts));
        HWND window = StartOnBackupPage();
        ASSERT_NE(nullptr, window);
        Click(window, kBackupRun);
        ASSERT_TRUE(service->WaitForRequests(2, 20000));
        uiharness::PumpFor(5000);
        Screenshot(window, c.folderOnPhone ? L"databackup-refused-folder.png" : L"databackup-refused-name.png");
        EXPECT_FALSE(AnyEvilFile(folder));
        EXPECT_FALSE(AnyEvilFile(dir.Path().substr(0, dir.Path().size() - 1)));
        if (c.folderOnPhone) ExpectNothingOfTheFolder(folder);
        EXPECT_EQ(std::string::npos, ListFile().find("<Element")) << ListFile();
        torvanik.reset();
    }
}

// The list file is held open by another program (share mode 0) while a
// backup completes: the entry is kept and written once the list is free.
TEST_F(BackupFixture, ABackupCompletedWhileTheListIsHeldIsListedOnceItIsFree) {
    const std::wstring folder = backups.File(L"held");
    SetBackupFolder(folder);
    StartService(false);
    HWND window = StartOnBackupPage();
    ASSERT_NE(nullptr, window);
    const std::wstring list = dir.File(L"data\\DataBackRes.xml");
    ASSERT_TRUE(uiharness::PumpUntil([&] { return testsupport::PathExists(list); }, 10000));
    HANDLE holder = CreateFileW(list.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    Click(window, kBackupRun);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !app->LastStamp().empty(); }, 30000));
    const std::wstring base = folder + L"\\" + AnsiToWide(app->LastStamp()) + L"\\" + AnsiToWide(app->LastStamp());
    ASSERT_TRUE(uiharness::PumpUntil([&] { return testsupport::PathExists(base + L".vcl"); }, 30000));
    uiharness::PumpFor(3000);
    Screenshot(window, L"databackup-list-held.png");
    CloseHandle(holder);
    EXPECT_TRUE(uiharness::PumpUntil([&] {
        return ListFile().find("pathDir=\"" + WideToAnsi(base) + "\"") != std::string::npos;
    }, 15000)) << ListFile();
    Screenshot(window, L"databackup-list-freed.png");
}

// The companion app closes the connection during a restore: the restore ends
// with its failure text and can be started again, which reaches the phone.
TEST_F(BackupFixture, ARestoreWhoseConnectionClosesEndsAndCanStartAgain) {
    const std::wstring folder = backups.File(L"restore-closed");
    SetBackupFolder(folder);
    const std::string stamp = "2015-06-07-08-09-10";
    const std::wstring base = folder + L"\\" + AnsiToWide(stamp) + L"\\" + AnsiToWide(stamp);
    fs::create_directories(folder + L"\\" + AnsiToWide(stamp));
    ASSERT_TRUE(testsupport::WriteFileBytes(base + L".vcf", data.FileOf(1)));
    ASSERT_TRUE(testsupport::WriteFileBytes(
        dir.File(L"data\\DataBackRes.xml"),
        "<config>\n\t<Element time=\"" + stamp + "\" phoneName=\"MI 4LTE\" pathDir=\"" + WideToAnsi(base) + "\"/>\n</config>\n"));
    PhoneServicePeer* peer = nullptr;
    // Shared with the responder, which may answer until the program ends.
    auto getDirs = std::make_shared<std::atomic<int>>(0);
    StartService(false, [&peer, getDirs, this](const std::string& request) -> std::vector<std::string> {
        if (request == "getDir" && ++*getDirs == 1) {
            CloseLinkSoon(peer);
            return {};
        }
        return app->Responder()(request);
    });
    peer = service.get();
    TorvanikProcess torvanik(dir.Path());
    HWND frame = StartLinked(torvanik);
    ASSERT_NE(nullptr, frame);
    const size_t counts = CountRequests(service->Requests(), "queryData");
    ASSERT_TRUE(SendToFrame(frame, kRomflashRestore, 0));
    HWND window = WaitForBackupWindow();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return CountRequests(service->Requests(), "queryData") > counts; }, 40000));
    uiharness::PumpFor(1500);
    Click(window, kFirstRestorePoint);
    Click(window, kRestoreRun);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return service->Disconnections() > 0 && *getDirs == 1; }, 30000));
    // The window notices the closed link within its check and says so.
    uiharness::PumpFor(kWindowLinkCheckMs + 2000);
    Screenshot(window, L"databackup-restore-closed.png");
    Click(window, kFirstRestorePoint);
    Click(window, kRestoreRun);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return app->RestoreResults().size() >= 1; }, 60000));
    EXPECT_EQ(std::vector<std::string>{"1:ok"}, app->RestoreResults());
    EXPECT_EQ(2, *getDirs);
    peer = nullptr;
}

// The phone refuses the messages file of a restore: the contacts and call
// records are restored, and the window ends with a failure text that names
// the messages, not with "恭喜，还原成功！". The retry the text asks for,
// with the same backup chosen again, restores only the messages: the phone
// adds what it restores and would hold the contacts and call records twice.
TEST_F(BackupFixture, ARestoreWhosePhoneRefusesOneFileIsNoSuccessAndItsRetryRestoresOnlyThatFile) {
    const std::string stamp = "2015-06-07-08-09-11";
    HWND window = RestoreRefusingTheMessages(backups.File(L"refused"), stamp);
    ASSERT_NE(nullptr, window);
    Screenshot(window, L"databackup-restore-refused.png");
    EXPECT_EQ(0, uiharness::CountTinted(uiharness::CaptureScreen(window), kCompleteLabel, 8));
    EXPECT_EQ(2u, app->RestoreResults().size());

    adb.SetScenario("state=device\nserial=BACKUP01\nprop.ro.product.model=MI 4LTE\n");
    Click(window, kFirstRestorePoint);
    Click(window, kRestoreRun);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return app->RestoreResults().size() >= 3; }, 60000));
    EXPECT_EQ((std::vector<std::string>{"1:ok", "4:ok", "2:ok"}), app->RestoreResults());
    EXPECT_EQ("restore_2_" + stamp + "_" + stamp, LastRestoreRequest());
    EXPECT_TRUE(uiharness::PumpUntil([&] {
        return uiharness::CountTinted(uiharness::CaptureScreen(window), kCompleteLabel, 8) > 20;
    }, 10000));
    Screenshot(window, L"databackup-restore-retried.png");
    uiharness::PumpFor(2000);
    EXPECT_EQ(3u, app->RestoreResults().size());
}

// A restore to one phone ends in part (the phone refuses the messages), and
// the retry is made with another phone plugged in, of another adb serial and
// with its own companion app: that phone gets the whole backup, each item
// pushed and restored once, and the window shows "恭喜，还原成功！" only
// once all three are restored there.
TEST_F(BackupFixture, ARetryOnAnotherPhoneAfterAPartialRestoreRestoresTheWholeBackupThere) {
    const std::string stamp = "2015-06-07-08-09-12";
    HWND window = RestoreRefusingTheMessages(backups.File(L"other-phone"), stamp);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(0, uiharness::CountTinted(uiharness::CaptureScreen(window), kCompleteLabel, 8));

    adb.SetScenario("state=device\nserial=BACKUP02\nprop.ro.product.model=MI 4LTE\n");
    adb.ClearRequests();
    StartService(false);
    Click(window, kFirstRestorePoint);
    Click(window, kRestoreRun);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return app->RestoreResults().size() >= 3; }, 60000));
    EXPECT_TRUE(uiharness::PumpUntil([&] {
        return uiharness::CountTinted(uiharness::CaptureScreen(window), kCompleteLabel, 8) > 20;
    }, 10000));
    uiharness::PumpFor(2000);
    std::vector<std::string> restored = app->RestoreResults();
    std::sort(restored.begin(), restored.end());
    EXPECT_EQ((std::vector<std::string>{"1:ok", "2:ok", "4:ok"}), restored);
    EXPECT_EQ("restore_7_" + stamp + "_" + stamp, LastRestoreRequest());
    // Each file once into the restore folder (after its copy to the legacy storage).
    EXPECT_EQ(3u, CountRequests(adb.Requests(), std::string("sync SEND ") + PhoneServiceApp::kRestoreFolder))
        << ::testing::PrintToString(adb.Requests());
}

// A restore ends in part (the phone refuses the messages); the user closes
// the backup window, opens a new one and restores the same backup, the
// program running all along. The same phone gets only what it lacks, so each
// record stands once on it; another phone, or one whose serial cannot be
// read, gets the whole backup. Each file is pushed once, and the window
// shows "恭喜，还原成功！" once the phone confirmed every item asked for.
TEST_F(BackupFixture, ARetryFromANewWindowRestoresOnTheSamePhoneOnlyWhatThePartialRestoreLeft) {
    const struct {
        const char* name;
        std::string stamp;  // each case restores a backup of its own
        const char* first;  // the adb serial of the phone of the restore in part
        const char* retry;  // the adb serial of the retry's phone
        std::vector<std::string> restored;  // by the retry
    } cases[] = {
        {"the same phone", "2015-06-07-08-09-13", "BACKUP01", "BACKUP01", {"2:ok"}},
        {"another phone", "2015-06-07-08-09-14", "BACKUP01", "BACKUP02", {"1:ok", "2:ok", "4:ok"}},
        {"a phone whose serial cannot be read", "2015-06-07-08-09-15", "unknown", "unknown",
         {"1:ok", "2:ok", "4:ok"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListBackupOnPc(backups.File(AnsiToWide(c.stamp)), c.stamp);
        StartService(false);
        // Each window opens with the phone the program started with.
        adb.SetScenario(PhoneScenario("BACKUP01"));
        HWND window = torvanik ? OpenRestoreWindowAgain() : OpenRestoreWindow();
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(RestoreRefusingTheMessagesIn(window, c.stamp, c.first));
        PostMessageW(window, WM_CLOSE, 1, 0);
        ASSERT_TRUE(uiharness::PumpUntil([] { return !FindWindowW(L"ConnectFailDialog", L"Databackup"); }, 10000));

        adb.SetScenario(PhoneScenario("BACKUP01"));
        window = OpenRestoreWindowAgain();
        ASSERT_NE(nullptr, window);
        adb.SetScenario(PhoneScenario(c.retry));
        adb.ClearRequests();
        const size_t before = app->RestoreResults().size();
        const size_t asked = service->Requests().size();
        Click(window, kFirstRestorePoint);
        Click(window, kRestoreRun);
        const bool restored = uiharness::PumpUntil([&] {
            return uiharness::CountTinted(uiharness::CaptureScreen(window), kCompleteLabel, 8) > 20;
        }, 60000);
        Screenshot(window, L"databackup-new-window-retry.png");
        ASSERT_TRUE(restored) << ::testing::PrintToString(app->RestoreResults());
        std::vector<std::string> results = app->RestoreResults();
        results.erase(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(before));
        std::sort(results.begin(), results.end());
        EXPECT_EQ(c.restored, results);
        const std::vector<std::string> requests = service->Requests();
        int mask = 0;
        for (const std::string& result : c.restored) mask |= std::stoi(result);
        EXPECT_EQ(1, std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(asked), requests.end(),
                                   [](const std::string& request) { return request.compare(0, 8, "restore_") == 0; }))
            << ::testing::PrintToString(requests);
        EXPECT_EQ("restore_" + std::to_string(mask) + "_" + c.stamp + "_" + c.stamp, LastRestoreRequest());
        EXPECT_EQ(c.restored.size(), CountRequests(adb.Requests(), std::string("sync SEND ") + PhoneServiceApp::kRestoreFolder))
            << ::testing::PrintToString(adb.Requests());
        PostMessageW(window, WM_CLOSE, 1, 0);
        ASSERT_TRUE(uiharness::PumpUntil([] { return !FindWindowW(L"ConnectFailDialog", L"Databackup"); }, 10000));
    }
}

// A restore ends in part (the phone, holding nothing before, refuses the
// messages); before the retry of the same backup what that restore put on
// the phone is gone, or the retry's phone is another one, or the program was
// started anew. The retry restores the whole backup, each file pushed once,
// and "恭喜，还原成功！" shows only once the phone holds all of it. A phone
// wiped holds the backup once at the end.
TEST_F(BackupFixture, ARetryWhereWhatThePartialRestorePutIsGoneRestoresTheWholeBackup) {
    const std::array<int, 3> backupOnce = {120, 300, 60};
    const std::array<int, 3> twiceContactsAndCalls = {240, 300, 120};
    const struct {
        const char* name;
        std::string stamp;   // each case restores a backup of its own
        const char* serial;  // the phone's adb serial at both restores
        void (*between)(BackupFixture& test, HWND& window);
        std::array<int, 3> held;  // what the phone holds at the end
    } cases[] = {
        {"the phone wiped and plugged back, the same window", "2015-06-07-08-09-20", "BACKUP01",
         [](BackupFixture& test, HWND&) {
             test.app->Wipe();
             test.Replug();
         },
         backupOnce},
        {"the phone wiped, a new window", "2015-06-07-08-09-21", "BACKUP01",
         [](BackupFixture& test, HWND& window) {
             test.CloseBackupWindow(window);
             test.app->Wipe();
             window = test.OpenRestoreWindowAgain();
         },
         backupOnce},
        {"a whole restore while the serial read \"unknown\", then a reset", "2015-06-07-08-09-22", "BACKUP01",
         [](BackupFixture& test, HWND& window) {
             size_t before = 0, asked = 0;
             ASSERT_TRUE(test.RestoreIn(window, "unknown", before, asked));
             EXPECT_EQ((std::vector<std::string>{"1:ok", "2:ok", "4:ok"}), test.RestoredSince(before));
             test.app->Wipe();
             test.Replug();
         },
         backupOnce},
        {"another phone reporting the same serial", "2015-06-07-08-09-23", "0123456789ABCDEF",
         [](BackupFixture& test, HWND& window) {
             test.CloseBackupWindow(window);
             test.StartService(false);  // that phone's own companion app, its phone empty
             test.app->Wipe();
             window = test.OpenRestoreWindowAgain();
         },
         backupOnce},
        // Its counts come back as high as before (contacts synced from an
        // account): only the flash tells that the backup's records are gone.
        {"the phone flashed by this program", "2015-06-07-08-09-24", "BACKUP01",
         [](BackupFixture& test, HWND&) {
             test.adb.ClearRequests();
             testsupport::HeldFlashMark flash;
             ASSERT_TRUE(uiharness::PumpUntil([&] {
                 return CountRequests(test.adb.Requests(), "host:get-serialno") > 0;
             }, 20000)) << ::testing::PrintToString(test.adb.Requests());
             flash.Release();
             test.Replug();
         },
         twiceContactsAndCalls},
        {"a new start of the program", "2015-06-07-08-09-25", "BACKUP01",
         [](BackupFixture& test, HWND& window) { window = test.OpenRestoreWindow(); },
         twiceContactsAndCalls},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListBackupOnPc(backups.File(AnsiToWide(c.stamp)), c.stamp);
        StartService(false);
        app->Wipe();
        adb.SetScenario(PhoneScenario(c.serial));
        HWND window = torvanik ? OpenRestoreWindowAgain() : OpenRestoreWindow();
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(RestoreRefusingTheMessagesIn(window, c.stamp, c.serial));
        EXPECT_EQ((std::array<int, 3>{120, 0, 60}), app->Held());
        c.between(*this, window);
        ASSERT_NE(nullptr, window);

        adb.ClearRequests();
        size_t before = 0, asked = 0;
        const bool restored = RestoreIn(window, c.serial, before, asked);
        Screenshot(window, L"databackup-retry-whole.png");
        ASSERT_TRUE(restored) << ::testing::PrintToString(app->RestoreResults());
        uiharness::PumpFor(1000);
        EXPECT_EQ((std::vector<std::string>{"1:ok", "2:ok", "4:ok"}), RestoredSince(before));
        EXPECT_EQ(std::vector<std::string>{"restore_7_" + c.stamp + "_" + c.stamp}, RestoreRequestsSince(asked))
            << ::testing::PrintToString(service->Requests());
        EXPECT_EQ(3u, CountRequests(adb.Requests(), std::string("sync SEND ") + PhoneServiceApp::kRestoreFolder))
            << ::testing::PrintToString(adb.Requests());
        EXPECT_EQ(c.held, app->Held());
        CloseBackupWindow(window);
    }
}

// The companion app's service starts anew (its link ends on the phone) just
// as the plug-in asks for the restore window, and adb passes that end on to
// the PC only after the window's counts request went into the link: the
// counts are asked again on the link of the app's next start.
TEST_F(BackupFixture, CountsAskedIntoALinkThePhoneHadClosedAreAskedAgainOnTheNextLink) {
    ListBackupOnPc(backups.File(L"link-closed-before-counts"), "2015-06-07-08-09-40");
    StartService(false);
    HWND window = OpenRestoreWindow();
    ASSERT_NE(nullptr, window);
    CloseBackupWindow(window);
    adb.SetScenario(PhoneScenario("BACKUP01") + "forward.close.lag=20000\n");
    adb.ClearRequests();
    StartService(false);
    window = OpenRestoreWindowAgain();
    EXPECT_EQ(1u, CountRequests(adb.Requests(), "forward:closed-late")) << ::testing::PrintToString(adb.Requests());
    ASSERT_NE(nullptr, window) << ::testing::PrintToString(adb.Requests());
    CloseBackupWindow(window);
}

// The user closes the window once the restore request has gone to the
// phone, which then restores the contacts and call records (it refused the
// messages file). What it confirmed is recorded all the same: the retry
// from a new window restores only the messages, and every record stands
// once on the phone.
TEST_F(BackupFixture, AWindowClosedAfterItsRestoreRequestStillRecordsWhatThePhoneConfirmed) {
    const std::string stamp = "2015-06-07-08-09-26";
    const std::string request = "restore_5_" + stamp + "_" + stamp;
    ListBackupOnPc(backups.File(L"closed-after-request"), stamp);
    // The phone answers the restore request once the window is gone
    // (shared with the responder, which may answer until the program ends).
    auto windowGone = std::make_shared<std::atomic<bool>>(false);
    StartService(false, [this, windowGone](const std::string& asked) -> std::vector<std::string> {
        if (asked.compare(0, 8, "restore_") == 0)
            for (int i = 0; i < 3000 && !*windowGone; ++i) Sleep(20);
        return app->Responder()(asked);
    });
    app->Wipe();
    HWND window = OpenRestoreWindow();
    ASSERT_NE(nullptr, window);
    adb.SetScenario(PhoneScenario("BACKUP01") + "send.refuse=.xml\n");
    Click(window, kFirstRestorePoint);
    Click(window, kRestoreRun);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return LastRestoreRequest() == request; }, 60000))
        << ::testing::PrintToString(service->Requests());
    CloseBackupWindow(window);
    *windowGone = true;
    ASSERT_TRUE(uiharness::PumpUntil([&] { return app->RestoreResults().size() >= 2; }, 30000));
    EXPECT_EQ((std::vector<std::string>{"1:ok", "4:ok"}), app->RestoreResults());
    ASSERT_TRUE(CountsAnsweredAfter(request, 2));

    window = OpenRestoreWindowAgain();
    ASSERT_NE(nullptr, window);
    ExpectTheRetryRestoresTheMessagesAlone(window, stamp, L"databackup-closed-after-request-retry.png");
}

// The user closes the window while the phone takes its time over the
// restore's pushes (each file goes to the legacy storage first): the main
// window answers at once, and nothing more reaches the phone: no second
// push, no restore request.
TEST_F(BackupFixture, ClosingTheWindowDuringTheRestoresPushesLeavesTheProgramAnswering) {
    constexpr DWORD kHoldMs = 12000;
    ListBackupOnPc(backups.File(L"closed"), "2015-06-07-08-09-12");
    adb.SetScenario("state=device\nserial=BACKUP01\nprop.ro.product.model=MI 4LTE\nsend.hold=" +
                    std::to_string(kHoldMs) + "\n");
    StartService(false);
    HWND window = OpenRestoreWindow();
    ASSERT_NE(nullptr, window);
    adb.ClearRequests();
    Click(window, kFirstRestorePoint);
    Click(window, kRestoreRun);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return CountRequests(adb.Requests(), "sync SEND") == 3; }, 60000))
        << ::testing::PrintToString(adb.Requests());
    PostMessageW(window, WM_CLOSE, 1, 0);
    ASSERT_TRUE(uiharness::PumpUntil([] { return !FindWindowW(L"ConnectFailDialog", L"Databackup"); }, 10000));
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &result) != 0);
    uiharness::PumpFor(kHoldMs + 3000);
    const std::vector<std::string> requests = adb.Requests();
    EXPECT_EQ(3u, CountRequests(requests, "sync SEND")) << ::testing::PrintToString(requests);
    for (const std::string& request : service->Requests()) EXPECT_NE(0u, request.find("restore_")) << request;
    EXPECT_TRUE(SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &result) != 0);
}

// The link drops after the first of three files: that file is copied, the
// backup never completes and the list of backups gains nothing; the backup
// can then be started again from the same window, and completes.
TEST_F(BackupFixture, ADroppedLinkLeavesNothingHalfRecorded) {
    const std::wstring folder = backups.File(L"dropped");
    SetBackupFolder(folder);
    PhoneServicePeer* peer = nullptr;
    auto backupsAsked = std::make_shared<std::atomic<int>>(0);  // shared with the responder
    StartService(false, [&peer, backupsAsked, this](const std::string& request) -> std::vector<std::string> {
        auto replies = app->Responder()(request);
        if (request.compare(0, 7, "backup_") != 0 || replies.empty() || ++*backupsAsked > 1) return replies;
        const std::string all = replies[0];
        const size_t second = all.find("backup_", 1);
        std::thread([&peer] {
            Sleep(300);
            if (peer) peer->CloseClients();
        }).detach();
        return {all.substr(0, second)};
    });
    peer = service.get();
    HWND window = StartOnBackupPage();
    ASSERT_NE(nullptr, window);
    Click(window, kBackupRun);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return service->Disconnections() > 0; }, 30000));
    const std::string stamp = app->LastStamp();
    const std::wstring contacts = folder + L"\\" + AnsiToWide(stamp) + L"\\" + AnsiToWide(stamp) + L".vcf";
    EXPECT_TRUE(uiharness::PumpUntil([&] { return testsupport::PathExists(contacts); }, 10000));
    uiharness::PumpFor(3000);
    EXPECT_EQ(std::string::npos, ListFile().find("<Element")) << ListFile();

    // Once the window has told the lost link, "开始备份" starts the backup
    // again over a new link.
    uiharness::PumpFor(kWindowLinkCheckMs + 2000);
    Screenshot(window, L"databackup-dropped.png");
    Click(window, kBackupRun);
    EXPECT_TRUE(uiharness::PumpUntil([&] { return *backupsAsked == 2; }, 30000));
    const bool listed = uiharness::PumpUntil([&] {
        return app->LastStamp() != stamp && ListFile().find(app->LastStamp()) != std::string::npos;
    }, 60000);
    Screenshot(window, L"databackup-retried.png");
    EXPECT_TRUE(listed) << ListFile();
    peer = nullptr;
    service.reset();
}

// The plug-in's backup before flashing (items 1, 2 and 4): the frame copies
// each file and reports each item only once its copy is on this PC; a file
// that never arrives, or a name that could reach outside the backup folder,
// is reported as failed. A backup whose every item arrived is listed as the
// backup window lists its own; any other is not.
TEST_F(BackupFixture, ThePluginsBackupReportsEachItemAfterItsCopy) {
    struct Case {
        const char* name;
        bool legacy;
        bool missing;
        std::string (*contacts)(const std::string& valid);  // the contacts reply made into another, or null
        std::vector<std::string> expected;
        bool listed;
    } cases[] = {
        {"files arrive", false, false, nullptr, {"1\t1", "2\t1", "4\t1"}, true},
        {"files under legacy storage", true, false, nullptr, {"1\t1", "2\t1", "4\t1"}, true},
        {"the phone names a file it never wrote", false, true, nullptr, {"1\t0", "2\t0", "4\t0"}, false},
        {"a name reaching outside the backup folder", false, false,
         [](const std::string&) { return std::string("backup_1_/storage/emulated/0/doruvadedi/..\\..\\..\\..\\evil123.bat"); },
         {"1\t0", "2\t1", "4\t1"}, false},
        // A short reply is its own failed item; the valid reply after it is whole.
        {"a short reply, then the valid ones", false, false,
         [](const std::string& valid) { return "backup_1_/storage/emulated/0/doruvadedi/short.vcf" + valid; },
         {"1\t0", "1\t1", "2\t1", "4\t1"}, true},
        {"a folder holding a name reaching outside", false, false, FolderAsContactsReply,
         {"1\t0", "2\t1", "4\t1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = backups.File(L"plugin");
        fs::remove_all(folder);
        DeleteFileW(dir.File(L"plugin.log").c_str());
        DeleteFileW(dir.File(L"data\\DataBackRes.xml").c_str());
        SetBackupFolder(folder);
        PhoneServicePeer::Responder responder;
        if (c.contacts) responder = WithContactsReply(app, c.contacts);
        if (c.contacts == FolderAsContactsReply) PutFolderAsContacts();
        if (c.missing)
            responder = [](const std::string& request) -> std::vector<std::string> {
                if (request.compare(0, 7, "backup_") != 0) return {};
                return {UnwrittenBackupReplies()};
            };
        StartService(c.legacy, responder);
        TorvanikProcess torvanik(dir.Path());
        HWND frame = torvanik.WaitForFrame();
        ASSERT_NE(nullptr, frame);
        ASSERT_TRUE(WaitForPlugin("romflash_connect", 1));
        ASSERT_TRUE(SendToFrame(frame, kRomflashBackup, 7));
        ASSERT_TRUE(WaitForPlugin("romflash_backup_recevie", c.expected.size()));
        const auto lines = PluginLines("romflash_backup_recevie");
        ASSERT_EQ(c.expected.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(0u, lines[i].find("romflash_backup_recevie\t" + c.expected[i] + "\t")) << lines[i];
        ASSERT_TRUE(service->WaitForRequests(1));
        EXPECT_EQ("backup_7", service->Requests()[0]);
        EXPECT_FALSE(AnyEvilFile(folder));
        if (c.contacts == FolderAsContactsReply) ExpectNothingOfTheFolder(folder);
        const std::string stamp = app->LastStamp();
        const std::wstring base = folder + L"\\" + AnsiToWide(stamp) + L"\\" + AnsiToWide(stamp);
        // Listed as the window lists: the stamp, the phone's name, the path without extension.
        uiharness::PumpFor(500);
        const std::string list = ListFile();
        const size_t entry = list.find("<Element time=\"" + stamp + "\" phoneName=\"");
        EXPECT_EQ(c.listed, entry != std::string::npos) << list;
        if (entry != std::string::npos) {
            EXPECT_NE(std::string::npos, list.find("pathDir=\"" + WideToAnsi(base) + "\"/>", entry)) << list;
        }
        if (c.listed) {
            EXPECT_EQ(list.find("<Element"), list.rfind("<Element")) << list;
        }
        if (c.missing || c.contacts) continue;
        for (int bit : {1, 2, 4}) {
            const std::wstring file =
                folder + L"\\" + AnsiToWide(stamp) + L"\\" + AnsiToWide(stamp + "." + PhoneData::ExtensionOf(bit));
            EXPECT_EQ(data.FileOf(bit), testsupport::ReadFileBytes(file)) << bit;
        }
    }
}

// With the real flashing plug-in: a ROM from the downloader is matched, the
// user presses "开始刷机" on the backup page and flashing begins with the
// backup of all three items, but the phone names
// files it never wrote, so no copy arrives. The plug-in hears each failure
// (lParam 0), does not count the item done, and asks the user before
// flashing without the data: the unfinished-backup warning shows and, once
// refused, the phone is never rebooted into recovery.
TEST_F(BackupFixture, AFailedCopyStopsTheRealPluginFromFlashingWithoutAsking) {
    SetBackupFolder(backups.File(L"real-plugin"));
    ASSERT_TRUE(CopyFileW(apptest::InstallationFolder().append(L"Brevlin.dll").c_str(), dir.File(L"Brevlin.dll").c_str(),
                          FALSE));
    web.SetJson("index.php?c=feedback&a=getTypeList&id=31", R"({"num":1,"typeName0":"MI 4LTE"})");
    const std::wstring rom = backups.File(L"mi4.zip");
    ASSERT_TRUE(testsupport::WriteFileBytes(rom, flashfixtures::RomPackage("cancro", "MI 4LTE")));
    StartService(false, [this](const std::string& request) -> std::vector<std::string> {
        if (request.compare(0, 7, "backup_") != 0) return app->Responder()(request);
        return {UnwrittenBackupReplies()};
    });
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    // The phone is identified, its companion app started and its counts
    // reach the plug-in, which checks the three items.
    // (The frame opens the phone's pages once it has told the plug-in.)
    ASSERT_TRUE(uiharness::PumpUntil([&] {
        for (const auto& request : web.Requests())
            if (request.path.find("svexe/index/typeId/31") != std::string::npos) return true;
        return false;
    }, 60000));
    uiharness::PumpFor(3000);
    PostMessageW(frame, kPrepareHelper, 0, 0);
    // The first request follows the companion app's preparation (two aapt
    // runs, the start on the phone) and the query thread's one-second pause:
    // about 5.6 s on a busy machine, so the same budget as StartLinked's.
    ASSERT_TRUE(service->WaitForRequests(1, 40000));
    uiharness::PumpFor(2000);
    adb.ClearRequests();

    PackageRecord record = {};
    std::strncpy(record.Type, "0", 4);
    record.Type[4] = kPackageInstallMarker;
    std::strncpy(record.ObjectUrl, WideToAnsi(rom).c_str(), sizeof record.ObjectUrl - 1);
    COPYDATASTRUCT copy = {0, sizeof record, &record};
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, 30000, &result));
    // A ROM from the downloader waits on the backup page until the user
    // presses "开始刷机" there.
    ASSERT_TRUE(uiharness::PumpUntil([&] { return FlashDecidedShown(frame); }, 60000));
    Click(frame, kFlashDecided);

    HWND warning = nullptr;
    ASSERT_TRUE(uiharness::PumpUntil([&] { return (warning = FindWindowW(L"CMsgBox", nullptr)) != nullptr; }, 90000));
    const auto requests = service->Requests();
    EXPECT_NE(requests.end(), std::find(requests.begin(), requests.end(), "backup_7"));
    Screenshot(frame, L"brevlin-backup-failed.png");
    PostMessageW(warning, WM_CLOSE, 2, 0);  // refused
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !IsWindow(warning); }, 10000));
    uiharness::PumpFor(3000);
    for (const std::string& request : adb.Requests())
        EXPECT_EQ(std::string::npos, request.find("reboot")) << request;
}

// The companion app on the phone is replaced only by a newer shipped copy;
// either way the program starts it and makes the link for the phone it
// found at start.
TEST_F(BackupFixture, AnOlderCompanionAppIsReinstalledAnEqualOrNewerOneKept) {
    struct Case {
        int phoneVersion;
        bool reinstalled;
    } cases[] = {{10, true}, {12, false}, {13, false}};
    StartService(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phoneVersion);
        testsupport::WriteFileBytes(adb.PhoneFile(AnsiToWide(kCompanionApk)), "phone companion");
        SetCompanionVersions(c.phoneVersion, 12);
        DeleteFileW(dir.File(L"plugin.log").c_str());
        adb.ClearRequests();
        const int links = service->Connections();
        TorvanikProcess torvanik(dir.Path());
        HWND frame = torvanik.WaitForFrame();
        ASSERT_NE(nullptr, frame);
        ASSERT_TRUE(WaitForPlugin("romflash_connect", 1, 90000));
        ASSERT_TRUE(uiharness::PumpUntil([&] { return service->Connections() > links; }, 40000));
        EXPECT_EQ(c.reinstalled ? "shipped companion v12" : "phone companion",
                  testsupport::ReadFileBytes(adb.PhoneFile(AnsiToWide(kCompanionApk))));
        const auto requests = adb.Requests();
        const auto installs = std::count_if(requests.begin(), requests.end(), [](const std::string& r) {
            return r.find("shell:pm install") != std::string::npos;
        });
        EXPECT_EQ(c.reinstalled, installs > 0) << ::testing::PrintToString(requests);
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& r) {
            return r.find("shell:am start") != std::string::npos;
        }));
    }
}

// A restore ends in part (the phone refuses the messages); before the retry
// the messages file goes from this PC or is emptied, or the phone's counts
// the retry waits for never come, or its link goes while they are awaited.
// The retry pushes nothing and ends without "恭喜，还原成功！", the list of
// backups back; where the messages file is here (the emptied one put back
// whole), the retry after it restores the messages alone, and the phone
// holds the backup once.
TEST_F(BackupFixture, ARetryWhoseFileIsGoneOrWhoseCountsDoNotComeIsNoSuccess) {
    enum Road { kFileGone, kFileEmptied, kCountsSilent, kLinkLostAtCounts };
    const struct {
        const char* name;
        std::string stamp;  // each case restores a backup of its own
        Road road;
    } cases[] = {
        {"the messages file gone from this PC", "2015-06-07-08-09-27", kFileGone},
        {"the messages file emptied", "2015-06-07-08-09-31", kFileEmptied},
        {"the counts never come", "2015-06-07-08-09-28", kCountsSilent},
        {"the link lost while the counts are awaited", "2015-06-07-08-09-29", kLinkLostAtCounts},
    };
    // What the phone does with a counts request (shared with the responder,
    // which may answer until the program ends): -1 answers it.
    auto road = std::make_shared<std::atomic<int>>(-1);
    PhoneServicePeer* peer = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = backups.File(AnsiToWide(c.stamp));
        ListBackupOnPc(folder, c.stamp);
        *road = -1;
        StartService(false, [this, road, &peer](const std::string& request) -> std::vector<std::string> {
            if (request == "queryData" && *road == kCountsSilent) return {};
            if (request == "queryData" && *road == kLinkLostAtCounts) {
                CloseLinkSoon(peer);
                return {};
            }
            return app->Responder()(request);
        });
        peer = service.get();
        app->Wipe();
        adb.SetScenario(PhoneScenario("BACKUP01"));
        HWND window = torvanik ? OpenRestoreWindowAgain() : OpenRestoreWindow();
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(RestoreRefusingTheMessagesIn(window, c.stamp, "BACKUP01"));
        const std::wstring messages = folder + L"\\" + AnsiToWide(c.stamp) + L"\\" + AnsiToWide(c.stamp) + L".xml";
        if (c.road == kFileGone) ASSERT_TRUE(DeleteFileW(messages.c_str()));
        else if (c.road == kFileEmptied) ASSERT_TRUE(testsupport::WriteFileBytes(messages, ""));
        else *road = c.road;

        adb.ClearRequests();
        const size_t asked = service->Requests().size();
        Click(window, kFirstRestorePoint);
        Click(window, kRestoreRun);
        // The retry asks for the phone's counts, then ends, with its list back
        // and not with "恭喜，还原成功！" (the wait for counts that never come
        // is bounded by about a minute).
        ASSERT_TRUE(uiharness::PumpUntil([&] {
            const std::vector<std::string> requests = service->Requests();
            return std::find(requests.begin() + static_cast<std::ptrdiff_t>(asked), requests.end(), "queryData") !=
                   requests.end();
        }, 60000)) << ::testing::PrintToString(service->Requests());
        const bool ended = uiharness::PumpUntil([&] {
            const uiharness::Snapshot shot = uiharness::CaptureScreen(window);
            return uiharness::CountTinted(shot, kEditButton, 0) > 20 || uiharness::CountTinted(shot, kCompleteLabel, 8) > 20;
        }, 120000);
        uiharness::PumpFor(2000);
        Screenshot(window, c.road == kFileGone        ? L"databackup-retry-file-gone.png"
                           : c.road == kFileEmptied  ? L"databackup-retry-file-emptied.png"
                           : c.road == kCountsSilent ? L"databackup-retry-counts-silent.png"
                                                     : L"databackup-retry-link-lost-at-counts.png");
        ASSERT_TRUE(ended);
        EXPECT_EQ(0, uiharness::CountTinted(uiharness::CaptureScreen(window), kCompleteLabel, 8));
        EXPECT_GT(uiharness::CountTinted(uiharness::CaptureScreen(window), kEditButton, 0), 20);
        EXPECT_TRUE(RestoreRequestsSince(asked).empty()) << ::testing::PrintToString(service->Requests());
        EXPECT_EQ(0u, CountRequests(adb.Requests(), "sync SEND")) << ::testing::PrintToString(adb.Requests());
        EXPECT_EQ((std::array<int, 3>{120, 0, 60}), app->Held());

        // The phone's record of the backup stays: with the good file back,
        // the retry restores the messages alone.
        if (c.road == kFileEmptied) {
            ASSERT_TRUE(testsupport::WriteFileBytes(messages, data.FileOf(2)));
        }
        if (c.road != kFileGone) {
            *road = -1;
            ExpectTheRetryRestoresTheMessagesAlone(window, c.stamp, L"databackup-retry-after-counts.png");
        }
        CloseBackupWindow(window);
    }
    peer = nullptr;
}

// The user opens the phone data summary ("查看资料"), goes on to its backup
// window and minimises it: "查看资料" shows the summary again, over the main
// window, and the phone's counts that follow keep it shown.
TEST_F(BackupFixture, ThePhoneSummaryShowsWhileItsBackupWindowIsMinimised) {
    StartService(false);
    StartProgram();
    HWND frame = StartLinked(*torvanik);
    ASSERT_NE(nullptr, frame);
    auto summary = [] { return FindWindowW(L"PhoneMsg", L"PhoneMsg"); };
    Click(frame, kPhoneSummaryButton);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return summary() && IsWindowVisible(summary()); }, 20000));
    uiharness::PumpFor(1000);
    Click(summary(), kSummaryBackup);
    HWND backup = WaitForBackupWindow();
    ASSERT_NE(nullptr, backup);
    EXPECT_FALSE(IsWindowVisible(summary()));
    PostMessageW(backup, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return IsIconic(backup) != FALSE; }, 10000));

    const size_t counts = CountRequests(service->Requests(), "queryData");
    Click(frame, kPhoneSummaryButton);
    EXPECT_TRUE(uiharness::PumpUntil([&] { return IsWindowVisible(summary()) != FALSE; }, 20000));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return CountRequests(service->Requests(), "queryData") > counts; }, 40000));
    ASSERT_TRUE(uiharness::PumpUntil([&] {
        return static_cast<size_t>(app->CountsAnswered()) >= CountRequests(service->Requests(), "queryData");
    }, 20000));
    uiharness::PumpFor(1000);
    EXPECT_TRUE(IsWindowVisible(summary()));
    EXPECT_TRUE(IsIconic(backup));
    Screenshot(frame, L"summary-backup-minimised.png");
}

namespace {

// The phone's USB interface as Windows names it when it arrives or goes.
const wchar_t kPhoneUsbPath[] = L"\\\\?\\USB#VID_18D1&PID_4EE7#BACKUP01#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// Journeys across what the program knows of the plugged phone: its one
// link, the companion start that makes it, and its counts, through clicks
// during transfers, unplugs and another phone.
struct PhoneSessionFixture : BackupFixture {
    const std::string stamp = "2015-06-07-08-09-30";
    // How long a phone that restores on its own takes over each item: the
    // retry plugged back at once reads its counts while it still works.
    static constexpr unsigned kPhoneItemMs = 10000;
    // The next restore request's confirmations are cut after the contacts'.
    std::atomic<bool> pullAfterContacts{false};

    // The program and the phone service go before what their answers use.
    void TearDown() override {
        torvanik.reset();
        service.reset();
        BackupFixture::TearDown();
    }

    // A phone that takes its time over requests starting with `head`: it
    // answers them `holdMs` after they came, on the connection they came on.
    PhoneServicePeer::Responder SlowOver(const char* head, DWORD holdMs) {
        return [this, head, holdMs](const std::string& request) {
            if (request.compare(0, std::strlen(head), head) == 0) Sleep(holdMs);
            return app->Responder()(request);
        };
    }
    HWND Summary() const { return FindWindowW(L"PhoneMsg", L"PhoneMsg"); }
    // The user clicks "查看资料" twice while `window` stands minimised: the
    // summary shows, then hides.
    void ClickSummaryInAndOut(HWND window) {
        PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        ASSERT_TRUE(uiharness::PumpUntil([&] { return IsIconic(window) != FALSE; }, 10000));
        Click(frame, kPhoneSummaryButton);
        ASSERT_TRUE(uiharness::PumpUntil([&] { return Summary() && IsWindowVisible(Summary()); }, 20000));
        uiharness::PumpFor(1000);
        Click(frame, kPhoneSummaryButton);
        EXPECT_FALSE(IsWindowVisible(Summary()));
    }
    // Every counts request has been answered, and the summary is still
    // hidden seconds later.
    void ExpectSummaryStaysHidden() {
        EXPECT_TRUE(uiharness::PumpUntil([&] {
            return static_cast<size_t>(app->CountsAnswered()) >= CountRequests(service->Requests(), "queryData");
        }, 30000));
        uiharness::PumpFor(5000);
        EXPECT_FALSE(IsWindowVisible(Summary()));
    }
    // What `window` shows, looked at on top of the hints the service
    // check may have put over it.
    static uiharness::Snapshot OnTop(HWND window) {
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        uiharness::PumpFor(100);
        return uiharness::CaptureScreen(window);
    }
    bool Complete(HWND window) { return uiharness::CountTinted(OnTop(window), kCompleteLabel, 8) > 20; }
    bool ListBack(HWND window) { return uiharness::CountTinted(OnTop(window), kEditButton, 0) > 20; }
    // The cable pulled: the phone leaves adb, then Windows tells the frame.
    void Unplug() {
        adb.SetScenario("state=none\n");
        uiharness::PumpFor(500);
        apptest::SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, apptest::kUsbClass, kPhoneUsbPath);
    }
    // The phone of adb serial `serial` plugged back (`more`: what the adb
    // server's scenario adds for it); whether it shows as connected again.
    bool Plug(const std::string& serial, const std::string& more = "") {
        const size_t connected = PluginLines("romflash_connect").size();
        adb.SetScenario(PhoneScenario(serial) + more);
        apptest::SendDeviceChange(frame, DBT_DEVICEARRIVAL, apptest::kUsbClass, kPhoneUsbPath);
        return WaitForPlugin("romflash_connect", connected + 1, 90000);
    }
    // The phone comes back as after a flash: without its companion app,
    // which it then takes `installMs` to install.
    bool PlugWithoutTheApp(DWORD installMs) {
        Unplug();
        DeleteFileW(adb.PhoneFile(AnsiToWide(kCompanionApk)).c_str());
        return Plug("BACKUP01", "pm.install.hold=" + std::to_string(installMs) + "\n");
    }
    // The restore of the listed backup from `window` on its restore page.
    void StartRestoreIn(HWND window) {
        Click(window, kFirstRestorePoint);
        Click(window, kRestoreRun);
    }
};

}  // namespace

// The user clicks "查看资料" while a restore runs, its window minimised, and
// the phone takes its time over the restore: the link the restore was asked
// on stays, so the phone's answers reach the window and the restore ends
// whole, each record once, over the one link of the run. The click that
// hid the summary leaves it hidden through the counts that follow.
TEST_F(PhoneSessionFixture, ASummaryClickDuringARestoreKeepsItsLink) {
    ListBackupOnPc(backups.File(L"summary-restore"), stamp);
    StartService(false, SlowOver("restore_", 8000));
    app->Wipe();
    HWND window = OpenRestoreWindow();
    ASSERT_NE(nullptr, window);
    const int links = service->Connections();
    StartRestoreIn(window);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !LastRestoreRequest().empty(); }, 60000));
    ClickSummaryInAndOut(window);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return app->RestoreResults().size() >= 3; }, 60000));
    ShowWindow(window, SW_RESTORE);
    EXPECT_TRUE(uiharness::PumpUntil([&] { return Complete(window); }, 30000));
    Screenshot(window, L"session-summary-during-restore.png");
    EXPECT_EQ((std::vector<std::string>{"1:ok", "2:ok", "4:ok"}), RestoredSince(0));
    EXPECT_EQ((std::array<int, 3>{120, 300, 60}), app->Held());
    EXPECT_EQ(links, service->Connections());
    ExpectSummaryStaysHidden();
    // The counts waited behind the restore on a link that stood: no reason
    // to ask the user to allow the app.
    EXPECT_EQ(nullptr, FindWindowW(L"AuthorlizeClass", L"AutolizeDlg"));
}

// The same click during a backup through the window, and the plug-in's
// request to start the companion app during its own backup before a flash:
// the backup's files all reach this PC over the link it was asked on.
TEST_F(PhoneSessionFixture, ARequestForTheAppDuringABackupKeepsItsLink) {
    for (const bool fromPlugin : {false, true}) {
        SCOPED_TRACE(fromPlugin ? "the plug-in's backup page" : "the backup window");
        const std::wstring folder = backups.File(fromPlugin ? L"plugin-backup" : L"window-backup");
        SetBackupFolder(folder);
        DeleteFileW(dir.File(L"data\\DataBackRes.xml").c_str());
        StartService(false, SlowOver("backup_", 8000));
        StartProgram();
        frame = StartLinked(*torvanik);
        ASSERT_NE(nullptr, frame);
        const int links = service->Connections();
        if (fromPlugin) {
            ASSERT_TRUE(SendToFrame(frame, kRomflashBackup, 7));
            ASSERT_TRUE(uiharness::PumpUntil([&] { return CountRequests(service->Requests(), "backup_7") == 1; }, 30000));
            PostMessageW(frame, kPrepareHelper, 0, 0);
            ASSERT_TRUE(WaitForPlugin("romflash_backup_recevie", 3, 60000));
            const auto lines = PluginLines("romflash_backup_recevie");
            for (size_t i = 0; i < lines.size(); ++i)
                EXPECT_EQ(0u, lines[i].find("romflash_backup_recevie\t" + std::string(i == 0 ? "1" : i == 1 ? "2" : "4") +
                                            "\t1\t"))
                    << lines[i];
        } else {
            // Through the summary's "备份资料", so "查看资料" stays where it is.
            Click(frame, kPhoneSummaryButton);
            ASSERT_TRUE(uiharness::PumpUntil([&] {
                return Summary() && IsWindowVisible(Summary()) &&
                       uiharness::CountTinted(OnTop(Summary()), kSummaryBackupArea, 0) > 1000;
            }, 30000));
            Click(Summary(), kSummaryBackup);
            HWND window = WaitForBackupWindow();
            ASSERT_NE(nullptr, window);
            for (POINT option : kOptionPoints) Click(window, option);
            Click(window, kBackupRun);
            ASSERT_TRUE(uiharness::PumpUntil([&] { return CountRequests(service->Requests(), "backup_7") == 1; }, 30000));
            ClickSummaryInAndOut(window);
            EXPECT_TRUE(uiharness::PumpUntil([&] {
                return !app->LastStamp().empty() && ListFile().find(app->LastStamp()) != std::string::npos;
            }, 60000)) << ::testing::PrintToString(service->Requests());
            ExpectSummaryStaysHidden();
        }
        const std::wstring base = folder + L"\\" + AnsiToWide(app->LastStamp()) + L"\\" + AnsiToWide(app->LastStamp());
        for (int bit : {1, 2, 4})
            EXPECT_EQ(data.FileOf(bit), testsupport::ReadFileBytes(base + L"." + AnsiToWide(PhoneData::ExtensionOf(bit))))
                << bit;
        EXPECT_EQ(links, service->Connections());
    }
}

// The phone is unplugged and plugged back as after a flash: without its
// companion app, which it takes 30 s to install. A restore asked for as
// soon as it shows as connected again ("恢复资料", or the plug-in's restore
// on its result page) waits for the app and its link, and restores whole.
TEST_F(PhoneSessionFixture, ARestoreAfterARePlugWaitsForTheAppBeingInstalled) {
    for (const bool fromPlugin : {false, true}) {
        SCOPED_TRACE(fromPlugin ? "the plug-in's restore request" : "恢复资料");
        ListBackupOnPc(backups.File(L"replug"), stamp);
        StartService(false);
        StartProgram();
        frame = StartLinked(*torvanik);
        ASSERT_NE(nullptr, frame);
        app->Wipe();
        ASSERT_TRUE(PlugWithoutTheApp(30000));
        const size_t restored = app->RestoreResults().size();
        HWND window = nullptr;
        if (fromPlugin) {
            ASSERT_TRUE(SendToFrame(frame, kRomflashRestore, 0));
            window = WaitForBackupWindow();
        } else {
            Click(frame, kRestoreNow);
            window = WaitForBackupWindow();
            ASSERT_NE(nullptr, window);
            Click(window, kMainRestore);
        }
        ASSERT_NE(nullptr, window);
        StartRestoreIn(window);
        const bool done = uiharness::PumpUntil([&] { return app->RestoreResults().size() >= restored + 3; }, 180000);
        Screenshot(window, fromPlugin ? L"session-replug-plugin-restore.png" : L"session-replug-restore.png");
        ASSERT_TRUE(done) << ::testing::PrintToString(service->Requests());
        EXPECT_TRUE(uiharness::PumpUntil([&] { return Complete(window); }, 30000));
        EXPECT_EQ((std::array<int, 3>{120, 300, 60}), app->Held());
        torvanik.reset();
    }
}

// Phone A (no messages) is linked and unplugged, phone B (300 messages)
// plugged: "立即备份" opens the backup window at once, which then shows B's
// counts as they come; its messages can be chosen, and its backup holds them.
TEST_F(PhoneSessionFixture, TheBackupPageShowsThePluggedPhonesCounts) {
    const std::wstring folder = backups.File(L"phone-change");
    SetBackupFolder(folder);
    data = testpeers::MakePhoneData(120, 0, 60);
    StartService(false);
    StartProgram();
    frame = StartLinked(*torvanik);
    ASSERT_NE(nullptr, frame);
    Unplug();
    data = testpeers::MakePhoneData(120, 300, 60);
    StartService(false);
    ASSERT_TRUE(Plug("BACKUP02"));
    const size_t counted = PluginLines("romflash_phonedata_status").size();
    Click(frame, kBackupNow);
    HWND window = WaitForBackupWindow();
    ASSERT_NE(nullptr, window);
    Click(window, kMainBackup);
    ASSERT_TRUE(WaitForPlugin("romflash_phonedata_status", counted + 1, 120000));
    uiharness::PumpFor(500);
    Screenshot(window, L"session-other-phone-counts.png");
    for (POINT option : kOptionPoints) Click(window, option);
    Click(window, kBackupRun);
    ASSERT_TRUE(uiharness::PumpUntil([&] {
        return !app->LastStamp().empty() && ListFile().find(app->LastStamp()) != std::string::npos;
    }, 60000)) << ::testing::PrintToString(service->Requests());
    EXPECT_EQ(1u, CountRequests(service->Requests(), "backup_7")) << ::testing::PrintToString(service->Requests());
    const std::wstring base = folder + L"\\" + AnsiToWide(app->LastStamp()) + L"\\" + AnsiToWide(app->LastStamp());
    EXPECT_EQ(data.FileOf(2), testsupport::ReadFileBytes(base + L".xml"));
}

// On one phone: the phone wiped, then a backup restored onto it from the
// plug-in's request; the window "立即备份" opens next shows what the phone
// holds now, and its messages can be chosen.
TEST_F(PhoneSessionFixture, AWindowOpenedAfterARestoreShowsWhatItPutBack) {
    ListBackupOnPc(backups.File(L"after-restore"), stamp);
    StartService(false);
    app->Wipe();
    HWND window = OpenRestoreWindow();
    ASSERT_NE(nullptr, window);
    StartRestoreIn(window);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return app->RestoreResults().size() >= 3; }, 60000));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return Complete(window); }, 30000));
    CloseBackupWindow(window);
    SetBackupFolder(backups.File(L"after-restore-backup"));
    Click(frame, kBackupNow);
    window = WaitForBackupWindow();
    ASSERT_NE(nullptr, window);
    Click(window, kMainBackup);
    ASSERT_TRUE(uiharness::PumpUntil([&] {
        return static_cast<size_t>(app->CountsAnswered()) >= CountRequests(service->Requests(), "queryData");
    }, 30000));
    uiharness::PumpFor(1000);
    Screenshot(window, L"session-counts-after-restore.png");
    for (POINT option : kOptionPoints) Click(window, option);
    Click(window, kBackupRun);
    EXPECT_TRUE(uiharness::PumpUntil([&] { return CountRequests(service->Requests(), "backup_7") == 1; }, 30000))
        << ::testing::PrintToString(service->Requests());
}
// A restore of all three items is cut when the cable is pulled right after
// the phone confirmed the contacts; the phone finishes the other two on its
// own. Plugged back, the user retries in the same window as its text says:
// the phone's counts now show the whole backup on it, so nothing is
// restored again and the phone holds each record once.
TEST_F(PhoneSessionFixture, ARetryAfterAPulledCableRestoresNothingThePhoneHolds) {
    ListBackupOnPc(backups.File(L"pulled"), stamp);
    pullAfterContacts = true;
    StartService(false, [this](const std::string& request) {
        std::vector<std::string> replies = app->Responder()(request);
        if (request.compare(0, 8, "restore_") != 0 || !pullAfterContacts.exchange(false)) return replies;
        // The phone restores everything; the cable goes before more than
        // the contacts' confirmation left it.
        std::thread([this] {
            Sleep(300);
            adb.SetScenario("state=none\n");
        }).detach();
        std::vector<std::string> first;
        for (const std::string& reply : replies)
            if (reply.compare(0, 10, "restore_1_") == 0) first.push_back(reply);
        return first;
    });
    app->Wipe();
    HWND window = OpenRestoreWindow();
    ASSERT_NE(nullptr, window);
    StartRestoreIn(window);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return ListBack(window); }, 60000));
    Screenshot(window, L"session-cable-pulled.png");
    EXPECT_EQ((std::array<int, 3>{120, 300, 60}), app->Held());
    Unplug();
    ASSERT_TRUE(Plug("BACKUP01"));
    const size_t asked = service->Requests().size();
    StartRestoreIn(window);
    const bool ended = uiharness::PumpUntil([&] { return Complete(window) || ListBack(window); }, 120000);
    Screenshot(window, L"session-retry-after-cable.png");
    ASSERT_TRUE(ended);
    EXPECT_TRUE(Complete(window));
    EXPECT_TRUE(RestoreRequestsSince(asked).empty()) << ::testing::PrintToString(service->Requests());
    EXPECT_EQ((std::array<int, 3>{120, 300, 60}), app->Held());
}

// The same cut on a phone that restores as phones do: on its own, a few
// seconds per item, its counts rising meanwhile, and on past the cut. The
// user plugs back and retries at once, while the phone is still at the
// messages and call records, or once it has finished: the retry waits for
// the phone's counts to hold still and restores nothing the phone holds,
// so each record stands once, and "恭喜" shows only then.
TEST_F(PhoneSessionFixture, ARetryWhileThePhoneStillRestoresWaitsForItToFinish) {
    const struct {
        const char* name;
        bool afterThePhoneFinished;
    } cases[] = {{"plugged back at once", false}, {"plugged back after the phone finished", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListBackupOnPc(backups.File(c.afterThePhoneFinished ? L"still-done" : L"still-working"), stamp);
        StartService(false);
        pullAfterContacts = true;
        // The cable goes right after the contacts' confirmation left the phone.
        app->RestoreAtPace(kPhoneItemMs, [this](int bit) {
            if (bit != 1 || !pullAfterContacts.exchange(false)) return;
            Sleep(300);
            adb.SetScenario("state=none\n");
        });
        app->Wipe();
        HWND window = OpenRestoreWindow();
        ASSERT_NE(nullptr, window);
        StartRestoreIn(window);
        ASSERT_TRUE(uiharness::PumpUntil([&] { return ListBack(window); }, 90000));
        EXPECT_TRUE(app->Restoring());
        if (c.afterThePhoneFinished) {
            ASSERT_TRUE(uiharness::PumpUntil([&] { return !app->Restoring(); }, 60000));
        }
        Unplug();
        ASSERT_TRUE(Plug("BACKUP01"));
        const size_t asked = service->Requests().size();
        adb.ClearRequests();
        StartRestoreIn(window);
        const bool ended = uiharness::PumpUntil([&] { return Complete(window) || ListBack(window); }, 180000);
        Screenshot(window, c.afterThePhoneFinished ? L"session-retry-phone-done.png" : L"session-retry-phone-working.png");
        ASSERT_TRUE(ended);
        EXPECT_TRUE(Complete(window));
        EXPECT_FALSE(app->Restoring());
        EXPECT_TRUE(RestoreRequestsSince(asked).empty()) << ::testing::PrintToString(service->Requests());
        EXPECT_EQ(0u, CountRequests(adb.Requests(), "sync SEND")) << ::testing::PrintToString(adb.Requests());
        EXPECT_EQ((std::array<int, 3>{120, 300, 60}), app->Held());
        torvanik.reset();
    }
}

namespace {

// Dark pixels inside `rc`: text drawn there.
int TextIn(const uiharness::Snapshot& shot, const RECT& rc) {
    int ink = 0;
    for (LONG y = rc.top; y < rc.bottom && y < shot.height; ++y)
        for (LONG x = rc.left; x < rc.right && x < shot.width; ++x)
            if ((shot.At(x, y) & 0xFF) < 0xC0 && ((shot.At(x, y) >> 8) & 0xFF) < 0xC0) ++ink;
    return ink;
}

// On the backup page: the left part of the row above the items, where only
// a text longer than the page's own prompt reaches, and the left part of
// the contacts' count, where "--" does not reach.
constexpr RECT kPromptLeft = {235, 80, 315, 104};
constexpr RECT kContactsCountLeft = {45, 184, 80, 210};

}  // namespace

// The phone is unplugged while the backup window stands open on its backup
// page: the page no longer shows the gone phone's counts, offers nothing to
// choose and says why; "开始备份" asks the phone for nothing.
TEST_F(PhoneSessionFixture, AnUnpluggedPhoneLeavesTheBackupPageWithNothingToChoose) {
    SetBackupFolder(backups.File(L"unplugged"));
    StartService(false);
    HWND window = StartOnBackupPage();
    ASSERT_NE(nullptr, window);
    frame = FindWindowW(L"UIMainFrame", nullptr);
    ASSERT_NE(nullptr, frame);
    ASSERT_GT(TextIn(OnTop(window), kContactsCountLeft), 5);
    EXPECT_EQ(0, TextIn(OnTop(window), kPromptLeft));
    Unplug();
    const bool told = uiharness::PumpUntil([&] {
        const uiharness::Snapshot shot = OnTop(window);
        return TextIn(shot, kContactsCountLeft) == 0 && TextIn(shot, kPromptLeft) > 20;
    }, 30000);
    Screenshot(window, L"session-unplugged-backup-page.png");
    ASSERT_TRUE(told);
    const size_t asked = service->Requests().size();
    for (POINT option : kOptionPoints) Click(window, option);
    Click(window, kBackupRun);
    uiharness::PumpFor(2000);
    EXPECT_EQ(asked, service->Requests().size()) << ::testing::PrintToString(service->Requests());
    EXPECT_GT(TextIn(OnTop(window), kPromptLeft), 20);
    EXPECT_EQ(0, TextIn(OnTop(window), kContactsCountLeft));
}

namespace {

// Starts of the companion app's activity the phone was asked for.
size_t AppStarts(const std::vector<std::string>& requests) {
    return std::count_if(requests.begin(), requests.end(),
                         [](const std::string& r) { return r.find("shell:am start ") != std::string::npos; });
}

// The program's starts of the companion app: each first looks for the
// app's package on the phone (the connection worker's own start, which only
// starts the activity, goes on in one of them).
size_t ProgramStarts(const std::vector<std::string>& requests) {
    return CountRequests(requests, "shell:pm path com.vandrell.mrtq");
}

// A phone as a real one behaves: "am start" answers once the intent is
// delivered, and the companion app's service takes connections only some
// time after a cold start, or never when the app is stuck. Until then adb's
// forward takes the program's connection and closes it at once.
struct ColdAppFixture : StartLinkFixture {
    static constexpr const char* kDoesNotAnswer =
        u8"手机助手没有响应，请解锁手机并在手机上允许手机助手运行，或重新插上手机后重试";
    // Starts the program with the phone plugged, its app installed but not
    // running (`more`: what the scenario adds); the frame once "… 已连接" shows.
    HWND StartCold(const std::string& more) {
        StartService(false);
        fs::create_directories(fs::path(adb.PhoneFile(AnsiToWide(kCompanionApk))).parent_path());
        if (!CopyFileW(dir.File(L"gov.apk").c_str(), adb.PhoneFile(AnsiToWide(kCompanionApk)).c_str(), FALSE))
            return nullptr;
        adb.SetScenario(PhoneScenario("BACKUP01") + more);
        adb.ClearRequests();
        StartProgram();
        frame = torvanik->WaitForFrame();
        return frame && WaitForPlugin("romflash_connect", 1, 90000) ? frame : nullptr;
    }
    // "立即备份", and the window's backup page; the window, or null.
    HWND OpenBackupPage() {
        Click(frame, kBackupNow);
        HWND window = WaitForBackupWindow();
        if (window) Click(window, kMainBackup);
        return window;
    }
    // The program's starts of the app stay at `count` for `ms`.
    ::testing::AssertionResult StartsStayAt(size_t count, DWORD ms) {
        const bool grew = uiharness::PumpUntil([&] { return ProgramStarts(adb.Requests()) > count; }, ms);
        if (!grew) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << ::testing::PrintToString(adb.Requests());
    }
};

}  // namespace

// The app's service listens 1.5 s after its cold start. The start-up's own
// start links once the service takes the connection, with no second start,
// and the first backup is whole.
TEST_F(ColdAppFixture, AColdAppIsLinkedOnceItListensWithOneStart) {
    SetBackupFolder(backups.File(L"cold-start"));
    ASSERT_NE(nullptr, StartCold("app.listen.after=1500\n"));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return service->Connections() == 1; }, 60000))
        << ::testing::PrintToString(adb.Requests());
    const size_t starts = ProgramStarts(adb.Requests());
    EXPECT_EQ(1u, starts) << ::testing::PrintToString(adb.Requests());
    EXPECT_TRUE(StartsStayAt(starts, 8000));
    HWND window = OpenBackupPage();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(WaitForPlugin("romflash_phonedata_status", 1, 60000));
    uiharness::PumpFor(1000);
    EXPECT_TRUE(BackUpAllThree(window));
    EXPECT_EQ(1, service->Connections());
    EXPECT_EQ(starts, ProgramStarts(adb.Requests()));
    EXPECT_EQ(std::string(u8"小米 MI 4LTE 已连接"), Status());
}

// The plug-in asks for the app (0x5F5) and then for its backup before a
// flash (0x5F6) within a second, while the app starts cold: the backup
// request waits through the refused tries, goes out on the link that
// stands, and every item is copied.
TEST_F(ColdAppFixture, ThePluginsBackupWaitsForAColdAppAndIsMade) {
    SetBackupFolder(backups.File(L"cold-plugin"));
    ASSERT_NE(nullptr, StartCold("app.listen.after=1500\n"));
    PostMessageW(frame, kPrepareHelper, 0, 0);
    uiharness::PumpFor(300);
    ASSERT_TRUE(SendToFrame(frame, kRomflashBackup, 7));
    ASSERT_TRUE(WaitForPlugin("romflash_backup_recevie", 3, 90000)) << ::testing::PrintToString(service->Requests());
    const auto lines = PluginLines("romflash_backup_recevie");
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(std::string::npos, lines[i].find("\t1\t")) << lines[i];
    EXPECT_EQ(1u, CountRequests(service->Requests(), "backup_7")) << ::testing::PrintToString(service->Requests());
    EXPECT_EQ(1, service->Connections());
    EXPECT_EQ(1u, ProgramStarts(adb.Requests())) << ::testing::PrintToString(adb.Requests());
}

// An app whose service never listens: the link is given up after its
// bounded tries and rests. The panel says the app does not answer and what
// to do; no start follows by itself; each user's request starts the app
// once, and a backup asked meanwhile ends with nothing pushed or made, and
// the plug-in's backup is told as not made.
TEST_F(ColdAppFixture, AnAppThatNeverListensIsStartedOncePerRequest) {
    SetBackupFolder(backups.File(L"never-listens"));
    ASSERT_NE(nullptr, StartCold("app.listen=never\n"));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return Status() == kDoesNotAnswer; }, 90000)) << Status();
    const size_t starts = ProgramStarts(adb.Requests());
    EXPECT_EQ(1u, starts) << ::testing::PrintToString(adb.Requests());
    EXPECT_TRUE(StartsStayAt(starts, 25000));

    HWND window = OpenBackupPage();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return ProgramStarts(adb.Requests()) == starts + 1; }, 60000));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return Status() == kDoesNotAnswer; }, 60000)) << Status();
    EXPECT_TRUE(StartsStayAt(starts + 1, 25000));

    // The plug-in's backup: one more start, and each item told as failed.
    ASSERT_TRUE(SendToFrame(frame, kRomflashBackup, 7));
    ASSERT_TRUE(WaitForPlugin("romflash_backup_recevie", 3, 60000));
    for (const std::string& line : PluginLines("romflash_backup_recevie"))
        EXPECT_NE(std::string::npos, line.find("\t0\t")) << line;
    EXPECT_EQ(starts + 2, ProgramStarts(adb.Requests()));
    EXPECT_EQ(0, service->Connections());
    EXPECT_TRUE(service->Requests().empty());
    EXPECT_EQ(0u, CountRequests(adb.Requests(), "sync SEND"));
    EXPECT_EQ(kDoesNotAnswer, Status());
    Screenshot(window, L"coldapp-never-listens.png");
}

// A start whose "am start" never returns: it counts as failed at its bound,
// the panel says the app does not answer, and the user's next request
// starts the app anew and links.
TEST_F(ColdAppFixture, AStartThatHangsIsGivenUpAndTheNextRequestStartsAnew) {
    SetBackupFolder(backups.File(L"hanging-start"));
    ASSERT_NE(nullptr, StartCold("am.start.hold=600000\n"));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return Status() == kDoesNotAnswer; }, 240000)) << Status();
    const size_t starts = ProgramStarts(adb.Requests());
    adb.SetScenario(PhoneScenario("BACKUP01") + "app.listen.after=1500\n");
    HWND window = OpenBackupPage();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(WaitForPlugin("romflash_phonedata_status", 1, 90000)) << ::testing::PrintToString(adb.Requests());
    EXPECT_GT(ProgramStarts(adb.Requests()), starts);
    EXPECT_EQ(1, service->Connections());
    EXPECT_EQ(std::string(u8"小米 MI 4LTE 已连接"), Status());
}

// The app stopped on the phone while the backup window is open; then a
// backup, and after it stopped again a restore, are asked. Each starts the
// app, whose service listens 1.5 s later, waits for the link and is whole,
// with no lost-link text.
TEST_F(ColdAppFixture, ABackupOrRestoreAfterTheAppStoppedWaitsForItsColdStart) {
    const std::wstring folder = backups.File(L"app-stopped");
    SetBackupFolder(folder);
    ASSERT_NE(nullptr, StartCold("app.listen.after=1500\n"));
    HWND window = OpenBackupPage();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(WaitForPlugin("romflash_phonedata_status", 1, 60000));
    uiharness::PumpFor(1000);
    const auto stopTheApp = [&] {
        const int ended = service->Disconnections();
        HMODULE hemlar = GetModuleHandleW(L"Hemlar.dll");
        ASSERT_NE(nullptr, hemlar);
        DeviceBridge(hemlar).RunCommand(L"shell am force-stop com.vandrell.mrtq");
        ASSERT_TRUE(uiharness::PumpUntil([&] { return service->Disconnections() > ended; }, 10000));
        uiharness::PumpFor(1000);
    };
    stopTheApp();
    const size_t starts = ProgramStarts(adb.Requests());
    ASSERT_TRUE(BackUpAllThree(window));
    EXPECT_EQ(starts + 1, ProgramStarts(adb.Requests()));
    const std::string made = app->LastStamp();
    const std::wstring base = folder + L"\\" + AnsiToWide(made) + L"\\" + AnsiToWide(made);
    for (int bit : {1, 2, 4})
        EXPECT_EQ(data.FileOf(bit), testsupport::ReadFileBytes(base + L"." + AnsiToWide(PhoneData::ExtensionOf(bit))));
    CloseBackupWindow(window);

    // The restore of that backup, from a window opened (by the plug-in's
    // restore request) before the app stopped.
    app->Wipe();
    ASSERT_TRUE(SendToFrame(frame, kRomflashRestore, 0));
    window = WaitForBackupWindow();
    ASSERT_NE(nullptr, window);
    uiharness::PumpFor(2000);
    stopTheApp();
    Click(window, kFirstRestorePoint);
    Click(window, kRestoreRun);
    const bool restored = uiharness::PumpUntil([&] { return app->RestoreResults().size() >= 3; }, 90000);
    Screenshot(window, L"coldapp-restore-after-stop.png");
    ASSERT_TRUE(restored) << ::testing::PrintToString(service->Requests());
    EXPECT_EQ((std::vector<std::string>{"1:ok", "2:ok", "4:ok"}), RestoredSince(0));
    EXPECT_TRUE(uiharness::PumpUntil([&] { return uiharness::CountTinted(uiharness::CaptureScreen(window), kCompleteLabel, 8) > 20; }, 20000));
    EXPECT_EQ((std::array<int, 3>{120, 300, 60}), app->Held());
}

// The cable is pulled and plugged back while the program installs the
// companion app, on a phone that installs one package at a time (and
// cannot start the app while it installs it). The start for the phone that
// went does nothing more once its install returns; the phone plugged now
// gets one start with one install, and its link stands.
TEST_F(PhoneSessionFixture, ARePlugDuringTheAppsInstallLeavesOneStartForThePhonePluggedNow) {
    const std::string serialInstalls = "pm.install.hold=10000\npm.install.serial=yes\n";
    StartService(false);
    DeleteFileW(adb.PhoneFile(AnsiToWide(kCompanionApk)).c_str());
    adb.SetScenario(PhoneScenario("BACKUP01") + "pm.install=Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n");
    StartProgram();
    frame = torvanik->WaitForFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(WaitForPlugin("romflash_connect", 1, 90000));
    // The start-up's start fails, each of its tries installing in vain: no
    // room for the app.
    ASSERT_TRUE(uiharness::PumpUntil([&] { return Installs(adb.Requests()) >= 6; }, 120000))
        << ::testing::PrintToString(adb.Requests());
    uiharness::PumpFor(3000);

    // Room made; the plug-in asks for the app, whose install is under way
    // when the cable is pulled.
    adb.SetScenario(PhoneScenario("BACKUP01") + serialInstalls);
    adb.ClearRequests();
    PostMessageW(frame, kPrepareHelper, 0, 0);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return Installs(adb.Requests()) == 1; }, 60000))
        << ::testing::PrintToString(adb.Requests());
    uiharness::PumpFor(1500);
    Unplug();
    uiharness::PumpFor(500);
    adb.ClearRequests();
    ASSERT_TRUE(Plug("BACKUP01", serialInstalls));
    PostMessageW(frame, kPrepareHelper, 0, 0);
    ASSERT_TRUE(WaitForPlugin("romflash_phonedata_status", 1, 120000)) << ::testing::PrintToString(adb.Requests());
    uiharness::PumpFor(12000);
    const std::vector<std::string> requests = adb.Requests();
    EXPECT_EQ(1u, Installs(requests)) << ::testing::PrintToString(requests);
    EXPECT_LE(AppStarts(requests), 4u) << ::testing::PrintToString(requests);
    EXPECT_EQ(1, service->Connections());
}
