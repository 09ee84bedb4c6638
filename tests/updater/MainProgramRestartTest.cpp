// The real Torvanik.exe started after an update was cut off when its own
// file had already been replaced: the start's recovery puts the old program
// back, and the session runs on that one, never on the new program with the
// old libraries.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "AdbTestPeers.h"
#include "ChildProcess.h"
#include "TestPaths.h"
#include "TorvanikProcess.h"
#include "UpdaterFixture.h"
#include "WebServicePeer.h"
#include "ZipWriter.h"
#include "core/ApplyJournal.h"
#include "core/UpdatePaths.h"
#include "win32/FileUtil.h"
#include "win32/ScopedHandle.h"

namespace {

using apptest::SendCopyData;
using updatertest::WaitFor;

// The visible main window with its caption painted, and its process.
HWND PaintedFrame(DWORD& pid) {
    HWND frame = FindWindowW(L"UIMainFrame", L"Kovi\x5237\x673A");
    if (!frame || !IsWindowVisible(frame) || !apptest::CaptionPainted(frame)) return nullptr;
    GetWindowThreadProcessId(frame, &pid);
    return frame;
}

struct MainProgramRestartTest : ::testing::Test {
    // The program's start-up probe asks for a phone: a running server answers it.
    AdbServerPeer adb;
    testpeers::WebServicePeer peer;
    void SetUp() override {
        SetEnvironmentVariableA("TORVANIK_API_HOST", peer.HostAndPort().c_str());
        SetEnvironmentVariableA("TORVANIK_PAGE_HOST", peer.HostAndPort().c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableA("TORVANIK_API_HOST", nullptr);
        SetEnvironmentVariableA("TORVANIK_PAGE_HOST", nullptr);
    }
};

TEST_F(MainProgramRestartTest, TheNewProgramStartsTheRestoredOneAndEnds) {
    testsupport::ScratchDir dir;
    ASSERT_TRUE(apptest::CopyInstallation(dir.Path()));
    const std::wstring folder = dir.Path();
    const UpdatePaths paths = UpdatePaths::ForInstallation(folder);
    const std::string oldMain = testsupport::ReadFileBytes(folder + L"Torvanik.exe");
    const std::string oldPlugin = testsupport::ReadFileBytes(folder + L"Brevlin.dll");
    const std::string oldCurjson = testsupport::ReadFileBytes(paths.curjson);
    ASSERT_FALSE(oldMain.empty());
    // Version 9.0.0 was cut off once it had replaced the main program and the
    // plug-in; each new file still runs (the old one with bytes appended).
    testsupport::WriteFileBytes(paths.newjson, "{\"versionName\":\"9.0.0\",\"downloadUrl\":\"http://127.0.0.1:1/u.zip\"}");
    testsupport::WriteFileBytes(paths.package, testsupport::BuildZip({{"Torvanik.exe", oldMain + "new main"},
                                                                      {"Brevlin.dll", oldPlugin + "new plug-in"}}));
    const std::wstring backup = paths.BackupFolder("9.0.0");
    ASSERT_TRUE(CreateFolderTree(backup));
    ASSERT_TRUE(MoveFileW((folder + L"Torvanik.exe").c_str(), (backup + L"Torvanik.exe").c_str()));
    ASSERT_TRUE(MoveFileW((folder + L"Brevlin.dll").c_str(), (backup + L"Brevlin.dll").c_str()));
    testsupport::WriteFileBytes(folder + L"Torvanik.exe", oldMain + "new main");
    testsupport::WriteFileBytes(folder + L"Brevlin.dll", oldPlugin + "new plug-in");
    ApplyJournal journal;
    journal.backupFolder = backup;
    journal.settingsFile = L"data\\BrushConfig.dat";
    journal.package = paths.package;
    journal.items = {{L"Torvanik.exe", true}, {L"Brevlin.dll", true}};
    ASSERT_TRUE(WriteApplyJournal(paths.applyJournal, journal));

    // The user starts the program in place: the new one.
    testsupport::ChildProcess started(L"\"" + folder + L"Torvanik.exe\"", folder);
    ASSERT_TRUE(started.Started());
    const DWORD startedPid = GetProcessId(started.Handle());
    DWORD framePid = 0;
    HWND frame = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (frame = PaintedFrame(framePid)) != nullptr; }, 30000));
    EXPECT_NE(framePid, startedPid) << "the session runs on the program that was replaced";
    EXPECT_EQ(started.WaitForExit(20000), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(folder + L"Torvanik.exe"), oldMain);
    EXPECT_EQ(testsupport::ReadFileBytes(folder + L"Brevlin.dll"), oldPlugin);
    EXPECT_EQ(testsupport::ReadFileBytes(paths.curjson), oldCurjson);
    EXPECT_FALSE(testsupport::PathExists(paths.applyJournal));

    // The restored program runs the session on; it starts nothing again.
    Sleep(2000);
    DWORD stillPid = 0;
    EXPECT_EQ(PaintedFrame(stillPid), frame);
    EXPECT_EQ(stillPid, framePid);
    ScopedHandle session(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, framePid));
    ASSERT_TRUE(session);
    ASSERT_TRUE(SendCopyData(frame, L"UpdateClose"));
    EXPECT_EQ(WaitForSingleObject(session.Get(), 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 1;
    GetExitCodeProcess(session.Get(), &code);
    EXPECT_EQ(code, 0u);

    // A start with nothing to recover runs the session itself.
    apptest::TorvanikProcess again(folder);
    HWND own = again.WaitForFrame(30000);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(SendCopyData(own, L"UpdateClose"));
    EXPECT_EQ(again.WaitForExit(20000), 0);
}

}  // namespace
