/*
 * Pulls device paths out of device-interface broadcasts and reads the USB VID and PID from paths
 * and device ids, comparing ids and paths in upper case. The phone-matching helpers combine these:
 * a known arrival path is matched exactly, and otherwise any path carrying the phone's ids counts.
 * Registration asks for broadcasts of the USB device class and the other watched classes.
 */
#include "UsbArrival.h"

#include <cwctype>

#include "util/Helpers.h"

const GUID kUsbDeviceInterfaceClass = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

namespace {

const GUID kWatchedClasses[] = {
    kUsbDeviceInterfaceClass,
    {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}},  // disks
    {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}},  // HID
    {0xAD498944, 0x762F, 0x11D0, {0x8D, 0xCB, 0x00, 0xC0, 0x4F, 0xC3, 0x35, 0x8C}},  // network adapters
};

// Characters of the path prefix ("\\?\USB#") before the ids are looked for.
constexpr size_t kPathPrefix = 8;

// upperText is already upper case, so the key matches any case. The four characters after the
// four-character key are returned as they are, and fewer come back at the end of the text.
std::wstring IdAfter(const std::wstring& upperText, size_t from, const wchar_t* key) {
    const size_t at = upperText.find(key, from);
    if (at == std::wstring::npos) return {};
    return upperText.substr(at + 4, 4);
}

// The VID and PID searched from `from` on; false unless both are four
// hexadecimal digits.
bool ParseIdsFrom(const std::wstring& text, size_t from, UsbIds& ids) {
    // Both keys are searched in the upper-cased text, so "vid_18d1" yields "18D1"; the first VID_
    // and the first PID_ after `from` are found independently of each other.
    const std::wstring upper = UpperCase(text);
    UsbIds found{IdAfter(upper, from, L"VID_"), IdAfter(upper, from, L"PID_")};
    // A path cut short, such as one ending "VID_18D", gives three characters and is rejected.
    if (found.vid.size() != 4 || found.pid.size() != 4 || !IsUpperHex(found.vid) || !IsUpperHex(found.pid))
        return false;
    ids = found;
    return true;
}

// A device path with the given VID and PID; none while the ids are unknown.
bool PathHasIds(const std::wstring& devicePath, const UsbIds& ids) {
    UsbIds found;
    // SameUsbIds fails on empty phone ids, so no path matches while the phone is unknown.
    return ParseUsbIds(devicePath, found) && SameUsbIds(found, ids);
}

}  // namespace

std::wstring BroadcastDevicePath(const DEV_BROADCAST_HDR* header) {
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return {};
    const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    const size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    // A declared size that stops at or before dbcc_name leaves no room for a name.
    if (header->dbch_size <= nameOffset) return {};
    // The name is read up to its null or the declared end, whichever comes first; a 60-byte
    // broadcast, whose name starts at byte 28, gives at most 16 characters.
    const size_t capacity = (header->dbch_size - nameOffset) / sizeof(wchar_t);
    return std::wstring(broadcast->dbcc_name, wcsnlen(broadcast->dbcc_name, capacity));
}

bool IsUsbDeviceBroadcast(const DEV_BROADCAST_HDR* header) {
    // Here a size reaching exactly dbcc_name is enough, since only the class GUID before the name
    // is read.
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name))
        return false;
    const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    return IsEqualGUID(broadcast->dbcc_classguid, kUsbDeviceInterfaceClass) != 0;
}

std::wstring UpperCase(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

bool ParseUsbIds(const std::wstring& devicePath, UsbIds& ids) { return ParseIdsFrom(devicePath, kPathPrefix, ids); }

bool ParseDeviceIdIds(const std::wstring& deviceId, UsbIds& ids) {
    // A shorter id yields less than four characters from substr and fails the comparison; the id
    // search starts right after "USB\".
    return UpperCase(deviceId.substr(0, 4)) == L"USB\\" && ParseIdsFrom(deviceId, 4, ids);
}

bool SameUsbIds(const UsbIds& a, const UsbIds& b) {
    // Only a's emptiness is checked; an empty b still fails the comparison against a non-empty a.
    return !a.vid.empty() && !a.pid.empty() && UpperCase(a.vid) == UpperCase(b.vid) &&
           UpperCase(a.pid) == UpperCase(b.pid);
}

bool SameDevicePath(const std::wstring& a, const std::wstring& b) {
    // An empty path never names a device, even compared with another empty one.
    return !a.empty() && UpperCase(a) == UpperCase(b);
}

bool RemovalNamesPhone(const std::wstring& phonePath, const UsbIds& phone, const std::wstring& removedPath) {
    // A known arrival path wins, so another device with the same ids is not taken for the phone.
    if (!phonePath.empty()) return SameDevicePath(phonePath, removedPath);
    return PathHasIds(removedPath, phone);
}

bool ArrivalNamesPhone(const std::wstring& phonePath, const UsbIds& phone, const std::wstring& arrivedPath) {
    // Either test suffices, so a second device of the same model also counts as the phone.
    return SameDevicePath(phonePath, arrivedPath) || PathHasIds(arrivedPath, phone);
}

int RegisterDeviceBroadcasts(HWND window) {
    int registered = 0;
    for (const GUID& watched : kWatchedClasses) {
        DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = watched;
        // Registration stops at the first failure, so the count tells how many leading entries of
        // kWatchedClasses were registered.
        if (!RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE)) break;
        ++registered;
    }
    return registered;
}
