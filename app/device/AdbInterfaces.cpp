#include "AdbInterfaces.h"

#include <algorithm>

#include "tools/DeviceConsole.h"

namespace {

bool Holds(const std::wstring& text, const wchar_t* part) {
    return UpperCase(text).find(UpperCase(part)) != std::wstring::npos;
}

bool IdsOfDevice(const std::wstring& hardwareId, const std::wstring& instanceId, UsbIds& ids) {
    return ParseDeviceIdIds(hardwareId, ids) || ParseDeviceIdIds(instanceId, ids);
}

}  // namespace

bool HasAdbSignature(const std::wstring& compatibleId) {
    return Holds(compatibleId, L"Class_ff") && Holds(compatibleId, L"SubClass_42&Prot_01");
}

std::vector<UsbIds> AdbInterfacesAmong(const std::vector<UsbDeviceNode>& nodes) {
    std::vector<UsbIds> found;
    for (const UsbDeviceNode& node : nodes) {
        UsbIds ids;
        if (HasAdbSignature(node.compatibleId) && IdsOfDevice(node.hardwareId, node.instanceId, ids))
            found.push_back(ids);
    }
    return found;
}

std::vector<UsbIds> AdbInterfacesAmong(const std::vector<ListedDevice>& devices) {
    std::vector<UsbIds> found;
    for (const ListedDevice& device : devices) {
        const bool adb = device.compatibleIdsListed ? HasAdbSignature(device.compatibleId)
                                                    : Holds(device.name, L"ADB Interface");
        UsbIds ids;
        if (adb && IdsOfDevice(device.hardwareId, device.instanceId, ids)) found.push_back(ids);
    }
    return found;
}

std::vector<UsbIds> PresentAdbInterfaces(IDeviceEnumerator* system) {
    if (system) {
        const std::vector<UsbDeviceNode> nodes = system->PresentUsbDevices();
        if (!nodes.empty()) return AdbInterfacesAmong(nodes);
    }
    return AdbInterfacesAmong(ParseDevconListing(RunDevcon(L"find USB\\Class_FF*")));
}

bool ChooseAdbInterface(const std::vector<UsbIds>& present, const std::vector<UsbIds>& preferred, UsbIds& chosen) {
    for (const UsbIds& wanted : preferred) {
        const auto found = std::find_if(present.begin(), present.end(),
                                        [&](const UsbIds& ids) { return SameUsbIds(ids, wanted); });
        if (found != present.end()) {
            chosen = *found;
            return true;
        }
    }
    if (present.empty()) return false;
    chosen = present.front();
    return true;
}
