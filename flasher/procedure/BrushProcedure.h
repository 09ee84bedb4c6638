// The flashing procedure: runs the recovery script, pushes the ROM to the
// phone in recovery mode, runs the flashing and wiping scripts, and follows
// their markers. It runs on the flash thread and reaches the page only
// through IBrushPage, whose implementation hands everything to the UI thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "HemlarEntries.h"
#include "MarkerScanner.h"
#include "PhoneGoneLines.h"
#include "PhoneWatch.h"
#include "StepProgress.h"

class IBrushPage {
public:
    // The step moved (by marker or by the procedure) and the page is to show
    // it; final steps end the run (success after the customary pause).
    virtual void StepRaised(int previous, int current, bool pushBegun) = 0;
    // A push percentage text as the push tool printed it.
    virtual void PushPercentage(const std::string& text) = 0;
    // The bar: its value now, one step toward a target, the creep period.
    virtual int ProgressValue() = 0;
    virtual int ProgressMaximum() = 0;
    virtual void ProgressStepToward(int target) = 0;
    virtual void SetCreepPeriod(UINT milliseconds) = 0;

protected:
    ~IBrushPage() = default;
};

// How long a script may run on after its wipe-done marker (or a later one):
// from there the phone is meant to go and is not watched. Past that the
// script is ended and the flash is judged on what it has (its markers,
// whether the phone stayed until the wipe was done).
constexpr DWORD kEndMarkerWaitMs = 60000;
// How long a script that printed its failure marker may run on to end by
// itself (a reboot that brings the phone back to its system); a new flash
// waits longer than this for the last one.
constexpr DWORD kFailureGraceMs = 5000;

struct BrushSettings {
    std::wstring exeFolder;  // with a trailing backslash
    std::wstring romPath;
    std::string recoveryUrl;  // for the log
    std::shared_ptr<const HemlarEntries> hemlar;
    // How often the main program has reported the phone removed (may be null).
    std::shared_ptr<const std::atomic<int>> removals;
    // Waits, in milliseconds: between recovery polls (36 of them), before
    // and between push probes, and the pause before reporting success.
    DWORD recoveryPollMs = 3000;
    int recoveryPolls = 36;
    DWORD probePauseMs = 300;
    DWORD settleMs = 3000;
    DWORD fillStepMs = 100;
    DWORD successPauseMs = 2000;
    // While a step runs: how often the adb list is asked whether the phone
    // is still attached, how long it may be away while a step reboots it,
    // and how long otherwise.
    DWORD phonePollMs = 5000;
    DWORD rebootAbsenceMs = 180000;
    DWORD phoneAbsenceMs = 10000;
    DWORD endMarkerWaitMs = kEndMarkerWaitMs;
    // A step that stalls while its phone stays listed ends by itself. It
    // makes progress while its output shows something it has not shown
    // before (a new line, or new text of a line not yet ended; a line
    // printed again, in one read or in several, is none); a phone away from
    // the list (rebooting) holds the clock, as its absence has its own
    // allowance. On the way to recovery (rec.bat, and a flashing script that
    // pushes the ROM itself until its marker says it found the phone in
    // recovery) a script is ended after `scriptStallMs` without progress (a
    // loop that asks the phone's state prints the same lines again). From
    // the phone found in recovery on (the plug-in's push, the flashing
    // script's own push and its install, the wipe), silence counts only
    // while the output shows a meter or a growing line. A meter is a report
    // that updates at a meter's pace: the lines it ends with are updates of
    // one report (each with a percentage, the same text apart from their
    // figures), the last percentage short of 100, and its figures moved
    // within a few seconds (`kMeterPaceMs`) of their move before, as adb's
    // "[ NN%]" updates, its "Transferring: n/m (x%)" counts and an
    // installer's running percentages do. A meter that stops is ended after
    // `pushStallMs` without progress. A line not yet ended that has grown in a
    // later read than the one that began it, with text not printed before,
    // is ended after `scriptStallMs`. Everything else is a message and says
    // nothing of the tool that follows: text printed in one go, with or
    // without its line end (a prompt, a stage label such as "[50%] ...", an
    // installer's single "45%", a checksum, a tool's summary, an echo, a
    // marker, a 100%), and lines that come seldom, whatever figures they
    // carry (a script's labels of its stages, "[30%] 第1步完成" then "[50%]
    // 第2步完成" a minute apart, or its own "刷机进度：30%" lines). From there
    // the step is bounded by its ceiling alone, until its output shows a
    // meter or a growing line again. So is a tool that prints nothing (a
    // stock adb pushing into a pipe, a recovery that logs to its own file;
    // an installer may work many minutes without a word).
    DWORD scriptStallMs = 300000;
    DWORD pushStallMs = 180000;
    // However it progresses, each step ends at its ceiling: `stepCeilingMs`
    // for rec.bat and wipe.bat; for push_brush.bat that plus the ROM's size
    // at a floor rate far below USB 2's (a 3 GB ROM: 100 minutes), twice
    // when the script pushes the ROM itself; for the plug-in's own push
    // `pushStallMs` plus the ROM's size at the floor rate.
    DWORD stepCeilingMs = 1200000;
    DWORD floorBytesPerSecond = 512 * 1024;
    DWORD failureGraceMs = kFailureGraceMs;
};

class BrushProcedure {
public:
    BrushProcedure(BrushSettings settings, IBrushPage& page);

    // Runs the whole procedure; returns the step it ended at.
    int Run();

    // Raises a step the caller decided (a failed check before the scripts).
    void Fail(int step);

private:
    std::wstring Tool(const wchar_t* relative) const { return settings_.exeFolder + relative; }
    void SetStep(int step);
    void Raise();
    void OnOutput(const char* data, size_t size);
    void FillUpTo(int step);
    bool WaitForRecovery();
    void ProbeAdb();
    // A phone that is not in its normal system at the start ends the run:
    // at once when it is in recovery (left there by an earlier flash, say),
    // after a moment to settle in other states; one that has not allowed USB
    // debugging or is offline is told so.
    bool PhoneReady();
    // What a step may do with the phone: reboot it (it may go), take it
    // away for a while (it must be back by the step's end), or nothing (it
    // must stay, every moment until the wipe is done: what a step did to a
    // phone that was away is unknown).
    enum class PhoneDuty { kMayGo, kMustComeBack, kMustStay };

    // Runs a script while watching the phone and its progress, for at most
    // `ceilingMs`. Returns the runner's result; `exitCode` receives the
    // script's status when it ran to its end. What the script left running
    // is ended with it, as soon as the run has its result (a failure marker
    // of its own leaves it a short grace to end by itself).
    int RunScript(const wchar_t* name, const std::wstring& argument, DWORD absenceAllowedMs, PhoneDuty duty,
                  ULONGLONG ceilingMs, DWORD& exitCode);
    // Judges a script's end: whether it ran, how it ended, and whether its
    // phone kept the step's duty until the wipe was done; ends the run with
    // the failure otherwise. A failing status fails the step with
    // `failedStatusStep` (the lost phone when the phone went away). A phone
    // that must come back must be there within `absenceAllowedMs`. A script
    // ended for running on after its wipe-done marker is judged as if it had
    // ended well. True when the flash goes on.
    bool StepWent(const wchar_t* name, int result, DWORD status, int failedStatusStep, DWORD absenceAllowedMs);
    // As a step ends: the phone let the step down. One that had to stay was
    // away at some moment before the wipe was done; one that had to come
    // back is known gone (PhoneKnownGone).
    bool PhoneLetStepDown(DWORD allowanceMs);
    // Looks the phone up afresh in the adb list (a removal report not yet
    // taken counts), again and again for up to `allowanceMs`: true once it
    // is listed (in recovery, when it had gone away).
    bool PhoneSeen(DWORD allowanceMs);
    // As a step ends: true when a fresh look does not find the phone and it
    // is known to be away (by the list or a removal report) for longer than
    // `allowanceMs`. An unreadable list alone proves nothing.
    bool PhoneKnownGone(DWORD allowanceMs);
    // The wipe step's markers came: the phone must have been there to be
    // wiped. One that had to stay must not have been away before the marker
    // was printed (the final reboot follows it), nor have failed the step's
    // calls (adb said it was gone in the step's output before the marker);
    // one that a step may take away must be listed again. Otherwise the
    // flash ends with the lost phone.
    void CheckPhoneAtWipe();
    bool PushRom(const std::string& target);
    // The last word: success when the scripts said so and the phone was seen
    // at the wipe, else a failure.
    void Conclude();
    // Asked while a script runs: true ends it. The run has its result (after
    // the grace when the script printed its failure), the phone is gone
    // (lost at the wipe, or away too long before the wipe was done, after
    // which it is meant to go), the script ran on too long after its
    // wipe-done marker, or it stalled.
    bool StepMustEnd();
    // The running step made no progress within its stall bound, or reached
    // its ceiling: true, with the failure it ends with kept in stalledStep_.
    // `pushing` for the plug-in's own push. `now` is when the runner asked,
    // before any look at the phone held it up: all output printed until
    // shortly before then has been read.
    bool StepStalled(bool pushing, ULONGLONG now);
    // A step begins: its progress is followed afresh, for at most `ceilingMs`.
    void BeginStep(ULONGLONG ceilingMs);
    // Moving the ROM at the floor rate.
    ULONGLONG RomWorkMs() const;
    // The phone is gone before the wipe is done (after it, it is meant to go).
    bool PhoneGone();
    PhoneListing ProbePhone() const;
    UINT PushCreepPeriod() const;

    BrushSettings settings_;
    IBrushPage& page_;
    MarkerScanner scanner_;
    PhoneWatch watch_;
    bool pushBegun_ = false;
    bool ended_ = false;
    // The phone kept its duty until the wipe step's markers came; or it did not.
    bool phoneSeenAtWipe_ = false;
    bool phoneLost_ = false;
    PhoneDuty duty_ = PhoneDuty::kMayGo;
    // When the wipe-done (or a later) marker came (0: not yet), and whether
    // its script was ended for running on too long after it.
    ULONGLONG closingMarkerAt_ = 0;
    bool overran_ = false;
    // The running script's last stop check found the phone gone.
    bool goneAtLastAsk_ = false;
    // When the script printed its failure marker (0: it has not).
    ULONGLONG failureMarkerAt_ = 0;
    // The running step's progress and ceiling; the failure a stalled step
    // ends with (0: none stalled).
    StepProgress progress_;
    // adb's lines in the running step that said the phone was gone, read
    // before its wipe-done marker.
    PhoneGoneLines goneLines_;
    ULONGLONG stepCeilingMs_ = 0;
    int stalledStep_ = 0;
    bool echo_ = false;
};
