/*
 * Asks the web service about the phone's VID and PID, then walks the present USB devices for the
 * phone's ADB interface and reads its node status. A working node ends the check; a node with a
 * problem leads to downloading, unpacking and installing the offered package. The reply fetched
 * first is handed on to the install step, which reads its "down", "type" and "mainName" fields.
 */
#include "DriverCheck.h"

#include <cfgmgr32.h>

#include "ZipUtils.h"
#include "device/AdbInterfaces.h"
#include "log/Log.h"
#include "net/ApiRequests.h"
#include "net/JsonReply.h"
#include "net/WebApi.h"
#include "util/Helpers.h"
#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

const wchar_t kAdbHardwareId[] = L"USB\\Class_FF&SubClass_42&Prot_01";

namespace {

// Downloads the package, unpacks it beside itself and installs its INF.
DriverOutcome InstallPackage(const std::wstring& vid, const std::wstring& pid, const Json::Value& reply,
                             DriverCheckContext& context) {
    // The folder is tempFolder, a fixed subfolder, then VID and PID run together, e.g.
    // "...\18D14EE7", with the zip beside it as "...\18D14EE7.zip".
    const std::wstring folder = context.tempFolder + L"KoviBrush\\" + vid + pid;
    const std::wstring zip = folder + L".zip";
    CreateFolderTree(folder);
    // A failed download (an error status, a cut connection) is never
    // unpacked or installed: the phone is still identified afterwards.
    if (DownloadUrlToFile(Utf8ToWide(JsonText(reply, "down")), zip) != 100) return DriverOutcome::PackageFailed;
    if (!UnzipWithBackup(zip.c_str(), (folder + L"\\").c_str(), nullptr, {})) return DriverOutcome::PackageFailed;
    // The unpacked files stay on disk even when the type rules out installing them.
    if (JsonText(reply, "type") != "2") return DriverOutcome::NotInstallable;
    CLog::AgentLog(L"TrytoConncetAndroid_Install_inf_Driver");
    // The INF is installed for the generic ADB hardware id, not for the phone's own VID and PID.
    context.bridge.InstallDriver(folder + L"\\" + Utf8ToWide(JsonText(reply, "mainName")), kAdbHardwareId);
    return DriverOutcome::Installed;
}

}  // namespace

bool IsAdbInterfaceOf(const UsbDeviceNode& node, const std::wstring& pid) {
    // An empty PID would be found in every hardware id, so it matches nothing.
    return !pid.empty() && node.hardwareId.find(pid) != std::wstring::npos && HasAdbSignature(node.compatibleId);
}

DriverOutcome CheckAndInstallDriver(const std::wstring& vid, const std::wstring& pid, DriverCheckContext& context) {
    CLog::AgentLog(L"TrytoConncetAndroid_recobery_json");
    Json::Value reply;
    if (!ParseJsonObject(HttpGetToString(DriversPath(WideToAnsi(vid), WideToAnsi(pid)), context.api), reply))
        return DriverOutcome::NoReply;
    const std::string down = JsonText(reply, "down");
    if (down.empty()) return DriverOutcome::NoDriverOffered;
    // A "down" beginning "error" counts as no offer, the same as an empty one.
    if (down.compare(0, 5, "error") == 0) {
        CLog::AgentLog(L"TrytoConncetAndroid_Server_NotFound_DriverUrl");
        return DriverOutcome::NoDriverOffered;
    }
    for (const UsbDeviceNode& node : context.devices.PresentUsbDevices()) {
        if (!IsAdbInterfaceOf(node, pid)) continue;
        ULONG status = 0;
        // A device whose status cannot be read is skipped, not treated as broken.
        if (!context.devices.NodeStatus(node.instanceId, status)) continue;
        // The first matching interface whose status can be read decides the outcome; later ones
        // are not looked at.
        if (!(status & DN_HAS_PROBLEM)) {
            CLog::AgentLog(L"TrytoConncetAndroid_Driver_Normal");
            return DriverOutcome::DriverWorks;
        }
        CLog::AgentLog(L"TrytoConncetAndroid_Driver_Fail");
        return InstallPackage(vid, pid, reply, context);
    }
    return DriverOutcome::NoMatchingDevice;
}
