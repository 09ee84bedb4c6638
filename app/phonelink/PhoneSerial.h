// The adb serial of the phone the program's adb commands reach: the one the
// adb server takes for a command that names no phone. Pushes, pulls and the
// phone service's port forward all go to that phone.
#pragma once

#include <string>

// Asks the adb server (starting it when none answers, as every adb command
// does); blocks up to the adb client's socket time-out, so it is called off
// the UI thread. Empty when no single phone answers or its serial names no
// phone (see IsPhoneSerial).
std::string ConnectedPhoneSerial();

// Whether `serial` tells one phone from another: 1 to 64 printable ASCII
// characters without blanks, and not "unknown" (what adb gives for a phone
// without a serial).
bool IsPhoneSerial(const std::string& serial);
