#include "BrushProcedure.h"

#include <algorithm>
#include <cstdio>

#include "FlashSteps.h"
#include "PluginLog.h"
#include "ScriptFiles.h"
#include "ScriptRunner.h"
#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

namespace {

constexpr int kRecoveryMode = 2;
// The state the adb list gives a phone running its system.
const char kNormalState[] = "device";
// How often a phone settling into a state is asked again.
constexpr DWORD kSettlePollMs = 1000;
// How long the phone is asked for when a line may say it is gone: one odd
// list does not make it gone.
constexpr DWORD kDoubtLookMs = 2 * kSettlePollMs;
constexpr int kProbes = 10;
// The wipe is done: its proof is what was seen of the phone before. From
// here on the phone is meant to go away (the final reboot follows).
constexpr int kWipeDone = 12;
// The push's own end: a status of its script after it counts as pushed.
constexpr int kPushDone = 10;
// The flashing script found the phone in recovery; before that it waits for
// the phone to get there, from there on it pushes.
constexpr int kRecoveryFound = 7;
// An adb list that takes longer than this says nothing.
constexpr ULONGLONG kListLimitMs = 15000;
constexpr size_t kListLimitBytes = 64 * 1024;
// The creep of the bar during the push: 150 ms a thousandth for 250 MiB,
// never so fast that the timer would spin.
constexpr UINT kCreepPerQuarterGiBMs = 150;
constexpr UINT kFastestCreepMs = 50;
constexpr UINT kScriptCreepMs = 200;

long long FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void DebugLine(const std::string& text) { OutputDebugStringA(text.c_str()); }

}  // namespace

BrushProcedure::BrushProcedure(BrushSettings settings, IBrushPage& page)
    : settings_(std::move(settings)),
      page_(page),
      scanner_(1),
      watch_([this] { return ProbePhone(); }, settings_.removals, settings_.phonePollMs) {
    echo_ = FileExists(Tool(L"flagcmdecho"));
}

void BrushProcedure::SetStep(int step) { scanner_.Set(step); }

void BrushProcedure::Raise() {
    const int step = scanner_.Current();
    if (flashsteps::IsFinal(step)) {
        if (ended_) return;
        ended_ = true;
        if (step == flashsteps::kSucceeded) Sleep(settings_.successPauseMs);
    }
    page_.StepRaised(scanner_.Previous(), step, pushBegun_);
}

void BrushProcedure::Fail(int step) {
    if (ended_) return;
    SetStep(step);
    Raise();
}

void BrushProcedure::OnOutput(const char* data, size_t size) {
    const std::string_view chunk(data, size);
    if (echo_) DebugLine("\n #1.4.8 " + std::string(chunk));
    progress_.Feed(chunk, GetTickCount64());
    if (ended_ || phoneLost_) return;
    const int before = scanner_.Current();
    // adb's word that the phone is gone counts for the wipe when it came
    // before the wipe-done marker, in the step's own output.
    if (duty_ == PhoneDuty::kMustStay && before < kWipeDone) {
        goneLines_.Feed(chunk.substr(0, scanner_.BytesBefore(chunk, kWipeDone)));
        // A line whose text cannot tell adb's word from the recovery's is
        // judged by the phone, asked as the line is read: not listed, the
        // call failed for want of it.
        if (goneLines_.TakeDoubt() && !goneLines_.Seen() && !PhoneSeen(kDoubtLookMs)) {
            PluginLog("a line that may be adb's came while the phone was not listed: adb said it was gone");
            goneLines_.CountAsSeen();
        }
    }
    const MarkerScanner::Result found = scanner_.Feed(chunk);
    const int now = scanner_.Current();
    if (before < kWipeDone && now >= kWipeDone && !flashsteps::IsFailure(now)) CheckPhoneAtWipe();
    if (phoneLost_) return;  // the step is ended; its later markers mean nothing
    // Once the wipe is done the phone is not watched (the final reboot takes
    // it away): the script's wait from here on is bounded instead.
    if (now >= kWipeDone && !flashsteps::IsFailure(now) && closingMarkerAt_ == 0) closingMarkerAt_ = GetTickCount64();
    // Success is told only once the script has ended well (Conclude). A
    // failure is shown at once; the script may still end by itself.
    if (found.raise && flashsteps::IsFailure(now)) failureMarkerAt_ = GetTickCount64();
    if (found.raise && now != flashsteps::kSucceeded) Raise();
    if (found.percentage) page_.PushPercentage(found.percentageText);
}

void BrushProcedure::CheckPhoneAtWipe() {
    if (duty_ == PhoneDuty::kMustStay && goneLines_.Seen()) {
        // A call of the step failed for want of the phone: what the step did
        // after it did not reach the phone, though the script went on.
        PluginLog("adb said the phone was gone during the wipe step: the wipe is unproven");
    } else if (duty_ == PhoneDuty::kMustStay) {
        // What the watch took before the marker was printed, in order: a look
        // or a removal report taken now may already be the final reboot's.
        phoneSeenAtWipe_ = !watch_.AwayBeforeCheckpoint();
        if (phoneSeenAtWipe_) return;
        PluginLog("the phone was away during the wipe step: the wipe is unproven");
    } else {
        // A step that may take the phone away has it back for the wipe.
        phoneSeenAtWipe_ = PhoneSeen(settings_.phoneAbsenceMs);
        if (phoneSeenAtWipe_) return;
        PluginLog("the wipe step's markers came, but the phone is not in the adb list");
    }
    phoneLost_ = true;
}

void BrushProcedure::FillUpTo(int step) {
    const int target = static_cast<int>(page_.ProgressMaximum() * flashsteps::TargetFraction(step));
    while (!ended_ && page_.ProgressValue() < target) {
        page_.ProgressStepToward(target);
        Sleep(settings_.fillStepMs);
    }
}

bool BrushProcedure::WaitForRecovery() {
    for (int poll = 0; poll < settings_.recoveryPolls; ++poll) {
        const int state = settings_.hemlar->isConnectPhone();
        if (state == kRecoveryMode) {
            char line[32];
            std::snprintf(line, sizeof line, "connetcode = %d\n", state);
            DebugLine(line);
            return true;
        }
        Sleep(settings_.recoveryPollMs);
    }
    return false;
}

void BrushProcedure::ProbeAdb() {
    for (int probe = 0; probe < kProbes; ++probe) {
        if (settings_.hemlar->adbPushFile(L"devices") != 0) break;
        Sleep(settings_.probePauseMs);
    }
    Sleep(settings_.settleMs);
}

PhoneListing BrushProcedure::ProbePhone() const {
    const std::wstring adb = Tool(L"Rirorivuvi\\adb\\Kovi_adb.exe");
    std::string listing;
    const ULONGLONG begun = GetTickCount64();
    const int result = scriptrunner::RunCaptured(
        adb.c_str(), L"\"" + adb + L"\" devices",
        [&](std::string_view chunk) {
            if (listing.size() < kListLimitBytes) listing.append(chunk);
        },
        [begun] { return GetTickCount64() - begun > kListLimitMs; });
    return result == scriptrunner::kRunOk ? ReadDeviceList(listing) : PhoneListing();
}

bool BrushProcedure::PhoneReady() {
    const ULONGLONG begun = GetTickCount64();
    for (;;) {
        const PhoneListing listing = ProbePhone();
        const bool offline = listing.presence == PhonePresence::Unlisted && listing.state == kOfflineState;
        // An unreadable or empty list proves nothing here: the steps watch
        // the phone as they go.
        if ((listing.presence != PhonePresence::Listed && !offline) || listing.state == kNormalState) return true;
        // Recovery is no passing state at the start; others ("authorizing",
        // "unauthorized" while the user answers the phone's prompt,
        // "offline") may settle for a moment.
        if (IsRecoveryState(listing.state) || GetTickCount64() - begun >= settings_.phoneAbsenceMs) {
            PluginLog("the phone is listed as \"" + listing.state + "\", not in its system: the flash does not start");
            if (listing.state == "unauthorized") Fail(flashsteps::kPhoneUnauthorized);
            else if (offline) Fail(flashsteps::kPhoneOffline);
            else Fail(flashsteps::kPhoneNotReady);
            return false;
        }
        Sleep(kSettlePollMs);
    }
}

bool BrushProcedure::PhoneGone() { return scanner_.Current() < kWipeDone && watch_.Gone(); }

bool BrushProcedure::StepMustEnd() {
    // The runner asks only once it has read all the script had printed
    // before its last ask: what the watch took until then came before any
    // marker read from now on.
    watch_.Checkpoint();
    const ULONGLONG asked = GetTickCount64();
    // Nothing of a flash that has its result runs on behind the result page
    // for long. A script that printed its failure may bring the phone back
    // to its system first (a lost phone, a stall or an overrun leave nothing
    // for it to do that could succeed, and end it at once).
    if (ended_) return failureMarkerAt_ == 0 || GetTickCount64() - failureMarkerAt_ >= settings_.failureGraceMs;
    if (phoneLost_) return true;
    if (closingMarkerAt_ != 0) {
        // From its wipe-done marker on, the script's wait is bounded by that alone.
        overran_ = GetTickCount64() - closingMarkerAt_ >= settings_.endMarkerWaitMs;
        return overran_;
    }
    // A phone found gone ends the step at the next ask, once the runner has
    // read what the script printed while the watch looked: a look that
    // returned only after the script's wipe-done marker and final reboot
    // must not undo the wipe.
    // A removal report is taken at one ask and looked into at the next: what
    // the script printed before it was taken is read first, and whatever it
    // prints while that look holds the reading up is judged with the report.
    if (scanner_.Current() < kWipeDone && watch_.TakeReports()) return StepStalled(false, asked);
    const bool goneAtLastAsk = goneAtLastAsk_;
    goneAtLastAsk_ = PhoneGone();
    return (goneAtLastAsk && goneAtLastAsk_) || StepStalled(false, asked);
}

void BrushProcedure::BeginStep(ULONGLONG ceilingMs) {
    progress_.Begin(GetTickCount64());
    goneLines_.Reset();
    goneAtLastAsk_ = false;
    stepCeilingMs_ = ceilingMs;
}

ULONGLONG BrushProcedure::RomWorkMs() const {
    return WorkAtFloorMs(FileSize(settings_.romPath), settings_.floorBytesPerSecond);
}

bool BrushProcedure::StepStalled(bool pushing, ULONGLONG now) {
    if (watch_.SeenAway()) progress_.Hold(now);
    const int step = scanner_.Current();
    const bool pushPhase = pushing || (step >= kRecoveryFound && step < kPushDone);
    // The way to recovery (a loop on the phone's state) is bounded by its
    // silence as it is. From the phone found in recovery on, silence counts
    // only while the output shows a meter or a growing line; after a
    // message, only the ceiling bounds the step.
    const bool wayToRecovery = !pushing && step < kRecoveryFound;
    const StepProgress::Underway underway = progress_.Shows();
    const bool silenceTells = wayToRecovery || underway != StepProgress::Underway::kNothing;
    const DWORD stallMs =
        !wayToRecovery && underway == StepProgress::Underway::kPercentage ? settings_.pushStallMs : settings_.scriptStallMs;
    const bool stalled = silenceTells && progress_.SinceProgress(now) >= stallMs;
    if (!stalled && progress_.SinceBegin(now) < stepCeilingMs_) return false;
    stalledStep_ = pushPhase ? flashsteps::kPushStalled
                   : step < kRecoveryFound ? flashsteps::kRecoveryStalled
                                           : flashsteps::kInstallStalled;
    PluginLog(stalled ? "no progress for " + std::to_string(stallMs / 1000) + " s at step " + std::to_string(step)
                      : "the step's ceiling of " + std::to_string(stepCeilingMs_ / 1000) + " s passed at step " +
                            std::to_string(step));
    return true;
}

int BrushProcedure::RunScript(const wchar_t* name, const std::wstring& argument, DWORD absenceAllowedMs,
                              PhoneDuty duty, ULONGLONG ceilingMs, DWORD& exitCode) {
    exitCode = 0;
    duty_ = duty;
    // A phone that has to stay is worked on in recovery; one that a step
    // reboots may come back in any mode.
    watch_.Arm(absenceAllowedMs, duty == PhoneDuty::kMustStay);
    BeginStep(ceilingMs);
    return scriptrunner::RunBatch(
        Tool(L"Rirorivuvi\\") + name, argument, [this](std::string_view chunk) { OnOutput(chunk.data(), chunk.size()); },
        [this] { return StepMustEnd(); }, &exitCode, scriptrunner::Leftovers::kEnd);
}

bool BrushProcedure::PhoneSeen(DWORD allowanceMs) {
    const ULONGLONG begun = GetTickCount64();
    for (;;) {
        if (watch_.ConfirmPresent()) return true;
        if (GetTickCount64() - begun >= allowanceMs) return false;
        Sleep(std::min<DWORD>(settings_.phonePollMs, kSettlePollMs));
    }
}

bool BrushProcedure::PhoneKnownGone(DWORD allowanceMs) {
    const ULONGLONG begun = GetTickCount64();
    for (;;) {
        if (watch_.ConfirmPresent()) return false;
        // Known away, it has the allowance to come back; merely not seen (an
        // unreadable list, one empty list), it is asked again for a moment.
        const DWORD limit = watch_.Missing() ? allowanceMs : std::min(allowanceMs, 2 * kSettlePollMs);
        if (GetTickCount64() - begun >= limit) return watch_.Missing();
        Sleep(std::min<DWORD>(settings_.phonePollMs, kSettlePollMs));
    }
}

bool BrushProcedure::PhoneLetStepDown(DWORD allowanceMs) {
    // Once the wipe is done its proof is taken (CheckPhoneAtWipe).
    const bool mustHaveStayed = duty_ == PhoneDuty::kMustStay && scanner_.Current() < kWipeDone;
    if (mustHaveStayed) {
        watch_.ConfirmPresent();
        if (watch_.HadAwaySpell()) return true;
    }
    return PhoneKnownGone(allowanceMs) || (mustHaveStayed && watch_.HadAwaySpell());
}

bool BrushProcedure::StepWent(const wchar_t* name, int result, DWORD status, int failedStatusStep,
                              DWORD absenceAllowedMs) {
    if (ended_) return false;  // a failure marker ended it
    const std::string script = WideToAnsi(name);
    if (result == scriptrunner::kStopped && stalledStep_ != 0) {
        PluginLog(script + " got nowhere; it was ended");
        Fail(stalledStep_);
        return false;
    }
    if (result == scriptrunner::kStopped && overran_) {
        // Its status never came: the flash is judged on what it has, as if
        // the script had ended well.
        PluginLog(script + " ran on after its closing marker; it was ended");
        status = 0;
    } else if (result == scriptrunner::kStopped || phoneLost_) {
        PluginLog("the phone went away while " + script + " ran" +
                  (result == scriptrunner::kStopped ? "; it was ended" : ""));
        Fail(flashsteps::kPhoneLost);
        return false;
    } else if (result != scriptrunner::kRunOk) {
        PluginLog("script did not start: " + script);
        Fail(flashsteps::kScriptNotStarted);
        return false;
    }
    // Once the wipe is done the phone is meant to go (the final reboot).
    const bool wipeDone = scanner_.Current() >= kWipeDone;
    if (status != 0) {
        PluginLog(script + " ended with status " + std::to_string(status));
        // The phone is looked up afresh: a cable pulled while the script's
        // calls failed at once may not be reported yet.
        const bool lost =
            !wipeDone && (duty_ == PhoneDuty::kMayGo ? watch_.Missing() : PhoneLetStepDown(settings_.phoneAbsenceMs));
        Fail(lost ? flashsteps::kPhoneLost : failedStatusStep);
        return false;
    }
    // Before the wipe is done, a phone that went away must have come back,
    // or must not have gone at all.
    const bool lost = !wipeDone && duty_ != PhoneDuty::kMayGo && PhoneLetStepDown(absenceAllowedMs);
    if (lost) {
        PluginLog("the phone went away while " + script + " ran");
        Fail(flashsteps::kPhoneLost);
        return false;
    }
    return true;
}

// The plug-in's own push of the ROM; false when it did not arrive (the tool
// failed, could not start, or the phone went away), and the run has ended.
bool BrushProcedure::PushRom(const std::string& target) {
    watch_.Arm(settings_.phoneAbsenceMs, true);
    // The tool starts and finishes within a stall bound; the bytes between
    // move at no less than the floor rate.
    BeginStep(settings_.pushStallMs + RomWorkMs());
    DWORD status = 0;
    const int pushed = scriptrunner::RunPush(
        Tool(L"Rirorivuvi\\adb\\Kovi_adb.exe"), settings_.romPath, target,
        [this](std::string_view chunk) { OnOutput(chunk.data(), chunk.size()); },
        [this] {
            const ULONGLONG asked = GetTickCount64();
            return ended_ || PhoneGone() || StepStalled(true, asked);
        },
        &status, scriptrunner::Leftovers::kEnd);
    if (pushed == scriptrunner::kRunOk && status == 0) return true;
    if (ended_) return false;  // a failure marker ended it
    if (pushed == scriptrunner::kStopped && stalledStep_ != 0) {
        PluginLog("the push got nowhere; it was ended");
        Fail(stalledStep_);
        return false;
    }
    if (pushed == scriptrunner::kStopped) PluginLog("the phone went away during the push; it was ended");
    else if (pushed != scriptrunner::kRunOk) PluginLog("the push did not start");
    else PluginLog("the push ended with status " + std::to_string(status));
    Fail(flashsteps::kPushFailed);
    return false;
}

UINT BrushProcedure::PushCreepPeriod() const {
    const long long mib = FileSize(settings_.romPath) / (1024 * 1024);
    const long long period = mib * kCreepPerQuarterGiBMs / 250;
    return static_cast<UINT>(std::max<long long>(period, kFastestCreepMs));
}

void BrushProcedure::Conclude() {
    if (ended_) return;
    FillUpTo(13);
    if (scanner_.Current() == flashsteps::kSucceeded && phoneSeenAtWipe_) {
        Raise();
        return;
    }
    if (scanner_.Current() == flashsteps::kSucceeded) {
        PluginLog("the scripts say they are done, but the phone was not seen at the wipe");
        Fail(flashsteps::kPhoneLost);
        return;
    }
    // Scripts that stop without their final marker leave the run failed.
    PluginLog("the scripts ended without their final marker");
    Fail(flashsteps::kScriptsUnfinished);
}

int BrushProcedure::Run() {
    SetStep(1);
    const std::wstring rec = Tool(L"Rirorivuvi\\rec.bat"), push = Tool(L"Rirorivuvi\\push_brush.bat"),
                       wipe = Tool(L"Rirorivuvi\\wipe.bat");
    const HemlarEntries* hemlar = settings_.hemlar.get();
    const bool bridgeReady = hemlar && hemlar->isConnectPhone && hemlar->adbPushFile && hemlar->isPhoneRoot;
    if (!FileExists(rec) || !FileExists(push) || !FileExists(wipe)) {
        PluginLog("Cloud_downloaderr: " + settings_.recoveryUrl);
        Fail(flashsteps::kScriptsMissing);
        return scanner_.Current();
    }
    if (!bridgeReady) {
        PluginLog("the device bridge Hemlar.dll or one of its entry points is missing");
        Fail(flashsteps::kBridgeMissing);
        return scanner_.Current();
    }
    if (!PhoneReady()) return scanner_.Current();
    if (scriptfiles::HasLiveDdLine(rec) && hemlar->isPhoneRoot() == 0) {
        Fail(flashsteps::kRootNeeded);
        return scanner_.Current();
    }

    // The recovery script reboots the phone: it may be away, and the
    // recovery wait below looks for it.
    DWORD status = 0;
    int run = RunScript(L"rec.bat", L"", settings_.rebootAbsenceMs, PhoneDuty::kMayGo, settings_.stepCeilingMs, status);
    if (!StepWent(L"rec.bat", run, status, flashsteps::kScriptsUnfinished, 0)) return scanner_.Current();
    SetStep(4);
    Raise();

    const auto target = scriptfiles::FindPushTarget(push);
    if (target) {
        const std::string romAnsi = WideToAnsi(settings_.romPath);
        DebugLine("#1.4.8 push " + romAnsi + " " + *target);
        if (!WaitForRecovery()) {
            PluginLog("the phone did not come up in recovery mode");
            Fail(flashsteps::kRecoveryUnreached);
            return scanner_.Current();
        }
        ProbeAdb();
        FillUpTo(1);
        pushBegun_ = true;
        SetStep(5);
        Raise();
        page_.SetCreepPeriod(PushCreepPeriod());
        if (!PushRom(*target) || ended_) return scanner_.Current();
        SetStep(10);
        Raise();
        FillUpTo(5);
        DebugLine("#1.4.8 push " + romAnsi + " " + *target);
    }

    // Without a push of its own the flashing script may still have to bring
    // the phone into recovery; after it, the phone has to stay there.
    const DWORD pushAbsence = target ? settings_.phoneAbsenceMs : settings_.rebootAbsenceMs;
    // The script installs the ROM, and pushes it first when the plug-in did not.
    const ULONGLONG pushCeiling = settings_.stepCeilingMs + RomWorkMs() * (target ? 1 : 2);
    run = RunScript(L"push_brush.bat", settings_.romPath, pushAbsence,
                    target ? PhoneDuty::kMustStay : PhoneDuty::kMustComeBack, pushCeiling, status);
    // A failing status before the push's end is the script's own push failing.
    const int pushStatusStep = scanner_.Current() < kPushDone ? flashsteps::kPushFailed : flashsteps::kScriptsUnfinished;
    if (!StepWent(L"push_brush.bat", run, status, pushStatusStep, pushAbsence)) return scanner_.Current();
    if (scanner_.Current() == flashsteps::kSucceeded) {
        Conclude();
        return scanner_.Current();
    }
    page_.SetCreepPeriod(kScriptCreepMs);
    FillUpTo(11);
    SetStep(11);
    Raise();
    run = RunScript(L"wipe.bat", L"", settings_.phoneAbsenceMs, PhoneDuty::kMustStay, settings_.stepCeilingMs, status);
    if (!StepWent(L"wipe.bat", run, status, flashsteps::kScriptsUnfinished, settings_.phoneAbsenceMs))
        return scanner_.Current();
    Conclude();
    return scanner_.Current();
}
