// The phone's own USB identity: the ids of the USB device whose serial number
// is the serial adb lists for it (its ADB interface, a device whose first
// compatible id carries the ADB class signature, is that device's child).
// Hubs, drives and other vendor-class devices (serial adapters, Wi-Fi
// dongles, card readers) never carry the signature, and another phone or
// tablet that adb does not talk to never has the serial, so none of them is
// taken for the phone.
#pragma once

#include <string>
#include <vector>

#include "device/DevconListing.h"
#include "device/DeviceEnumerator.h"
#include "device/UsbArrival.h"

// "Class_ff" and "SubClass_42&Prot_01" in the id, without regard to case.
bool HasAdbSignature(const std::wstring& compatibleId);

// The ids (of the hardware id, else the instance id) of the ADB interfaces
// among the system's devices, in their order.
std::vector<UsbIds> AdbInterfacesAmong(const std::vector<UsbDeviceNode>& nodes);
// The same among the device console's: a device with a compatible-id section
// by its first compatible id, one without by a name holding "ADB Interface"
// (the name Windows gives a phone's ADB interface).
std::vector<UsbIds> AdbInterfacesAmong(const std::vector<ListedDevice>& devices);

// The last part of an instance id "USB\<ids>\<part>": a USB device's serial
// number when it has one (Windows makes up one holding '&' otherwise).
std::wstring InstanceSerial(const std::wstring& instanceId);

// The USB devices present whose serial number is one of `serials` (without
// regard to case), by their ids, in their order.
std::vector<UsbIds> DevicesOfSerials(const std::vector<UsbDeviceNode>& nodes, const std::vector<std::string>& serials);
std::vector<UsbIds> DevicesOfSerials(const std::vector<ListedDevice>& devices, const std::vector<std::string>& serials);

// What is present of the phone: the ADB interfaces, and the USB devices whose
// serial number adb lists (a phone's ADB interface is a child of its USB
// device, which carries the serial).
struct PresentPhoneDevices {
    std::vector<UsbIds> adbInterfaces;
    std::vector<UsbIds> ofAdbSerials;
};

// Read from the system's device tree; where that lists no USB device at all
// (as under Wine), from the device console's "find USB\Class_FF*" and, for a
// serial its listing does not show, "find @USB\*\<serial>" (the composite
// device above the interfaces). A null `system` asks the console only.
PresentPhoneDevices FindPresentPhoneDevices(IDeviceEnumerator* system, const std::vector<std::string>& adbSerials);

// The ids to take for the phone: the device adb lists, when one is; of several
// so listed the first of `preferred` among them. Where none can be tied to
// adb, the only ADB interface, else the first of `preferred` that is one. No
// guess by list order: false when nothing settles it.
bool ChoosePhoneIds(const PresentPhoneDevices& present, const std::vector<UsbIds>& preferred, UsbIds& chosen);
