// An update cut off while it replaced the installation's files is undone, or
// finished, at the main program's start, before anything loads a file the
// update may have left missing or mixed (the skin, the web engine, the
// plug-in, the device library). The updater recovers at its own start too,
// but only a running main program starts the updater.
#pragma once

#include <string>

enum class StartupRecovery {
    Nothing,          // the program on disk is the one running: the session goes on
    ProgramReplaced,  // the recovery put another Torvanik.exe in this one's place
};

// `installationFolder` ends in a backslash. Does nothing when no update was
// cut off, or while the updater applies one. ProgramReplaced is never the
// answer in a process that StartRestoredProgram started, so a chain of
// restarts ends there.
StartupRecovery RecoverCutOffUpdate(const std::wstring& installationFolder);

// Starts the program file now under this process's executable path, to run
// the session in this one's stead; false when it could not be started.
bool StartRestoredProgram();
