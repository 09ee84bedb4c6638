// The phone's own USB identity: the ids of its ADB interface, a present USB
// device whose first compatible id carries the ADB class signature. Hubs,
// drives and other vendor-class devices (serial adapters, Wi-Fi dongles,
// card readers) never carry it, so they are never taken for the phone.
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

// The ADB interfaces present now, from the system's device tree; where that
// lists no USB device at all (as under Wine), from the device console's
// "find USB\Class_FF*", run as the device library runs it. A null `system`
// asks the console only.
std::vector<UsbIds> PresentAdbInterfaces(IDeviceEnumerator* system);

// The interface to take for the phone: the first of `preferred` (in its
// order) that is present, else the first present. False when none is.
bool ChooseAdbInterface(const std::vector<UsbIds>& present, const std::vector<UsbIds>& preferred, UsbIds& chosen);
