// What the install report says about the PC, asked of the device bridge
// (Hemlar.dll) beside the running updater.
#pragma once

#include <string>

struct DeviceFacts {
    std::string os;   // the Windows product name in the ANSI code page; empty without the bridge
    std::string mac;  // the disk MAC as the bridge gave it (empty when it found none); "-" when
                      // every attempt raised; empty without the bridge
};

// The bridge's two exports the updater calls.
using GetWindowsVersionFn = int(__cdecl*)(wchar_t* out);
using GetHDiskMacFn = int(__cdecl*)(char* out);

// Loads the bridge, asks it and releases it.
DeviceFacts AskDeviceBridge();

// The facts from the two exports: the Windows name, and the MAC from the
// first of up to five guarded calls that returns without raising.
DeviceFacts AskExports(GetWindowsVersionFn windowsVersion, GetHDiskMacFn diskMac);
