#include "core/ApplyUpdate.h"

#include <windows.h>

#include <algorithm>

#include "ZipUtils.h"
#include "core/ApplyJournal.h"
#include "core/PackageCheck.h"
#include "core/UpdateCheck.h"
#include "core/UpdaterSettings.h"
#include "win32/FileUtil.h"
#include "win32/ScopedHandle.h"
#include "win32/TextConvert.h"

namespace {

// Held while an installation's files are being replaced or recovered, so a
// start during an apply never undoes it. A killed holder leaves the mutex
// abandoned, which the next start acquires.
class ApplyLock {
public:
    ApplyLock(DWORD waitMs) : mutex_(CreateMutexW(nullptr, FALSE, L"Quellart-apply-{7D2B6C1E-5A43-4F0B-9E8D-3C61A0F4B217}")) {
        if (!mutex_) return;
        const DWORD result = WaitForSingleObject(mutex_.Get(), waitMs);
        owned_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    }
    ~ApplyLock() {
        if (owned_) ReleaseMutex(mutex_.Get());
    }
    ApplyLock(const ApplyLock&) = delete;
    ApplyLock& operator=(const ApplyLock&) = delete;
    bool Owned() const { return owned_; }

private:
    ScopedHandle mutex_;
    bool owned_ = false;
};

std::wstring WithBackslashes(std::wstring name) {
    std::replace(name.begin(), name.end(), L'/', L'\\');
    return name;
}

std::wstring WithSlashes(std::wstring name) {
    std::replace(name.begin(), name.end(), L'\\', L'/');
    return name;
}

// The folders above `name` (relative, with backslashes) that are not there
// yet, parents first, each listed once.
void PlanFolders(InstallationShape& shape, const std::wstring& name, std::vector<std::wstring>& folders) {
    for (size_t slash = name.find(L'\\'); slash != std::wstring::npos; slash = name.find(L'\\', slash + 1)) {
        const std::wstring folder = name.substr(0, slash);
        if (shape.IsFolder(folder)) continue;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
}

// Every file the package will write and whether it is there now, and every
// folder the unpacking will create. A package the check refuses (a name
// outside the installation, one file named twice, a file where a folder is)
// changes nothing.
PackageVerdict PlanItems(const ApplyRequest& request, ApplyJournal& journal) {
    InstallationShape shape(request.paths.base);
    std::vector<std::wstring> names;
    const PackageVerdict verdict = CheckPackage(request.paths.package, shape, request.keepList, names);
    if (verdict != PackageVerdict::Acceptable) return verdict;
    for (const std::wstring& name : names) {
        if (std::find(request.keepList.begin(), request.keepList.end(), name) != request.keepList.end()) continue;
        std::wstring relative = WithBackslashes(name);
        const bool folder = !relative.empty() && relative.back() == L'\\';
        PlanFolders(shape, relative, journal.folders);
        if (folder) continue;
        JournalItem item;
        item.name = relative;
        item.existed = shape.IsFile(item.name);
        journal.items.push_back(item);
    }
    return PackageVerdict::Acceptable;
}

// Undoes the unpacking; the journal goes only once every file is back, so a
// rollback that could not finish is taken up again at the next start.
bool RollBack(const UpdatePaths& paths, const ApplyJournal& journal) {
    if (!RollBackFiles(paths.base, journal, paths.asideFolder)) {
        UpdaterTrace(L" rollback incomplete, kept for the next start: " + paths.applyJournal);
        return false;
    }
    RemoveFileEvenIfReadOnly(paths.applyJournal);
    return true;
}

// A backup folder left by an earlier attempt at the same version is moved
// aside, so the backups of this attempt are exactly its own.
void SetAsideOldBackup(const std::wstring& backupFolder) {
    if (!FolderExists(backupFolder)) return;
    std::wstring folder = backupFolder;
    if (folder.back() == L'\\') folder.pop_back();
    MoveFileW(folder.c_str(), (folder + L"-" + std::to_wstring(GetTickCount())).c_str());
}

// The settings file inside the package, extracted beside the version files.
void CarryPackageSettings(const UpdatePaths& paths, const ApplyJournal& journal) {
    if (journal.settingsFile.empty() || journal.package.empty()) return;
    const std::wstring packageCopy = paths.autoupdate + L"package-settings.tmp";
    if (Unzip(journal.package.c_str(), WithSlashes(journal.settingsFile).c_str(), packageCopy.c_str())) {
        CarrySettings(packageCopy, paths.base + journal.settingsFile);
        RemoveFileEvenIfReadOnly(packageCopy);
    } else {
        CarrySettings(packageCopy, paths.base + journal.settingsFile);  // the package's defaults
    }
}

// curjson becomes oldjson's content and newjson takes its place; the rename
// itself is one step, so curjson always names a whole version. A program
// reading curjson (the main program, a scanner) keeps it from being replaced
// while it has it open, so the rename is tried again for a few seconds.
bool AdvanceVersionFiles(const UpdatePaths& paths) {
    if (!FileExists(paths.newjson)) return true;  // done before
    if (FileExists(paths.curjson)) CopyFileW(paths.curjson.c_str(), paths.oldjson.c_str(), FALSE);
    const DWORD start = GetTickCount();
    while (!MoveFileExW(paths.newjson.c_str(), paths.curjson.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (GetTickCount() - start > 5000) return false;
        Sleep(50);
    }
    return true;
}

// The marker goes only once the version files name the new version, so a
// start after a failed advance completes it.
bool FinishApplied(const UpdatePaths& paths) {
    ApplyJournal journal;
    ReadApplyJournal(paths.appliedMarker, journal);
    CarryPackageSettings(paths, journal);
    if (!AdvanceVersionFiles(paths)) {
        UpdaterTrace(L" the version files could not advance, completed at the next start: " + paths.curjson);
        return false;
    }
    RemoveFileEvenIfReadOnly(paths.appliedMarker);
    return true;
}

}  // namespace

ApplyResult ApplyUpdate(const ApplyRequest& request, ApplyObserver* observer) {
    const UpdatePaths& paths = request.paths;
    if (FileExists(paths.testRunMarker)) return ApplyResult::TestRun;
    ApplyLock lock(30000);
    if (!lock.Owned()) return ApplyResult::Busy;
    // The journal of an earlier apply whose rollback did not finish: its
    // backups are the only copies of the old files. Only the recovery at a
    // start may take it up.
    if (ApplyWasCutOff(paths)) {
        UpdaterTrace(L" an earlier update is not undone yet: " + paths.applyJournal);
        return ApplyResult::Failed;
    }
    ApplyJournal journal;
    journal.backupFolder = paths.BackupFolder(request.version);
    journal.settingsFile = request.settingsFile;
    journal.package = paths.package;
    switch (PlanItems(request, journal)) {
    case PackageVerdict::Acceptable: break;
    case PackageVerdict::Refused:
        UpdaterTrace(L" package refused: " + paths.package);
        return ApplyResult::Refused;
    case PackageVerdict::Unreadable:
        UpdaterTrace(L" package unreadable now, tried again later: " + paths.package);
        return ApplyResult::Failed;
    }
    CreateFolderTree(paths.base);
    SetAsideOldBackup(journal.backupFolder);
    CreateFolderTree(journal.backupFolder);
    if (!WriteApplyJournal(paths.applyJournal, journal)) return ApplyResult::Failed;
    UpdaterTrace(L" unpacking " + std::to_wstring(journal.items.size()) + L" files into " + paths.base);
    UnpackFault fault = UnpackFault::None;
    if (!UnzipWithBackup(paths.package.c_str(), paths.base.c_str(), journal.backupFolder.c_str(), request.keepList,
                         &fault)) {
        UpdaterTrace(fault == UnpackFault::Archive
                         ? L" unpacking failed on the package's content, the installation is put back"
                         : L" unpacking failed on the disk, the installation is put back");
        RollBack(paths, journal);
        return fault == UnpackFault::Archive ? ApplyResult::Refused : ApplyResult::Failed;
    }
    if (!MoveFileExW(paths.applyJournal.c_str(), paths.appliedMarker.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        RollBack(paths, journal);
        return ApplyResult::Failed;
    }
    UpdaterTrace(L" every file of " + AnsiToWide(request.version) + L" is in place");
    if (observer) observer->OnFilesReplaced();
    // Every file is new: the update is applied even when the version files
    // could not advance yet; the next start (the restarted main program's)
    // completes them from the marker that stays.
    if (!FinishApplied(paths)) return ApplyResult::Applied;
    UpdaterTrace(L" version files advanced to " + AnsiToWide(request.version));
    return ApplyResult::Applied;
}

Recovery RecoverInterruptedApply(const UpdatePaths& paths) {
    ApplyLock lock(0);
    if (!lock.Owned()) return Recovery::Nothing;  // an apply is running
    EmptyAsideFolder(paths.asideFolder);
    RemoveFileEvenIfReadOnly(paths.applyJournal + L".tmp");  // a journal cut off while written: nothing changed yet
    if (!ApplyWasCutOff(paths)) return Recovery::Nothing;
    ApplyJournal journal;
    if (ReadApplyJournal(paths.applyJournal, journal)) {
        UpdaterTrace(L" an update was cut off while unpacking: putting the installation back");
        return RollBack(paths, journal) ? Recovery::RolledBack : Recovery::Incomplete;
    }
    if (FileExists(paths.appliedMarker)) {
        UpdaterTrace(L" an update was cut off after unpacking: completing it");
        return FinishApplied(paths) ? Recovery::Completed : Recovery::Incomplete;
    }
    return Recovery::Nothing;
}

bool ApplyWasCutOff(const UpdatePaths& paths) {
    return FileExists(paths.applyJournal) || FileExists(paths.appliedMarker);
}
