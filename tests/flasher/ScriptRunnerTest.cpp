// The script and push runners under the real command interpreter: output
// arrives in chunks, awkward paths reach the script intact, the exit status
// is told, neither a missing script, a lingering grandchild nor a hung tool
// that the caller stops holds it, and what a script left running is ended
// when asked, without touching a process of the same name it did not start.
#include "FlashFixtures.h"
#include "ScriptRunner.h"
#include "TestPaths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::string Collect(int& result, const std::wstring& batch, const std::wstring& argument) {
    std::string output;
    result = scriptrunner::RunBatch(batch, argument, [&](std::string_view chunk) { output.append(chunk); });
    return output;
}

using flashfixtures::LiveProcessesIn;

TEST(ScriptRunner, OutputOfTheScriptArrives) {
    testsupport::ScratchDir dir;
    testsupport::WriteFileBytes(dir.File(L"hello.bat"), "@echo off\r\necho rec-bat-begin---\r\necho rec-bat-end===\r\n");
    int result = 1;
    const std::string output = Collect(result, dir.File(L"hello.bat"), L"");
    EXPECT_EQ(scriptrunner::kRunOk, result);
    EXPECT_NE(std::string::npos, output.find("rec-bat-begin---"));
    EXPECT_NE(std::string::npos, output.find("rec-bat-end==="));
}

TEST(ScriptRunner, LongOutputComesInChunksOfAtMost4KiB) {
    testsupport::ScratchDir dir;
    std::string script = "@echo off\r\n";
    for (int i = 0; i < 300; ++i) script += "echo line " + std::to_string(i) + " of the flashing script output\r\n";
    testsupport::WriteFileBytes(dir.File(L"long.bat"), script);
    size_t largest = 0, total = 0;
    const int result = scriptrunner::RunBatch(dir.File(L"long.bat"), L"", [&](std::string_view chunk) {
        largest = std::max(largest, chunk.size());
        total += chunk.size();
    });
    EXPECT_EQ(scriptrunner::kRunOk, result);
    EXPECT_LE(largest, scriptrunner::kChunkBytes);
    EXPECT_GT(total, 10000u);
}

TEST(ScriptRunner, AwkwardRomPathsReachTheScriptIntact) {
    testsupport::ScratchDir dir;
    // The script writes its first argument, quotes and all, into a file.
    testsupport::WriteFileBytes(dir.File(L"arg.bat"), "@echo off\r\necho %1> \"%~dp0arg.txt\"\r\n");
    const std::wstring paths[] = {
        L"C:\\my roms\\update.zip",
        L"C:\\刷机包\\小米 4.zip",
        L"C:\\roms\\100%.zip",
        L"C:\\roms\\a%b%c%d.zip",
        L"C:\\roms\\this&that.zip",
    };
    for (const std::wstring& path : paths) {
        DeleteFileW(dir.File(L"arg.txt").c_str());
        int result = 1;
        Collect(result, dir.File(L"arg.bat"), path);
        EXPECT_EQ(scriptrunner::kRunOk, result);
        std::string written = testsupport::ReadFileBytes(dir.File(L"arg.txt"));
        while (!written.empty() && (written.back() == '\n' || written.back() == '\r' || written.back() == ' '))
            written.pop_back();
        EXPECT_EQ("\"" + testsupport::ToAnsi(path) + "\"", written);
    }
}

TEST(ScriptRunner, MissingProgramIsAStartFailure) {
    testsupport::ScratchDir dir;
    EXPECT_EQ(scriptrunner::kStartFailed,
              scriptrunner::RunCaptured(nullptr, L"\"" + dir.File(L"nothing.exe") + L"\"", [](std::string_view) {}));
}

TEST(ScriptRunner, LingeringGrandchildDoesNotHoldTheReader) {
    testsupport::ScratchDir dir;
    const std::wstring linger = testsupport::ProgramFolder() + L"standin-tools\\linger.exe";
    const std::string script = "@echo off\r\necho started\r\nstart \"\" /b \"" + testsupport::ToAnsi(linger) +
                               "\" 20000\r\necho done\r\n";
    testsupport::WriteFileBytes(dir.File(L"spawn.bat"), script);
    const ULONGLONG begun = GetTickCount64();
    int result = 1;
    const std::string output = Collect(result, dir.File(L"spawn.bat"), L"");
    EXPECT_EQ(scriptrunner::kRunOk, result);
    EXPECT_NE(std::string::npos, output.find("done"));
    EXPECT_LT(GetTickCount64() - begun, 15000u);
}

TEST(ScriptRunner, ExitStatusIsTold) {
    testsupport::ScratchDir dir;
    const struct {
        const char* script;
        DWORD status;
    } cases[] = {
        {"@echo off\r\necho pushed\r\n", 0},
        {"@echo off\r\necho adb: error: device offline\r\nexit /b 1\r\n", 1},
        {"@echo off\r\nexit /b 7\r\n", 7},
    };
    for (const auto& c : cases) {
        testsupport::WriteFileBytes(dir.File(L"status.bat"), c.script);
        DWORD status = 12345;
        EXPECT_EQ(scriptrunner::kRunOk, scriptrunner::RunBatch(dir.File(L"status.bat"), L"", [](std::string_view) {}, {},
                                                               &status));
        EXPECT_EQ(c.status, status) << c.script;
    }
}

// A step the caller gives up on (its phone is gone) ends with every process
// the script started, not only the command interpreter.
TEST(ScriptRunner, AStopEndsTheScriptWithEveryProcessItStarted) {
    testsupport::ScratchDir dir;
    const std::wstring tools = dir.Path() + L"tools\\";
    std::filesystem::create_directories(tools);
    const std::wstring linger = tools + L"linger.exe";
    ASSERT_TRUE(CopyFileW((testsupport::ProgramFolder() + L"standin-tools\\linger.exe").c_str(), linger.c_str(), FALSE));
    testsupport::WriteFileBytes(dir.File(L"hang.bat"),
                                "@echo off\r\necho waiting for the phone\r\n\"" + testsupport::ToAnsi(linger) +
                                    "\" 60000\r\necho never\r\n");
    std::string output;
    const ULONGLONG begun = GetTickCount64();
    const int result = scriptrunner::RunBatch(
        dir.File(L"hang.bat"), L"", [&](std::string_view chunk) { output.append(chunk); },
        [&] { return output.find("waiting") != std::string::npos && GetTickCount64() - begun > 1500; });
    EXPECT_EQ(scriptrunner::kStopped, result);
    EXPECT_LT(GetTickCount64() - begun, 15000u);
    EXPECT_EQ(std::string::npos, output.find("never"));
    // TerminateProcess is asynchronous: the tree is gone shortly after.
    for (int i = 0; i < 100 && LiveProcessesIn(tools) > 0; ++i) Sleep(50);
    EXPECT_EQ(0, LiveProcessesIn(tools));
}

// The flashing steps end what their script left running: its own tree, and
// not another program's process with the same image (an app install runs
// the same adb).
TEST(ScriptRunner, LeftoversAreEndedByTreeNeverByName) {
    testsupport::ScratchDir dir;
    const std::wstring tools = dir.Path() + L"tools\\";
    std::filesystem::create_directories(tools);
    const std::wstring linger = tools + L"linger.exe";
    ASSERT_TRUE(CopyFileW((testsupport::ProgramFolder() + L"standin-tools\\linger.exe").c_str(), linger.c_str(), FALSE));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION other = {};
    std::wstring line = L"\"" + linger + L"\" 60000";
    ASSERT_TRUE(CreateProcessW(linger.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &other));
    CloseHandle(other.hThread);
    testsupport::WriteFileBytes(dir.File(L"spawn.bat"), "@echo off\r\nstart \"\" /b \"" + testsupport::ToAnsi(linger) +
                                                            "\" 60000\r\necho started\r\n");
    std::string output;
    DWORD status = 1;
    EXPECT_EQ(scriptrunner::kRunOk,
              scriptrunner::RunBatch(
                  dir.File(L"spawn.bat"), L"", [&](std::string_view chunk) { output.append(chunk); }, {}, &status,
                  scriptrunner::Leftovers::kEnd));
    EXPECT_NE(std::string::npos, output.find("started"));
    EXPECT_EQ(0u, status);
    // TerminateProcess is asynchronous: the script's linger goes shortly after.
    for (int i = 0; i < 100 && LiveProcessesIn(tools) > 1; ++i) Sleep(50);
    EXPECT_EQ(1, LiveProcessesIn(tools));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(other.hProcess, 0));
    TerminateProcess(other.hProcess, 0);
    WaitForSingleObject(other.hProcess, 10000);
    CloseHandle(other.hProcess);
}

}  // namespace
