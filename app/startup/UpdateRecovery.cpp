#include "startup/UpdateRecovery.h"

#include <windows.h>

#include "core/ApplyUpdate.h"
#include "log/ProgramLog.h"
#include "util/ProcessUtil.h"
#include "win32/ProcessLauncher.h"
#include "win32/ScopedHandle.h"

namespace {

// Set for the one program started in a replaced program's stead, and taken
// out of that program's environment before it starts anything else.
constexpr wchar_t kRestartedMark[] = L"TORVANIK_STARTED_AFTER_RECOVERY";

// Which file a path names now: volume and file index.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool known = false;

    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
};

FileIdentity IdentityOf(const std::wstring& path) {
    FileIdentity identity;
    ScopedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !GetFileInformationByHandle(file.Get(), &info)) return identity;
    identity.volume = info.dwVolumeSerialNumber;
    identity.indexHigh = info.nFileIndexHigh;
    identity.indexLow = info.nFileIndexLow;
    identity.known = true;
    return identity;
}

// True once per process: when this process is the one a replaced program
// started. The mark goes, so nothing this program starts inherits it.
bool TakeRestartedMark() {
    const bool marked = GetEnvironmentVariableW(kRestartedMark, nullptr, 0) > 0;
    SetEnvironmentVariableW(kRestartedMark, nullptr);
    return marked;
}

}  // namespace

StartupRecovery RecoverCutOffUpdate(const std::wstring& installationFolder) {
    const bool restarted = TakeRestartedMark();
    const UpdatePaths paths = UpdatePaths::ForInstallation(installationFolder);
    if (!ApplyWasCutOff(paths)) return StartupRecovery::Nothing;
    // The recovery's lines go to the updater's log, as when the updater runs it.
    programlog::Open(paths.base);
    const std::wstring runningProgram = GetModulePathW();
    const FileIdentity before = IdentityOf(runningProgram);
    RecoverInterruptedApply(paths);
    const FileIdentity after = IdentityOf(runningProgram);
    // A rollback that put the old Torvanik.exe back while the new one runs:
    // this session would run the new program on the old libraries.
    if (!before.known || !after.known || before == after) return StartupRecovery::Nothing;
    if (restarted) {
        programlog::Line(std::wstring_view(L" Torvanik.exe changed again under a restarted program: it runs on"));
        return StartupRecovery::Nothing;
    }
    return StartupRecovery::ProgramReplaced;
}

bool StartRestoredProgram() {
    const std::wstring program = GetModulePathW();
    SetEnvironmentVariableW(kRestartedMark, L"1");
    ProcessLaunch launch;
    launch.application = program.c_str();
    launch.commandLine = L"\"" + program + L"\"";
    const bool started = static_cast<bool>(LaunchProcess(launch));
    SetEnvironmentVariableW(kRestartedMark, nullptr);
    programlog::Line(std::wstring_view(started ? L" the restored Torvanik.exe is started for this session"
                                               : L" the restored Torvanik.exe could not be started"));
    return started;
}
