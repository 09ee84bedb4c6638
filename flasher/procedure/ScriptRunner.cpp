#include "ScriptRunner.h"

#include <vector>

#include "win32/ProcessKill.h"
#include "win32/ProcessLauncher.h"
#include "win32/ScopedHandle.h"
#include "win32/TextConvert.h"

namespace scriptrunner {

namespace {

constexpr DWORD kPollMs = 20;

// Reads whatever the pipe holds now; false once the pipe is broken.
bool DrainAvailable(HANDLE pipe, std::vector<char>& buffer, const ChunkHandler& onChunk) {
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        DWORD got = 0;
        if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(kChunkBytes), &got, nullptr)) return false;
        if (got > 0) onChunk(std::string_view(buffer.data(), got));
    }
}

// The job a read child runs in. When its leftovers are to end with it, the
// job also ends everything in it once its last handle closes: if this
// program ends while the child runs, however it ends, nothing the child
// started is left talking to the phone unwatched.
ScopedHandle NewJob(Leftovers leftovers) {
    ScopedHandle job(CreateJobObjectW(nullptr, nullptr));
    if (job && leftovers == Leftovers::kEnd) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return job;
}

}  // namespace

std::wstring QuoteBatchArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    for (wchar_t c : argument) {
        if (c == L'%') quoted += L'%';
        quoted += c;
    }
    return quoted + L"\"";
}

int RunCaptured(const wchar_t* application, const std::wstring& commandLine, const ChunkHandler& onChunk,
                const StopCheck& stop, DWORD* exitCode, Leftovers leftovers) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return kPipeFailed;
    ScopedHandle reader(readEnd), writer(writeEnd);

    // A child that is read is run in a job of its own: what it starts, even
    // through a helper that has ended since, can be found and ended with it.
    ScopedHandle job = onChunk ? NewJob(leftovers) : ScopedHandle();
    ProcessLaunch launch;
    launch.application = application;
    launch.commandLine = commandLine;
    launch.output = writer.Get();
    launch.error = writer.Get();
    launch.hideWindow = true;
    launch.job = job.Get();
    ScopedHandle child = LaunchProcess(launch);
    writer.Reset();  // the child holds the only write end now
    if (!child) return kStartFailed;
    if (!onChunk) return kRunOk;
    const auto endAll = [&] {
        if (job) TerminateJobObject(job.Get(), 1);
        KillProcessTree(child.Get(), 1);  // in case the child could not join the job
    };

    std::vector<char> buffer(kChunkBytes);
    bool open = true;
    for (;;) {
        // Once every writer has gone the pipe is done with, but the child
        // may still be ending: its status is what the caller asks for.
        if (open) open = DrainAvailable(reader.Get(), buffer, onChunk);
        if (WaitForSingleObject(child.Get(), kPollMs) == WAIT_OBJECT_0) {
            if (open) DrainAvailable(reader.Get(), buffer, onChunk);
            break;
        }
        if (stop && stop()) {
            endAll();
            return kStopped;
        }
    }
    if (exitCode && !GetExitCodeProcess(child.Get(), exitCode)) *exitCode = 1;
    if (leftovers == Leftovers::kEnd) endAll();
    return kRunOk;
}

int RunBatch(const std::wstring& batch, const std::wstring& argument, const ChunkHandler& onChunk, const StopCheck& stop,
             DWORD* exitCode, Leftovers leftovers) {
    std::wstring line = L"\"" + batch + L"\"";
    if (!argument.empty()) line += L" " + QuoteBatchArgument(argument);
    return RunCaptured(nullptr, line, onChunk, stop, exitCode, leftovers);
}

int RunPush(const std::wstring& adb, const std::wstring& rom, const std::string& target, const ChunkHandler& onChunk,
            const StopCheck& stop, DWORD* exitCode, Leftovers leftovers) {
    const std::wstring line = L"\"" + adb + L"\" push \"" + rom + L"\" " + AnsiToWide(target);
    return RunCaptured(adb.c_str(), line, onChunk, stop, exitCode, leftovers);
}

}  // namespace scriptrunner
