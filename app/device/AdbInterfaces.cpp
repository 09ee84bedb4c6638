/*
 * Works out the USB ids of the device that is the phone, from the system's enumerator or, when
 * that lists no nodes, from console listings. FindPresentPhoneDevices gathers two lists: the ids
 * of devices carrying both ADB compatible-id marks, and the ids of devices whose instance id ends
 * in a serial that adb lists. ChoosePhoneIds then picks from the serial matches when there are
 * any, and otherwise from the ADB interfaces. Marks and serials are compared without regard to
 * case, through UpperCase.
 */
#include "AdbInterfaces.h"

#include <algorithm>

#include "tools/DeviceConsole.h"

namespace {

// The test ignores case by upper-casing both sides.
bool Holds(const std::wstring& text, const wchar_t* part) {
    return UpperCase(text).find(UpperCase(part)) != std::wstring::npos;
}

bool IdsOfDevice(const std::wstring& hardwareId, const std::wstring& instanceId, UsbIds& ids) {
    // The hardware id is tried first, and the instance id only when the hardware id yields no ids.
    return ParseDeviceIdIds(hardwareId, ids) || ParseDeviceIdIds(instanceId, ids);
}

bool IsOneOf(const std::wstring& serial, const std::vector<std::string>& serials) {
    if (serial.empty()) return false;
    return std::any_of(serials.begin(), serials.end(), [&](const std::string& listed) {
        // Each listed serial is widened char by char into a wide string before the case-blind
        // compare.
        return UpperCase(std::wstring(listed.begin(), listed.end())) == UpperCase(serial);
    });
}

// A serial the console can be asked about on its command line: letters,
// digits, '.', '_' and '-' only (a network device's "host:port" has no USB
// device anyway).
bool IsPlainSerial(const std::string& serial) {
    // A serial must be non-empty and at most 64 characters long.
    return !serial.empty() && serial.size() <= 64 &&
           std::all_of(serial.begin(), serial.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
                      c == '_' || c == '-';
           });
}

// The ids of the devices (system nodes or console records) whose instance id
// ends in one of the serials.
template <class Device>
std::vector<UsbIds> IdsOfSerials(const std::vector<Device>& devices, const std::vector<std::string>& serials) {
    std::vector<UsbIds> found;
    for (const Device& device : devices) {
        UsbIds ids;
        // A device is kept only when it has both a matching serial and ids that parse.
        if (IsOneOf(InstanceSerial(device.instanceId), serials) &&
            IdsOfDevice(device.hardwareId, device.instanceId, ids))
            found.push_back(ids);
    }
    return found;
}

}  // namespace

bool HasAdbSignature(const std::wstring& compatibleId) {
    // Both marks must appear, in any case and anywhere, in the compatible id.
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
        // When the listing carried no compatible ids, the device's name is tested for ADB
        // Interface instead.
        const bool adb = device.compatibleIdsListed ? HasAdbSignature(device.compatibleId)
                                                    : Holds(device.name, L"ADB Interface");
        UsbIds ids;
        if (adb && IdsOfDevice(device.hardwareId, device.instanceId, ids)) found.push_back(ids);
    }
    return found;
}

std::wstring InstanceSerial(const std::wstring& instanceId) {
    const size_t first = instanceId.find(L'\\');
    const size_t last = instanceId.rfind(L'\\');
    // Example: USB\VID_1234&PID_5678\ABC123 gives ABC123; an id with a single backslash gives
    // empty, and so does a last part that contains '&'.
    if (first == std::wstring::npos || last == first) return {};
    const std::wstring serial = instanceId.substr(last + 1);
    return serial.find(L'&') == std::wstring::npos ? serial : std::wstring();
}

std::vector<UsbIds> DevicesOfSerials(const std::vector<UsbDeviceNode>& nodes, const std::vector<std::string>& serials) {
    return IdsOfSerials(nodes, serials);
}

std::vector<UsbIds> DevicesOfSerials(const std::vector<ListedDevice>& devices, const std::vector<std::string>& serials) {
    return IdsOfSerials(devices, serials);
}

PresentPhoneDevices FindPresentPhoneDevices(IDeviceEnumerator* system, const std::vector<std::string>& adbSerials) {
    PresentPhoneDevices present;
    if (system) {
        const std::vector<UsbDeviceNode> nodes = system->PresentUsbDevices();
        // An enumerator that lists no USB nodes falls through to the console listing.
        if (!nodes.empty()) {
            present.adbInterfaces = AdbInterfacesAmong(nodes);
            present.ofAdbSerials = DevicesOfSerials(nodes, adbSerials);
            return present;
        }
    }
    const std::vector<ListedDevice> listed =
        ParseDevconListing(QueryDevcon(L"find USB\\Class_FF*"));
    present.adbInterfaces = AdbInterfacesAmong(listed);
    // Without an ADB interface no phone is plugged in: nothing more to ask.
    if (present.adbInterfaces.empty()) return present;
    for (const std::string& serial : adbSerials) {
        std::vector<UsbIds> ofSerial = DevicesOfSerials(listed, {serial});
        // A serial missing from the class listing is looked up by instance pattern, but only when
        // IsPlainSerial passes, since the serial goes into the command text.
        if (ofSerial.empty() && IsPlainSerial(serial)) {
            const std::wstring pattern = L"find @USB\\*\\" + std::wstring(serial.begin(), serial.end());
            ofSerial = DevicesOfSerials(ParseDevconListing(QueryDevcon(pattern)), {serial});
        }
        // Matches are appended in adb's serial order, and duplicates are kept.
        present.ofAdbSerials.insert(present.ofAdbSerials.end(), ofSerial.begin(), ofSerial.end());
    }
    return present;
}

bool ChoosePhoneIds(const PresentPhoneDevices& present, const std::vector<UsbIds>& preferred, UsbIds& chosen) {
    // Serial matches, when there are any, outrank the plain ADB interfaces.
    const std::vector<UsbIds>& among = present.ofAdbSerials.empty() ? present.adbInterfaces : present.ofAdbSerials;
    // A single candidate wins whatever preferred says.
    if (among.size() == 1) {
        chosen = among.front();
        return true;
    }
    // Otherwise the first preferred ids found among the candidates win: with candidates A and B
    // and preferred B then A, B is chosen.
    for (const UsbIds& wanted : preferred) {
        const auto found =
            std::find_if(among.begin(), among.end(), [&](const UsbIds& ids) { return SameUsbIds(ids, wanted); });
        if (found != among.end()) {
            chosen = *found;
            return true;
        }
    }
    // With no candidates, or several and none preferred, chosen is left untouched.
    return false;
}
