// The connection workers on the test's own thread, with the real device
// library against the adb server peer, the web service peer, the devcon
// stand-in, and a device list whose ADB interface has a chosen status.
#include <gtest/gtest.h>

#include <windows.h>
#include <cfgmgr32.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

#include "AdbTestPeers.h"
#include "TestPaths.h"
#include "ToolStandIns.h"
#include "WebServicePeer.h"
#include "ZipWriter.h"
#include "connect/PhoneConnectRecord.h"
#include "connect/PhoneWorkers.h"
#include "startup/StartupReport.h"
#include "device/DeviceBridge.h"
#include "messages/AppMessages.h"
#include "net/ApiRequests.h"
#include "win32/TextConvert.h"

using testpeers::WebServicePeer;

namespace {

// The phone's ADB interface and a storage interface, as the system lists them.
class ListedDevices : public IDeviceEnumerator {
public:
    explicit ListedDevices(ULONG adbStatus) : adbStatus_(adbStatus) {}
    std::vector<UsbDeviceNode> PresentUsbDevices() override {
        return {{L"USB\\VID_18D1&PID_4EE7&MI_00", L"USB\\Class_08&SubClass_06&Prot_50", L"USB\\STORAGE\\1"},
                {L"USB\\VID_18D1&PID_4EE7&MI_01", L"USB\\Class_ff&SubClass_42&Prot_01", L"USB\\ADB\\1"}};
    }
    bool NodeStatus(const std::wstring& instanceId, ULONG& status) override {
        asked.push_back(instanceId);
        status = instanceId == L"USB\\ADB\\1" ? adbStatus_ : DN_DRIVER_LOADED;
        return true;
    }
    std::vector<std::wstring> asked;

private:
    ULONG adbStatus_;
};

// Takes the workers' posted messages off the test thread's queue.
struct Posted {
    UINT message;
    std::unique_ptr<PhoneConnectReport> report;
    WPARAM wParam;
};

std::vector<Posted> TakePosted(HWND window) {
    std::vector<Posted> posted;
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
        Posted p{msg.message, nullptr, msg.wParam};
        if (msg.message == appmsg::kPhoneConnect) p.report.reset(reinterpret_cast<PhoneConnectReport*>(msg.wParam));
        posted.push_back(std::move(p));
    }
    return posted;
}

std::vector<UINT> Messages(const std::vector<Posted>& posted) {
    std::vector<UINT> messages;
    for (const auto& p : posted) messages.push_back(p.message);
    return messages;
}

struct PhoneWorkersFixture : ::testing::Test {
    AdbServerPeer adb;
    ToolStandIns tools;
    WebServicePeer web;
    testsupport::ScratchDir temp;
    HMODULE hemlar = LoadLibraryW(L"Hemlar.dll");
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    HWND window = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    std::string model;

    void SetUp() override {
        ASSERT_NE(nullptr, hemlar);
        adb.SetScenario("state=device\nserial=WORKER0001\nprop.ro.product.model=MI 4LTE\nprop.ro.product.brand=Xiaomi\n");
        model = WideToAnsi(DeviceBridge(hemlar).PhoneVersion());
        ASSERT_FALSE(model.empty());
        testsupport::ZipWriter zip;
        zip.Add("android_winusb.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n");
        zip.AddDirectory("amd64/");
        zip.Add("amd64/WdfCoInstaller01009.dll", std::string(3000, 'w'));
        testsupport::WriteFileBytes(temp.File(L"served.zip"), zip.Build());
        web.ServeFile("drivers/18d1.zip", temp.File(L"served.zip"));
        web.SetJson(ShuajiPath("18D1", "4EE7", model),
                    u8R"({"manufactory":"小米","model":"MI 4LTE","recovery_url":"http://127.0.0.1/rec.img",)"
                    u8R"("largeIconPath":"","phoneType_id":"31","sid":"s31"})");
    }
    void TearDown() override {
        DestroyWindow(window);
        CloseHandle(mutex);
    }
    void OfferDriver(const std::string& down, const std::string& type = "2") {
        web.SetJson(DriversPath("18D1", "4EE7"), "{\"down\":\"" + down +
                                                     "\",\"mainName\":\"android_winusb.inf\",\"type\":\"" + type + "\"}");
    }
    std::string DriverUrl() const { return "http://" + web.HostAndPort() + "/drivers/18d1.zip"; }
    PhoneJob Job(IDeviceEnumerator* devices) {
        PhoneJob job;
        job.frame = window;
        job.hemlar = hemlar;
        job.api = ParseWebEndpoint(web.HostAndPort(), WebEndpoint());
        job.vid = L"18D1";
        job.pid = L"4EE7";
        job.driverMutex = mutex;
        job.devices = devices;
        job.tempFolder = temp.Path();
        return job;
    }
    bool DevconInstalled() const {
        for (const std::string& call : tools.Calls())
            if (call.find("install") != std::string::npos && call.find("android_winusb.inf") != std::string::npos &&
                call.find("USB\\Class_FF&SubClass_42&Prot_01") != std::string::npos)
                return true;
        return false;
    }
    bool WebSaw(const std::string& path) const {
        auto requests = web.Requests();
        return std::any_of(requests.begin(), requests.end(), [&](auto& r) { return r.path == path; });
    }
    // Runs the arrival's worker or the connecting one on a job for a device
    // with these ids: the "VID/PID" its report names, empty without one.
    std::wstring IdentifiedBy(bool arrival, IDeviceEnumerator* devices, const UsbIds& ids,
                              const std::vector<UsbIds>& candidates) {
        PhoneJob job = Job(devices);
        job.vid = ids.vid;
        job.pid = ids.pid;
        job.candidates = candidates;
        if (arrival) TryConnectAndroid(job);
        else ConnectPhone(job);
        const auto posted = TakePosted(window);
        if (posted.empty() || posted[0].message != appmsg::kPhoneConnect) return L"";
        return posted[0].report->data.vid + L"/" + posted[0].report->data.pid;
    }
};

}  // namespace

TEST_F(PhoneWorkersFixture, ADriverProblemFetchesUnpacksAndInstallsThePackageThenReportsThePhone) {
    OfferDriver(DriverUrl());
    ListedDevices devices(DN_HAS_PROBLEM);
    EXPECT_EQ(0, TryConnectAndroid(Job(&devices)));
    EXPECT_TRUE(DevconInstalled());
    const std::wstring folder = temp.File(L"KoviBrush\\18D14EE7\\");
    EXPECT_TRUE(testsupport::PathExists(folder + L"android_winusb.inf"));
    EXPECT_TRUE(testsupport::PathExists(folder + L"amd64\\WdfCoInstaller01009.dll"));
    auto posted = TakePosted(window);
    ASSERT_EQ((std::vector<UINT>{appmsg::kPhoneConnect, appmsg::kPrepareHelper}), Messages(posted));
    const PhoneConnectReport& report = *posted[0].report;
    EXPECT_STREQ(L"小米 MI 4LTE", report.record.name);
    EXPECT_STREQ("http://127.0.0.1/rec.img", report.record.recoveryUrl);
    EXPECT_EQ("31", report.data.phoneTypeId);
    EXPECT_EQ("s31", report.data.sid);
    EXPECT_EQ(L"18D1", report.data.vid);
    // The driver check is over: the mutex is free again.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));
    ReleaseMutex(mutex);
}

TEST_F(PhoneWorkersFixture, AWorkingDriverOrAFailedDownloadInstallsNothingButThePhoneIsReported) {
    const struct {
        ULONG status;
        bool served;
    } cases[] = {{DN_DRIVER_LOADED | DN_STARTED, true}, {DN_HAS_PROBLEM, false}};
    for (const auto& c : cases) {
        OfferDriver(c.served ? DriverUrl() : "http://" + web.HostAndPort() + "/drivers/missing.zip");
        ListedDevices devices(c.status);
        EXPECT_EQ(0, TryConnectAndroid(Job(&devices)));
        EXPECT_FALSE(DevconInstalled());
        auto posted = TakePosted(window);
        ASSERT_EQ((std::vector<UINT>{appmsg::kPhoneConnect, appmsg::kPrepareHelper}), Messages(posted));
        EXPECT_STREQ(L"小米 MI 4LTE", posted[0].report->record.name);
    }
}

TEST_F(PhoneWorkersFixture, AReplyWithoutADriverStillEndsInAReport) {
    for (const std::string reply : {"{\"mainName\":\"x.inf\"}", "{\"down\":\"error: none\"}", "not json"}) {
        web.SetJson(DriversPath("18D1", "4EE7"), reply);
        ListedDevices devices(DN_HAS_PROBLEM);
        EXPECT_EQ(0, TryConnectAndroid(Job(&devices)));
        EXPECT_TRUE(devices.asked.empty()) << reply;
        EXPECT_FALSE(WebSaw("drivers/18d1.zip"));
        auto posted = TakePosted(window);
        ASSERT_EQ((std::vector<UINT>{appmsg::kPhoneConnect, appmsg::kPrepareHelper}), Messages(posted)) << reply;
    }
}

TEST_F(PhoneWorkersFixture, AnOfflinePhoneIsSaidFirstAndStillIdentified) {
    adb.SetScenario("state=offline\nserial=WORKER0001\n");
    ListedDevices devices(DN_HAS_PROBLEM);
    OfferDriver("error");
    EXPECT_EQ(0, TryConnectAndroid(Job(&devices)));
    auto posted = TakePosted(window);
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ((std::vector<UINT>{appmsg::kPhoneOffline, appmsg::kPhoneConnect, appmsg::kPrepareHelper}),
              Messages(posted));

    // The driver check is over even so: the mutex is free again.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));
    ReleaseMutex(mutex);
}

TEST_F(PhoneWorkersFixture, ConnectingFromTheAndroidIdQueriesWithItsIdsAndAFailedScreenshotIsStillReported) {
    PhoneJob job = Job(nullptr);
    job.vid.clear();
    job.pid.clear();
    job.androidId = "VID_18D1&PID_4EE7";
    EXPECT_EQ(1, ConnectPhone(job));
    auto posted = TakePosted(window);
    ASSERT_FALSE(posted.empty());
    ASSERT_EQ(appmsg::kPhoneConnect, posted[0].message);
    EXPECT_STREQ(L"小米 MI 4LTE", posted[0].report->record.name);
    EXPECT_EQ(L"4EE7", posted[0].report->data.pid);

    // Without a usable service answer (none, an error page, a reply without
    // the phone's keys) the phone is named by its own model text and keeps
    // its ids, so that connecting again queries again.
    job.phoneSession = 7;
    for (const std::string& reply : {std::string(), std::string("<html>502 Bad Gateway</html>"),
                                    std::string(u8R"({"manufactory":"小米","model":"MI 4LTE","sid":"s31"})")}) {
        web.SetJson(ShuajiPath("18D1", "4EE7", model), reply);
        EXPECT_EQ(1, ConnectPhone(job));
        posted = TakePosted(window);
        ASSERT_FALSE(posted.empty());
        ASSERT_EQ(appmsg::kPhoneConnect, posted[0].message);
        const PhoneConnectReport& report = *posted[0].report;
        EXPECT_EQ(AnsiToWide(model), report.record.name) << reply;
        EXPECT_STREQ("", report.record.recoveryUrl) << reply;
        EXPECT_EQ("", report.data.sid) << reply;
        EXPECT_EQ(L"18D1", report.data.vid) << reply;
        EXPECT_EQ(L"4EE7", report.data.pid) << reply;
        EXPECT_EQ(7u, report.session) << reply;
    }

    adb.SetScenario("state=none\n");
    job.hemlar = nullptr;  // no device library: the capture fails
    EXPECT_EQ(0, TakeScreenshot(job));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, window, appmsg::kFreshViewScreen, appmsg::kFreshViewScreen, PM_REMOVE));
    EXPECT_EQ(0u, msg.wParam);
}

// The connecting worker (a phone present at start, "立即连接") asks the
// frame for the companion app with its session once it reported the phone,
// as the arrival's worker does; a phone in recovery mode, where the app
// cannot run, is not asked.
TEST_F(PhoneWorkersFixture, TheConnectingWorkerAsksForTheCompanionAppUnlessThePhoneIsInRecovery) {
    const struct {
        const char* state;
        std::vector<UINT> expected;
    } cases[] = {{"device", {appmsg::kPhoneConnect, appmsg::kPrepareHelper}},
                 {"recovery", {appmsg::kPhoneConnect}}};
    PhoneJob job = Job(nullptr);
    job.vid.clear();
    job.pid.clear();
    job.androidId = "VID_18D1&PID_4EE7";
    job.phoneSession = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        adb.SetScenario(std::string("state=") + c.state + "\nserial=WORKER0001\nprop.ro.product.model=MI 4LTE\n");
        EXPECT_EQ(1, ConnectPhone(job));
        const std::vector<Posted> posted = TakePosted(window);
        ASSERT_EQ(c.expected, Messages(posted));
        for (const Posted& p : posted) EXPECT_EQ(4u, p.message == appmsg::kPhoneConnect ? p.report->session : p.wParam);
    }
}

TEST_F(PhoneWorkersFixture, NoPhoneIsReportedAsAFailureOfTheWorkersSession) {
    adb.SetScenario("state=none\n");
    PhoneJob job = Job(nullptr);
    job.phoneSession = 5;
    EXPECT_EQ(-1, TryConnectAndroid(job));
    EXPECT_EQ(-1, ConnectPhone(job));
    const std::vector<Posted> posted = TakePosted(window);
    ASSERT_EQ((std::vector<UINT>{appmsg::kPhoneConnectFail, appmsg::kPhoneConnectFail}), Messages(posted));
    for (const Posted& p : posted) EXPECT_EQ(5u, p.wParam);
}

namespace {

// USB devices as the system lists them, every node without a problem.
class SystemDevices : public IDeviceEnumerator {
public:
    explicit SystemDevices(std::vector<UsbDeviceNode> nodes) : nodes_(std::move(nodes)) {}
    std::vector<UsbDeviceNode> PresentUsbDevices() override { return nodes_; }
    bool NodeStatus(const std::wstring&, ULONG& status) override {
        status = DN_DRIVER_LOADED | DN_STARTED;
        return true;
    }

private:
    std::vector<UsbDeviceNode> nodes_;
};

// The device console's lines for a USB serial adapter (vendor class, but no
// phone) and for the ADB interfaces of two phones.
const char kSerialAdapter[] = "USB\\VID_067B&PID_2303\\5&2A3C0B5E&0&2      : Prolific USB-to-Serial Comm Port\r\n";
const char kSerialAdapterLong[] = "USB\\VID_067B&PID_2303\\5&2A3C0B5E&0&2\r\n"
                                  "    Name: Prolific USB-to-Serial Comm Port\r\n"
                                  "    Hardware IDs:\r\n        USB\\VID_067B&PID_2303&REV_0300\r\n"
                                  "    Compatible IDs:\r\n        USB\\Class_ff&SubClass_00&Prot_00\r\n";
const char kPhone[] = "USB\\VID_18D1&PID_4EE7&MI_01\\WORKER0001  : Android ADB Interface\r\n";
const char kPhoneLong[] = "USB\\VID_18D1&PID_4EE7&MI_01\\WORKER0001\r\n"
                          "    Name: Android Composite ADB Interface\r\n"
                          "    Hardware IDs:\r\n        USB\\VID_18D1&PID_4EE7&REV_0232&MI_01\r\n"
                          "    Compatible IDs:\r\n        USB\\Class_ff&SubClass_42&Prot_01\r\n";
const char kOtherPhone[] = "USB\\VID_2717&PID_FF48&MI_01\\OTHER0001   : Android ADB Interface\r\n";

}  // namespace

// Both workers, on a job made for a flash drive, identify the phone under the
// ids of its own ADB interface: never under the drive's or another
// vendor-class device's, also when the drive is the only device plugged in.
// The system's device list is read first, the device console where the
// system lists no USB device; where neither shows an ADB interface, the job's
// ids stand.
TEST_F(PhoneWorkersFixture, BothWorkersIdentifyThePhoneUnderTheIdsOfItsOwnAdbInterface) {
    const UsbIds drive{L"0781", L"5567"}, phone{L"18D1", L"4EE7"};
    SystemDevices systemWithPhone({{L"USB\\VID_067B&PID_2303&REV_0300", L"USB\\Class_ff&SubClass_00&Prot_00", L"USB\\S\\1"},
                                   {L"USB\\VID_18D1&PID_4EE7&MI_01", L"USB\\Class_ff&SubClass_42&Prot_01", L"USB\\ADB\\1"}});
    SystemDevices systemWithoutPhone({{L"USB\\VID_0781&PID_5567", L"USB\\Class_08&SubClass_06&Prot_50", L"USB\\D\\1"}});
    SystemDevices systemEmpty({});
    const struct {
        const char* story;
        std::string console;
        IDeviceEnumerator* system;
        std::vector<UsbIds> candidates;
        const wchar_t* identified;
        bool consoleAsked;
    } cases[] = {
        {"the console lists nothing", "", nullptr, {drive}, L"0781/5567", true},
        {"the console lists a serial adapter only", kSerialAdapter, nullptr, {drive}, L"0781/5567", true},
        {"a serial adapter listed before the phone", std::string(kSerialAdapter) + kPhone, nullptr, {drive},
         L"18D1/4EE7", true},
        {"the same in the console's long form", std::string(kSerialAdapterLong) + kPhoneLong, nullptr, {drive},
         L"18D1/4EE7", true},
        {"the drive alone", std::string(kSerialAdapter) + kPhone, nullptr, {}, L"18D1/4EE7", true},
        {"two phones, the newest device one of them", std::string(kOtherPhone) + kPhone, nullptr, {phone, drive},
         L"18D1/4EE7", true},
        // The phone is the one adb talks to, never the first listed.
        {"two phones, neither plugged in lately", std::string(kOtherPhone) + kPhone, nullptr, {drive}, L"18D1/4EE7",
         true},
        {"the system's list first", std::string(kOtherPhone), &systemWithPhone, {drive}, L"18D1/4EE7", false},
        {"the system lists no ADB interface", kPhone, &systemWithoutPhone, {drive}, L"0781/5567", false},
        {"the system lists no USB device", std::string(kSerialAdapter) + kPhone, &systemEmpty, {drive},
         L"18D1/4EE7", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        for (const char* tool : {"devcon_x64", "devcon_x86"}) tools.ReplyOnly(tool, "Class_FF", c.console);
        const size_t callsBefore = tools.Calls().size();
        const size_t requestsBefore = web.Requests().size();
        for (bool arrival : {true, false})
            EXPECT_EQ(c.identified, IdentifiedBy(arrival, c.system, drive, c.candidates))
                << (arrival ? "after an arrival" : "connecting");
        const std::vector<std::string> calls = tools.Calls();
        const bool consoleAsked = std::any_of(calls.begin() + callsBefore, calls.end(), [](const std::string& call) {
            return call.find("devcon") == 0 && call.find("find USB\\Class_FF*") != std::string::npos;
        });
        EXPECT_EQ(c.consoleAsked, consoleAsked);
        // Once the phone's interface is known, nothing is asked under another
        // device's ids.
        if (std::wstring(c.identified) != L"0781/5567") {
            const auto requests = web.Requests();
            EXPECT_TRUE(std::none_of(requests.begin() + requestsBefore, requests.end(), [](auto& r) {
                return r.path.find("vid=0781") != std::string::npos || r.path.find("vid=067B") != std::string::npos;
            }));
        }
    }
}

// A job whose phone session has moved on (its device was unplugged, or
// another arrived) stops before it asks the service or the phone anything
// more: no identification, no report, no companion app.
TEST_F(PhoneWorkersFixture, AJobOfAnEarlierSessionAsksNothingMoreAndReportsNothing) {
    auto session = std::make_shared<std::atomic<unsigned>>(3);
    PhoneJob job = Job(nullptr);
    job.phoneSession = 2;
    job.currentSession = session;
    EXPECT_EQ(0, TryConnectAndroid(job));
    EXPECT_EQ(1, ConnectPhone(job));
    EXPECT_TRUE(TakePosted(window).empty());
    EXPECT_FALSE(WebSaw(ShuajiPath("18D1", "4EE7", model)));
    const std::vector<std::string> adbRequests = adb.Requests();
    EXPECT_TRUE(std::none_of(adbRequests.begin(), adbRequests.end(),
                             [](const std::string& r) { return r.find("com.vandrell.mrtq") != std::string::npos; }));

    // The same job in its own session reports, and asks for the app with
    // its session.
    session->store(2);
    EXPECT_EQ(0, TryConnectAndroid(job));
    const auto posted = TakePosted(window);
    ASSERT_EQ((std::vector<UINT>{appmsg::kPhoneConnect, appmsg::kPrepareHelper}), Messages(posted));
    EXPECT_EQ(2u, posted[0].report->session);
    EXPECT_EQ(2u, posted[1].wParam);
}

TEST_F(PhoneWorkersFixture, TheServiceCheckAsksForAuthorisationUnlessTheAppLeftItsFailureMarker) {
    PhoneJob job = Job(nullptr);
    job.serviceWaitMs = 0;
    const std::wstring marker = adb.PhoneFile(L"/sdcard/doruvadedi/log_error");
    const struct {
        bool failed;
        UINT expected;
    } cases[] = {{false, appmsg::kShowAuthorize}, {true, appmsg::kPhoneLogError}};
    for (const auto& c : cases) {
        if (c.failed) {
            std::filesystem::create_directories(adb.PhoneFile(L"/sdcard/doruvadedi"));
            testsupport::WriteFileBytes(marker, "");
        }
        EXPECT_EQ(1, CheckService(job));
        EXPECT_EQ((std::vector<UINT>{c.expected}), Messages(TakePosted(window))) << c.failed;
    }
    // The failed run's app was stopped on the phone.
    const auto requests = adb.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& r) {
        return r.find("am force-stop com.vandrell.mrtq") != std::string::npos;
    }));
}

namespace {

// What the device console of a PC lists with a tablet plugged in beside the
// phone, the tablet's ADB interface first: "find USB\Class_FF*" gives the
// interfaces (children of the composite devices, under ids Windows makes
// up), "find @USB\*\<serial>" the composite device with that serial.
const char kTabletAndPhoneInterfaces[] =
    "USB\\VID_2A45&PID_0C02&MI_01\\6&2B1F9A0&0&0001                  : Android Composite ADB Interface\r\n"
    "USB\\VID_067B&PID_2303\\5&2A3C0B5E&0&2                        : Prolific USB-to-Serial Comm Port\r\n"
    "USB\\VID_18D1&PID_4EE7&MI_01\\6&3C0D11F&0&0001                  : Android Composite ADB Interface\r\n"
    "3 matching device(s) found.\r\n";
const char kPhoneDevice[] = "USB\\VID_18D1&PID_4EE7\\WORKER0001                            : Kx7 Pro\r\n"
                            "1 matching device(s) found.\r\n";
const char kTabletDevice[] = "USB\\VID_2A45&PID_0C02\\TABLET0042                            : MZ Tab 8\r\n"
                             "1 matching device(s) found.\r\n";

// The same as the system's device tree lists them.
std::vector<UsbDeviceNode> TabletAndPhoneNodes() {
    return {{L"USB\\VID_2A45&PID_0C02&REV_0100", L"USB\\DevClass_00&SubClass_00&Prot_00", L"USB\\VID_2A45&PID_0C02\\TABLET0042"},
            {L"USB\\VID_2A45&PID_0C02&REV_0100&MI_00", L"USB\\Class_06&SubClass_01&Prot_01",
             L"USB\\VID_2A45&PID_0C02&MI_00\\6&2B1F9A0&0&0000"},
            {L"USB\\VID_2A45&PID_0C02&REV_0100&MI_01", L"USB\\Class_ff&SubClass_42&Prot_01",
             L"USB\\VID_2A45&PID_0C02&MI_01\\6&2B1F9A0&0&0001"},
            {L"USB\\VID_05E3&PID_0610&REV_9226", L"USB\\DevClass_09&SubClass_00&Prot_02", L"USB\\VID_05E3&PID_0610\\5&1A&0&4"},
            {L"USB\\VID_18D1&PID_4EE7&REV_0232", L"USB\\DevClass_00&SubClass_00&Prot_00", L"USB\\VID_18D1&PID_4EE7\\WORKER0001"},
            {L"USB\\VID_18D1&PID_4EE7&REV_0232&MI_01", L"USB\\Class_ff&SubClass_42&Prot_01",
             L"USB\\VID_18D1&PID_4EE7&MI_01\\6&3C0D11F&0&0001"}};
}

}  // namespace

// A tablet's ADB interface is listed before the phone's. The phone is the USB
// device whose serial adb lists, on the system's road and the console's,
// whatever device's worker asks: a hub's, the tablet's or the phone's own.
// With both listed by adb, nothing ties the phone to a hub's worker: it keeps
// the hub's ids, and never takes the first listed.
TEST_F(PhoneWorkersFixture, ThePhoneIsTheUsbDeviceWhoseSerialAdbListsNeverAnotherAdbDeviceListedFirst) {
    const UsbIds hub{L"05E3", L"0610"}, tablet{L"2A45", L"0C02"}, phone{L"18D1", L"4EE7"};
    SystemDevices system(TabletAndPhoneNodes());
    for (const char* tool : {"devcon_x64", "devcon_x86"}) {
        tools.ReplyOnly(tool, "Class_FF", kTabletAndPhoneInterfaces);
        tools.Reply(tool, "WORKER0001", kPhoneDevice);
        tools.Reply(tool, "TABLET0042", kTabletDevice);
    }
    const struct {
        const char* story;
        const char* othersListed;
        UsbIds job;
        std::vector<UsbIds> candidates;
        const wchar_t* identified;
    } cases[] = {
        {"a hub's worker, adb lists the phone", "", hub, {hub}, L"18D1/4EE7"},
        {"the tablet's worker, adb lists the phone", "", tablet, {tablet}, L"18D1/4EE7"},
        {"the phone's worker, adb lists the phone", "", phone, {phone, hub}, L"18D1/4EE7"},
        {"a hub's worker, adb lists both", "TABLET0042\\tdevice\\n", hub, {hub}, L"05E3/0610"},
        {"the phone's worker, adb lists both", "TABLET0042\\tdevice\\n", phone, {phone, hub}, L"18D1/4EE7"},
    };
    for (const auto& c : cases) {
        adb.SetScenario(std::string("state=device\nserial=WORKER0001\nprop.ro.product.model=MI 4LTE\nothers=") +
                        c.othersListed + "\n");
        for (IDeviceEnumerator* devices : {static_cast<IDeviceEnumerator*>(nullptr), static_cast<IDeviceEnumerator*>(&system)}) {
            for (bool arrival : {true, false})
                EXPECT_EQ(c.identified, IdentifiedBy(arrival, devices, c.job, c.candidates))
                    << c.story << (devices ? ", the system's list" : ", the console's")
                    << (arrival ? ", after an arrival" : ", connecting");
        }
    }
    // Nothing was ever asked under the tablet's ids.
    const auto requests = web.Requests();
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(),
                             [](auto& r) { return r.path.find("vid=2A45") != std::string::npos; }));
}

// At start-up the device library's find names the first interface listed (the
// tablet's); the probe reports the ids of the device adb talks to.
TEST_F(PhoneWorkersFixture, TheStartUpProbeTakesTheIdsOfTheDeviceAdbTalksTo) {
    SystemDevices system(TabletAndPhoneNodes());
    for (const char* tool : {"devcon_x64", "devcon_x86"}) {
        tools.ReplyOnly(tool, "Class_FF", kTabletAndPhoneInterfaces);
        tools.Reply(tool, "WORKER0001", kPhoneDevice);
        tools.Reply(tool, "TABLET0042", kTabletDevice);
    }
    for (IDeviceEnumerator* devices : {static_cast<IDeviceEnumerator*>(nullptr), static_cast<IDeviceEnumerator*>(&system)}) {
        SCOPED_TRACE(devices ? "the system's list" : "the console's");
        StartupJob job;
        job.frame = window;
        job.hemlar = hemlar;
        job.api = ParseWebEndpoint(web.HostAndPort(), WebEndpoint());
        job.programFolder = temp.Path();
        job.devices = devices;
        RunStartupReport(job);
        MSG msg;
        ASSERT_TRUE(PeekMessageW(&msg, window, appmsg::kAndroidId, appmsg::kAndroidId, PM_REMOVE));
        std::unique_ptr<char[]> id(reinterpret_cast<char*>(msg.wParam));
        EXPECT_STREQ("VID_18D1&PID_4EE7", id.get());
        TakePosted(window);
    }
}

// A device console that prints its list and never ends is ended after its
// time limit: the worker goes on with what it printed, lets the next check
// have the driver ticket, and the next plug is identified.
TEST_F(PhoneWorkersFixture, ADeviceConsoleThatNeverEndsIsEndedAndTheNextPlugIsIdentified) {
    const UsbIds drive{L"0781", L"5567"};
    OfferDriver("error");
    for (const char* tool : {"devcon_x64", "devcon_x86"})
        tools.ReplyOnly(tool, "Class_FF", std::string("#wait 120000\n") + kTabletAndPhoneInterfaces);
    PhoneJob job = Job(nullptr);
    job.vid = drive.vid;
    job.pid = drive.pid;
    job.candidates = {drive};
    const ULONGLONG started = GetTickCount64();
    EXPECT_EQ(0, TryConnectAndroid(job));
    EXPECT_LT(GetTickCount64() - started, 60000u);
    auto posted = TakePosted(window);
    ASSERT_EQ((std::vector<UINT>{appmsg::kPhoneConnect, appmsg::kPrepareHelper}), Messages(posted));
    // The driver ticket is free again, and the console's processes are gone.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));
    ReleaseMutex(mutex);
    ASSERT_FALSE(tools.WaitingIds().empty());
    EXPECT_TRUE(tools.StillWaiting(10000).empty());

    // Plugged in again, with a console that ends, the phone is identified.
    for (const char* tool : {"devcon_x64", "devcon_x86"}) {
        tools.ReplyOnly(tool, "Class_FF", kTabletAndPhoneInterfaces);
        tools.Reply(tool, "WORKER0001", kPhoneDevice);
    }
    EXPECT_EQ(0, TryConnectAndroid(job));
    posted = TakePosted(window);
    ASSERT_EQ((std::vector<UINT>{appmsg::kPhoneConnect, appmsg::kPrepareHelper}), Messages(posted));
    EXPECT_EQ(L"18D1/4EE7", posted[0].report->data.vid + L"/" + posted[0].report->data.pid);
}
