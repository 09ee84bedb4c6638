// The script and push runners under the real command interpreter: output
// arrives in chunks, awkward paths reach the script intact, the exit status
// is told, neither a missing script, a lingering grandchild nor a hung tool
// that the caller stops holds it, and what a script left running is ended
// when asked, without touching a process of the same name it did not start,
// and what a flash's step runs ends with the program that runs it.
#include "ChildProcess.h"
#include "FlashFixtures.h"
#include "ScriptRunner.h"
#include "TestPaths.h"

#include <windows.h>

#include <tlhelp32.h>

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

// How many live processes named `image` `parent` started (by the system's
// record of their parent).
int LiveChildrenOf(DWORD parent, const wchar_t* image) {
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, image) == 0) ++count;
    CloseHandle(snapshot);
    return count;
}

// Copies the stand-in that stays alive a while into its own folder, so the
// processes of one test can be counted by where their image lies.
std::wstring LingerIn(const testsupport::ScratchDir& dir) {
    const std::wstring tools = dir.Path() + L"tools\\";
    std::filesystem::create_directories(tools);
    CopyFileW((testsupport::ProgramFolder() + L"standin-tools\\linger.exe").c_str(), (tools + L"linger.exe").c_str(),
              FALSE);
    return tools + L"linger.exe";
}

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
    const std::wstring linger = LingerIn(dir);
    ASSERT_TRUE(testsupport::PathExists(linger));
    const std::wstring tools = dir.Path() + L"tools\\";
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
    const std::wstring linger = LingerIn(dir);
    ASSERT_TRUE(testsupport::PathExists(linger));
    const std::wstring tools = dir.Path() + L"tools\\";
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

namespace {

// The program running a flash's script ends while the script runs (killed,
// or its session ended): the script and every process it started end with
// it, so nothing is left talking to the phone with nobody watching.
TEST(ScriptRunner, AStepsScriptEndsWithTheProgramThatRunsIt) {
    testsupport::ScratchDir dir;
    const std::wstring linger = LingerIn(dir);
    ASSERT_TRUE(testsupport::PathExists(linger));
    const std::string quoted = "\"" + testsupport::ToAnsi(linger) + "\"";
    testsupport::WriteFileBytes(dir.File(L"hold.bat"), "@echo off\r\nstart \"\" /b " + quoted +
                                                           " 60000\r\necho pushing\r\n" + quoted + " 60000\r\n");
    testsupport::ChildProcess program(L"\"" + testsupport::ProgramFolder() + L"flasher_held_script.exe\" \"" +
                                      dir.File(L"hold.bat") + L"\"");
    ASSERT_TRUE(program.Started());
    const std::wstring tools = dir.Path() + L"tools\\";
    for (int i = 0; i < 600 && LiveProcessesIn(tools) < 2; ++i) Sleep(50);
    ASSERT_EQ(2, LiveProcessesIn(tools));  // the script holds, its other call in the background
    const DWORD id = GetProcessId(program.Handle());
    ASSERT_EQ(1, LiveChildrenOf(id, L"cmd.exe"));

    TerminateProcess(program.Handle(), 1);
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(program.Handle(), 10000));
    for (int i = 0; i < 200 && (LiveProcessesIn(tools) > 0 || LiveChildrenOf(id, L"cmd.exe") > 0); ++i) Sleep(50);
    EXPECT_EQ(0, LiveProcessesIn(tools));
    EXPECT_EQ(0, LiveChildrenOf(id, L"cmd.exe"));
}

}  // namespace
