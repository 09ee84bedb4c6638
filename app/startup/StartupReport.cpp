/*
 * Runs the startup jobs one after another: the start report, the recommended ROM, news,
 * recommended apps and then the phone probe. Results go to the job's frame by SendMessageW, which
 * waits until the frame has handled them, so pointers to local items and reply text stay valid for
 * the call; only the Android id is posted, on the heap. The thread works on its own copy of the
 * StartupJob and deletes it when it ends.
 */
#include "StartupReport.h"

#include <process.h>

#include <cstring>
#include <memory>

#include "connect/PhoneQuery.h"
#include "device/AdbInterfaces.h"
#include "device/AdbSerials.h"
#include "device/DeviceBridge.h"
#include "frame/VersionText.h"
#include "messages/AppMessages.h"
#include "messages/PackageJson.h"
#include "net/ApiRequests.h"
#include "net/JsonReply.h"
#include "net/WebApi.h"
#include "settings/SettingsFile.h"
#include "util/Helpers.h"
#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

namespace {

// The keys an app element must all carry before it is shown.
const char* const kAppKeys[] = {"name", "img", "trueUrl", "id", "type", "size", "hash", "msg", "error"};

void ReportStart(const StartupJob& job, const DeviceBridge& bridge) {
    std::string mac, windows;
    // Without the PC's MAC and Windows identity no start report is sent; the report's reply is
    // ignored.
    if (!bridge.PcIdentity(mac, windows)) return;
    const std::string version = WideToAnsi(ReadInstalledVersion(job.programFolder + L"\\autoupdate\\curjson"));
    const std::string channel = SettingsFile(job.programFolder).Channel("none");
    HttpGetToString(StartReportPath(mac, windows, version, channel), job.api);
}

void RecommendRom(const StartupJob& job) {
    const std::string id = SettingsFile(job.programFolder).RecommendedPackageId();
    const std::string reply = HttpGetToString(RomDownUrlPath(id), job.api);
    if (!reply.empty()) SendMessageW(job.frame, appmsg::kPackageJson, reinterpret_cast<WPARAM>(reply.c_str()), 0);
}

void News(const StartupJob& job) {
    OutputDebugStringA("PNT SetIndexGovNews Begin");
    Json::Value list;
    // A failed request, an unparsable reply or anything but an array sends no news at all.
    if (ParseJson(HttpGetToString(RecommendNewsPath(), job.api), list) && list.isArray()) {
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            NewsItem item = {};
            // The title goes from UTF-8 to ANSI to wide text before being copied into the item's
            // 50-character buffer, the URL into its 100-character one; wParam is the element's
            // index.
            CopyToFixedBuffer(AnsiToWide(Utf8ToAnsiString(JsonText(list[i], "titles").c_str())), item.title, 50);
            CopyToFixedBuffer(Utf8ToWide(JsonText(list[i], "url")), item.url, 100);
            SendMessageW(job.frame, appmsg::kNews, i, reinterpret_cast<LPARAM>(&item));
        }
    }
    OutputDebugStringA("PNT SetIndexGovNews End");
}

// An element without one of the nine keys is skipped; the others still show.
void Apps(const StartupJob& job) {
    OutputDebugStringA("PNT SetIndexAppRecommend Begin");
    Json::Value list;
    if (ParseJson(HttpGetToString(RecommendAppsPath(), job.api), list) && list.isArray()) {
        const std::wstring iconFolder = job.programFolder + L"\\data\\AppRecIcon\\";
        CreateFolderTree(iconFolder);
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const Json::Value& app = list[i];
            bool complete = app.isObject();
            // `complete` turns false at the first missing key and stays so; wParam keeps the index
            // in the list, so skipped elements leave gaps.
            for (const char* key : kAppKeys) complete = complete && JsonHas(app, key);
            if (!complete) continue;
            const PackageRecord record = PackageRecordFromJson(app);
            const std::wstring icon = iconFolder + AnsiToWide(record.Name) + L".png";
            // An icon is fetched only when no file named after the record's name exists yet.
            if (!FileExists(icon)) DownloadUrlToFile(Utf8ToWide(JsonText(app, "img")), icon);
            SendMessageW(job.frame, appmsg::kRecommendItem, i, reinterpret_cast<LPARAM>(&record));
        }
    }
    OutputDebugStringA("PNT SetIndexAppRecommend End");
}

// The phone's USB identity as the Android-id text "VID_xxxx&PID_xxxx": the
// ids of the USB device adb talks to, else of the only ADB interface (or the
// one the device library's find names), never another vendor-class device or
// another phone listed before it. Where nothing settles it, the device
// library's find stands.
std::string PhoneIdentity(const StartupJob& job, const std::string& androidId) {
    UsbIds probed;
    SplitAndroidId(androidId, probed.vid, probed.pid);
    UsbIds chosen;
    // When ChoosePhoneIds settles nothing, the id the device library found is returned unchanged.
    if (!ChoosePhoneIds(FindPresentPhoneDevices(job.devices, AdbListedSerials()), {probed}, chosen)) return androidId;
    return "VID_" + WideToAnsi(chosen.vid) + "&PID_" + WideToAnsi(chosen.pid);
}

void ProbePhone(const StartupJob& job, const DeviceBridge& bridge) {
    std::string found;
    if (!bridge.AndroidId(found)) {
        OutputDebugStringA("Kovi刷机__No_Connect");
        return;
    }
    OutputDebugStringA("Kovi刷机连接");
    const std::string id = PhoneIdentity(job, found);
    // 18 bytes hold "VID_xxxx&PID_xxxx", 17 characters, plus its terminator.
    auto block = std::make_unique<char[]>(18);
    std::memset(block.get(), 0, 18);
    CopyToFixedBuffer(id, block.get(), 18);
    // The frame owns the block once the message is posted; when posting fails it is freed here.
    if (PostMessageW(job.frame, appmsg::kAndroidId, reinterpret_cast<WPARAM>(block.get()), 0)) block.release();
}

unsigned __stdcall StartupReportThread(void* argument) {
    std::unique_ptr<StartupJob> job(static_cast<StartupJob*>(argument));
    RunStartupReport(*job);
    return 0;
}

}  // namespace

void RunStartupReport(const StartupJob& job) {
    const DeviceBridge bridge(job.hemlar);
    ReportStart(job, bridge);
    RecommendRom(job);
    News(job);
    Apps(job);
    ProbePhone(job, bridge);
}

HANDLE StartStartupReportThread(const StartupJob& job) {
    // The thread gets its own heap copy, so the caller's job may go away at once; if the thread
    // cannot start, the copy is freed and null is returned.
    auto copy = std::make_unique<StartupJob>(job);
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &StartupReportThread, copy.get(), 0, nullptr));
    if (thread) copy.release();
    return thread;
}
