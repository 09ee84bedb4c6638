// The flashing procedure against fixture scripts run by the real command
// interpreter, the scripts' adb stand-in and a scripted device bridge: the
// steps it raises for scripts in order, stopping half-way or reporting a
// failure, a push that fails, a phone that goes away or is only slow, a step
// that stalls or keeps moving, and the checks that refuse to start.
#include "BrushProcedure.h"
#include "FlashFixtures.h"
#include "ScriptRunner.h"
#include "FlashSteps.h"
#include "TestPaths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

int g_phoneState = 2;
int g_root = 1;
int __cdecl FakeIsConnectPhone() { return g_phoneState; }
int __cdecl FakeAdbPushFile(const wchar_t*) { return 1; }
int __cdecl FakeIsPhoneRoot() { return g_root; }

class RecordingPage : public IBrushPage {
public:
    void StepRaised(int, int current, bool) override {
        steps.push_back(current);
        if (onStep) onStep(current);
    }
    void PushPercentage(const std::string& text) override { percentages.push_back(text); }
    int ProgressValue() override { return value; }
    int ProgressMaximum() override { return 1000; }
    void ProgressStepToward(int target) override {
        if (value < target) ++value;
    }
    void SetCreepPeriod(UINT milliseconds) override { periods.push_back(milliseconds); }

    std::vector<int> steps;
    std::vector<std::string> percentages;
    std::vector<UINT> periods;
    int value = 1;
    // Called on the flash's thread as each step is shown.
    std::function<void(int)> onStep;
};

class BrushProcedureTest : public ::testing::Test {
protected:
    void SetUp() override {
        removals_ = std::make_shared<std::atomic<int>>(0);
        g_phoneState = 2;
        g_root = 1;
        scripts_ = dir_.Path() + L"Rirorivuvi\\";
        std::filesystem::create_directories(scripts_ + L"adb");
        CopyFileW((testsupport::ProgramFolder() + L"Rirorivuvi\\adb\\Kovi_adb.exe").c_str(),
                  (scripts_ + L"adb\\Kovi_adb.exe").c_str(), FALSE);
        SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", dir_.Path().c_str());
        SetAdbReplies({{"push", "%%\r\nPushing   50.00%\r\nPushing  100.00%\r\ndone....\r\n"}});
        rom_ = dir_.File(L"我的 ROM&100%.zip");
        testsupport::WriteFileBytes(rom_, flashfixtures::RomPackage("cancro", "MI 4LTE"));
        hemlar_ = std::make_shared<HemlarEntries>();
        hemlar_->isConnectPhone = &FakeIsConnectPhone;
        hemlar_->adbPushFile = &FakeAdbPushFile;
        hemlar_->isPhoneRoot = &FakeIsPhoneRoot;
    }
    void TearDown() override { SetEnvironmentVariableW(L"TORVANIK_STANDIN_DIR", nullptr); }

    BrushSettings Settings() const {
        BrushSettings settings;
        settings.exeFolder = dir_.Path();
        settings.romPath = rom_;
        settings.recoveryUrl = "http://127.0.0.1/recovery.zip";
        settings.hemlar = hemlar_;
        settings.recoveryPollMs = 10;
        settings.recoveryPolls = 3;
        settings.probePauseMs = 1;
        settings.settleMs = 1;
        settings.fillStepMs = 0;
        settings.successPauseMs = 0;
        settings.removals = removals_;
        settings.phonePollMs = phonePollMs_;
        settings.phoneAbsenceMs = phoneAbsenceMs_;
        settings.rebootAbsenceMs = 60000;
        settings.endMarkerWaitMs = endMarkerWaitMs_;
        settings.scriptStallMs = scriptStallMs_;
        settings.pushStallMs = pushStallMs_;
        settings.stepCeilingMs = stepCeilingMs_;
        settings.floorBytesPerSecond = floorBytesPerSecond_;
        settings.failureGraceMs = failureGraceMs_;
        return settings;
    }

    // The scripts' adb answers: (pattern in its arguments, reply) records;
    // the first that matches answers. Unless a record says otherwise, the
    // phone is in its system when rec.bat waits for it, and the adb list
    // shows it so.
    void SetAdbReplies(std::vector<std::pair<std::string, std::string>> replies) {
        WriteAdbReplies(L"Kovi_adb", std::move(replies));
    }
    // The same answers kept under another name, for a script to switch to
    // with the line SwitchAdbReplies gives (the phone changes as the script
    // goes, at the very point it does).
    void WriteAdbReplies(const wchar_t* name, std::vector<std::pair<std::string, std::string>> replies) {
        replies.push_back({"wait-for-device", ""});
        replies.push_back({"devices", "List of devices attached\r\nE2E0001\tdevice\r\n\r\n"});
        std::string scenario;
        for (const auto& [pattern, reply] : replies)
            scenario += pattern + "\n" + std::to_string(reply.size()) + "\n" + reply;
        testsupport::WriteFileBytes(dir_.File(std::wstring(name) + L".scenario"), scenario);
    }
    static std::string SwitchAdbReplies(const char* name) {
        return "copy /y \"%~dp0..\\" + std::string(name) + ".scenario\" \"%~dp0..\\Kovi_adb.scenario\" >nul\r\n";
    }

    int Run(const flashfixtures::Scripts& scripts) {
        flashfixtures::WriteScripts(scripts_, scripts);
        BrushProcedure procedure(Settings(), page_);
        return procedure.Run();
    }

    std::string Calls() const { return testsupport::ReadFileBytes(dir_.File(L"calls.log")); }
    // How often the flash has asked the adb list so far.
    size_t Looks() const { return flashfixtures::CallsOf(Calls(), "Kovi_adb devices"); }
    // A file in the stand-in's folder: "#once" leaves its marks there and
    // "#until" waits for files there; a script reaches it as "%~dp0..\<name>".
    std::wstring StandInFile(const std::string& name) const { return dir_.File(std::wstring(name.begin(), name.end())); }
    void Leave(const std::string& name) const { testsupport::WriteFileBytes(StandInFile(name), "done"); }
    static std::string LeaveLine(const std::string& name) { return "echo done> \"%~dp0..\\" + name + "\"\r\n"; }
    // Every "#once" record of the answers answered its one call.
    void ExpectEveryOnceTaken(const std::vector<std::pair<std::string, std::string>>& replies) const {
        for (const std::string& tag : flashfixtures::OnceTags(replies))
            EXPECT_TRUE(testsupport::PathExists(StandInFile(tag + ".once"))) << tag;
    }
    // Removes what a scene left in the stand-in's folder.
    void ClearStandInFiles(const std::vector<std::string>& names) const {
        for (const std::string& name : names) DeleteFileW(StandInFile(name).c_str());
        DeleteFileW(dir_.File(L"calls.log").c_str());
        DeleteFileW((scripts_ + L"wiped.txt").c_str());
    }

    // The run ended at `expected` and told the page so last; success, if
    // that is where it ended, was told once.
    void ExpectEndedAt(int expected, int step) const {
        EXPECT_EQ(expected, step);
        ASSERT_FALSE(page_.steps.empty());
        EXPECT_EQ(expected, page_.steps.back());
        EXPECT_EQ(expected == flashsteps::kSucceeded ? 1 : 0,
                  std::count(page_.steps.begin(), page_.steps.end(), flashsteps::kSucceeded));
    }

    testsupport::ScratchDir dir_;
    std::wstring scripts_, rom_;
    std::shared_ptr<HemlarEntries> hemlar_;
    std::shared_ptr<std::atomic<int>> removals_;
    // How often a running step asks the adb list; short only where a test
    // takes the phone away.
    DWORD phonePollMs_ = 60000;
    // How long a step's phone may be away before the step is ended.
    DWORD phoneAbsenceMs_ = 0;
    DWORD endMarkerWaitMs_ = kEndMarkerWaitMs;
    // The bounds on a step without progress, as the flash has them.
    DWORD scriptStallMs_ = BrushSettings().scriptStallMs;
    DWORD pushStallMs_ = BrushSettings().pushStallMs;
    DWORD stepCeilingMs_ = BrushSettings().stepCeilingMs;
    DWORD floorBytesPerSecond_ = BrushSettings().floorBytesPerSecond;
    DWORD failureGraceMs_ = kFailureGraceMs;
    RecordingPage page_;
};

bool Raised(const std::vector<int>& steps, int step) { return std::find(steps.begin(), steps.end(), step) != steps.end(); }

// Waits until `ready` holds; false when the run ended first.
bool AwaitWhileRunning(const std::atomic<bool>& done, const std::function<bool()>& ready) {
    while (!done && !ready()) Sleep(20);
    return !done;
}

TEST_F(BrushProcedureTest, ScriptsInOrderEndInSuccess) {
    EXPECT_EQ(flashsteps::kSucceeded, Run(flashfixtures::InOrder()));
    ASSERT_FALSE(page_.steps.empty());
    EXPECT_EQ(flashsteps::kSucceeded, page_.steps.back());
    // The procedure's own steps come in their places; the step never raises 9.
    // (A script's markers that arrive in one read go straight to the highest:
    // wipe.bat's always, rec.bat's when the read waited on the phone check.)
    for (int step : {4, 5, 10, 11}) {
        EXPECT_NE(page_.steps.end(), std::find(page_.steps.begin(), page_.steps.end(), step)) << step;
    }
    EXPECT_EQ(page_.steps.end(), std::find(page_.steps.begin(), page_.steps.end(), flashsteps::kPushing));
    EXPECT_EQ(1, std::count(page_.steps.begin(), page_.steps.end(), flashsteps::kSucceeded));
    // The push line, exactly, and the ROM path intact for the flashing script.
    // The stand-in records its command line in UTF-8.
    EXPECT_NE(std::string::npos,
              Calls().find("Kovi_adb push \"" + std::filesystem::path(rom_).u8string() + "\" /sdcard/update.zip\n"));
    std::string argument = testsupport::ReadFileBytes(scripts_ + L"rom_arg.txt");
    argument.erase(argument.find_last_not_of("\r\n ") + 1);
    EXPECT_EQ("\"" + testsupport::ToAnsi(rom_) + "\"", argument);
    ASSERT_FALSE(page_.percentages.empty());
    EXPECT_FLOAT_EQ(100.0f, std::stof(page_.percentages.back()));
    // The push creep is never 0 ms, even for a small ROM.
    ASSERT_FALSE(page_.periods.empty());
    EXPECT_GT(page_.periods.front(), 0u);
}

TEST_F(BrushProcedureTest, ScriptStoppingHalfWayEndsInAnError) {
    EXPECT_EQ(flashsteps::kScriptsUnfinished, Run(flashfixtures::StoppingHalfWay()));
    EXPECT_EQ(flashsteps::kScriptsUnfinished, page_.steps.back());
    EXPECT_TRUE(testsupport::PathExists(scripts_ + L"wiped.txt"));
}

// The script waits on after its failure marker (a call of the phone that
// hangs): the run ends at the marker, and the script with its call after
// its short grace.
TEST_F(BrushProcedureTest, FailureMarkerEndsTheRunThere) {
    SetAdbReplies({{"push", "%%\r\nPushing  100.00%\r\n"}, {"wait-for-any", "#wait 900000\n"}});
    flashfixtures::Scripts scripts = flashfixtures::ZipMissing();
    scripts.push += "\"%~dp0adb\\Kovi_adb.exe\" wait-for-any\r\n";
    const ULONGLONG begun = GetTickCount64();
    EXPECT_EQ(16, Run(scripts));
    EXPECT_LT(GetTickCount64() - begun, 60000u);
    EXPECT_EQ(16, page_.steps.back());
    EXPECT_EQ(1, std::count(page_.steps.begin(), page_.steps.end(), 16));
    EXPECT_FALSE(testsupport::PathExists(scripts_ + L"wiped.txt"));
    const std::wstring tools = scripts_ + L"adb\\";
    for (int i = 0; i < 100 && flashfixtures::LiveProcessesIn(tools) > 0; ++i) Sleep(50);
    EXPECT_EQ(0, flashfixtures::LiveProcessesIn(tools));
}

TEST_F(BrushProcedureTest, MissingScriptsRefuseAtOnce) {
    flashfixtures::Scripts scripts = flashfixtures::InOrder();
    flashfixtures::WriteScripts(scripts_, scripts);
    DeleteFileW((scripts_ + L"wipe.bat").c_str());
    BrushProcedure procedure(Settings(), page_);
    EXPECT_EQ(flashsteps::kScriptsMissing, procedure.Run());
    EXPECT_EQ(std::vector<int>{flashsteps::kScriptsMissing}, page_.steps);
    EXPECT_EQ("", Calls());
}

TEST_F(BrushProcedureTest, MissingBridgeRefusesWithItsOwnText) {
    hemlar_->isConnectPhone = nullptr;
    EXPECT_EQ(flashsteps::kBridgeMissing, Run(flashfixtures::InOrder()));
    EXPECT_EQ(std::vector<int>{flashsteps::kBridgeMissing}, page_.steps);
    EXPECT_EQ("", Calls());
}

TEST_F(BrushProcedureTest, AScriptThatCannotStartEndsTheRun) {
    // rec.bat takes the flashing script away before it is started.
    flashfixtures::Scripts scripts = flashfixtures::InOrder();
    scripts.rec = "@del \"%~dp0push_brush.bat\"\r\n" + scripts.rec;
    EXPECT_EQ(flashsteps::kScriptNotStarted, Run(scripts));
    EXPECT_EQ(flashsteps::kScriptNotStarted, page_.steps.back());
    EXPECT_FALSE(testsupport::PathExists(scripts_ + L"wiped.txt"));
}

TEST_F(BrushProcedureTest, APushThatCannotStartEndsTheRun) {
    // rec.bat takes the adb tool away once it has used it.
    flashfixtures::Scripts scripts = flashfixtures::InOrder();
    scripts.rec += "del \"%~dp0adb\\Kovi_adb.exe\"\r\n";
    EXPECT_EQ(flashsteps::kPushFailed, Run(scripts));
    EXPECT_FALSE(testsupport::PathExists(scripts_ + L"adb\\Kovi_adb.exe"));
    EXPECT_EQ(flashsteps::kPushFailed, page_.steps.back());
}

TEST_F(BrushProcedureTest, LiveDdLineNeedsRoot) {
    flashfixtures::Scripts scripts = flashfixtures::InOrder();
    scripts.rec += "%adb% shell su -c \"dd if=%rec_sd% of=/dev/block/recovery\"\r\n";
    g_root = 0;
    EXPECT_EQ(flashsteps::kRootNeeded, Run(scripts));
    EXPECT_EQ(std::vector<int>{flashsteps::kRootNeeded}, page_.steps);
}

TEST_F(BrushProcedureTest, CommentedDdLineNeedsNoRoot) {
    flashfixtures::Scripts scripts = flashfixtures::InOrder();
    scripts.rec += "::%adb% shell su -c \"dd if=%rec_sd% of=/dev/block/recovery\"\r\n";
    g_root = 0;
    EXPECT_EQ(flashsteps::kSucceeded, Run(scripts));
}

TEST_F(BrushProcedureTest, PhoneThatNeverReachesRecoveryEndsInAnError) {
    g_phoneState = 1;
    EXPECT_EQ(flashsteps::kRecoveryUnreached, Run(flashfixtures::InOrder()));
    EXPECT_EQ(std::string::npos, Calls().find("push"));
}

TEST_F(BrushProcedureTest, WithoutAPushTargetTheScriptPushesItself) {
    flashfixtures::Scripts scripts = flashfixtures::InOrder();
    scripts.push.replace(scripts.push.find("set sdZip="), 2, "::");
    g_phoneState = 1;  // no recovery wait happens at all
    EXPECT_EQ(flashsteps::kSucceeded, Run(scripts));
    EXPECT_EQ(std::string::npos, Calls().find("push"));
    EXPECT_TRUE(testsupport::PathExists(scripts_ + L"rom_arg.txt"));
}

// The cable is pulled during the push: adb stops at 47.5% with status 1.
// The flash ends there with the push failure; "push done" is never said and
// the flashing script, which would blame the ROM path, never runs.
TEST_F(BrushProcedureTest, AFailedPushEndsTheFlashWithThePushFailure) {
    SetAdbReplies({{"push", "#exit 1\n%%\r\nPushing   47.50%\r\nadb: error: failed to copy: device offline\r\n"}});
    EXPECT_EQ(flashsteps::kPushFailed, Run(flashfixtures::InOrder()));
    EXPECT_EQ(flashsteps::kPushFailed, page_.steps.back());
    EXPECT_FALSE(Raised(page_.steps, 10));
    EXPECT_FALSE(testsupport::PathExists(scripts_ + L"rom_arg.txt"));
    ASSERT_FALSE(page_.percentages.empty());
    EXPECT_FLOAT_EQ(47.5f, std::stof(page_.percentages.back()));
    EXPECT_EQ(L"ROM包推送失败，请重新连接手机后重试！", flashsteps::ResultText(flashsteps::kPushFailed));
}

// Without a push target the flashing script pushes itself; its failing
// status before "push done" is the same push failure.
TEST_F(BrushProcedureTest, AFlashingScriptWhosePushFailsEndsWithThePushFailure) {
    flashfixtures::Scripts scripts = flashfixtures::InOrder();
    scripts.push =
        "@echo off\r\necho brush-bat-begin---\r\necho brush-bat+push-lup-done+++\r\n"
        "echo adb: error: no devices/emulators found\r\nexit /b 1\r\n";
    g_phoneState = 1;
    EXPECT_EQ(flashsteps::kPushFailed, Run(scripts));
    EXPECT_FALSE(testsupport::PathExists(scripts_ + L"wiped.txt"));
}

// A step that waits on the phone: gone (reported removed, or no longer in
// the adb list) ends the step and the flash with its failure text; present
// but slow keeps the flash waiting to its success.
TEST_F(BrushProcedureTest, AStepEndsWhenItsPhoneIsGoneAndWaitsWhileItIsThere) {
    phonePollMs_ = 200;
    const std::string inSystem = "List of devices attached\r\nE2E0001\tdevice\r\n\r\n";
    const std::string listed = "List of devices attached\r\nE2E0001\trecovery\r\n\r\n";
    const std::string empty = "List of devices attached\r\n\r\n";
    const struct Case {
        const char* name;
        bool hangInPush;      // the push hangs, else the flashing script waits on the phone
        std::string devices;  // the adb list once the step waits
        bool reportRemoval;
        int expected;
    } cases[] = {
        {"removed during the push", true, empty, true, flashsteps::kPushFailed},
        {"unlisted during the flashing script", false, empty, false, flashsteps::kPhoneLost},
        {"slow but listed", false, listed, false, flashsteps::kSucceeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_ = RecordingPage();
        DeleteFileW(dir_.File(L"calls.log").c_str());
        const DWORD slowMs = c.expected == flashsteps::kSucceeded ? 4000 : 120000;
        const std::string hang = "#wait " + std::to_string(slowMs) + "\n";
        std::vector<std::pair<std::string, std::string>> replies = {{"devices", inSystem}};
        replies.push_back({"push", (c.hangInPush ? hang : "") + "%%\r\nPushing   20.00%\r\n"});
        replies.push_back({"wait-for-recovery", c.hangInPush ? "" : hang});
        SetAdbReplies(replies);
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        scripts.push.replace(scripts.push.find("echo minzip"), 0,
                             "\"%~dp0adb\\Kovi_adb.exe\" wait-for-recovery\r\n");
        // Once the step is waiting the cable is pulled (or the phone is slow).
        std::atomic<bool> done{false};
        std::thread cable([&] {
            const char* waitingFor = c.hangInPush ? "Kovi_adb push" : "wait-for-recovery";
            while (!done && Calls().find(waitingFor) == std::string::npos) Sleep(50);
            replies[0].second = c.devices;
            SetAdbReplies(replies);
            if (c.reportRemoval) ++*removals_;
        });
        const ULONGLONG begun = GetTickCount64();
        const int step = Run(scripts);
        done = true;
        cable.join();
        EXPECT_EQ(c.expected, step);
        EXPECT_EQ(c.expected, page_.steps.back());
        EXPECT_LT(GetTickCount64() - begun, 60000u);
        if (c.expected == flashsteps::kSucceeded) {
            // It asked the list again and again while the step was slow.
            EXPECT_GE(Looks(), 3u);
        } else {
            EXPECT_FALSE(testsupport::PathExists(scripts_ + L"wiped.txt"));
        }
        DeleteFileW((scripts_ + L"wiped.txt").c_str());
        DeleteFileW((scripts_ + L"rom_arg.txt").c_str());
    }
}

const std::string kInSystem = "List of devices attached\r\nE2E0001\tdevice\r\n\r\n";
const std::string kInRecovery = "List of devices attached\r\nE2E0001\trecovery\r\n\r\n";
const std::string kNoPhone = "List of devices attached\r\n\r\n";

// Another device plugged in beside the phone: adb lists it after the phone.
const std::string kBesideATablet = "List of devices attached\r\nE2E0001\trecovery\r\nTAB0001\tdevice\r\n\r\n";

// The cable is pulled while a script's call of the phone hangs: the call
// ends when the connection goes (once the stand-in has seen what the case
// does), and the scripts print their markers on, inside the step's absence
// allowance. A phone that went away never makes a success, whatever the
// scripts print or return, even when it is back in recovery at the next
// look, or was back before any look saw it gone: after the plug-in's own
// push the phone must stay, and the main program's report of its removal
// says it did not. A failing status fails its step; another device plugged
// and pulled meanwhile (listed beside the phone; the main program reports
// no other device's removal) leaves the flash to its success.
TEST_F(BrushProcedureTest, ALostPhoneNeverEndsInSuccess) {
    phonePollMs_ = 200;
    phoneAbsenceMs_ = 6000;
    const std::string hungThenClosed = "#until released.txt\n#exit 1\nerror: closed\r\n";
    const std::string hung = "#until released.txt\n";
    enum class Cable { kStays, kPulled, kPulledAndBack, kPulledBetweenLooks, kAnotherDevice };
    const struct Case {
        const char* name;
        std::string phoneCalls;  // what the scripts' "shell" calls answer
        Cable cable;             // what happens once push_brush.bat calls the phone
        bool reported;           // the main program reports the phone's removal then
        bool statusesMasked;     // the scripts end with status 0 whatever happened
        int expected;
    } cases[] = {
        {"pulled during a hung call", hungThenClosed, Cable::kPulled, true, false, flashsteps::kPhoneLost},
        {"pulled, and the scripts hide it", hungThenClosed, Cable::kPulled, true, true, flashsteps::kPhoneLost},
        {"pulled, not reported, the scripts hide it", hungThenClosed, Cable::kPulled, false, true,
         flashsteps::kPhoneLost},
        {"a call fails with the phone there", "#exit 1\nerror: closed\r\n", Cable::kStays, false, false,
         flashsteps::kScriptsUnfinished},
        {"back in recovery at the next look", hung, Cable::kPulledAndBack, true, false, flashsteps::kPhoneLost},
        {"pulled and back between two looks, reported once back", hung, Cable::kPulledBetweenLooks, true, false,
         flashsteps::kPhoneLost},
        {"another device plugged and pulled", hung, Cable::kAnotherDevice, false, false, flashsteps::kSucceeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_ = RecordingPage();
        ClearStandInFiles({"released.txt", "back.txt", "held.once"});
        std::vector<std::pair<std::string, std::string>> replies = {
            {"devices", kInSystem}, {"push", "%%\r\nPushing  100.00%\r\n"}, {"shell", c.phoneCalls}};
        SetAdbReplies(replies);
        const auto listing = [&](const std::string& devices) {
            replies[0].second = devices;
            SetAdbReplies(replies);
        };
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        if (c.statusesMasked) {
            scripts.push += "exit /b 0\r\n";
            scripts.wipe += "exit /b 0\r\n";
        }
        std::atomic<bool> done{false};
        std::thread phone([&] {
            const auto called = [&](const char* call) { return Calls().find(call) != std::string::npos; };
            const auto looked = [&](size_t before) { return [&, before] { return Looks() > before; }; };
            // In recovery once rec.bat rebooted it; then the case happens
            // while push_brush.bat's call of the phone hangs.
            if (!AwaitWhileRunning(done, [&] { return called("reboot recovery"); })) return;
            listing(kInRecovery);
            if (!AwaitWhileRunning(done, [&] { return called("shell ls"); })) return;
            switch (c.cable) {
            case Cable::kStays:
                break;
            case Cable::kPulled:
                listing(kNoPhone);
                break;
            case Cable::kPulledAndBack:
                listing(kNoPhone);
                if (c.reported) ++*removals_;
                if (!AwaitWhileRunning(done, looked(Looks()))) return;
                listing(kInRecovery);
                break;
            case Cable::kPulledBetweenLooks: {
                // The flash's next look is held while the cable goes and comes
                // back: no look sees it gone.
                std::vector<std::pair<std::string, std::string>> held = replies;
                held.insert(held.begin(), {"devices", "#once held\n#until back.txt\n" + kInRecovery});
                WriteAdbReplies(L"Kovi_adb", held);
                if (!AwaitWhileRunning(done, [&] { return testsupport::PathExists(StandInFile("held.once")); }))
                    return;
                listing(kNoPhone);
                listing(kInRecovery);
                break;
            }
            case Cable::kAnotherDevice:
                listing(kBesideATablet);
                if (!AwaitWhileRunning(done, looked(Looks()))) return;
                listing(kInRecovery);
                if (!AwaitWhileRunning(done, looked(Looks()))) return;
                break;
            }
            if (c.reported && c.cable != Cable::kPulledAndBack) ++*removals_;
            Leave("back.txt");
            Leave("released.txt");
        });
        const int step = Run(scripts);
        done = true;
        phone.join();
        ExpectEndedAt(c.expected, step);
        // Nothing is wiped on a phone that went away during the flashing script.
        if (c.expected == flashsteps::kPhoneLost) {
            EXPECT_FALSE(testsupport::PathExists(scripts_ + L"wiped.txt"));
        }
    }
}

// An earlier flash left the phone in recovery, where rec.bat's wait for the
// phone in its system never returns: the flash says at once what to do and
// touches nothing. A phone that has not allowed USB debugging, or that adb
// lists offline, gets a moment to settle and is then told what to do; a
// phone in its system goes on.
TEST_F(BrushProcedureTest, APhoneNotInItsSystemIsToldAtOnce) {
    phoneAbsenceMs_ = 2000;  // the settle time
    const struct Case {
        const char* state;
        int expected;
        bool settles;
        const wchar_t* text;
    } cases[] = {
        {"recovery", flashsteps::kPhoneNotReady, false, L"手机未处于正常开机状态，请重启手机后重新连接再刷机！"},
        {"sideload", flashsteps::kPhoneNotReady, false, L"手机未处于正常开机状态，请重启手机后重新连接再刷机！"},
        {"unauthorized", flashsteps::kPhoneUnauthorized, true,
         L"手机未允许USB调试，请在手机弹出的提示中点击允许后再刷机！"},
        {"offline", flashsteps::kPhoneOffline, true, L"手机连接异常（离线），请重新插拔数据线后再刷机！"},
        {"device", flashsteps::kSucceeded, false, L"恭喜，设备已完成刷机！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        page_ = RecordingPage();
        DeleteFileW(dir_.File(L"calls.log").c_str());
        const std::string list = "List of devices attached\r\nE2E0001\t" + std::string(c.state) + "\r\n\r\n";
        const bool inSystem = c.expected == flashsteps::kSucceeded;
        SetAdbReplies({{"devices", list},
                       {"wait-for-device", inSystem ? "" : "#wait 120000\n"},
                       {"push", "%%\r\nPushing  100.00%\r\n"}});
        const ULONGLONG begun = GetTickCount64();
        EXPECT_EQ(c.expected, Run(flashfixtures::InOrder()));
        const ULONGLONG took = GetTickCount64() - begun;
        ASSERT_FALSE(page_.steps.empty());
        EXPECT_EQ(c.expected, page_.steps.back());
        EXPECT_EQ(c.text, flashsteps::ResultText(c.expected));
        if (inSystem) continue;
        EXPECT_LT(took, 30000u);
        if (c.settles) {
            EXPECT_GE(took, 2000u);
        }
        EXPECT_EQ(std::vector<int>{c.expected}, page_.steps);
        EXPECT_EQ(std::string::npos, Calls().find("wait-for-device"));  // no script ran
    }
}

// What the scripts leave running is ended at the end of their step; another
// program's adb (an app install) is left alone.
TEST_F(BrushProcedureTest, TheFlashEndsOnlyWhatItStarted) {
    SetAdbReplies({{"logcat", "#wait 60000\n"}, {"install", "#wait 60000\n"}, {"push", "%%\r\nPushing  100.00%\r\n"}});
    const std::wstring adb = scripts_ + L"adb\\Kovi_adb.exe";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION install = {};
    std::wstring line = L"\"" + adb + L"\" install -r \"C:\\apps\\a.apk\"";
    ASSERT_TRUE(CreateProcessW(adb.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &install));
    CloseHandle(install.hThread);
    flashfixtures::Scripts scripts = flashfixtures::InOrder();
    // rec.bat leaves a logcat running, once it has begun.
    scripts.rec.insert(scripts.rec.find("echo rec-bat-begin"),
                       "start \"\" /b \"%~dp0adb\\Kovi_adb.exe\" logcat\r\n"
                       "set waited=0\r\n"
                       ":logcat\r\n"
                       "set /a waited+=1\r\n"
                       "if %waited% gtr 3000 goto begun\r\n"
                       "find \"Kovi_adb logcat\" \"%~dp0..\\calls.log\" >nul 2>nul\r\n"
                       "if errorlevel 1 goto logcat\r\n"
                       ":begun\r\n");
    EXPECT_EQ(flashsteps::kSucceeded, Run(scripts));
    EXPECT_NE(std::string::npos, Calls().find("Kovi_adb logcat\n"));
    const std::wstring tools = scripts_ + L"adb\\";
    for (int i = 0; i < 100 && flashfixtures::LiveProcessesIn(tools) > 1; ++i) Sleep(50);
    EXPECT_EQ(1, flashfixtures::LiveProcessesIn(tools));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(install.hProcess, 0));
    TerminateProcess(install.hProcess, 0);
    WaitForSingleObject(install.hProcess, 10000);
    CloseHandle(install.hProcess);
}

}  // namespace

namespace {

const char kNoDevice[] = "#exit 1\nerror: no devices/emulators found\r\n";

// The cable is pulled while wipe.bat's wipe call runs: the call fails when
// the connection goes (once the stand-in has seen what the case does), and
// the script, which does not check it (or ends with status 1 when it
// does), prints its markers on. Windows reports the removal at once or 3 s
// after the pull, before the wipe's marker; the phone may be back in
// recovery meanwhile, before any look saw it gone. The phone was never
// wiped: the flash ends with the lost phone, never in success. Without a
// report, the list missing the phone at two looks in a row proves as much.
// A phone that reboots after the final-reboot marker, or another device
// plugged and pulled during the wipe (the main program reports no other
// device's removal), still ends in success.
TEST_F(BrushProcedureTest, ThePhoneMustBeListedWhenTheWipeIsDone) {
    phonePollMs_ = 5000;  // as the flash asks the list while a step runs
    phoneAbsenceMs_ = 3000;
    enum class Scene { kPulled, kAnotherDevice, kRebootAfterTheFinalMarker };
    const struct Case {
        const char* name;
        Scene scene;
        int reportAfterMs;    // after the pull (-1: no report)
        bool checksItsCalls;  // the script ends with status 1 when its wipe call fails
        int backAfterMs;      // plugged back, in recovery, after the pull (-1: never)
        int expected;
    } cases[] = {
        {"pulled, reported 3 s later", Scene::kPulled, 3000, false, -1, flashsteps::kPhoneLost},
        {"pulled, reported at once", Scene::kPulled, 0, false, -1, flashsteps::kPhoneLost},
        {"pulled, the script fails, reported 3 s later", Scene::kPulled, 3000, true, -1, flashsteps::kPhoneLost},
        {"pulled, back 1.5 s later, reported 3 s later", Scene::kPulled, 3000, false, 1500, flashsteps::kPhoneLost},
        {"pulled, the script fails, back 1.5 s later", Scene::kPulled, 3000, true, 1500, flashsteps::kPhoneLost},
        {"pulled, not reported, missed at two looks", Scene::kPulled, -1, false, -1, flashsteps::kPhoneLost},
        {"rebooting after the final-reboot marker", Scene::kRebootAfterTheFinalMarker, 0, false, -1,
         flashsteps::kSucceeded},
        {"another device plugged and pulled", Scene::kAnotherDevice, -1, false, -1, flashsteps::kSucceeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_ = RecordingPage();
        ClearStandInFiles({"released.txt", "pulled.txt", "waiting.log"});
        std::vector<std::pair<std::string, std::string>> replies = {{"devices", kInSystem},
                                                                     {"push", "%%\r\nPushing  100.00%\r\n"}};
        SetAdbReplies(replies);
        // In recovery the wipe call takes until the case has happened, and
        // the final reboot takes its time to return, as a phone's does.
        replies[0].second = kInRecovery;
        replies.push_back({"reboot", "#wait 2000\n"});
        const std::string wiping = c.scene == Scene::kPulled ? "#until released.txt\n#exit 1\nerror: closed\r\n"
                                   : c.scene == Scene::kAnotherDevice ? "#until released.txt\n"
                                                                      : "";
        replies.push_back({"--wipe_data", wiping});
        WriteAdbReplies(L"recovery", replies);
        const std::vector<std::pair<std::string, std::string>> pulled = {{"devices", kNoPhone}, {"", kNoDevice}};
        WriteAdbReplies(L"pulled", pulled);
        const auto listing = [&](const std::string& devices) {
            std::vector<std::pair<std::string, std::string>> now = replies;
            now[0].second = devices;
            WriteAdbReplies(L"Kovi_adb", now);
        };
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        scripts.rec += SwitchAdbReplies("recovery");
        if (c.scene == Scene::kRebootAfterTheFinalMarker)
            scripts.wipe.insert(scripts.wipe.find("echo brush-bat-end==="),
                                SwitchAdbReplies("pulled") + LeaveLine("pulled.txt"));
        if (c.checksItsCalls)
            scripts.wipe.insert(scripts.wipe.find("echo wiped"), "if errorlevel 1 exit /b 1\r\n");
        else
            scripts.wipe += "exit /b 0\r\n";
        std::atomic<bool> done{false};
        std::thread windows([&] {
            const auto looked = [&](size_t looks) { return [&, looks] { return Looks() >= looks; }; };
            if (c.scene == Scene::kRebootAfterTheFinalMarker) {
                if (!AwaitWhileRunning(done, [&] { return testsupport::PathExists(StandInFile("pulled.txt")); }))
                    return;
                ++*removals_;
                return;
            }
            // The wipe call has read its answer and holds (its process id is
            // in waiting.log): answers changed from now on are not its own.
            if (!AwaitWhileRunning(done, [&] {
                    return Calls().find("--wipe_data") != std::string::npos &&
                           testsupport::PathExists(StandInFile("waiting.log"));
                }))
                return;
            if (c.scene == Scene::kAnotherDevice) {
                listing(kBesideATablet);
                if (!AwaitWhileRunning(done, looked(Looks() + 1))) return;
                listing(kInRecovery);
                if (!AwaitWhileRunning(done, looked(Looks() + 1))) return;
                Leave("released.txt");
                return;
            }
            WriteAdbReplies(L"Kovi_adb", pulled);
            const ULONGLONG at = GetTickCount64();
            const size_t looksAtPull = Looks();
            size_t looksAtReport = 0;
            bool back = c.backAfterMs < 0, reported = c.reportAfterMs < 0;
            // The wipe call ends (and the marker can come) only once what
            // proves the phone away has been taken: the report (its look,
            // and one more after which it is certain), or a third look after
            // two that missed the phone.
            for (; !done; Sleep(20)) {
                const ULONGLONG elapsed = GetTickCount64() - at;
                if (!back && elapsed >= static_cast<ULONGLONG>(c.backAfterMs)) {
                    listing(kInRecovery);  // plugged back, in recovery
                    back = true;
                }
                if (!reported && elapsed >= static_cast<ULONGLONG>(c.reportAfterMs)) {
                    ++*removals_;
                    looksAtReport = Looks();
                    reported = true;
                }
                const bool proven = c.reportAfterMs < 0 ? Looks() >= looksAtPull + 3
                                                        : reported && Looks() >= looksAtReport + 2;
                if (back && proven) break;
            }
            Leave("released.txt");
        });
        const int step = Run(scripts);
        done = true;
        windows.join();
        ExpectEndedAt(c.expected, step);
        *removals_ = 0;
    }
}

// The cable is pulled while wipe.bat's wipe call runs, as a real PC orders
// it: the call fails at once with adb's own word that the phone is gone, so
// do the script's next calls, and the script prints its wipe-done marker at
// once and ends with status 0. Windows reports the removal only after the
// marker, or not at all. What adb said before the marker fails the wipe,
// whichever of its lines it was, also where the script announces each call
// with a prompt without a line end (`<nul set /p "=Wiping data... "`) and
// adb's lines land on the prompts' lines. Where the script hides adb's
// output, the removal report taken before the marker fails it, also when
// the look that the report calls for is still running as the marker is
// printed (that look is held until the marker is printed; the report comes
// right after a look of the wipe step began, so that no other look comes
// between). Calls that fail after the marker (the final reboot's) undo
// nothing. Nor do the same words where adb does not print them, at the
// start of its line or after a prompt, in a good wipe with the phone there:
// a recovery's log line (tagged, to its end), a script's echo. Where the
// text cannot tell a recovery's line on a prompt from adb's line after a
// prompt ending in the tag's letters, the phone's state as the line is read
// decides: there, the wipe stands; pulled, it failed.
TEST_F(BrushProcedureTest, AWipeWhoseCallsFailForWantOfThePhoneIsNoSuccess) {
    phoneAbsenceMs_ = 3000;
    using Replies = std::vector<std::pair<std::string, std::string>>;
    const std::string adb = "\"%~dp0adb\\Kovi_adb.exe\" ";
    enum class Pull { kDuringTheWipeCall, kWhileTheReportsLookRuns, kAfterTheMarker, kNever };
    const struct Case {
        const char* name;
        Pull pull;
        std::string said;    // what each failing call prints
        bool hidden;         // the script sends adb's output to nul
        int reportLateMs;    // the removal report after the marker (-1: none then)
        int expected;
        std::string echoed = {};  // a batch line the script echoes before its wipe call
        bool prompted = false;    // the script prints a prompt without a line end before each call
        const char* promptEnd = "... ";  // how the prompt ends
        // The script gathers each prompt and its call's output and prints
        // them at once: they reach the flash in one read, as cmd's prompt
        // and adb's line do on a busy PC.
        bool oneRead = false;
    } cases[] = {
        {"error: closed, reported 0.1 s after the marker", Pull::kDuringTheWipeCall, "error: closed\r\n", false, 100,
         flashsteps::kPhoneLost},
        {"no devices, reported 2 s after the marker", Pull::kDuringTheWipeCall,
         "error: no devices/emulators found\r\n", false, 2000, flashsteps::kPhoneLost},
        {"the device not found, never reported", Pull::kDuringTheWipeCall, "error: device 'E2E0001' not found\r\n",
         false, -1, flashsteps::kPhoneLost},
        {"the device offline, reported 0.5 s after the marker", Pull::kDuringTheWipeCall,
         "adb: error: failed to get feature set: device offline\r\n", false, 500, flashsteps::kPhoneLost},
        {"output hidden, reported while the wipe call runs", Pull::kWhileTheReportsLookRuns, "error: closed\r\n",
         true, -1, flashsteps::kPhoneLost},
        {"the final reboot's calls fail after the marker", Pull::kAfterTheMarker,
         "error: no devices/emulators found\r\n", false, 100, flashsteps::kSucceeded},
        {"a recovery's line that a device is not found, the phone there", Pull::kNever,
         "E:device '/dev/block/bootdevice/by-name/userdata' not found\r\n", false, -1, flashsteps::kSucceeded},
        {"an echoed batch line holding 'device offline', the phone there", Pull::kNever, "", false, -1,
         flashsteps::kSucceeded, "if \"%state%\"==\"device offline\" goto replug"},
        {"error: closed on the prompt's line, reported 0.1 s after the marker", Pull::kDuringTheWipeCall,
         "error: closed\r\n", false, 100, flashsteps::kPhoneLost, "", true},
        {"the device not found on the prompt's line, never reported", Pull::kDuringTheWipeCall,
         "error: device 'E2E0001' not found\r\n", false, -1, flashsteps::kPhoneLost, "", true},
        {"a recovery's line that a device is not found on the prompt's line, the phone there", Pull::kNever,
         "E:device '/dev/block/bootdevice/by-name/userdata' not found\r\n", false, -1, flashsteps::kSucceeded, "", true},
        {"an echoed batch line holding 'device offline' after the prompt, the phone there", Pull::kNever, "", false, -1,
         flashsteps::kSucceeded, "if \"%state%\"==\"device offline\" goto replug", true},
        {"error: closed on a prompt's line without a closing blank, reported 0.1 s after the marker",
         Pull::kDuringTheWipeCall, "error: closed\r\n", false, 100, flashsteps::kPhoneLost, "", true, "..."},
        {"error: closed on a prompt's line without a closing blank, in one read, reported 0.1 s after the marker",
         Pull::kDuringTheWipeCall, "error: closed\r\n", false, 100, flashsteps::kPhoneLost, "", true, "...", true},
        {"no devices on a prompt's line without a closing blank, in one read, never reported", Pull::kDuringTheWipeCall,
         "error: no devices/emulators found\r\n", false, -1, flashsteps::kPhoneLost, "", true, "...", true},
        {"a recovery's own lines on a prompt's line without a closing blank, in one read, the phone there",
         Pull::kNever, "I:error: closed\r\nE:device '/dev/block/bootdevice/by-name/userdata' not found\r\n", false, -1,
         flashsteps::kSucceeded, "", true, "...", true},
        // A recovery's tagged line is the recovery's wherever it lands; where
        // its text could also be a prompt's end before adb's line, the phone
        // decides. A prompt ending in other letters hides nothing.
        {"a recovery's tagged line ending in adb's words, the phone there", Pull::kNever,
         "E:mount failed: error: closed\r\n", false, -1, flashsteps::kSucceeded},
        {"a recovery's line on a prompt ending in a letter, in one read, the phone there", Pull::kNever,
         "I:error: closed\r\n", false, -1, flashsteps::kSucceeded, "", true, ", please wait", true},
        {"the same text, the phone pulled and never reported", Pull::kDuringTheWipeCall, "I:error: closed\r\n", false,
         -1, flashsteps::kPhoneLost, "", true, ", please wait", true},
        {"error: closed on a prompt ending in \" A:\", in one read, never reported", Pull::kDuringTheWipeCall,
         "error: closed\r\n", false, -1, flashsteps::kPhoneLost, "", true, " to slot A:", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_ = RecordingPage();
        ClearStandInFiles({"wiping.once", "looked.once", "held.once", "pulled.txt", "marked.txt", "waiting.log"});
        // As the flash asks the list while a step runs, two looks take longer
        // than the script; where the report is the proof, a look a second.
        phonePollMs_ = c.pull == Pull::kWhileTheReportsLookRuns ? 1000 : 5000;
        const std::string pushed = "%%\r\nPushing  100.00%\r\n";
        const std::string failing = "#exit 1\n" + c.said;
        SetAdbReplies({{"devices", kInSystem}, {"push", pushed}});
        const std::string wiping = c.pull == Pull::kDuringTheWipeCall ? "#once wiping\n#await pulled.txt\n" + failing
                                   : c.pull == Pull::kNever            ? c.said
                                                                       : "";
        WriteAdbReplies(L"recovery", {{"devices", kInRecovery}, {"push", pushed}, {"--wipe_data", wiping}});
        WriteAdbReplies(L"looking", {{"devices", "#once looked\n" + kInRecovery},
                                     {"devices", kInRecovery},
                                     {"--wipe_data", "#once wiping\n#until held.once\n" + failing}});
        const Replies pulled = {{"devices", kNoPhone}, {"", failing}};
        WriteAdbReplies(L"pulled", pulled);
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        scripts.rec += SwitchAdbReplies("recovery");
        const std::string hide = c.hidden ? " >nul 2>nul\r\n" : "\r\n";
        const std::string scene = c.pull == Pull::kWhileTheReportsLookRuns ? SwitchAdbReplies("looking") : "";
        const std::string echoed = c.echoed.empty() ? "" : "echo on\r\n" + c.echoed + "\r\n@echo off\r\n";
        // A prompt announces each call: what the call prints lands on its line.
        const auto announce = [&](const std::string& what) {
            return c.prompted ? "<nul set /p \"=" + what + c.promptEnd + "\"\r\n" : std::string();
        };
        const auto call = [&](const std::string& what, const std::string& arguments) {
            const std::string announced = announce(what) + echoed + adb + arguments;
            if (!c.oneRead) return announced + hide;
            return "(\r\n" + announced + "\r\n) >\"%~dp0..\\read.txt\" 2>&1\r\ntype \"%~dp0..\\read.txt\"\r\n";
        };
        scripts.wipe = "@echo off\r\n" + scene + call("Wiping data", "shell recovery --wipe_data") +
                       call("Wiping cache", "shell recovery --wipe_cache") +
                       "echo rec-bat+wipe-done+++\r\n" + LeaveLine("marked.txt") + adb + "reboot\r\n" +
                       (c.pull == Pull::kAfterTheMarker ? SwitchAdbReplies("pulled") : std::string()) + adb +
                       "wait-for-device" + hide +
                       "echo brush-bat+final-reboot+++\r\n"
                       "echo brush-bat-end===\r\n"
                       "exit /b 0\r\n";
        std::atomic<bool> done{false};
        std::thread cable([&] {
            const auto exists = [&](const char* name) { return [&, name] { return testsupport::PathExists(StandInFile(name)); }; };
            if (c.pull == Pull::kNever) return;
            if (c.pull != Pull::kAfterTheMarker && !AwaitWhileRunning(done, exists("wiping.once"))) return;
            if (c.pull == Pull::kWhileTheReportsLookRuns && !AwaitWhileRunning(done, exists("looked.once"))) return;
            if (c.pull == Pull::kDuringTheWipeCall) {
                // The cable goes: the held call fails at once, and so does every later one.
                WriteAdbReplies(L"Kovi_adb", pulled);
                Leave("pulled.txt");
            } else if (c.pull == Pull::kWhileTheReportsLookRuns) {
                // Windows reports the removal just after a look began (the
                // next comes a second after it). The look the report calls
                // for is held until the marker is printed, and the wipe call
                // fails once that look is under way.
                ++*removals_;
                Replies scene = {{"devices", "#once held\n#until marked.txt\n" + kNoPhone}};
                scene.insert(scene.end(), pulled.begin(), pulled.end());
                WriteAdbReplies(L"Kovi_adb", scene);
            }
            if (c.reportLateMs < 0 || !AwaitWhileRunning(done, exists("marked.txt"))) return;
            Sleep(c.reportLateMs);
            ++*removals_;
        });
        const int step = Run(scripts);
        done = true;
        cable.join();
        ExpectEndedAt(c.expected, step);
        if (c.pull == Pull::kWhileTheReportsLookRuns) {
            EXPECT_TRUE(testsupport::PathExists(StandInFile("held.once")));
        }
        *removals_ = 0;
    }
}

const std::string kOffline = "List of devices attached\r\nE2E0001\toffline\r\n\r\n";
// What adb prints when its look starts the adb server anew: the fresh
// server has not found the phone yet.
const std::string kFreshServer =
    "* daemon not running; starting now at tcp:5037\r\n* daemon started successfully\r\nList of devices attached\r\n"
    "\r\n";

// The wipe's proof is what was seen of the phone before its marker was
// printed. One odd adb list while the phone stays in recovery (offline for
// a moment, or the empty first list of an adb server the script restarted)
// is no absence, whether the phone is listed at the next look or the next
// look comes after the final reboot; nor is the phone leaving right after
// the marker (the script's final reboot), even when the flash reads the
// marker only after the reboot took the phone off the list and Windows
// reported its removal. The same holds in the flashing script after the
// plug-in's push. The orders are forced by the stand-in: the script's call
// returns only once the flash's look took the odd list (and the next), and
// a look made while the marker is printed is held until the reboot is
// reported.
TEST_F(BrushProcedureTest, OneOddListOrTheFinalRebootNeverUndoesTheWipe) {
    phonePollMs_ = 200;
    phoneAbsenceMs_ = 3000;
    using Replies = std::vector<std::pair<std::string, std::string>>;
    const std::string adb = "\"%~dp0adb\\Kovi_adb.exe\" ";
    const std::string heldOverTheReboot = "#once held\n#until reported.txt\n" + kNoPhone;
    const struct Case {
        const char* name;
        bool inFlashingScript;  // the odd list comes while push_brush.bat runs, else while wipe.bat does
        std::string firstCall;  // the script's own first call, when the scene begins
        Replies scene;          // the adb answers from then on
        DWORD reportLateMs;     // how long after the reboot Windows reports the removal
    } cases[] = {
        {"offline for a moment, listed at the next look", false, "",
         {{"devices", "#once odd\n" + kOffline}, {"devices", "#once back\n" + kInRecovery},
          {"--wipe_data", "#until back.once\n"}}, 0},
        {"the adb server restarted, its first list empty", false, adb + "kill-server\r\n",
         {{"devices", "#once odd\n" + kFreshServer}, {"devices", "#once back\n" + kInRecovery},
          {"--wipe_data", "#until back.once\n"}}, 0},
        {"offline at the last look before the marker, the next look after the final reboot", false, "",
         {{"devices", "#once odd\n" + kOffline}, {"devices", heldOverTheReboot}, {"--wipe_data", "#until odd.once\n"},
          {"--wipe_cache", "#until held.once\n"}},
         // The look that took the odd list and the one held over the reboot
         // span more than the absence the step allows.
         4000},
        {"the final reboot while the flash looks, reported before the marker is read", false, "",
         {{"devices", heldOverTheReboot}, {"--wipe_cache", "#until held.once\n"}}, 0},
        {"offline for a moment in the flashing script, after the plug-in's push", true, "",
         {{"devices", "#once odd\n" + kOffline}, {"shell ls", "#until odd.once\n"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_ = RecordingPage();
        ClearStandInFiles({"odd.once", "back.once", "held.once", "rebooted.txt", "reported.txt"});
        const std::string pushed = "%%\r\nPushing  100.00%\r\n";
        SetAdbReplies({{"devices", kInSystem}, {"push", pushed}});
        WriteAdbReplies(L"recovery", {{"devices", kInRecovery}, {"push", pushed}});
        Replies scene = c.scene;
        scene.push_back({"devices", kInRecovery});
        WriteAdbReplies(L"scene", scene);
        WriteAdbReplies(L"rebooting", {{"devices", kNoPhone}});
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        scripts.rec += SwitchAdbReplies("recovery");
        const std::string sceneBegins = c.firstCall + SwitchAdbReplies("scene");
        if (c.inFlashingScript) scripts.push.insert(scripts.push.find("echo %1>"), sceneBegins);
        scripts.wipe = "@echo off\r\n" + (c.inFlashingScript ? std::string() : sceneBegins) + adb +
                       "shell recovery --wipe_data\r\n" + adb +
                       "shell recovery --wipe_cache\r\n"
                       "echo wiped> \"%~dp0wiped.txt\"\r\n"
                       "echo rec-bat+wipe-done+++\r\n" +
                       adb + "reboot\r\n" + SwitchAdbReplies("rebooting") + LeaveLine("rebooted.txt") +
                       "echo brush-bat+final-reboot+++\r\n"
                       "echo brush-bat-end===\r\n";
        std::atomic<bool> done{false};
        std::thread windows([&] {
            // The final reboot takes the phone away: Windows reports its removal.
            if (!AwaitWhileRunning(done, [&] { return testsupport::PathExists(StandInFile("rebooted.txt")); })) return;
            Sleep(c.reportLateMs);
            ++*removals_;
            Leave("reported.txt");
        });
        const int step = Run(scripts);
        done = true;
        windows.join();
        ExpectEndedAt(flashsteps::kSucceeded, step);
        EXPECT_TRUE(testsupport::PathExists(scripts_ + L"wiped.txt"));
        ExpectEveryOnceTaken(c.scene);
    }
}

// A script that waits on after its end marker: its status is awaited a
// bounded time; past that it is ended with everything it started, and the
// flash is judged on what it has (the markers, the phone seen at the wipe).
// The same from the wipe-done marker on, where the phone is no longer
// watched (the final reboot takes it away): a script that waits there for a
// phone that never comes back is ended, and without its end marker the
// flash is not a success, nor a lost phone.
TEST_F(BrushProcedureTest, AScriptThatRunsOnAfterItsEndMarkerIsEndedAndJudged) {
    endMarkerWaitMs_ = 3000;
    phonePollMs_ = 200;  // a phone away after the wipe would be seen at once
    const std::vector<std::pair<std::string, std::string>> waiting = {{"push", "%%\r\nPushing  100.00%\r\n"},
                                                                       {"wait-for-any", "#wait 90000\n"}};
    SetAdbReplies(waiting);
    std::vector<std::pair<std::string, std::string>> rebooting = waiting;
    rebooting.insert(rebooting.begin(), {"devices", kNoPhone});
    WriteAdbReplies(L"rebooting", rebooting);
    const std::string wait = "\"%~dp0adb\\Kovi_adb.exe\" wait-for-any\r\n";
    const std::string reboot = "\"%~dp0adb\\Kovi_adb.exe\" reboot\r\n" + SwitchAdbReplies("rebooting");
    const struct Case {
        const char* name;
        const char* waitsAfter;  // the marker after which the script waits
        std::string first;       // what it does before it waits
        int expected;
    } cases[] = {
        {"after the end marker", "echo brush-bat-end===\r\n", "", flashsteps::kSucceeded},
        {"after the final-reboot marker", "echo brush-bat+final-reboot+++\r\n", "", flashsteps::kScriptsUnfinished},
        {"after the wipe-done marker, for the rebooted phone", "echo rec-bat+wipe-done+++\r\n", reboot,
         flashsteps::kScriptsUnfinished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_ = RecordingPage();
        DeleteFileW(dir_.File(L"calls.log").c_str());
        SetAdbReplies(waiting);
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        const size_t marker = scripts.wipe.find(c.waitsAfter);
        ASSERT_NE(std::string::npos, marker);
        scripts.wipe.insert(marker + std::strlen(c.waitsAfter), c.first + wait);
        const ULONGLONG begun = GetTickCount64();
        const int step = Run(scripts);
        EXPECT_LT(GetTickCount64() - begun, 60000u);
        EXPECT_NE(std::string::npos, Calls().find("Kovi_adb wait-for-any\n"));
        ExpectEndedAt(c.expected, step);
        // The waiting call went with its script.
        const std::wstring tools = scripts_ + L"adb\\";
        for (int i = 0; i < 100 && flashfixtures::LiveProcessesIn(tools) > 0; ++i) Sleep(50);
        EXPECT_EQ(0, flashfixtures::LiveProcessesIn(tools));
    }
}

// `lines` numbered lines of `text`, printed one every `paceMs`.
std::string PacedLines(const std::string& text, int lines, DWORD paceMs) {
    std::string reply = "#pace " + std::to_string(paceMs) + "\n";
    for (int i = 1; i <= lines; ++i) reply += text + " " + std::to_string(i) + "\r\n";
    return reply;
}

std::string PacedPercentages(int lines, DWORD paceMs) {
    std::string reply = "#pace " + std::to_string(paceMs) + "\n%%\r\n";
    for (int i = 1; i <= lines; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "Pushing %7.2f%%\r\n", 100.0 * i / lines);
        reply += line;
    }
    return reply;
}

// A step that gets nowhere while its phone stays listed ends by itself, and
// the result says what it waited for. Where its output shows a report seen
// moving, its silence ends it, long before its ceiling: rec.bat waiting in a
// loop for recovery while the phone came back in its system (the loop
// prints the same state again and again, also where each of its lines comes
// in two reads, the text and then its line end), the plug-in's push or the
// flashing script's own push stopping after its second percentage, and a
// wipe whose line grew across reads and then stops (a push's updates in
// any of adb's forms: "Pushing n%", "[ n%] <file>" rewritten in place,
// "Transferring: n/m (x%)"; updates a few a second; the install's own
// progress lines at that pace). Where it does not, the
// step ends at its ceiling: the plug-in's push stopping without a word, the
// recovery's install hanging without a word (a silent tool is not cut for
// its silence), and a wipe that prints new lines for ever. Nothing of the
// step runs on. (Should a step not end, the test lets it go after 90 s, so
// that it fails instead of hanging.)
TEST_F(BrushProcedureTest, AStepThatStallsWhileItsPhoneIsListedEndsWithWhatItWaitedFor) {
    // Bounds well above what a busy machine takes to start a script and
    // print its first line, so that only the stall ends a step.
    scriptStallMs_ = pushStallMs_ = 8000;
    const std::string stalledPush = "#wait 600000\n%%\r\nPushing    6.25%\r\nPushing   12.50%\r\n";
    const std::string silent = "#wait 600000\n";
    // wipe.bat prints its line in pieces, each after a call of the phone
    // that takes a moment, and then hangs in its wipe call.
    const auto growingWipeLine = [](flashfixtures::Scripts& s) {
        const std::string adb = "\"%~dp0adb\\Kovi_adb.exe\" ";
        s.wipe.insert(s.wipe.find(adb + "shell recovery"), "<nul set /p \"=Formatting /data\"\r\n" + adb +
                                                             "shell sync\r\n<nul set /p \"=...\"\r\n" + adb +
                                                             "shell sync\r\n<nul set /p \"=...\"\r\n");
    };
    const struct Case {
        const char* name;
        std::function<void(flashfixtures::Scripts&)> edit;
        std::vector<std::pair<std::string, std::string>> replies;
        bool scriptPushes;    // the flashing script pushes the ROM itself
        bool bySilence;       // its silence ends it, else its ceiling
        int expected;
        const char* neverCalled;  // the call of a later step that never came
    } cases[] = {
        {"rec.bat waits for recovery, the phone is back in its system",
         [](flashfixtures::Scripts& s) { s.rec = flashfixtures::WaitingForRecoveryInALoop().rec; }, {{"get-state", "device\r\n"}}, false,
         true, flashsteps::kRecoveryStalled, "Kovi_adb push"},
        {"rec.bat waits for recovery, each of its lines in two reads",
         [](flashfixtures::Scripts& s) { s.rec = flashfixtures::WaitingForRecoveryLineByHalves().rec; },
         {{"get-state", "device\r\n"}}, false, true, flashsteps::kRecoveryStalled, "Kovi_adb push"},
        {"the plug-in's push stops moving", nullptr, {{"push", stalledPush}}, false, true, flashsteps::kPushStalled,
         "Kovi_adb shell ls"},
        {"the plug-in's push stops after adb's updates in place", nullptr,
         {{"push", "#wait 600000\n[  9%] /sdcard/update.zip\r[ 10%] /sdcard/update.zip\r"}}, false, true,
         flashsteps::kPushStalled, "Kovi_adb shell ls"},
        {"the plug-in's push stops after adb's counts of bytes", nullptr,
         {{"push", "#wait 600000\nTransferring: 1048576/8388608 (12%)\rTransferring: 2097152/8388608 (25%)\r"}}, false,
         true, flashsteps::kPushStalled, "Kovi_adb shell ls"},
        {"the flashing script's push stops moving",
         [](flashfixtures::Scripts& s) {
             s.push.replace(s.push.find("set sdZip="), 2, "::");
             s.push.insert(s.push.find("echo %1>"), "\"%~dp0adb\\Kovi_adb.exe\" push %1 /sdcard/update.zip\r\n");
         },
         {{"push", stalledPush}}, true, true, flashsteps::kPushStalled, "Kovi_adb shell ls"},
        {"the wipe's line stops growing", growingWipeLine, {{"shell sync", "#wait 500\n"}, {"shell recovery", silent}},
         false, true, flashsteps::kInstallStalled, "Kovi_adb reboot\n"},
        {"the flashing script's push stops after adb's updates at a meter's pace",
         [](flashfixtures::Scripts& s) {
             s.push.replace(s.push.find("set sdZip="), 2, "::");
             s.push.insert(s.push.find("echo %1>"), "\"%~dp0adb\\Kovi_adb.exe\" push %1 /sdcard/update.zip\r\n");
         },
         {{"push", "#wait 600000\n#pace 300\n%%\r\n[ 44%] /sdcard/update.zip\r\n[ 45%] /sdcard/update.zip\r\n"
                   "[ 46%] /sdcard/update.zip\r\n"}},
         true, true, flashsteps::kPushStalled, "Kovi_adb shell ls"},
        {"the install's own progress lines at a meter's pace stop", nullptr,
         {{"shell ls", "#wait 600000\n#pace 300\n" + testsupport::ToAnsi(L"刷机进度：10%\r\n刷机进度：11%\r\n刷机进度：12%\r\n")}},
         false, true, flashsteps::kInstallStalled, "Kovi_adb shell recovery"},
        {"the plug-in's push stops without a word", nullptr, {{"push", silent}}, false, false,
         flashsteps::kPushStalled, "Kovi_adb shell ls"},
        {"the install hangs without a word", nullptr, {{"shell ls", silent}}, false, false,
         flashsteps::kInstallStalled, "Kovi_adb shell recovery"},
        {"the wipe prints new lines for ever", nullptr, {{"shell recovery", PacedLines("wiping block", 600, 200)}},
         false, false, flashsteps::kInstallStalled, "Kovi_adb reboot\n"},
    };
    const std::wstring tools = scripts_ + L"adb\\";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_ = RecordingPage();
        DeleteFileW(dir_.File(L"calls.log").c_str());
        g_phoneState = c.scriptPushes ? 1 : 2;
        // Ended by its silence, the step is far from its ceiling (the ROM's
        // 2.5 KB at a byte a second take 40 minutes).
        stepCeilingMs_ = c.bySilence ? 600000 : 25000;
        floorBytesPerSecond_ = c.bySilence ? 1 : BrushSettings().floorBytesPerSecond;
        std::vector<std::pair<std::string, std::string>> replies = c.replies;
        if (!c.scriptPushes && replies[0].first != "push") replies.push_back({"push", "%%\r\nPushing  100.00%\r\n"});
        SetAdbReplies(replies);
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        if (c.edit) c.edit(scripts);
        std::atomic<bool> done{false};
        std::thread rescue([&] {
            for (int i = 0; i < 1800 && !done; ++i) Sleep(50);
            if (done) return;
            SetAdbReplies({{"get-state", "recovery\r\n"}, {"push", "%%\r\nPushing  100.00%\r\n"}});
            flashfixtures::EndProcessesIn(tools);
        });
        const ULONGLONG begun = GetTickCount64();
        const int step = Run(scripts);
        done = true;
        rescue.join();
        EXPECT_LT(GetTickCount64() - begun, 60000u);
        ExpectEndedAt(c.expected, step);
        EXPECT_EQ(L"正在清理", flashsteps::Title(c.expected));
        // Nothing of the step runs on, and no later step ran.
        for (int i = 0; i < 100 && flashfixtures::LiveProcessesIn(tools) > 0; ++i) Sleep(50);
        EXPECT_EQ(0, flashfixtures::LiveProcessesIn(tools));
        EXPECT_EQ(std::string::npos, Calls().find(c.neverCalled));
        DeleteFileW((scripts_ + L"rom_arg.txt").c_str());
        DeleteFileW((scripts_ + L"wiped.txt").c_str());
    }
}

// Steps that take longer than the bound on a step without progress but keep
// moving are never cut: a reboot into recovery that keeps the phone off the
// list (its absence has its own allowance), a push whose percentages keep
// rising, an install that keeps printing. Nor are a push and an install
// whose tools print nothing while they work (a stock adb pushing into a
// pipe prints only its summary at the end), for longer than the bound:
// 1.75 times it, as a 300 s push is to the 3 minutes of the real bound. What
// the script printed before such a tool is a finished message and says
// nothing of it: an echo of what it starts; an echo and a checksum of the
// pushed ROM that comes a quarter of the bound later, as hashing a few GB on
// a phone takes; a helper's push that printed percentages and its summary;
// a `df` line with its use in percent, before the script's own silent push.
TEST_F(BrushProcedureTest, AStepThatKeepsMovingIsNotCut) {
    scriptStallMs_ = pushStallMs_ = 8000;
    phonePollMs_ = 200;
    // A ROM whose push may take 32 s at the floor rate: the push below is not
    // cut by its ceiling either.
    testsupport::WriteFileBytes(rom_, flashfixtures::RomPackage("cancro", "MI 4LTE", 16 << 20));
    const std::string adb = "\"%~dp0adb\\Kovi_adb.exe\" ";
    const std::string pushed = "%%\r\nPushing  100.00%\r\n";
    const std::string silentInstall = "#wait 14000\n";
    const std::string silentPush = "#pace 14000\n\r\n1170 KB/s (16777216 bytes in 14.000s)\r\n";
    const struct Case {
        const char* name;
        bool slowReboot;
        std::vector<std::pair<std::string, std::string>> replies;
        std::string beforeInstall = {};  // what the flashing script runs before its install
        bool scriptPushes = false;       // the flashing script pushes the ROM itself
    } cases[] = {
        {"a reboot into recovery", true, {{"push", pushed}, {"wait-for-recovery", "#await back.txt\n"}}},
        {"a push that keeps moving", false, {{"push", PacedPercentages(80, 250)}}},
        {"an install that keeps printing", false,
         {{"push", pushed}, {"shell ls", PacedLines("minzip: Extracted file", 80, 250)}}},
        {"a push silent into its pipe", false, {{"push", silentPush}}},
        {"an install silent for longer than the bound", false, {{"push", pushed}, {"shell ls", silentInstall}}},
        {"an announced install silent for longer than the bound", false,
         {{"push", pushed}, {"shell ls", silentInstall}}, "echo Installing update...\r\n"},
        {"a checksum after an echo, then a silent install", false,
         {{"push", pushed},
          {"md5sum", "#pace 2000\n\r\n3f1c9a0d5e7b2468ace13579bdf02468  /sdcard/update.zip\r\n"},
          {"shell ls", silentInstall}},
         "echo Checking the ROM on the phone...\r\n" + adb + "shell md5sum /sdcard/update.zip\r\n"},
        {"a helper's push percentages earlier, then a silent install", false,
         {{"/tmp/", "[ 40%] /tmp/recovery.fstab\r\n[100%] /tmp/recovery.fstab\r\n"
                    "/tmp/recovery.fstab: 1 file pushed. 0.1 MB/s (512 bytes in 0.005s)\r\n"},
          {"push", pushed},
          {"shell ls", silentInstall}},
         adb + "push \"%~dp0recovery.fstab\" /tmp/\r\n"},
        {"a df line, then the script's own silent push", false,
         {{"shell df", "Filesystem 1K-blocks Used Available Use% Mounted on\r\n"
                       "/dev/fuse 26214400 10485760 15728640 40% /sdcard\r\n"},
          {"push", silentPush}},
         adb + "shell df /sdcard\r\n" + adb + "push %1 /sdcard/update.zip\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_ = RecordingPage();
        DeleteFileW(dir_.File(L"calls.log").c_str());
        DeleteFileW(dir_.File(L"back.txt").c_str());
        std::vector<std::pair<std::string, std::string>> replies = c.replies;
        replies.insert(replies.begin(), {"devices", kInSystem});
        SetAdbReplies(replies);
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        scripts.push.insert(scripts.push.find(adb + "shell ls"), c.beforeInstall);
        if (c.scriptPushes) scripts.push.replace(scripts.push.find("set sdZip="), 2, "::");
        if (c.slowReboot) {
            scripts.rec.insert(scripts.rec.find("echo rec-bat+fast-find"),
                               "\"%~dp0adb\\Kovi_adb.exe\" wait-for-recovery\r\n");
        }
        // In recovery once rec.bat rebooted it; a slow reboot keeps the phone
        // off the list for twice the bound first, while the flash looks.
        std::atomic<bool> done{false};
        ULONGLONG awayMs = 0;
        std::thread phone([&] {
            while (!done && Calls().find("reboot recovery") == std::string::npos) Sleep(20);
            if (c.slowReboot) {
                replies[0].second = kNoPhone;
                SetAdbReplies(replies);
                const ULONGLONG away = GetTickCount64();
                const size_t looks = Calls().size();
                while (!done && (GetTickCount64() - away < 2 * scriptStallMs_ ||
                                 Calls().find("Kovi_adb devices", looks) == std::string::npos))
                    Sleep(20);
                awayMs = GetTickCount64() - away;
            }
            replies[0].second = kInRecovery;
            SetAdbReplies(replies);
            testsupport::WriteFileBytes(dir_.File(L"back.txt"), "back");
        });
        const int step = Run(scripts);
        done = true;
        phone.join();
        ExpectEndedAt(flashsteps::kSucceeded, step);
        if (c.slowReboot) {
            EXPECT_GE(awayMs, 2u * scriptStallMs_);
        }
        for (const auto& [called, reply] : c.replies) EXPECT_NE(std::string::npos, Calls().find(called)) << called;
    }
}

// Text printed in one go is a finished message, with or without its line
// end, and says nothing of the tool that follows: a tool that then works
// silently for 1.75 times the bound on a step without progress is not cut.
// The flashing script announces its install with a prompt without a line end
// (`<nul set /p`), or echoes its own stage label "[50%] ..." once; the
// installer prints "Installing update... 45%" once; the wipe prints its line
// without an end. Nor are several messages of different texts a report in
// progress: the script's labels of its stages ("[30%] ...", then "[50%]
// ..."), read at once or a second apart, or a label and then the
// installer's single "45%". Nor are labels worded alike ("[30%] 第1步完成",
// "[50%] 第2步完成", ...) that come further apart than a meter's pace (here
// also further apart than the bound).
TEST_F(BrushProcedureTest, AMessagePrintedOnceBeforeASilentToolIsNotCut) {
    scriptStallMs_ = pushStallMs_ = 8000;
    const std::string silent = "#wait 14000\n";
    const std::string adb = "\"%~dp0adb\\Kovi_adb.exe\" ";
    // The script's label of its `n`th stage, "[30%] 第1步完成" and on.
    const auto labelledAlike = [](int n) {
        return "echo [" + std::to_string(10 + 20 * n) + "%%] " + testsupport::ToAnsi(L"第" + std::to_wstring(n) + L"步完成") +
               "\r\n";
    };
    const struct Case {
        const char* name;
        std::string beforeInstall;  // what the flashing script runs before its install
        std::pair<std::string, std::string> tool;  // the silent tool's call and what it prints first
    } cases[] = {
        {"a prompt without its line end, then a silent install",
         "<nul set /p \"=" + testsupport::ToAnsi(L"正在刷入，请稍候... ") + "\"\r\n", {"shell ls", silent}},
        {"the script's stage label printed once, then a silent install",
         "echo [50%%] " + testsupport::ToAnsi(L"正在刷入系统...") + "\r\n", {"shell ls", silent}},
        {"an install that reports 45% once, then works silently", "",
         {"shell ls", silent + "Installing update... 45%\r\n"}},
        {"a wipe that prints its line without an end in one go, then works silently", "",
         {"shell recovery", silent + "Formatting /data..."}},
        // Labels of different texts are messages, however many and however read.
        {"the script's two stage labels in one read, then a silent install",
         "(\r\necho [30%%] " + testsupport::ToAnsi(L"推送完成") + "\r\necho [50%%] " +
             testsupport::ToAnsi(L"正在刷入系统...") +
             "\r\n) >\"%~dp0labels.txt\"\r\ntype \"%~dp0labels.txt\"\r\n",
         {"shell ls", silent}},
        {"the script's two stage labels a second apart, then a silent install",
         "echo [30%%] " + testsupport::ToAnsi(L"推送完成") + "\r\n\"%~dp0adb\\Kovi_adb.exe\" shell sleep 1\r\necho [50%%] " +
             testsupport::ToAnsi(L"正在刷入系统...") + "\r\n",
         {"shell ls", silent}},
        {"the script's stage label, then an install that reports 45% once and works silently",
         "echo [50%%] " + testsupport::ToAnsi(L"正在刷入系统...") + "\r\n", {"shell ls", silent + "Installing update... 45%\r\n"}},
        // Lines that come seldom are messages, whatever figures they carry.
        {"the script's labels worded alike, further apart than a meter's pace, then a silent install",
         labelledAlike(1) + adb + "shell pause\r\n" + labelledAlike(2) + adb + "shell pause\r\n" + labelledAlike(3),
         {"shell ls", silent}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_ = RecordingPage();
        DeleteFileW(dir_.File(L"calls.log").c_str());
        SetAdbReplies({{"push", "%%\r\nPushing  100.00%\r\n"},
                       {"shell sleep", "#wait 1000\n"},
                       {"shell pause", "#wait " + std::to_string(kMeterPaceMs * 3 / 2) + "\n"},
                       c.tool});
        flashfixtures::Scripts scripts = flashfixtures::InOrder();
        scripts.push.insert(scripts.push.find("\"%~dp0adb\\Kovi_adb.exe\" shell ls"), c.beforeInstall);
        ExpectEndedAt(flashsteps::kSucceeded, Run(scripts));
        EXPECT_NE(std::string::npos, Calls().find(c.tool.first));
    }
}

// A script that printed its failure marker brings the phone back to its
// system ("adb reboot") and ends by itself: the failure is shown at once
// (the reboot ends only once the page shows it), the script's way back runs
// to its end, and nothing of it runs on.
TEST_F(BrushProcedureTest, AFailureMarkerLeavesTheScriptItsWayBack) {
    failureGraceMs_ = 20000;  // room for a busy machine: the script ends well before
    SetAdbReplies({{"push", "%%\r\nPushing  100.00%\r\n"}, {"reboot recovery", ""}, {"reboot", "#await shown.txt\n"}});
    page_.onStep = [this](int step) {
        if (flashsteps::IsFailure(step)) testsupport::WriteFileBytes(dir_.File(L"shown.txt"), std::to_string(step));
    };
    flashfixtures::Scripts scripts = flashfixtures::ZipMissing();
    scripts.push += "\"%~dp0adb\\Kovi_adb.exe\" reboot\r\necho back> \"%~dp0cleaned.txt\"\r\n";
    ExpectEndedAt(16, Run(scripts));
    EXPECT_EQ("16", testsupport::ReadFileBytes(dir_.File(L"shown.txt")));
    EXPECT_TRUE(testsupport::PathExists(scripts_ + L"cleaned.txt"));
    EXPECT_NE(std::string::npos, Calls().find("Kovi_adb reboot\n"));
    EXPECT_FALSE(testsupport::PathExists(scripts_ + L"wiped.txt"));
    const std::wstring tools = scripts_ + L"adb\\";
    for (int i = 0; i < 100 && flashfixtures::LiveProcessesIn(tools) > 0; ++i) Sleep(50);
    EXPECT_EQ(0, flashfixtures::LiveProcessesIn(tools));
}

}  // namespace

