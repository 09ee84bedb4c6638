// Tells a flashing step whether the phone it works on is still there. The
// main program reports a USB removal; the adb list says whether the phone
// is still attached (a removal of another USB device, or a reboot the step
// itself ordered, must not end a flash). A phone that is listed, however
// slow, is never given up on.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

enum class PhonePresence { Listed, Unlisted, Unknown };

// What "adb devices" printed: Listed when a phone is attached in any state
// but "offline", Unlisted when the list is empty, Unknown when the output is
// no device list at all.
PhonePresence ReadDeviceList(std::string_view output);

class PhoneWatch {
public:
    using Probe = std::function<PhonePresence()>;

    // `removals` counts the main program's removal reports (may be null);
    // the adb list is asked at most every `pollMs`.
    PhoneWatch(Probe probe, std::shared_ptr<const std::atomic<int>> removals, DWORD pollMs);

    // A step begins; the phone may be away for `absenceAllowedMs` (a step
    // that reboots the phone) before it counts as gone.
    void Arm(DWORD absenceAllowedMs);

    // True once the phone is gone: after a removal report the adb list does
    // not show it, or two polls in a row found the list empty; and it has
    // been away longer than the step allows.
    bool Gone();

private:
    Probe probe_;
    std::shared_ptr<const std::atomic<int>> removals_;
    DWORD pollMs_;
    DWORD allowedMs_ = 0;
    int removalsSeen_ = 0;
    bool removalReported_ = false;
    ULONGLONG lastPoll_ = 0;
    bool polled_ = false;
    int emptyPolls_ = 0;
    bool away_ = false;
    ULONGLONG awaySince_ = 0;
};
