// The serial numbers of the phones the adb server lists: the phone the
// program talks to is the USB device with one of them.
#pragma once

#include <string>
#include <vector>

// The serials of a "devices" list (lines "<serial>\t<state>"), in its order;
// a heading or an empty line is no device.
std::vector<std::string> SerialsOfDeviceList(const std::string& list);

// Asks the adb server through the device library's client; none when it
// does not answer.
std::vector<std::string> AdbListedSerials();
