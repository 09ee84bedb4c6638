// The real Torvanik.exe with the phone, the web service, the plug-in and the
// downloader all stood in for: start-up report, a phone present at start, a
// USB arrival and removal, packages handed to the downloader, install
// requests passed to the plug-in, and the offline dialog with its retry.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <dbt.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "AdbTestPeers.h"
#include "ChildProcess.h"
#include "TestPaths.h"
#include "ToolStandIns.h"
#include "TorvanikProcess.h"
#include "UiHarness.h"
#include "WebServicePeer.h"
#include "ZipWriter.h"
#include "device/DeviceBridge.h"
#include "net/ApiRequests.h"
#include "record/PackageRecord.h"
#include "win32/TextConvert.h"

using apptest::TorvanikProcess;
using testpeers::WebServicePeer;

namespace {

const wchar_t kPhonePath[] = L"\\\\?\\USB#VID_18D1&PID_4EE7#JOURNEY01#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
// The service's identification of the journeys' phone.
const char kIdentity[] = u8R"({"manufactory":"小米","model":"MI 4LTE","recovery_url":"http://127.0.0.1/rec.img",)"
                         u8R"("largeIconPath":"","phoneType_id":"31","sid":"s31"})";
// A flash drive, a USB device of its own beside the phone.
const wchar_t kDrivePath[] = L"\\\\?\\USB#VID_0781&PID_5567#4C5300012345#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
// A USB serial adapter: a vendor-class device like the phone's ADB interface,
// but no phone.
const wchar_t kSerialAdapterPath[] = L"\\\\?\\USB#VID_067B&PID_2303#5&2A3C0B5E&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
const char kPhoneScenario[] = "state=device\nserial=JOURNEY01\nprop.ro.product.model=MI 4LTE\n";

// The two forms in which the device console lists devices: "devcon find"
// (instance id and name on one line) and "devcon hwids" (name, hardware ids
// and compatible ids below the instance id).
enum class Listing { Find, Hwids };

// The device console's listing of vendor-class USB devices: the serial
// adapter, plugged in all along, and after it the phone's ADB interface while
// the phone is plugged in.
std::string VendorClassDevices(Listing form, bool phone) {
    std::string listing;
    if (form == Listing::Find) {
        listing = "USB\\VID_067B&PID_2303\\5&2A3C0B5E&0&2                        : Prolific USB-to-Serial Comm Port\r\n";
        if (phone) listing += "USB\\VID_18D1&PID_4EE7&MI_01\\7&1F0D8A3&0&0001                  : Android ADB Interface\r\n";
    } else {
        listing = "USB\\VID_067B&PID_2303\\5&2A3C0B5E&0&2\r\n"
                  "    Name: Prolific USB-to-Serial Comm Port\r\n"
                  "    Hardware IDs:\r\n        USB\\VID_067B&PID_2303&REV_0300\r\n        USB\\VID_067B&PID_2303\r\n"
                  "    Compatible IDs:\r\n        USB\\Class_ff&SubClass_00&Prot_00\r\n        USB\\Class_ff&SubClass_00\r\n"
                  "        USB\\Class_ff\r\n";
        if (phone)
            listing += "USB\\VID_18D1&PID_4EE7&MI_01\\7&1F0D8A3&0&0001\r\n"
                       "    Name: Android Composite ADB Interface\r\n"
                       "    Hardware IDs:\r\n        USB\\VID_18D1&PID_4EE7&REV_0232&MI_01\r\n"
                       "        USB\\VID_18D1&PID_4EE7&MI_01\r\n"
                       "    Compatible IDs:\r\n        USB\\Class_ff&SubClass_42&Prot_01\r\n"
                       "        USB\\Class_ff&SubClass_42\r\n        USB\\Class_ff\r\n";
    }
    return listing + (phone ? "2" : "1") + " matching device(s) found.\r\n";
}

using apptest::kUsbClass;
using apptest::SendDeviceChange;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What the user sees of the my-phone panel, as the plug-in stand-in reads it
// from the frame's controls.
struct PanelView {
    std::string visible;  // the shown ones of HoLayUP HoLayDown HoSecondLayLeft BtnConnectNow BtnBackupNow gif
    std::string newsPane;  // "WebRecentNews" at "left,top,right,bottom"
    std::string phonePicture, screenPicture;  // of "LabelPhoneUIBk" and "LabelPhoneUI"
    std::string status;  // "TextPhoneStatue"
};

// The connected look: the phone's column with its buttons, the news pane
// beside it, the phone's picture.
const char kConnectedLook[] = "HoSecondLayLeft BtnBackupNow";
const char kNewsPaneBesideThePhone[] = "280,110,995,660";
// The connect prompt and the USB debugging steps; no news pane, no picture.
const char kDisconnectedLook[] = "HoLayUP HoLayDown BtnConnectNow";

struct JourneyFixture : ::testing::Test {
    AdbServerPeer adb;
    ToolStandIns tools;  // devcon lists the phone's ADB interface
    WebServicePeer web;
    testsupport::ScratchDir dir;
    std::string model;

    void SetUp() override {
        ASSERT_TRUE(apptest::CopyInstallation(dir.Path()));
        const std::wstring bin = testsupport::ProgramFolder();
        ASSERT_TRUE(CopyFileW((bin + L"plugin_standin.dll").c_str(), dir.File(L"Brevlin.dll").c_str(), FALSE));
        CreateDirectoryW(dir.File(L"DownModule").c_str(), nullptr);
        ASSERT_TRUE(CopyFileW((bin + L"downloader_standin.exe").c_str(), dir.File(L"DownModule\\Pellarine_u.exe").c_str(),
                              FALSE));
        for (const char* name : {"TORVANIK_API_HOST", "TORVANIK_PAGE_HOST", "TORVANIK_PROBE_HOST"})
            SetEnvironmentVariableA(name, web.HostAndPort().c_str());
        SetEnvironmentVariableW(L"TORVANIK_PLUGIN_LOG", dir.File(L"plugin.log").c_str());
        SetEnvironmentVariableW(L"TORVANIK_DOWNLOADER_LOG", dir.File(L"downloader.log").c_str());
        web.SetHtml("", "<title>推荐</title>");
        web.SetHtml("svapp/", "<title>应用中心</title>");
        adb.SetScenario(kPhoneScenario);
        for (const char* devcon : {"devcon_x64", "devcon_x86"})
            tools.Reply(devcon, "Class_FF", "USB\\VID_18D1&PID_4EE7&MI_01\\JOURNEY01\r\n    Name: ADB Interface\r\n");
        HMODULE hemlar = LoadLibraryW(L"Hemlar.dll");
        ASSERT_NE(nullptr, hemlar);
        model = WideToAnsi(DeviceBridge(hemlar).PhoneVersion());
        web.SetJson(ShuajiPath("18D1", "4EE7", model), kIdentity);
    }
    void TearDown() override {
        if (HWND downloader = FindWindowW(L"CPellarinesFrame", L"Downloader")) SendMessageW(downloader, WM_CLOSE, 0, 0);
        for (const char* name : {"TORVANIK_API_HOST", "TORVANIK_PAGE_HOST", "TORVANIK_PROBE_HOST",
                                 "TORVANIK_PLUGIN_LOG", "TORVANIK_DOWNLOADER_LOG"})
            SetEnvironmentVariableA(name, nullptr);
    }
    std::vector<std::string> PluginLines(const std::string& type) const {
        std::vector<std::string> found;
        for (const std::string& line : Lines(testsupport::ReadFileBytes(dir.File(L"plugin.log"))))
            if (line.compare(0, type.size() + 1, type + "\t") == 0) found.push_back(line);
        return found;
    }
    bool WaitForPlugin(const std::string& type, size_t count, DWORD timeoutMs = 30000) const {
        return uiharness::PumpUntil([&] { return PluginLines(type).size() >= count; }, timeoutMs);
    }
    std::vector<std::string> DownloaderLines() const {
        return Lines(testsupport::ReadFileBytes(dir.File(L"downloader.log")));
    }
    // The phone present at start is identified at the end of the start-up
    // report, after its requests and after three tool programs that Wine
    // starts one after another (getmac, the adb server's own client, devcon,
    // each through cmd); on a machine busy with other Wine programs one such
    // start takes seconds (devcon alone 5-8 s measured), so the program needs
    // 10-18 s from its frame to the phone there. The budget leaves room for
    // that, and a miss says how far the program got.
    ::testing::AssertionResult WaitForPhoneAtStart(DWORD timeoutMs = 90000) const {
        if (WaitForPlugin("romflash_connect", 1, timeoutMs)) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "no phone within " << timeoutMs / 1000 << " s; reached:";
        for (const char* step : {"index.php?c=feedback&a=getRomDownUrl&id=none", "api/getRecommendNews/", "api/getApp/"})
            failure << " " << step << (WebSaw(step) ? " yes," : " no,");
        for (const std::string& call : tools.Calls()) failure << " tool " << call << ",";
        failure << " adb requests " << adb.Requests().size() << ", identification "
                << (WebSaw(ShuajiPath("18D1", "4EE7", model)) ? "asked" : "not asked");
        return failure;
    }
    // The device console lists the vendor-class devices in this form.
    void ListVendorClassDevices(Listing form, bool phone) {
        for (const char* devcon : {"devcon_x64", "devcon_x86"})
            tools.ReplyOnly(devcon, "Class_FF", VendorClassDevices(form, phone));
    }
    // The world with the phone plugged in or not (its broadcasts aside): its
    // ADB interface is there before adb can list it, and goes after adb
    // lost it.
    void PlugInThePhone(Listing form) {
        ListVendorClassDevices(form, true);
        adb.SetScenario(kPhoneScenario);
    }
    void UnplugThePhone(Listing form) {
        adb.SetScenario("state=none\n");
        ListVendorClassDevices(form, false);
    }
    // How often the device console was asked for the vendor-class devices.
    size_t DevconFinds() const {
        const std::vector<std::string> calls = tools.Calls();
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.compare(0, 6, "devcon") == 0 && call.find("find USB\\Class_FF*") != std::string::npos;
        }));
    }
    bool WebSaw(const std::string& path) const {
        auto requests = web.Requests();
        return std::any_of(requests.begin(), requests.end(), [&](auto& r) { return r.path == path; });
    }
    bool WaitForWeb(const std::string& path, DWORD timeoutMs = 20000) const {
        return uiharness::PumpUntil([&] { return WebSaw(path); }, timeoutMs);
    }
    // The service answers the phone's identification only after `stallMs`.
    void IdentifySlowly(unsigned stallMs) {
        WebServicePeer::Reply slow;
        slow.body = kIdentity;
        slow.stallAfterHeadersMs = stallMs;
        web.SetReply(ShuajiPath("18D1", "4EE7", model), slow);
    }
    PanelView Panel(HWND frame) const {
        static const UINT panelState = RegisterWindowMessageW(L"TorvanikPluginPanelState");
        DWORD_PTR result = 0;
        SendMessageTimeoutW(frame, panelState, 0, 0, SMTO_NORMAL, 10000, &result);
        const std::vector<std::string> lines = PluginLines("panel");
        PanelView view;
        if (lines.empty()) return view;
        std::vector<std::string> fields;
        std::istringstream line(lines.back());
        for (std::string field; std::getline(line, field, '\t');) fields.push_back(field);
        fields.resize(5);
        view.visible = fields[1];
        std::istringstream pictures(fields[2]);
        std::getline(pictures, view.newsPane, '|');
        std::getline(pictures, view.phonePicture, '|');
        std::getline(pictures, view.screenPicture, '|');
        view.status = fields[4];
        return view;
    }
    // The panel has finished showing the connected phone.
    ::testing::AssertionResult PanelShowsThePhone(HWND frame, const std::string& status) const {
        PanelView view;
        if (uiharness::PumpUntil([&] { return (view = Panel(frame)).visible == kConnectedLook; }, 20000) &&
            view.newsPane == kNewsPaneBesideThePhone && view.phonePicture == "PhoneScreen\\Default.png" &&
            view.status == status)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "panel shows [" << view.visible << "], news pane at " << view.newsPane
                                             << ", picture '" << view.phonePicture << "', status " << view.status;
    }
    ::testing::AssertionResult PanelShowsNoPhone(HWND frame) const {
        const PanelView view = Panel(frame);
        if (view.visible == kDisconnectedLook && view.newsPane == "0,0,0,0" && view.phonePicture.empty() &&
            view.screenPicture.empty() && view.status == u8"设备未连接")
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "panel shows [" << view.visible << "], news pane at " << view.newsPane
                                             << ", pictures '" << view.phonePicture << "' '" << view.screenPicture
                                             << "', status " << view.status;
    }
    // Another device's removal leaves the connected phone alone; the phone's
    // own removal disconnects it and forgets its name and pictures.
    void ExpectOnlyThePhonesRemovalDisconnects(HWND frame, const std::wstring& otherDevice) const {
        const std::string status = Panel(frame).status;
        const size_t disconnects = PluginLines("romflash_Disconnect").size();
        SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, otherDevice);
        EXPECT_TRUE(PanelShowsThePhone(frame, status));
        EXPECT_EQ(disconnects, PluginLines("romflash_Disconnect").size());
        SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
        ASSERT_TRUE(WaitForPlugin("romflash_Disconnect", disconnects + 1, 5000));
        EXPECT_EQ(0u, PluginLines("romflash_Disconnect")[disconnects].find("romflash_Disconnect\t\t\t\t"));
        EXPECT_TRUE(PanelShowsNoPhone(frame));
    }
};

// What a proxy in front of the service answers when the service is down.
WebServicePeer::Reply BadGateway() {
    WebServicePeer::Reply reply;
    reply.status = 502;
    reply.body = "<html><body>502 Bad Gateway</body></html>";
    reply.contentType = "text/html";
    return reply;
}

bool SendRecord(HWND frame, const PackageRecord& record) {
    COPYDATASTRUCT data = {};
    data.cbData = sizeof record;
    data.lpData = const_cast<PackageRecord*>(&record);
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10000, &result);
}

PackageRecord InstallRequest(const char* type, const char* path) {
    PackageRecord record;
    std::memset(&record, 0, sizeof record);
    strcpy(record.Type, type);
    strcpy(record.ObjectUrl, path);
    reinterpret_cast<char*>(&record)[kPackageInstallMarkerOffset] = kPackageInstallMarker;
    return record;
}

}  // namespace

TEST_F(JourneyFixture, StartUpReportsToTheServiceAndIdentifiesThePhonePresent) {
    web.SetJson("index.php?c=feedback&a=getRomDownUrl&id=none",
                u8R"({"id":"5","name":"推荐ROM","trueUrl":"http://127.0.0.1/rom.zip","img":"","size":"9",)"
                u8R"("type":"0","hash":"h","msg":"m","error":"-1","changeUrl":""})");
    TorvanikProcess torvanik(dir.Path());
    ASSERT_NE(nullptr, torvanik.WaitForFrame());
    EXPECT_TRUE(WaitForWeb("api/getRecommendNews/"));
    EXPECT_TRUE(WaitForWeb("api/getApp/"));
    EXPECT_TRUE(WaitForWeb(ShuajiPath("18D1", "4EE7", model)));
    ASSERT_TRUE(WaitForPhoneAtStart());
    const std::string line = PluginLines("romflash_connect")[0];
    EXPECT_EQ(u8"romflash_connect\thttp://127.0.0.1/rec.img\t31,s31\t小米 MI 4LTE\t小米 MI 4LTE 已连接", line);
    // The recommended ROM went to the downloader, which was started for it.
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !DownloaderLines().empty(); }, 20000));
    EXPECT_EQ(u8"5|推荐ROM|http://127.0.0.1/rom.zip||9|0|h|m|-1|0", DownloaderLines()[0]);
}

TEST_F(JourneyFixture, AUsbArrivalConnectsAndOnlyThePhonesRemovalDisconnects) {
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(WaitForPhoneAtStart());

    // A mouse is no phone: no driver query follows.
    const GUID hid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    SendDeviceChange(frame, DBT_DEVICEARRIVAL, hid, L"\\\\?\\HID#VID_046D&PID_C077#7&1#{4d1e55b2}");
    SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
    EXPECT_TRUE(WaitForWeb(DriversPath("18D1", "4EE7")));
    ASSERT_TRUE(WaitForPlugin("romflash_connect", 2));
    EXPECT_FALSE(WebSaw(DriversPath("046D", "C077")));

    ExpectOnlyThePhonesRemovalDisconnects(
        frame, L"\\\\?\\USB#VID_18D1&PID_4EE7#ANOTHER#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
}

// A flash drive plugged in beside the connected phone is not taken for it,
// whichever of the two is pulled out first.
TEST_F(JourneyFixture, AnotherUsbDeviceComingAndGoingLeavesTheConnectedPhoneAlone) {
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(WaitForPhoneAtStart());
    const std::string status = u8"小米 MI 4LTE 已连接";
    ASSERT_TRUE(PanelShowsThePhone(frame, status));

    // The drive comes and goes while the phone stays.
    SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kDrivePath);
    EXPECT_TRUE(PanelShowsThePhone(frame, status));
    SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kDrivePath);
    EXPECT_TRUE(PanelShowsThePhone(frame, status));
    EXPECT_TRUE(PluginLines("romflash_Disconnect").empty());

    // The drive comes again; now the phone goes first, then the drive.
    SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kDrivePath);
    EXPECT_TRUE(PanelShowsThePhone(frame, status));
    SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
    ASSERT_TRUE(WaitForPlugin("romflash_Disconnect", 1, 5000));
    EXPECT_TRUE(PanelShowsNoPhone(frame));
    SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kDrivePath);
    EXPECT_TRUE(PanelShowsNoPhone(frame));
    EXPECT_EQ(1u, PluginLines("romflash_Disconnect").size());

    // The phone was identified once, and never under the drive's ids.
    EXPECT_EQ(1u, PluginLines("romflash_connect").size());
    EXPECT_FALSE(WebSaw(DriversPath("0781", "5567")));
    EXPECT_FALSE(WebSaw(ShuajiPath("0781", "5567", model)));
}

// A drive plugged in while the phone is being identified leaves the
// identification alone: its answer shows the phone.
TEST_F(JourneyFixture, AnotherUsbDeviceArrivingWhileThePhoneIsIdentifiedLetsTheAnswerShowIt) {
    IdentifySlowly(3000);
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(WaitForWeb(ShuajiPath("18D1", "4EE7", model), 60000));  // the phone is being identified
    SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kDrivePath);
    ASSERT_TRUE(WaitForPhoneAtStart(30000));
    EXPECT_EQ(u8"romflash_connect\thttp://127.0.0.1/rec.img\t31,s31\t小米 MI 4LTE\t小米 MI 4LTE 已连接",
              PluginLines("romflash_connect")[0]);
    EXPECT_TRUE(PanelShowsThePhone(frame, u8"小米 MI 4LTE 已连接"));
    EXPECT_FALSE(WebSaw(DriversPath("0781", "5567")));
    // The phone's own removal still counts.
    SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
    ASSERT_TRUE(WaitForPlugin("romflash_Disconnect", 1, 5000));
    EXPECT_TRUE(PanelShowsNoPhone(frame));
}

TEST_F(JourneyFixture, LocalRequestsReachTheDownloaderAndInstallRequestsThePlugin) {
    // The recovery archive: a script, a folder, and an entry that tries to leave.
    testsupport::ZipWriter zip;
    zip.Add("brush.bat", "@echo flash\r\n");
    zip.AddDirectory("bin/");
    zip.Add("bin/tool.txt", "tool");
    CreateDirectoryW(dir.File(L"DownModule\\downloads").c_str(), nullptr);
    testsupport::WriteFileBytes(dir.File(L"DownModule\\downloads\\recovery.zip"), zip.Build());

    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    // The start-up probe's tools have run once the phone is known; the
    // program is not ended while they run.
    ASSERT_TRUE(WaitForPhoneAtStart());
    testsupport::ChildProcess downloader(L"\"" + dir.File(L"DownModule\\Pellarine_u.exe") + L"\"");
    ASSERT_TRUE(downloader.Started());
    ASSERT_TRUE(uiharness::PumpUntil([] { return FindWindowW(L"CPellarinesFrame", L"Downloader") != nullptr; }, 10000));

    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const DWORD echoWaitMs = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&echoWaitMs), sizeof echoWaitMs);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(12345);
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(0, connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to));
    const std::string request = u8R"({"name":"应用","type":"1r","trueUrl":"http://127.0.0.1/a.apk","size":"7","error":"-1"})";
    send(s, request.data(), static_cast<int>(request.size()), 0);
    std::string echo(request.size(), '\0');
    int got = 0;
    while (got < static_cast<int>(echo.size())) {
        const int n = recv(s, &echo[got], static_cast<int>(echo.size()) - got, 0);
        if (n <= 0) break;
        got += n;
    }
    closesocket(s);
    // The program's log says whether its server started.
    EXPECT_EQ(request, echo) << testsupport::ReadFileBytes(dir.File(L"log\\frame.log"));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !DownloaderLines().empty(); }, 10000));
    EXPECT_EQ(u8"|应用|http://127.0.0.1/a.apk||7|1r|||-1|0", DownloaderLines().back());

    ASSERT_TRUE(SendRecord(frame, InstallRequest("0", "C:\\rom.zip")));
    ASSERT_TRUE(SendRecord(frame, InstallRequest("-1", "")));
    ASSERT_TRUE(WaitForPlugin("romflash_update_downloader", 2, 10000));
    const auto updates = PluginLines("romflash_update_downloader");
    EXPECT_EQ(0u, updates[0].find("romflash_update_downloader\t0|C:\\rom.zip|\t")) << updates[0];
    const std::string tools = WideToUtf8(dir.File(L"Rirorivuvi\\brush.bat"));
    EXPECT_NE(std::string::npos, updates[1].find("-1|" + tools + "|3")) << updates[1];
    EXPECT_TRUE(testsupport::PathExists(dir.File(L"Rirorivuvi\\bin\\tool.txt")));
}

TEST_F(JourneyFixture, AnOfflinePhoneGivesItsDialogAndRetryConnectsAgain) {
    adb.SetScenario("state=offline\nserial=JOURNEY01\n");
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
    HWND offline = nullptr;
    ASSERT_TRUE(uiharness::PumpUntil(
        [&] { return (offline = FindWindowW(L"PhoneOffline", L"OffLine")) != nullptr && IsWindowVisible(offline); },
        30000));
    PostMessageW(offline, WM_CLOSE, 1, 0);
    ASSERT_TRUE(uiharness::PumpUntil([] { return FindWindowW(L"PhoneOffline", L"OffLine") == nullptr; }, 10000));
    adb.ClearRequests();
    PostMessageW(frame, WM_USER + 1000, 1, 0);  // what the dialog's retry button posts
    ASSERT_TRUE(uiharness::PumpUntil([&] { return FindWindowW(L"PhoneOffline", L"OffLine") != nullptr; }, 30000));
    PostMessageW(FindWindowW(L"PhoneOffline", L"OffLine"), WM_CLOSE, 1, 0);
}

namespace {

// A real click at a point of a window's client area, from this process.
void ClickAt(HWND window, int x, int y) {
    const LPARAM at = MAKELPARAM(x, y);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_MOUSEMOVE, 0, at, SMTO_NORMAL, 5000, &result);
    SendMessageTimeoutW(window, WM_LBUTTONDOWN, MK_LBUTTON, at, SMTO_NORMAL, 5000, &result);
    PostMessageW(window, WM_LBUTTONUP, 0, at);  // a modal dialog may open on the release
}

// The frame's tab options in the caption bar: 84 wide, 2 apart, after the logo.
POINT TabOption(int index) { return {184 + index * 86 + 42, 61}; }

bool VisibleWindow(const wchar_t* cls, const wchar_t* title) {
    HWND hwnd = FindWindowW(cls, title);
    return hwnd && IsWindowVisible(hwnd);
}

}  // namespace

TEST_F(JourneyFixture, WithoutNetworkTheWebTabsShowOneNetworkFailureDialog) {
    SetEnvironmentVariableA("TORVANIK_PROBE_HOST", "127.0.0.1:1");  // the probe host gives nothing
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    uiharness::PumpFor(1000);
    EXPECT_FALSE(VisibleWindow(L"ConnectFailDialog", L"NetFail"));  // nothing before a web tab opens
    const POINT need = TabOption(2), apps = TabOption(3);
    ClickAt(frame, need.x, need.y);
    ASSERT_TRUE(uiharness::PumpUntil([] { return VisibleWindow(L"ConnectFailDialog", L"NetFail"); }, 20000));
    // A second web tab's probe fails too, but the dialog already tells it.
    ClickAt(frame, apps.x, apps.y);
    uiharness::PumpFor(2000);
    int dialogs = 0;
    for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, L"ConnectFailDialog", L"NetFail")) != nullptr;) ++dialogs;
    EXPECT_EQ(1, dialogs);
    PostMessageW(FindWindowW(L"ConnectFailDialog", L"NetFail"), WM_CLOSE, 1, 0);
    EXPECT_TRUE(uiharness::PumpUntil([] { return FindWindowW(L"ConnectFailDialog", L"NetFail") == nullptr; }, 10000));

    // "官方网站" opens the site in the browser; the tabs show the same
    // highlight as before, on the shown page's option, not on the site's.
    auto tabsShown = [&] {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(frame, WM_MOUSEMOVE, 0, MAKELPARAM(400, 300), SMTO_NORMAL, 5000, &result);
        uiharness::PumpFor(1000);
        const uiharness::Snapshot shot = uiharness::CaptureScreen(frame);
        std::vector<DWORD> backgrounds;  // a point of each option's background, clear of its icon and text
        for (int i = 0; i < 6; ++i) backgrounds.push_back(shot.At(TabOption(i).x - 32, 30));
        return backgrounds;
    };
    const std::vector<DWORD> before = tabsShown();
    const POINT site = TabOption(5);
    ClickAt(frame, site.x, site.y);
    uiharness::PumpFor(1000);
    EXPECT_EQ(before, tabsShown());
}

TEST_F(JourneyFixture, AnAbsentPhoneGivesTheConnectFailDialogAndItsRetryConnects) {
    adb.SetScenario("state=none\n");
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
    ASSERT_TRUE(
        uiharness::PumpUntil([] { return VisibleWindow(L"ConnectFailDialog", L"ConnectFailDialog"); }, 60000));
    EXPECT_TRUE(PluginLines("romflash_connect").empty());
    // The phone answers now; the dialog's retry button connects again.
    adb.SetScenario(kPhoneScenario);
    uiharness::PumpFor(500);
    ClickAt(FindWindowW(L"ConnectFailDialog", L"ConnectFailDialog"), 306, 180);
    ASSERT_TRUE(WaitForPlugin("romflash_connect", 1, 60000));
    EXPECT_EQ(0u, PluginLines("romflash_connect")[0].find(u8"romflash_connect\thttp://127.0.0.1/rec.img\t31,s31"));
    EXPECT_TRUE(uiharness::PumpUntil([] { return FindWindowW(L"ConnectFailDialog", L"ConnectFailDialog") == nullptr; },
                                     10000));
}

// A device that turns out to be no phone is said so, and never decides
// anything later: the phone plugged in after it and unplugged while it is
// being identified is said to be gone (the device is not identified again
// into a failure), and the phone plugged in again is identified.
TEST_F(JourneyFixture, ADeviceThatIsNoPhoneLeavesTheNextArrivalToBeIdentified) {
    adb.SetScenario("state=none\n");
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kDrivePath);
    ASSERT_TRUE(
        uiharness::PumpUntil([] { return VisibleWindow(L"ConnectFailDialog", L"ConnectFailDialog"); }, 60000));
    PostMessageW(FindWindowW(L"ConnectFailDialog", L"ConnectFailDialog"), WM_CLOSE, 0, 0);
    ASSERT_TRUE(uiharness::PumpUntil([] { return FindWindowW(L"ConnectFailDialog", L"ConnectFailDialog") == nullptr; },
                                     10000));

    IdentifySlowly(6000);
    adb.SetScenario(kPhoneScenario);
    SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return WebSaw(ShuajiPath("18D1", "4EE7", model)); }, 60000));
    adb.SetScenario("state=none\n");
    SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
    ASSERT_TRUE(WaitForPlugin("romflash_Disconnect", 1, 5000));
    EXPECT_TRUE(PanelShowsNoPhone(frame));
    // Longer than a search for a phone takes to give up.
    EXPECT_FALSE(
        uiharness::PumpUntil([] { return VisibleWindow(L"ConnectFailDialog", L"ConnectFailDialog"); }, 15000));
    EXPECT_TRUE(PanelShowsNoPhone(frame));

    web.SetJson(ShuajiPath("18D1", "4EE7", model), kIdentity);
    adb.SetScenario(kPhoneScenario);
    SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
    ASSERT_TRUE(WaitForPlugin("romflash_connect", 1, 60000));
    EXPECT_EQ(u8"romflash_connect\thttp://127.0.0.1/rec.img\t31,s31\t小米 MI 4LTE\t小米 MI 4LTE 已连接",
              PluginLines("romflash_connect")[0]);
    EXPECT_TRUE(PanelShowsThePhone(frame, u8"小米 MI 4LTE 已连接"));
}

TEST_F(JourneyFixture, ARecommendedAppClickStartsTheDownloaderHandsItTheAppAndCountsIt) {
    web.SetJson("api/getApp/", u8R"([{"name":"微信","img":"http://)" + web.HostAndPort() +
                                   u8R"(/icons/none.png","trueUrl":"http://127.0.0.1/wx.apk","id":"77","type":"1",)"
                                   u8R"("size":"30","hash":"hh","msg":"m","error":"-1"}])");
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(WaitForWeb("api/getApp/"));
    uiharness::PumpFor(1500);  // the app's button is added
    const POINT need = TabOption(2);
    ClickAt(frame, need.x, need.y);
    uiharness::PumpFor(500);
    ClickAt(frame, 49, 188);  // the first recommended app, at the top of the page's left column
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !DownloaderLines().empty(); }, 20000));
    EXPECT_EQ(u8"77|微信|http://127.0.0.1/wx.apk|http://" + web.HostAndPort() + "/icons/none.png|30|1|hh|m|-1|0",
              DownloaderLines()[0]);
    EXPECT_TRUE(WaitForWeb("index.php?c=feedback&a=appDownloadCount&id=77"));
    EXPECT_FALSE(VisibleWindow(L"ConnectFailDialog", L"NetFail"));  // the probe host answered
}

TEST_F(JourneyFixture, ATypeFourPackageWithoutAPhoneOpensNothingAndAppliesForNothing) {
    adb.SetScenario("state=none\n");
    web.SetJson("index.php?c=feedback&a=getRomDownUrl&id=none",
                u8R"({"id":"9","name":"未适配","trueUrl":"","img":"","size":"0","type":"4","hash":"","msg":"",)"
                u8R"("error":"-1","changeUrl":""})");
    TorvanikProcess torvanik(dir.Path());
    ASSERT_NE(nullptr, torvanik.WaitForFrame());
    // The start-up report goes straight on: nothing holds it.
    EXPECT_TRUE(WaitForWeb("api/getApp/"));
    uiharness::PumpFor(1500);
    EXPECT_EQ(nullptr, FindWindowW(L"ApplyPhoneRom", L"ApplyPhoneRom"));
    auto requests = web.Requests();
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(), [](auto& r) {
        return r.path.find("a=applyModel") != std::string::npos;
    }));
    EXPECT_TRUE(DownloaderLines().empty());
}

TEST_F(JourneyFixture, AnUnparsableRomReplySendsNothingToTheDownloader) {
    web.SetReply("index.php?c=feedback&a=getRomDownUrl&id=none", BadGateway());
    TorvanikProcess torvanik(dir.Path());
    ASSERT_NE(nullptr, torvanik.WaitForFrame());
    // The report has passed the ROM, the news, the apps and the phone.
    ASSERT_TRUE(WaitForPhoneAtStart());
    uiharness::PumpFor(1500);
    EXPECT_TRUE(DownloaderLines().empty());
    EXPECT_EQ(nullptr, FindWindowW(L"CPellarinesFrame", L"Downloader"));  // not even started for it
}

namespace {

bool AdbSaw(const AdbServerPeer& adb, const std::string& text) {
    const auto requests = adb.Requests();
    return std::any_of(requests.begin(), requests.end(),
                       [&](const std::string& r) { return r.find(text) != std::string::npos; });
}

void SavePanel(HWND frame, const wchar_t* name) {
    uiharness::PumpFor(1500);  // the panel and the news pane have painted
    const uiharness::Snapshot shot = uiharness::CaptureScreen(frame);
    apptest::SaveScreenshot(name, shot.width, shot.height, shot.pixels);
}

}  // namespace

// The device console lists a serial adapter before the phone: the start-up
// probe takes the phone's own ADB interface, never the first line.
TEST_F(JourneyFixture, APhonePresentAtStartIsDisconnectedByItsRemoval) {
    web.SetHtml("svexe/index/sid/s31.html", u8"<title>小米 MI 4LTE 资讯</title>");
    ListVendorClassDevices(Listing::Find, true);
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    SavePanel(frame, L"myphone-identifying.png");
    ASSERT_TRUE(WaitForPhoneAtStart());
    EXPECT_TRUE(WaitForWeb("svexe/index/sid/s31.html"));
    EXPECT_TRUE(PanelShowsThePhone(frame, u8"小米 MI 4LTE 已连接"));
    SavePanel(frame, L"myphone-connected.png");

    // Found without a USB arrival: a device with other ids is not the phone,
    // one with its ids is.
    ExpectOnlyThePhonesRemovalDisconnects(frame, kSerialAdapterPath);
    SavePanel(frame, L"myphone-disconnected.png");
    // Nothing was ever asked under the serial adapter's ids.
    const auto requests = web.Requests();
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(),
                             [](auto& r) { return r.path.find("vid=067B") != std::string::npos; }));
    // Gone is gone: the same removal again tells the plug-in nothing more.
    SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
    uiharness::PumpFor(500);
    EXPECT_EQ(1u, PluginLines("romflash_Disconnect").size());
}

TEST_F(JourneyFixture, AnUnreadableIdentificationShowsThePhoneByItsModelAndConnectingAgainAsksAgain) {
    web.SetReply(ShuajiPath("18D1", "4EE7", model), BadGateway());
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(WaitForPhoneAtStart());
    EXPECT_EQ("romflash_connect\t\t,\t" + model + "\t" + model + u8" 已连接", PluginLines("romflash_connect")[0]);

    // The service answers again; the plug-in's connect request queries again.
    web.SetJson(ShuajiPath("18D1", "4EE7", model), kIdentity);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(frame, WM_USER + 506, 0, 0, SMTO_NORMAL, 10000, &result);
    ASSERT_TRUE(WaitForPlugin("romflash_connect", 2));
    EXPECT_EQ(u8"romflash_connect\thttp://127.0.0.1/rec.img\t31,s31\t小米 MI 4LTE\t小米 MI 4LTE 已连接",
              PluginLines("romflash_connect")[1]);
    EXPECT_EQ(nullptr, FindWindowW(L"ConnectFailDialog", L"ConnectFailDialog"));
}

namespace {

// A USB hub: a device of its own, which the phone on it follows.
const wchar_t kHubPath[] = L"\\\\?\\USB#VID_05E3&PID_0610#5&2A3C0B5E&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

size_t RequestsFor(const WebServicePeer& web, const std::string& path) {
    const auto requests = web.Requests();
    return std::count_if(requests.begin(), requests.end(), [&](auto& r) { return r.path == path; });
}

}  // namespace

// A hub with the phone on it, or a flash drive plugged in just before or
// after the phone, arrives as a device of its own within a second of the
// phone. Whichever comes first, the phone is identified under its own ids,
// the other device's removal leaves it connected, its own removal
// disconnects it, and plugging it in again works the same way.
TEST_F(JourneyFixture, APhoneArrivingBesideAnotherNewDeviceIsIdentifiedAsItselfAndItsOwnRemovalCounts) {
    // Each device's driver query is slow, so the second device arrives
    // while the first one is still being identified.
    for (const auto& ids :
         {std::make_pair("0781", "5567"), std::make_pair("05E3", "0610"), std::make_pair("18D1", "4EE7")}) {
        WebServicePeer::Reply slow;
        slow.body = R"({"down":"error: no driver"})";
        slow.stallAfterHeadersMs = 2500;
        web.SetReply(DriversPath(ids.first, ids.second), slow);
    }
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(WaitForPhoneAtStart());
    const std::string status = u8"小米 MI 4LTE 已连接";
    SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
    ASSERT_TRUE(WaitForPlugin("romflash_Disconnect", 1, 5000));

    const struct {
        const char* story;
        const wchar_t* first;
        const wchar_t* second;
        const wchar_t* other;
        bool phoneLeavesFirst;  // else the other device goes first, and the phone stays
        bool otherLeavesAtOnce;  // the other device is taken out again while the phone is identified
    } cases[] = {
        {"a drive, then the phone", kDrivePath, kPhonePath, kDrivePath, false, false},
        {"a hub, then the phone on it", kHubPath, kPhonePath, kHubPath, true, false},
        {"the phone, then a drive", kPhonePath, kDrivePath, kDrivePath, false, false},
        {"the phone, then a drive taken out again at once", kPhonePath, kDrivePath, kDrivePath, false, true},
    };
    size_t connects = 1, disconnects = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, c.first);
        uiharness::PumpFor(500);
        SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, c.second);
        if (c.otherLeavesAtOnce) {
            uiharness::PumpFor(500);
            SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, c.other);
        }
        ASSERT_TRUE(WaitForPlugin("romflash_connect", ++connects, 60000));
        EXPECT_EQ(u8"romflash_connect\thttp://127.0.0.1/rec.img\t31,s31\t小米 MI 4LTE\t小米 MI 4LTE 已连接",
                  PluginLines("romflash_connect").back());
        EXPECT_TRUE(PanelShowsThePhone(frame, status));
        if (c.phoneLeavesFirst) {
            SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
            ASSERT_TRUE(WaitForPlugin("romflash_Disconnect", ++disconnects, 5000));
            SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, c.other);
            EXPECT_TRUE(PanelShowsNoPhone(frame));
        } else {
            SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, c.other);
            EXPECT_TRUE(PanelShowsThePhone(frame, status));
            SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
            ASSERT_TRUE(WaitForPlugin("romflash_Disconnect", ++disconnects, 5000));
            EXPECT_TRUE(PanelShowsNoPhone(frame));
        }
        // No late report of the other device's worker shows a phone again.
        uiharness::PumpFor(4000);
        EXPECT_EQ(connects, PluginLines("romflash_connect").size());
        EXPECT_EQ(disconnects, PluginLines("romflash_Disconnect").size());
        EXPECT_TRUE(PanelShowsNoPhone(frame));
    }
    // Neither the drive nor the hub was ever taken for the phone.
    EXPECT_EQ(0u, RequestsFor(web, ShuajiPath("0781", "5567", model)));
    EXPECT_EQ(0u, RequestsFor(web, ShuajiPath("05E3", "0610", model)));
}

// A flash drive plugged in as the program starts, while the start-up probe
// is still looking for a phone: the phone is identified once, under its own
// ids, whether the probe finds it while the drive's worker is still busy or
// after that worker found the phone; the drive is never taken for it, and
// only the phone's removal disconnects.
TEST_F(JourneyFixture, ADriveBeingIdentifiedWhenTheStartUpProbeFindsThePhoneIsNotTakenForIt) {
    WebServicePeer::Reply slowApps;  // holds the start-up report before its probe
    slowApps.body = "[]";
    slowApps.stallAfterHeadersMs = 3000;
    web.SetReply("api/getApp/", slowApps);
    const char kNoDriver[] = R"({"down":"error: no driver"})";
    for (bool workerHeld : {true, false}) {
        SCOPED_TRACE(workerHeld ? "the drive's worker busy" : "the drive's worker done first");
        WebServicePeer::Reply slowDriver;  // holds the drive's worker in its driver check
        slowDriver.body = kNoDriver;
        slowDriver.stallAfterHeadersMs = workerHeld ? 15000 : 0;
        web.SetReply(DriversPath("18D1", "4EE7"), slowDriver);
        const size_t connects = PluginLines("romflash_connect").size();
        const size_t finds = DevconFinds();
        TorvanikProcess torvanik(dir.Path());
        HWND frame = torvanik.WaitForFrame();
        ASSERT_NE(nullptr, frame);
        SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kDrivePath);
        ASSERT_TRUE(WaitForPlugin("romflash_connect", connects + 1, 90000));
        EXPECT_EQ(u8"romflash_connect\thttp://127.0.0.1/rec.img\t31,s31\t小米 MI 4LTE\t小米 MI 4LTE 已连接",
                  PluginLines("romflash_connect")[connects]);
        // The probe has looked for the phone (the device library's find, then
        // the phone's ADB interface; the drive's worker looked once), and what
        // it started has had time to end: the phone is still identified once.
        ASSERT_TRUE(uiharness::PumpUntil([&] { return DevconFinds() >= finds + 3; }, 60000));
        uiharness::PumpFor(5000);
        EXPECT_EQ(connects + 1, PluginLines("romflash_connect").size());
        ExpectOnlyThePhonesRemovalDisconnects(frame, kDrivePath);
        // The drive's worker, done at last, and the probe show nothing more.
        uiharness::PumpFor(15000);
        EXPECT_EQ(connects + 1, PluginLines("romflash_connect").size());
    }
    EXPECT_EQ(0u, RequestsFor(web, ShuajiPath("0781", "5567", model)));
    EXPECT_FALSE(WebSaw(DriversPath("0781", "5567")));
}

// A phone unplugged while it is being identified, found at start or by its
// USB arrival: the late answer neither shows it nor has the companion app
// started on it, and the panel keeps saying that no phone is connected. The
// device console lists a serial adapter first: the phone found at start is
// known by its own ids from the start.
TEST_F(JourneyFixture, APhoneUnpluggedWhileBeingIdentifiedIsNeitherShownNorAskedToStartTheApp) {
    const unsigned stallMs = 6000;
    IdentifySlowly(stallMs);
    ListVendorClassDevices(Listing::Find, true);
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    const std::string identification = ShuajiPath("18D1", "4EE7", model);
    for (size_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round == 1 ? "found at start" : "plugged in");
        if (round == 2) SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
        ASSERT_TRUE(uiharness::PumpUntil([&] { return RequestsFor(web, identification) >= round; }, 60000));
        SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
        ASSERT_TRUE(WaitForPlugin("romflash_Disconnect", round, 5000));
        // The answer comes; the worker's report and its request for the app
        // would follow at once.
        uiharness::PumpFor(stallMs + 5000);
        EXPECT_TRUE(PluginLines("romflash_connect").empty());
        EXPECT_FALSE(AdbSaw(adb, "com.vandrell.mrtq"));
        EXPECT_TRUE(PanelShowsNoPhone(frame));
    }
}

// The companion app is started for a connected phone, which is unplugged
// before the app's starts have all failed: the failure speaks of a phone that
// is gone, and the panel keeps saying that none is connected.
TEST_F(JourneyFixture, TheCompanionAppFailingForAPhoneUnpluggedMeanwhileLeavesTheStatusAlone) {
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(WaitForPhoneAtStart());
    SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
    ASSERT_TRUE(WaitForPlugin("romflash_Disconnect", 1, 5000));
    uiharness::PumpFor(1000);
    // The phone refuses to start the app, as a locked phone does.
    adb.SetScenario("state=device\nserial=JOURNEY01\nprop.ro.product.model=MI 4LTE\n"
                    "shell.am start --user 0 -n com.vandrell.mrtq/com.vandrell.mrtq.StartActivity_="
                    "Error: Activity not started, the screen is locked\\n\n");
    adb.ClearRequests();
    SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
    ASSERT_TRUE(WaitForPlugin("romflash_connect", 2));
    // The app's start is under way: its copy on the phone is looked for.
    ASSERT_TRUE(uiharness::PumpUntil([&] { return AdbSaw(adb, "pm path com.vandrell.mrtq"); }, 30000));
    SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
    ASSERT_TRUE(WaitForPlugin("romflash_Disconnect", 2, 5000));
    // The app's start ends with its phone: the start-up's own two tries and
    // at most the one under way at the unplugging, none of its five retries.
    auto starts = [&] {
        const auto requests = adb.Requests();
        return std::count_if(requests.begin(), requests.end(), [](const std::string& r) {
            return r.find("am start --user 0 -n com.vandrell.mrtq/") != std::string::npos;
        });
    };
    // The helper has ended once no start has come for two seconds; its
    // report follows at once.
    size_t seen = 0;
    ASSERT_TRUE(uiharness::PumpUntil(
        [&] {
            const size_t before = seen;
            uiharness::PumpFor(2000);
            seen = static_cast<size_t>(starts());
            return seen >= 1 && seen == before;
        },
        60000))
        << seen << " starts";
    uiharness::PumpFor(3000);
    EXPECT_LE(static_cast<size_t>(starts()), 3u) << ::testing::PrintToString(adb.Requests());
    EXPECT_TRUE(PanelShowsNoPhone(frame));
}

// The news pane beside the connected phone stays where it is when the user
// goes to another tab and back, also for a phone plugged in again.
TEST_F(JourneyFixture, TheNewsPaneStaysBesideThePhoneAfterATabRoundTrip) {
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(WaitForPhoneAtStart());
    const std::string status = u8"小米 MI 4LTE 已连接";
    ASSERT_TRUE(PanelShowsThePhone(frame, status));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "found at start" : "plugged in again");
        for (int tab : {1, 3, 0}) {
            const POINT option = TabOption(tab);
            ClickAt(frame, option.x, option.y);
            uiharness::PumpFor(500);
        }
        EXPECT_TRUE(PanelShowsThePhone(frame, status));
        if (round == 0) SavePanel(frame, L"myphone-after-tabs.png");
        SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
        ASSERT_TRUE(WaitForPlugin("romflash_Disconnect", round + 1, 5000));
        SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
        ASSERT_TRUE(WaitForPlugin("romflash_connect", round + 2));
        EXPECT_TRUE(PanelShowsThePhone(frame, status));
    }
}

// Without the flashing plug-in a connected phone is shown all the same; its
// screen is taken only when the user asks for it.
TEST_F(JourneyFixture, WithoutThePluginAConnectedPhoneIsShownAndItsScreenWaitsForTheUser) {
    ASSERT_TRUE(DeleteFileW(dir.File(L"Brevlin.dll").c_str()));
    web.SetHtml("svexe/index/sid/s31.html", u8"<title>小米 MI 4LTE 资讯</title>");
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    // The phone found at start is shown: its news page is asked for.
    ASSERT_TRUE(WaitForWeb("svexe/index/sid/s31.html", 90000));
    uiharness::PumpFor(3000);
    EXPECT_FALSE(AdbSaw(adb, "screencap"));
    SavePanel(frame, L"myphone-without-plugin.png");
}

// A hub or a flash drive, then the phone, beside a serial adapter that the
// device console lists before the phone's ADB interface. The adb list shows
// the phone while the first device's worker still looks for one, some time
// before the phone's own arrival reaches the program (as on a PC that handles
// the first device's arrival first), or only once the phone is shown. No
// service answer is held. Whatever comes first, the phone is identified once
// and under its own ids, the other device's removal leaves it connected, its
// own removal disconnects it, and plugged in again it is identified again.
TEST_F(JourneyFixture, APhoneListedBeforeItsArrivalIsKnownByItsAdbInterface) {
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(WaitForPhoneAtStart());
    const std::string status = u8"小米 MI 4LTE 已连接";
    const std::string connected =
        u8"romflash_connect\thttp://127.0.0.1/rec.img\t31,s31\t小米 MI 4LTE\t小米 MI 4LTE 已连接";
    size_t connects = 1, disconnects = 0;
    auto unplug = [&](Listing form) {
        UnplugThePhone(form);
        SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
        EXPECT_TRUE(WaitForPlugin("romflash_Disconnect", ++disconnects, 5000));
        EXPECT_TRUE(PanelShowsNoPhone(frame));
    };
    unplug(Listing::Find);

    const int kOnceShown = -1;
    const struct {
        const char* story;
        const wchar_t* first;
        int listedAheadMs;  // of the phone's arrival; kOnceShown: it arrives once the phone is shown
        Listing form;
    } cases[] = {
        {"a hub, the phone listed 1 s before its arrival", kHubPath, 1000, Listing::Find},
        {"a drive, the phone listed 0.5 s before its arrival", kDrivePath, 500, Listing::Hwids},
        {"a hub, the phone listed 0.2 s before its arrival", kHubPath, 200, Listing::Hwids},
        {"a drive, the phone listed as it arrives", kDrivePath, 0, Listing::Find},
        {"a hub, the phone arriving once it is shown", kHubPath, kOnceShown, Listing::Hwids},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, c.first);
        uiharness::PumpFor(1500);  // its worker looks for a phone in the adb list
        PlugInThePhone(c.form);
        if (c.listedAheadMs != kOnceShown) {
            uiharness::PumpFor(c.listedAheadMs);
            SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
        }
        ASSERT_TRUE(WaitForPlugin("romflash_connect", ++connects, 60000));
        EXPECT_EQ(connected, PluginLines("romflash_connect").back());
        EXPECT_TRUE(PanelShowsThePhone(frame, status));
        if (c.listedAheadMs == kOnceShown) SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
        // Identified once: no late report of the first device's worker, no
        // second identification for the phone's own arrival, no failure.
        uiharness::PumpFor(4000);
        EXPECT_EQ(connects, PluginLines("romflash_connect").size());
        EXPECT_FALSE(VisibleWindow(L"ConnectFailDialog", L"ConnectFailDialog"));

        // The status may tell of the companion app by now.
        const std::string shown = Panel(frame).status;
        SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, c.first);
        EXPECT_TRUE(PanelShowsThePhone(frame, shown));
        EXPECT_EQ(disconnects, PluginLines("romflash_Disconnect").size());
        unplug(c.form);

        PlugInThePhone(c.form);
        SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
        ASSERT_TRUE(WaitForPlugin("romflash_connect", ++connects, 60000));
        EXPECT_EQ(connected, PluginLines("romflash_connect").back());
        EXPECT_TRUE(PanelShowsThePhone(frame, status));
        unplug(c.form);
    }
    for (const auto& other : {std::make_pair("05E3", "0610"), std::make_pair("0781", "5567"),
                              std::make_pair("067B", "2303")}) {
        EXPECT_EQ(0u, RequestsFor(web, ShuajiPath(other.first, other.second, model))) << other.first;
        EXPECT_FALSE(WebSaw(DriversPath(other.first, other.second))) << other.first;
    }
}

// An unauthorised phone (adb lists it "unauthorized", so the device library
// gives no Android id for it) with a flash drive plugged in while it is being
// identified: it is identified under its own ids, the drive's removal leaves
// it connected and its own removal disconnects it.
TEST_F(JourneyFixture, AnUnauthorisedPhoneWithADrivePluggedInMeanwhileIsKnownByItsAdbInterface) {
    adb.SetScenario("state=none\n");
    ListVendorClassDevices(Listing::Hwids, false);
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);

    ListVendorClassDevices(Listing::Hwids, true);
    adb.SetScenario("state=unauthorized\nserial=JOURNEY01\n");
    const std::string unauthorisedModel = WideToAnsi(DeviceBridge(GetModuleHandleW(L"Hemlar.dll")).PhoneVersion());
    web.SetJson(ShuajiPath("18D1", "4EE7", unauthorisedModel), kIdentity);
    // The phone's driver query is slow: the drive arrives while it is asked.
    WebServicePeer::Reply slow;
    slow.body = R"({"down":"error: no driver"})";
    slow.stallAfterHeadersMs = 2500;
    web.SetReply(DriversPath("18D1", "4EE7"), slow);
    SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
    ASSERT_TRUE(WaitForWeb(DriversPath("18D1", "4EE7"), 60000));
    SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kDrivePath);
    ASSERT_TRUE(WaitForPlugin("romflash_connect", 1, 60000));
    EXPECT_EQ(u8"romflash_connect\thttp://127.0.0.1/rec.img\t31,s31\t小米 MI 4LTE\t小米 MI 4LTE 已连接",
              PluginLines("romflash_connect")[0]);
    EXPECT_TRUE(PanelShowsThePhone(frame, u8"小米 MI 4LTE 已连接"));
    ExpectOnlyThePhonesRemovalDisconnects(frame, kDrivePath);
    EXPECT_EQ(0u, RequestsFor(web, ShuajiPath("0781", "5567", unauthorisedModel)));
    EXPECT_FALSE(WebSaw(DriversPath("0781", "5567")));
}

namespace {

// A tablet plugged in all along beside the phone, its debugging not allowed:
// adb does not list it, but the device console lists its ADB interface
// before the phone's. "find @USB\*\<serial>" gives the composite device
// with that serial, the parent of the phone's interfaces.
std::string TabletAndPhoneInterfaces(bool phone) {
    std::string listing = "USB\\VID_2A45&PID_0C02&MI_01\\6&2B1F9A0&0&0001                  : Android Composite ADB Interface\r\n";
    if (phone) listing += "USB\\VID_18D1&PID_4EE7&MI_01\\6&3C0D11F&0&0001                  : Android Composite ADB Interface\r\n";
    return listing + (phone ? "2" : "1") + " matching device(s) found.\r\n";
}
const char kPhoneDevice[] = "USB\\VID_18D1&PID_4EE7\\JOURNEY01                             : MI 4LTE\r\n"
                            "1 matching device(s) found.\r\n";

}  // namespace

// With a tablet's ADB interface listed before the phone's, the phone is the
// device adb talks to: at start-up, after a hub's worker found it before the
// phone's own arrival (listed 1 s ahead of it, 0.5 s after the hub), and with
// the phone arriving only once it is shown. The hub's removal leaves it
// connected, its own removal disconnects it, and plugged in again it is
// identified again. Nothing is ever asked under the tablet's ids.
TEST_F(JourneyFixture, AnotherAdbDeviceListedFirstIsNeverTakenForThePhone) {
    auto listPhone = [&](bool phone) {
        for (const char* devcon : {"devcon_x64", "devcon_x86"}) {
            tools.ReplyOnly(devcon, "Class_FF", TabletAndPhoneInterfaces(phone));
            tools.Reply(devcon, "JOURNEY01", phone ? kPhoneDevice : "No matching devices found.\r\n");
        }
        adb.SetScenario(phone ? kPhoneScenario : "state=none\n");
    };
    listPhone(true);
    TorvanikProcess torvanik(dir.Path());
    HWND frame = torvanik.WaitForFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(WaitForPhoneAtStart());
    const std::string connected =
        u8"romflash_connect\thttp://127.0.0.1/rec.img\t31,s31\t小米 MI 4LTE\t小米 MI 4LTE 已连接";
    EXPECT_EQ(connected, PluginLines("romflash_connect").back());
    size_t connects = 1, disconnects = 0;
    auto unplug = [&] {
        listPhone(false);
        SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kPhonePath);
        ASSERT_TRUE(WaitForPlugin("romflash_Disconnect", ++disconnects, 5000));
        EXPECT_TRUE(PanelShowsNoPhone(frame));
    };
    unplug();

    for (bool arrivesOnceShown : {false, true}) {
        SCOPED_TRACE(arrivesOnceShown ? "the phone arriving once it is shown" : "the phone arriving 0.5 s after the hub");
        if (!arrivesOnceShown) {
            listPhone(true);
            uiharness::PumpFor(500);
        }
        SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kHubPath);
        if (arrivesOnceShown) {
            uiharness::PumpFor(1500);  // the hub's worker finds no phone in the adb list yet
            listPhone(true);
        } else {
            uiharness::PumpFor(500);
            SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
        }
        ASSERT_TRUE(WaitForPlugin("romflash_connect", ++connects, 60000));
        EXPECT_EQ(connected, PluginLines("romflash_connect").back());
        EXPECT_TRUE(PanelShowsThePhone(frame, u8"小米 MI 4LTE 已连接"));
        if (arrivesOnceShown) SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
        uiharness::PumpFor(4000);
        EXPECT_EQ(connects, PluginLines("romflash_connect").size());

        const std::string shown = Panel(frame).status;
        SendDeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, kUsbClass, kHubPath);
        EXPECT_TRUE(PanelShowsThePhone(frame, shown));
        unplug();

        listPhone(true);
        SendDeviceChange(frame, DBT_DEVICEARRIVAL, kUsbClass, kPhonePath);
        ASSERT_TRUE(WaitForPlugin("romflash_connect", ++connects, 60000));
        EXPECT_EQ(connected, PluginLines("romflash_connect").back());
        unplug();
    }
    EXPECT_EQ(0u, RequestsFor(web, ShuajiPath("2A45", "0C02", model)));
    EXPECT_FALSE(WebSaw(DriversPath("2A45", "0C02")));
    EXPECT_FALSE(WebSaw("svexe/index/sid/.html"));
}
