// Tells a flashing step whether the phone it works on is still there. The
// main program reports each removal of the phone's own USB device; the adb
// list says whether the phone is attached now (a reboot the step itself
// ordered, or one odd list, must not end a flash). A phone that is listed,
// however slow, is never given up on. A removal is remembered from one step
// to the next until the list shows the phone again in the mode the flash
// expects.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

enum class PhonePresence { Listed, Unlisted, Unknown };

struct PhoneListing {
    PhonePresence presence = PhonePresence::Unknown;
    // The listed phone's state ("device", "recovery", ...); "offline" when the
    // only phone listed is offline; empty when none.
    std::string state;
};

// The state adb gives a phone it sees but cannot talk to.
extern const char kOfflineState[];

// What "adb devices" printed: Listed when a phone is attached in any state
// but "offline", Unlisted when the list is empty or shows only offline
// phones, Unknown when the output is no device list at all.
PhoneListing ReadDeviceList(std::string_view output);

// The states of a phone in its recovery environment, where the ROM is pushed
// and flashed.
bool IsRecoveryState(std::string_view state);

class PhoneWatch {
public:
    using Probe = std::function<PhoneListing()>;

    // `removals` counts the main program's removal reports (may be null);
    // reports made before the watch exists are not the flash's business. The
    // adb list is asked at most every `pollMs`.
    PhoneWatch(Probe probe, std::shared_ptr<const std::atomic<int>> removals, DWORD pollMs);

    // A step begins; the phone may be away for `absenceAllowedMs` (a step
    // that reboots the phone) before it counts as gone. With
    // `recoveryExpected`, a phone that went away counts as back only when it
    // is listed in recovery again. A removal seen before is not forgotten:
    // one reported before the step began is the step's first look's to
    // confirm. The step's away spells are counted afresh.
    void Arm(DWORD absenceAllowedMs, bool recoveryExpected);

    // True once the phone is gone: after a removal report the adb list does
    // not show it, or two polls in a row found the list empty; and it has
    // been away longer than the step allows.
    bool Gone();

    // The phone was seen away (or reported removed) and the list has not
    // shown it back since. Reads the removal reports but asks no list.
    bool Missing();
    // Whether the phone is seen away now, as far as the last list told.
    bool SeenAway() const { return away_; }
    // Asks the list now: true when the phone is there (back, in the expected
    // mode, when it had gone away), which clears what was missing.
    bool ConfirmPresent();
    // Since the step was armed the phone was away at least once, however
    // briefly: the main program reported its removal (it reports only the
    // phone's own device), the list missed it at two looks in a row, or it
    // was still away when the step began. It may be back now; what the step
    // did to it meanwhile is unknown. One odd list (the phone offline for a
    // moment, or the empty first answer of an adb server just restarted) is
    // no away spell.
    bool HadAwaySpell() const { return awaySpell_; }
    // Takes the removal reports made since the last take, without a look:
    // true when there was a new one. Its look is the next Gone()'s, at once.
    bool TakeReports();

    // Everything the watch has taken so far came before the output the step
    // reads from now on (its caller has read all the script printed until
    // this moment). AwayBeforeCheckpoint tells whether the step had its away
    // spell by the last checkpoint: a marker read later is judged on that,
    // never on a look or report that may have come after it was printed.
    void Checkpoint() { checkpointSpell_ = awaySpell_; }
    bool AwayBeforeCheckpoint() const { return checkpointSpell_; }

private:
    // Counts one answer of the list; true when it shows the phone present.
    bool Count(const PhoneListing& listing, ULONGLONG now);

    Probe probe_;
    std::shared_ptr<const std::atomic<int>> removals_;
    DWORD pollMs_;
    DWORD allowedMs_ = 0;
    bool recoveryExpected_ = false;
    int removalsSeen_ = 0;
    bool removalReported_ = false;
    ULONGLONG lastPoll_ = 0;
    bool polled_ = false;
    bool lookDue_ = false;  // a report taken calls for a look
    int emptyPolls_ = 0;
    bool away_ = false;
    ULONGLONG awaySince_ = 0;
    bool awaySpell_ = false;
    bool checkpointSpell_ = false;
};
