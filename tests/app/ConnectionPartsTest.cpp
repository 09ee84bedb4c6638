// The pieces of the phone connection that need no phone: reading USB
// broadcasts and ids, the Android id, the ADB interface match and the device
// console's listing, and package records built from JSON.
#include <gtest/gtest.h>

#include <windows.h>
#include <dbt.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "connect/PhoneQuery.h"
#include "device/AdbInterfaces.h"
#include "device/AdbSerials.h"
#include "device/ArrivalCandidates.h"
#include "device/DevconListing.h"
#include "device/DriverCheck.h"
#include "device/UsbArrival.h"
#include "messages/PackageJson.h"

namespace {

// A class other than kUsbDeviceInterfaceClass: a broadcast built with it must be refused even
// though its path looks like a device path.
const GUID kHidClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// A real broadcast block with the path and a declared size.
std::vector<unsigned char> Broadcast(const GUID& cls, const std::wstring& path, DWORD declaredExtraChars = ~0u) {
    // The block is the fixed header up to dbcc_name, then the path's characters and one
    // terminating zero; a 30-character path gives nameOffset + 31 * sizeof(wchar_t) bytes, all
    // zeroed at creation.
    const size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    std::vector<unsigned char> block(nameOffset + (path.size() + 1) * sizeof(wchar_t), 0);
    auto* b = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(block.data());
    // By default the declared size covers the whole block; a given declaredExtraChars declares
    // only that many name characters (10 gives nameOffset + 20 bytes, wchar_t being two bytes on
    // Windows), while the buffer still holds the full path.
    b->dbcc_size = static_cast<DWORD>(declaredExtraChars == ~0u ? block.size()
                                                                 : nameOffset + declaredExtraChars * sizeof(wchar_t));
    b->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    b->dbcc_classguid = cls;
    // Only path.size() characters are copied; the terminating zero comes from the vector's zero
    // fill.
    std::memcpy(block.data() + nameOffset, path.c_str(), path.size() * sizeof(wchar_t));
    return block;
}

// Views the block as the generic header a device broadcast arrives with; the pointer lives only as
// long as the vector, so calls such as Header(Broadcast(...)) must use it within the same full
// expression, where the temporary vector still exists.
const DEV_BROADCAST_HDR* Header(const std::vector<unsigned char>& block) {
    return reinterpret_cast<const DEV_BROADCAST_HDR*>(block.data());
}

}  // namespace

// Ids are read from a broadcast's device path after its prefix, and from a
// hardware or instance id of the USB bus as the system lists them.
TEST(UsbArrival, ReadsUpperCaseIdsFromPathsAndDeviceIdsAndRefusesBadOnes) {
    // Each row says whether its text is a hardware or instance id for ParseDeviceIdIds or a
    // broadcast device path for ParseUsbIds, and which upper-case ids an accepted text yields.
    const struct {
        const wchar_t* text;
        bool deviceId;  // else a device path
        bool ok;
        const wchar_t* vid;
        const wchar_t* pid;
    } cases[] = {
        {L"\\\\?\\USB#VID_18d1&PID_4ee7#0123456789ABCDEF#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", false, true, L"18D1",
         L"4EE7"},
        {L"\\\\?\\usb#vid_2717&pid_ff48#abc#{a5dcbf10}", false, true, L"2717", L"FF48"},
        {L"\\\\?\\USB#VID_18D1#0123#{guid}", false, false, L"", L""},     // no PID_
        {L"\\\\?\\USB#VID_18G1&PID_4EE7#0123", false, false, L"", L""},  // not hexadecimal
        {L"\\\\?\\USB#VID_18D1&PID_4E", false, false, L"", L""},         // cut short
        {L"VID_18D1&PID_4EE7", false, false, L"", L""},                  // ids inside the prefix are not read
        {L"", false, false, L"", L""},
        {L"USB\\VID_18D1&PID_4EE7&MI_01\\7&1234", true, true, L"18D1", L"4EE7"},
        {L"usb\\vid_2717&pid_ff48", true, true, L"2717", L"FF48"},
        {L"HID\\VID_046D&PID_C077", true, false, L"", L""},  // another bus
        {L"USB\\Class_ff&SubClass_42&Prot_01", true, false, L"", L""},
        {L"USB\\VID_18D1", true, false, L"", L""},
        {L"USB\\", true, false, L"", L""},
        {L"", true, false, L"", L""},
    };
    // A fresh UsbIds per row, with vid and pid checked only on success, so a refused row claims
    // nothing about what a failed parse leaves in ids.
    for (const auto& c : cases) {
        UsbIds ids;
        EXPECT_EQ(c.ok, c.deviceId ? ParseDeviceIdIds(c.text, ids) : ParseUsbIds(c.text, ids)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.vid, ids.vid);
            EXPECT_EQ(c.pid, ids.pid);
        }
    }
}

// Three refusals: an interface of another class, a header of another device type and a null
// header; a USB device interface alone is accepted.
TEST(UsbArrival, OnlyUsbDeviceInterfacesAreCandidates) {
    const std::wstring mouse = L"\\\\?\\HID#VID_046D&PID_C077#7&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    EXPECT_FALSE(IsUsbDeviceBroadcast(Header(Broadcast(kHidClass, mouse))));
    EXPECT_TRUE(IsUsbDeviceBroadcast(Header(Broadcast(kUsbDeviceInterfaceClass, L"\\\\?\\USB#VID_18D1&PID_4EE7#1"))));
    // A bare header of device type volume: it carries no name, so reading a path from it gives an
    // empty string.
    DEV_BROADCAST_HDR volume = {sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
    EXPECT_FALSE(IsUsbDeviceBroadcast(&volume));
    EXPECT_EQ(L"", BroadcastDevicePath(&volume));
    EXPECT_FALSE(IsUsbDeviceBroadcast(nullptr));
}

TEST(UsbArrival, PathIsReadWithinTheDeclaredSize) {
    const std::wstring path = L"\\\\?\\USB#VID_18D1&PID_4EE7#SERIAL";
    // With the default declared size the path comes back whole, without its terminating zero.
    EXPECT_EQ(path, BroadcastDevicePath(Header(Broadcast(kUsbDeviceInterfaceClass, path))));
    // A broadcast that declares fewer characters than its text holds is cut there.
    EXPECT_EQ(path.substr(0, 10), BroadcastDevicePath(Header(Broadcast(kUsbDeviceInterfaceClass, path, 10))));
}

TEST(UsbArrival, DevicePathsCompareWithoutRegardToCase) {
    EXPECT_TRUE(SameDevicePath(L"\\\\?\\USB#VID_18D1&PID_4EE7#A", L"\\\\?\\usb#vid_18d1&pid_4ee7#a"));
    EXPECT_FALSE(SameDevicePath(L"\\\\?\\USB#VID_18D1&PID_4EE7#A", L"\\\\?\\USB#VID_18D1&PID_4EE7#B"));
    // An empty path equals nothing, not even another empty one, so an unknown path never names a
    // device.
    EXPECT_FALSE(SameDevicePath(L"", L""));
}

// With a known arrival path only that path, compared without regard to case, names the phone; with
// an empty path the removed path's VID and PID are compared with the phone's, so another interface
// of the same device (the MI_01 row) also counts.
TEST(UsbArrival, ARemovalIsThePhonesByItsArrivalPathElseByItsIds) {
    const std::wstring arrival = L"\\\\?\\USB#VID_18D1&PID_4EE7#A";
    const UsbIds phone{L"18D1", L"4EE7"};
    const struct {
        std::wstring phonePath;
        UsbIds phone;
        std::wstring removed;
        bool isPhone;
    } cases[] = {
        // Found by a USB arrival: only that device's removal.
        {arrival, phone, L"\\\\?\\usb#vid_18d1&pid_4ee7#a", true},
        {arrival, phone, L"\\\\?\\USB#VID_18D1&PID_4EE7#B", false},
        // Found at start-up or by connecting on request: any device with its ids.
        {L"", phone, L"\\\\?\\USB#VID_18D1&PID_4EE7#SERIAL#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", true},
        {L"", phone, L"\\\\?\\USB#vid_18d1&pid_4ee7&MI_01#7&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", true},
        {L"", phone, L"\\\\?\\USB#VID_18D1&PID_4EE8#SERIAL", false},
        {L"", phone, L"\\\\?\\USB#VID_2717&PID_4EE7#SERIAL", false},
        {L"", phone, L"\\\\?\\USB#ROOT_HUB30#4&1", false},
        // No phone known: nothing is its removal.
        {L"", UsbIds{}, L"\\\\?\\USB#VID_18D1&PID_4EE7#SERIAL", false},
    };
    // The removed path is printed on failure to tell the rows apart.
    for (const auto& c : cases) EXPECT_EQ(c.isPhone, RemovalNamesPhone(c.phonePath, c.phone, c.removed)) << c.removed;
}

// Arrivals follow the same rule as removals: the known arrival path decides when there is one,
// else the ids, and empty ids name nothing.
TEST(UsbArrival, AnArrivalIsThePhonesByItsPathOrItsIdsAndAnyOtherDeviceIsAnother) {
    const std::wstring arrival = L"\\\\?\\USB#VID_18D1&PID_4EE7#A";
    const UsbIds phone{L"18D1", L"4EE7"};
    const std::wstring drive = L"\\\\?\\USB#VID_0781&PID_5567#4C53#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    const struct {
        std::wstring phonePath;
        UsbIds phone;
        std::wstring arrived;
        bool isPhone;
    } cases[] = {
        {arrival, phone, L"\\\\?\\usb#vid_18d1&pid_4ee7#a", true},
        {arrival, phone, drive, false},
        // Found without an arrival: its ids name it.
        {L"", phone, L"\\\\?\\USB#vid_18d1&pid_4ee7#SERIAL", true},
        {L"", phone, drive, false},
        {L"", phone, L"\\\\?\\USB#VID_18D1&PID_4EE8#SERIAL", false},
        {L"", UsbIds{}, drive, false},
    };
    // The arrived path is printed on failure to tell the rows apart.
    for (const auto& c : cases) EXPECT_EQ(c.isPhone, ArrivalNamesPhone(c.phonePath, c.phone, c.arrived)) << c.arrived;
}

// The devices plugged in while no phone is known: their ids newest first,
// the phone's arrival path found by its ids, a device plugged in again counts
// once, and only the newest few are kept.
TEST(ArrivalCandidates, KeepTheDevicesThatMayBeThePhoneNewestLast) {
    // A drive and a phone of distinct ids, so that lookups by ids can tell them apart.
    const std::wstring drive = L"\\\\?\\USB#VID_0781&PID_5567#4C53#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    const std::wstring phone = L"\\\\?\\USB#VID_18D1&PID_4EE7#JOURNEY01#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    // A fresh set is empty; each Add records a path with its ids and makes it the newest.
    ArrivalCandidates arrivals;
    EXPECT_TRUE(arrivals.Empty());
    arrivals.Add(drive, UsbIds{L"0781", L"5567"});
    EXPECT_EQ(1u, arrivals.IdsNewestFirst().size());
    arrivals.Add(phone, UsbIds{L"18D1", L"4EE7"});
    EXPECT_EQ(2u, arrivals.IdsNewestFirst().size());
    EXPECT_EQ(phone, arrivals.Newest().path);
    EXPECT_EQ(phone, arrivals.PathOf(UsbIds{L"18d1", L"4ee7"}));  // ids without regard to case
    // Ids of no added device, and empty ids, both give an empty path rather than a match.
    EXPECT_EQ(L"", arrivals.PathOf(UsbIds{L"05E3", L"0610"}));
    EXPECT_EQ(L"", arrivals.PathOf(UsbIds{L"", L""}));
    // Newest first: the phone added last comes first (pid 4EE7), the drive second (5567).
    const std::vector<UsbIds> ids = arrivals.IdsNewestFirst();
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(L"4EE7", ids[0].pid);
    EXPECT_EQ(L"5567", ids[1].pid);

    // The drive again: one device, now the newest.
    arrivals.Add(drive, UsbIds{L"0781", L"5567"});
    // Adding the drive's path again made it the newest without a second entry: the count is still
    // 2, as the single entry left after removing the phone shows.
    EXPECT_EQ(drive, arrivals.Newest().path);
    EXPECT_TRUE(arrivals.Remove(phone));
    EXPECT_EQ(1u, arrivals.IdsNewestFirst().size());
    // Removing a path no longer held reports false.
    EXPECT_FALSE(arrivals.Remove(phone));
    // A removal matches the path without regard to case: the lower-case form removes the drive.
    EXPECT_TRUE(arrivals.Remove(L"\\\\?\\usb#vid_0781&pid_5567#4c53#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
    EXPECT_TRUE(arrivals.Empty());

    // kMostKept + 3 distinct devices with pids from 1000 upward: the oldest, 1000, must be gone
    // and the last added, 1000 + kMostKept + 2, kept.
    for (size_t i = 0; i < ArrivalCandidates::kMostKept + 3; ++i)
        arrivals.Add(L"\\\\?\\USB#VID_1234&PID_" + std::to_wstring(1000 + i) + L"#x", UsbIds{L"1234", std::to_wstring(1000 + i)});
    EXPECT_EQ(L"", arrivals.PathOf(UsbIds{L"1234", L"1000"}));  // the oldest went
    EXPECT_NE(L"", arrivals.PathOf(UsbIds{L"1234", std::to_wstring(1000 + ArrivalCandidates::kMostKept + 2)}));
}

TEST(PhoneQuery, SplitsTheAndroidId) {
    std::wstring vid, pid;
    // The narrow Android id is split into wide VID and PID at the "&" between its two parts.
    SplitAndroidId("VID_18D1&PID_4EE7", vid, pid);
    EXPECT_EQ(L"18D1", vid);
    EXPECT_EQ(L"4EE7", pid);
    // Without the "&" nothing is split and both outputs are cleared, so values of an earlier call
    // never remain.
    SplitAndroidId("VID_18D1PID_4EE7", vid, pid);
    EXPECT_EQ(L"", vid);
    EXPECT_EQ(L"", pid);
    // An empty id clears the outputs as well.
    SplitAndroidId("", vid, pid);
    EXPECT_EQ(L"", vid);
}

// A node is the ADB interface of a PID only when its hardware id carries that PID and its
// compatible id is the ADB class signature; nodes hold hardware id, compatible id and instance id
// in that order.
TEST(DriverCheck, TheAdbInterfaceIsKnownByPidAndClassSignature) {
    const UsbDeviceNode adb{L"USB\\VID_18D1&PID_4EE7&REV_0100", L"USB\\Class_ff&SubClass_42&Prot_01", L"USB\\X\\1"};
    EXPECT_TRUE(IsAdbInterfaceOf(adb, L"4EE7"));
    // The system may write the class signature in either case.
    EXPECT_TRUE(IsAdbInterfaceOf({L"USB\\VID_18D1&PID_4EE7", L"USB\\CLASS_FF&SUBCLASS_42&PROT_01", L"USB\\X\\3"}, L"4EE7"));
    EXPECT_FALSE(IsAdbInterfaceOf(adb, L"4EE8"));
    // An empty PID matches no node.
    EXPECT_FALSE(IsAdbInterfaceOf(adb, L""));
    // Same ids, but a mass-storage compatible id: refused.
    const UsbDeviceNode storage{L"USB\\VID_18D1&PID_4EE7", L"USB\\Class_08&SubClass_06&Prot_50", L"USB\\X\\2"};
    EXPECT_FALSE(IsAdbInterfaceOf(storage, L"4EE7"));
}

namespace {

// The ids of the ADB interfaces found in a device console listing, as "VID/PID".
std::vector<std::string> AdbIdsListed(const std::string& listing) {
    // Each wide id is narrowed character by character, enough for the ASCII hexadecimal ids these
    // tests hold, and joined as "VID/PID".
    std::vector<std::string> found;
    for (const UsbIds& ids : AdbInterfacesAmong(ParseDevconListing(listing)))
        found.push_back(std::string(ids.vid.begin(), ids.vid.end()) + "/" + std::string(ids.pid.begin(), ids.pid.end()));
    return found;
}

using Found = std::vector<std::string>;

// The console's one-line form: instance id, blanks, a colon and the name, with no hardware or
// compatible ids.
const char kSerialFound[] = "USB\\VID_067B&PID_2303\\5&2A3C0B5E&0&2                        : Prolific USB-to-Serial Comm Port\r\n";
const char kPhoneFound[] = "USB\\VID_18D1&PID_4EE7&MI_01\\7&1234&0&0001                  : Android ADB Interface\r\n";
// The console's hwids form: the instance id on its own line, then indented Name, Hardware IDs and
// Compatible IDs blocks; the adapter's first compatible id is vendor class ff without the ADB
// subclass and protocol, so it is never the phone's.
const char kSerialIds[] = "USB\\VID_067B&PID_2303\\5&2A3C0B5E&0&2\r\n"
                          "    Name: Prolific USB-to-Serial Comm Port\r\n"
                          "    Hardware IDs:\r\n"
                          "        USB\\VID_067B&PID_2303&REV_0300\r\n"
                          "        USB\\VID_067B&PID_2303\r\n"
                          "    Compatible IDs:\r\n"
                          "        USB\\Class_ff&SubClass_00&Prot_00\r\n"
                          "        USB\\Class_ff&SubClass_00\r\n"
                          "        USB\\Class_ff\r\n";
// The phone's interface in the same form, its first compatible id carrying the ADB signature.
const char kPhoneIds[] = "USB\\VID_18D1&PID_4EE7&MI_01\\7&1234&0&0001\r\n"
                         "    Name: Android Composite ADB Interface\r\n"
                         "    Hardware IDs:\r\n"
                         "        USB\\VID_18D1&PID_4EE7&REV_0232&MI_01\r\n"
                         "        USB\\VID_18D1&PID_4EE7&MI_01\r\n"
                         "    Compatible IDs:\r\n"
                         "        USB\\Class_ff&SubClass_42&Prot_01\r\n"
                         "        USB\\Class_ff&SubClass_42\r\n"
                         "        USB\\Class_ff\r\n";

// Drops every carriage return so the same listing is read with bare line feeds.
std::string WithBareLineFeeds(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

}  // namespace

// The device console lists every vendor-class USB device: only a device whose
// first compatible id carries the ADB signature, or, listed without its
// compatible ids, one named an ADB interface, is the phone's, in either of
// the console's formats; nothing odd in the listing breaks the reading.
TEST(AdbInterfaces, OnlyThePhonesAdbInterfaceIsFoundInTheDeviceConsolesListing) {
    // The console's closing summary line, which must not be read as a device.
    const std::string summary = "2 matching device(s) found.\r\n";
    // A single line of over 100000 characters that begins like the phone's ids; only the real
    // phone after it may be found.
    const std::string longLine = "USB\\VID_18D1&PID_4EE7" + std::string(100000, 'x') + " : Android ADB Interface\r\n";
    std::string many;
    // 300 copies of the same found line: reading stops at kMaxListedDevices, duplicates kept up to
    // that bound.
    for (int i = 0; i < 300; ++i) many += kPhoneFound;
    const struct {
        const char* story;
        std::string listing;
        Found found;
    } cases[] = {
        {"find: a serial adapter before the phone", std::string(kSerialFound) + kPhoneFound + summary, {"18D1/4EE7"}},
        {"hwids: a serial adapter before the phone", std::string(kSerialIds) + kPhoneIds + summary, {"18D1/4EE7"}},
        {"hwids with bare line feeds", WithBareLineFeeds(std::string(kSerialIds) + kPhoneIds), {"18D1/4EE7"}},
        {"a serial adapter alone", std::string(kSerialFound) + kSerialIds, {}},
        {"nothing found", "No matching devices found.\r\n", {}},
        {"empty", "", {}},
        {"the bridge's short form", "USB\\VID_18D1&PID_4EE7&MI_01\\JOURNEY01\r\n    Name: ADB Interface\r\n", {"18D1/4EE7"}},
        // Its compatible ids say what a device is, whatever its name.
        {"named an ADB interface, another class",
         "USB\\VID_1A86&PID_7523\\5&1\r\n    Name: Fake ADB Interface\r\n    Compatible IDs:\r\n"
         "        USB\\Class_ff&SubClass_01&Prot_02\r\n",
         {}},
        {"the signature not first",
         "USB\\VID_0BDA&PID_8179\\5&2\r\n    Compatible IDs:\r\n        USB\\Class_ff&SubClass_ff&Prot_ff\r\n"
         "        USB\\Class_ff&SubClass_42&Prot_01\r\n",
         {}},
        {"the signature in other case, no name",
         "USB\\VID_2717&PID_FF48&MI_01\\6&3\r\n    Compatible IDs:\r\n        usb\\CLASS_FF&subclass_42&PROT_01\r\n",
         {"2717/FF48"}},
        // The first hardware id names the device's ids before its instance id.
        {"ids from the hardware id",
         "USB\\VID_1111&PID_2222\\7&4\r\n    Hardware IDs:\r\n        USB\\VID_18D1&PID_D00D&REV_0100\r\n"
         "    Compatible IDs:\r\n        USB\\Class_ff&SubClass_42&Prot_01\r\n",
         {"18D1/D00D"}},
        {"lower-case ids", "usb\\vid_18d1&pid_4ee7&mi_01\\7&5 : Android ADB Interface\n", {"18D1/4EE7"}},
        {"no ids", "USB\\ROOT_HUB30\\4&1 : ADB Interface\r\n", {}},
        {"bad ids", "USB\\VID_18G1&PID_4EE7\\1 : ADB Interface\r\nUSB\\VID_18D1&PID_4E : ADB Interface\r\n", {}},
        // Details belong to the USB device above them, never across another line.
        {"details of another bus's device",
         "USB\\VID_0781&PID_5567\\4C53\r\nHID\\VID_046D&PID_C077\\7&1\r\n    Name: ADB Interface\r\n", {}},
        {"details before any device", "    Name: ADB Interface\r\n    Compatible IDs:\r\n        USB\\Class_ff&SubClass_42&Prot_01\r\n", {}},
        {"an oversized line beside the phone", longLine + kPhoneFound, {"18D1/4EE7"}},
        {"bytes that are no text",
         std::string("\0\xff\xfe\r\r\n", 6) + "\x81\x5c USB\\\r\nUSB\\\xff\xfe : ADB Interface\r\n" + kPhoneFound,
         {"18D1/4EE7"}},
    };
    // Each case's story is printed on failure.
    for (const auto& c : cases) EXPECT_EQ(c.found, AdbIdsListed(c.listing)) << c.story;
    EXPECT_EQ(kMaxListedDevices, AdbIdsListed(many).size());
}

// A found device's line: its instance id up to the first blank or colon, the
// name after the colon.
TEST(AdbInterfaces, TheFoundLineIsReadWithOrWithoutBlanksAroundTheColon) {
    // Forms of the found line: blanks, no blanks or tabs around the colon, a colon with no name,
    // and no colon at all.
    const struct {
        const char* line;
        const wchar_t* instanceId;
        const wchar_t* name;
    } cases[] = {
        {"USB\\VID_18D1&PID_4EE7&MI_01\\6&3C0D&0&0001 : Android ADB Interface", L"USB\\VID_18D1&PID_4EE7&MI_01\\6&3C0D&0&0001",
         L"Android ADB Interface"},
        {"USB\\VID_18D1&PID_4EE7&MI_01\\6&3C0D&0&0001: Android ADB Interface", L"USB\\VID_18D1&PID_4EE7&MI_01\\6&3C0D&0&0001",
         L"Android ADB Interface"},
        {"USB\\VID_18D1&PID_4EE7&MI_01\\6&3C0D&0&0001:Android ADB Interface", L"USB\\VID_18D1&PID_4EE7&MI_01\\6&3C0D&0&0001",
         L"Android ADB Interface"},
        {"USB\\VID_18D1&PID_4EE7&MI_01\\6&3C0D&0&0001\t:\tAndroid ADB Interface",
         L"USB\\VID_18D1&PID_4EE7&MI_01\\6&3C0D&0&0001", L"Android ADB Interface"},
        {"USB\\VID_18D1&PID_4EE7\\0A3C5F2B:", L"USB\\VID_18D1&PID_4EE7\\0A3C5F2B", L""},
        {"USB\\VID_18D1&PID_4EE7\\0A3C5F2B", L"USB\\VID_18D1&PID_4EE7\\0A3C5F2B", L""},
    };
    for (const auto& c : cases) {
        // A CRLF is appended so each line parses as a complete line.
        const std::vector<ListedDevice> devices = ParseDevconListing(std::string(c.line) + "\r\n");
        ASSERT_EQ(1u, devices.size()) << c.line;
        EXPECT_EQ(c.instanceId, devices[0].instanceId) << c.line;
        EXPECT_EQ(c.name, devices[0].name) << c.line;
        // The ADB interface is seen in every form.
        EXPECT_EQ(std::wstring(c.name).empty() ? 0u : 1u, AdbInterfacesAmong(devices).size()) << c.line;
    }
}

// A hwids-form device and a found-form one: the first keeps only its first hardware and first
// compatible id with compatibleIdsListed set; the second has no hardware id and
// compatibleIdsListed false, the case in which its name decides.
TEST(AdbInterfaces, TheListingKeepsEachDevicesNameAndFirstIds) {
    const std::vector<ListedDevice> devices = ParseDevconListing(std::string(kSerialIds) + kPhoneFound);
    ASSERT_EQ(2u, devices.size());
    EXPECT_EQ(L"USB\\VID_067B&PID_2303\\5&2A3C0B5E&0&2", devices[0].instanceId);
    EXPECT_EQ(L"Prolific USB-to-Serial Comm Port", devices[0].name);
    EXPECT_EQ(L"USB\\VID_067B&PID_2303&REV_0300", devices[0].hardwareId);
    EXPECT_EQ(L"USB\\Class_ff&SubClass_00&Prot_00", devices[0].compatibleId);
    EXPECT_TRUE(devices[0].compatibleIdsListed);
    EXPECT_EQ(L"USB\\VID_18D1&PID_4EE7&MI_01\\7&1234&0&0001", devices[1].instanceId);
    EXPECT_EQ(L"Android ADB Interface", devices[1].name);
    EXPECT_EQ(L"", devices[1].hardwareId);
    EXPECT_FALSE(devices[1].compatibleIdsListed);
}

// Device nodes go through the same selection as the listing: the serial adapter and the storage
// device are refused, and the phone's upper-case signature is accepted.
TEST(AdbInterfaces, TheSystemsDevicesAreReadTheSameWay) {
    const std::vector<UsbDeviceNode> nodes = {
        {L"USB\\VID_067B&PID_2303&REV_0300", L"USB\\Class_ff&SubClass_00&Prot_00", L"USB\\VID_067B&PID_2303\\5&2"},
        {L"USB\\VID_0781&PID_5567&REV_0100", L"USB\\Class_08&SubClass_06&Prot_50", L"USB\\VID_0781&PID_5567\\4C53"},
        {L"USB\\VID_18D1&PID_4EE7&REV_0232&MI_01", L"USB\\CLASS_FF&SUBCLASS_42&PROT_01", L"USB\\VID_18D1&PID_4EE7&MI_01\\7&1"},
        {L"", L"USB\\Class_ff&SubClass_42&Prot_01", L"USB\\VID_2717&PID_FF48&MI_01\\6&3"},  // ids of the instance
    };
    const std::vector<UsbIds> found = AdbInterfacesAmong(nodes);
    ASSERT_EQ(2u, found.size());
    // Results keep the order of the nodes.
    EXPECT_TRUE(SameUsbIds(found[0], UsbIds{L"18D1", L"4EE7"}));
    EXPECT_TRUE(SameUsbIds(found[1], UsbIds{L"2717", L"FF48"}));
}

// The phone is the device adb lists; of several so listed, the preferred
// one. Where none is tied to adb, the only ADB interface, else the first
// preferred one present. Nothing is guessed by list order.
TEST(AdbInterfaces, ThePhoneIsTheDeviceAdbListsElseTheOnlyOrPreferredInterface) {
    // A PresentPhoneDevices holds the ADB interfaces present, then the devices adb lists, as the
    // two braces in each case show.
    const UsbIds xiaomi{L"2717", L"FF48"}, pixel{L"18D1", L"4EE7"}, drive{L"0781", L"5567"};
    const struct {
        const char* story;
        PresentPhoneDevices present;
        std::vector<UsbIds> preferred;
        bool found;
        UsbIds chosen;
    } cases[] = {
        {"one interface", {{xiaomi}, {}}, {drive}, true, xiaomi},
        {"two interfaces, none preferred", {{xiaomi, pixel}, {}}, {}, false, UsbIds{}},
        {"two interfaces, a drive preferred", {{xiaomi, pixel}, {}}, {drive}, false, UsbIds{}},
        {"two interfaces, one preferred", {{xiaomi, pixel}, {}}, {drive, UsbIds{L"18d1", L"4ee7"}, xiaomi}, true, pixel},
        {"the device adb lists, another preferred", {{xiaomi, pixel}, {pixel}}, {xiaomi, drive}, true, pixel},
        {"two devices adb lists, none preferred", {{xiaomi, pixel}, {xiaomi, pixel}}, {drive}, false, UsbIds{}},
        {"two devices adb lists, one preferred", {{xiaomi, pixel}, {xiaomi, pixel}}, {drive, pixel}, true, pixel},
        {"nothing present", {{}, {}}, {pixel}, false, UsbIds{}},
    };
    // chosen starts empty, so a refusal must leave both ids unwritten to match the empty expected
    // ids; ASSERT stops the loop at a wrong found flag.
    for (const auto& c : cases) {
        UsbIds chosen;
        ASSERT_EQ(c.found, ChoosePhoneIds(c.present, c.preferred, chosen)) << c.story;
        EXPECT_EQ(c.chosen.vid, chosen.vid) << c.story;
        EXPECT_EQ(c.chosen.pid, chosen.pid) << c.story;
    }
}

// A device's serial number is the last part of its instance id; the phone's
// ADB interface is a child of the device that carries it.
TEST(AdbInterfaces, TheDevicesOfAdbSerialsAreFoundByTheirInstanceIds) {
    // A plain serial after the last backslash is returned as it stands.
    EXPECT_EQ(L"0A3C5F2B", InstanceSerial(L"USB\\VID_18D1&PID_4EE7\\0A3C5F2B"));
    // A generated instance part such as 6&3C0D11F&0&0001 gives no serial, as do an id with no
    // instance part and the empty id.
    EXPECT_EQ(L"", InstanceSerial(L"USB\\VID_18D1&PID_4EE7&MI_01\\6&3C0D11F&0&0001"));
    EXPECT_EQ(L"", InstanceSerial(L"USB\\VID_18D1&PID_4EE7"));
    EXPECT_EQ(L"", InstanceSerial(L""));
    const std::string listing =
        "USB\\VID_2A45&PID_0C02\\TABLET0042 : MZ Tab 8\r\n"
        "USB\\VID_18D1&PID_4EE7&MI_01\\6&3C0D11F&0&0001 : Android Composite ADB Interface\r\n"
        "USB\\VID_18D1&PID_4EE7\\0a3c5f2b : Kx7 Pro\r\n";
    // Serials match without regard to case (0a3c5f2b in the listing against 0A3C5F2B); the
    // tablet's serial is not asked for, the interface child has no serial and ZZZ has no device,
    // so only the phone's ids come back.
    const std::vector<UsbIds> found = DevicesOfSerials(ParseDevconListing(listing), {"0A3C5F2B", "ZZZ"});
    ASSERT_EQ(1u, found.size());
    EXPECT_TRUE(SameUsbIds(found[0], UsbIds{L"18D1", L"4EE7"}));
    const std::vector<UsbDeviceNode> nodes = {
        {L"USB\\VID_2A45&PID_0C02&REV_0100", L"USB\\DevClass_00", L"USB\\VID_2A45&PID_0C02\\TABLET0042"},
        {L"USB\\VID_18D1&PID_4EE7&REV_0232", L"USB\\DevClass_00", L"USB\\VID_18D1&PID_4EE7\\0A3C5F2B"}};
    // The same lookup over device nodes, here with the serial asked for in lower case.
    const std::vector<UsbIds> ofNodes = DevicesOfSerials(nodes, {"0a3c5f2b"});
    ASSERT_EQ(1u, ofNodes.size());
    EXPECT_TRUE(SameUsbIds(ofNodes[0], UsbIds{L"18D1", L"4EE7"}));
    // No serials asked for give no devices.
    EXPECT_TRUE(DevicesOfSerials(nodes, {}).empty());
}

// Each line's serial is the text before its tab whatever the state after it, with LF and CRLF
// endings both read, in the order of the text.
TEST(AdbSerials, TheSerialsOfTheDeviceListInItsOrder) {
    EXPECT_EQ((std::vector<std::string>{"0A3C5F2B", "TABLET0042", "emulator-5554"}),
              SerialsOfDeviceList("0A3C5F2B\tdevice\nTABLET0042\tunauthorized\r\nemulator-5554\toffline\n"));
    EXPECT_TRUE(SerialsOfDeviceList("").empty());
    // The header, blank lines and a line whose serial is empty give nothing.
    EXPECT_TRUE(SerialsOfDeviceList("List of devices attached\n\n\tdevice\n").empty());
}

TEST(PackageJson, FillsTheRecordAndNeverCarriesTheInstallMark) {
    Json::Value package;
    package["id"] = "77";
    package["name"] = u8"小米 ROM";
    package["trueUrl"] = "http://127.0.0.1/rom.zip";
    package["img"] = "http://127.0.0.1/rom.png";
    package["size"] = 123456;
    package["type"] = "0000r";  // a crafted type that would reach the mark byte
    package["hash"] = "abc";
    package["msg"] = "m";
    package["error"] = "-1";
    // Numbers become decimal text: size 123456 is stored as "123456".
    const PackageRecord record = PackageRecordFromJson(package);
    EXPECT_STREQ("77", record.Id);
    EXPECT_STREQ("\xD0\xA1\xC3\xD7 ROM", record.Name);  // GBK, the system's code page here
    EXPECT_STREQ("http://127.0.0.1/rom.zip", record.ObjectUrl);
    EXPECT_STREQ("123456", record.Size);
    // The five-character type is cut to three, "0000r" becoming "000".
    EXPECT_STREQ("000", record.Type);
    EXPECT_FALSE(HasInstallMarker(record));
    // Every byte after Type's three characters up to Hash must be zero, so nothing of the longer
    // type remains between the two fields and HasInstallMarker stays false.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = offsetof(PackageRecord, Type) + 3; i < offsetof(PackageRecord, Hash); ++i) EXPECT_EQ(0, bytes[i]);
}

TEST(PackageJson, LongTextsAreCutAndBadTextGivesAnEmptyRecord) {
    Json::Value package;
    package["name"] = std::string(400, 'n');
    package["id"] = std::string(40, '9');
    const PackageRecord record = PackageRecordFromJson(package);
    // Long texts are cut with room kept for the terminating zero: 400 name characters keep 259, 40
    // id characters keep 11.
    EXPECT_EQ(259u, strlen(record.Name));
    EXPECT_EQ(11u, strlen(record.Id));
    const std::string text = "{\"name\":\"a\"";  // cut short
    // Text that does not parse, here JSON cut short, gives a record whose name is empty.
    const PackageRecord empty = PackageRecordFromText(text.data(), text.size());
    EXPECT_STREQ("", empty.Name);
    const std::string good = "{\"name\":\"abc\",\"type\":\"1\"}garbage-not-read";
    // Only the given length is read; ending it at the closing brace leaves the text after it
    // unread, so it cannot spoil the parse.
    const PackageRecord parsed = PackageRecordFromText(good.data(), good.find('}') + 1);
    EXPECT_STREQ("abc", parsed.Name);
    EXPECT_STREQ("1", parsed.Type);
}
