// The steps of a flash: the marker each script prints when it reaches one,
// the text, title, animation and progress target the page shows for it, and
// what ends a run.
#pragma once

#include <string>

namespace flashsteps {

// Steps 0..17 have a marker; 80 and above are failures the procedure sets
// itself, each with a text that says what went wrong.
constexpr int kRowCount = 18;
constexpr int kPushing = 9;         // "%%": the ROM is being pushed
constexpr int kSucceeded = 14;      // "brush-bat-end==="
constexpr int kFirstFailure = 15;   // 15..17 are failure markers
constexpr int kRootNeeded = 80;
constexpr int kScriptsMissing = 90;      // also: the recovery package could not be downloaded
constexpr int kBridgeMissing = 91;       // Hemlar.dll or one of its entry points is missing
constexpr int kRecoveryUnreached = 92;   // the phone never came up in recovery mode
constexpr int kScriptNotStarted = 93;    // a script could not be started
constexpr int kScriptsUnfinished = 94;   // the scripts ended without their final marker
constexpr int kPushFailed = 95;          // the ROM push could not start, failed, or lost the phone
constexpr int kRecoveryDamaged = 96;     // the recovery package beside the ROM does not unpack
constexpr int kPhoneLost = 97;           // the phone went away while a script worked on it, and is not back
constexpr int kPhoneNotReady = 98;       // the phone is not in its normal system (left in recovery, say)
constexpr int kPhoneUnauthorized = 99;   // the phone has not allowed this PC USB debugging
constexpr int kPhoneOffline = 100;       // adb sees the phone but cannot talk to it
constexpr int kLastFlashEnding = 101;    // the last flash's worker has not ended: this one cannot start
// A step that got nowhere within its bounds, by what it waited for:
constexpr int kRecoveryStalled = 102;    // the phone entering its flashing mode
constexpr int kPushStalled = 103;        // the ROM's bytes moving to the phone
constexpr int kInstallStalled = 104;     // the phone flashing the ROM and wiping

// The marker of a row (narrow, as the scripts print it); null past the table.
const char* Marker(int step);
// The step's own text; empty for steps without one.
std::wstring StepText(int step);
// Title, animation and the fraction of the bar the step may fill.
std::wstring Title(int step);
std::wstring Animation(int step);
double TargetFraction(int step);
// What the result page says when the run stopped at `step`.
std::wstring ResultText(int step);

// Success or one of the failures: the run is over.
inline bool IsFinal(int step) { return step >= kSucceeded; }
inline bool IsFailure(int step) { return step > kSucceeded; }

}  // namespace flashsteps
