#include "startup/UpdateRecovery.h"

#include "core/ApplyUpdate.h"
#include "log/ProgramLog.h"

void RecoverCutOffUpdate(const std::wstring& installationFolder) {
    const UpdatePaths paths = UpdatePaths::ForInstallation(installationFolder);
    if (!ApplyWasCutOff(paths)) return;
    // The recovery's lines go to the updater's log, as when the updater runs it.
    programlog::Open(paths.base);
    RecoverInterruptedApply(paths);
}
