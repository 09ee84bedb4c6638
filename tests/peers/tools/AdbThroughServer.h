// Calls of the flashing scripts' adb (Kovi_adb) that the stand-in passes to
// the adb server on 127.0.0.1:5037, as the real tool would, so a scripted
// phone behind that server sees them.
#pragma once

#include <string>

namespace adbthroughserver {

// Asks the server to reboot the phone ("recovery", "bootloader" or "").
void Reboot(const std::string& target);

// "devices": prints the server's device list as adb does; status 1 when no
// server answers.
int Devices();

// "wait-for-<state>" ("device", "recovery", "sideload", "any"): returns once
// the server lists a phone in that state, as adb does, however long that
// takes (up to a stand-in's limit of five minutes, then status 1).
int WaitFor(const std::string& state);

// "get-state": prints the phone's state as the server lists it ("device",
// "recovery", ...), or adb's own failure line with status 1.
int GetState();

// "push <local> <remote>": sends the file to the phone in the sync
// protocol's blocks, printing "%%" and then the share sent after each block
// ("Pushing   42.50%"), as the flashing scripts' adb does; without
// `progress` it prints only the summary line at the end, as a stock adb
// does into a pipe. A phone that stops taking bytes holds it (up to ten
// minutes). Status 0 when the phone took the file whole.
int Push(const std::wstring& localPath, const std::string& remotePath, bool progress);

// "install -r <apk>": sends the APK into the phone's temporary folder and runs
// "pm install -r" on it. Prints what the phone printed, or adb's own failure
// line, and returns the tool's exit status (0 when the phone said "Success").
int Install(const std::wstring& apkPath);

}  // namespace adbthroughserver
