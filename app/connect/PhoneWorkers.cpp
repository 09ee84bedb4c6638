#include "PhoneWorkers.h"

#include <process.h>

#include <memory>

#include "connect/PhoneQuery.h"
#include "device/AdbInterfaces.h"
#include "device/AdbSerials.h"
#include "device/DriverCheck.h"
#include "log/Log.h"
#include "messages/AppMessages.h"

namespace {

// Holds the driver mutex for one check; an abandoned mutex (a worker that
// died inside) is owned all the same.
class DriverTicket {
public:
    explicit DriverTicket(HANDLE mutex) : mutex_(mutex) {
        if (mutex_) {
            const DWORD wait = WaitForSingleObject(mutex_, INFINITE);
            held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        }
    }
    ~DriverTicket() { Release(); }
    DriverTicket(const DriverTicket&) = delete;
    DriverTicket& operator=(const DriverTicket&) = delete;
    void Release() {
        if (held_) ReleaseMutex(mutex_);
        held_ = false;
    }

private:
    HANDLE mutex_;
    bool held_ = false;
};

void Post(const PhoneJob& job, UINT message, WPARAM wParam = 0) { PostMessageW(job.frame, message, wParam, 0); }

// The ids to identify the phone under: those of the USB device adb talks to
// (its serial number is the adb serial), whatever device's arrival started
// the job (a hub's, a drive's, another phone's or tablet's ids are never the
// phone's). Where no device can be tied to adb, the only ADB interface, else
// the one of the newest candidate or of the job's own ids. Where nothing
// settles it, the job's ids stand.
void IdsOfThePhone(const PhoneJob& job, std::wstring& vid, std::wstring& pid) {
    std::vector<UsbIds> preferred = job.candidates;
    preferred.push_back(UsbIds{vid, pid});
    UsbIds chosen;
    if (!ChoosePhoneIds(FindPresentPhoneDevices(job.devices, AdbListedSerials()), preferred, chosen)) return;
    if (!SameUsbIds(chosen, UsbIds{vid, pid})) OutputDebugStringA("PNT 手机的 ADB 接口属于另一设备");
    vid = chosen.vid;
    pid = chosen.pid;
}

// Identifies the phone and hands the report to the frame, which frees it.
void ReportPhone(const PhoneJob& job, const std::wstring& vid, const std::wstring& pid, const DeviceBridge& bridge,
                 bool companionStartFollows) {
    auto report = std::make_unique<PhoneConnectReport>(QueryPhoneInfo(vid, pid, bridge, job.api));
    report->session = job.phoneSession;
    report->companionStartFollows = companionStartFollows;
    if (PostMessageW(job.frame, appmsg::kPhoneConnect, reinterpret_cast<WPARAM>(report.get()), 0)) report.release();
}

template <int (*Body)(const PhoneJob&)>
unsigned __stdcall ThreadOf(void* argument) {
    std::unique_ptr<PhoneJob> job(static_cast<PhoneJob*>(argument));
    return static_cast<unsigned>(Body(*job));
}

template <int (*Body)(const PhoneJob&)>
HANDLE Start(const PhoneJob& job) {
    auto copy = std::make_unique<PhoneJob>(job);
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ThreadOf<Body>, copy.get(), 0, nullptr));
    if (thread) copy.release();
    return thread;
}

}  // namespace

bool JobStillWanted(const PhoneJob& job) {
    return !job.currentSession || job.currentSession->load() == job.phoneSession;
}

int TryConnectAndroid(const PhoneJob& job) {
    CLog::AgentLog(L"TrytoConncetAndroid");
    const DeviceBridge bridge(job.hemlar);
    DriverTicket ticket(job.driverMutex);
    OutputDebugStringA("RecoveryBug EnterCriticalSection");
    // A device unplugged, or followed by another, while this job waited for
    // its turn is left alone.
    if (!JobStillWanted(job)) return 0;
    switch (bridge.IsConnectPhone()) {
        case -1:
            CLog::AgentLog(L"TrytoConncetAndroid_WM_UI_PHONE_OFFINE");
            Post(job, appmsg::kPhoneOffline, job.phoneSession);
            break;
        case 0:
            CLog::AgentLog(L"TrytoConncetAndroid_WM_UI_PHONE_CONNECT_FAIL");
            Post(job, appmsg::kPhoneConnectFail, job.phoneSession);
            return -1;
        default:
            break;
    }
    std::wstring vid = job.vid, pid = job.pid;
    if (JobStillWanted(job)) IdsOfThePhone(job, vid, pid);
    if (job.devices && JobStillWanted(job)) {
        DriverCheckContext context{*job.devices, bridge, job.api, job.tempFolder};
        CheckAndInstallDriver(vid, pid, context);
    }
    // Whatever the driver check found, the phone is identified and reported:
    // the frame's loading animation always ends.
    ticket.Release();
    OutputDebugStringA("RecoveryBug  离开临界区");
    if (!JobStillWanted(job)) return 0;
    ReportPhone(job, vid, pid, bridge, true);
    // The frame starts the companion app for this session's phone only.
    if (JobStillWanted(job)) Post(job, appmsg::kPrepareHelper, job.phoneSession);
    return 0;
}

int ConnectPhone(const PhoneJob& job) {
    CLog::AgentLog(L"TrytoConncetPhone_ConnectPhoneSucess");
    const DeviceBridge bridge(job.hemlar);
    const int state = bridge.IsConnectPhone();
    if (state == -1) {
        CLog::AgentLog(L"TrytoConncetPhone_WM_UI_PHONE_OFFINE");
        Post(job, appmsg::kPhoneOffline, job.phoneSession);
    } else if (state == 2) {
        bridge.ReScanDev();
    } else if (state == 0) {
        CLog::AgentLog(L"TrytoConncetPhone_WM_UI_PHONE_CONNECT_FAIL");
        Post(job, appmsg::kPhoneConnectFail, job.phoneSession);
        return -1;
    }
    std::wstring vid = job.vid, pid = job.pid;
    if (vid.empty() || pid.empty()) SplitAndroidId(job.androidId, vid, pid);
    if (!JobStillWanted(job)) return 1;
    IdsOfThePhone(job, vid, pid);
    if (!JobStillWanted(job)) return 1;
    ReportPhone(job, vid, pid, bridge, state != 2);
    // A phone unplugged while it was identified is not asked to start the app.
    if (state != 2 && JobStillWanted(job)) {
        bridge.AdbServerStart();
        OutputDebugStringA("StartAndroidServer___AdbServerStart");
        // As after a USB arrival, the frame then keeps the companion app
        // current and links to it: a phone plugged in before the program
        // started, or connected by the user, gets its link as well.
        Post(job, appmsg::kPrepareHelper, job.phoneSession);
    }
    return 1;
}

int TakeScreenshot(const PhoneJob& job) {
    // Reported whether or not the picture arrived, so the frame's refresh
    // flag is always cleared and later refreshes are not refused.
    const bool arrived = DeviceBridge(job.hemlar).TakeScreenshot();
    Post(job, appmsg::kFreshViewScreen, arrived ? 1 : 0);
    return arrived ? 1 : 0;
}

int CheckService(const PhoneJob& job) {
    Sleep(job.serviceWaitMs);
    const int failed = DeviceBridge(job.hemlar).CheckFileAndKillActivity();
    Post(job, failed ? appmsg::kPhoneLogError : appmsg::kShowAuthorize);
    return 1;
}

HANDLE StartTryConnectAndroidThread(const PhoneJob& job) { return Start<&TryConnectAndroid>(job); }
HANDLE StartConnectPhoneThread(const PhoneJob& job) { return Start<&ConnectPhone>(job); }
HANDLE StartScreenshotThread(const PhoneJob& job) { return Start<&TakeScreenshot>(job); }
HANDLE StartCheckServiceThread(const PhoneJob& job) { return Start<&CheckService>(job); }
