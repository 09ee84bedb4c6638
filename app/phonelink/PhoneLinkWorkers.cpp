/*
 * Runs the companion app's start and the delayed data query on threads of their own, and each
 * reports to the frame only by posted messages. StartWorker copies the job to the heap, and the
 * thread frees that copy when its body returns. Before each step on the phone, the helper start
 * checks whether its phone session is still current; once it is not, it posts the failure message
 * with its ticket and stops.
 */
#include "phonelink/PhoneLinkWorkers.h"

#include "device/DeviceBridge.h"
#include "messages/AppMessages.h"

#include <cstdio>
#include <memory>
#include <process.h>

namespace {

constexpr int kStartAttempts = 5;

template <class Job, int (*Body)(const Job&)>
unsigned __stdcall ThreadMain(void* argument) {
    // The thread owns the heap copy from here on, and the body's result becomes the thread's exit
    // code.
    std::unique_ptr<Job> job(static_cast<Job*>(argument));
    return static_cast<unsigned>(Body(*job));
}

template <class Job, int (*Body)(const Job&)>
HANDLE StartWorker(const Job& job) {
    auto copy = std::make_unique<Job>(job);
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ThreadMain<Job, Body>, copy.get(), 0, nullptr));
    // Ownership passes to the thread only once the thread exists. When _beginthreadex fails, the
    // copy is freed here and a null handle is returned.
    if (thread) copy.release();
    return thread;
}

struct DelayedJob {
    HWND frame = nullptr;
};

int QueryDataBody(const DelayedJob& job) {
    ::Sleep(1000);
    ::PostMessageW(job.frame, appmsg::kQueryPhoneData, 0, 0);
    return 1;
}

// The phone the start is for is still the one plugged.
bool StillWanted(const HelperAppJob& job) {
    // Without a shared current session, the start always counts as still wanted.
    return !job.currentSession || job.currentSession->load() == job.phoneSession;
}

}  // namespace

int RunHelperApk(const HelperAppJob& job) {
    DeviceBridge bridge(job.hemlar);
    // A start ends with its phone: nothing more is done on a phone plugged
    // back meanwhile, which has a start of its own.
    const auto gone = [&] {
        if (StillWanted(job)) return false;
        ::OutputDebugStringA("PNT 设备已移除，停止启动手机助手");
        ::PostMessageW(job.frame, appmsg::kHelperAppFailed, job.ticket, 0);
        return true;
    };
    if (gone()) return 1;
    const std::wstring exported = job.programFolder + L"\\data\\govTemp.apk";
    const std::wstring shipped = job.programFolder + L"\\gov.apk";
    ::DeleteFileW(exported.c_str());
    bridge.ExportApkByPackage(kCompanionPackage, exported);
    const int phoneVersion = bridge.ApkVersionCode(exported);
    const int localVersion = bridge.ApkVersionCode(shipped);
    char line[260];
    std::snprintf(line, sizeof line, "手机版本号：%d,  本地版本号：%d", phoneVersion, localVersion);
    ::OutputDebugStringA(line);
    if (gone()) return 1;
    // A phone version of -1 never leads to a reinstall. For example, phone 3 against shipped 4
    // reinstalls, while phone 4 against 4 does not.
    if (phoneVersion != -1 && phoneVersion < localVersion) {
        ::OutputDebugStringA("强制安装软件");
        bridge.RunCommand(L"install -r \"" + shipped + L"\"");
        ::Sleep(job.installPauseMs);
    }
    ::OutputDebugStringA("StartAndroidServer___AdbServerStartEx");
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (gone()) return 1;
        const int started = bridge.ServerStartEx(kCompanionPackage, kCompanionActivity);
        // Only results 1 and 2 count as running. Any other result pauses retryPauseMs, including
        // after the fifth failure, so the defaults add 2.5 s before the failure report.
        if (started == 1 || started == 2) {
            ::OutputDebugStringA("StartApp_And_Shoot");
            ::PostMessageW(job.frame, appmsg::kStartPhoneLink, job.ticket, 0);
            return 1;
        }
        ::Sleep(job.retryPauseMs);
    }
    // The user is told; the link waits for the next try.
    ::PostMessageW(job.frame, appmsg::kHelperAppFailed, job.ticket, 0);
    return 1;
}

HANDLE StartHelperApkThread(const HelperAppJob& job) { return StartWorker<HelperAppJob, &RunHelperApk>(job); }

HANDLE StartQueryDataThread(HWND frame) { return StartWorker<DelayedJob, &QueryDataBody>(DelayedJob{frame}); }
